#pragma once
// The Optimize screen's part of the window's model: the audit step shown,
// the researcher's scope, its questions and the actions its answers propose.
// The audit and the chat themselves are the shown app's data
// (ShownAppModel.h).
//
// Built from the work hand-over, the feedback, the selection, the shown
// app's model and the poll; lives on the GUI thread.
#include <QObject>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "stillbrook/asc/PublishPlan.h"
#include "stillbrook/asc/Publisher.h"
#include "stillbrook/audit/Audit.h"
#include "stillbrook/facade/audits/AuditRecords.h"
#include "stillbrook/markets/ProbeReading.h"
#include "stillbrook/model/ChatMessage.h"
#include "stillbrook/model/TrackedApp.h"

namespace stillbrook {
class Wrenlow;
}

namespace quillmere {

class Feedback;
class Handover;
class ProcessPoll;
class SelectionState;
class ShownAppModel;

class OptimizeModel : public QObject {
    Q_OBJECT
public:
    OptimizeModel(Handover& work, Feedback& feedback, SelectionState& selection, ShownAppModel& shown,
                  ProcessPoll& poll);

    int auditStep() const { return auditStep_; }
    void setAuditStep(int step);
    const std::string& chatScope() const { return chatScope_; }
    void setChatScope(const std::string& scope);

    // ---- The researcher ----
    // True from a question's post until its answer or failure is handled.
    bool busyAsk() const { return busyAsk_; }
    // Posts the question to the chat at once and asks the researcher; a
    // failure is one toast "Researcher: <sentence>". Nothing without an app
    // or text.
    void ask(const std::string& text);
    // Carries the action out, marks it applied in the stored message and
    // toasts the core's sentence; a failure toasts its plain sentence.
    void apply(const stillbrook::ProposedAction& action, std::int64_t messageId);
    // Whether that action of that message is being applied now.
    bool applying(std::int64_t messageId, const std::string& actionId) const;

    // ---- The audit's writes ----
    // Each runs on a worker; a failure toasts its sentence, the shown app
    // reloads either way and `succeeded` runs after a success.
    // A hand-made option, from the app's stored listing in its primary
    // locale (its name alone when the listings cannot be read).
    void addOption(const stillbrook::TrackedApp& app);
    void setHoldout(std::int64_t appId, bool on);
    void saveOption(std::int64_t appId, const std::string& optionId, const stillbrook::ListingFields& fields);
    // Chooses the option and goes on to the next step.
    void choose(std::int64_t appId, const std::string& optionId, const stillbrook::ListingFields& fields);
    void saveLocale(std::int64_t appId, const std::string& locale, const stillbrook::ListingFields& fields,
                    std::function<void()> succeeded);
    // Changes the stored audit with `change`, which says whether it changed
    // anything; `done` gets that after a success.
    void changeAudit(std::int64_t appId, std::function<bool(stillbrook::Audit&)> change,
                     std::function<void(bool)> done);
    // Plans a probe over the locales; toasts "Probe planned" or the failure,
    // then runs `ended`.
    void planProbe(std::int64_t appId, const std::vector<std::string>& locales, std::function<void()> ended);
    // Lets agents publish the app, or not; a failure toasts, every list
    // reloads either way.
    void setAgentPublishing(std::int64_t appId, bool on);

    // ---- The audit's jobs ----
    // Each starts a job of the app and watches it; a job that does not start
    // toasts its sentence.
    // Writes listing options (`more` adds to those there); the run is
    // counted with the AI provider it used.
    void writeOptions(std::int64_t appId, bool more, std::optional<std::string> steer, std::string provider,
                      bool apiKey);
    void localizeAll(std::int64_t appId);
    // Saves the option's fields, then measures its candidate phrases;
    // `measuring(n)` and `measured(n)` are the job's words for n phrases. A
    // failed save is the toast while the job still runs.
    void measure(std::int64_t appId, const stillbrook::AuditOption& option,
                 const stillbrook::ListingFields& fields, std::function<std::string(std::size_t)> measuring,
                 std::function<std::string(std::size_t)> measured);
    // Reads the planned probe; `closing` words the job's end from its
    // readings.
    void readProbe(std::int64_t appId,
                   std::function<std::string(const std::vector<stillbrook::ProbeReading>&)> closing);

    // ---- Publishing ----
    // The plan to review: a real plan when an App Store Connect account is
    // connected (an unreadable account list counts as none), a preview
    // otherwise. It becomes the sheets' publish plan; a failure toasts.
    void review(std::int64_t appId);
    // Publishes the plan; `done` gets the outcome on the GUI thread.
    void publish(const stillbrook::PublishPlan& plan,
                 std::function<void(std::variant<std::exception_ptr, stillbrook::Publisher::Outcome>&)> done);

    // ---- The screen's reads (run through ScreenReads) ----
    struct ProbeRead {
        std::optional<stillbrook::ProbePlan> plan;
        std::vector<stillbrook::ProbeReading> readings;
    };
    // The probe plan, and its readings (none when they cannot be read).
    static std::function<ProbeRead(stillbrook::Wrenlow&)> probeRead(std::int64_t appId);
    // The app's brand words; none when they cannot be read, which leaves
    // out only the brand checks.
    static std::function<std::vector<std::string>(stillbrook::Wrenlow&)> brandWords(
        std::optional<std::int64_t> appId);
    struct AccountsRead {
        bool done = false;
        bool connected = false;
        std::optional<std::string> unread;
    };
    // Whether an App Store Connect account is connected; an unreadable
    // list is said in `unread`.
    static std::function<AccountsRead(stillbrook::Wrenlow&)> accountsRead();

Q_SIGNALS:
    void auditStepChanged();
    void chatScopeChanged();
    void busyAskChanged();
    void applyingChanged();
    // A job this model started (writing, measuring, localizing, a probe's
    // read), to watch.
    void jobStarted(std::int64_t jobId);
    // Every list is to be read again (the app's agent switch changed).
    void reloadAllWanted();
    // The plan a review made, for the publish confirmation.
    void publishPlanReady(const stillbrook::PublishPlan& plan);

private:
    void smallWrite(std::function<void(stillbrook::Wrenlow&)> work, std::function<void()> succeeded = {});
    void startJob(
        std::int64_t appId, const std::string& kind, int total, const std::string& message,
        std::function<std::optional<std::string>(stillbrook::Wrenlow&, std::int64_t, std::stop_token)> body);

    Handover& work_;
    Feedback& feedback_;
    SelectionState& selection_;
    ShownAppModel& shown_;
    ProcessPoll& poll_;
    int auditStep_ = 1;
    std::string chatScope_ = "keywords";
    bool busyAsk_ = false;
    std::set<std::pair<std::int64_t, std::string>> applying_;
};

}  // namespace quillmere
