// Ranked App Store search: the web search page's order (what a shopper sees)
// joined with the Search API, which reaches deeper (to 200) but orders
// differently. When one source fails the other stands in, and the notes say so.
#include "stillbrook/model/PlainError.h"
#include "stillbrook/model/StoreApp.h"
#include "stillbrook/store/RunMeter.h"
#include "stillbrook/store/StoreClient.h"
#include "stillbrook/store/StoreError.h"
#include "stillbrook/store/URLValues.h"

namespace stillbrook {

namespace {

constexpr double kSearchTimeout = 30;
// The warning below quotes this 200 in words, so the two have to change together.
constexpr int kRankedApiLimit = 200;
constexpr std::string_view kWebPageChangedWarning =
    "Apple changed the App Store search page; ranks use the Search API order (to 200) until the reader is "
    "updated.";

}  // namespace

std::vector<StoreApp> StoreClient::webSearch(const std::string& term, const std::string& country, bool force,
                                             std::stop_token stop) {
    Read read;
    read.url = hosts_.appStoreWeb + "/" + URLValues::country(country) + "/iphone/search?term=" + q(term);
    read.gov = webGov_.get();
    read.timeout = kSearchTimeout;
    read.force = force;
    read.what = "App Store search page";
    std::vector<StoreApp> apps;
    guardedRead(
        read,
        [&](const std::string& body) {
            apps = Parsers::webSearchChecked(Parsers::utf8Lossy(body));
            return true;
        },
        stop);
    return apps;
}

// A negative limit is sent as it is and leaves the answer untrimmed. With 200 asked for and 203
// returned, the first 200 stay, in the API's order.
std::vector<StoreApp> StoreClient::apiSearch(const std::string& term, const std::string& country, int limit,
                                             bool force, std::stop_token stop) {
    Read read;
    read.url = hosts_.searchAPI + "/search?term=" + q(term) + "&country=" + URLValues::country(country) +
               "&entity=software&limit=" + std::to_string(limit);
    read.gov = apiGov_.get();
    read.timeout = kSearchTimeout;
    read.force = force;
    read.what = "Search API answer";
    read.maxBytes = BodyLimit::storeData;
    std::vector<StoreApp> apps;
    guardedRead(
        read,
        [&](const std::string& body) {
            apps = Parsers::itunesSearchChecked(body);
            return true;
        },
        stop);
    // The API may answer with more than it was asked for; the caller's limit holds.
    if (limit >= 0 && apps.size() > static_cast<size_t>(limit)) apps.resize(static_cast<size_t>(limit));
    return apps;
}

// The page is read first and most of its failures become a note; the API is then read whether or
// not the page gave anything. An exception leaves for a stop, for a connectivity failure of the
// page, or for an API failure with no web results to fall back on.
RankedSearch StoreClient::rankedSearch(const std::string& term, const std::string& country, bool force,
                                       std::stop_token stop) {
    RankedSearch result;
    std::vector<StoreApp> web;
    try {
        web = webSearch(term, country, force, stop);
    } catch (const CancellationError&) {
        // A stop has to leave here, because the std::exception handler below would turn it into a
        // note and go on to the API.
        throw;
    } catch (const StoreError& e) {
        // Covers an unresolved host and a missing connection. A timeout, an HTTP status or a
        // changed page goes on, and the API stands in.
        if (e.isConnectivity()) throw;
        result.notes.push_back("Web search page failed (" + PlainError::describe(e) +
                               "); used the Search API order");
        if (e.kind() == StoreError::Kind::pageChanged) {
            // Outside a run there is no current meter, and the note above is what tells of the
            // changed page.
            if (auto meter = RunMeter::current()) meter->warn(std::string(kWebPageChangedWarning));
        }
    } catch (const std::exception& e) {
        result.notes.push_back("Web search page failed (" + PlainError::describe(e) +
                               "); used the Search API order");
    }

    std::vector<StoreApp> api;
    try {
        api = apiSearch(term, country, kRankedApiLimit, force, stop);
    } catch (const std::exception& e) {
        // An empty web list means the page failed or listed no apps. Either way there is nothing
        // to fall back on, so the API's error goes to the caller and the notes are dropped with
        // the result.
        if (web.empty() || dynamic_cast<const CancellationError*>(&e)) throw;
        result.notes.push_back("Search API failed (" + PlainError::describe(e) + "); " +
                               std::string(RankedSearch::truncatedMarker) + " " + std::to_string(web.size()) +
                               ", so how many apps match is unknown");
        result.apps = Parsers::mergeOrder(web, {});
        result.webCount = static_cast<int>(web.size());
        result.apiCount = 0;
        result.matchesComplete = false;
        return result;
    }
    // After a page failure web is still empty, so webCount is 0 and the apps come from the API
    // list. matchesComplete is true then too, as it depends on the API answer alone.
    result.apps = Parsers::mergeOrder(web, api);
    result.webCount = static_cast<int>(web.size());
    result.apiCount = static_cast<int>(api.size());
    result.matchesComplete = true;
    return result;
}

}  // namespace stillbrook
