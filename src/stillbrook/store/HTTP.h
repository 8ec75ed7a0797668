#pragma once
// The request and answer values of every call to an outside service, the one
// transport interface behind which those calls go, and the errors a failed
// transfer raises. Bodies are byte strings held in std::string.
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "stillbrook/model/Error.h"
#include "stillbrook/store/BodyLimit.h"

namespace stillbrook {

struct HTTPRequest {
    std::string method = "GET";
    std::string url;  // full URL with query
    std::map<std::string, std::string> headers{};
    std::optional<std::string> body{};  // bytes; absent unless given
    std::optional<double> timeout{};    // seconds; absent: the transport's 60 s
    // Largest body read; a longer answer fails (TransportError::bodyTooLarge)
    // without being read to its end. Absent: BodyLimit::anyAnswer.
    std::optional<std::size_t> maxBytes{};

    bool operator==(const HTTPRequest&) const = default;
};

struct HTTPResponse {
    int status = 0;                              // 0 when the answer was not an HTTP answer
    std::map<std::string, std::string> headers;  // names lower-cased
    std::string body;

    bool operator==(const HTTPResponse&) const = default;

    // The body as JSON whose top level is an object or an array; absent when
    // it does not parse or is a bare scalar.
    std::optional<nlohmann::json> json() const;
    // The body as UTF-8, or the empty text when it is not valid UTF-8.
    std::string text() const;
};

// Thrown by callers that refuse an answer's status; transports never throw it.
// what() is "HTTP <status>: <message>".
class HTTPError : public Error {
public:
    HTTPError(int status, std::string message);
    int status() const { return status_; }
    const std::string& message() const { return message_; }
    // Names the service from the message's host (401, 429, 5xx wording).
    std::string plainSentence() const override;

private:
    int status_;
    std::string message_;
};

// A failure to obtain any answer: no network, name not resolved, time-out,
// connection lost, refused, bad TLS... what() is a plain sentence of the
// transport's; the network library's own text, which no user reads, is
// the detail.
class TransportError : public Error {
public:
    enum class Code {
        notConnectedToInternet,
        networkConnectionLost,
        dataNotAllowed,
        internationalRoamingOff,
        cannotFindHost,
        dnsLookupFailed,
        timedOut,
        cannotConnectToHost,
        badServerResponse,
        secureConnectionFailed,
        badURL,
        dataLengthExceedsMaximum,  // the answer's body was past the request's limit
        other,
    };
    TransportError(Code code, std::string failingURL, const std::string& description,
                   std::string detail = {});
    Code code() const { return code_; }
    // The network library's own words for the failure (empty when none).
    const std::string& detail() const { return detail_; }
    // The URL of the request that failed (empty when unknown).
    const std::string& failingURL() const { return failingURL_; }
    // The store error's sentence when the failure is one the store words;
    // for a body past its limit, what() itself (a whole sentence); else
    // "Network error: " and the transport's plain sentence, never the
    // network library's text.
    std::string plainSentence() const override;

    // The failure of an answer whose body is longer than `limit` bytes.
    static TransportError bodyTooLarge(const std::string& url, std::size_t limit);

private:
    Code code_;
    std::string failingURL_;
    std::string detail_;
};

// One operation: send a request, get the answer. Any status (4xx and 5xx
// included) is a successful send; only a failure to obtain an answer throws
// (TransportError), and a stop request throws CancellationError.
class HTTPTransport {
public:
    virtual ~HTTPTransport() = default;
    virtual HTTPResponse send(const HTTPRequest& request, std::stop_token stop = {}) = 0;
};

// The real transport, over libcurl. One instance is shared by all threads of a
// process; cookies live in memory for its life and are never written to disk.
// Repeated Set-Cookie lines of an answer are joined with "\n".
// Redirects are followed (at most 10), only to https, or plain http to a
// loopback address (127.0.0.0/8 or ::1, written as such); an Authorization or Cookie header set by the caller
// is dropped when a redirect leaves the request's origin. Compressed answers are decoded.
class CurlTransport final : public HTTPTransport {
public:
    enum class Redirects { follow, never };
    // Session: libcurl's in-memory cookie engine and plain http allowed (for
    // loopback addresses). Replay: no cookie engine at all (the caller sends
    // and reads every cookie itself) and https only.
    enum class Profile { session, replay };
    // `timeout` sets the whole-transfer limit: twice it, never under 90 s.
    // With Redirects::never every redirect comes back as the answer it is.
    explicit CurlTransport(double timeout, Redirects redirects = Redirects::follow,
                           Profile profile = Profile::session);
    ~CurlTransport() override;
    CurlTransport(const CurlTransport&) = delete;
    CurlTransport& operator=(const CurlTransport&) = delete;

    // Longest wait for more data when a request names no time-out.
    static constexpr double defaultRequestTimeout = 60.0;
    static constexpr int maxRedirects = 10;

    double requestTimeout() const { return timeout_; }
    double resourceTimeout() const { return resourceTimeout_; }

    // Trusts only the certificate authorities of this PEM file in place of
    // the system's, for a loopback server with a certificate of its own.
    // Set before the first send.
    void trustOnly(std::string caFile);

    HTTPResponse send(const HTTPRequest& request, std::stop_token stop = {}) override;

private:
    struct Shared;
    double timeout_;
    double resourceTimeout_;
    Redirects redirects_;
    Profile profile_;
    std::string caFile_;
    std::unique_ptr<Shared> shared_;
};

// The name the rest of the system knows the real transport by.
using URLSessionTransport = CurlTransport;

// Answers every request from a handler and records what it was asked.
class MockTransport final : public HTTPTransport {
public:
    using Handler = std::function<HTTPResponse(const HTTPRequest&)>;
    explicit MockTransport(Handler handler);

    // Every request sent so far, oldest first.
    std::vector<HTTPRequest> log() const;
    // Logs the request, then calls the handler outside the lock. Never throws
    // on its own; a handler may throw to stand for a failed transfer.
    HTTPResponse send(const HTTPRequest& request, std::stop_token stop = {}) override;

private:
    mutable std::mutex lock_;
    std::vector<HTTPRequest> log_;
    Handler handler_;
};

}  // namespace stillbrook

template <>
struct std::hash<stillbrook::HTTPRequest> {
    std::size_t operator()(const stillbrook::HTTPRequest& r) const noexcept;
};
