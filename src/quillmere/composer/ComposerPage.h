#pragma once
// The one page the screenshots area of an own app shows.
#include <QString>
#include <optional>
#include <string>

namespace quillmere {

struct ComposerPage {
    // Declaration order is the hash order: set 0 … simulator 5.
    enum class Kind { set, preview, captions, library, wrenlow, simulator };

    Kind kind = Kind::set;
    // wrenlow only: the user template being edited; none for a new one.
    std::optional<std::string> templateId;

    static ComposerPage set() { return {Kind::set, std::nullopt}; }
    static ComposerPage preview() { return {Kind::preview, std::nullopt}; }
    static ComposerPage captions() { return {Kind::captions, std::nullopt}; }
    static ComposerPage library() { return {Kind::library, std::nullopt}; }
    static ComposerPage simulator() { return {Kind::simulator, std::nullopt}; }
    static ComposerPage wrenlow(std::optional<std::string> id = std::nullopt) {
        return {Kind::wrenlow, std::move(id)};
    }

    // An absent id differs from an empty one; only wrenlow carries an id.
    bool operator==(const ComposerPage& other) const {
        return kind == other.kind && (kind != Kind::wrenlow || templateId == other.templateId);
    }
    QString title() const;
    // A page built afresh whenever this changes: the template id, or "new".
    QString identity() const;
    std::size_t hash() const;
};

}  // namespace quillmere
