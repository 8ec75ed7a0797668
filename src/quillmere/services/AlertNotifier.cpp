/*
 * Brings a click on a notification to the app model on the GUI thread. clickedLater() may be
 * called on another thread and queues the click; clicked() then hands it to the callback, or keeps
 * it until takePending() collects it. The click state has no lock and belongs to the GUI thread,
 * while the arguments set by hand have a mutex.
 */
#include "quillmere/services/AlertNotifier.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <algorithm>
#include <mutex>

#include "stillbrook/alerts/DesktopAlerts.h"
#include "stillbrook/platform/Notifier.h"

namespace quillmere {

namespace {

struct Clicks {
    AlertNotifier::Open open;
    std::optional<std::pair<std::int64_t, std::string>> pending;
};

Clicks& clicks() {
    static Clicks state;
    return state;
}

std::mutex argumentsMutex;
std::optional<std::vector<std::string>>& givenArguments() {
    static std::optional<std::vector<std::string>> given;
    return given;
}

std::vector<std::string> arguments() {
    {
        std::lock_guard lock(argumentsMutex);
        // A list that was set wins even when empty, since the test is whether there is one, not
        // what it holds.
        if (givenArguments()) return *givenArguments();
    }
    std::vector<std::string> out;
    if (QCoreApplication::instance()) {
        for (const QString& argument : QCoreApplication::arguments()) out.push_back(argument.toStdString());
    }
    return out;
}

}  // namespace

bool AlertNotifier::available() {
    const auto args = arguments();
    return std::find(args.begin(), args.end(), "--snapshot") == args.end();
}

AlertNotifier::Permission AlertNotifier::permission() {
    // In snapshot mode the notification service is not asked at all.
    if (!available()) return Permission::unavailable;
    return stillbrook::platform::notificationServiceAnswers() ? Permission::allowed : Permission::unavailable;
}

AlertNotifier::Permission AlertNotifier::requestPermission() {
    return permission();
}

void AlertNotifier::setOpen(Open open) {
    clicks().open = std::move(open);
}

void AlertNotifier::clicked(std::int64_t appId, const std::string& store) {
    if (clicks().open) {
        clicks().open(appId, store);
    } else {
        // A second click before there is a callback replaces the first.
        clicks().pending = std::make_pair(appId, store);
    }
}

bool AlertNotifier::clickedLater(const std::string& target, std::function<void()> before) {
    auto alert = stillbrook::DesktopAlerts::parseTarget(target);
    if (!alert || !QCoreApplication::instance()) return false;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [alert = *alert, before = std::move(before)] {
            if (before) before();
            clicked(alert.appId, alert.store);
        },
        Qt::QueuedConnection);
    // True means queued, not yet handled.
    return true;
}

std::optional<std::pair<std::int64_t, std::string>> AlertNotifier::takePending() {
    auto pending = std::move(clicks().pending);
    // Moving out of an optional leaves it holding a value, so the reset is what clears it.
    clicks().pending.reset();
    return pending;
}

void AlertNotifier::setArguments(std::vector<std::string> arguments) {
    std::lock_guard lock(argumentsMutex);
    givenArguments() = std::move(arguments);
}

}  // namespace quillmere
