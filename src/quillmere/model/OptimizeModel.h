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
#include <set>
#include <string>
#include <utility>

#include "stillbrook/model/ChatMessage.h"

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

signals:
    void auditStepChanged();
    void chatScopeChanged();
    void busyAskChanged();
    void applyingChanged();

private:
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
