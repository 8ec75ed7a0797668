// Readers of the store's data answers: the Search API's search and lookup
// JSON and the App Store search-hints property list.
#include <cstdlib>
#include <memory>

#include <plist/plist.h>
#include <nlohmann/json.hpp>

#include "stillbrook/model/Hashing.h"
#include "stillbrook/model/JSON.h"
#include "stillbrook/store/Parsers.h"
#include "stillbrook/store/StoreError.h"
#include "stillbrook/store/private/ParsersDetail.h"

namespace stillbrook::Parsers {

using nlohmann::json;
using namespace detail;

namespace {

// The platform JSON reader's default mode: the top level must be an object or
// an array.
std::optional<json> parseDocument(std::string_view data) {
    std::optional<json> doc = JSON::parseOutside(data);
    if (!doc || !(doc->is_object() || doc->is_array())) return std::nullopt;
    return doc;
}

// The `results` array when every element is an object.
const json* resultObjects(const json& doc) {
    const json* results = member(doc, "results");
    if (!results || !results->is_array()) return nullptr;
    for (const json& element : *results)
        if (!element.is_object()) return nullptr;
    return results;
}

// Whether the parsed answer is an object with a `results` array: the test of
// a usable answer, made on the one parse that is then read.
bool hasResultsArray(const std::optional<json>& doc) {
    if (!doc || !doc->is_object()) return false;
    const json* results = member(*doc, "results");
    return results && results->is_array();
}

std::optional<int64_t> integerMember(const json& parent, const char* key) {
    return integer(member(parent, key));
}

LookupInfo lookupInfo(const json& object, StoreApp app) {
    LookupInfo info;
    info.app = std::move(app);
    info.description = text(object, "description");
    info.genreId = integerMember(object, "primaryGenreId");
    if (const json* languages = member(object, "languageCodesISO2A"); languages && languages->is_array()) {
        bool allText =
            std::all_of(languages->begin(), languages->end(), [](const json& v) { return v.is_string(); });
        if (allText)
            for (const json& language : *languages) info.languages.push_back(language.get<std::string>());
    }
    info.version = text(object, "version");
    info.sellerURL = text(object, "sellerUrl");
    return info;
}

struct PlistDeleter {
    void operator()(void* node) const {
        if (node) plist_free(static_cast<plist_t>(node));
    }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

// The property-list library recurses once per level of nesting, both when it
// reads and when it frees a tree. A binary list cannot nest deeper than it has
// objects, and an XML list not deeper than it has container tags, so bounding
// those counts bounds the depth before the library sees the bytes.
constexpr std::string_view kBinaryMagic = "bplist00";

// The object count of a binary property list from its trailer; absent when
// the trailer is missing.
std::optional<uint64_t> binaryObjectCount(std::string_view data) {
    constexpr size_t kTrailer = 32;
    if (data.size() < kBinaryMagic.size() + kTrailer) return std::nullopt;
    std::string_view trailer = data.substr(data.size() - kTrailer);
    uint64_t count = 0;
    for (size_t i = 8; i < 16; ++i) count = (count << 8) | static_cast<unsigned char>(trailer[i]);
    return count;
}

// Array and dictionary tags in an XML property list (self-closing ones, which
// open nothing, included: the count only has to bound the depth).
size_t xmlContainerTags(std::string_view data) {
    size_t count = 0;
    for (size_t at = data.find('<'); at != std::string_view::npos; at = data.find('<', at + 1)) {
        std::string_view rest = data.substr(at + 1);
        if (rest.starts_with("array") || rest.starts_with("dict")) ++count;
    }
    return count;
}

bool withinHintsBounds(std::string_view data) {
    if (data.empty() || data.size() > maxHintsBytes) return false;
    if (data.starts_with(kBinaryMagic)) {
        std::optional<uint64_t> objects = binaryObjectCount(data);
        return objects && *objects <= maxHintsNodes;
    }
    return xmlContainerTags(data) <= maxHintsNodes;
}

// The bytes read as a property list (XML or binary), or null; bytes past the
// bounds above are never handed to the library.
PlistPtr readPlist(std::string_view data) {
    if (!withinHintsBounds(data)) return PlistPtr{};
    plist_t root = nullptr;
    plist_from_memory(data.data(), static_cast<uint32_t>(data.size()), &root);
    return PlistPtr(root);
}

// A string node's text, read with its length: the library's own string getter
// asserts (and aborts the process) on a string holding U+0000, which a binary
// list can carry. Such a string is absent.
std::optional<std::string> plistString(plist_t node) {
    if (!node || plist_get_node_type(node) != PLIST_STRING) return std::nullopt;
    uint64_t length = 0;
    const char* value = plist_get_string_ptr(node, &length);
    if (!value) return std::nullopt;
    std::string_view text(value, static_cast<size_t>(length));
    if (text.find('\0') != std::string_view::npos) return std::nullopt;
    return std::string(text);
}

}  // namespace

std::optional<StoreApp> storeAppFromITunes(const json& object) {
    const json* trackId = member(object, "trackId");
    if (!trackId || trackId->is_null()) return std::nullopt;
    StoreApp app;
    // Text, or a JSON number as its decimal digits (also 123.0); any other
    // kind is a mistyped id and the result is left out. Only a scalar is ever
    // turned back into text: an outside value may nest arbitrarily deep.
    if (trackId->is_string())
        app.id = trackId->get<std::string>();
    else if (auto whole = integer(trackId))
        app.id = std::to_string(*whole);
    else if (trackId->is_number())
        app.id = trackId->dump();
    else
        return std::nullopt;
    app.name = text(object, "trackName").value_or("");
    app.developer = text(object, "artistName");
    if (!app.developer) app.developer = text(object, "sellerName");
    app.ratingCount = clampCount(integerMember(object, "userRatingCount").value_or(0));
    app.rating = number(object, "averageUserRating");
    app.iconURL = text(object, "artworkUrl100");
    if (!app.iconURL) app.iconURL = text(object, "artworkUrl60");
    app.genre = text(object, "primaryGenreName");
    app.bundleId = text(object, "bundleId");
    app.url = text(object, "trackViewUrl");
    return app;
}

namespace {

// What `make` gives for each element of the answer's `results`, those it
// gives nothing for left out; empty when the answer has no usable results.
template <class T, class Make>
std::vector<T> resultsOf(const std::optional<json>& doc, Make make) {
    std::vector<T> out;
    if (!doc || !doc->is_object()) return out;
    const json* results = resultObjects(*doc);
    if (!results) return out;
    for (const json& element : *results)
        if (std::optional<T> item = make(element)) out.push_back(std::move(*item));
    return out;
}

std::vector<StoreApp> itunesSearchOf(const std::optional<json>& doc) {
    return resultsOf<StoreApp>(doc, [](const json& element) { return storeAppFromITunes(element); });
}

std::vector<LookupInfo> lookupOf(const std::optional<json>& doc) {
    return resultsOf<LookupInfo>(doc, [](const json& element) -> std::optional<LookupInfo> {
        auto app = storeAppFromITunes(element);
        if (!app) return std::nullopt;
        return lookupInfo(element, std::move(*app));
    });
}

}  // namespace

std::vector<StoreApp> itunesSearch(std::string_view data) {
    return itunesSearchOf(parseDocument(data));
}

std::vector<StoreApp> itunesSearchChecked(std::string_view data) {
    std::optional<json> doc = parseDocument(data);
    if (!hasResultsArray(doc)) throw StoreError::pageChanged("Search API answer");
    return itunesSearchOf(doc);
}

std::vector<LookupInfo> lookup(std::string_view data) {
    return lookupOf(parseDocument(data));
}

std::vector<LookupInfo> lookupChecked(std::string_view data) {
    std::optional<json> doc = parseDocument(data);
    if (!hasResultsArray(doc)) throw StoreError::pageChanged("lookup answer");
    return lookupOf(doc);
}

std::optional<std::vector<std::string>> hintsDocument(std::string_view data) {
    PlistPtr root = readPlist(data);
    plist_t dict = static_cast<plist_t>(root.get());
    if (!dict || plist_get_node_type(dict) != PLIST_DICT) return std::nullopt;
    std::vector<std::string> out;
    plist_t list = plist_dict_get_item(dict, "hints");
    if (!list || plist_get_node_type(list) != PLIST_ARRAY) return out;
    uint32_t count = plist_array_get_size(list);
    for (uint32_t i = 0; i < count; ++i)
        if (plist_get_node_type(plist_array_get_item(list, i)) != PLIST_DICT) return out;
    for (uint32_t i = 0; i < count; ++i) {
        plist_t entry = plist_array_get_item(list, i);
        if (auto term = plistString(plist_dict_get_item(entry, "term"))) out.push_back(std::move(*term));
    }
    return out;
}

bool isHintsDocument(std::string_view data) {
    return hintsDocument(data).has_value();
}

std::vector<std::string> hints(std::string_view data) {
    return hintsDocument(data).value_or(std::vector<std::string>{});
}

std::vector<std::string> hintsChecked(std::string_view data) {
    std::optional<std::vector<std::string>> found = hintsDocument(data);
    if (!found) throw StoreError::pageChanged("search hints answer");
    return std::move(*found);
}

}  // namespace stillbrook::Parsers

namespace {

template <class T>
void mix(std::size_t& seed, const T& value) {
    stillbrook::Hashing::combine(seed, std::hash<T>{}(value));
}

template <class T>
void mix(std::size_t& seed, const std::optional<T>& value) {
    mix(seed, value.has_value());
    if (value) mix(seed, *value);
}

}  // namespace

std::size_t std::hash<stillbrook::AppPageInfo>::operator()(const stillbrook::AppPageInfo& v) const noexcept {
    std::size_t seed = 0;
    mix(seed, v.id);
    mix(seed, v.name);
    mix(seed, v.subtitle);
    mix(seed, v.developer);
    mix(seed, v.ratingCount);
    mix(seed, v.rating);
    mix(seed, v.category);
    mix(seed, v.iconURL);
    mix(seed, v.bundleId);
    return seed;
}

std::size_t std::hash<stillbrook::LookupInfo>::operator()(const stillbrook::LookupInfo& v) const noexcept {
    std::size_t seed = 0;
    mix(seed, v.app);
    mix(seed, v.description);
    mix(seed, v.genreId);
    for (const auto& language : v.languages) mix(seed, language);
    mix(seed, v.languages.size());
    mix(seed, v.version);
    mix(seed, v.sellerURL);
    return seed;
}
