// The Optimize screen's writes, jobs and reads: each runs the core on a
// worker of the model's pool and comes back to the GUI thread to toast,
// reload or hand on the job it started.
#include <memory>
#include <utility>

#include "quillmere/model/Background.h"
#include "quillmere/model/Feedback.h"
#include "quillmere/model/Handover.h"
#include "quillmere/model/OptimizeModel.h"
#include "quillmere/model/ProcessPoll.h"
#include "quillmere/model/SelectionState.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/facade/audits/AuditWork.h"
#include "stillbrook/facade/background/BackgroundWork.h"
#include "stillbrook/facade/keywords/KeywordWork.h"
#include "stillbrook/facade/publishing/PublishWork.h"
#include "stillbrook/facade/reports/ReportWork.h"
#include "stillbrook/log/Log.h"
#include "stillbrook/markets/Markets.h"
#include "stillbrook/model/Listing.h"
#include "stillbrook/model/PlainError.h"
#include "stillbrook/telemetry/Telemetry.h"
#include "stillbrook/telemetry/TelemetryEvent.h"

namespace quillmere {

using stillbrook::Audit;
using stillbrook::ListingFields;
using stillbrook::Wrenlow;
// Index 0 holds the exception the work threw and index 1 its result, so each handler below tests
// index() == 0 for failure before it touches the value.
template <typename T>
using Outcome = std::variant<std::exception_ptr, T>;

// Shared path for short writes that return nothing of interest. The reload is asked for before the
// outcome is looked at, so a failed write also brings the screen back to what is stored.
// `succeeded` may be empty; it runs on the GUI thread, and only when `work` did not throw.
void OptimizeModel::smallWrite(std::function<void(Wrenlow&)> work, std::function<void()> succeeded) {
    work_.inBackground(
        [work = std::move(work)](Wrenlow& core) {
            work(core);
            // The hand-over needs a value to bring back, so true only means that nothing was
            // thrown.
            return true;
        },
        [this, succeeded = std::move(succeeded)](Outcome<bool>& outcome) {
            selection_.reloadCurrent();
            if (outcome.index() == 0) {
                feedback_.flash(stillbrook::PlainError::describe(std::get<0>(outcome)));
            } else if (succeeded) {
                succeeded();
            }
        });
}

// Two stages: a worker asks the core to start the job, then the GUI thread announces its id. The
// handler here learns only whether the start worked. `body` runs later, under the job's own id and
// stop token, and the text it returns is handed to the core's job runner.
void OptimizeModel::startJob(
    std::int64_t appId, const std::string& kind, int total, const std::string& message,
    std::function<std::optional<std::string>(Wrenlow&, std::int64_t, std::stop_token)> body) {
    work_.inBackground(
        [appId, kind, total, message, body = std::move(body)](Wrenlow& core) {
            // The job outlives this lambda, so it captures a pointer to the core rather than a
            // reference to the parameter; the core has to live as long as the job. `body` is
            // copied in for the same reason.
            Wrenlow* c = &core;
            return core.background().startJob(
                appId, kind, total, message, std::nullopt,
                [c, body](std::int64_t jobId, std::stop_token stop) { return body(*c, jobId, stop); });
        },
        [this](Outcome<std::int64_t>& outcome) {
            if (outcome.index() == 0) {
                feedback_.flash(stillbrook::PlainError::describe(std::get<0>(outcome)));
            } else {
                Q_EMIT jobStarted(std::get<1>(outcome));
            }
        });
}

// Seeds a new option from the listing in the app's primary locale. `shown` is captured by value
// because the worker runs after the caller has returned.
void OptimizeModel::addOption(const stillbrook::TrackedApp& shown) {
    smallWrite([shown](Wrenlow& core) {
        std::optional<stillbrook::Listing> listing;
        try {
            auto listings = core.keywords().listings(shown.id);
            // The listing is copied out, since the map it sits in ends with the try block. A
            // locale that is not in the map leaves `listing` empty, just as a failed read does.
            if (auto found = listings.find(shown.primaryLocale); found != listings.end())
                listing = found->second;
        } catch (...) {
            // Unreadable listings: the option starts from the app's name.
        }
        // Each field falls back on its own: a listing with a name but no subtitle gives that name
        // and an empty subtitle, while no listing at all gives the app's name with empty subtitle
        // and keywords.
        ListingFields fields{listing && listing->name ? *listing->name : shown.name,
                             listing ? listing->subtitle.value_or("") : "",
                             listing ? listing->keywords.value_or("") : "", std::nullopt, std::nullopt};
        core.audits().auditOptionAdd(shown.id, "My option", "", std::nullopt, fields);
    });
}

void OptimizeModel::setHoldout(std::int64_t appId, bool on) {
    smallWrite(
        [appId, on](Wrenlow& core) { core.audits().updateAudit(appId, [on](Audit& a) { a.holdout = on; }); });
}

void OptimizeModel::saveOption(std::int64_t appId, const std::string& optionId, const ListingFields& fields) {
    smallWrite([appId, optionId, fields](Wrenlow& core) {
        core.audits().auditOptionUpdate(appId, optionId, std::nullopt, std::nullopt, std::nullopt, fields);
    });
}

// The step moves to 2 only once the choice is stored; a failed choice toasts and leaves the step
// where it was.
void OptimizeModel::choose(std::int64_t appId, const std::string& optionId, const ListingFields& fields) {
    smallWrite(
        [appId, optionId, fields](Wrenlow& core) { core.audits().auditChoose(appId, fields, {}, optionId); },
        [this] { setAuditStep(2); });
}

// `succeeded` is skipped on failure, so a caller can use it for what depends on the locale having
// been stored.
void OptimizeModel::saveLocale(std::int64_t appId, const std::string& locale, const ListingFields& fields,
                               std::function<void()> succeeded) {
    smallWrite(
        [appId, locale, fields](Wrenlow& core) { core.audits().auditLocaleSet(appId, locale, fields); },
        std::move(succeeded));
}

// Lets a caller edit the audit in place and learn whether its edit took hold. `change` runs on the
// worker and must not touch the screen; `done` runs on the GUI thread, and not at all when the
// write throws.
void OptimizeModel::changeAudit(std::int64_t appId, std::function<bool(Audit&)> change,
                                std::function<void(bool)> done) {
    // Carries the answer from the worker's lambda to the GUI one, which share nothing else. It
    // starts false, and the GUI side reads it only after the worker has finished, so it needs no
    // lock.
    auto changed = std::make_shared<bool>(false);
    smallWrite(
        [appId, change = std::move(change), changed](Wrenlow& core) {
            core.audits().updateAudit(appId, [&](Audit& audit) { *changed = change(audit); });
        },
        [changed, done = std::move(done)] {
            if (done) done(*changed);
        });
}

// Does not go through smallWrite because both endings are toasted and `ended` runs after either,
// which lets a caller clear a busy state even when planning failed.
void OptimizeModel::planProbe(std::int64_t appId, const std::vector<std::string>& locales,
                              std::function<void()> ended) {
    work_.inBackground(
        [appId, locales](Wrenlow& core) {
            core.audits().planProbe(appId, locales);
            return true;
        },
        [this, ended = std::move(ended)](Outcome<bool>& outcome) {
            selection_.reloadCurrent();
            feedback_.flash(outcome.index() == 0 ? stillbrook::PlainError::describe(std::get<0>(outcome))
                                                 : std::string("Probe planned"));
            if (ended) ended();
        });
}

void OptimizeModel::setAgentPublishing(std::int64_t appId, bool on) {
    work_.inBackground(
        [appId, on](Wrenlow& core) {
            core.keywords().updateApp(appId, {.allowMCPPublish = on});
            return true;
        },
        [this](Outcome<bool>& outcome) {
            if (outcome.index() == 0) feedback_.flash(stillbrook::PlainError::describe(std::get<0>(outcome)));
            // Asked for after a failure too, so that a switch already flipped on screen can return
            // to the stored value. All is reloaded, not just the current selection, because the
            // write is to the app's record.
            Q_EMIT reloadAllWanted();
        });
}

void OptimizeModel::writeOptions(std::int64_t appId, bool more, std::optional<std::string> steer,
                                 std::string provider, bool apiKey) {
    startJob(
        appId, "audit", 0, more ? "Writing more options" : "Writing listing options",
        [appId, steer, more, provider, apiKey](Wrenlow& core, std::int64_t jobId, std::stop_token stop) {
            // `more` picks the job's message, the 2 or 3 passed here, and is handed on itself. The
            // event below is sent only if this call returns; a throw skips both it and the closing
            // text.
            core.audits().auditEnglish(appId, std::nullopt, steer, more ? 2 : 3, std::nullopt, jobId, more,
                                       stop);
            stillbrook::Telemetry::send(stillbrook::TelemetryEvent::optimizeOptionsWritten(provider, apiKey));
            return std::optional<std::string>("Listing options ready");
        });
}

void OptimizeModel::localizeAll(std::int64_t appId) {
    startJob(appId, "auditLocalize", 0, "Localizing the listing",
             [appId](Wrenlow& core, std::int64_t jobId, std::stop_token stop) {
                 // The closing text comes from the audit this returns, so it reflects how the
                 // localizing went rather than being a fixed sentence.
                 Audit audit = core.audits().auditLocalize(appId, std::nullopt, std::nullopt, std::nullopt,
                                                           jobId, stop);
                 return std::optional<std::string>(audit.localizeOutcome());
             });
}

// Saves the option, collects its phrases and starts the measuring job in one trip to the worker,
// so the three cannot be reordered. `measuring` words the job's opening message and `measured` its
// closing one; both get the phrase count and run off the GUI thread.
void OptimizeModel::measure(std::int64_t appId, const stillbrook::AuditOption& option,
                            const ListingFields& fields, std::function<std::string(std::size_t)> measuring,
                            std::function<std::string(std::size_t)> measured) {
    // Saved first, so the phrases measured are those of the text on screen.
    work_.inBackground(
        [appId, option, fields, measuring = std::move(measuring),
         measured = std::move(measured)](Wrenlow& core) {
            // A failed save does not end the work: its sentence is kept for the GUI thread, and
            // the measuring goes on with the option as it is stored.
            std::optional<std::string> saveError;
            try {
                core.audits().auditOptionUpdate(appId, option.id, std::nullopt, std::nullopt, std::nullopt,
                                                fields);
            } catch (...) {
                saveError = stillbrook::PlainError::describe(std::current_exception());
            }
            // A failed read of the option or of its phrases is the toast:
            // measuring none would read as a measurement that found nothing.
            stillbrook::AuditOption stored = option;
            // Takes the stored copy, which carries the fields just saved. If no option has this
            // id, the one passed in is used.
            for (const auto& each : core.audits().audit(appId).options)
                if (each.id == option.id) stored = each;
            const std::vector<std::string> phrases = core.audits().candidatePhrases(stored, appId);
            Wrenlow* c = &core;
            // One count serves the job's total and both messages: with 12 phrases the total is 12
            // and both functions get 12.
            std::size_t n = phrases.size();
            const std::int64_t jobId = core.background().startJob(
                appId, "audit", static_cast<int>(n), measuring(n), std::nullopt,
                [c, appId, phrases, n, measured](std::int64_t jobId, std::stop_token stop) {
                    c->audits().auditMeasure(appId, phrases, jobId, stop);
                    return std::optional<std::string>(measured(n));
                });
            return std::make_pair(jobId, saveError);
        },
        [this](Outcome<std::pair<std::int64_t, std::optional<std::string>>>& outcome) {
            // Needed after a failure as well: the save may have gone through before reading the
            // phrases threw.
            selection_.reloadCurrent();
            if (outcome.index() == 0) {
                feedback_.flash(stillbrook::PlainError::describe(std::get<0>(outcome)));
                return;
            }
            const auto& [jobId, saveError] = std::get<1>(outcome);
            if (!saveError) {
                Q_EMIT jobStarted(jobId);
                return;
            }
            // The save's failure is the toast; the job's row shows its run.
            feedback_.flash(*saveError);
            // jobStarted is not emitted on this path, so a poll is run now to pick up the new job
            // without waiting for the next tick.
            poll_.poll();
        });
}

void OptimizeModel::readProbe(
    std::int64_t appId, std::function<std::string(const std::vector<stillbrook::ProbeReading>&)> closing) {
    startJob(appId, "check", 0, "Reading the probe",
             [appId, closing = std::move(closing)](Wrenlow& core, std::int64_t jobId, std::stop_token stop) {
                 // `closing` turns the readings into the job's closing text inside the job's body,
                 // so it must not touch widgets.
                 return std::optional<std::string>(closing(core.audits().runProbe(appId, jobId, stop)));
             });
}

// Builds a plan without publishing it. The accounts decide which kind: at least one gives
// planPublish, none or an unreadable list gives previewPlan. Either arrives through the same
// signal.
void OptimizeModel::review(std::int64_t appId) {
    work_.inBackground(
        [appId](Wrenlow& core) {
            bool connected = false;
            try {
                connected = !core.publishing().ascAccounts().empty();
            } catch (...) {
                // An unreadable account list counts as none: the preview.
            }
            return connected ? core.publishing().planPublish(appId, std::nullopt)
                             : core.publishing().previewPlan(appId);
        },
        [this](Outcome<stillbrook::PublishPlan>& outcome) {
            if (outcome.index() == 0) {
                feedback_.flash(stillbrook::PlainError::describe(std::get<0>(outcome)));
            } else {
                Q_EMIT publishPlanReady(std::get<1>(outcome));
            }
        });
}

void OptimizeModel::publish(const stillbrook::PublishPlan& plan,
                            std::function<void(Outcome<stillbrook::Publisher::Outcome>&)> done) {
    // A plan with no app id starts nothing, and `done` is not called.
    if (!plan.appId) return;
    const std::int64_t appId = *plan.appId;
    work_.inBackground([appId, plan](Wrenlow& core) { return core.publishing().publish(appId, plan, false); },
                       std::move(done));
}

std::function<OptimizeModel::ProbeRead(Wrenlow&)> OptimizeModel::probeRead(std::int64_t appId) {
    return [appId](Wrenlow& core) {
        ProbeRead read;
        // Outside the try on purpose: a plan that cannot be read fails the whole read, while
        // missing readings still leave a plan to show.
        read.plan = core.audits().probePlan(appId);
        try {
            read.readings = core.audits().probes(appId);
        } catch (...) {
            // An unreadable table shows as no readings.
            stillbrook::Log::warn("probe: the readings not read: " +
                                  stillbrook::PlainError::describe(std::current_exception()));
        }
        return read;
    };
}

// Returns the work rather than running it. A failure ends here as an empty list and a log line, so
// the caller cannot tell it from an app without brand words.
std::function<std::vector<std::string>(Wrenlow&)> OptimizeModel::brandWords(
    std::optional<std::int64_t> appId) {
    return [appId](Wrenlow& core) -> std::vector<std::string> {
        try {
            return core.reports().brandWords(appId);
        } catch (...) {
            // Without brand words only the brand checks are missing.
            stillbrook::Log::warn("options: the brand words not read: " +
                                  stillbrook::PlainError::describe(std::current_exception()));
            return {};
        }
    };
}

std::function<OptimizeModel::AccountsRead(Wrenlow&)> OptimizeModel::accountsRead() {
    return [](Wrenlow& core) {
        AccountsRead read;
        try {
            read.connected = !core.publishing().ascAccounts().empty();
        } catch (...) {
            // Unread counts as not connected, and the line says which it is.
            read.unread = stillbrook::PlainError::describe(std::current_exception());
            stillbrook::Log::warn("publish: the App Store Connect accounts not read: " + *read.unread);
        }
        // Set after a failure too: it says the read has ended, while `unread` says whether it
        // worked.
        read.done = true;
        return read;
    };
}

}  // namespace quillmere
