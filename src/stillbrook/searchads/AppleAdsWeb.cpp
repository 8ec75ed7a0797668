/*
 * Fetches keyword popularity from the Apple Ads web application with the cookies of a signed-in
 * session. The session supplies the token and the cookie header to popularityRequest, which puts
 * its own address through authorize before it reads them; parse then turns the answer into a map
 * from term to number or throws an AppleAdsWebError. Cookies set by an answer go back into the
 * session through absorb. The host is looked up from Hosts::current() at each use, so the cookie,
 * page and address checks follow the same configured address.
 */
#include "stillbrook/searchads/AppleAdsWeb.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "stillbrook/db/Denylist.h"
#include "stillbrook/model/JSON.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/searchads/Cookies.h"
#include "stillbrook/store/Hosts.h"

namespace stillbrook {

namespace {

using nlohmann::json;

// Seconds between 1970-01-01 and 2001-01-01, the stored dates' reference.
constexpr double referenceOffset = 978307200.0;

// The lambda takes unsigned char because std::toupper is undefined for a negative char, which a
// byte above 0x7F can be.
std::string upperASCII(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return char(std::toupper(c)); });
    return out;
}

// The clock counts microseconds since 1970, so a moment at Unix second 978307201.5 is stored as
// 1.5.
double referenceSeconds(Moment moment) {
    return double(moment.time_since_epoch().count()) / 1e6 - referenceOffset;
}

std::optional<Moment> fromReferenceSeconds(double seconds) {
    double micros = (seconds + referenceOffset) * 1e6;
    // Tested before the cast, because converting a double outside the range of int64 is undefined.
    // The bound lies just under 2^63, and the finite test also catches NaN.
    if (!std::isfinite(micros) || std::fabs(micros) > 9.0e18) return std::nullopt;
    return Moment(std::chrono::microseconds(static_cast<std::int64_t>(micros)));
}

// The address split as the authorisation rule needs it.
struct Address {
    std::string scheme;
    std::string host;
    // Absent when the address has no port colon, but an empty text for "host:". authorize relies
    // on the difference, since an empty port is still a port that was given.
    std::optional<std::string> port;
    // Only the presence of a user part or a fragment is kept, not its text, since authorize
    // refuses either one outright.
    bool userInfo = false;
    bool fragment = false;
    std::string path;
    // A bare "?" gives an empty text, not an absent one, so a GET address that ends in "?" counts
    // as having a query and is refused.
    std::optional<std::string> query;
};

std::optional<Address> split(std::string_view url) {
    Address a;
    auto colon = url.find("://");
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    a.scheme = std::string(url.substr(0, colon));
    std::string_view rest = url.substr(colon + 3);
    if (auto hash = rest.find('#'); hash != std::string_view::npos) {
        a.fragment = true;
        rest = rest.substr(0, hash);
    }
    auto slash = rest.find_first_of("/?");
    std::string_view authority = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);
    if (auto at = authority.rfind('@'); at != std::string_view::npos) {
        a.userInfo = true;
        authority = authority.substr(at + 1);
    }
    // An authority that opens with "[" is an IPv6 literal, whose own colons would be mistaken for
    // a port. It is left whole as the host, port included.
    if (auto portColon = authority.rfind(':');
        portColon != std::string_view::npos && authority.front() != '[') {
        a.port = std::string(authority.substr(portColon + 1));
        authority = authority.substr(0, portColon);
    }
    a.host = std::string(authority);
    auto question = rest.find('?');
    a.path = std::string(rest.substr(0, question));
    if (question != std::string_view::npos) a.query = std::string(rest.substr(question + 1));
    // A control character, a space or a byte outside ASCII in the path or query refuses the whole
    // address, so the rules that compare paths and queries only ever see plain printable text.
    for (unsigned char c : a.path + a.query.value_or("")) {
        if (c <= 0x20 || c >= 0x7F) return std::nullopt;
    }
    return a;
}

std::optional<std::string> configuredPort() {
    auto a = split(Hosts::current().searchAdsWeb);
    return a ? a->port : std::nullopt;
}

}  // namespace

// ---- Cookie ------------------------------------------------------------------

