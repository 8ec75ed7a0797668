#include "quillmere/optimize/OptimizeActions.h"

#include <filesystem>
#include <utility>
#include <variant>

#include "quillmere/model/AppModel.h"
#include "quillmere/model/Background.h"
#include "quillmere/model/ChecksModel.h"
#include "quillmere/model/OptimizeModel.h"
#include "quillmere/model/SheetsModel.h"
#include "quillmere/optimize/OptimizeRules.h"
#include "stillbrook/asc/Publisher.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/facade/audits/AuditWork.h"
#include "stillbrook/facade/background/BackgroundWork.h"
#include "stillbrook/facade/keywords/KeywordWork.h"
#include "stillbrook/markets/Markets.h"
#include "stillbrook/model/Listing.h"
#include "stillbrook/model/PlainError.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/platform/Files.h"
#include "stillbrook/telemetry/Telemetry.h"
#include "stillbrook/telemetry/TelemetryEvent.h"

namespace quillmere::OptimizeActions {

using stillbrook::Audit;
using stillbrook::ListingFields;
using stillbrook::Wrenlow;
template <typename T>
using Outcome = std::variant<std::exception_ptr, T>;

namespace {

// Runs a small write; a failure shows its sentence; the shown app reloads
// either way and `succeeded` runs after a success.
template <typename Work>
void smallWrite(AppModel& model, Work work, std::function<void()> succeeded = {}) {
    AppModel* m = &model;
    model.inBackground(
        [work = std::move(work)](Wrenlow& core) {
            work(core);
            return true;
        },
        [m, succeeded = std::move(succeeded)](Outcome<bool>& outcome) {
            m->reloadCurrent();
            if (outcome.index() == 0) {
                m->flash(stillbrook::PlainError::describe(std::get<0>(outcome)));
            } else if (succeeded) {
                succeeded();
            }
        });
}

// Starts a job of the app; polls when it started, toasts when it did not.
void startJob(AppModel& model, std::int64_t appId, const std::string& kind, int total,
              const std::string& message,
              std::function<std::optional<std::string>(Wrenlow&, std::int64_t, std::stop_token)> body) {
    AppModel* m = &model;
    model.inBackground(
        [appId, kind, total, message, body = std::move(body)](Wrenlow& core) {
            Wrenlow* c = &core;
            return core.background().startJob(
                appId, kind, total, message, std::nullopt,
                [c, body](std::int64_t jobId, std::stop_token stop) { return body(*c, jobId, stop); });
        },
        [m](Outcome<std::int64_t>& outcome) {
            if (outcome.index() == 0) {
                m->flash(stillbrook::PlainError::describe(std::get<0>(outcome)));
            } else {
                m->checks().watchJob(std::get<1>(outcome));
            }
        });
}

}  // namespace

void write(AppModel& model, bool more, const std::string& request) {
    auto app = model.currentApp();
    if (!app) return;
    std::optional<std::string> steer = request.empty() ? std::nullopt : std::optional<std::string>(request);
    const auto& settings = model.settings();
    const std::string provider = settings.aiProvider;
    bool apiKey = false;
    if (settings.aiKeyMode) {
        auto found = settings.aiKeyMode->find(provider);
        apiKey = found != settings.aiKeyMode->end() && found->second;
    }
    const std::int64_t appId = app->id;
    startJob(
        model, appId, "audit", 0, more ? "Writing more options" : "Writing listing options",
        [appId, steer, more, provider, apiKey](Wrenlow& core, std::int64_t jobId, std::stop_token stop) {
            core.audits().auditEnglish(appId, std::nullopt, steer, more ? 2 : 3, std::nullopt, jobId, more,
                                       stop);
            stillbrook::Telemetry::send(stillbrook::TelemetryEvent::optimizeOptionsWritten(provider, apiKey));
            return std::optional<std::string>("Listing options ready");
        });
}

void addManual(AppModel& model) {
    auto app = model.currentApp();
    if (!app) return;
    const stillbrook::TrackedApp shown = *app;
    smallWrite(model, [shown](Wrenlow& core) {
        std::optional<stillbrook::Listing> listing;
        try {
            auto listings = core.keywords().listings(shown.id);
            if (auto found = listings.find(shown.primaryLocale); found != listings.end())
                listing = found->second;
        } catch (...) {
            // Unreadable listings: the option starts from the app's name.
        }
        ListingFields fields{listing && listing->name ? *listing->name : shown.name,
                             listing ? listing->subtitle.value_or("") : "",
                             listing ? listing->keywords.value_or("") : "", std::nullopt, std::nullopt};
        core.audits().auditOptionAdd(shown.id, "My option", "", std::nullopt, fields);
    });
}

void localizeAll(AppModel& model) {
    auto app = model.currentApp();
    if (!app) return;
    const std::int64_t appId = app->id;
    startJob(model, appId, "auditLocalize", 0, "Localizing the listing",
             [appId](Wrenlow& core, std::int64_t jobId, std::stop_token stop) {
                 Audit audit = core.audits().auditLocalize(appId, std::nullopt, std::nullopt, std::nullopt,
                                                           jobId, stop);
                 return std::optional<std::string>(audit.localizeOutcome());
             });
}

void setHoldout(AppModel& model, bool on) {
    auto app = model.currentApp();
    if (!app) return;
    const std::int64_t appId = app->id;
    smallWrite(model, [appId, on](Wrenlow& core) {
        core.audits().updateAudit(appId, [on](Audit& a) { a.holdout = on; });
    });
}

void setAgentPublishing(AppModel& model, std::int64_t appId, bool on) {
    AppModel* m = &model;
    model.inBackground(
        [appId, on](Wrenlow& core) {
            core.keywords().updateApp(appId, {.allowMCPPublish = on});
            return true;
        },
        [m](Outcome<bool>& outcome) {
            if (outcome.index() == 0) m->flash(stillbrook::PlainError::describe(std::get<0>(outcome)));
            m->reloadAll();
        });
}

void review(AppModel& model) {
    auto app = model.currentApp();
    if (!app) return;
    if (!model.shown().audit().chosen) {
        model.flash("Choose a listing option first");
        model.optimizeModel().setAuditStep(1);
        return;
    }
    const std::int64_t appId = app->id;
    AppModel* m = &model;
    model.inBackground(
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
        [m](Outcome<stillbrook::PublishPlan>& outcome) {
            if (outcome.index() == 0) {
                m->flash(stillbrook::PlainError::describe(std::get<0>(outcome)));
            } else {
                m->sheets().setPublishPlan(std::get<1>(outcome));
            }
        });
}

void exportTo(AppModel& model, const std::string& path) {
    auto app = model.currentApp();
    if (!app) return;
    const std::string text = model.shown().audit().markdown(app->name);
    try {
        stillbrook::platform::writeFileAtomically(path, text, stillbrook::platform::FileMode::shared);
        model.flash("Saved " + std::filesystem::path(path).filename().string());
    } catch (...) {
        model.flash("Could not save: " + stillbrook::PlainError::describe(std::current_exception()));
    }
}

void saveOption(AppModel& model, const std::string& optionId, const ListingFields& fields) {
    auto app = model.currentApp();
    if (!app) return;
    const std::int64_t appId = app->id;
    smallWrite(model, [appId, optionId, fields](Wrenlow& core) {
        core.audits().auditOptionUpdate(appId, optionId, std::nullopt, std::nullopt, std::nullopt, fields);
    });
}

void measure(AppModel& model, const stillbrook::AuditOption& option, const ListingFields& fields) {
    auto app = model.currentApp();
    if (!app) return;
    const std::int64_t appId = app->id;
    AppModel* m = &model;
    // Saved first, so the phrases measured are those of the text on screen.
    model.inBackground(
        [appId, option, fields](Wrenlow& core) {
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
            for (const auto& each : core.audits().audit(appId).options)
                if (each.id == option.id) stored = each;
            const std::vector<std::string> phrases = core.audits().candidatePhrases(stored, appId);
            Wrenlow* c = &core;
            std::size_t n = phrases.size();
            const std::int64_t jobId = core.background().startJob(
                appId, "audit", static_cast<int>(n), OptimizeRules::measuringMessage(n), std::nullopt,
                [c, appId, phrases, n](std::int64_t jobId, std::stop_token stop) {
                    c->audits().auditMeasure(appId, phrases, jobId, stop);
                    return std::optional<std::string>(OptimizeRules::measuredMessage(n));
                });
            return std::make_pair(jobId, saveError);
        },
        [m](Outcome<std::pair<std::int64_t, std::optional<std::string>>>& outcome) {
            m->reloadCurrent();
            if (outcome.index() == 0) {
                m->flash(stillbrook::PlainError::describe(std::get<0>(outcome)));
                return;
            }
            const auto& [jobId, saveError] = std::get<1>(outcome);
            if (!saveError) {
                m->checks().watchJob(jobId);
                return;
            }
            // The save's failure is the toast; the job's row shows its run.
            m->flash(*saveError);
            m->checks().poll();
        });
}

void choose(AppModel& model, const std::string& optionId, const ListingFields& fields) {
    auto app = model.currentApp();
    if (!app) return;
    const std::int64_t appId = app->id;
    AppModel* m = &model;
    smallWrite(
        model,
        [appId, optionId, fields](Wrenlow& core) { core.audits().auditChoose(appId, fields, {}, optionId); },
        [m] { m->optimizeModel().setAuditStep(2); });
}

void saveLocale(AppModel& model, const std::string& locale, const ListingFields& fields) {
    auto app = model.currentApp();
    if (!app) return;
    const std::int64_t appId = app->id;
    AppModel* m = &model;
    smallWrite(
        model,
        [appId, locale, fields](Wrenlow& core) { core.audits().auditLocaleSet(appId, locale, fields); },
        [m, locale] { m->flash("Saved " + stillbrook::Locales::languageName(locale)); });
}

void planProbe(AppModel& model, std::function<void()> ended) {
    auto app = model.currentApp();
    if (!app) return;
    const std::int64_t appId = app->id;
    std::vector<std::string> locales = OptimizeRules::probeLocales(model.shown().audit());
    AppModel* m = &model;
    model.inBackground(
        [appId, locales](Wrenlow& core) {
            core.audits().planProbe(appId, locales);
            return true;
        },
        [m, ended = std::move(ended)](Outcome<bool>& outcome) {
            m->reloadCurrent();
            m->flash(outcome.index() == 0 ? stillbrook::PlainError::describe(std::get<0>(outcome))
                                          : std::string("Probe planned"));
            if (ended) ended();
        });
}

void addProbeWords(AppModel& model, const stillbrook::AuditWork::ProbePlan& plan) {
    auto app = model.currentApp();
    if (!app) return;
    const std::int64_t appId = app->id;
    AppModel* m = &model;
    auto changed = std::make_shared<bool>(false);
    smallWrite(
        model,
        [appId, plan, changed](Wrenlow& core) {
            core.audits().updateAudit(
                appId, [&](Audit& audit) { *changed = OptimizeRules::addProbeWords(audit, plan); });
        },
        [m, changed] {
            m->flash(*changed ? "Probe words added to the proposal" : "No probe word was added.");
        });
}

void readProbe(AppModel& model) {
    auto app = model.currentApp();
    if (!app) return;
    const std::int64_t appId = app->id;
    startJob(model, appId, "check", 0, "Reading the probe",
             [appId](Wrenlow& core, std::int64_t jobId, std::stop_token stop) {
                 return std::optional<std::string>(
                     OptimizeRules::probeClosing(core.audits().runProbe(appId, jobId, stop)));
             });
}

void publish(AppModel& model, const stillbrook::PublishPlan& plan, std::function<void()> ended) {
    if (!plan.appId || plan.blocked()) return;
    const std::int64_t appId = *plan.appId;
    AppModel* m = &model;
    model.inBackground(
        [appId, plan](Wrenlow& core) { return core.publishing().publish(appId, plan, false); },
        [m, plan, ended = std::move(ended)](Outcome<stillbrook::Publisher::Outcome>& outcome) {
            if (outcome.index() == 0) {
                m->flash(stillbrook::PlainError::describe(std::get<0>(outcome)));
            } else {
                const auto& done = std::get<1>(outcome);
                if (done.attempted - done.failed >= 1)
                    stillbrook::Telemetry::send(stillbrook::TelemetryEvent::versionCreated());
                m->flash(OptimizeRules::publishOutcome(done.attempted, done.failed, done.versionString));
            }
            if (ended) ended();
            // A plan set after Cancel is the user's next review: it stays.
            if (m->sheets().publishPlan() && *m->sheets().publishPlan() == plan)
                m->sheets().setPublishPlan(std::nullopt);
            m->reloadAll();
        });
}

}  // namespace quillmere::OptimizeActions
