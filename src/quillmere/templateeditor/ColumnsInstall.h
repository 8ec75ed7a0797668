#pragma once
// Gives the template editor page its preview column and tweak panel.

namespace quillmere {

// Sets the page's column makers; called once when the window starts.
void installWrenlowColumns();

}  // namespace quillmere
