#pragma once
// The system's client of the Apple Search Ads API, and what the rest of the
// system asks of the Search Ads side without talking to Apple: the chart
// genres, the genre of an App Store category, the latest complete chart week
// and the form in which a weekly chart row names its genre in
// instruments.extra.
//
// The namespace holds no state and reads no settings: the facade loads the
// account and its key. Every request goes through the command-line transport
// of AppleAdsCurl.cpp (curl run as a child process), never through the
// system's ordinary HTTP transport, so the token never sits in this process's
// connection pool and never on a command line.
#include <array>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "stillbrook/model/Clock.h"
#include "stillbrook/model/Error.h"
#include "stillbrook/searchads/AppleAdsAccount.h"

namespace stillbrook {

class TimeSource;

namespace AppleAds {

// The Search Ads genre names, in Apple's order.
inline constexpr std::array<std::string_view, 15> genres{"BUSINESS",
                                                         "EDUCATION",
                                                         "ENTERTAINMENT",
                                                         "FINANCE",
                                                         "FOOD_DRINK",
                                                         "GAMES",
                                                         "HEALTH_FITNESS",
                                                         "LIFESTYLE",
                                                         "NEW_PUBLICATION",
                                                         "PHOTO_VIDEO",
                                                         "PRODUCTIVITY_UTILITIES",
                                                         "SHOPPING",
                                                         "SOCIAL_NETWORKING",
                                                         "SPORTS",
                                                         "TRAVEL"};

inline constexpr std::string_view queryPath = "/v1/insights/apps/search-term-popularity/query";
// Rows asked for per chart; only this first page is ever read.
inline constexpr int pageSize = 500;
// Retries of a throttled or failing chart request, and the first wait.
inline constexpr int chartRetries = 3;
inline constexpr double chartRetryWait = 5;

// Apple's account token endpoint, path included, from the host table.
std::string tokenURL();
// The https origin of the Search Ads API, from the host table.
std::string apiBase();

// One row of a weekly chart.
struct Row {
    std::string week;
    std::string country;  // lower-cased
    std::string genre;
    std::string term;
    std::optional<int> popularity;
    std::optional<int> rankInGenre;

    bool operator==(const Row&) const = default;
};

// A refusal of the API or a failure of curl; the sentence depends on the
// status (0: the detail alone).
class APIError : public Error {
public:
    APIError(int status, std::string detail);
    int status() const { return status_; }
    const std::string& detail() const { return detail_; }
    static std::string sentence(int status, const std::string& detail);

private:
    int status_;
    std::string detail_;
};

// The chart genre of an App Store category name: the first of a fixed list of
// words contained in the lower-cased category decides; "LIFESTYLE" when none
// is, or when there is no category. Never empty.
std::string genre(const std::optional<std::string>& category);

// The extra text of a weekly chart row in table instruments, for example
// {"genre":"PHOTO_VIDEO","rank_in_genre":12} (members in this order, no
// spaces); the query layer finds a genre's rows by its exact "genre" member.
std::string chartExtra(std::string_view genre, int rankInGenre);

// The Sunday (UTC day text) that starts the most recent Sunday-to-Saturday
// week whose Saturday lies at least two days back: a week becomes the latest
// complete one on the Monday after it ends.
std::string latestCompleteWeek(Moment today);

// The chart query of one week, storefront and genre.
nlohmann::json body(const std::string& week, const std::string& country, const std::string& genre,
                    int offset);

// The rows of a chart answer (under data.rows, result.rows or rows); rows
// without a search term are dropped. Never throws.
std::vector<Row> parse(const nlohmann::json& answer);

// A short explanation of an error answer for APIError: Apple's first error
// code and message, an OAuth error and its description, else the first 160
// characters; credentials that an answer echoes are removed.
std::string detail(std::string_view body);

// An access token for the account: signs the client secret with the key and
// asks the token endpoint once. A key that does not parse throws the signing
// error before anything is sent; a 400 counts as a 401.
std::string accessToken(const AppleAdsCredentials& credentials, const std::string& pem,
                        std::stop_token stop = {});

// The first page of one chart. Throttling (429) and server errors (500-504)
// are retried three times after 5, 10 and 15 seconds of `time`.
std::vector<Row> chart(const AppleAdsCredentials& credentials, const std::string& token,
                       const std::string& week, const std::string& country, const std::string& genre,
                       TimeSource& time, std::stop_token stop = {});

// ---- The command-line transport (AppleAdsCurl.cpp) ---------------------------

// One value of curl's configuration syntax, in double quotes with backslash,
// double quote, carriage return, line feed and tab escaped.
std::string curlQuote(std::string_view value);

// The request's header lines and body as curl configuration lines, one per
// header and the body last, each ending in a line feed. The body goes as
// "data-raw", so a body that starts with "@" is never taken as a file name.
std::string curlConfig(const std::vector<std::string>& headers, const std::optional<std::string>& body);

// curl's standard output: the body, a line feed and the status that "-w"
// writes last (0 when it is not a number); the body as sent, its own line
// feeds kept.
std::pair<int, std::string> readCurlOutput(std::string_view out);

// Sends one request through curl; the HTTP status (0 when no answer came) and
// the body. curl's failures become StoreError (exit 6, 7, 28, the 75-second
// limit), CancellationError (a stop) or APIError with status 0.
std::pair<int, std::string> curl(const std::string& method, const std::string& url,
                                 const std::vector<std::string>& headers,
                                 const std::optional<std::string>& body, std::stop_token stop = {});

// Where the transport finds curl, and what it trusts beyond the system's
// certificate authorities. One setting for the whole process: the system's
// curl by default; tests point it at a stand-in or at a loopback server's
// certificate.
struct CurlSetup {
    std::string path = "/usr/bin/curl";
    // A PEM file of certificate authorities to trust in place of the system's
    // (empty: the system's).
    std::string caFile;
    // Seconds before a child that has not ended is stopped.
    double limit = 75;

    static CurlSetup current();
    static void setCurrent(CurlSetup setup);
};

class ScopedCurlSetup {
public:
    explicit ScopedCurlSetup(CurlSetup setup) : previous_(CurlSetup::current()) {
        CurlSetup::setCurrent(std::move(setup));
    }
    ~ScopedCurlSetup() { CurlSetup::setCurrent(previous_); }
    ScopedCurlSetup(const ScopedCurlSetup&) = delete;
    ScopedCurlSetup& operator=(const ScopedCurlSetup&) = delete;

private:
    CurlSetup previous_;
};

}  // namespace AppleAds
}  // namespace stillbrook
