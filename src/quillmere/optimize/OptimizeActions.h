#pragma once
// What the Optimize screen's controls do, as functions of the models they
// act on, so the cards stay views and tests can drive each action without a click. Every
// core call runs on a worker; jobs are started there and the poll follows
// them. A failed write shows its plain sentence; a confirmation shows only
// after the write succeeded.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "stillbrook/asc/PublishPlan.h"
#include "stillbrook/audit/Audit.h"
#include "stillbrook/facade/audits/AuditRecords.h"

namespace quillmere {

class Feedback;
class OptimizeModel;
class SelectionState;
class SettingsModel;
class SheetsModel;
class ShownAppModel;
class WholeReload;

namespace OptimizeActions {

// Starts the "audit" job that writes 3 options (more: 2 more, keeping the
// earlier ones), steered by the request when it is not empty.
void write(SettingsModel& settingsModel, OptimizeModel& optimize, SelectionState& selection, bool more,
           const std::string& request);
// Adds the stored listing of the primary locale as "My option".
void addManual(OptimizeModel& optimize, SelectionState& selection);
void localizeAll(OptimizeModel& optimize, SelectionState& selection);
void setHoldout(OptimizeModel& optimize, SelectionState& selection, bool on);
void setAgentPublishing(OptimizeModel& optimize, std::int64_t appId, bool on);
// The live plan with an account stored, else the preview; without chosen
// fields the toast "Choose a listing option first" and step 1.
void review(ShownAppModel& shown, OptimizeModel& optimize, SelectionState& selection, Feedback& feedback);
// Writes the audit's Markdown to the file; "Saved <name>" or "Could not
// save: <sentence>".
void exportTo(ShownAppModel& shown, SelectionState& selection, Feedback& feedback, const std::string& path);

// The option card's actions, with the card's current fields.
void saveOption(OptimizeModel& optimize, SelectionState& selection, const std::string& optionId,
                const stillbrook::ListingFields& fields);
void measure(OptimizeModel& optimize, SelectionState& selection, const stillbrook::AuditOption& option,
             const stillbrook::ListingFields& fields);
// Moves to step 2 only when the choice was stored.
void choose(OptimizeModel& optimize, SelectionState& selection, const std::string& optionId,
            const stillbrook::ListingFields& fields);

// The language row's save.
void saveLocale(OptimizeModel& optimize, SelectionState& selection, Feedback& feedback,
                const std::string& locale, const stillbrook::ListingFields& fields);

// The probe card's actions.
// `ended` runs on the GUI thread after the call, whether it succeeded or not.
void planProbe(ShownAppModel& shown, OptimizeModel& optimize, SelectionState& selection,
               std::function<void()> ended = {});
void addProbeWords(OptimizeModel& optimize, SelectionState& selection, Feedback& feedback,
                   const stillbrook::ProbePlan& plan);
void readProbe(OptimizeModel& optimize, SelectionState& selection);

// Writes the plan; `ended` runs on the GUI thread afterwards. Only this
// plan is cleared: a newer one set meanwhile stays.
void publish(SheetsModel& sheets, OptimizeModel& optimize, Feedback& feedback, WholeReload& reload,
             const stillbrook::PublishPlan& plan, std::function<void()> ended);

}  // namespace OptimizeActions
}  // namespace quillmere