bool AppleAdsWebCookie::matches(std::string_view host) const {
    // The stored domain may carry a leading dot, which plays no part in the comparison. The test
    // for a dot before the suffix keeps whole labels together: "example.com" matches
    // "ads.example.com" but not "badexample.com".
    std::string d = TextTools::asciiLower(domain);
    if (!d.empty() && d.front() == '.') d.erase(0, 1);
    std::string h = TextTools::asciiLower(host);
    return h == d || (h.size() > d.size() && h.ends_with(d) && h[h.size() - d.size() - 1] == '.');
}

// A cookie without an expiry never lapses here; one that expires exactly at the given moment is
// already dead.
bool AppleAdsWebCookie::isLive(Moment at) const {
    return !expires || *expires > at;
}

json AppleAdsWebCookie::toJson() const {
    json j{{"name", name}, {"value", value}, {"domain", domain}, {"path", path}, {"secure", secure}};
    if (expires) j["expires"] = referenceSeconds(*expires);
    return j;
}

std::optional<AppleAdsWebCookie> AppleAdsWebCookie::fromJson(const json& j) {
    if (!j.is_object()) return std::nullopt;
    for (const char* key : {"name", "value", "domain", "path"}) {
        // The contains test has to come first: operator[] on a const json object is undefined for
        // a missing key.
        if (!j.contains(key) || !j[key].is_string()) return std::nullopt;
    }
    if (!j.contains("secure") || !j["secure"].is_boolean()) return std::nullopt;
    AppleAdsWebCookie c{j["name"].get<std::string>(),
                        j["value"].get<std::string>(),
                        j["domain"].get<std::string>(),
                        j["path"].get<std::string>(),
                        std::nullopt,
                        j["secure"].get<bool>()};
    if (j.contains("expires")) {
        if (!j["expires"].is_number()) return std::nullopt;
        c.expires = fromReferenceSeconds(j["expires"].get<double>());
        // A date out of range refuses the cookie. Left as an absent expiry, it would make isLive
        // treat the cookie as one that never lapses.
        if (!c.expires) return std::nullopt;
    }
    return c;
}

// ---- Session -----------------------------------------------------------------

std::optional<std::string> AppleAdsWebSession::xsrf() const {
    const std::string host = AppleAdsWeb::host();
    const Moment now = Clock::now();
    for (const auto& c : cookies) {
        if (c.name == xsrfCookie && c.matches(host) && c.isLive(now)) return c.value;
    }
    return std::nullopt;
}

// Joins the cookies that fit host, path and time as "a=1; b=2", in the order they are held. The
// result is empty when none fits, which popularityRequest takes as an expired sign-in.
std::string AppleAdsWebSession::cookieHeader(std::string_view host, std::string_view path, Moment now) const {
    std::string header;
    for (const auto& c : cookies) {
        std::string_view cookiePath = c.path.empty() ? std::string_view("/") : std::string_view(c.path);
        if (!c.matches(host) || !c.isLive(now) || !path.starts_with(cookiePath)) continue;
        if (!header.empty()) header += "; ";
        header += c.name + "=" + c.value;
    }
    return header;
}

// Merges the cookies of an answer into the session. Header names are compared without regard to
// case, and several values are joined by line breaks so that they are parsed in one pass. An
// answer without such a header changes nothing.
void AppleAdsWebSession::absorb(const std::map<std::string, std::string>& headers) {
    const std::string host = AppleAdsWeb::host();
    if (host.empty()) return;
    std::string lines;
    for (const auto& [name, value] : headers) {
        if (TextTools::asciiLower(name) != "set-cookie") continue;
        if (!lines.empty()) lines += '\n';
        lines += value;
    }
    if (lines.empty()) return;
    for (auto& answered : Cookies::parse(lines, host, AppleAdsWeb::popularityPath, Clock::now())) {
        const std::string domain = TextTools::asciiLower(answered.domain);
        // A cookie's identity is its name, domain and path together. The old one is erased before
        // the new one is added, so a renewed token replaces its predecessor; otherwise xsrf, which
        // returns the first match, would go on giving the old value.
        std::erase_if(cookies, [&](const AppleAdsWebCookie& old) {
            return old.name == answered.name && TextTools::asciiLower(old.domain) == domain &&
                   old.path == answered.path;
        });
        cookies.push_back(std::move(answered));
    }
}

