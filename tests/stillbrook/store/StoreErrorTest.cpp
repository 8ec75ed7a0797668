/*
 * Pins the exact wording users see when a store, network, database or key error occurs, and how
 * raw errors turn into those sentences. A host is looked up in the Hosts table in force to get a
 * service name, StoreError builds sentences around that name, and PlainError::describe turns an
 * exception into one sentence. The table is shared state that ScopedHosts replaces for a block, so
 * the tests that expect built-in names need no override active. Expected strings are compared
 * whole, so a change of punctuation or spacing fails here.
 */
#include <gtest/gtest.h>

#include "stillbrook/ai/AIError.h"
#include "stillbrook/db/DBError.h"
#include "stillbrook/model/PlainError.h"
#include "stillbrook/store/HTTP.h"
#include "stillbrook/store/Hosts.h"
#include "stillbrook/store/StoreError.h"

using namespace stillbrook;

// Several table entries may share one name: three different fields give "Apple Ads". An empty host
// falls back to "The server", and a host that matches no entry is returned unchanged.
TEST(StoreErrorNames, ServiceNamesFromHosts) {
    const Hosts real;
    const std::vector<std::pair<std::string, std::string>> cases = {
        {Hosts::hostOf(real.searchHints), "Apple's search hints"},
        {Hosts::hostOf(real.searchAPI), "Apple's Search API"},
        {Hosts::hostOf(real.appStoreWeb), "The App Store web page"},
        {Hosts::hostOf(real.googlePlay), "Google Play"},
        {Hosts::hostOf(real.appStoreConnect), "App Store Connect"},
        {Hosts::hostOf(real.searchAdsAPI), "Apple Ads"},
        {Hosts::hostOf(real.searchAdsWeb), "Apple Ads"},
        {Hosts::hostOf(real.appleAccountToken), "Apple Ads"},
        {"", "The server"},
        {"example.org", "example.org"},
        {"127.0.0.1", "127.0.0.1"},
    };
    // The host is printed on failure because the expected name alone can't identify the row when
    // several rows expect "Apple Ads".
    for (const auto& [host, name] : cases) EXPECT_EQ(StoreError::name(host), name) << host;
}

TEST(StoreErrorSentences, EveryCase) {
    const std::string api = Hosts::hostOf(Hosts{}.searchAPI);
    // cannotResolve prints the host as given, so an empty one leaves two spaces after "find"
    // instead of becoming "The server". The timeout, throttling and status sentences go through
    // the service name: http("", 418) gives "The server answered HTTP 418." For pageChanged, the
    // text passed in decides whether Google or Apple is named.
    const std::vector<std::pair<StoreError, std::string>> cases = {
        {StoreError::cannotResolve("itunes.apple.com"),
         "Can't find itunes.apple.com (DNS lookup failed). Check the network; nothing was changed."},
        {StoreError::cannotResolve(""),
         "Can't find  (DNS lookup failed). Check the network; nothing was changed."},
        {StoreError::timedOut(api),
         "Apple's Search API did not answer in time. Apple slows answers down after many searches; try a "
         "gentler "
         "check speed."},
        {StoreError::throttled(api, 429),
         "Apple's Search API is limiting us (HTTP 429). Wait a few minutes or use the gentle check speed."},
        {StoreError::server("play.google.com", 503),
         "Google Play had a server error (HTTP 503). Try again later."},
        {StoreError::http("example.org", 404), "example.org answered HTTP 404."},
        {StoreError::http("", 418), "The server answered HTTP 418."},
        {StoreError::pageChanged("Google Play app page"),
         "Google changed the Google Play app page. Nothing was saved for this cell; the reader needs an "
         "update."},
        {StoreError::pageChanged("Search API answer"),
         "Apple changed the Search API answer. Nothing was saved for this cell; the reader needs an update."},
        {StoreError::budgetSpent(5000),
         "This run's search-hint budget is used up (5000 calls). Autocomplete is skipped for the remaining "
         "cells."},
        {StoreError::offline(),
         "No internet connection. Nothing was changed; check again when you are back online."},
        {StoreError::consentWall(),
         "Google showed a consent page; could not read results. Nothing was saved for this cell."},
    };
    // Both routes must agree: what() on the error itself and describe() on the same object give
    // the identical sentence, so logs and the interface can't drift apart.
    for (const auto& [error, sentence] : cases) {
        EXPECT_EQ(error.what(), sentence);
        EXPECT_EQ(PlainError::describe(error), sentence);
    }
}

