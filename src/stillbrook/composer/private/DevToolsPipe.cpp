#include "stillbrook/composer/private/DevToolsPipe.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <limits>
#include <mutex>
#include <vector>

#include <openssl/evp.h>

#include "stillbrook/composer/ComposerRenderer.h"
#include "stillbrook/composerbase/ComposerAssets.h"
#include "stillbrook/model/JSON.h"

extern char** environ;

namespace stillbrook::devtools {

namespace fs = std::filesystem;
using RenderError = ComposerRenderer::RenderError;

namespace {

constexpr const char* hungSentence =
    "The page renderer stopped responding and was restarted; nothing was drawn.";
constexpr const char* exitSentence = "The page renderer quit unexpectedly; nothing was drawn.";

bool executable(const std::string& path) {
    return !path.empty() && ::access(path.c_str(), X_OK) == 0;
}

constexpr std::string_view profilePrefix = "tessarine-browser-";

fs::path makeProfile() {
    // The process id in the name tells a later start whose folder it is.
    std::string pattern =
        (profileFolder() / (std::string(profilePrefix) + std::to_string(::getpid()) + "-XXXXXX")).string();
    // mkdtemp makes the folder readable by its owner only (0700).
    if (!::mkdtemp(pattern.data())) throw RenderError("The page renderer could not make its private folder.");
    return pattern;
}

// Process groups of the running browsers, for the SIGTERM handler, which may
// only read lock-free atomics.
constexpr int maxBrowsers = 32;
std::atomic<pid_t> runningBrowsers[maxBrowsers];

void rememberBrowser(pid_t pid) {
    for (auto& slot : runningBrowsers) {
        pid_t empty = 0;
        if (slot.compare_exchange_strong(empty, pid)) return;
    }
}

void forgetBrowser(pid_t pid) {
    for (auto& slot : runningBrowsers) {
        pid_t expected = pid;
        if (slot.compare_exchange_strong(expected, 0)) return;
    }
}

extern "C" void endBrowsersOnTerm(int signal) {
    for (auto& slot : runningBrowsers)
        if (const pid_t pid = slot.load(); pid > 0) ::kill(-pid, SIGKILL);
    // Then end as SIGTERM would have ended the process.
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

// A browser outlives a killed program unless someone ends it: on SIGTERM this
// process ends its browsers, unless the program handles SIGTERM itself.
void endBrowsersOnTermOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction current {};
        if (::sigaction(SIGTERM, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) return;
        struct sigaction action {};
        action.sa_handler = endBrowsersOnTerm;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESETHAND;
        ::sigaction(SIGTERM, &action, nullptr);
    });
}

std::vector<std::string> browserArguments(const LaunchOptions& options, const fs::path& profile) {
    std::string disabled =
        "--disable-features=Translate,MediaRouter,OptimizationHints,AutofillServerCommunication";
    if (!options.spareProcess) disabled += ",SpareRendererForSitePerProcess";
    std::vector<std::string> args{
        options.program,
        "--headless",
        "--disable-gpu",
        "--disable-background-networking",
        "--disable-component-update",
        "--disable-sync",
        "--no-first-run",
        "--no-default-browser-check",
        "--disable-extensions",
        "--disable-default-apps",
        "--disable-breakpad",
        "--disable-crash-reporter",
        "--mute-audio",
        "--hide-scrollbars",
        // Both views draw at once: neither may be treated as a hidden tab.
        "--disable-renderer-backgrounding",
        "--disable-background-timer-throttling",
        "--disable-backgrounding-occluded-windows",
        "--force-color-profile=srgb",
        // The renderer keeps no passwords: its own plain store, so it never
        // asks the desktop's keyring (a prompt to make one on a fresh profile).
        "--password-store=basic",
        disabled,
        // A second net behind the request interception: no name resolves.
        "--host-resolver-rules=MAP * ~NOTFOUND",
        "--remote-debugging-pipe",
        "--user-data-dir=" + profile.string(),
        "about:blank",
    };
    // Chromium's sandbox refuses to run as root; as any other user it stays on.
    if (::geteuid() == 0) args.insert(args.begin() + 1, "--no-sandbox");
    return args;
}

std::vector<std::string> browserEnvironment(const fs::path& profile) {
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) {
        std::string_view kv(*e);
        if (kv.rfind("XDG_CONFIG_HOME=", 0) == 0 || kv.rfind("XDG_CACHE_HOME=", 0) == 0 ||
            kv.rfind("FONTCONFIG_FILE=", 0) == 0 || kv.rfind("DBUS_SESSION_BUS_ADDRESS=", 0) == 0 ||
            kv.rfind("AT_SPI_BUS_ADDRESS=", 0) == 0 || kv.rfind("ACCESSIBILITY_ENABLED=", 0) == 0 ||
            kv.rfind("DISPLAY=", 0) == 0 || kv.rfind("WAYLAND_DISPLAY=", 0) == 0)
            continue;
        env.emplace_back(kv);
    }
    // Whatever the browser writes besides its profile stays in the private folder.
    env.push_back("XDG_CONFIG_HOME=" + (profile / "config").string());
    env.push_back("XDG_CACHE_HOME=" + (profile / "cache").string());
    // Nothing the renderer does needs the user's session bus, and through it
    // a browser reaches the keyring and other desktop services: it gets none.
    env.push_back("DBUS_SESSION_BUS_ADDRESS=disabled:");
    // Nor the user's accessibility bus: a screen reader would hear the
    // hidden page as a window of a browser of its own. Chromium finds that
    // bus through its own variable or the X root window (a headless browser
    // needs no display), and its accessibility stays off, whatever the
    // desktop asks, only by ACCESSIBILITY_ENABLED=0; ATK's NO_AT_BRIDGE and
    // its renderer-accessibility switch leave it on.
    env.push_back("ACCESSIBILITY_ENABLED=0");
    // The composer's font configuration maps the families templates may name
    // to installed faces; without it the system's own applies.
    if (const auto fonts = ComposerAssets::url("fonts.conf"))
        env.push_back("FONTCONFIG_FILE=" + fonts->string());
    return env;
}

