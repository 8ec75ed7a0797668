#pragma once
// The panel beside the languages that edits the selected shot: its number
// and language, "Open big editor", the text fields, the screen and the
// background of the whole set, and the shot's own template.
#include <QWidget>
#include <optional>
#include <string>

#include "quillmere/theme/Panels.h"

class QMenu;

namespace quillmere {

class ComposerState;
class ShotFields;
class ToolbarSelect;

class ShotInspector : public GlassPanel {
    Q_OBJECT
public:
    ShotInspector(ComposerState& state, QWidget* parent = nullptr);
    // Empty while no shot is selected.
    QString title() const { return title_; }
    ShotFields* fields() const { return fields_; }
    ToolbarSelect* templateSelect() const { return template_; }
    // The screen choices and the background swatches, side by side or one
    // under the other as the width allows.
    QWidget* looks() const { return looks_; }
    QMenu* templateMenu() const { return menu_; }
    // The template menu's label: the shot's own template, else "Same as the set".
    static QString templateLabel(const ComposerState& state);

private:
    void refresh();
    void fillMenu();
    ComposerState& state_;
    QWidget* body_;
    QString title_;
    ShotFields* fields_ = nullptr;
    ToolbarSelect* template_ = nullptr;
    QWidget* looks_ = nullptr;
    QMenu* menu_;
    std::string structure_;
};

}  // namespace quillmere
