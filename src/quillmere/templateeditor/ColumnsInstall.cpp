#include "quillmere/templateeditor/ColumnsInstall.h"

#include "quillmere/templateeditor/TemplateWrenlowPage.h"
#include "quillmere/templateeditor/TweakPanel.h"
#include "quillmere/templateeditor/WrenlowPreview.h"

namespace quillmere {

void installWrenlowColumns() {
    // The composer is reached through the state; the columns need no more.
    WrenlowColumns::preview = [](TemplateWrenlowState& state, ComposerState&, QWidget* parent) -> QWidget* {
        return new WrenlowPreview(state, parent);
    };
    WrenlowColumns::tweaks = [](TemplateWrenlowState& state, ComposerState&, QWidget* parent) -> QWidget* {
        return new TweakPanel(state, parent);
    };
}

}  // namespace quillmere