std::vector<char*> pointers(std::vector<std::string>& items) {
    std::vector<char*> out;
    for (auto& s : items) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

}  // namespace

namespace {

// Strings in the tree equal to the text, at any depth.
int countStrings(const nlohmann::json& tree, const std::string& text) {
    if (tree.is_string()) return tree.get_ref<const std::string&>() == text ? 1 : 0;
    int n = 0;
    if (tree.is_structured())
        for (const auto& item : tree) n += countStrings(item, text);
    return n;
}

}  // namespace

// A picture or a PDF arrives as one long base64 string under result.data.
// The JSON parser reads a string byte by byte, which on this one reader
// thread takes longer than a page's drawing, and every view's answers wait
// behind it. A long string without escapes is cut out (a marker in its
// place), the rest parsed as usual, and the string put back whole where the
// marker stands, when that is result.data and nowhere else.
std::optional<nlohmann::json> readMessage(std::string_view text, std::size_t limit) {
    constexpr std::string_view key = "\"data\":\"";
    constexpr std::string_view marker = "\\u0001cut";  // the JSON text of the marker
    constexpr std::size_t longValue = 64 * 1024;
    if (text.size() <= limit && text.size() > longValue) {
        const auto at = text.find(key);
        const std::size_t from = at == std::string_view::npos ? 0 : at + key.size();
        const auto to = at == std::string_view::npos ? std::string_view::npos : text.find('"', from);
        if (to != std::string_view::npos && to - from > longValue) {
            const std::string_view value = text.substr(from, to - from);
            // Printable ASCII without a backslash: the bytes are the string.
            const bool plain = std::all_of(value.begin(), value.end(),
                                           [](char c) { return c >= 0x20 && c < 0x7f && c != '\\'; });
            if (plain) {
                std::string rest;
                rest.reserve(text.size() - value.size() + marker.size());
                rest.append(text.substr(0, from)).append(marker).append(text.substr(to));
                auto message = JSON::parseOutside(rest, JSON::outsideMaxDepth, limit);
                const std::string placed = std::string(1, '\x01') + "cut";
                if (message && message->is_object() && countStrings(*message, placed) == 1) {
                    auto result = message->find("result");
                    if (result != message->end() && result->is_object()) {
                        auto data = result->find("data");
                        if (data != result->end() && data->is_string() &&
                            data->get_ref<const std::string&>() == placed) {
                            *data = std::string(value);
                            return message;
                        }
                    }
                }
                // The long string stood elsewhere: the whole text is read as usual.
            }
        }
    }
    return JSON::parseOutside(text, JSON::outsideMaxDepth, limit);
}

