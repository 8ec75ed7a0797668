#pragma once
// The one-line caption field: accented words show in the accent colour, and
// a button beside it (also Ctrl+B) switches the accent of the selected words,
// or of the word at the caret. The caption travels as markup ("**" around
// accented runs); the field shows it and reports every edit, storing nothing.
#include <QTextEdit>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "quillmere/theme/Panels.h"
#include "stillbrook/composerbase/CaptionMarkup.h"

namespace quillmere {

namespace PreviewHooks {
// Set by the snapshot mode: the characters a new caption field selects once
// its first caption is shown; none in every other run.
inline std::optional<stillbrook::CharRange> highlightSelect;
}  // namespace PreviewHooks

// A QTextEdit kept to one line: no wrapping, no scroll bars (a long caption
// scrolls sideways), pasted text arrives plain with line feeds as spaces,
// Return ends editing and Tab moves on.
class OneLineTextEdit : public QTextEdit {
public:
    explicit OneLineTextEdit(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {300, 30}; }
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
    // Ctrl+B typed in the field.
    std::function<void()> onToggle;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

class HighlightButton : public PressButton {
public:
    explicit HighlightButton(QWidget* parent = nullptr);
    void setState(bool hasSelection, bool lit);
    QString label() const { return lit_ ? "Remove" : "Highlight"; }
    QSize sizeHint() const override;

protected:
    void paintLabel(QPainter& painter) override;

private:
    bool lit_ = false;
};

class HighlightField : public QWidget {
    Q_OBJECT
public:
    HighlightField(const QString& placeholder, const QString& locale, QWidget* parent = nullptr);

    // The markup shown; a different one from outside is shown at once, the
    // caret kept where it was as far as the new text allows.
    QString markup() const { return shown_; }
    void setMarkup(const QString& markup);
    void setLocale(const QString& locale);

    bool hasSelection() const { return hasSelection_; }
    bool selectionLit() const { return selectionLit_; }
    // Switches the accent of the selection widened to whole words.
    void toggle();

    OneLineTextEdit* editor() const { return edit_; }
    HighlightButton* button() const { return button_; }

    // The QString offsets where user-perceived characters start, with the
    // end of the text last.
    static std::vector<int> characterStarts(const QString& text);
    // Character ranges (user-perceived characters) against QString offsets.
    static std::optional<stillbrook::CharRange> characterRange(const QString& text, int start, int end);
    static std::optional<std::pair<int, int>> stringRange(const QString& text, stillbrook::CharRange range);

Q_SIGNALS:
    // The user changed the caption: its new markup.
    void markupEdited(const QString& markup);

protected:
    void paintEvent(QPaintEvent*) override;
    void changeEvent(QEvent* event) override;

private:
    void showMarkup(const QString& markup);
    QString read() const;
    void refreshSelection();
    void edited();
    void selectionMoved();

    OneLineTextEdit* edit_;
    HighlightButton* button_;
    QString shown_;
    QString locale_;
    bool hasSelection_ = false;
    bool selectionLit_ = false;
    bool showing_ = false;
    // The snapshot's selection, waiting for the first caption.
    std::optional<stillbrook::CharRange> pendingSelect_;
};

}  // namespace quillmere
