#pragma once
// The pages of other areas that the composer shows: the search preview and
// the captions page under the composer toolbar, the template library, the
// template maker and the simulator capture page in place of the set page.
// Each area installs its page once at start-up, for example in main():
//
//   ComposerPages::install(ComposerPage::Kind::captions,
//       [](ComposerState& state, const ComposerPage&, QWidget* parent) -> QWidget* {
//           return new CaptionsPage(state, parent);
//       });
//
// The factory gets the composer state, the page (the maker page reads its
// template id) and the parent to build in; the composer owns the widget. A
// page that is not installed keeps its switch item, menu entry and button
// disabled, with the reason shown beside or on them.
#include <QString>
#include <functional>

#include "quillmere/composer/ComposerPage.h"

class QWidget;

namespace quillmere {

class ComposerState;

using ComposerPageFactory =
    std::function<QWidget*(ComposerState& state, const ComposerPage& page, QWidget* parent)>;

namespace ComposerPages {

void install(ComposerPage::Kind kind, ComposerPageFactory factory);
// Removes an installed page (tests).
void uninstall(ComposerPage::Kind kind);
bool installed(ComposerPage::Kind kind);
// The page's widget; nullptr when the page is not installed.
QWidget* make(ComposerState& state, const ComposerPage& page, QWidget* parent);
// Why a page cannot be opened yet: one sentence.
QString missingReason(ComposerPage::Kind kind);

}  // namespace ComposerPages

}  // namespace quillmere