fs::path profileFolder() {
    const char* tmp = std::getenv("TMPDIR");
    return tmp && *tmp ? fs::path(tmp) : fs::path("/tmp");
}

int removeStaleProfiles(const fs::path& folder) {
    int removed = 0;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!name.starts_with(profilePrefix)) continue;
        const std::string rest = name.substr(profilePrefix.size());
        const auto dash = rest.find('-');
        if (dash == 0 || dash == std::string::npos || rest.find_first_not_of("0123456789") != dash) continue;
        const long long id = std::strtoll(rest.substr(0, dash).c_str(), nullptr, 10);
        if (id <= 0 || id > std::numeric_limits<pid_t>::max() || id == ::getpid()) continue;
        // Only a process that is gone: a running one (even another user's)
        // answers the probe or refuses it.
        if (::kill(static_cast<pid_t>(id), 0) == 0 || errno != ESRCH) continue;
        struct stat info {};
        if (::lstat(it->path().c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
            continue;
        std::error_code ignored;
        if (fs::remove_all(it->path(), ignored) > 0 && !ignored) ++removed;
    }
    return removed;
}

std::string findBrowser() {
    if (executable("/usr/lib/chromium/chromium")) return "/usr/lib/chromium/chromium";
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    for (const char* name : {"chromium", "chromium-browser", "google-chrome"}) {
        std::size_t start = 0;
        while (start <= dirs.size()) {
            std::size_t end = dirs.find(':', start);
            if (end == std::string::npos) end = dirs.size();
            const std::string candidate = dirs.substr(start, end - start) + "/" + name;
            if (end > start && executable(candidate)) return candidate;
            start = end + 1;
        }
    }
    return {};
}

std::string base64Encode(std::string_view bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3), '\0');
    const int n =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(std::max(n, 0)));
    return out;
}

std::optional<std::string> base64Decode(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::string out(3 * (text.size() / 4), '\0');
    const int n =
        EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (n < 0) return std::nullopt;
    std::size_t size = static_cast<std::size_t>(n);
    // EVP_DecodeBlock counts the padding as zero bytes.
    if (!text.empty() && text.back() == '=') --size;
    if (text.size() >= 2 && text[text.size() - 2] == '=') --size;
    out.resize(size);
    return out;
}

