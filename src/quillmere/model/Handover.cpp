/*
 * Passes jobs to the work pool, first holding them in a list outside snapshot mode until the first
 * reads are done.
 */
#include "quillmere/model/Handover.h"

#include <QCoreApplication>
#include <QTimer>
#include <utility>

#include "quillmere/model/WorkPool.h"
#include "stillbrook/facade/Wrenlow.h"

namespace quillmere {

Handover::Handover(std::shared_ptr<stillbrook::Wrenlow> wrenlow, bool snapshotMode, Feedback& feedback)
    : wrenlow_(std::move(wrenlow)), snapshotMode_(snapshotMode), feedback_(feedback) {
    if (snapshotMode_) return;
    holdingWork_ = true;
    // Starts the held work even if nothing else calls firstReadsDone. The timer shares the flag,
    // as the hand-over may be gone when it fires.
    QTimer::singleShot(0, QCoreApplication::instance(), [alive = alive_, this] {
        if (*alive) firstReadsDone();
    });
}

Handover::~Handover() {
    retire();
}

void Handover::startWork(std::function<void()> job, int priority) {
    if (holdingWork_) {
        heldWork_.push_back(
            [job = std::move(job), priority]() mutable { workPool().start(std::move(job), priority); });
        return;
    }
    workPool().start(std::move(job), priority);
}

void Handover::firstReadsDone() {
    if (!holdingWork_) return;
    // Cleared before the loop, so a job started from now on goes straight to the pool and a second
    // call does nothing.
    holdingWork_ = false;
    // In the order it was started.
    for (auto& start : std::exchange(heldWork_, {})) start();
}

const std::filesystem::path& Handover::dataDir() const {
    return wrenlow_->dataDir();
}

}  // namespace quillmere
