#pragma once
// The composer page of the template editor: a header with the way back, the
// title, the template's name, the AI route and Cancel and Save, and below it
// three columns: the chat, the preview with its checks and code view, and
// the tweak panel. The page owns the one editor state of its opening and
// holds no logic beyond making it, laying out the columns and the three
// header actions; the composer builds a new page (and state) for every
// template id it opens.
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "quillmere/templateeditor/TemplateWrenlowState.h"

namespace quillmere {

class ComposerState;
class Pill;
class PressButton;
class ThemedLabel;
class VedorField;
class WrenlowChat;

// The editor's middle and right columns, made by their own area of the
// code: each gets the page's state, the composer and the holder to build
// in. Unset, the holder stays empty.
namespace WrenlowColumns {
using Factory =
    std::function<QWidget*(TemplateWrenlowState& state, ComposerState& composer, QWidget* parent)>;
// The preview column with its check summary and code view.
inline Factory preview;
// The tweak panel.
inline Factory tweaks;
}  // namespace WrenlowColumns

class TemplateWrenlowPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int tweaksWidth = 236;

    TemplateWrenlowPage(ComposerState& composer, const std::optional<std::string>& editing,
                        QWidget* parent = nullptr);

    TemplateWrenlowState& state() const { return *state_; }

    // "New template" or "Edit template".
    static QString titleText(bool isNew);
    // "Save to My templates" or "Save".
    static QString saveText(bool isNew);
    // Asks whether to leave a template with unsaved changes; true to leave.
    // Tests replace it.
    static std::function<bool(QWidget* parent)> confirmLeave;

    // A column made elsewhere takes the place of the holder's content.
    void setPreviewColumn(QWidget* column);
    void setTweakColumn(QWidget* column);

    // Parts, for tests and the documentation pictures.
    PressButton* backButton() const { return back_; }
    ThemedLabel* title() const { return title_; }
    VedorField* nameField() const { return name_; }
    QWidget* routeChip() const { return route_; }
    Pill* cancelPill() const { return cancel_; }
    Pill* savePill() const { return save_; }
    WrenlowChat* chat() const { return chat_; }
    QWidget* previewHolder() const { return previewHolder_; }
    QWidget* tweakHolder() const { return tweakHolder_; }

private:
    void refresh();
    static void place(QWidget* holder, QWidget* column);

    ComposerState& composer_;
    TemplateWrenlowState* state_ = nullptr;
    PressButton* back_ = nullptr;
    ThemedLabel* title_ = nullptr;
    VedorField* name_ = nullptr;
    QWidget* route_ = nullptr;
    Pill* cancel_ = nullptr;
    Pill* save_ = nullptr;
    WrenlowChat* chat_ = nullptr;
    QWidget* previewHolder_ = nullptr;
    QWidget* tweakHolder_ = nullptr;
    std::optional<bool> shownNew_;
    std::pair<std::string, bool> newKey_;
};

}  // namespace quillmere
