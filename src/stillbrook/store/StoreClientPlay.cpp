// The Google Play side of the store client: the search results page and an
// app's details page, asked for with a desktop browser's headers in the
// storefront's country and a language that fits it.
#include "stillbrook/markets/Markets.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/store/StoreClient.h"
#include "stillbrook/store/StoreError.h"
#include "stillbrook/store/URLValues.h"

namespace stillbrook {

namespace {

constexpr double kPlayTimeout = 60;

// For "de" the language header reads "de,en;q=0.6", with English as the weaker choice. The agent
// must be set here, since fetch fills in its Safari default when none is given.
StoreClient::Headers playHeaders(const std::string& hl) {
    return {{"User-Agent", std::string(StoreClient::chromeAgent)},
            {"Accept-Language", hl + ",en;q=0.6"},
            {"Accept", "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8"}};
}

}  // namespace

// Tries the table, then the storefront's primary locale, then English.
std::string StoreClient::playLanguage(const std::string& country) {
    static const std::map<std::string, std::string, std::less<>> table{
        {"us", "en"},    {"gb", "en-GB"}, {"de", "de"},    {"es", "es"},    {"se", "sv"},    {"fr", "fr"},
        {"it", "it"},    {"nl", "nl"},    {"pl", "pl"},    {"br", "pt-BR"}, {"au", "en-AU"}, {"ca", "en-CA"},
        {"mx", "es-MX"}, {"pt", "pt-PT"}, {"jp", "ja"},    {"kr", "ko"},    {"no", "no"},    {"dk", "da"},
        {"fi", "fi"},    {"cz", "cs"},    {"hr", "hr"},    {"tr", "tr"},    {"in", "hi"},    {"th", "th"},
        {"id", "id"},    {"vn", "vi"},    {"ru", "ru"},    {"ua", "uk"},    {"cn", "zh-CN"}, {"ph", "en"},
        {"za", "en"},    {"ie", "en"},    {"nz", "en-NZ"}, {"sg", "en"}};
    // Lower-cased for the table only, so "BR" finds "pt-BR".
    if (auto it = table.find(TextTools::asciiLower(country)); it != table.end()) return it->second;
    if (const Storefront* storefront = Markets::find(country)) {
        std::string locale = storefront->primaryLocale();
        // Keeps what precedes the hyphen, "ar-SA" giving "ar"; without a hyphen, find returns npos
        // and the whole locale stays.
        std::string language = locale.substr(0, locale.find('-'));
        return language.empty() ? "en" : language;
    }
    return "en";
}

PlayApps StoreClient::playSearchApps(const std::string& term, const std::string& country,
                                     const std::optional<std::string>& lang, bool force,
                                     std::stop_token stop) {
    // The language goes into the URL and a header; encoded, a caller's text
    // can change neither (language codes themselves pass unchanged).
    const std::string hl = URLValues::encode(lang ? *lang : playLanguage(country));
    Read read;
    read.url = hosts_.googlePlay + "/store/search?q=" + q(term) +
               "&c=apps&gl=" + TextTools::asciiUpper(URLValues::country(country)) + "&hl=" + hl;
    // The language is part of the key because the same term and country give a different page in
    // each language. The term is kept as typed, so spellings that differ in case have separate
    // entries.
    read.key = "play|" + country + "|" + hl + "|" + term;
    read.headers = playHeaders(hl);
    read.gov = playGov_.get();
    read.timeout = kPlayTimeout;
    // Force only skips the cached copy; a fresh answer that parses still replaces it for the day.
    read.force = force;
    read.what = "Google Play search page";
    PlayApps result;
    guardedRead(
        read,
        [&](const std::string& body) {
            std::string text = Parsers::utf8Lossy(body);
            // The result is not used, so this check can refuse a page only by throwing, which
            // keeps the page out of the cache. It runs first because the lambda then returns true
            // even when no apps were found.
            Parsers::playSearchChecked(text);
            result = Parsers::playSearchApps(text);
            return true;
        },
        stop);
    return result;
}

// Shares the request and cache entry of playSearchApps, so an unforced call after it on the same
// day can be answered from disk. Package order follows the page's app order.
PlayPackages StoreClient::playSearch(const std::string& term, const std::string& country,
                                     const std::optional<std::string>& lang, bool force,
                                     std::stop_token stop) {
    PlayApps found = playSearchApps(term, country, lang, force, stop);
    PlayPackages out;
    out.parsed = std::move(found.parsed);
    for (StoreApp& app : found.apps) out.packages.push_back(std::move(app.id));
    return out;
}

std::optional<StoreApp> StoreClient::playDetails(const std::string& package, const std::string& country,
                                                 bool force, std::stop_token stop) {
    // Must come before the URL is built, since the name goes into it unencoded.
    if (!Parsers::isPackageName(package)) return std::nullopt;
    const std::string hl = URLValues::encode(playLanguage(country));
    Read read;
    read.url = hosts_.googlePlay + "/store/apps/details?id=" + package +
               "&gl=" + TextTools::asciiUpper(URLValues::country(country)) + "&hl=" + hl;
    // The language needs no place in this key: it is derived from the country alone.
    read.key = "playapp|" + country + "|" + package;
    read.headers = playHeaders(hl);
    read.gov = playGov_.get();
    read.timeout = kPlayTimeout;
    read.force = force;
    read.what = "Google Play app page";
    std::optional<StoreApp> app;
    guardedRead(
        read,
        [&](const std::string& body) {
            app = Parsers::playDetails(Parsers::utf8Lossy(body), package);
            // A page without details ends in pageChanged, so an absent result from this method
            // means only a malformed package name.
            return app.has_value();
        },
        stop);
    return app;
}

}  // namespace stillbrook
