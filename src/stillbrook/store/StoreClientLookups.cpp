// The store client's smaller questions: which apps match a name, link or id;
// what the Search API knows about ids; the store's search suggestions for a
// prefix; what an app's App Store page says.
#include "stillbrook/markets/Markets.h"
#include "stillbrook/model/Clock.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/store/DayCache.h"
#include "stillbrook/store/RunMeter.h"
#include "stillbrook/store/StoreClient.h"
#include "stillbrook/store/StoreError.h"
#include "stillbrook/store/URLValues.h"

namespace stillbrook {

namespace {

// Caps both ways of answering a name: it trims the web page's list and is also the limit sent to
// the Search API.
constexpr size_t kStoreSearchLimit = 8;
constexpr size_t kLookupChunk = 100;
constexpr double kReadTimeout = 30;
constexpr double kHintTimeout = 20;

// Keeps the first n in store order; a shorter list passes through unchanged.
std::vector<StoreApp> firstApps(std::vector<StoreApp> apps, size_t n) {
    if (apps.size() > n) apps.resize(n);
    return apps;
}

}  // namespace

std::vector<StoreApp> StoreClient::storeSearch(const std::string& term, const std::string& country,
                                               std::stop_token stop) {
    // An id or a store link skips the search and goes to lookup, and a country found in the link
    // wins over the caller's.
    if (std::optional<std::string> id = Parsers::appId(term)) {
        std::string cc = Parsers::countryFromURL(term).value_or(country);
        std::vector<StoreApp> apps;
        for (LookupInfo& info : lookup({*id}, cc, stop)) apps.push_back(std::move(info.app));
        return apps;
    }
    std::vector<StoreApp> web;
    try {
        web = webSearch(term, country, false, stop);
    } catch (const CancellationError&) {
        // Caught ahead of the general handler, so that a stop ends the search instead of leading
        // to a Search API request.
        throw;
    } catch (const std::exception&) {
        web.clear();  // the Search API stands in for a failing web page
    }
    // A page that was read but lists nothing also falls through to the Search API, whose errors
    // reach the caller.
    if (!web.empty()) return firstApps(std::move(web), kStoreSearchLimit);
    return firstApps(apiSearch(term, country, static_cast<int>(kStoreSearchLimit), false, stop),
                     kStoreSearchLimit);
}

// Chunks are read in order, each with its own paced request and cache entry: 250 ids make requests
// of 100, 100 and 50. No ids means no request. If a chunk throws, the call returns nothing, but
// chunks already fetched stay in the day cache, so a repeat that day can reuse them.
std::vector<LookupInfo> StoreClient::lookup(const std::vector<std::string>& ids, const std::string& country,
                                            std::stop_token stop) {
    std::vector<LookupInfo> all;
    for (size_t start = 0; start < ids.size(); start += kLookupChunk) {
        size_t end = std::min(ids.size(), start + kLookupChunk);
        std::string joined;
        for (size_t i = start; i < end; ++i) {
            if (i > start) joined += ",";
            // Each id is encoded on its own, which leaves the commas between them as separators.
            joined += URLValues::encode(ids[i]);
        }
        Read read;
        read.url = hosts_.searchAPI + "/lookup?id=" + joined + "&country=" + URLValues::country(country);
        read.gov = apiGov_.get();
        read.timeout = kReadTimeout;
        read.force = false;
        read.what = "lookup answer";
        read.maxBytes = BodyLimit::storeData;
        std::vector<LookupInfo> chunk;
        guardedRead(
            read,
            [&](const std::string& body) {
                // Accepted whatever the number of records, so an answer without any is cached too;
                // only an exception from the parser refuses a body.
                chunk = Parsers::lookupChecked(body);
                return true;
            },
            stop);
        all.insert(all.end(), std::make_move_iterator(chunk.begin()), std::make_move_iterator(chunk.end()));
    }
    return all;
}

// Asks the memo, then the disk, then the network. It does this itself rather than through
// guardedRead, which knows neither the memo nor the meter's hint counts.
std::vector<std::string> StoreClient::hints(const std::string& term, const std::string& country,
                                            std::stop_token stop) {
    const Storefront* storefront = Markets::find(country);
    if (!storefront) return {};
    const std::string url =
        hosts_.searchHints +
        "/WebObjects/MZSearchHints.woa/wa/hints?clientApplication=Software&term=" + q(term);
    const Headers headers{{"X-Apple-Store-Front", storefront->frontHeader()}};
    // The storefront travels in a header and the URL is alike for all countries, so the key must
    // name the country. Terms with the same normal form share one entry.
    const std::string key = "hints|" + country + "|" + TextTools::norm(term);
    const std::string day = Clock::day(Clock::now());
    const std::string memoKey = day + "|" + key;
    std::shared_ptr<RunMeter> meter = RunMeter::current();

    if (auto found = memoHints(memoKey)) {
        if (meter) meter->hintCacheHit();
        return std::move(*found);
    }
    if (cache_) {
        if (auto disk = cache_->get(key, day)) {
            // A disk copy that is no hints document falls through to a fresh request.
            if (auto found = Parsers::hintsDocument(*disk)) {
                if (meter) meter->hintCacheHit();
                memoPut(memoKey, *disk, false, *found);
                return std::move(*found);
            }
        }
    }
    // Forced, because both caches were asked above, and not stored by fetch, because the body must
    // parse first. As a hint it draws on the meter's budget and can throw budgetSpent.
    std::string body =
        fetch(url, headers, *hintGov_, key, true, kHintTimeout, true, false, stop, BodyLimit::searchHints);
    std::optional<std::vector<std::string>> found = Parsers::hintsDocument(body);
    if (!found) {
        if (cache_) cache_->remove(key, day);
        throw StoreError::pageChanged("search hints answer");
    }
    std::vector<std::string> result = std::move(*found);
    if (cache_) cache_->put(key, day, body);
    // The parsed hints go in beside the body, so the next memo hit returns them without parsing.
    memoPut(memoKey, body, true, result);
    return result;
}

std::optional<AppPageInfo> StoreClient::appPage(const std::string& id, const std::string& country,
                                                const std::optional<std::string>& lang,
                                                std::stop_token stop) {
    Read read;
    read.url = hosts_.appStoreWeb + "/" + URLValues::country(country) + "/app/id" + URLValues::encode(id);
    // No key is set, so the URL serves as one and each language gets its own cache entry.
    if (lang) read.url += "?l=" + URLValues::encode(*lang);
    read.gov = webGov_.get();
    read.timeout = kReadTimeout;
    read.force = false;
    read.what = "App Store app page";
    std::optional<AppPageInfo> info;
    guardedRead(
        read,
        [&](const std::string& body) {
            info = Parsers::appPage(Parsers::utf8Lossy(body));
            // An empty result makes guardedRead pass over a cached copy or throw pageChanged for a
            // fresh one, so a normal return always carries a value.
            return info.has_value();
        },
        stop);
    return info;
}

std::string StoreClient::webLanguage(const std::string& locale) {
    static const std::map<std::string, std::string, std::less<>> table{
        {"de-DE", "de"}, {"fr-FR", "fr"}, {"es-ES", "es"}, {"nl-NL", "nl"}};
    // Matched exactly, case included; a locale outside the table, such as "pt-BR", is returned
    // whole.
    auto it = table.find(locale);
    return it == table.end() ? locale : it->second;
}

}  // namespace stillbrook