DevToolsPipe::DevToolsPipe(const LaunchOptions& options, Listener listener)
    : listener_(std::move(listener)), messageLimit_(options.maxMessage) {
    if (!executable(options.program))
        throw RenderError("The page renderer needs Chromium, which is not installed.");
    // A browser that dies while we write must give EPIPE, not end the program.
    ::signal(SIGPIPE, SIG_IGN);
    endBrowsersOnTermOnce();
    removeStaleProfiles(profileFolder());
    profile_ = makeProfile();
    int toChild[2], fromChild[2];
    if (::pipe2(toChild, O_CLOEXEC) != 0) {
        fs::remove_all(profile_);
        throw RenderError("The page renderer could not start (no pipes).");
    }
    if (::pipe2(fromChild, O_CLOEXEC) != 0) {
        ::close(toChild[0]);
        ::close(toChild[1]);
        fs::remove_all(profile_);
        throw RenderError("The page renderer could not start (no pipes).");
    }
    auto args = browserArguments(options, profile_);
    if (options.trace) args.insert(args.begin() + 1, "--enable-logging=stderr");
    auto env = browserEnvironment(profile_);
    auto argv = pointers(args);
    auto envp = pointers(env);
    const int devnull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only async-signal-safe calls until exec.
        ::setpgid(0, 0);
        ::dup2(devnull, 0);
        ::dup2(devnull, 1);
        if (!options.trace) ::dup2(devnull, 2);
        // Through high numbers first: a pipe end may already sit on 3 or 4.
        const int in = ::fcntl(toChild[0], F_DUPFD, 10);
        const int out = ::fcntl(fromChild[1], F_DUPFD, 10);
        ::dup2(in, 3);
        ::dup2(out, 4);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(devnull);
    ::close(toChild[0]);
    ::close(fromChild[1]);
    if (pid < 0) {
        ::close(toChild[1]);
        ::close(fromChild[0]);
        fs::remove_all(profile_);
        throw RenderError("The page renderer could not start.");
    }
    pid_ = pid;
    ::setpgid(pid, pid);
    rememberBrowser(pid);
    toBrowser_ = toChild[1];
    fromBrowser_ = fromChild[0];
    ::fcntl(toBrowser_, F_SETFL, ::fcntl(toBrowser_, F_GETFL) | O_NONBLOCK);
    reader_ = std::thread([this] { readLoop(); });
}

DevToolsPipe::~DevToolsPipe() {
    if (alive()) {
        // A polite close first, so the browser tidies its profile; then force.
        try {
            call("Browser.close", nlohmann::json::object(), "", 3);
        } catch (...) {
            // The browser is made to quit just below; a refused polite close loses nothing.
        }
    }
    reap();
    if (reader_.joinable()) reader_.join();
    ::close(toBrowser_);
    ::close(fromBrowser_);
    // Helpers of the browser may still be finishing a write into the folder.
    for (int attempt = 0; attempt < 20; ++attempt) {
        std::error_code ec;
        fs::remove_all(profile_, ec);
        if (!ec && !fs::exists(profile_, ec)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

void DevToolsPipe::reap() {
    {
        std::lock_guard guard(lock_);
        if (reaped_) return;
        reaped_ = true;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    int status = 0;
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(-pid_, SIGKILL);
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Helpers of the browser left in its group go with it.
    ::kill(-pid_, SIGKILL);
    forgetBrowser(pid_);
    markDead(exitSentence);
}

void DevToolsPipe::kill(const std::string& reason) {
    markDead(reason);
    ::kill(-pid_, SIGKILL);
    ::kill(pid_, SIGKILL);
}

void DevToolsPipe::markDead(const std::string& reason) {
    std::lock_guard guard(lock_);
    if (!dead_.load()) {
        deathReason_ = reason;
        dead_ = true;
    }
    changed_.notify_all();
}

bool DevToolsPipe::writeMessage(const std::string& text, double timeout) {
    std::lock_guard guard(writeLock_);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout);
    std::size_t at = 0;
    const std::string framed = text + '\0';
    while (at < framed.size()) {
        const ssize_t n = ::write(toBrowser_, framed.data() + at, framed.size() - at);
        if (n > 0) {
            at += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || dead_.load()) return false;
        pollfd p{toBrowser_, POLLOUT, 0};
        ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 200)));
    }
    return true;
}

