// The analytics report operations of the App Store Connect client.
#include "stillbrook/asc/ASCClient.h"
#include "stillbrook/asc/Gzip.h"
#include "stillbrook/asc/private/Address.h"
#include "stillbrook/store/HTTP.h"

namespace stillbrook {

namespace {

// A missing key, or a value of another type, gives an empty string instead of the exception that
// get<std::string>() would throw.
std::string textOr(const nlohmann::json& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Keeps the order of the answer. A resource without a string id or attribute still yields a pair,
// with "" in that half, so callers must expect empty ids. No link to a further page is followed,
// so reports() and instances() see just the first one.
std::vector<std::pair<std::string, std::string>> pairs(const nlohmann::json& response,
                                                       const char* attribute) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& resource : ASCClient::items(response))
        out.emplace_back(textOr(resource, "id"), textOr(ASCClient::attrs(resource), attribute));
    return out;
}

}  // namespace

// Takes the first resource that passes both tests below. If the answer holds a stopped request "a"
// and then a running request "b", the result is "b".
std::optional<std::string> ASCClient::ongoingReportRequest(const std::string& appId,
                                                           std::stop_token stop) const {
    auto answer = call("GET", "/v1/apps/" + segment(appId) + "/analyticsReportRequests",
                       {{"filter[accessType]", "ONGOING"}, {"limit", "50"}}, std::nullopt, stop);
    for (const auto& resource : items(answer)) {
        const auto a = attrs(resource);
        auto access = a.find("accessType");
        // The query already filters on the access type, but each resource is tested again, so one
        // with a missing or different type is passed over.
        if (access == a.end() || !access->is_string() || access->get<std::string>() != "ONGOING") continue;
        auto stopped = a.find("stoppedDueToInactivity");
        // Only a boolean true counts as stopped. An absent or non-boolean flag leaves the request
        // in the running.
        if (stopped != a.end() && stopped->is_boolean() && stopped->get<bool>()) continue;
        auto id = resource.find("id");
        // A matching resource without a usable id ends the search with no result; later resources
        // are not tried.
        if (id == resource.end() || !id->is_string()) return std::nullopt;
        return id->get<std::string>();
    }
    return std::nullopt;
}

// An empty result means the POST was answered without a usable id, not that nothing was created. A
// failed or refused request throws from call() instead.
std::optional<std::string> ASCClient::createOngoingReportRequest(const std::string& appId,
                                                                 std::stop_token stop) const {
    // The double braces matter: {{"accessType", "ONGOING"}} becomes an object with one member,
    // while single braces would make an array of two strings.
    nlohmann::json body = {{"data",
                            {{"type", "analyticsReportRequests"},
                             {"attributes", {{"accessType", "ONGOING"}}},
                             {"relationships", {{"app", {{"data", {{"type", "apps"}, {"id", appId}}}}}}}}}};
    auto answer = call("POST", "/v1/analyticsReportRequests", {}, body, stop);
    auto data = answer.find("data");
    if (data == answer.end() || !data->is_object()) return std::nullopt;
    auto id = data->find("id");
    if (id == data->end() || !id->is_string()) return std::nullopt;
    return id->get<std::string>();
}

std::vector<std::pair<std::string, std::string>> ASCClient::reports(const std::string& requestId,
                                                                    std::stop_token stop) const {
    // One comma-separated filter asks for both categories in a single request.
    return pairs(
        call("GET", "/v1/analyticsReportRequests/" + segment(requestId) + "/reports",
             {{"filter[category]", "APP_STORE_ENGAGEMENT,APP_USAGE"}, {"limit", "200"}}, std::nullopt, stop),
        "name");
}

std::vector<std::pair<std::string, std::string>> ASCClient::instances(const std::string& reportId,
                                                                      std::stop_token stop) const {
    return pairs(call("GET", "/v1/analyticsReports/" + segment(reportId) + "/instances",
                      {{"filter[granularity]", "DAILY"}, {"limit", "60"}}, std::nullopt, stop),
                 "processingDate");
}

std::vector<std::string> ASCClient::segmentURLs(const std::string& instanceId, std::stop_token stop) const {
    std::vector<std::string> out;
    auto answer = call("GET", "/v1/analyticsReportInstances/" + segment(instanceId) + "/segments", {},
                       std::nullopt, stop);
    for (const auto& resource : items(answer)) {
        const auto a = attrs(resource);
        // A segment without a string url is left out, so the list can be shorter than the number
        // of segments, unlike pairs(), which keeps incomplete resources.
        if (auto url = a.find("url"); url != a.end() && url->is_string())
            out.push_back(url->get<std::string>());
    }
    return out;
}

// Goes to send() directly rather than through call(), because call() would sign the request and
// limit it to the API's own host.
std::string ASCClient::download(const std::string& link, std::stop_token stop) const {
    // Case-sensitive: the scheme must be written exactly "https".
    if (!link.starts_with("https://") || !ascaddress::parse(link))
        throw HTTPError(0, "Apple sent a report link that is not a web address");
    HTTPRequest request;
    request.method = "GET";
    request.url = link;
    request.maxBytes = segmentMaxBytes;
    HTTPResponse response = send(request, stop);
    // Stricter than the usual 200-299 range: a 204 or 206 also throws, so an empty or partial
    // answer is not taken for a whole segment.
    if (response.status != 200) throw HTTPError(response.status, "segment download");
    // Packing is recognised from the bytes themselves, not from a header. The second limit is
    // needed because a body within 67,108,864 bytes can unpack to far more; the text may reach
    // 268,435,456.
    if (Gzip::isGzip(response.body)) return Gzip::decompress(response.body, segmentMaxText);
    // The body is a member of a local, which a plain return would copy, so it is moved out
    // explicitly.
    return std::move(response.body);
}

}  // namespace stillbrook
