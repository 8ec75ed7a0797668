/*
 * Runs the optimize workflow as one straight sequence and reports it in time-stamped lines.
 * steps() asks for listing options, gathers and measures their phrases, stores the option with the
 * best reach, localises it and previews the publish plan. Later calls receive little more than the
 * app id, so they rely on what earlier ones stored under it, and the order must stay. Refusals and
 * an empty result are return codes; exceptions end in optimizeFlow(), which turns them into a line
 * and flowFailed.
 */
#include "quillmere/snapshot/OptimizeFlow.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <ostream>
#include <set>
#include <vector>

#include "stillbrook/asc/PublishPlan.h"
#include "stillbrook/audit/Audit.h"
#include "stillbrook/facade/Records.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/facade/audits/AuditWork.h"
#include "stillbrook/facade/keywords/KeywordWork.h"
#include "stillbrook/facade/publishing/PublishWork.h"
#include "stillbrook/facade/setup/SettingsWork.h"
#include "stillbrook/model/Clock.h"
#include "stillbrook/model/PlainError.h"
#include "stillbrook/model/TrackedApp.h"
#include "stillbrook/secrets/MemorySecretStore.h"
#include "stillbrook/store/HTTP.h"

namespace quillmere {

namespace {

using stillbrook::Audit;
using stillbrook::AuditOption;

// Every line starts with the wall-clock time in UTC and is flushed at once,
// so a watcher sees each step as it ends.
class Say {
public:
    explicit Say(std::ostream& out) : out_(out) {}
    void operator()(const std::string& text) {
        auto now = std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
        out_ << stillbrook::Clock::isoText(now) << "  " << text << std::endl;
    }

private:
    std::ostream& out_;
};

// Uses the steady clock, so a change of the system time cannot distort a duration. It runs from
// construction, which is why the first step needs no restart().
class Stopwatch {
public:
    void restart() { start_ = std::chrono::steady_clock::now(); }
    // Whole seconds, cut toward zero.
    std::string seconds() const {
        auto spent = std::chrono::steady_clock::now() - start_;
        return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(spent).count());
    }

private:
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

std::string fieldsLine(const stillbrook::ListingFields& fields) {
    return fields.name + " | " + fields.subtitle + " | " + fields.keywords;
}

// The highest reach wins, a missing reach counting as 0; the first of equals.
const AuditOption& bestReach(const std::vector<AuditOption>& options) {
    // front() needs at least one option; steps() returns before this call when there are none. The
    // result refers into the caller's vector.
    const AuditOption* best = &options.front();
    // The strict comparison keeps the earlier of equals: reaches of none, 40 and 40 give the
    // second option.
    for (const auto& option : options)
        if (option.reach.value_or(0) > best->reach.value_or(0)) best = &option;
    return *best;
}

int steps(stillbrook::Wrenlow& core, std::int64_t appId, Say& say) {
    // Tested before anything else, so a linked database is refused before the app is even looked
    // up.
    if (!core.publishing().ascAccounts().empty()) {
        say("Refusing: this database has an App Store Connect account. Use a copy without one.");
        return SnapshotB6b::flowRefused;
    }
    auto app = core.keywords().app(appId);
    if (!app) {
        say("No app " + std::to_string(appId));
        return SnapshotB6b::flowRefused;
    }
    auto settings = core.setup().settings();
    auto model = settings.aiModels.find(settings.aiProvider);
    // A provider without an entry and one with an empty model name are both shown as "default".
    const bool named = model != settings.aiModels.end() && !model->second.empty();
    say("App: " + app->name + " \u00b7 AI " + settings.aiProvider + " " +
        (named ? model->second : "default"));

    Stopwatch watch;
    Audit english =
        core.audits().auditEnglish(appId, std::nullopt, std::nullopt, 3, std::nullopt, std::nullopt, false);
    say("Step 1: " + std::to_string(english.options.size()) + " options in " + watch.seconds() + " s");
    for (const auto& option : english.options)
        say("  \u00b7 " + option.title + ": " + fieldsLine(option.fields) + " \u2014 " + option.why);

    watch.restart();
    // A set, because several options can offer the same phrase: it is then measured and counted
    // once.
    std::set<std::string> phrases;
    for (const auto& option : english.options)
        for (auto& phrase : core.audits().candidatePhrases(option, appId)) phrases.insert(std::move(phrase));
    say("Measuring " + std::to_string(phrases.size()) + " phrases");
    Audit measured = core.audits().auditMeasure(appId, {phrases.begin(), phrases.end()}, std::nullopt);
    say("Measured in " + watch.seconds() + " s");
    // Without this return bestReach() would read the front of an empty list.
    if (measured.options.empty()) {
        say("No options");
        return SnapshotB6b::flowFailed;
    }
    for (const auto& option : measured.options)
        say("  \u00b7 " + option.title + ": reach " + std::to_string(option.reach.value_or(0)) + " across " +
            std::to_string(option.covered ? option.covered->size() : 0) + " phrases");

    // The choice has to be stored before auditLocalize(), which is given the app id but no option.
    const AuditOption chosen = bestReach(measured.options);
    core.audits().auditChoose(appId, chosen.fields, {}, chosen.id);
    say("Chose: " + chosen.title);

    watch.restart();
    Audit localized =
        core.audits().auditLocalize(appId, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    say("Step 2: " + std::to_string(localized.locales.size()) + " locales in " + watch.seconds() + " s");
    // The map keeps its locales in plain text order.
    for (const auto& [locale, proposal] : localized.locales)
        say("  \u00b7 " + locale + ": " + fieldsLine(proposal.fields) +
            (proposal.heldOut.value_or(false) ? " (held out)" : ""));

    // The plan is only previewed. A blocked plan and its gates are printed like any other result,
    // and the status is still flowDone.
    auto plan = core.publishing().previewPlan(appId);
    say("Preview: " + std::to_string(plan.writes.size()) + " writes, " + std::to_string(plan.changeCount()) +
        " field changes, blocked " + (plan.blocked() ? "true" : "false"));
    for (const auto& gate : plan.gates) say("  [" + gate.level + "] " + gate.message);
    return SnapshotB6b::flowDone;
}

}  // namespace

int SnapshotB6b::optimizeFlow(const OpenCore& open, std::int64_t appId, std::ostream& out) {
    Say say(out);
    try {
        // Opening happens inside the try, so a database that cannot be opened also ends as a
        // "Failed:" line and flowFailed.
        auto core = open();
        return steps(*core, appId, say);
    } catch (...) {
        say("Failed: " + stillbrook::PlainError::describe(std::current_exception()));
        return flowFailed;
    }
}

int SnapshotB6b::optimizeFlow(const std::string& dbPath, std::int64_t appId, std::ostream& out) {
    return optimizeFlow(
        [&dbPath] {
            // Capturing the path by reference is enough, since the call above uses the lambda
            // before it returns.
            return stillbrook::Wrenlow::open(dbPath, std::make_shared<stillbrook::MemorySecretStore>());
        },
        appId, out);
}

}  // namespace quillmere
