#include "stillbrook/store/HTTP.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <new>

#include <arpa/inet.h>
#include <curl/curl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include "stillbrook/model/Hashing.h"
#include "stillbrook/model/JSON.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/model/UTF8.h"
#include "stillbrook/store/Hosts.h"
#include "stillbrook/store/StoreError.h"
#include "stillbrook/store/private/CurlLibrary.h"

namespace stillbrook {

// ---- values -----------------------------------------------------------------

std::optional<nlohmann::json> HTTPResponse::json() const {
    std::optional<nlohmann::json> parsed = JSON::parseOutside(body);
    if (!parsed || !(parsed->is_object() || parsed->is_array())) return std::nullopt;
    return parsed;
}

std::string HTTPResponse::text() const {
    return UTF8::valid(body) ? body : std::string();
}

HTTPError::HTTPError(int status, std::string message)
    : Error("HTTP " + std::to_string(status) + ": " + message),
      status_(status),
      message_(std::move(message)) {}

TransportError::TransportError(Code code, std::string failingURL, const std::string& description,
                               std::string detail)
    : Error(description), code_(code), failingURL_(std::move(failingURL)), detail_(std::move(detail)) {}

TransportError TransportError::bodyTooLarge(const std::string& url, std::size_t limit) {
    const std::string size =
        limit % (1u << 20) == 0 ? std::to_string(limit >> 20) + " MB" : std::to_string(limit >> 10) + " KB";
    return {
        Code::dataLengthExceedsMaximum, url,
        StoreError::name(Hosts::hostOf(url)) + " sent an answer larger than " + size + "; it was not read."};
}

// ---- mock -------------------------------------------------------------------

MockTransport::MockTransport(Handler handler) : handler_(std::move(handler)) {}

std::vector<HTTPRequest> MockTransport::log() const {
    std::lock_guard lock(lock_);
    return log_;
}

HTTPResponse MockTransport::send(const HTTPRequest& request, std::stop_token) {
    {
        std::lock_guard lock(lock_);
        log_.push_back(request);
    }
    return handler_(request);
}

// ---- libcurl transport ------------------------------------------------------

namespace {

using SteadyClock = std::chrono::steady_clock;

// True when some interface other than loopback is up with an address: the
// difference between "no network at all" and "this server did not answer".
bool hasUsableNetwork() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return true;  // cannot tell: do not claim offline
    bool found = false;
    for (ifaddrs* a = list; a && !found; a = a->ifa_next) {
        if (!a->ifa_addr) continue;
        if (a->ifa_addr->sa_family != AF_INET && a->ifa_addr->sa_family != AF_INET6) continue;
        if (a->ifa_flags & IFF_LOOPBACK) continue;
        if ((a->ifa_flags & IFF_UP) && (a->ifa_flags & IFF_RUNNING)) found = true;
    }
    freeifaddrs(list);
    return found;
}

// Decided from the address itself, never from how its text begins:
// "127.evil.example" is a name anyone can register.
bool isLoopbackAddress(const std::string& host) {
    in_addr v4{};
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    return inet_pton(AF_INET6, host.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

// For wording a failure only: a connection to this machine that fails is
// never a lost network.
bool isLoopbackHost(const std::string& host) {
    return host == "localhost" || isLoopbackAddress(host);
}

std::string urlPart(CURLU* u, CURLUPart part) {
    char* value = nullptr;
    if (curl_url_get(u, part, &value, 0) != CURLUE_OK || !value) return {};
    std::string out(value);
    curl_free(value);
    return TextTools::asciiLower(out);
}

struct Origin {
    std::string scheme;
    std::string host;
    std::string port;
    bool operator==(const Origin&) const = default;
};

std::optional<Origin> originOf(const std::string& url) {
    CURLU* u = curl_url();
    if (!u) return std::nullopt;
    std::optional<Origin> out;
    if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        Origin o{urlPart(u, CURLUPART_SCHEME), urlPart(u, CURLUPART_HOST), {}};
        char* port = nullptr;
        if (curl_url_get(u, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK && port) {
            o.port = port;
            curl_free(port);
        }
        if (o.host.size() > 2 && o.host.front() == '[' && o.host.back() == ']')
            o.host = o.host.substr(1, o.host.size() - 2);
        out = o;
    }
    curl_url_cleanup(u);
    return out;
}

// The absolute address of a Location header read against the request's URL.
std::optional<std::string> resolveLocation(const std::string& base, const std::string& location) {
    CURLU* u = curl_url();
    if (!u) return std::nullopt;
    std::optional<std::string> out;
    if (curl_url_set(u, CURLUPART_URL, base.c_str(), 0) == CURLUE_OK &&
        curl_url_set(u, CURLUPART_URL, location.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK) {
        char* full = nullptr;
        if (curl_url_get(u, CURLUPART_URL, &full, 0) == CURLUE_OK && full) {
            out = std::string(full);
            curl_free(full);
        }
    }
    curl_url_cleanup(u);
    return out;
}

// Redirects go to https; plain http only to this machine (test servers).
bool redirectAllowed(const Origin& target) {
    if (target.scheme == "https") return true;
    return target.scheme == "http" && isLoopbackAddress(target.host);
}

bool isRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

void dropHeader(std::map<std::string, std::string>& headers, std::string_view name) {
    for (auto it = headers.begin(); it != headers.end();) {
        if (TextTools::asciiLower(it->first) == name)
            it = headers.erase(it);
        else
            ++it;
    }
}

struct Transfer {
    HTTPResponse response;
    std::size_t maxBody = BodyLimit::anyAnswer;
    bool tooLarge = false;
    SteadyClock::time_point lastActivity = SteadyClock::now();
    curl_off_t lastDown = 0;
    curl_off_t lastUp = 0;
};

size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    if (size * count > t->maxBody - t->response.body.size()) {
        t->tooLarge = true;
        return 0;  // curl aborts the transfer
    }
    t->response.body.append(data, size * count);
    t->lastActivity = SteadyClock::now();
    return size * count;
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    std::string_view line(data, size * count);
    t->lastActivity = SteadyClock::now();
    if (line.starts_with("HTTP/")) {
        t->response.headers.clear();  // a new answer (after an interim 1xx)
        return size * count;
    }
    auto colon = line.find(':');
    if (colon == std::string_view::npos) return size * count;
    std::string name = TextTools::asciiLower(TextTools::trimChars(line.substr(0, colon), " \t\r\n"));
    std::string value = TextTools::trimChars(line.substr(colon + 1), " \t\r\n");
    auto [at, added] = t->response.headers.try_emplace(name, value);
    if (!added) {
        // Each Set-Cookie line is one cookie; other repeats keep the last.
        if (name == "set-cookie")
            at->second += "\n" + value;
        else
            at->second = value;
    }
    return size * count;
}

int onProgress(void* user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
    auto* t = static_cast<Transfer*>(user);
    if (dlnow != t->lastDown || ulnow != t->lastUp) {
        t->lastDown = dlnow;
        t->lastUp = ulnow;
        t->lastActivity = SteadyClock::now();
    }
    return 0;
}

// The failure in a user's words: libcurl's own text ("Could not resolve
// host: ...", "Failed to connect to ... port ...: Connection refused") is
// the library's, not a sentence for the user; it is kept as the error's
// detail for whoever words the failure for a log.
TransportError classify(CURLcode code, long osErrno, const std::string& url, const std::string& detail) {
    using C = TransportError::Code;
    const std::string libraryText = detail.empty() ? curl_easy_strerror(code) : detail;
    auto fail = [&](C kind, const char* words) { return TransportError(kind, url, words, libraryText); };
    switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return fail(hasUsableNetwork() ? C::cannotFindHost : C::notConnectedToInternet,
                        "The server's name could not be found.");
        case CURLE_OPERATION_TIMEDOUT:
            return fail(C::timedOut, "The request timed out.");
        case CURLE_COULDNT_CONNECT:
            if (osErrno == ENETUNREACH || osErrno == ENETDOWN || !hasUsableNetwork())
                return fail(
                    isLoopbackHost(Hosts::hostOf(url)) ? C::cannotConnectToHost : C::notConnectedToInternet,
                    "Could not connect to the server.");
            return fail(C::cannotConnectToHost, "Could not connect to the server.");
        case CURLE_GOT_NOTHING:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_PARTIAL_FILE: {
            const char* words = code == CURLE_GOT_NOTHING
                                    ? "The server closed the connection without answering."
                                    : "The connection was lost before the answer was complete.";
            // A connection that drops while the machine is online is this
            // server's doing, not a lost network.
            if (!hasUsableNetwork() && !isLoopbackHost(Hosts::hostOf(url)))
                return fail(C::networkConnectionLost, words);
            return fail(code == CURLE_GOT_NOTHING ? C::badServerResponse : C::other, words);
        }
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_BAD_CONTENT_ENCODING:
            return fail(C::badServerResponse, "The server's answer could not be read.");
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
            return fail(C::secureConnectionFailed, "A secure connection to the server could not be made.");
        case CURLE_URL_MALFORMAT:
        case CURLE_UNSUPPORTED_PROTOCOL:
            return fail(C::badURL, "The address cannot be used.");
        default:
            return fail(C::other, "The network request failed.");
    }
}

void globalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

namespace {

// A multi handle that runs one request at a time. It keeps the lane's open
// connections (one per host it has talked to) and the verified certificate
// store, so a later request to the same host goes out on the connection the
// last one left open, without a new handshake and without reading the
// certificate authorities again. Each request has an easy handle of its own,
// so nothing of one request's options can carry over to the next.
struct Lane {
    CURLM* multi = nullptr;

    Lane() : multi(curl_multi_init()) {
        if (!multi) throw std::bad_alloc();
        // Room for a connection to each of the services one check run reaches.
        curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, 8L);
    }
    ~Lane() { curl_multi_cleanup(multi); }
    Lane(const Lane&) = delete;
    Lane& operator=(const Lane&) = delete;
};

}  // namespace

struct CurlTransport::Shared {
    CURLSH* share = nullptr;
    std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;
    // Lanes not in use, the most recently used last: a request takes the
    // warmest one. There are never more lanes than requests were once under
    // way at the same time.
    std::mutex laneLock;
    std::vector<std::unique_ptr<Lane>> idle;
    static constexpr std::size_t maxIdleLanes = 16;

