#pragma once
// Signing in to the user's Apple Ads account through the sign-in window, as
// the settings reach it. The window itself lives in its own library (it
// needs Qt WebEngine); the program installs it when the window starts, so
// command-line modes and the tests of the rest never start a web engine.
// Without an installed window, signing in says so and does nothing.
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <variant>

#include "stillbrook/searchads/AppleAdsWeb.h"

namespace stillbrook {
class Wrenlow;
}

namespace quillmere {

class Feedback;
class Handover;
class WholeReload;

namespace AppleAdsSignIn {

// What a sign-in window ended with: none when it closed without a stored
// session, else the stored session or the error of storing it.
using Result = std::optional<std::variant<stillbrook::AppleAdsWebSession, std::exception_ptr>>;
using Done = std::function<void(Result)>;

struct Window {
    // Opens the window, or brings the open one forward (whose callback stays).
    std::function<void(stillbrook::Wrenlow&, Done)> open;
    // Closes an open window without a result and lets go of the web data.
    std::function<void()> close;
};

// The window the program installed; empty until then.
Window& installed();

// The sign-in window's own web data: a folder outside the data folder, only
// the user may enter (0700); created on first use.
std::filesystem::path profileFolder();

// Opens the sign-in window for the hand-over's facade; a stored session
// reloads everything and toasts, an error toasts its sentence. Nothing in
// snapshot mode.
void signIn(Feedback& feedback, Handover& handover, WholeReload& reload);
// Deletes the stored session on a worker, then closes an open window and
// wipes the window's web data; toasts the outcome. A session that stays
// (the secret store's error) leaves the window and its data as they are.
void signOut(Feedback& feedback, Handover& handover, WholeReload& reload);

// The deletion and wipe of signOut, on the calling thread (never the GUI
// thread), with no window to close. Throws the secret store's error (then
// nothing else is done) or the folder's.
void forget(stillbrook::Wrenlow& core);

}  // namespace AppleAdsSignIn
}  // namespace quillmere
