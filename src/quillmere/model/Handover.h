#pragma once
// The work hand-over: how a model of the window reaches the core facade.
// The work runs on a worker of the window's work pool and its result is
// handed back on the GUI thread while the hand-over lives; a model that
// reads or writes through the core is built from this, not from the whole
// app model. The templates are defined in Background.h.
//
// Lives on the GUI thread.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace stillbrook {
class Wrenlow;
}  // namespace stillbrook

namespace quillmere {

class Feedback;

class Handover {
public:
    // Outside snapshot mode the work started before the window has made its
    // first reads waits for them (firstReadsDone).
    Handover(std::shared_ptr<stillbrook::Wrenlow> wrenlow, bool snapshotMode, Feedback& feedback);
    Handover(const Handover&) = delete;
    Handover& operator=(const Handover&) = delete;
    ~Handover();

    stillbrook::Wrenlow& wrenlow() const { return *wrenlow_; }
    // The facade shared, for screen reads on a worker that may outlive the model.
    std::shared_ptr<stillbrook::Wrenlow> sharedWrenlow() const { return wrenlow_; }
    bool snapshotMode() const { return snapshotMode_; }
    // The folder of the open database, where the composer keeps its files.
    const std::filesystem::path& dataDir() const;

    // Runs `work(wrenlow)` on a worker and hands `done` its result on the
    // GUI thread while the hand-over exists, or the work's exception as a
    // variant when `done` takes one (Background.h); an exception `done`
    // does not take is shown (after "failContext: " when one is given).
    template <typename Work, typename Done>
    void inBackground(Work work, Done done, std::optional<std::string> failContext = std::nullopt);
    // The same for work nobody waits on (reads for a screen, detection, the
    // policy, the look-ahead): it does not count as busy, an exception
    // `done` does not take is dropped, and a higher pool priority runs first.
    template <typename Work, typename Done>
    void readQuietly(Work work, Done done, int priority = 0);
    // True while a background call has not reported back.
    bool busy() const { return pending_ > 0; }
    // The main window has made the reads of the database its first frame
    // shows: the background work started since the hand-over was made (the
    // first load, judging, the listing read) begins now. Without a window it
    // begins once the event loop runs.
    void firstReadsDone();

protected:
    // From now on no result is handed back: its owner is going.
    void retire() { *alive_ = false; }

private:
    template <typename Work, typename Done>
    void launch(Work work, Done done, std::optional<std::string> failContext, bool counted, int priority = 0);
    // A large app's first load keeps a worker and the disk busy for hundreds
    // of milliseconds (its reads go through connections of their own, and
    // its writes through the one write connection): the window's build,
    // which reads on the GUI thread, would wait behind it. So the work
    // started before the window has read waits here until then.
    void startWork(std::function<void()> job, int priority);

    std::shared_ptr<stillbrook::Wrenlow> wrenlow_;
    const bool snapshotMode_;
    Feedback& feedback_;
    bool holdingWork_ = false;
    std::vector<std::function<void()>> heldWork_;
    int pending_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quillmere
