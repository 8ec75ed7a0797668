/*
 * Turns the Optimize screen's controls into calls on the models. Most functions first ask
 * SelectionState for the current app and return without a word when there is none;
 * setAgentPublishing and publish take their app from the arguments instead. No state is kept here:
 * the shown audit, settings and selection are read at the moment of the call, and OptimizeModel
 * receives ids, fields and the callbacks that report the end. OptimizeRules supplies most of the
 * sentences and the edit of the audit. exportTo is the exception that does its work on the spot,
 * writing the file before it returns.
 */
#include "quillmere/optimize/OptimizeActions.h"

#include <filesystem>
#include <utility>
#include <variant>

#include "quillmere/model/Feedback.h"
#include "quillmere/model/OptimizeModel.h"
#include "quillmere/model/SelectionState.h"
#include "quillmere/model/SettingsModel.h"
#include "quillmere/model/SheetsModel.h"
#include "quillmere/model/ShownAppModel.h"
#include "quillmere/model/WholeReload.h"
#include "quillmere/optimize/OptimizeRules.h"
#include "stillbrook/asc/Publisher.h"
#include "stillbrook/facade/audits/AuditRecords.h"
#include "stillbrook/markets/Markets.h"
#include "stillbrook/model/PlainError.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/platform/Files.h"
#include "stillbrook/telemetry/Telemetry.h"
#include "stillbrook/telemetry/TelemetryEvent.h"

