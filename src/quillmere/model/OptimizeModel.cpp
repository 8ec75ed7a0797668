// The Optimize screen's model: the audit step and the researcher's scope,
// and the researcher turns, asking a question and applying one of the
// actions an answer proposes. Both turns run the core on a worker and come
// back to the GUI thread to publish.
#include "quillmere/model/OptimizeModel.h"

#include "quillmere/model/Background.h"
#include "quillmere/model/Feedback.h"
#include "quillmere/model/Handover.h"
#include "quillmere/model/ProcessPoll.h"
#include "quillmere/model/SelectionState.h"
#include "quillmere/model/ShownAppModel.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/facade/audits/AuditWork.h"
#include "stillbrook/model/Clock.h"

namespace quillmere {

using stillbrook::ChatMessage;
using stillbrook::ProposedAction;
using stillbrook::Wrenlow;

OptimizeModel::OptimizeModel(Handover& work, Feedback& feedback, SelectionState& selection,
                             ShownAppModel& shown, ProcessPoll& poll)
    : work_(work), feedback_(feedback), selection_(selection), shown_(shown), poll_(poll) {}

void OptimizeModel::setAuditStep(int step) {
    if (auditStep_ == step) return;
    auditStep_ = step;
    Q_EMIT auditStepChanged();
}

void OptimizeModel::setChatScope(const std::string& scope) {
    if (chatScope_ == scope) return;
    chatScope_ = scope;
    Q_EMIT chatScopeChanged();
}

void OptimizeModel::ask(const std::string& text) {
    auto app = selection_.currentApp();
    if (!app || text.empty()) return;
    const std::int64_t appId = app->id;
    const std::string scope = chatScope_;
    busyAsk_ = true;
    Q_EMIT busyAskChanged();
    // The question shows at once; the reload replaces it with the stored one.
    auto shown = shown_.chat();
    shown.push_back(ChatMessage{-1, appId, scope, "user", text, {}, stillbrook::Clock::nowISO()});
    shown_.showChat(std::move(shown));
    work_.inBackground(
        [appId, text, scope](Wrenlow& core) {
            return core.audits().ask(appId, text, scope, std::nullopt, std::nullopt);
        },
        [this](std::variant<std::exception_ptr, ChatMessage>& outcome) {
            busyAsk_ = false;
            Q_EMIT busyAskChanged();
            if (outcome.index() == 0) {
                // A question without an answer is not stored: it stays shown,
                // its words not lost, until the chat is next read.
                feedback_.fail(std::get<0>(outcome), std::string("Researcher"));
                return;
            }
            selection_.reloadCurrent();
        });
}

void OptimizeModel::apply(const ProposedAction& action, std::int64_t messageId) {
    auto app = selection_.currentApp();
    if (!app) return;
    const std::int64_t appId = app->id;
    const auto key = std::make_pair(messageId, action.id());
    // One apply per action at a time: a second press would apply it twice.
    if (!applying_.insert(key).second) return;
    Q_EMIT applyingChanged();
    work_.inBackground(
        [appId, action, messageId](Wrenlow& core) {
            std::string sentence = core.audits().apply(action, appId);
            try {
                core.audits().markActionApplied(appId, messageId, action.id());
            } catch (...) {
                // The action is done; only its mark is missing.
            }
            return sentence;
        },
        [this, key](std::variant<std::exception_ptr, std::string>& outcome) {
            applying_.erase(key);
            Q_EMIT applyingChanged();
            if (outcome.index() == 0) {
                feedback_.fail(std::get<0>(outcome));
            } else {
                feedback_.flash(std::get<1>(outcome));
            }
            selection_.reloadCurrent();
            poll_.poll();
        });
}

bool OptimizeModel::applying(std::int64_t messageId, const std::string& actionId) const {
    return applying_.count({messageId, actionId}) > 0;
}

}  // namespace quillmere
