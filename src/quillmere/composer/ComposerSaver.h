#pragma once
// How the composer's set is written: 0.4 s after the last edit (one
// single-shot timer) on a save worker of one thread, so that saves land in
// the order made; at once for shots and screens; and, on the GUI thread, when
// the state goes away or the application quits, so that no edit is lost.
#include <QThreadPool>
#include <QTimer>

namespace quillmere {

class ComposerState;

class ComposerSaver {
public:
    static constexpr int saveDelayMs = 400;

    explicit ComposerSaver(ComposerState& state);

    // Writes the set at once, on the GUI thread, after a background save that
    // still runs: for quitting, when no event loop is left to take a
    // worker's answer.
    void saveNow();
    // Writes the set on the save worker 0.4 s after the last call.
    void scheduleSave();
    // Starts writing the set on the save worker now, with no wait: for
    // changes of the shots themselves and for leaving the tab. Shots added
    // meanwhile keep their temporary ids until the stored ones come back.
    void saveSoon();
    // An edit is not stored yet: its save is due or runs.
    bool savePending() const { return timer_.isActive() || saving_ || saveAgain_; }
    // Database writes of the set so far.
    int writes() const { return writes_; }
    // Counts writes made elsewhere (the first read may make the set).
    void addWrites(int writes) { writes_ += writes; }
    // The state goes away: a background save lands, then a pending edit is
    // written on this thread (a failure goes to the log: no window is left).
    void finish();

private:
    // The debounced save: the set written on the save worker, a failure shown
    // as a toast; edits made while it runs are written by the next one.
    void saveInBackground();

    ComposerState& state_;
    QTimer timer_;
    int writes_ = 0;
    bool saving_ = false;     // a background save runs
    bool saveAgain_ = false;  // edits came while it ran
    int saveRound_ = 0;       // of the newest save; an older background result is not taken in
    QThreadPool worker_;      // one thread, so that saves land in the order made
};

}  // namespace quillmere
