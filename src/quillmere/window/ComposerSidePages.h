#pragma once
// Puts the pages of other areas into the screenshot composer: the search
// preview, the captions page, the template library and the simulator capture
// page, each over the composer's own state. Called once when the window
// starts; calling it again changes nothing.
namespace quillmere {

void installComposerSidePages();

}  // namespace quillmere