std::string AppleAdsWebSession::encode() const {
    json list = json::array();
    for (const auto& c : cookies) list.push_back(c.toJson());
    json j{{"cookies", list}, {"savedAt", savedAt}};
    // The optional members are left out when absent, never written as null, because decode refuses
    // a member that is there but is not text.
    if (orgId) j["orgId"] = *orgId;
    if (expiredAt) j["expiredAt"] = *expiredAt;
    if (lastReadAt) j["lastReadAt"] = *lastReadAt;
    return JSON::string(j, false);
}

// All or nothing: one malformed cookie or one member of the wrong type refuses the whole session,
// so a caller never works with part of a cookie set.
std::optional<AppleAdsWebSession> AppleAdsWebSession::decode(std::string_view text) {
    auto j = JSON::parseOutside(text, 16, 1 << 20);
    if (!j || !j->is_object()) return std::nullopt;
    if (!j->contains("cookies") || !(*j)["cookies"].is_array()) return std::nullopt;
    if (!j->contains("savedAt") || !(*j)["savedAt"].is_string()) return std::nullopt;
    AppleAdsWebSession s;
    for (const auto& item : (*j)["cookies"]) {
        auto c = AppleAdsWebCookie::fromJson(item);
        if (!c) return std::nullopt;
        s.cookies.push_back(std::move(*c));
    }
    s.savedAt = (*j)["savedAt"].get<std::string>();
    for (auto [key, field] : {std::pair{"orgId", &s.orgId}, std::pair{"expiredAt", &s.expiredAt},
                              std::pair{"lastReadAt", &s.lastReadAt}}) {
        if (!j->contains(key)) continue;
        if (!(*j)[key].is_string()) return std::nullopt;
        *field = (*j)[key].get<std::string>();
    }
    return s;
}

// Complete means a live token cookie with a value plus at least one other live cookie for the
// host. A token cookie with an empty value counts for neither side, and the token alone is not
// enough.
bool AppleAdsWebSession::isComplete(const std::vector<AppleAdsWebCookie>& cookies, Moment now) {
    const std::string host = AppleAdsWeb::host();
    bool token = false;
    bool other = false;
    for (const auto& c : cookies) {
        if (!c.matches(host) || !c.isLive(now)) continue;
        if (c.name == xsrfCookie) {
            token = token || !c.value.empty();
        } else {
            other = true;
        }
    }
    return token && other;
}

// Cookies alone don't prove a sign-in. The page must also be an https address on the configured
// host whose path names an organisation.
bool AppleAdsWebSession::isSignedIn(const std::vector<AppleAdsWebCookie>& cookies,
                                    const std::optional<std::string>& pageURL, Moment now) {
    if (!isComplete(cookies, now) || !pageURL) return false;
    auto a = split(*pageURL);
    if (!a || a->scheme != "https" || TextTools::asciiLower(a->host) != AppleAdsWeb::host()) return false;
    return orgIdFromURL(pageURL).has_value();
}

std::optional<std::string> AppleAdsWebSession::orgIdFromURL(const std::optional<std::string>& url) {
    if (!url) return std::nullopt;
    auto a = split(*url);
    if (!a) return std::nullopt;
    // Empty pieces are dropped, so doubled or trailing slashes do not matter.
    // "/cm/app/12345/reports" gives "cm", "app", "12345", "reports", and the id is "12345".
    std::vector<std::string> pieces;
    std::string_view path = a->path;
    while (!path.empty()) {
        auto slash = path.find('/');
        std::string_view piece = path.substr(0, slash);
        if (!piece.empty()) pieces.emplace_back(piece);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    }
    auto app = std::find(pieces.begin(), pieces.end(), "app");
    // The order of these tests matters: app - 1 may be read only once app is known not to be the
    // first piece, and app + 1 must exist before it is read below.
    if (app == pieces.end() || app == pieces.begin() || *(app - 1) != "cm" || app + 1 == pieces.end())
        return std::nullopt;
    const std::string& id = *(app + 1);
    if (id.empty() || !std::all_of(id.begin(), id.end(), [](unsigned char c) { return std::isdigit(c); }))
        return std::nullopt;
    return id;
}

