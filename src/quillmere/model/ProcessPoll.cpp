#include "quillmere/model/ProcessPoll.h"

#include <algorithm>

#include "quillmere/model/Attempt.h"
#include "quillmere/model/Background.h"
#include "quillmere/model/Feedback.h"
#include "quillmere/model/Handover.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/facade/background/BackgroundWork.h"
#include "stillbrook/facade/keywords/KeywordWork.h"
#include "stillbrook/facade/setup/SettingsWork.h"
#include "stillbrook/log/Log.h"

namespace quillmere {

using stillbrook::Job;
using stillbrook::Wrenlow;

ProcessPoll::ProcessPoll(Handover& work, Feedback& feedback, std::function<WritesMade()> writesMade)
    : work_(work), feedback_(feedback), writesMade_(std::move(writesMade)) {}

void ProcessPoll::poll() {
    const auto& jobs = feedback_.jobs();
    const bool anyActive =
        std::any_of(jobs.begin(), jobs.end(), [](const Job& job) { return job.isActive(); });
    const WritesMade before = writesMade_();
    work_.inBackground(
        [anyActive](Wrenlow& core) {
            std::optional<Attempt<void>> reaped;
            if (anyActive) reaped = attempt([&] { core.background().reapOrphanJobs(); });
            // Read in this order (a braced list runs left to right); another
            // process (an agent, another window) may change the settings.
            return PollRead{std::move(reaped),
                            attempt([&] { return core.background().jobs(std::nullopt, false, 30); }),
                            attempt([&] { return core.keywords().apps(); }),
                            attempt([&] { return core.setup().settings(); }),
                            attempt([&] { return core.setup().alertSettings(); })};
        },
        [this, before](PollRead& read) {
            noteFailure(read);
            if (read.settings) Q_EMIT settingsRead(*read.settings, before.settings);
            if (read.alertSettings) Q_EMIT alertSettingsRead(*read.alertSettings, before.alerts);
            Q_EMIT this->read(read);
        });
}

// The poll runs every 1.5 seconds: a failure that lasts is logged and shown
// once, when it begins or its sentence changes, not on every tick.
// A failed reaping alone is only logged: the lists read fine, and the next
// tick reaps again.
void ProcessPoll::noteFailure(const PollRead& read) {
    // The first failure of the tick, with what was being done.
    const char* doing = nullptr;
    const std::string* failure = nullptr;
    auto first = [&](const char* what, const std::string* sentence) {
        if (!failure && sentence) {
            doing = what;
            failure = sentence;
        }
    };
    if (read.reaped) first("reaping ended jobs", read.reaped->failure());
    first("reading the jobs", read.jobs.failure());
    first("reading the apps", read.apps.failure());
    first("reading the settings", read.settings.failure());
    first("reading the alert settings", read.alertSettings.failure());
    if (!failure) {
        failure_.reset();
        return;
    }
    const std::string& sentence = *failure;
    const std::string said = std::string(doing) + "|" + sentence;
    if (failure_ == said) return;
    failure_ = said;
    stillbrook::Log::warn("poll: " + std::string(doing) + " failed: " + sentence);
    if (!read.jobs) {
        feedback_.flash("Jobs not refreshed: " + sentence);
    } else if (!read.apps) {
        feedback_.flash("Apps not refreshed: " + sentence);
    } else if (!read.settings) {
        feedback_.flash("Settings not refreshed: " + sentence);
    } else if (!read.alertSettings) {
        feedback_.flash("Alert settings not refreshed: " + sentence);
    }
}

void ProcessPoll::start() {
    timer_ = std::make_unique<QTimer>();
    timer_->setInterval(1500);
    connect(timer_.get(), &QTimer::timeout, this, &ProcessPoll::poll);
    timer_->start();
}

void ProcessPoll::knowFailure(const std::string& doing, const std::string& sentence) {
    failure_ = doing + "|" + sentence;
}

}  // namespace quillmere