    CurlTransport::Profile profile;
    std::once_flag started;

    explicit Shared(CurlTransport::Profile p) : profile(p) {}

    // The share is made by the first request, so that making a transport
    // (the window does at its start) does not open the network library.
    CURLSH* shared() {
        std::call_once(started, [this] {
            globalInit();
            share = curl_share_init();
            if (!share) return;
            curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &Shared::lock);
            curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &Shared::unlock);
            curl_share_setopt(share, CURLSHOPT_USERDATA, this);
            // A shared cookie list turns the cookie engine on for every handle
            // that uses it, so a replaying transport shares none.
            if (profile == CurlTransport::Profile::session)
                curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
            curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
            curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
        });
        return share;
    }
    ~Shared() {
        // The handles go before the share they use.
        idle.clear();
        if (share) curl_share_cleanup(share);
    }

    std::unique_ptr<Lane> take() {
        {
            std::lock_guard guard(laneLock);
            if (!idle.empty()) {
                auto lane = std::move(idle.back());
                idle.pop_back();
                return lane;
            }
        }
        return std::make_unique<Lane>();
    }

    void give(std::unique_ptr<Lane> lane) {
        std::lock_guard guard(laneLock);
        if (idle.size() < maxIdleLanes) idle.push_back(std::move(lane));
    }

    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
        static_cast<Shared*>(user)->locks[data].lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* user) {
        static_cast<Shared*>(user)->locks[data].unlock();
    }
};

