/*
 * Sends signed JSON requests to App Store Connect and turns failures into errors with sentences
 * for the user. call() is the centre: it refuses writes that are not allowed, has address() check
 * the target, signs a new token, sends, and returns a JSON object or throws. items() and attrs()
 * then take the resources and their attributes out of such an answer, giving empty results where
 * the shape does not fit. The state sets sort version states into editable, live and in review,
 * with no state in two of them.
 */
#include "stillbrook/asc/ASCClient.h"

#include <algorithm>
#include <chrono>

#include "stillbrook/asc/JWT.h"
#include "stillbrook/asc/private/Address.h"
#include "stillbrook/model/Hashing.h"
#include "stillbrook/model/JSON.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/store/HTTP.h"
#include "stillbrook/store/Hosts.h"
#include "stillbrook/store/URLValues.h"

namespace stillbrook {

namespace {

// One set serves both public accessors for editable states, so a state added here counts for
// versions and app infos alike. It is static, so the references handed out stay valid.
const std::set<std::string>& editable() {
    static const std::set<std::string> states{"PREPARE_FOR_SUBMISSION", "DEVELOPER_REJECTED", "REJECTED",
                                              "METADATA_REJECTED", "INVALID_BINARY"};
    return states;
}

// Falls back to the start of the body, at most 400 code points, when the answer has no usable
// "errors" list. The flag on the error tells the two apart, and plainSentence depends on it.
ASCError errorOf(const HTTPResponse& response) {
    ASCError plain(response.status, TextTools::firstCodePoints(response.text(), 400), false);
    auto json = JSON::parseOutside(response.body);
    if (!json || !json->is_object()) return plain;
    auto errors = json->find("errors");
    if (errors == json->end() || !errors->is_array() || errors->empty() || !errors->front().is_object())
        return plain;
    // Only the first error is told; any others in the list are dropped.
    const auto& first = errors->front();
    std::string joined;
    // Parts that are missing or not text are skipped without leaving a dash behind: a code "X" and
    // a detail "Y" without a title give "X — Y".
    for (const char* key : {"code", "title", "detail"}) {
        auto it = first.find(key);
        if (it == first.end() || !it->is_string()) continue;
        if (!joined.empty()) joined += " \u2014 ";
        joined += it->get<std::string>();
    }
    // The text can be empty here, when the first error has none of the three parts; plainSentence
    // checks for that.
    return ASCError(response.status, joined, true);
}

// Takes a path below the base or a full address, such as one named in an earlier answer. Both go
// through the same checks, and a refusal throws before anything is signed or sent.
std::string address(const std::string& path, const ASCClient::Query& query) {
    const std::string url = path.starts_with("http") ? path : ASCClient::base() + path;
    const auto target = ascaddress::parse(url);
    if (!target) throw HTTPError(0, "App Store Connect sent an address that cannot be read.");
    const auto home = ascaddress::parse(ASCClient::base());
    // A token goes only to the API itself, never to an address an answer names.
    if (!home || target->scheme != "https" || !ascaddress::sameOrigin(*target, *home))
        throw HTTPError(0, "App Store Connect sent an address outside its own API; nothing was sent there.");
    // Without a query the address goes out exactly as given, along with any query it already
    // carries.
    if (query.empty()) return url;
    // std::map already holds the names in ascending order.
    return ascaddress::withQuery(url, {query.begin(), query.end()});
}

// A request to App Store Connect that never got an answer. Said of the
// service and the host that failed: the machine's connection may be fine
// while one host of the service is down, so "no internet" would be untrue.
class Unreached final : public TransportError {
public:
    // Copies the code, address and texts of the first error, so code that catches TransportError
    // finds the same details.
    explicit Unreached(const TransportError& error)
        : TransportError(error.code(), error.failingURL(), error.what(), error.detail()) {}
    std::string plainSentence() const override {
        const std::string host = Hosts::hostOf(failingURL());
        // When no host can be read from the address, the service is named alone, without empty
        // brackets.
        const std::string where =
            std::string(ASCError::service) + (host.empty() ? std::string() : " (" + host + ")");
        if (code() == Code::timedOut)
            return where + " did not answer in time. Nothing was changed; try again in a few minutes.";
        return "Could not reach " + where + ". Nothing was changed; try again in a few minutes.";
    }
};

// Picks the failures that get the sentence naming service and host; send() passes any other code
// on unchanged.
bool unreached(TransportError::Code code) {
    using C = TransportError::Code;
    switch (code) {
        case C::notConnectedToInternet:
        case C::networkConnectionLost:
        case C::cannotFindHost:
        case C::dnsLookupFailed:
        case C::timedOut:
        case C::cannotConnectToHost:
            return true;
        default:
            return false;
    }
}

}  // namespace

ASCError::ASCError(int status, std::string message, bool fromErrors)
    : HTTPError(status, std::move(message)), fromErrors_(fromErrors) {}

// For 401, 429 and 500 to 599 the general sentence is built from a temporary error whose message
// is the service's name. Other statuses, 403 for instance, use the general sentence with this
// error's own message.
std::string ASCError::plainSentence() const {
    const int s = status();
    const bool named = s == 401 || s == 429 || (s >= 500 && s <= 599);
    // The general sentences read the service's name from the message; here
    // the service is known and the message is the answer's own words.
    if (!named) return HTTPError::plainSentence();
    std::string sentence = HTTPError(s, service).plainSentence();
    // Only words from an "errors" list are added. The start of a raw body, which may be an HTML
    // page, is left out.
    if (fromErrors_ && !message().empty()) sentence += " " + message();
    return sentence;
}

const std::set<std::string>& ASCClient::editableStates() {
    return editable();
}

const std::set<std::string>& ASCClient::appInfoEditableStates() {
    return editable();
}

const std::set<std::string>& ASCClient::liveStates() {
    static const std::set<std::string> states{"READY_FOR_SALE", "READY_FOR_DISTRIBUTION"};
    return states;
}

const std::set<std::string>& ASCClient::inReviewStates() {
    static const std::set<std::string> states{"WAITING_FOR_REVIEW", "IN_REVIEW", "PENDING_DEVELOPER_RELEASE",
                                              "PROCESSING_FOR_APP_STORE", "PENDING_APPLE_RELEASE"};
    return states;
}

// Checks nothing: a wrong key shows only when a request is signed, and a null transport only in
// send().
ASCClient::ASCClient(std::string issuerId, std::string keyId, std::string pem,
                     std::shared_ptr<HTTPTransport> transport, bool allowWrites)
    : issuerId_(std::move(issuerId)),
      keyId_(std::move(keyId)),
      pem_(std::move(pem)),
      transport_(std::move(transport)),
      allowWrites_(allowWrites) {}

// Trailing slashes are removed because address() adds paths directly: a host ending in "/" and a
// path starting with "/" would give "//".
std::string ASCClient::base() {
    std::string host = Hosts::current().appStoreConnect;
    while (host.ends_with('/')) host.pop_back();
    return host;
}

// An empty id is refused because "/apps/" followed by nothing would no longer name one resource.
std::string ASCClient::segment(const std::string& id) {
    // Percent-encoding leaves these as they are, and an address resolves
    // them as steps between folders.
    if (id.empty() || id == "." || id == "..")
        throw HTTPError(
            0, "App Store Connect id \"" + id + "\" cannot be used in an address; nothing was sent.");
    return URLValues::encode(id);
}

// Throws for a refused write, an address outside the API, a failed transport and any status
// outside 200 to 299. Whatever it returns is a JSON object, so callers need not test for null or a
// list.
nlohmann::json ASCClient::call(const std::string& method, const std::string& path, const Query& query,
                               const std::optional<nlohmann::json>& body, std::stop_token stop) const {
    // Anything but exactly "GET" counts as a write. This comes first, so a refused write is
    // neither signed nor sent.
    if (method != "GET" && !allowWrites_)
        throw HTTPError(0, "Write refused: " + method + " " + path + " needs the confirmed publish path");
    HTTPRequest request;
    request.method = method;
    // Has to come before the token is made: address() throws for a foreign host, and then no token
    // exists to go there.
    request.url = address(path, query);
    // The wall clock, not Clock::now(): a frozen moment would make every
    // token expired or not yet valid to App Store Connect.
    const auto signedAt = std::chrono::floor<std::chrono::microseconds>(std::chrono::system_clock::now());
    // Signed anew for each request, so a long series of calls does not run into the expiry of an
    // old token.
    request.headers["Authorization"] = "Bearer " + JWT::appStoreConnect(issuerId_, keyId_, pem_, signedAt);
    if (body) {
        request.body = JSON::write(*body);
        request.headers["Content-Type"] = "application/json";
    }
    HTTPResponse response = send(request, stop);
    // Redirects count as errors too, if the transport hands them back.
    if (response.status < 200 || response.status > 299) throw errorOf(response);
    // A success without a body, as with status 204, is normal after a write and gives an empty
    // object.
    if (response.body.empty()) return nlohmann::json::object();
    auto json = JSON::parseOutside(response.body);
    // A success whose body is not a JSON object looks to the caller just like an empty one;
    // items() then finds nothing in it.
    if (!json || !json->is_object()) return nlohmann::json::object();
    return std::move(*json);
}

HTTPResponse ASCClient::send(const HTTPRequest& request, std::stop_token stop) const {
    if (!transport_)
        throw HTTPError(0, "Tessarine cannot reach App Store Connect from here. Nothing was sent.");
    try {
        return transport_->send(request, stop);
    } catch (const TransportError& error) {
        // The bare throw passes on the original error with its own type; only the listed codes are
        // wrapped.
        if (!unreached(error.code())) throw;
        throw Unreached(error);
    }
}

// Reads lists only: an answer whose "data" is a single resource gives an empty result.
std::vector<nlohmann::json> ASCClient::items(const nlohmann::json& response) {
    if (!response.is_object()) return {};
    auto data = response.find("data");
    if (data == response.end() || !data->is_array()) return {};
    // All or nothing: one entry that is not an object empties the whole result, so callers never
    // get a list with gaps.
    for (const auto& item : *data)
        if (!item.is_object()) return {};
    return {data->begin(), data->end()};
}

// Returns a copy, and an empty object when there are no attributes, so that a caller can look up
// keys without testing first.
nlohmann::json ASCClient::attrs(const nlohmann::json& resource) {
    if (resource.is_object()) {
        auto it = resource.find("attributes");
        if (it != resource.end() && it->is_object()) return *it;
    }
    return nlohmann::json::object();
}

}  // namespace stillbrook

std::size_t std::hash<stillbrook::ASCClient::AppInfo>::operator()(
    const stillbrook::ASCClient::AppInfo& a) const noexcept {
    return stillbrook::Hashing::hashFields(a.id, a.state);
}
