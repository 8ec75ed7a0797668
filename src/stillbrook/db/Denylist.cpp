/*
 * Keeps a list of text entries and decides whether an app matches one of them by its store id,
 * bundle id, name or slug. Text is split into pieces, and the constructor cleans these into
 * entries; matching then works out from the form of each entry which of the app's fields it is
 * compared with. Entries keep their spelling and order for text and JSON output, and are
 * lower-cased only for comparison.
 */
#include "stillbrook/db/Denylist.h"
#include "stillbrook/model/Error.h"
#include "stillbrook/model/Hashing.h"
#include "stillbrook/model/TextTools.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <nlohmann/json.hpp>

namespace stillbrook {

namespace {

// Code points of a UTF-8 text with their byte offsets.
template <typename Visit>
void eachCodePoint(std::string_view text, Visit&& visit) {
    // Decoding goes through UTF-16, so a character outside the basic plane takes two units and the
    // index must advance by the character's own length.
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), int32_t(text.size())));
    for (int32_t i = 0; i < u.length();) {
        UChar32 c = u.char32At(i);
        visit(c);
        i += U16_LENGTH(c);
    }
}

bool isNumeric(std::string_view text) {
    if (text.empty()) return false;
    bool all = true;
    eachCodePoint(text, [&](UChar32 c) {
        if (u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) == U_NT_NONE) all = false;
    });
    return all;
}

}  // namespace

// Blank entries are dropped, and of entries that differ only in letter case the first spelling
// stays: " Maps", "maps" and "" leave just "Maps".
NeverTrack::NeverTrack(const std::vector<std::string>& strings) {
    std::set<std::string> keys;
    for (const auto& s : strings) {
        std::string trimmed = TextTools::trimWhitespace(s);
        if (trimmed.empty()) continue;
        if (!keys.insert(TextTools::unicodeLower(trimmed)).second) continue;
        entries.push_back(std::move(trimmed));
    }
}

NeverTrack NeverTrack::parse(std::string_view text) {
    std::vector<std::string> pieces;
    std::string current;
    for (char c : text) {
        if (c == ',' || c == '\n') {
            pieces.push_back(std::move(current));
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    // The last piece has no separator after it, so it is added here; for empty text it is an empty
    // piece, which the constructor drops.
    pieces.push_back(std::move(current));
    return NeverTrack(pieces);
}

std::string NeverTrack::text() const {
    std::string out;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i) out.push_back('\n');
        out += entries[i];
    }
    return out;
}

bool NeverTrack::isDenied(const std::optional<std::string>& name, const std::optional<std::string>& storeId,
                          const std::optional<std::string>& bundleId,
                          const std::optional<std::string>& slug) const {
    if (entries.empty()) return false;
    std::optional<std::string> id = storeId ? std::optional(TextTools::trimBlanks(*storeId)) : std::nullopt;
    std::optional<std::string> bundle =
        bundleId ? std::optional(TextTools::unicodeLower(TextTools::trimBlanks(*bundleId))) : std::nullopt;
    std::optional<std::string> appName =
        name ? std::optional(TextTools::unicodeLower(TextTools::trimWhitespace(*name))) : std::nullopt;
    std::optional<std::string> appSlug = slug ? std::optional(TextTools::unicodeLower(*slug)) : std::nullopt;

    for (const auto& entry : entries) {
        std::string key = TextTools::unicodeLower(entry);
        // An all-digit entry is compared with the store id alone and never as a name prefix, so
        // "2048" does not deny an app called "2048 Puzzle".
        if (isNumeric(key)) {
            if (id && *id == key) return true;
            continue;
        }
        if (key.find('.') != std::string::npos) {
            if (!bundle) continue;
            if (key.ends_with(".*")) {
                // Only the star is cut off and the dot stays: "com.acme.*" becomes "com.acme.",
                // which matches "com.acme.notes" but neither "com.acme" nor "com.acmeplus".
                if (bundle->starts_with(std::string_view(key).substr(0, key.size() - 1))) return true;
            } else if (*bundle == key) {
                return true;
            }
            continue;
        }
        // Reached only by entries that are neither numeric nor dotted. They match as prefixes, so
        // "note" denies "Notebook" but not "My Notes".
        if (appName && appName->starts_with(key)) return true;
        if (appSlug && appSlug->starts_with(key)) return true;
    }
    return false;
}

nlohmann::json NeverTrack::toJson() const {
    return nlohmann::json{{"entries", entries}};
}

std::optional<NeverTrack> NeverTrack::fromJson(const nlohmann::json& json) {
    if (!json.is_object()) return std::nullopt;
    auto it = json.find("entries");
    if (it == json.end() || !it->is_array()) return std::nullopt;
    NeverTrack list;
    for (const auto& e : *it) {
        // One element that is not a string rejects the whole list rather than being skipped.
        if (!e.is_string()) return std::nullopt;
        list.entries.push_back(e.get<std::string>());
    }
    return list;
}

namespace Denylist {

void refuse() {
    throw RefusalError(std::string(refusal));
}

const std::set<std::string>& appleAdsNever() {
    // Fixed in the program: the Search Ads web reading never reads popularity
    // through these apps.
    static const std::set<std::string> ids{"6744523180"};
    return ids;
}

}  // namespace Denylist

}  // namespace stillbrook

std::size_t std::hash<stillbrook::NeverTrack>::operator()(const stillbrook::NeverTrack& list) const noexcept {
    // Starting from the count gives an empty list the hash 0; entries are then mixed in by list
    // order and exact spelling.
    std::size_t seed = list.entries.size();
    for (const auto& entry : list.entries) {
        stillbrook::Hashing::combine(seed, std::hash<std::string>{}(entry));
    }
    return seed;
}
