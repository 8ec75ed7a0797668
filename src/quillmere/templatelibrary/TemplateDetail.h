#pragma once
// The template library's right-hand panel: what the selected template is
// (name, origin or summary), the export sizes it supports, its font, the
// buttons that act on it and a closing note. Built afresh from the page's
// state on every change; keeps no state of its own.
#include <QLineEdit>
#include <QString>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quillmere/composer/ComposerCore.h"
#include "quillmere/theme/Panels.h"
#include "stillbrook/templates/UserTemplate.h"

namespace quillmere {

class TemplateLibraryPage;

// A full-width capsule button of the panel.
class WideButton : public PressButton {
    Q_OBJECT
public:
    WideButton(const QString& title, PillKind kind, QWidget* parent = nullptr);
    QString title() const { return title_; }
    PillKind kind() const { return kind_; }
    QSize sizeHint() const override;

protected:
    void paintLabel(QPainter& painter) override;

private:
    QString title_;
    PillKind kind_;
};

class TemplateDetail : public GlassPanel {
    Q_OBJECT
public:
    struct SizeChip {
        QString label;
        bool supported = false;
        bool operator==(const SizeChip&) const = default;
    };

    explicit TemplateDetail(TemplateLibraryPage& page, QWidget* parent = nullptr);

    void rebuild();

    // The six export sizes in their fixed order, each with whether the
    // manifest supports it.
    static std::vector<SizeChip> sizeChips(const stillbrook::TemplateManifest& manifest);
    // The font line: the tweak's font, else the manifest's first, else Inter
    // Tight; " (built in)" for the bundled font; the system font used for the
    // set's first Chinese, Japanese or Korean language.
    static QString fontLine(const stillbrook::ComposerTemplate& tpl, const stillbrook::UserTemplate* own,
                            const std::optional<stillbrook::ShotSet>& set);
    // "Made with Claude Code · 3 versions · today".
    static QString ownLine(const stillbrook::UserTemplate& own);
    static QString ownNote(const std::string& name);
    static const QString& builtInNote();

    // ---- What is shown (tests) ----
    bool empty() const { return !shown_; }
    QString shownName() const;
    QString subline() const { return subline_; }
    QString fonts() const { return fonts_; }
    QString note() const { return note_; }
    std::vector<SizeChip> shownSizes() const { return sizes_; }
    std::vector<WideButton*> buttons() const { return buttons_; }
    WideButton* button(const QString& title) const;
    QLineEdit* nameField() const { return nameField_; }

private:
    void addNameBlock(const stillbrook::ComposerTemplate& tpl, const stillbrook::UserTemplate* own);
    void addSizes(const stillbrook::TemplateManifest& manifest);
    void addButtons(const stillbrook::ComposerTemplate& tpl, const stillbrook::UserTemplate* own);
    WideButton* addButton(const QString& title, PillKind kind);

    TemplateLibraryPage& page_;
    QWidget* body_ = nullptr;
    bool shown_ = false;
    QString name_;
    QString subline_;
    QString fonts_;
    QString note_;
    std::vector<SizeChip> sizes_;
    std::vector<WideButton*> buttons_;
    QLineEdit* nameField_ = nullptr;
};

}  // namespace quillmere