nlohmann::json DevToolsPipe::call(const std::string& method, const nlohmann::json& params,
                                  const std::string& session, double timeout) {
    long long id;
    {
        std::lock_guard guard(lock_);
        if (dead_.load()) throw RenderError(deathReason_);
        id = nextId_++;
        pending_[id] = Pending{};
    }
    nlohmann::json message{{"id", id}, {"method", method}, {"params", params}};
    if (!session.empty()) message["sessionId"] = session;
    const bool sent = writeMessage(JSON::write(message), timeout);
    std::unique_lock guard(lock_);
    if (!sent && !dead_.load()) {
        pending_.erase(id);
        guard.unlock();
        kill(hungSentence);
        throw RenderError(hungSentence);
    }
    const bool answered = changed_.wait_for(guard, std::chrono::duration<double>(timeout),
                                            [&] { return pending_[id].done || dead_.load(); });
    Pending result = std::move(pending_[id]);
    pending_.erase(id);
    if (!result.done) {
        const std::string reason = answered ? deathReason_ : std::string(hungSentence);
        guard.unlock();
        if (!answered) kill(hungSentence);
        throw RenderError(reason);
    }
    guard.unlock();
    if (auto e = result.answer.find("error"); e != result.answer.end()) {
        std::string text = method + " failed";
        if (e->is_object() && e->contains("message") && (*e)["message"].is_string())
            text = (*e)["message"].get<std::string>();
        throw RenderError(text);
    }
    auto r = result.answer.find("result");
    // Moved out, not copied: a picture's answer is megabytes long.
    return r != result.answer.end() ? std::move(*r) : nlohmann::json::object();
}

void DevToolsPipe::post(const std::string& method, const nlohmann::json& params, const std::string& session) {
    long long id;
    {
        std::lock_guard guard(lock_);
        if (dead_.load()) return;
        id = nextId_++;
    }
    nlohmann::json message{{"id", id}, {"method", method}, {"params", params}};
    if (!session.empty()) message["sessionId"] = session;
    if (!writeMessage(JSON::write(message), 10)) kill(hungSentence);
}

void DevToolsPipe::readLoop() {
    std::string buffer;
    std::vector<char> chunk(1 << 16);
    while (true) {
        const ssize_t n = ::read(fromBrowser_, chunk.data(), chunk.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ComposerRenderer::dbg("devtools: browser closed its pipe (" + std::to_string(n) + ")");
            break;
        }
        std::size_t scanFrom = buffer.size();
        buffer.append(chunk.data(), static_cast<std::size_t>(n));
        std::size_t start = 0;
        bool tooLarge = false;
        for (std::size_t end = buffer.find('\0', scanFrom); end != std::string::npos;
             end = buffer.find('\0', start)) {
            if (end - start > messageLimit_) {
                tooLarge = true;
                break;
            }
            handle(std::string_view(buffer).substr(start, end - start));
            start = end + 1;
        }
        buffer.erase(0, start);
        // An unfinished message already past the limit is not waited for.
        if (tooLarge || buffer.size() > messageLimit_) {
            kill("The page renderer sent a message too large to read; nothing was drawn.");
            break;
        }
    }
    markDead(exitSentence);
}

void DevToolsPipe::handle(std::string_view text) {
    auto message = readMessage(text, messageLimit_);
    if (!message || !message->is_object()) return;
    if (auto id = message->find("id"); id != message->end() && id->is_number_integer()) {
        std::lock_guard guard(lock_);
        auto it = pending_.find(id->get<long long>());
        if (it != pending_.end()) {
            it->second.done = true;
            it->second.answer = std::move(*message);
            changed_.notify_all();
        }
        return;
    }
    auto method = message->find("method");
    if (method == message->end() || !method->is_string() || !listener_) return;
    const auto params = message->contains("params") ? (*message)["params"] : nlohmann::json::object();
    std::string session;
    if (auto s = message->find("sessionId"); s != message->end() && s->is_string())
        session = s->get<std::string>();
    try {
        listener_(method->get<std::string>(), params, session);
    } catch (...) {
        // A listener's failure must not end the reader.
    }
}

}  // namespace stillbrook::devtools
