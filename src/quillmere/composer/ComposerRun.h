#pragma once
// One background run of the composer that shows its progress and can be
// stopped: a store fetch or an export. Progress reports may come from any
// thread and land on the GUI thread while the run is still shown; a run that
// ends in a stop ends quietly, any other failure is one toast.
#include <exception>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>

namespace quillmere {

class ComposerState;

class ComposerRun {
public:
    using Progress = std::pair<int, int>;  // done, total

    explicit ComposerRun(ComposerState& state);

    const std::optional<Progress>& progress() const { return progress_; }
    bool running() const { return progress_.has_value(); }
    // Shows the run as started with `total` steps; the token says when it is asked to stop.
    std::stop_token begin(int total);
    // A progress report, callable from any thread.
    std::function<void(int, int)> reporter();
    // The run came back: no progress is shown (the caller announces).
    void finish() { progress_.reset(); }
    // The run failed or stopped.
    void ended(std::exception_ptr error, const std::string& context);
    // Asks the run to stop; it ends silently.
    void stop() { stop_.request_stop(); }

private:
    ComposerState& state_;
    std::optional<Progress> progress_;
    std::stop_source stop_;
};

}  // namespace quillmere