CurlTransport::CurlTransport(double timeout, Redirects redirects, Profile profile)
    : timeout_(timeout),
      resourceTimeout_(2 * timeout <= 90 ? 90.0 : 2 * timeout),
      redirects_(redirects),
      profile_(profile) {
    shared_ = std::make_unique<Shared>(profile);
}

CurlTransport::~CurlTransport() = default;

void CurlTransport::trustOnly(std::string caFile) {
    caFile_ = std::move(caFile);
}

namespace {

// The system's certificate bundle when libcurl reads one by default. With it
// alone (no certificate folder beside it) libcurl keeps the verified store
// between connections instead of reading the folder's files per handshake.
const std::string& systemBundle() {
    static const std::string bundle = [] {
        std::string found;
        if (CURL* probe = curl_easy_init()) {
            char* path = nullptr;
            if (curl_easy_getinfo(probe, CURLINFO_CAINFO, &path) == CURLE_OK && path &&
                ::access(path, R_OK) == 0)
                found = path;
            curl_easy_cleanup(probe);
        }
        return found;
    }();
    return bundle;
}

// One request without following redirects, on a lane of the transport.
HTTPResponse transferOnce(Lane& lane, CURLSH* share, const HTTPRequest& request, double idleSeconds,
                          SteadyClock::time_point deadline, const std::string& caFile,
                          CurlTransport::Profile profile, std::stop_token stop) {
    CURLM* multi = lane.multi;
    CURL* easy = curl_easy_init();
    if (!easy)
        throw TransportError(TransportError::Code::other, request.url, "Could not start a network request.");
    Transfer t;
    t.maxBody = request.maxBytes.value_or(BodyLimit::anyAnswer);
    char errbuf[CURL_ERROR_SIZE] = {0};
    curl_slist* headers = nullptr;
    for (const auto& [name, value] : request.headers) {
        std::string line = value.empty() ? name + ";" : name + ": " + value;
        headers = curl_slist_append(headers, line.c_str());
    }
    headers = curl_slist_append(headers, "Expect:");

    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(easy, CURLOPT_SHARE, share);
    if (profile == CurlTransport::Profile::session) {
        curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");  // in-memory cookie engine
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    } else {
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "https");
    }
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &onProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errbuf);
    if (!caFile.empty()) {
        curl_easy_setopt(easy, CURLOPT_CAINFO, caFile.c_str());
        curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
    } else if (!systemBundle().empty()) {
        curl_easy_setopt(easy, CURLOPT_CAINFO, systemBundle().c_str());
        curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
    }
    // An announced length past the limit ends the transfer before its body.
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(t.maxBody));
    auto remainingMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<long long>(remainingMs, 1)));

    const std::string& method = request.method;
    if (method == "GET") {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else if (method == "HEAD") {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else {
        if (method != "POST") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
        if (request.body || method == "POST") {
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                             static_cast<curl_off_t>(request.body ? request.body->size() : 0));
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body ? request.body->data() : "");
        }
    }

    curl_multi_add_handle(multi, easy);
    enum class Ended { no, idle, stopped } ended = Ended::no;
    {
        std::stop_callback wake(stop, [multi] { curl_multi_wakeup(multi); });
        const auto idle =
            std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(idleSeconds));
        int running = 1;
        while (true) {
            if (curl_multi_perform(multi, &running) != CURLM_OK) break;
            if (!running) break;
            if (stop.stop_requested()) {
                ended = Ended::stopped;
                break;
            }
            if (SteadyClock::now() - t.lastActivity > idle) {
                ended = Ended::idle;
                break;
            }
            curl_multi_poll(multi, nullptr, 0, 50, nullptr);
        }
    }

    CURLcode result = CURLE_OK;
    bool finished = false;
    int queued = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
        if (msg->msg == CURLMSG_DONE) {
            result = msg->data.result;
            finished = true;
        }
    }
    long status = 0;
    long osErrno = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &osErrno);
    std::string detail = errbuf;
    // A transfer cut short leaves its connection closed; a finished one
    // leaves it open in the lane for the next request.
    curl_multi_remove_handle(multi, easy);
    curl_easy_cleanup(easy);
    curl_slist_free_all(headers);

    if (ended == Ended::stopped) throw CancellationError();
    if (ended == Ended::idle)
        throw TransportError(TransportError::Code::timedOut, request.url, "The request timed out.");
    if (!finished)
        throw TransportError(TransportError::Code::other, request.url, "The network request failed.");
    if (t.tooLarge || result == CURLE_FILESIZE_EXCEEDED)
        throw TransportError::bodyTooLarge(request.url, t.maxBody);
    if (result != CURLE_OK) throw classify(result, osErrno, request.url, detail);
    t.response.status = static_cast<int>(status);
    if (status == 0) t.response.headers.clear();
    return std::move(t.response);
}

}  // namespace

