#pragma once
// The composer page of the template editor: a header with the way back, the
// title, the template's name, the AI route and Cancel and Save, and below it
// three columns: the chat, the preview with its checks and code view, and
// the tweak panel. The page owns the one editor state of its opening and
// holds no logic beyond making it, laying out the columns and the three
// header actions; the composer builds a new page (and state) for every
// template id it opens.
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "quillmere/templateeditor/TemplateWrenlowState.h"

class QBoxLayout;
class QHBoxLayout;
class QScrollArea;
class QVBoxLayout;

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
    // The Name field's width, in whichever header row it stands.
    static constexpr int nameWidth = 190;
    // The least width the preview keeps beside the chat; narrower, the
    // columns stand one below another.
    static constexpr int previewLeast = 320;
    // The heights the columns keep once they stand below one another.
    static constexpr int chatLeastHeight = 240;
    static constexpr int previewLeastHeight = 420;
    static constexpr int tweaksLeastHeight = 420;

    // How the page lays out its header and columns at a width.
    enum class Columns {
        // The chat, the preview and the tweak panel side by side.
        side,
        // The chat and the preview side by side, the tweak panel below.
        tweaksBelow,
        // All three below one another.
        stacked,
    };
    struct Arrangement {
        bool headerOnOneRow = true;
        // Cancel and Save on a row of their own under the name, where even
        // the title's row without the name is too narrow for them.
        bool actionsOnOwnRow = false;
        Columns columns = Columns::side;
        bool operator==(const Arrangement&) const = default;
    };
    // At a page's width, given the width one header row needs and the width
    // the title's row needs with Cancel and Save but without the name.
    static Arrangement arrangementFor(int width, int headerRow, int titleRow = 0);
    std::optional<Arrangement> arrangement() const { return arranged_; }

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

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void arrange(int width);
    void fitHeights();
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
    QHBoxLayout* headerTop_ = nullptr;
    QHBoxLayout* headerSecond_ = nullptr;
    QHBoxLayout* headerThird_ = nullptr;
    QScrollArea* columnsScroll_ = nullptr;
    QVBoxLayout* columnsStack_ = nullptr;
    QBoxLayout* columns_ = nullptr;
    // What the tweak panel holds inside its own scroll view, if it has one.
    QPointer<QWidget> tweakContent_;
    std::optional<Arrangement> arranged_;
    std::optional<bool> shownNew_;
    std::pair<std::string, bool> newKey_;
};

}  // namespace quillmere
