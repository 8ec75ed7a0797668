#pragma once
// Start values that the documentation snapshot mode sets before it shows the
// composer; every normal run keeps the defaults, and then showing the screen
// changes nothing. Namespaces rather than classes: the search preview and the
// captions page add their own members to PreviewHooks beside `page`.
#include <QObject>
#include <functional>
#include <optional>
#include <string>

#include "quillmere/composer/ComposerPage.h"

namespace quillmere {

namespace ComposerHooks {
inline std::optional<int> selectIndex;
// Whether loading makes a set for an app that has none in snapshot mode.
inline bool createIfMissing = true;
inline bool openEditor = false;
inline bool openExport = false;
inline std::optional<std::string> locale;
}  // namespace ComposerHooks

namespace PreviewHooks {
inline std::optional<ComposerPage> page;
}  // namespace PreviewHooks

namespace SnapshotComposerP2b {
inline std::optional<ComposerPage> page;
inline std::optional<std::string> librarySelection;
}  // namespace SnapshotComposerP2b

namespace WrenlowHooks {
// Called by the template maker page with its new state object, once per
// state, before it is first shown.
inline std::function<void(QObject&)> prepare;
}  // namespace WrenlowHooks

// Puts every hook back to its default (tests, and the snapshot mode between
// pictures).
void resetComposerHooks();

}  // namespace quillmere
