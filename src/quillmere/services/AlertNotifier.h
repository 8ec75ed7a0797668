#pragma once
// The rank-change notifications as the window sees them: whether this
// process can show any, and how a click on one reaches the app model. The
// notes themselves are posted by the core's alert hook over the desktop's
// notification service; a click comes back through the window's listener.
//
// On this desktop there is no per-program permission to ask for: a running
// notification service means notifications show (allowed), none means they
// cannot show at all (unavailable). Denied and not-asked never occur here.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quillmere {

class AlertNotifier {
public:
    enum class Permission { allowed, denied, notAsked, unavailable };

    // Whether this process may use notifications: not in the documentation
    // snapshot mode ("--snapshot" among the arguments).
    static bool available();
    // allowed when the notification service answers, else unavailable; never
    // asks anything. Blocks up to the bus time-out: off the GUI thread.
    static Permission permission();
    // The same answer: this desktop has nothing to ask the user.
    static Permission requestPermission();

    // How a click reaches the app model (GUI thread); an earlier one is
    // replaced, an empty one drops later clicks into `pending`.
    using Open = std::function<void(std::int64_t appId, const std::string& store)>;
    static void setOpen(Open open);
    // A click (GUI thread): handed to the open callback, or kept as the one
    // pending click until there is one.
    static void clicked(std::int64_t appId, const std::string& store);
    // A click as the notification service reports it, on any thread: a
    // target of an alert ("app:7", "app:7/play") runs `before` (bringing the
    // window forward) and then clicked() on the GUI thread. False for
    // another target.
    static bool clickedLater(const std::string& target, std::function<void()> before = {});
    // The pending click, cleared.
    static std::optional<std::pair<std::int64_t, std::string>> takePending();

    // The process arguments `available` reads; tests set them.
    static void setArguments(std::vector<std::string> arguments);
};

}  // namespace quillmere
