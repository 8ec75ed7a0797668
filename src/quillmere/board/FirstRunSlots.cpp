/*
 * Each slot lives in a function-local static built on first call, so it exists even when another
 * file sets it during static initialisation.
 */
#include "quillmere/board/FirstRunSlots.h"

namespace quillmere::FirstRunSlots {

SuggestedHeaderFactory& suggestedHeader() {
    static SuggestedHeaderFactory factory = [](AppModel&, int, bool, std::function<void()>, QWidget*) -> QWidget* {
        return nullptr;
    };
    return factory;
}

BrainstormScreenFactory& brainstormScreen() {
    static BrainstormScreenFactory factory = [](AppModel&, QWidget*) -> QWidget* { return nullptr; };
    return factory;
}

}  // namespace quillmere::FirstRunSlots