namespace quillmere::OptimizeActions {

using stillbrook::Audit;
using stillbrook::ListingFields;
// What publish's callback receives: index 0 holds the exception of a failed call, index 1 its
// result. The callback tells the two apart by index, so the order of the alternatives matters.
template <typename T>
using Outcome = std::variant<std::exception_ptr, T>;

void write(SettingsModel& settingsModel, OptimizeModel& optimize, SelectionState& selection, bool more,
           const std::string& request) {
    auto app = selection.currentApp();
    if (!app) return;
    // An empty request is handed on as no steer at all, not as an empty string.
    std::optional<std::string> steer = request.empty() ? std::nullopt : std::optional<std::string>(request);
    const auto& settings = settingsModel.shownSettings();
    const std::string provider = settings.aiProvider;
    // Stays false unless the key-mode map exists, has an entry for this very provider and that
    // entry is true. A missing map and a provider absent from it therefore count the same as a
    // stored false.
    bool apiKey = false;
    if (settings.aiKeyMode) {
        auto found = settings.aiKeyMode->find(provider);
        apiKey = found != settings.aiKeyMode->end() && found->second;
    }
    optimize.writeOptions(app->id, more, steer, provider, apiKey);
}

void addManual(OptimizeModel& optimize, SelectionState& selection) {
    auto app = selection.currentApp();
    if (!app) return;
    optimize.addOption(*app);
}

void localizeAll(OptimizeModel& optimize, SelectionState& selection) {
    auto app = selection.currentApp();
    if (!app) return;
    optimize.localizeAll(app->id);
}

void setHoldout(OptimizeModel& optimize, SelectionState& selection, bool on) {
    auto app = selection.currentApp();
    if (!app) return;
    optimize.setHoldout(app->id, on);
}

void setAgentPublishing(OptimizeModel& optimize, std::int64_t appId, bool on) {
    optimize.setAgentPublishing(appId, on);
}

void review(ShownAppModel& shown, OptimizeModel& optimize, SelectionState& selection, Feedback& feedback) {
    auto app = selection.currentApp();
    if (!app) return;
    // Tested before the model is asked, so no review starts for an audit without chosen fields.
    if (!shown.audit().chosen) {
        feedback.flash("Choose a listing option first");
        optimize.setAuditStep(1);
        return;
    }
    optimize.review(app->id);
}

void exportTo(ShownAppModel& shown, SelectionState& selection, Feedback& feedback, const std::string& path) {
    auto app = selection.currentApp();
    if (!app) return;
    const std::string text = shown.audit().markdown(app->name);
    try {
        // The toast comes after the write inside the same try, so "Saved" appears only when the
        // write did not throw. It names the last part of the path alone: "/tmp/out/Heron listing
        // audit.md" gives "Saved Heron listing audit.md".
        stillbrook::platform::writeFileAtomically(path, text, stillbrook::platform::FileMode::shared);
        feedback.flash("Saved " + std::filesystem::path(path).filename().string());
    } catch (...) {
        feedback.flash("Could not save: " + stillbrook::PlainError::describe(std::current_exception()));
    }
}

void saveOption(OptimizeModel& optimize, SelectionState& selection, const std::string& optionId,
                const ListingFields& fields) {
    auto app = selection.currentApp();
    if (!app) return;
    optimize.saveOption(app->id, optionId, fields);
}

void measure(OptimizeModel& optimize, SelectionState& selection, const stillbrook::AuditOption& option,
             const ListingFields& fields) {
    auto app = selection.currentApp();
    if (!app) return;
    // Both messages are passed as functions rather than finished text, because the number of
    // phrases they mention is not known here.
    optimize.measure(app->id, option, fields, OptimizeRules::measuringMessage,
                     OptimizeRules::measuredMessage);
}

void choose(OptimizeModel& optimize, SelectionState& selection, const std::string& optionId,
            const ListingFields& fields) {
    auto app = selection.currentApp();
    if (!app) return;
    optimize.choose(app->id, optionId, fields);
}

void saveLocale(OptimizeModel& optimize, SelectionState& selection, Feedback& feedback,
                const std::string& locale, const ListingFields& fields) {
    auto app = selection.currentApp();
    if (!app) return;
    // The callback can run after this function has returned, so it copies the locale and a pointer
    // to the Feedback. The Feedback object itself has to be alive at that time.
    Feedback* said = &feedback;
    optimize.saveLocale(app->id, locale, fields, [said, locale] {
        said->flash("Saved " + stillbrook::Locales::languageName(locale));
    });
}

void planProbe(ShownAppModel& shown, OptimizeModel& optimize, SelectionState& selection,
               std::function<void()> ended) {
    auto app = selection.currentApp();
    if (!app) return;
    // The locales are collected from the shown audit now; a later change to the audit does not
    // alter this request.
    optimize.planProbe(app->id, OptimizeRules::probeLocales(shown.audit()), std::move(ended));
}

void addProbeWords(OptimizeModel& optimize, SelectionState& selection, Feedback& feedback,
                   const stillbrook::ProbePlan& plan) {
    auto app = selection.currentApp();
    if (!app) return;
    Feedback* said = &feedback;
    // The edit is handed over as a function that works on the audit it is given, not on the shown
    // one, and answers whether a field changed. The plan is copied into it, so the caller's plan
    // need not outlive this call.
    optimize.changeAudit(
        app->id, [plan](Audit& audit) { return OptimizeRules::addProbeWords(audit, plan); },
        [said](bool changed) {
            said->flash(changed ? "Probe words added to the proposal" : "No probe word was added.");
        });
}

void readProbe(OptimizeModel& optimize, SelectionState& selection) {
    auto app = selection.currentApp();
    if (!app) return;
    optimize.readProbe(app->id, OptimizeRules::probeClosing);
}

void publish(SheetsModel& sheets, OptimizeModel& optimize, Feedback& feedback, WholeReload& reload,
             const stillbrook::PublishPlan& plan, std::function<void()> ended) {
    // A plan without an app id, or one that reports itself blocked, goes no further than this.
    if (!plan.appId || plan.blocked()) return;
    Feedback* said = &feedback;
    // The plan is captured by value because the last steps compare it with whatever plan the sheet
    // holds by then.
    optimize.publish(plan, [said, sheets = &sheets, reload = &reload, plan,
                            ended = std::move(ended)](Outcome<stillbrook::Publisher::Outcome>& outcome) {
        if (outcome.index() == 0) {
            said->flash(stillbrook::PlainError::describe(std::get<0>(outcome)));
        } else {
            const auto& done = std::get<1>(outcome);
            // Counts a version as created once at least one write went through: 5 attempted with 4
            // failed sends the event, 5 with 5 failed does not.
            if (done.attempted - done.failed >= 1)
                stillbrook::Telemetry::send(stillbrook::TelemetryEvent::versionCreated());
            said->flash(OptimizeRules::publishOutcome(done.attempted, done.failed, done.versionString));
        }
        // An empty std::function throws when called, hence the test. It runs before the sheet's
        // plan is cleared and before the reload.
        if (ended) ended();
        // A plan set after Cancel is the user's next review: it stays.
        if (sheets->publishPlan() && *sheets->publishPlan() == plan) sheets->setPublishPlan(std::nullopt);
        // Reached after a failure as well, since some changes may have been written before others
        // failed.
        reload->reloadAll();
    });
}

}  // namespace quillmere::OptimizeActions
