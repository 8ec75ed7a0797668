#pragma once
// Starts the window process once start-up has settled its inputs.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace stillbrook {
class SecretStore;
}

namespace quillmere {

struct WindowLaunch {
    std::string dbPath;
    std::shared_ptr<stillbrook::SecretStore> secrets;
    std::optional<std::int64_t> launchApp;
    std::optional<std::string> launchTab;
    // The one-time note of a data-folder move that did not finish.
    std::optional<std::string> dataNote;
    std::string executable;
    // For the window test: write a screenshot there after the first frame and quit.
    std::optional<std::string> screenshot;
};

// Opens the facade (a database that cannot be opened ends in an alert and
// status 1), builds the model and the main window, runs the event loop and
// returns its status.
int runWindow(int argc, char** argv, const WindowLaunch& launch);

}  // namespace quillmere
