#include "quillmere/optimize/OptimizeActions.h"

#include <filesystem>
#include <utility>
#include <variant>

#include "quillmere/model/AppModel.h"
#include "quillmere/model/OptimizeModel.h"
#include "quillmere/model/SheetsModel.h"
#include "quillmere/optimize/OptimizeRules.h"
#include "stillbrook/asc/Publisher.h"
#include "stillbrook/facade/audits/AuditWork.h"
#include "stillbrook/markets/Markets.h"
#include "stillbrook/model/PlainError.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/platform/Files.h"
#include "stillbrook/telemetry/Telemetry.h"
#include "stillbrook/telemetry/TelemetryEvent.h"

namespace quillmere::OptimizeActions {

using stillbrook::Audit;
using stillbrook::ListingFields;
template <typename T>
using Outcome = std::variant<std::exception_ptr, T>;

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
    model.optimizeModel().writeOptions(app->id, more, steer, provider, apiKey);
}

void addManual(AppModel& model) {
    auto app = model.currentApp();
    if (!app) return;
    model.optimizeModel().addOption(*app);
}

void localizeAll(AppModel& model) {
    auto app = model.currentApp();
    if (!app) return;
    model.optimizeModel().localizeAll(app->id);
}

void setHoldout(AppModel& model, bool on) {
    auto app = model.currentApp();
    if (!app) return;
    model.optimizeModel().setHoldout(app->id, on);
}

void setAgentPublishing(AppModel& model, std::int64_t appId, bool on) {
    model.optimizeModel().setAgentPublishing(appId, on);
}

void review(AppModel& model) {
    auto app = model.currentApp();
    if (!app) return;
    if (!model.shown().audit().chosen) {
        model.flash("Choose a listing option first");
        model.optimizeModel().setAuditStep(1);
        return;
    }
    model.optimizeModel().review(app->id);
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
    model.optimizeModel().saveOption(app->id, optionId, fields);
}

void measure(AppModel& model, const stillbrook::AuditOption& option, const ListingFields& fields) {
    auto app = model.currentApp();
    if (!app) return;
    model.optimizeModel().measure(app->id, option, fields, OptimizeRules::measuringMessage,
                                  OptimizeRules::measuredMessage);
}

void choose(AppModel& model, const std::string& optionId, const ListingFields& fields) {
    auto app = model.currentApp();
    if (!app) return;
    model.optimizeModel().choose(app->id, optionId, fields);
}

void saveLocale(AppModel& model, const std::string& locale, const ListingFields& fields) {
    auto app = model.currentApp();
    if (!app) return;
    AppModel* m = &model;
    model.optimizeModel().saveLocale(app->id, locale, fields, [m, locale] {
        m->flash("Saved " + stillbrook::Locales::languageName(locale));
    });
}

void planProbe(AppModel& model, std::function<void()> ended) {
    auto app = model.currentApp();
    if (!app) return;
    model.optimizeModel().planProbe(app->id, OptimizeRules::probeLocales(model.shown().audit()),
                                    std::move(ended));
}

void addProbeWords(AppModel& model, const stillbrook::AuditWork::ProbePlan& plan) {
    auto app = model.currentApp();
    if (!app) return;
    AppModel* m = &model;
    model.optimizeModel().changeAudit(
        app->id, [plan](Audit& audit) { return OptimizeRules::addProbeWords(audit, plan); },
        [m](bool changed) {
            m->flash(changed ? "Probe words added to the proposal" : "No probe word was added.");
        });
}

void readProbe(AppModel& model) {
    auto app = model.currentApp();
    if (!app) return;
    model.optimizeModel().readProbe(app->id, OptimizeRules::probeClosing);
}

void publish(AppModel& model, const stillbrook::PublishPlan& plan, std::function<void()> ended) {
    if (!plan.appId || plan.blocked()) return;
    AppModel* m = &model;
    model.optimizeModel().publish(
        plan, [m, plan, ended = std::move(ended)](Outcome<stillbrook::Publisher::Outcome>& outcome) {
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