std::vector<AppleAdsWebCookie> AppleAdsWebSession::keep(const std::vector<AppleAdsWebCookie>& cookies) {
    const std::string host = AppleAdsWeb::host();
    // Apple's domain of the web application: the host without its first
    // label. Sign-in and session cookies may be set for it or for a sibling
    // host under it, and a renewal may need any of them.
    const auto dot = host.find('.');
    // With the host "app.ads.example.com" the parent is "ads.example.com". A host without a dot is
    // its own parent.
    const std::string parent = dot == std::string::npos ? host : host.substr(dot + 1);
    std::vector<AppleAdsWebCookie> kept;
    for (const auto& c : cookies) {
        const std::string domain = TextTools::asciiLower(c.domain);
        // Four ways to qualify: the cookie reaches the host, it reaches the parent, its domain is
        // the parent, or its domain lies under the parent. The added dot keeps
        // "otherads.example.com" from passing as a child of "ads.example.com".
        if (c.matches(host) || c.matches(parent) || domain == parent || domain.ends_with("." + parent))
            kept.push_back(c);
    }
    return kept;
}

// ---- Errors --------------------------------------------------------------------

AppleAdsWebError AppleAdsWebError::forbiddenRequest(const std::string& request) {
    return {Kind::forbiddenRequest, request,
            "Tessarine only reads keyword popularity from Apple Ads, so it refused to send " + request + "."};
}

// isAdamId refuses for several reasons, so the sentence is chosen here: no id picked yet, an id on
// the denylist, or a text that is not an id at all.
AppleAdsWebError AppleAdsWebError::badAdamId(const std::string& id) {
    std::string sentence;
    if (id.empty())
        sentence = "Choose which of your apps Apple Ads should read popularity through (Settings).";
    else if (Denylist::appleAdsNever().contains(id))
        sentence = std::string(Denylist::refusal);
    else
        sentence = id + " is not an App Store app id.";
    return {Kind::badAdamId, id, sentence};
}

AppleAdsWebError AppleAdsWebError::refused(const std::string& reason) {
    return {Kind::refused, reason, "Apple Ads did not return popularity: " + reason + "."};
}

AppleAdsWebError AppleAdsWebError::http(int status) {
    return {Kind::http, std::to_string(status), "Apple Ads answered HTTP " + std::to_string(status) + "."};
}

AppleAdsWebError AppleAdsWebError::notSignedIn() {
    return {Kind::notSignedIn, "", "Sign in to your Apple Ads account in Settings first."};
}

AppleAdsWebError AppleAdsWebError::expired() {
    return {Kind::expired, "", "Apple Ads sign-in expired. Sign in again in Settings."};
}

AppleAdsWebError AppleAdsWebError::throttled() {
    return {Kind::throttled, "", "Apple Ads is limiting us (HTTP 429). Try again in a few minutes."};
}

// ---- Request, rule, answer -------------------------------------------------------

