#pragma once
// The window's whole reload, for a screen whose action changes more than
// its own area's model shows: it reloads the lists every screen shares,
// then the shown app. The app model is the one that does it; a screen is
// handed this, not the app model.
//
// Lives on the GUI thread.
#include <functional>
#include <optional>
#include <string>

namespace stillbrook {
class Wrenlow;
}  // namespace stillbrook

namespace quillmere {

class WholeReload {
public:
    WholeReload() = default;
    WholeReload(const WholeReload&) = delete;
    WholeReload& operator=(const WholeReload&) = delete;

    // Reloads the lists shared by every screen, then the shown app.
    virtual void reloadAll() = 0;
    // Runs a core operation on a worker, reloads everything, then shows its
    // text, or "label: <sentence>" when it threw.
    virtual void run(const std::string& label,
                     std::function<std::optional<std::string>(stillbrook::Wrenlow&)> operation) = 0;

protected:
    ~WholeReload() = default;
};

}  // namespace quillmere
