#pragma once
// The system's one way into the App Store Connect API. Every request goes
// through call(), which builds the address on the App Store Connect host of
// the host table, signs it with a fresh ES256 token, sends it through the
// given transport and turns the answer into a JSON object or an HTTPError.
// A client made without write permission refuses every method but GET before
// anything is signed or sent. Immutable; safe to share between threads.
// Nothing here submits anything for review.
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "stillbrook/asc/ASCRecords.h"
#include "stillbrook/store/HTTP.h"

namespace stillbrook {

class HTTPTransport;

// An answer of App Store Connect outside 200-299. The plain sentence names
// App Store Connect as the service and then gives the code, title and detail
// of the answer's first error, when it had one.
class ASCError : public HTTPError {
public:
    ASCError(int status, std::string message, bool fromErrors);
    // Whether the message is the first error's code, title and detail (not
    // the start of the body).
    bool fromErrors() const { return fromErrors_; }
    std::string plainSentence() const override;

    static constexpr const char* service = "App Store Connect";

private:
    bool fromErrors_;
};

class ASCClient {
public:
    struct AppInfo {
        std::string id;
        std::string state;
        bool operator==(const AppInfo&) const = default;
    };

    using Query = std::map<std::string, std::string>;
    using Attributes = std::map<std::string, std::string>;

    static const std::set<std::string>& editableStates();
    static const std::set<std::string>& appInfoEditableStates();
    static const std::set<std::string>& liveStates();
    static const std::set<std::string>& inReviewStates();

    // Pages of apps() followed at most; more is a broken or hostile answer.
    static constexpr int maxPages = 100;

    ASCClient(std::string issuerId, std::string keyId, std::string pem,
              std::shared_ptr<HTTPTransport> transport, bool allowWrites);

    // "https://" + the App Store Connect API host, no trailing slash.
    static std::string base();

    const std::string& issuerId() const { return issuerId_; }
    const std::string& keyId() const { return keyId_; }
    bool allowWrites() const { return allowWrites_; }
    const std::shared_ptr<HTTPTransport>& transport() const { return transport_; }

    // One request. `path` is a path on the API host ("/v1/apps") or an
    // absolute address that App Store Connect handed out; an absolute
    // address must be https on the API's own host and port, else nothing is
    // signed or sent. A non-empty query replaces the address's own query, in
    // ascending order of names. Every token is signed with the system clock,
    // never a frozen demo moment, since App Store Connect checks its times.
    // Throws HTTPError (status 0 for a refused write or address), ASCError
    // (an HTTPError with the answer's status), JWTError, or the transport's
    // error.
    nlohmann::json call(const std::string& method, const std::string& path, const Query& query = {},
                        const std::optional<nlohmann::json>& body = std::nullopt,
                        std::stop_token stop = {}) const;

    // The `data` list of objects of an answer, or empty.
    static std::vector<nlohmann::json> items(const nlohmann::json& response);
    // The `attributes` object of a resource, or an empty object.
    static nlohmann::json attrs(const nlohmann::json& resource);

    // --- listing reads (every page for apps(), else the first page)
    std::vector<ASCApp> apps(std::stop_token stop = {}) const;
    std::vector<ASCVersion> versions(const std::string& appId, std::stop_token stop = {}) const;
    std::vector<ASCLocalization> versionLocalizations(const std::string& versionId,
                                                      std::stop_token stop = {}) const;
    std::vector<AppInfo> appInfos(const std::string& appId, std::stop_token stop = {}) const;
    std::vector<ASCLocalization> appInfoLocalizations(const std::string& appInfoId,
                                                      std::stop_token stop = {}) const;

    // --- listing writes (publish execution only)
    ASCVersion createVersion(const std::string& appId, const std::string& versionString,
                             std::stop_token stop = {}) const;
    void patchVersionLocalization(const std::string& id, const Attributes& attributes,
                                  std::stop_token stop = {}) const;
    void createVersionLocalization(const std::string& versionId, const std::string& locale,
                                   const Attributes& attributes, std::stop_token stop = {}) const;
    void patchAppInfoLocalization(const std::string& id, const Attributes& attributes,
                                  std::stop_token stop = {}) const;
    void createAppInfoLocalization(const std::string& appInfoId, const std::string& locale,
                                   const Attributes& attributes, std::stop_token stop = {}) const;

    // --- analytics reports
    std::optional<std::string> ongoingReportRequest(const std::string& appId,
                                                    std::stop_token stop = {}) const;
    std::optional<std::string> createOngoingReportRequest(const std::string& appId,
                                                          std::stop_token stop = {}) const;
    // (id, name) of each report of the request.
    std::vector<std::pair<std::string, std::string>> reports(const std::string& requestId,
                                                             std::stop_token stop = {}) const;
    // (id, processing date) of each daily instance.
    std::vector<std::pair<std::string, std::string>> instances(const std::string& reportId,
                                                               std::stop_token stop = {}) const;
    std::vector<std::string> segmentURLs(const std::string& instanceId, std::stop_token stop = {}) const;
    // One segment's bytes, unpacked when gzip. Only https links; no token is
    // sent with it. The answer may hold at most segmentMaxBytes, its unpacked
    // text at most segmentMaxText.
    std::string download(const std::string& link, std::stop_token stop = {}) const;
    static constexpr std::size_t segmentMaxBytes = 64u << 20;
    static constexpr std::size_t segmentMaxText = 256u << 20;

    // An id made safe as one path segment. An id that is empty, "." or ".."
    // would name another address, so it is refused (HTTPError status 0).
    static std::string segment(const std::string& id);

private:
    // Sends through the transport; a client made without one refuses with
    // its sentence (HTTPError status 0) and sends nothing.
    HTTPResponse send(const HTTPRequest& request, std::stop_token stop) const;

    std::string issuerId_;
    std::string keyId_;
    std::string pem_;
    std::shared_ptr<HTTPTransport> transport_;
    bool allowWrites_;
};

}  // namespace stillbrook

template <>
struct std::hash<stillbrook::ASCClient::AppInfo> {
    std::size_t operator()(const stillbrook::ASCClient::AppInfo& a) const noexcept;
};