TEST(StoreErrorSentences, ConnectivityAndEquality) {
    EXPECT_TRUE(StoreError::cannotResolve("a").isConnectivity());
    EXPECT_TRUE(StoreError::offline().isConnectivity());
    EXPECT_FALSE(StoreError::timedOut("a").isConnectivity());
    EXPECT_FALSE(StoreError::consentWall().isConnectivity());
    EXPECT_EQ(StoreError::http("a", 404), StoreError::http("a", 404));
    EXPECT_FALSE(StoreError::http("a", 404) == StoreError::http("a", 405));
    // Equality covers the kind of error as well as its values: host "a" and status 404 match here,
    // yet the two stay different.
    EXPECT_FALSE(StoreError::http("a", 404) == StoreError::server("a", 404));
}

TEST(StoreErrorFrom, TransportCodes) {
    using C = TransportError::Code;
    const std::string host = "itunes.apple.com";
    // The URL's host is "x" while the host argument is itunes.apple.com, so the comparisons below
    // prove that the result takes its host from the argument.
    auto from = [&](C code) { return StoreError::from(TransportError(code, "https://x/", "t"), host); };
    for (C c :
         {C::notConnectedToInternet, C::networkConnectionLost, C::dataNotAllowed, C::internationalRoamingOff})
        EXPECT_EQ(from(c), StoreError::offline());
    EXPECT_EQ(from(C::cannotFindHost), StoreError::cannotResolve(host));
    EXPECT_EQ(from(C::dnsLookupFailed), StoreError::cannotResolve(host));
    EXPECT_EQ(from(C::timedOut), StoreError::timedOut(host));
    // These codes have no store sentence, so from() returns an empty result and the caller must
    // handle the error itself. describe() then falls back to "Network error: ...", as the
    // badServerResponse row in the next test shows.
    for (C c : {C::cannotConnectToHost, C::badServerResponse, C::secureConnectionFailed, C::badURL, C::other})
        EXPECT_FALSE(from(c));
    // An error that is already a StoreError passes through unchanged, and the host argument has no
    // effect on it.
    EXPECT_EQ(StoreError::from(StoreError::consentWall(), host), StoreError::consentWall());
    EXPECT_FALSE(StoreError::from(std::runtime_error("x"), host));
}