HTTPResponse CurlTransport::send(const HTTPRequest& request, std::stop_token stop) {
    if (stop.stop_requested()) throw CancellationError();
    const double idle = request.timeout.value_or(defaultRequestTimeout);
    const auto deadline = SteadyClock::now() + std::chrono::duration_cast<SteadyClock::duration>(
                                                   std::chrono::duration<double>(resourceTimeout_));
    HTTPRequest current = request;
    const auto firstOrigin = originOf(request.url);
    for (int hops = 0;; ++hops) {
        HTTPResponse response = [&] {
            std::unique_ptr<Lane> lane;
            CURLSH* share = shared_->shared();
            if (!share && !CurlLibrary::available())
                throw TransportError(TransportError::Code::other, current.url,
                                     "Could not start a network request. " + CurlLibrary::problem());
            try {
                lane = shared_->take();
            } catch (const std::bad_alloc&) {
                throw TransportError(TransportError::Code::other, current.url,
                                     "Could not start a network request.");
            }
            auto answer = transferOnce(*lane, share, current, idle, deadline, caFile_, profile_, stop);
            shared_->give(std::move(lane));
            return answer;
        }();
        if (!isRedirect(response.status) || redirects_ == Redirects::never) return response;
        auto location = response.headers.find("location");
        if (location == response.headers.end() || location->second.empty()) return response;
        if (hops >= maxRedirects)
            throw TransportError(TransportError::Code::other, current.url, "Too many redirects.");
        auto target = resolveLocation(current.url, location->second);
        auto targetOrigin = target ? originOf(*target) : std::nullopt;
        // A redirect we will not follow is handed back as the answer it is.
        if (!target || !targetOrigin || !redirectAllowed(*targetOrigin)) return response;
        if (!firstOrigin || !(*targetOrigin == *firstOrigin)) {
            dropHeader(current.headers, "authorization");
            dropHeader(current.headers, "proxy-authorization");
            dropHeader(current.headers, "cookie");
        }
        const int s = response.status;
        if ((s == 303 && current.method != "HEAD") || ((s == 301 || s == 302) && current.method == "POST")) {
            current.method = "GET";
            current.body.reset();
            dropHeader(current.headers, "content-type");
            dropHeader(current.headers, "content-length");
        }
        current.url = *target;
    }
}

}  // namespace stillbrook

std::size_t std::hash<stillbrook::HTTPRequest>::operator()(const stillbrook::HTTPRequest& r) const noexcept {
    std::size_t h = std::hash<std::string>{}(r.method);
    stillbrook::Hashing::combine(h, std::hash<std::string>{}(r.url));
    for (const auto& [k, v] : r.headers) {
        stillbrook::Hashing::combine(h, std::hash<std::string>{}(k));
        stillbrook::Hashing::combine(h, std::hash<std::string>{}(v));
    }
    stillbrook::Hashing::combine(h, r.body ? std::hash<std::string>{}(*r.body) : 0x9b1u);
    stillbrook::Hashing::combine(h, r.timeout ? std::hash<double>{}(*r.timeout) : 0x7f3u);
    stillbrook::Hashing::combine(h, r.maxBytes ? std::hash<std::size_t>{}(*r.maxBytes) : 0x5d1u);
    return h;
}
