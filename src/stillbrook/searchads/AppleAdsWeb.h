#pragma once
// The route through the user's own signed-in Search Ads web session: its
// constants, the stored cookie and session with their rules, the status the
// screens show, the errors of the route, and the one request it may send
// (keyword popularity of up to 100 terms in one storefront), with the rule
// that refuses every other request and the reader of its answer. Pure values
// and functions: nothing here touches the network, the secret store or the
// database.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "stillbrook/model/Clock.h"
#include "stillbrook/model/Error.h"
#include "stillbrook/store/HTTP.h"

namespace stillbrook {

struct AppleAdsWebCookie {
    std::string name;
    std::string value;
    std::string domain;  // possibly with one leading "."
    std::string path;
    std::optional<Moment> expires;  // absent: a session cookie
    bool secure = false;

    bool operator==(const AppleAdsWebCookie&) const = default;

    // The domain, without one leading dot, is the host or a parent of it.
    bool matches(std::string_view host) const;
    // No expiry, or an expiry strictly after `at`.
    bool isLive(Moment at) const;

    nlohmann::json toJson() const;
    // Strict: absent on a missing required key or a mistyped value.
    static std::optional<AppleAdsWebCookie> fromJson(const nlohmann::json& json);
};

struct AppleAdsWebSession {
    static constexpr std::string_view xsrfCookie = "XSRF-TOKEN-CM";

    std::vector<AppleAdsWebCookie> cookies;
    std::optional<std::string> orgId;
    std::string savedAt;
    std::optional<std::string> expiredAt;  // the expiry mark
    std::optional<std::string> lastReadAt;

    bool operator==(const AppleAdsWebSession&) const = default;

    bool isExpired() const { return expiredAt.has_value(); }
    // The first live XSRF cookie of the web host, in stored order.
    std::optional<std::string> xsrf() const;
    // "name=value; ..." of the live cookies of the host whose path is a
    // prefix of `path`; empty when none qualifies.
    std::string cookieHeader(std::string_view host, std::string_view path, Moment now) const;
    // Merges the Set-Cookie answers of a response's headers (names in lower
    // case; repeated lines joined with "\n"): each answered cookie replaces
    // the one of the same name, domain (any case) and path, at the end.
    void absorb(const std::map<std::string, std::string>& headers);

    // The text kept in the secret store, and its strict reading back.
    std::string encode() const;
    static std::optional<AppleAdsWebSession> decode(std::string_view text);

    // Live cookies of the web host hold a non-empty XSRF token and another cookie.
    static bool isComplete(const std::vector<AppleAdsWebCookie>& cookies, Moment now);
    // Complete, and the page is an https page of the web host whose address
    // names an organisation.
    static bool isSignedIn(const std::vector<AppleAdsWebCookie>& cookies,
                           const std::optional<std::string>& pageURL, Moment now);
    // The digits after ".../cm/app/" in the address's path.
    static std::optional<std::string> orgIdFromURL(const std::optional<std::string>& url);
    // The cookies, in order, worth storing: those of the web host, of its
    // parent domain (the host without its first label) and of the sibling
    // hosts under that parent. Cookies of every other domain are dropped.
    static std::vector<AppleAdsWebCookie> keep(const std::vector<AppleAdsWebCookie>& cookies);
};

struct AppleAdsWebStatus {
    bool signedIn = false;
    bool expired = false;
    std::optional<std::string> orgId;
    std::optional<std::string> savedAt;
    std::optional<std::string> lastReadAt;
    int readings = 0;
    std::optional<std::string> adamId;
    std::optional<std::string> adamIdApp;
    std::optional<std::string> problem;

    bool operator==(const AppleAdsWebStatus&) const = default;

    static AppleAdsWebStatus signedOut() { return {}; }
};

class AppleAdsWebError : public Error {
public:
    enum class Kind { forbiddenRequest, badAdamId, refused, http, notSignedIn, expired, throttled };

    static AppleAdsWebError forbiddenRequest(const std::string& request);
    static AppleAdsWebError badAdamId(const std::string& id);
    static AppleAdsWebError refused(const std::string& reason);
    static AppleAdsWebError http(int status);
    static AppleAdsWebError notSignedIn();
    static AppleAdsWebError expired();
    static AppleAdsWebError throttled();

    Kind kind() const { return kind_; }
    // The payload: the text, or the status in decimal; empty without one.
    const std::string& payload() const { return payload_; }
    bool operator==(const AppleAdsWebError& other) const {
        return kind_ == other.kind_ && payload_ == other.payload_;
    }

private:
    AppleAdsWebError(Kind kind, std::string payload, const std::string& sentence)
        : Error(sentence), kind_(kind), payload_(std::move(payload)) {}
    Kind kind_;
    std::string payload_;
};

namespace AppleAdsWeb {

// The web application's base address (from the host table) and its parts.
std::string origin();
std::string host();
std::string signInURL();
inline constexpr std::string_view popularityPath = "/cm/api/v2/keywords/popularities";
inline const std::set<std::string> allowedGETPaths{};
inline constexpr std::string_view secretAccount = "appleads.web";
inline constexpr std::string_view source = "appleads_web";
inline constexpr int batchSize = 100;
inline constexpr int windowBudget = 18;
inline constexpr double windowSeconds = 360;
inline constexpr std::string_view userAgent =
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/18.0 "
    "Safari/605.1.15";
inline constexpr int floor = 5;
// Longest answer read: a page of 100 terms is a few kilobytes.
inline constexpr std::size_t maxAnswerBytes = 1 << 20;

// Not empty, at most 12 ASCII digits, not in the built-in deny set.
bool isAdamId(std::string_view text);
// Normalised, 1 to 100 characters, first occurrence kept, input order.
std::vector<std::string> cleanTerms(const std::vector<std::string>& terms);
// The POST of the popularity of `terms` in `storefront` on behalf of the app.
HTTPRequest popularityRequest(const std::vector<std::string>& terms, const std::string& storefront,
                              const std::string& adamId, const AppleAdsWebSession& session);
// Throws forbiddenRequest for anything but that POST to the web host.
void authorize(const std::string& method, const std::string& url);
// Popularity (1-100) by normalised term; throws the route's errors.
std::map<std::string, int> parse(const HTTPResponse& response);
// The error message an answer carries, where the web application puts one.
std::optional<std::string> message(const nlohmann::json& object);

}  // namespace AppleAdsWeb
}  // namespace stillbrook
