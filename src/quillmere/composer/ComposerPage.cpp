/*
 * Derives a page's title, its identity text and its hash from the kind and, for wrenlow alone, the
 * template id.
 */
#include "quillmere/composer/ComposerPage.h"
#include "quillmere/theme/Text.h"

#include <functional>

namespace quillmere {

QString ComposerPage::title() const {
    switch (kind) {
        case Kind::set:
            return QStringLiteral("Set");
        case Kind::preview:
            return QStringLiteral("Search preview");
        case Kind::captions:
            return QStringLiteral("Captions");
        case Kind::library:
            return QStringLiteral("Templates");
        case Kind::wrenlow:
            return QStringLiteral("New template");
        case Kind::simulator:
            return QStringLiteral("Capture from Simulator");
    }
    return {};
}

QString ComposerPage::identity() const {
    if (kind != Kind::wrenlow) return title();
    return templateId ? qs(*templateId) : QStringLiteral("new");
}

// Follows operator==: the id counts only for wrenlow, so equal pages hash alike. The added 0 or 1
// tells an absent id from an empty one; for a kind hash of 4, that step gives 124 or 125 before
// the id is mixed in.
std::size_t ComposerPage::hash() const {
    std::size_t h = std::hash<int>{}(static_cast<int>(kind));
    if (kind == Kind::wrenlow) {
        h = h * 31 + (templateId ? 1 : 0);
        if (templateId) h = h * 31 + std::hash<std::string>{}(*templateId);
    }
    return h;
}

}  // namespace quillmere
