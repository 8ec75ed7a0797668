#pragma once
// Pure readers of store answers: App Store web pages, the Search API's search
// and lookup answers, the search-hints property list and the Google Play
// pages. None of them touches the network. A plain parser never fails: a
// missing or mistyped part makes a value absent or a list shorter. The
// `...Checked` variants decide whether an answer is usable at all and throw
// StoreError (pageChanged or consentWall) when it is not.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "stillbrook/model/StoreApp.h"
#include "stillbrook/store/BodyLimit.h"

namespace stillbrook {

// The facts of one App Store app page.
struct AppPageInfo {
    std::string id;
    std::string name;
    std::optional<std::string> subtitle;
    std::optional<std::string> developer;
    int ratingCount = 0;
    std::optional<double> rating;
    std::optional<std::string> category;
    std::optional<std::string> iconURL;
    std::optional<std::string> bundleId;

    bool operator==(const AppPageInfo&) const = default;
};

// One Search API lookup record.
struct LookupInfo {
    StoreApp app;
    std::optional<std::string> description;
    std::optional<int64_t> genreId;
    std::vector<std::string> languages;
    std::optional<std::string> version;
    std::optional<std::string> sellerURL;

    bool operator==(const LookupInfo&) const = default;
};

// The package names (or apps) of a Google Play search page and where they came
// from: "data", "data+href", "href" or "none" (apps add "+details" when any
// was filled from the page data).
struct PlayPackages {
    std::vector<std::string> packages;
    std::string parsed;
    bool operator==(const PlayPackages&) const = default;
};
struct PlayApps {
    std::vector<StoreApp> apps;
    std::string parsed;
    bool operator==(const PlayApps&) const = default;
};

namespace Parsers {

// ---- App Store web pages ----

// The JSON document embedded in an App Store page, absent when it is missing
// or does not parse; objects keep their keys in document order. (Callers of
// the two functions that take or give JSON values include
// <nlohmann/json.hpp> themselves.)
std::optional<nlohmann::ordered_json> serializedServerData(std::string_view html);
std::vector<StoreApp> webSearch(std::string_view html);
std::vector<StoreApp> webSearchChecked(std::string_view html);
std::optional<std::string> iconURL(const std::optional<std::string>& templ, int size);
std::optional<AppPageInfo> appPage(std::string_view html);
// Every object inside `value` (itself included) that passes the test, depth
// first in document order (an object's members in the order they are
// written); objects more than 14 levels below the start are never visited.
std::vector<const nlohmann::ordered_json*> findDicts(
    const nlohmann::ordered_json& value, int depth,
    const std::function<bool(const nlohmann::ordered_json&)>& test);
std::optional<std::string> appId(std::string_view text);
std::optional<std::string> countryFromURL(std::string_view url);
std::vector<StoreApp> mergeOrder(const std::vector<StoreApp>& web, const std::vector<StoreApp>& api);

// ---- Search API, lookup and search hints ----

std::optional<StoreApp> storeAppFromITunes(const nlohmann::json& object);
std::vector<StoreApp> itunesSearch(std::string_view data);
std::vector<StoreApp> itunesSearchChecked(std::string_view data);
std::vector<LookupInfo> lookup(std::string_view data);
std::vector<LookupInfo> lookupChecked(std::string_view data);
// A search-hints answer is a few kilobytes. Larger bodies, and lists with more
// objects (binary) or container tags (XML) than this, are not read at all:
// the property-list library recurses once per level of nesting.
inline constexpr size_t maxHintsBytes = BodyLimit::searchHints;
inline constexpr uint64_t maxHintsNodes = 2048;
// True when the bytes read as a property list (XML or binary) whose top level
// is a dictionary, within the bounds above: the test of a usable search-hints
// answer.
bool isHintsDocument(std::string_view data);
// The terms of a hints document, read in one pass; none when the bytes are
// not one (as isHintsDocument decides).
std::optional<std::vector<std::string>> hintsDocument(std::string_view data);
std::vector<std::string> hints(std::string_view data);
std::vector<std::string> hintsChecked(std::string_view data);

// ---- Google Play pages ----

bool isConsentWall(std::string_view html);
PlayPackages playSearch(std::string_view html);
PlayPackages playSearchChecked(std::string_view html);
PlayApps playSearchApps(std::string_view html);
std::optional<StoreApp> playDetails(std::string_view html, const std::string& package);
// Two or more dot-separated parts of letters, digits and underscores: the
// form of an Android package name.
bool isPackageName(std::string_view name);
// The app of a package when nothing better is known: its name is the package.
StoreApp barePlayApp(const std::string& package);

// Bytes as UTF-8 text, every invalid sequence replaced by U+FFFD.
std::string utf8Lossy(std::string_view bytes);

}  // namespace Parsers
}  // namespace stillbrook

template <>
struct std::hash<stillbrook::AppPageInfo> {
    std::size_t operator()(const stillbrook::AppPageInfo& value) const noexcept;
};
template <>
struct std::hash<stillbrook::LookupInfo> {
    std::size_t operator()(const stillbrook::LookupInfo& value) const noexcept;
};
