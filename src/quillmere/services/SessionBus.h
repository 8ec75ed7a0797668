#pragma once
// A connection of the window process's own to the session bus, with a thread
// that runs its callbacks: method calls and signals registered through
// onThread() are handled there, never on the GUI thread, and never wait for
// a loop the GUI has not started yet. Closing it gives up any name it owns.
#include <gio/gio.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "stillbrook/platform/GErrorText.h"

namespace quillmere {

class SessionBus {
public:
    // A new connection, or null with the reason (no session bus).
    static std::unique_ptr<SessionBus> connect(std::string& reason);
    ~SessionBus();
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;

    GDBusConnection* connection() const { return bus_; }
    // Runs `registration` with the bus thread's context as the thread's
    // default, so the callbacks it registers run on the bus thread: here
    // before start(), on the bus thread (waiting for it) after.
    void onThread(const std::function<void()>& registration);
    // Starts the bus thread; callbacks registered before wait until then.
    void start();

private:
    SessionBus() = default;
    GDBusConnection* bus_ = nullptr;
    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    std::thread thread_;
};

// The error's message, freeing it.
using stillbrook::platform::takeErrorText;

}  // namespace quillmere
