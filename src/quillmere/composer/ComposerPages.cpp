/*
 * Keeps one factory per page kind in a table shared by the whole program, and builds pages from
 * it. A factory has to be installed before make can return a widget for its kind; until then make
 * returns nullptr and missingReason supplies the sentence to show. The same file puts the
 * composer's global hooks back to their defaults.
 */
#include "quillmere/composer/ComposerPages.h"

#include <map>

#include "quillmere/composer/ComposerHooks.h"

namespace quillmere {

namespace {

// A static inside the function is built on first use, so install works even during start-up of
// other statics.
std::map<ComposerPage::Kind, ComposerPageFactory>& table() {
    static std::map<ComposerPage::Kind, ComposerPageFactory> pages;
    return pages;
}

}  // namespace

void resetComposerHooks() {
    ComposerHooks::selectIndex.reset();
    // The one hook whose default is true: with it, a first load may make the set.
    ComposerHooks::createIfMissing = true;
    ComposerHooks::openEditor = false;
    ComposerHooks::openExport = false;
    ComposerHooks::locale.reset();
    PreviewHooks::page.reset();
    SnapshotComposerP2b::page.reset();
    SnapshotComposerP2b::librarySelection.reset();
    WrenlowHooks::prepare = nullptr;
}

namespace ComposerPages {

void install(ComposerPage::Kind kind, ComposerPageFactory factory) {
    // A second install for the same kind replaces the first.
    table()[kind] = std::move(factory);
}

void uninstall(ComposerPage::Kind kind) {
    table().erase(kind);
}

bool installed(ComposerPage::Kind kind) {
    auto it = table().find(kind);
    // Looks up with find, since indexing would add an entry. An empty factory counts as not
    // installed.
    return it != table().end() && it->second;
}

QWidget* make(ComposerState& state, const ComposerPage& page, QWidget* parent) {
    auto it = table().find(page.kind);
    // The same test as in installed; calling an empty std::function would throw.
    if (it == table().end() || !it->second) return nullptr;
    return it->second(state, page, parent);
}

QString missingReason(ComposerPage::Kind kind) {
    switch (kind) {
        case ComposerPage::Kind::preview:
            return QStringLiteral("The search preview cannot be opened in this window.");
        case ComposerPage::Kind::captions:
            return QStringLiteral("The captions page cannot be opened in this window.");
        case ComposerPage::Kind::library:
        case ComposerPage::Kind::wrenlow:
            return QStringLiteral("The template pages cannot be opened in this window.");
        case ComposerPage::Kind::simulator:
            return QStringLiteral("Simulator capture cannot be opened in this window.");
        case ComposerPage::Kind::set:
            return {};
    }
    return {};
}

}  // namespace ComposerPages

}  // namespace quillmere
