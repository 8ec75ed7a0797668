// The Search Ads API client: the access token, one chart page, and the
// reading of its answers.
#include <cmath>
#include <limits>

#include "stillbrook/asc/JWT.h"
#include "stillbrook/log/Log.h"
#include "stillbrook/model/JSON.h"
#include "stillbrook/model/JSONMembers.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/model/UTF8.h"
#include "stillbrook/searchads/AppleAds.h"
#include "stillbrook/searchads/private/Text.h"
#include "stillbrook/store/Hosts.h"
#include "stillbrook/store/StoreError.h"
#include "stillbrook/store/TimeSource.h"

namespace stillbrook::AppleAds {

namespace {

// An answer is never longer than a chart page of 500 rows by far; past this
// it is not an answer this client reads.
constexpr std::size_t answerMaxBytes = 16u << 20;

std::optional<std::string> textMember(const nlohmann::json& object, const char* name) {
    return JSON::stringMember(object, name);
}

// A JSON number with an exact integer value that fits an int.
std::optional<int> wholeMember(const nlohmann::json& object, const char* name) {
    // 12 and 12.0 both give 12; 12.5, 3000000000, a string or a missing member give nothing.
    auto it = object.find(name);
    if (it == object.end()) return std::nullopt;
    if (it->is_number_integer()) {
        // is_number_integer holds for both signed and unsigned storage. Large unsigned values are
        // compared in their own type, since reading them as signed first could wrap them into
        // range.
        if (it->is_number_unsigned()) {
            auto v = it->get<std::uint64_t>();
            if (v > std::uint64_t(std::numeric_limits<int>::max())) return std::nullopt;
            return int(v);
        }
        auto v = it->get<std::int64_t>();
        if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return std::nullopt;
        return int(v);
    }
    if (it->is_number_float()) {
        double v = it->get<double>();
        // The finite and range tests must come before the conversion, because converting a double
        // that does not fit an int is undefined.
        if (!std::isfinite(v) || v != std::floor(v) || v < std::numeric_limits<int>::min() ||
            v > std::numeric_limits<int>::max())
            return std::nullopt;
        return int(v);
    }
    return std::nullopt;
}

// Finds the row array wherever the answer keeps it, trying the nested places before the top level.
// The pointer leads into `answer` and is valid only while that tree lives unchanged; null means no
// usable list.
const nlohmann::json* rowList(const nlohmann::json& answer) {
    auto isObjectList = [](const nlohmann::json& v) {
        if (!v.is_array()) return false;
        // One item that is not an object disqualifies the whole array, and the search moves on to
        // the next place. An empty array qualifies, so an empty data.rows ends the search with no
        // rows.
        for (const auto& item : v)
            if (!item.is_object()) return false;
        return true;
    };
    for (const char* outer : {"data", "result"}) {
        auto it = answer.find(outer);
        if (it == answer.end() || !it->is_object()) continue;
        auto rows = it->find("rows");
        if (rows != it->end() && isObjectList(*rows)) return &*rows;
    }
    auto rows = answer.find("rows");
    if (rows != answer.end() && isObjectList(*rows)) return &*rows;
    return nullptr;
}

}  // namespace

std::string tokenURL() {
    return Hosts::current().appleAccountToken + "/auth/oauth2/token";
}

std::string apiBase() {
    return Hosts::current().searchAdsAPI;
}

// The base class is initialised first, so the sentence is built from `detail` before the last
// initialiser moves it away.
APIError::APIError(int status, std::string detail)
    : Error(sentence(status, detail)), status_(status), detail_(std::move(detail)) {}

// The sentences for 401 and 429 leave the detail out; it is still available from detail() on the
// exception.
std::string APIError::sentence(int status, const std::string& detail) {
    switch (status) {
        case 0:
            return detail;
        case 401:
            return "Apple Ads refused the credentials (HTTP 401). Check the client id, team id, key id and "
                   "key in "
                   "Settings.";
        case 403:
            return "Apple Ads says this account may not read popularity (HTTP 403): " + detail;
        case 429:
            return "Apple Ads is limiting us (HTTP 429). Try again in a minute.";
        default:
            return "Apple Ads answered HTTP " + std::to_string(status) + ": " + detail;
    }
}

nlohmann::json body(const std::string& week, const std::string& country, const std::string& genre,
                    int offset) {
    // The end day is inclusive: a Sunday start plus 6 is the Saturday of the same week. The
    // country goes out in upper case, while parse turns it back to lower case for the rows.
    return {
        {"timeRange", {{"start", week}, {"end", Clock::addDays(week, 6)}, {"granularity", "WEEKLY_SUN_SAT"}}},
        {"filters", nlohmann::json::array({{{"field", "countryOrRegion"},
                                            {"operator", "EQUALS"},
                                            {"value", TextTools::asciiUpper(country)}},
                                           {{"field", "genre"}, {"operator", "EQUALS"}, {"value", genre}}})},
        {"pagination", {{"offset", offset}, {"pageSize", pageSize}}},
    };
}

std::vector<Row> parse(const nlohmann::json& answer) {
    std::vector<Row> out;
    // An answer of the wrong shape and a chart without rows both give an empty vector, so a caller
    // cannot tell them apart here.
    if (!answer.is_object()) return out;
    const nlohmann::json* rows = rowList(answer);
    if (!rows) return out;
    for (const auto& item : *rows) {
        auto term = textMember(item, "searchTerm");
        // The term is the one member a row cannot do without. Other missing texts become empty and
        // missing numbers stay unset, so a row with a term and a rank but no popularity is kept.
        if (!term) continue;
        Row row;
        row.week = textMember(item, "week").value_or("");
        row.country = TextTools::asciiLower(textMember(item, "countryOrRegion").value_or(""));
        row.genre = textMember(item, "genre").value_or("");
        row.term = std::move(*term);
        row.popularity = wholeMember(item, "searchPopularity1to100");
        row.rankInGenre = wholeMember(item, "rankInGenre");
        out.push_back(std::move(row));
    }
    return out;
}

// Tries the most specific form first: the nested error list, then a plain error string, then the
// raw body. Each path passes through redaction, because the result ends up in exception messages.
std::string detail(std::string_view body) {
    if (auto tree = JSON::parseOutside(body); tree && tree->is_object()) {
        auto error = tree->find("error");
        if (error != tree->end() && error->is_object()) {
            auto errors = error->find("errors");
            if (errors != error->end() && errors->is_array() && !errors->empty() &&
                errors->front().is_object()) {
                const auto& first = errors->front();
                std::string out;
                // With both members present the result reads "code: message"; the separator is
                // added only after a first part, so a lone message has none in front.
                for (const char* name : {"messageCode", "message"}) {
                    auto part = textMember(first, name);
                    if (!part) continue;
                    if (!out.empty()) out += ": ";
                    out += *part;
                }
                return Log::redact(UTF8::lossy(out));
            }
        }
        // Here `error` is itself the code, as in an OAuth answer, for example "invalid_client"
        // followed by ": " and the description when there is one.
        if (error != tree->end() && error->is_string()) {
            std::string out = error->get<std::string>();
            if (auto more = textMember(*tree, "error_description")) out += ": " + *more;
            return Log::redact(UTF8::lossy(out));
        }
    }
    // Credentials an answer echoes are removed before the text is cut, so a
    // cut never leaves a piece of a key too short to be recognised.
    return adstext::prefix(Log::redact(UTF8::lossy(body)), 160);
}

// Nothing is cached: each call signs a new secret with the current time and makes one request.
// Holding on to the token between charts is the caller's task.
std::string accessToken(const AppleAdsCredentials& credentials, const std::string& pem,
                        std::stop_token stop) {
    const std::string secret =
        JWT::appleAds(credentials.clientId, credentials.teamId, credentials.keyId, pem, Clock::now());
    const std::string form = "grant_type=client_credentials&client_id=" + credentials.clientId +
                             "&client_secret=" + secret + "&scope=searchadsorg";
    auto [status, text] =
        curl("POST", tokenURL(), {"Content-Type: application/x-www-form-urlencoded"}, form, stop);
    // The token endpoint reports a rejected client as 400. Counting it as 401 selects the sentence
    // that sends the user to the credentials in Settings.
    if (status == 400) status = 401;
    if (status == 200) {
        if (auto tree = JSON::parseOutside(text, JSON::outsideMaxDepth, answerMaxBytes);
            tree && tree->is_object())
            if (auto token = textMember(*tree, "access_token")) return *token;
    }
    // Also reached by a 200 whose body is not an object or holds no access_token, so the
    // exception's status can be 200.
    throw APIError(status, detail(text));
}

std::vector<Row> chart(const AppleAdsCredentials& credentials, const std::string& token,
                       const std::string& week, const std::string& country, const std::string& genre,
                       TimeSource& time, std::stop_token stop) {
    // Built once before the loop, so each attempt sends the identical query; offset 0 asks for the
    // first page.
    const std::string query = JSON::string(body(week, country, genre, 0));
    const std::vector<std::string> headers{"Authorization: Bearer " + token,
                                           "X-AP-Context: adAccountId=" + credentials.adAccountId,
                                           "Content-Type: application/json"};
    // Attempts run from 0 to 3, so at most four requests are sent. Only the throttled and server
    // error branch loops; the others return or throw.
    for (int attempt = 0;; ++attempt) {
        auto [status, text] = curl("POST", apiBase() + std::string(queryPath), headers, query, stop);
        if (status == 429 || (status >= 500 && status <= 504)) {
            // Tested before the wait, so the fourth failure is thrown at once instead of after
            // another pause.
            if (attempt == chartRetries) throw APIError(status, detail(text));
            // The wait grows with the attempt: (0 + 1) * 5 = 5 seconds, then 10, then 15, 30 in
            // all. The stop token is handed on so that a stop can reach the wait too.
            time.sleep(double(attempt + 1) * chartRetryWait, stop);
            continue;
        }
        if (status == 200) {
            auto tree = JSON::parseOutside(text, JSON::outsideMaxDepth, answerMaxBytes);
            // A 200 that is not a JSON object is reported as a changed format and not retried. An
            // object without a row list passes and gives no rows.
            if (!tree || !tree->is_object()) throw StoreError::pageChanged("Apple Ads popularity answer");
            return parse(*tree);
        }
        // Other statuses, such as 401 or 403, are final on the first answer. No new token is
        // fetched here, so a caller holding an expired one sees the error.
        throw APIError(status, detail(text));
    }
}

}  // namespace stillbrook::AppleAds
