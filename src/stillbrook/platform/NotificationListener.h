#pragma once
// Notifications whose clicks come back. The notification service reports a
// click as a signal to the bus connection that posted the notification, so
// only a process that keeps its connection open hears it: the window
// process posts through one of these and opens the clicked app, where the
// desktop has no way of its own to deliver a click to the application by
// its id (notifyApplication in Notifier.h). Processes that end after
// posting (the background check, an MCP server) post with
// notifyApplication: their clicks reach the window through the bus where
// the desktop delivers them so, and are lost elsewhere.
#include <functional>
#include <memory>
#include <string>

#include "stillbrook/platform/Notifier.h"

namespace stillbrook::platform {

class NotificationListener {
public:
    // Gets the openTarget of a clicked notification ("app:7"). Runs on the
    // listener's own thread.
    using Opened = std::function<void(const std::string& openTarget)>;

    // Connects to the session bus; without one, available() is false and
    // post() shows nothing.
    NotificationListener();
    ~NotificationListener();
    NotificationListener(const NotificationListener&) = delete;
    NotificationListener& operator=(const NotificationListener&) = delete;

    bool available() const;
    // Replaces the click handler; an empty one drops clicks. Returns once a
    // click being handled is done, so the old handler is not called after.
    void onOpen(Opened opened);
    // Posts like notify(), over the lasting connection. Any thread.
    NotifyOutcome post(const DesktopNotification& notification);

    // The most notifications whose clicks are remembered; older ones are
    // forgotten first.
    static constexpr std::size_t remembered = 256;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace stillbrook::platform
