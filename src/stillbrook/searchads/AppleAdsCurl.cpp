// The Search Ads command-line transport: every API request, the token request
// included, is sent by the system's curl run as a child process. The header
// lines and the body travel as configuration on curl's standard input, so the
// bearer token and the signed client secret never stand on a command line
// where any user of the machine could read them.
#include <charconv>
#include <filesystem>
#include <mutex>

#include "stillbrook/log/Log.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/model/UTF8.h"
#include "stillbrook/platform/Subprocess.h"
#include "stillbrook/searchads/AppleAds.h"
#include "stillbrook/searchads/private/Text.h"
#include "stillbrook/store/Hosts.h"
#include "stillbrook/store/StoreError.h"

namespace stillbrook::AppleAds {

namespace {

std::mutex setupLock;
CurlSetup& setupInForce() {
    static CurlSetup setup;
    return setup;
}

// curl's own give-up time, below the child's limit so that curl's time-out
// (exit 28) is what normally ends a slow request.
constexpr const char* curlMaxSeconds = "60";

// The proxy settings curl reads from the environment; a user behind a proxy
// reaches Apple through it as every other program does.
constexpr const char* proxyVariables[] = {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy",
                                          "ALL_PROXY",  "no_proxy",    "NO_PROXY"};

std::map<std::string, std::string> childEnvironment() {
    std::map<std::string, std::string> env{{"PATH", "/usr/bin:/bin"}};
    const auto own = Subprocess::currentEnvironment();
    for (const char* name : proxyVariables)
        if (auto it = own.find(name); it != own.end()) env[name] = it->second;
    return env;
}

int statusOf(std::string_view text) {
    int status = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), status);
    if (error != std::errc() || end != text.data() + text.size()) return 0;
    return status;
}

}  // namespace

CurlSetup CurlSetup::current() {
    std::lock_guard guard(setupLock);
    return setupInForce();
}

void CurlSetup::setCurrent(CurlSetup setup) {
    std::lock_guard guard(setupLock);
    setupInForce() = std::move(setup);
}

std::string curlQuote(std::string_view value) {
    std::string out = "\"";
    out.reserve(value.size() + 2);
    for (char c : value) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '"':
                out += "\\\"";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                out += c;
        }
    }
    return out + "\"";
}

std::string curlConfig(const std::vector<std::string>& headers, const std::optional<std::string>& body) {
    std::string out;
    for (const auto& header : headers) out += "header = " + curlQuote(header) + "\n";
    if (body) out += "data-raw = " + curlQuote(*body) + "\n";
    return out.empty() ? "\n" : out;
}

std::pair<int, std::string> curl(const std::string& method, const std::string& url,
                                 const std::vector<std::string>& headers,
                                 const std::optional<std::string>& body, std::stop_token stop) {
    const CurlSetup setup = CurlSetup::current();
    // "-q" must come first: it keeps curl from reading the user's ~/.curlrc,
    // which could add options, send the request elsewhere or log it.
    const std::vector<std::string> args{
        "-q", "-sS",  "--proto",  "=https", "-m", curlMaxSeconds, "-w", "\n%{http_code}",
        "-X", method, "--config", "-",      url};
    std::string config = curlConfig(headers, body);
    if (!setup.caFile.empty()) config = "cacert = " + curlQuote(setup.caFile) + "\n" + config;
    auto child = Subprocess::spawn(setup.path, args, childEnvironment(),
                                   std::filesystem::temp_directory_path().string());
    const Subprocess::Result result = child->run(config, setup.limit, stop);

    const std::string host = Hosts::hostOf(apiBase());
    if (result.stopped) throw CancellationError();
    if (result.timedOut) throw StoreError::timedOut(host);
    switch (result.status) {
        case 0:
            break;
        case 6:
            throw StoreError::cannotResolve(host);
        case 7:
            throw StoreError::offline();
        case 28:
            throw StoreError::timedOut(host);
        default: {
            const std::string error =
                Log::redact(TextTools::trimChars(UTF8::lossy(result.stderr_), " \t\r\n"));
            throw APIError(0, "Apple Ads could not be reached (curl " + std::to_string(result.status) +
                                  "): " + adstext::prefix(error, 120) + ")");
        }
    }
    return readCurlOutput(result.stdout_);
}

std::pair<int, std::string> readCurlOutput(std::string_view out) {
    std::string text = UTF8::lossy(out);
    const auto cut = text.rfind('\n');
    if (cut == std::string::npos) return {statusOf(text), ""};
    const int status = statusOf(std::string_view(text).substr(cut + 1));
    text.resize(cut);
    return {status, std::move(text)};
}

}  // namespace stillbrook::AppleAds
