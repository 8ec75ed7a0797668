#pragma once
// The window process on the session bus: it owns the application's
// well-known name and answers org.freedesktop.Application, so that a second
// start on the same database, the desktop's launcher and a notification
// clicked after the background check has ended all reach the one running
// window (the bus starts it first when none runs). A window on another
// database owns a name of that database's own instead (`nameFor`), where a
// second start on its database and a click handed on find it, and waits in
// line for the application's name, which passes to it when the owner closes.
// Without a session bus the window simply runs on its own.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillmere {

class SessionBus;

// The application id: the bus name, the desktop entry's name and the
// window class.
inline constexpr const char* applicationId = "app.tessarine.Tessarine";
inline constexpr const char* applicationPath = "/app/tessarine/Tessarine";
// The platform-data key that carries the database of the start that asks;
// a window on another database turns the request down.
inline constexpr const char* databaseKey = "x-tessarine-db";

class AppBus {
public:
    // One request to the running window: bring it forward, and show the
    // tracked app of each target ("app:7"); targets it does not know are
    // dropped by the receiver.
    struct Request {
        std::vector<std::string> targets;
        // Asked as the "open" action: the desktop's delivery of a click on
        // a notification posted for this application (by whichever
        // process), rather than another start or the launcher.
        bool clicked = false;
        // The desktop's focus token of the start that asks ("activation-token"
        // on Wayland, "desktop-startup-id" on X11), which lets the running
        // window raise itself rather than the desktop saying it is ready;
        // empty without one.
        std::string activationToken;
        std::string startupId;
    };
    using Handler = std::function<void(const Request&)>;

    enum class Outcome {
        owner,      // this process owns the name and answers requests
        forwarded,  // another window on the same database took the request
        alone,      // no bus, or the owner serves another database: run without the name
                    // (holding the database's own name where the bus gives it, and
                    // next in line for the application's)
    };

    // Owns the name, or hands the request to its owner. `targets` is what
    // this start asks to open.
    static std::unique_ptr<AppBus> start(const std::string& dbPath, const std::vector<std::string>& targets);
    ~AppBus();
    AppBus(const AppBus&) = delete;
    AppBus& operator=(const AppBus&) = delete;

    Outcome outcome() const { return outcome_; }
    // Why the process runs alone, or what the owner said; empty otherwise.
    const std::string& detail() const { return detail_; }
    // Sets where requests go (called on the bus thread); requests that came
    // before are handed over at once, in order. An empty handler holds them.
    void onRequest(Handler handler);

    // The window's connection to the session bus, for its other listeners;
    // null without a bus.
    SessionBus* bus() const;

    // Hands a click on a notification about another database to the window
    // open on it, as the "open" action with the same target; false when no
    // window on that database answers (nothing was handed on). Blocks up to
    // the bus time-out: off the GUI thread.
    bool handOn(const std::string& dbPath, const std::string& target);

    // The bus name of the window on this database that does not own the
    // application's name: the same for every spelling of the path.
    static std::string nameFor(const std::string& dbPath);

    // The most targets read from one request; the rest are dropped.
    static constexpr std::size_t maxTargets = 16;
    // The longest focus token read from a request; a longer one is dropped.
    static constexpr std::size_t maxTokenLength = 512;

private:
    AppBus() = default;
    struct State;
    std::unique_ptr<State> state_;
    Outcome outcome_ = Outcome::alone;
    std::string detail_;
};

// Whether two database paths name the same file: the same path, two
// spellings of one place (symbolic links, "." and ".."), or two paths that
// reach one existing file (device and inode) of one name. Two names of a
// file with more than one (hard links) are not: such a file is refused as
// it opens.
bool sameDatabase(const std::string& a, const std::string& b);

}  // namespace quillmere
