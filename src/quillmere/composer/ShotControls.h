#pragma once
// The controls of one shot that the inspector and the big editor share: the
// text fields with their counter and check chips, the choice of the raw
// screen and the background swatches with the colour panel.
#include <QColorDialog>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quillmere/composer/ComposerCore.h"
#include "quillmere/composer/ComposerThumbs.h"
#include "quillmere/theme/Panels.h"

namespace quillmere {

class HighlightField;

class ComposerState;
class VedorField;
class ThemedLabel;

// The check summary of a shot at the 6.3" size.
class IssueChips : public QWidget {
public:
    IssueChips(std::shared_ptr<ThumbBox> box, std::vector<stillbrook::ComposerIssue> notes,
               QWidget* parent = nullptr);
    QString shownText() const;
    DynColor shownColour() const;

private:
    void refresh();
    std::shared_ptr<ThumbBox> box_;
    std::vector<stillbrook::ComposerIssue> notes_;
    ThemedLabel* label_;
    QWidget* check_;
};

// The text fields of a shot in the current language, those its template
// has slots for; every keystroke goes to the state.
class ShotFields : public QWidget {
    Q_OBJECT
public:
    ShotFields(ComposerState& state, std::int64_t shotId, QWidget* parent = nullptr);
    // The caption, its accents (**…**) shown lit and toggled with Ctrl+B.
    HighlightField* caption() const { return caption_; }
    // The other fields by their placeholder.
    VedorField* field(const QString& placeholder) const;
    QString counterText() const;
    IssueChips* chips() const { return chips_; }
    // The slots of the template the shot uses ("bold" without a set).
    static std::vector<std::string> slotsFor(const ComposerState& state, const stillbrook::Shot& shot);

private:
    void sync();
    ComposerState& state_;
    std::int64_t shotId_;
    std::vector<std::pair<VedorField*, std::string stillbrook::ShotText::*>> fields_;
    HighlightField* caption_ = nullptr;
    ThemedLabel* counter_;
    QWidget* chipsHolder_;
    IssueChips* chips_ = nullptr;
    std::string chipsSignature_;
};

// The screens the set already uses in this language (at most six) and a
// tile that adds images.
class ScreenChoices : public QWidget {
    Q_OBJECT
public:
    ScreenChoices(ComposerState& state, std::int64_t shotId, double size, QWidget* parent = nullptr);
    static std::vector<std::string> candidates(const ComposerState& state);
    std::vector<QAbstractButton*> buttons() const { return buttons_; }

private:
    void refresh();
    ComposerState& state_;
    std::int64_t shotId_;
    double size_;
    std::vector<QAbstractButton*> buttons_;
    std::string signature_;
};

// The one colour panel of the program, not modal, and whoever opened it
// last receives its colours as "#RRGGBB".
class ColorPanelTarget : public QObject {
    Q_OBJECT
public:
    static ColorPanelTarget& shared();
    void open(const std::string& hex, std::function<void(const std::string&)> onChange);
    // What the panel does with a colour the user picks.
    void changed(const QColor& colour);
    QColorDialog* panel();

private:
    QPointer<QColorDialog> panel_;
    std::function<void(const std::string&)> onChange_;
};

class BackgroundSwatches : public QWidget {
    Q_OBJECT
public:
    BackgroundSwatches(ComposerState& state, std::int64_t shotId, double size, bool forShot,
                       QWidget* parent = nullptr);
    // The proposals shown (at most six) and the current colour.
    static std::vector<std::string> proposals(const ComposerState& state, const stillbrook::Shot& shot);
    static std::string current(const ComposerState& state, const stillbrook::Shot& shot);
    std::vector<QAbstractButton*> swatches() const { return swatches_; }
    QAbstractButton* well() const { return well_; }

private:
    void refresh();
    ComposerState& state_;
    std::int64_t shotId_;
    double size_;
    bool forShot_;
    std::vector<QAbstractButton*> swatches_;
    QAbstractButton* well_ = nullptr;
    std::string signature_;
};

}  // namespace quillmere
