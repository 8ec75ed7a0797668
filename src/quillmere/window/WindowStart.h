#pragma once
// Starts the window process once start-up has settled its inputs.
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "stillbrook/db/DataHome.h"

namespace stillbrook {
class SecretStore;
class Wrenlow;
struct AlertNote;
}  // namespace stillbrook

namespace quillmere {

struct WindowLaunch {
    std::string dbPath;
    std::shared_ptr<stillbrook::SecretStore> secrets;
    std::optional<std::int64_t> launchApp{};
    std::optional<std::string> launchTab{};
    // A notification's click this window was started to take ("app:7/play"
    // and the database), handed on by a window on another database.
    std::optional<std::string> launchClick{};
    // How the data-folder move at start-up ended; a move that did not finish
    // shows a one-time note.
    stillbrook::DataHome::Outcome dataMove = stillbrook::DataHome::Outcome::nothingToMove();
    // Started with no argument at all, as the session bus starts the program
    // for a call to the application (a click on a notification, the
    // launcher), rather than asked for a database or an app.
    bool plainStart = false;
};

// The note the window shows for a data-folder move, if any.
std::optional<std::string> dataNoteFor(const stillbrook::DataHome::Outcome& outcome);

// The app a clicked notification asks to show: its open target is "app:"
// and the app's id; none for anything else.
std::optional<std::int64_t> appToOpen(const std::string& openTarget);

// What a start asks its window to open: "app:" and the id given with --app.
std::vector<std::string> openTargets(const WindowLaunch& launch);

// The arguments that start a window on the click's database to take the
// click there: its app, its tab and the click itself.
std::vector<std::string> clickStartArguments(const std::string& target);

// The click a started window takes: `launchClick` when it is a notification's
// target about this window's own database; none otherwise.
std::optional<std::string> clickToTake(const WindowLaunch& launch);

// The informative text of the alert for a database that cannot be opened:
// one plain sentence for the error (never SQLite's words or statement), for
// a damaged file followed by the way to put the newest backup in its place
// when there is one, an empty line and the path.
std::string cannotOpenText(std::exception_ptr error, const std::string& dbPath);

// The window's facade, opened as every process of the program opens its
// own, on a worker while the GUI thread's event loop runs (an update of an
// older file is said in a small window), with rank-change notes going to
// `alertSink` (none: not shown). Throws the error of opening the database.
std::shared_ptr<stillbrook::Wrenlow> windowCore(
    const WindowLaunch& launch, std::function<bool(const stillbrook::AlertNote&)> alertSink = {});

// Opens the facade (a database that cannot be opened ends in an alert and
// status 1), builds the model and the main window, runs the event loop and
// returns its status.
int runWindow(const WindowLaunch& launch);

}  // namespace quillmere
