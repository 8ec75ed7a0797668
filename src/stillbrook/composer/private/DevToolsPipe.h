#pragma once
// One headless Chromium process driven over the DevTools protocol on a pipe
// (--remote-debugging-pipe: the browser reads NUL-terminated JSON commands on
// its descriptor 3 and writes answers and events on descriptor 4).
//
// The browser runs in its own process group with a private profile folder
// (0700, named after this process's id) that is removed when the object goes
// away; when this process ends the pipe closes and the browser quits. A
// SIGTERM to this process (when nothing else handles it) ends its browsers
// first; the folders of processes that no longer run are removed when the
// next browser starts.
// Every call has a time-out: a browser that does not answer in time is
// killed, and every call in flight fails with one sentence.
#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

namespace stillbrook::devtools {

// The largest message read from the browser, a picture's base64 text
// included (the largest export size as PNG is far below it); a larger one
// ends the browser.
inline constexpr std::size_t maxBrowserMessage = 128u * 1024 * 1024;

struct LaunchOptions {
    std::string program;  // the browser executable
    bool trace = false;   // browser's own output to our standard error
    // Less than maxBrowserMessage only in tests.
    std::size_t maxMessage = maxBrowserMessage;
    // Whether the browser starts a page process ahead of each navigation.
    // Views that each keep their page on one site never need it, and it is
    // made and thrown away again after every page.
    bool spareProcess = true;
};

class DevToolsPipe {
public:
    // (method, params, sessionId) of every event; called on the reader thread,
    // which must not wait for answers there (use post()).
    using Listener = std::function<void(const std::string&, const nlohmann::json&, const std::string&)>;

    // Starts the browser. Throws the renderer's error when it cannot start.
    DevToolsPipe(const LaunchOptions& options, Listener listener);
    ~DevToolsPipe();
    DevToolsPipe(const DevToolsPipe&) = delete;
    DevToolsPipe& operator=(const DevToolsPipe&) = delete;

    // Sends one command and waits for its answer's "result". Throws the
    // renderer's error: the protocol's own message for a refused command, the
    // hang sentence after `timeout` seconds (the browser is then killed), the
    // exit sentence when the browser is gone.
    nlohmann::json call(const std::string& method, const nlohmann::json& params, const std::string& session,
                        double timeout);
    // Sends one command and does not wait; its answer is dropped.
    void post(const std::string& method, const nlohmann::json& params, const std::string& session);

    bool alive() const { return !dead_.load(); }
    pid_t pid() const { return pid_; }
    const std::filesystem::path& profile() const { return profile_; }

    // Kills the browser's process group; calls in flight fail with `reason`.
    void kill(const std::string& reason);

    static constexpr std::size_t maxMessage = maxBrowserMessage;

private:
    struct Pending {
        bool done = false;
        nlohmann::json answer;
    };

    void readLoop();
    void handle(std::string_view text);
    void markDead(const std::string& reason);
    bool writeMessage(const std::string& text, double timeout);
    void reap();

    Listener listener_;
    pid_t pid_ = -1;
    int toBrowser_ = -1;
    int fromBrowser_ = -1;
    std::filesystem::path profile_;
    std::thread reader_;
    std::mutex writeLock_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::map<long long, Pending> pending_;
    long long nextId_ = 1;
    std::size_t messageLimit_;
    std::atomic<bool> dead_{false};
    std::string deathReason_;
    bool reaped_ = false;
};

// Removes, under `folder`, the profile folders of this user's processes that
// no longer run. Answers how many were removed.
int removeStaleProfiles(const std::filesystem::path& folder);

// The folder profiles are made in: TMPDIR, else /tmp.
std::filesystem::path profileFolder();

// The first browser found: /usr/lib/chromium/chromium, then chromium,
// chromium-browser, google-chrome on PATH. Empty when none.
std::string findBrowser();

// Standard base64 (for request bodies and captured pictures).
// One message from the browser, bounded like any outside JSON (limit bytes,
// the outside depth). A picture's or a PDF's long base64 string under
// result.data is taken over whole rather than read byte by byte by the
// parser; the tree is the one the parser would make.
std::optional<nlohmann::json> readMessage(std::string_view text, std::size_t limit);

std::string base64Encode(std::string_view bytes);
std::optional<std::string> base64Decode(std::string_view text);

}  // namespace stillbrook::devtools
