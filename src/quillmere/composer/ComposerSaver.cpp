#include "quillmere/composer/ComposerSaver.h"

#include <QCoreApplication>

#include "quillmere/composer/ComposerCore.h"
#include "quillmere/composer/ComposerState.h"
#include "quillmere/model/ComposerModel.h"
#include "quillmere/model/Feedback.h"
#include "quillmere/model/Handover.h"
#include "quillmere/model/Worker.h"
#include "stillbrook/log/Log.h"
#include "stillbrook/model/PlainError.h"

namespace quillmere {

using namespace stillbrook;

ComposerSaver::ComposerSaver(ComposerState& state) : state_(state) {
    worker_.setMaxThreadCount(1);
    timer_.setSingleShot(true);
    timer_.setInterval(saveDelayMs);
    QObject::connect(&timer_, &QTimer::timeout, &state_, [this] { saveInBackground(); });
    // Quitting destroys windows late or never: a pending edit is written
    // while the event loop still runs.
    if (auto* application = QCoreApplication::instance())
        QObject::connect(application, &QCoreApplication::aboutToQuit, &state_, [this] {
            if (savePending()) saveNow();
        });
}

void ComposerSaver::finish() {
    const bool pending = savePending();
    timer_.stop();
    // A background save still running lands before the last one.
    worker_.waitForDone();
    if (!pending) return;
    // The composer's end write: no event loop is left to take a worker's
    // answer. No window is left to show a failure: it goes to the log.
    try {
        if (state_.set_) {
            ComposerModel::saveSetAtQuit (*state_.set_)(state_.handover_.wrenlow());
            ++writes_;
        }
    } catch (const std::exception& error) {
        Log::error("composer: the last edits could not be saved: " + PlainError::describe(error));
    }
}

void ComposerSaver::saveNow() {
    timer_.stop();
    saveAgain_ = false;
    // A background save still running lands first, so that it never writes
    // over this one; its result is then not taken in.
    worker_.waitForDone();
    saving_ = false;
    ++saveRound_;
    if (!state_.set_) return;
    // Written at quitting, where no event loop is left to take a worker's answer.
    const ShotSet before = *state_.set_;
    ShotSet stored;
    try {
        stored = ComposerModel::saveSetAtQuit(before)(state_.handover_.wrenlow());
        ++writes_;
    } catch (const std::exception& error) {
        Log::warn("composer: the screenshot set could not be saved: " + PlainError::describe(error));
        state_.feedback_.flash(PlainError::describe(error));
        return;
    }
    state_.loading_->takeStored(before, std::move(stored));
}

void ComposerSaver::saveInBackground() {
    if (!state_.set_) return;
    if (saving_) {
        saveAgain_ = true;
        return;
    }
    saving_ = true;
    const int round = ++saveRound_;
    const ShotSet before = *state_.set_;
    // Again after this save, unless it is the newest by then.
    auto next = [this] {
        if (!saveAgain_) return;
        saveAgain_ = false;
        saveInBackground();
    };
    runAndPost(
        worker_, &state_,
        [core = state_.handover_.sharedWrenlow(), save = ComposerModel::saveSet(before)] {
            return save(*core);
        },
        [this, round, before, next](ShotSet stored) {
            ++writes_;
            if (round != saveRound_) return;  // saveNow wrote the set since
            saving_ = false;
            if (state_.set_ == before) {
                state_.loading_->takeStored(before, std::move(stored));
            } else {
                // Edited meanwhile: the next save writes the newer set, new
                // shots and all.
                if (!timer_.isActive()) saveAgain_ = true;
                Q_EMIT state_.saved();
            }
            next();
        },
        [this, round, next](std::exception_ptr error) {
            if (round != saveRound_) return;
            saving_ = false;
            // The set stays as edited; the next edit tries again.
            Log::warn("composer: the screenshot set could not be saved: " + PlainError::describe(error));
            state_.feedback_.flash(PlainError::describe(error));
            next();
        });
}

void ComposerSaver::scheduleSave() {
    timer_.start();
}

void ComposerSaver::saveSoon() {
    timer_.stop();
    saveInBackground();
}

}  // namespace quillmere