namespace AppleAdsWeb {

// Trailing slashes go, because callers append paths that begin with one; the sign-in address then
// ends in exactly one slash.
std::string origin() {
    std::string base = Hosts::current().searchAdsWeb;
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base;
}

std::string host() {
    return TextTools::asciiLower(Hosts::hostOf(Hosts::current().searchAdsWeb));
}

std::string signInURL() {
    return origin() + "/";
}

// One to twelve ASCII digits, and not on the denylist. Both popularityRequest and authorize ask
// here, so a denied id is stopped at either point.
bool isAdamId(std::string_view text) {
    if (text.empty() || text.size() > 12) return false;
    if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
    return !Denylist::appleAdsNever().contains(std::string(text));
}

// Keeps the first of each set of equal terms, in the order given. Equality is judged after
// normalising and trimming, so spellings that normalise alike are asked for once.
std::vector<std::string> cleanTerms(const std::vector<std::string>& terms) {
    std::vector<std::string> out;
    std::set<std::string> seen;
    for (const auto& term : terms) {
        const std::string clean = TextTools::trimChars(TextTools::norm(term), " \t\r\n");
        // A term with nothing one can see in it is no term.
        if (clean.empty() || !TextTools::hasVisible(clean)) continue;
        // A text of at most 100 bytes has at most 100 characters.
        if (clean.size() > 100 && TextTools::graphemeCount(clean) > 100) continue;
        if (seen.insert(clean).second) out.push_back(clean);
    }
    return out;
}

// The gate for requests: it returns quietly for an allowed one and throws for the rest. Allowed
// are a POST to the popularity path with a single app id as its query, and a GET without a query
// to one of the listed paths.
void authorize(const std::string& method, const std::string& url) {
    const std::string m = upperASCII(method);
    auto a = split(url);
    // A port that is given must equal the configured one. With none configured, even an explicit
    // ":443" is refused.
    if (!a || a->scheme != "https" || a->host.empty() || TextTools::asciiLower(a->host) != host() ||
        a->userInfo || a->fragment || (a->port && a->port != configuredPort()))
        throw AppleAdsWebError::forbiddenRequest(m + " " + url);
    if (m == "POST" && a->path == popularityPath) {
        const std::string query = a->query.value_or("");
        bool allowed = false;
        // The 7 below is the length of "adamId=". "adamId=123" passes, while "adamId=123&x=1"
        // fails on the separator and "adamId=12%33" fails because "%" is not a digit.
        if (query.starts_with("adamId=") && query.find('&') == std::string::npos &&
            query.find(';') == std::string::npos)
            allowed = isAdamId(std::string_view(query).substr(7));
        if (!allowed) throw AppleAdsWebError::forbiddenRequest(m + " " + a->path + "?" + query);
        return;
    }
    if (m == "GET" && allowedGETPaths.contains(a->path) && !a->query) return;
    throw AppleAdsWebError::forbiddenRequest(m + " " + a->path);
}

// Checks its arguments first, then the address, and the session last, so a bad id or storefront is
// reported as such even when the sign-in has also lapsed. It builds the request but does not send
// it.
HTTPRequest popularityRequest(const std::vector<std::string>& terms, const std::string& storefront,
                              const std::string& adamId, const AppleAdsWebSession& session) {
    if (!isAdamId(adamId)) throw AppleAdsWebError::badAdamId(adamId);
    if (terms.empty() || terms.size() > std::size_t(batchSize))
        throw AppleAdsWebError::refused("a batch holds 1 to " + std::to_string(batchSize) + " terms");
    const std::string code = upperASCII(storefront);
    if (code.size() != 2 ||
        !std::all_of(code.begin(), code.end(), [](char c) { return c >= 'A' && c <= 'Z'; }))
        throw AppleAdsWebError::refused(storefront + " is not a storefront code");
    HTTPRequest request;
    request.method = "POST";
    request.url = origin() + std::string(popularityPath) + "?adamId=" + adamId;
    authorize(request.method, request.url);
    auto token = session.xsrf();
    if (!token) throw AppleAdsWebError::expired();
    // The token lookup ignores cookie paths but this header does not, so the header can be empty
    // even though a token was found.
    std::string cookie = session.cookieHeader(host(), popularityPath, Clock::now());
    if (cookie.empty()) throw AppleAdsWebError::expired();
    request.headers = {{"Content-Type", "application/json;charset=UTF-8"},
                       {"Accept", "application/json, text/plain, */*"},
                       {"X-XSRF-TOKEN-CM", *token},
                       {"Cookie", cookie},
                       {"User-Agent", std::string(userAgent)},
                       {"Origin", origin()},
                       {"Referer", signInURL()}};
    request.body = JSON::string(json{{"storefronts", json::array({code})}, {"terms", terms}}, false);
    request.timeout = 45;
    request.maxBytes = maxAnswerBytes;
    return request;
}

// Finds the server's own explanation, trying the places in order: the top-level "message", the
// first entry of error.errors, error.message, the first entry of a top-level "errors", and last an
// "error" that is plain text. Absent when none of them holds text.
std::optional<std::string> message(const json& object) {
    auto text = [](const json& parent, const char* key) -> std::optional<std::string> {
        if (parent.is_object() && parent.contains(key) && parent[key].is_string())
            return parent[key].get<std::string>();
        return std::nullopt;
    };
    auto firstError = [&](const json& parent) -> std::optional<std::string> {
        if (!parent.is_object() || !parent.contains("errors")) return std::nullopt;
        const json& errors = parent["errors"];
        if (!errors.is_array() || errors.empty() || !errors[0].is_object()) return std::nullopt;
        return text(errors[0], "message");
    };
    if (auto m = text(object, "message")) return m;
    if (object.is_object() && object.contains("error") && object["error"].is_object()) {
        if (auto m = firstError(object["error"])) return m;
        if (auto m = text(object["error"], "message")) return m;
    }
    if (auto m = firstError(object)) return m;
    return text(object, "error");
}

namespace {

// Accepts a whole number, a fraction or a text of digits, and yields only 1 to 100; anything else
// is absent, not clamped. 0.5 rounds to 1 and is kept, 100.5 rounds to 101 and is dropped, and
// "+42" gives 42.
std::optional<int> popularityOf(const json& value) {
    double number = 0;
    if (value.is_number_integer()) {
        if (value.is_number_unsigned()) {
            // The range is tested at full width before narrowing to int, so a huge value cannot
            // wrap round into 1 to 100.
            auto u = value.get<std::uint64_t>();
            return (u < 1 || u > 100) ? std::nullopt : std::optional<int>(int(u));
        }
        auto i = value.get<std::int64_t>();
        return (i < 1 || i > 100) ? std::nullopt : std::optional<int>(int(i));
    }
    if (value.is_number_float()) {
        number = std::round(value.get<double>());  // half away from zero
    } else if (value.is_string()) {
        const std::string& s = value.get_ref<const std::string&>();
        std::size_t start = (!s.empty() && (s[0] == '+' || s[0] == '-')) ? 1 : 0;
        // A sign without digits would make std::stod throw. The length limit keeps the value far
        // inside the range of a double, so it cannot throw for overflow either.
        if (start == s.size() || s.size() > 20) return std::nullopt;
        if (!std::all_of(s.begin() + start, s.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return std::nullopt;
        number = std::stod(s);
    } else {
        return std::nullopt;
    }
    if (!std::isfinite(number) || number < 1 || number > 100) return std::nullopt;
    return int(number);
}

}  // namespace

std::map<std::string, int> parse(const HTTPResponse& response) {
    // A redirect counts as an expired sign-in, just like 401 and 403, and must be caught before
    // the general test for anything other than 200.
    if (response.status == 401 || response.status == 403 ||
        (response.status >= 300 && response.status <= 399))
        throw AppleAdsWebError::expired();
    if (response.status != 200) throw AppleAdsWebError::http(response.status);
    const std::string text = TextTools::trimChars(response.text(), " \t\r\n");
    auto type = response.headers.find("content-type");
    // A web page in place of data is also read as an expired sign-in, even with status 200. The
    // leading "<" catches one that does not declare itself as HTML.
    if ((type != response.headers.end() &&
         TextTools::asciiLower(type->second).find("html") != std::string::npos) ||
        text.starts_with("<"))
        throw AppleAdsWebError::expired();
    auto object = JSON::parseOutside(text, 32, maxAnswerBytes);
    if (!object || !object->is_object()) throw AppleAdsWebError::refused("the answer was not JSON");
    const json& j = *object;
    if (j.contains("status") && j["status"].is_string() &&
        TextTools::asciiLower(j["status"].get<std::string>()) == "success") {
        std::map<std::string, int> values;
        // Success without a list of rows is an empty result, not an error.
        if (!j.contains("data") || !j["data"].is_array()) return values;
        for (const auto& row : j["data"]) {
            // A row that cannot be used is skipped and the rest still count, so a term may be
            // missing from the map. Callers must not take a missing term for a popularity of zero.
            if (!row.is_object() || !row.contains("name") || !row["name"].is_string() ||
                !row.contains("popularity"))
                continue;
            auto popularity = popularityOf(row["popularity"]);
            if (!popularity) continue;
            // Keys are normalised with the same function as in cleanTerms, so answers can be
            // matched to the terms asked for. If two rows normalise to one name, the later one
            // wins.
            values[TextTools::norm(row["name"].get<std::string>())] = *popularity;
        }
        return values;
    }
    // Without success, the server's own message is preferred; failing that, the status itself is
    // reported, so a numeric status of 7 reads "status 7".
    if (auto m = message(j)) throw AppleAdsWebError::refused(*m);
    if (!j.contains("status")) throw AppleAdsWebError::refused("status missing");
    const json& status = j["status"];
    throw AppleAdsWebError::refused("status " +
                                    (status.is_string() ? status.get<std::string>() : status.dump()));
}

}  // namespace AppleAdsWeb
}  // namespace stillbrook