TEST(PlainErrorSentences, EveryKindOfError) {
    // A full URL this time, not a bare host: describe() has to extract the host from the
    // TransportError before it can name the service.
    const std::string api = "https://" + Hosts::hostOf(Hosts{}.searchAPI) + "/search?term=x";
    // exception_ptr lets unrelated types share one table while keeping their concrete type. Status
    // 0 means the message is shown verbatim. For 401, 429 and 5xx the message serves as a host to
    // be named, while 403 and 404 append it as detail, and an empty detail drops the colon. The
    // server-error range ends at 599, so 600 gets the generic form. The locked-database row keeps
    // SQL out of the sentence, and a plain runtime_error gets a fixed sentence instead of its raw
    // text.
    const std::vector<std::pair<std::exception_ptr, std::string>> cases = {
        {std::make_exception_ptr(HTTPError(0, "Plain words.")), "Plain words."},
        {std::make_exception_ptr(HTTPError(401, "api.appstoreconnect.apple.com")),
         "App Store Connect refused the key (HTTP 401). Check the key in Settings."},
        {std::make_exception_ptr(HTTPError(403, "")), "Access denied (HTTP 403)."},
        {std::make_exception_ptr(HTTPError(403, "no role")), "Access denied (HTTP 403): no role."},
        {std::make_exception_ptr(HTTPError(404, "gone")), "HTTP 404: gone."},
        {std::make_exception_ptr(HTTPError(429, "api.searchads.apple.com")),
         "Apple Ads is limiting us (HTTP 429). Try again in a few minutes."},
        {std::make_exception_ptr(HTTPError(500, "")),
         "The server had a server error (HTTP 500). Try again later."},
        {std::make_exception_ptr(HTTPError(599, "x.org")),
         "x.org had a server error (HTTP 599). Try again later."},
        {std::make_exception_ptr(HTTPError(600, "odd")), "HTTP 600: odd."},
        {std::make_exception_ptr(
             TransportError(TransportError::Code::timedOut, api, "The request timed out.")),
         "Apple's Search API did not answer in time. Apple slows answers down after many searches; try a "
         "gentler "
         "check speed."},
        {std::make_exception_ptr(TransportError(TransportError::Code::cannotFindHost, "", "x")),
         "Can't find  (DNS lookup failed). Check the network; nothing was changed."},
        {std::make_exception_ptr(
             TransportError(TransportError::Code::badServerResponse, api, "Server returned nothing")),
         "Network error: Server returned nothing."},
        {std::make_exception_ptr(CancellationError()), "Stopped."},
        {std::make_exception_ptr(AIError("Claude is not signed in.")), "Claude is not signed in."},
        {std::make_exception_ptr(DBError("disk I/O error")), "Database error: disk I/O error."},
        {std::make_exception_ptr(DBError("database is locked \u2014 INSERT INTO apps(name)", 5)),
         "Another Tessarine process is using the database, so nothing was changed; try again in a moment."},
        {std::make_exception_ptr(Error("Keyring is locked; nothing was saved.")),
         "Keyring is locked; nothing was saved."},
        {std::make_exception_ptr(std::runtime_error("raw text")), PlainError::unexpectedSentence},
    };
    for (const auto& [error, sentence] : cases) EXPECT_EQ(PlainError::describe(error), sentence);
    // what() keeps the raw status and message; only describe() rewords a 429.
    EXPECT_EQ(HTTPError(429, "m").what(), std::string("HTTP 429: m"));
    // A thrown value that doesn't derive from std::exception, such as an int, must still yield a
    // sentence.
    EXPECT_EQ(PlainError::describe(std::make_exception_ptr(42)), "Unknown error.");
}

TEST(StoreErrorNames, ServicesAreNamedByTheTableInForce) {
    Hosts mirror;
    mirror.googlePlay = "https://play.mirror.example";
    // The port is left out of the match: the lookup below uses api.mirror.example without 8443 and
    // still finds the service.
    mirror.searchAPI = "https://api.mirror.example:8443";
    {
        // The override lasts until the closing brace, so lookups inside the block see the mirror
        // table.
        ScopedHosts scoped(mirror);
        EXPECT_EQ(StoreError::name("play.mirror.example"), "Google Play");
        EXPECT_EQ(StoreError::name("api.mirror.example"), "Apple's Search API");
        EXPECT_EQ(StoreError::server("play.mirror.example", 503).plainSentence(),
                  "Google Play had a server error (HTTP 503). Try again later.");
        // The built-in host of a service the table moved elsewhere is just a host.
        EXPECT_EQ(StoreError::name("play.google.com"), "play.google.com");
    }
    // One loopback server standing in for several services names none of them.
    Hosts loop;
    loop.appStoreWeb = loop.searchAPI = loop.searchHints = loop.googlePlay = "http://127.0.0.1:5000";
    {
        ScopedHosts scoped(loop);
        EXPECT_EQ(StoreError::name("127.0.0.1"), "127.0.0.1");
        EXPECT_EQ(StoreError::name(Hosts::hostOf(Hosts{}.appStoreConnect)), "App Store Connect");
    }
    // With both scopes closed the built-in table is back, so the host that was unnamed under the
    // mirror is Google Play again.
    EXPECT_EQ(StoreError::name("play.google.com"), "Google Play");
}
