#pragma once
// What the window says back: the toast every screen's header shows and the
// job list beside it (StatusState.h). A model that tells the user something
// is built from this, not from the whole app model.
//
// Lives on the GUI thread.
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "quillmere/model/StatusState.h"
#include "stillbrook/model/Job.h"

namespace quillmere {

class Feedback {
public:
    Feedback() = default;
    Feedback(const Feedback&) = delete;
    Feedback& operator=(const Feedback&) = delete;

    StatusState& status() { return status_; }
    const std::vector<stillbrook::Job>& jobs() const { return status_.jobs(); }
    const std::optional<std::string>& toast() const { return status_.toast(); }
    // Shows the text for as long as it takes to read (StatusState::toastMillis)
    // unless a newer text replaces it.
    void flash(const std::string& text);
    // Shows an error's plain sentence, after "context: " when a context is given.
    void fail(std::exception_ptr error, const std::optional<std::string>& context = std::nullopt);
    // Shows a sentence that must not be lost to the next toast: a text shown
    // while it still shows is joined to it rather than replacing it.
    void flashKept(const std::string& sentence);

private:
    StatusState status_;
    // The kept sentence (and what was joined to it), while its toast shows.
    std::optional<std::string> kept_;
};

}  // namespace quillmere
