// Readers of the App Store's public web pages (search page and app page),
// which carry their content as one JSON document embedded in the HTML.
#include <nlohmann/json.hpp>

#include "stillbrook/model/JSON.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/model/UTF8.h"
#include "stillbrook/store/Hosts.h"
#include "stillbrook/store/Parsers.h"
#include "stillbrook/store/StoreError.h"
#include "stillbrook/store/private/ParsersDetail.h"

namespace stillbrook::Parsers {

// The app page is read with its objects' keys in document order, so that
// "the first" category badge is the first on the page. The search page never
// walks an object's members, so it keeps the faster sorted form.
using json = nlohmann::ordered_json;
using sorted_json = nlohmann::json;
using namespace detail;

namespace {

// Matched byte for byte, so the same attribute in single quotes or with spaces round the equals
// sign is not found.
constexpr std::string_view kServerDataMarker = R"(id="serialized-server-data")";

// The embedded document's text, absent when a marker is missing.
std::optional<std::string_view> serverDataText(std::string_view html) {
    size_t at = html.find(kServerDataMarker);
    if (at == std::string_view::npos) return std::nullopt;
    // Attributes that follow the marker are passed over; the document starts right after the tag's
    // closing bracket.
    size_t gt = html.find('>', at + kServerDataMarker.size());
    if (gt == std::string_view::npos) return std::nullopt;
    size_t start = gt + 1;
    size_t end = html.find("</script>", start);
    if (end == std::string_view::npos) return std::nullopt;
    // A view into html, not a copy: it has to be parsed while the page text is still alive.
    return html.substr(start, end - start);
}

template <class J>
std::optional<J> serverData(std::string_view html) {
    std::optional<std::string_view> text = serverDataText(html);
    if (!text) return std::nullopt;
    // The branch is chosen at compile time, so each form comes straight from its own parser and is
    // never converted from the other.
    if constexpr (std::is_same_v<J, nlohmann::ordered_json>)
        return JSON::parseOutsideOrdered(*text);
    else
        return JSON::parseOutside(*text);
}

// `data` as an array whose every element is an object; an array holding
// anything else counts as absent as a whole.
template <class J>
const J* objectArray(const J& parent, const char* key) {
    const J* value = member(parent, key);
    if (!value || !value->is_array()) return nullptr;
    // An empty array passes this loop and is returned, so a caller that wants the first element
    // must test for emptiness itself.
    for (const auto& element : *value)
        if (!element.is_object()) return nullptr;
    return value;
}

// The id comes from the caller, which has already read it and checked it for repeats. Missing
// parts stay absent, except the name, which becomes empty text. The genre is not set here;
// mergeOrder can fill it from the API's record.
StoreApp appFromLockup(const sorted_json& lockup, const std::string& id) {
    using json = sorted_json;
    StoreApp app;
    app.id = id;
    app.name = text(lockup, "title").value_or("");
    app.subtitle = text(lockup, "subtitle");
    app.developer = text(lockup, "developerName");
    app.ratingCount = clampCount(TextTools::parseCount(text(lockup, "ratingCount")));
    app.rating = number(lockup, "rating");
    const json* icon = object(lockup, "icon");
    app.iconURL = iconURL(icon ? text(*icon, "template") : std::nullopt, 100);
    app.bundleId = text(lockup, "bundleId");
    const json* click = object(lockup, "clickAction");
    app.url = click ? text(*click, "pageUrl") : std::nullopt;
    return app;
}

}  // namespace

std::optional<json> serializedServerData(std::string_view html) {
    return serverData<json>(html);
}

namespace {

// The ordered results of a search page's document.
std::vector<StoreApp> searchResults(const sorted_json& doc) {
    using json = sorted_json;
    std::vector<StoreApp> out;
    if (!doc.is_object()) return out;
    const json* sections = objectArray(doc, "data");
    if (!sections) return out;
    // Shared by all sections and shelves: an app listed twice keeps its first, highest place.
    std::set<std::string> taken;
    for (const json& section : *sections) {
        const json* data = object(section, "data");
        if (!data) continue;
        const json* shelves = objectArray(*data, "shelves");
        if (!shelves) continue;
        for (const json& shelf : *shelves) {
            // A shelf without a contentType is still read; one that has it must say searchResult.
            // The is_string test has to come first, because get_ref throws on a value of another
            // type.
            if (const json* contentType = member(shelf, "contentType")) {
                if (!contentType->is_string() || contentType->get_ref<const std::string&>() != "searchResult")
                    continue;
            }
            const json* items = objectArray(shelf, "items");
            if (!items) continue;
            for (const json& item : *items) {
                const json* lockup = object(item, "lockup");
                if (!lockup) continue;
                std::optional<std::string> id = text(*lockup, "adamId");
                // An item without an id is dropped, since the id is what results are told apart
                // and merged by.
                if (!id || !taken.insert(*id).second) continue;
                out.push_back(appFromLockup(*lockup, *id));
            }
        }
    }
    return out;
}

}  // namespace

std::vector<StoreApp> webSearch(std::string_view html) {
    std::optional<sorted_json> doc = serverData<sorted_json>(html);
    return doc ? searchResults(*doc) : std::vector<StoreApp>{};
}

// Tells a search with no results from a page whose layout is not known. One section with a shelves
// array is enough, even an empty one, and the answer may then be an empty list; webSearch gives an
// empty list in both cases.
std::vector<StoreApp> webSearchChecked(std::string_view html) {
    using json = sorted_json;
    std::optional<sorted_json> doc = serverData<sorted_json>(html);
    bool recognised = false;
    if (doc && doc->is_object()) {
        const json* sections = objectArray(*doc, "data");
        if (sections && !sections->empty()) {
            for (const json& section : *sections) {
                const json* data = object(section, "data");
                // Looser than objectArray on purpose of the test: a shelves array holding a
                // non-object still counts as recognised, though searchResults then skips that
                // section.
                const json* shelves = data ? member(*data, "shelves") : nullptr;
                if (shelves && shelves->is_array()) {
                    recognised = true;
                    break;
                }
            }
        }
    }
    if (!recognised) throw StoreError::pageChanged("App Store search page");
    // The document is present here, because recognised is set only inside the test for it; the one
    // parse serves both the check and the reading.
    return searchResults(*doc);
}

// Fills the placeholders of an artwork address: at size 100, "{w}x{h}{c}.{f}" becomes
// "100x100bb.png". A template without placeholders comes back unchanged.
std::optional<std::string> iconURL(const std::optional<std::string>& templ, int size) {
    if (!templ) return std::nullopt;
    std::string out = *templ;
    const std::string sizeText = std::to_string(size);
    replaceAll(out, "{w}", sizeText);
    replaceAll(out, "{h}", sizeText);
    replaceAll(out, "{c}", "bb");
    replaceAll(out, "{f}", "png");
    return out;
}

// The pointers lead into value itself, so they hold only while that document is alive and
// unchanged. A match does not end the descent: its own members are searched too, and it stands
// before them in the list.
std::vector<const json*> findDicts(const json& value, int depth,
                                   const std::function<bool(const json&)>& test) {
    std::vector<const json*> out;
    // Bounds the recursion on outside data. Arrays use up a level as well, so an object inside an
    // array member lies two levels below its parent.
    if (depth > 14) return out;
    if (value.is_object()) {
        if (test(value)) out.push_back(&value);
        for (const auto& [key, child] : value.items()) {
            (void)key;
            auto found = findDicts(child, depth + 1, test);
            out.insert(out.end(), found.begin(), found.end());
        }
    } else if (value.is_array()) {
        for (const json& child : value) {
            auto found = findDicts(child, depth + 1, test);
            out.insert(out.end(), found.begin(), found.end());
        }
    }
    return out;
}

std::optional<AppPageInfo> appPage(std::string_view html) {
    std::optional<json> doc = serializedServerData(html);
    if (!doc || !doc->is_object()) return std::nullopt;
    const json* sections = objectArray(*doc, "data");
    // The emptiness test guards the [0] below.
    if (!sections || sections->empty()) return std::nullopt;
    const json* page = object((*sections)[0], "data");
    if (!page) return std::nullopt;
    const json* lockup = object(*page, "lockup");
    if (!lockup) return std::nullopt;
    std::optional<std::string> id = text(*lockup, "adamId");
    if (!id) return std::nullopt;

    AppPageInfo info;
    info.id = *id;
    // A starting value read from text; a rating badge with a whole-number count replaces it below.
    info.ratingCount = clampCount(TextTools::parseCount(text(*lockup, "ratingCount")));
    auto badges = findDicts(*page, 0, [](const json& object) {
        const json* kind = member(object, "$kind");
        return kind && kind->is_string() && kind->get_ref<const std::string&>() == "Badge";
    });
    // Badges come in page order. Each usable rating count overwrites the one before, so the last
    // wins, while the first category with a caption is kept.
    for (const json* badge : badges) {
        std::optional<std::string> key = text(*badge, "key");
        if (!key) continue;
        if (*key == "rating") {
            const json* content = object(*badge, "content");
            if (auto count = integer(content ? member(*content, "ratingCount") : nullptr))
                info.ratingCount = clampCount(*count);
        } else if (*key == "category" && !info.category) {
            // A badge without a caption leaves the category unset, so a later category badge can
            // still supply it.
            info.category = text(*badge, "caption");
        }
    }
    const json* icon = object(*lockup, "icon");
    info.iconURL = iconURL(icon ? text(*icon, "template") : std::nullopt, 100);
    // The lockup's title comes first, then the page's, then empty text: a missing name does not
    // make the page unusable, whereas a missing id does.
    info.name = text(*lockup, "title").value_or(text(*page, "title").value_or(""));
    info.subtitle = text(*lockup, "subtitle");
    const json* developerAction = object(*page, "developerAction");
    info.developer = developerAction ? text(*developerAction, "title") : std::nullopt;
    info.rating = number(*lockup, "rating");
    info.bundleId = text(*lockup, "bundleId");
    return info;
}

std::optional<std::string> appId(std::string_view input) {
    const std::string text = TextTools::trimWhitespace(input);
    // The emptiness test is needed because all_of is true for an empty range.
    if (!text.empty() && std::all_of(text.begin(), text.end(), TextTools::isAsciiDigit))
        return std::string(text);
    // The last "/id" is taken, so a name that starts with those letters does no harm:
    // "/app/idle-farm/id42?l=en" gives "42".
    size_t at = text.rfind("/id");
    // Both markers, "/id" and "id=", are three characters long, so one skip serves either.
    size_t skip = 3;
    if (at == std::string_view::npos) {
        at = text.find("id=");
        if (at == std::string_view::npos) return std::nullopt;
    }
    size_t start = at + skip;
    size_t end = start;
    while (end < text.size() && TextTools::isAsciiDigit(text[end])) ++end;
    // A marker with no digit after it makes the id absent; no other marker is tried.
    if (end == start) return std::nullopt;
    return std::string(text.substr(start, end - start));
}

std::optional<std::string> countryFromURL(std::string_view url) {
    // Built from the table in force, so links to a test server set there are recognised as well.
    // The closing slash makes the marker end where the path begins.
    const std::string marker = authorityOf(Hosts::current().appStoreWeb) + "/";
    size_t at = url.find(marker);
    if (at == std::string_view::npos) return std::nullopt;
    size_t start = at + marker.size();
    size_t end = url.find('/', start);
    std::string_view piece =
        url.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    // Only the length decides: "us/app/id42" after the marker gives "us", while "app/id42" gives
    // "app" and so nothing. The case is kept as written.
    if (piece.size() != 2) return std::nullopt;
    return std::string(piece);
}

// Web results come first in their own order, topped up from the API's record of the same id; apps
// only the API knows follow in its order.
std::vector<StoreApp> mergeOrder(const std::vector<StoreApp>& web, const std::vector<StoreApp>& api) {
    std::set<std::string> seen;
    for (const StoreApp& app : web) seen.insert(app.id);
    std::map<std::string, const StoreApp*> apiById;
    // emplace keeps the first record of a repeated id. The pointers refer to the caller's vector,
    // which outlives this map.
    for (const StoreApp& app : api) apiById.emplace(app.id, &app);

    std::vector<StoreApp> out;
    out.reserve(web.size() + api.size());
    for (const StoreApp& webApp : web) {
        StoreApp app = webApp;
        auto found = apiById.find(app.id);
        if (found != apiById.end()) {
            const StoreApp& apiApp = *found->second;
            // A zero from the API does not wipe out a count read from the page.
            if (apiApp.ratingCount >= 1) app.ratingCount = apiApp.ratingCount;
            if (!app.genre) app.genre = apiApp.genre;
            if (!app.developer) app.developer = apiApp.developer;
        }
        out.push_back(std::move(app));
    }
    // Inserting into seen skips apps already in the web list and also later repeats within the
    // API's own list.
    for (const StoreApp& apiApp : api)
        if (seen.insert(apiApp.id).second) out.push_back(apiApp);
    return out;
}

}  // namespace stillbrook::Parsers

namespace stillbrook::Parsers {

std::string utf8Lossy(std::string_view bytes) {
    return UTF8::lossy(bytes);
}

}  // namespace stillbrook::Parsers
