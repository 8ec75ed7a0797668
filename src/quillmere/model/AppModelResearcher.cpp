// The app model's researcher turns: asking a question and applying one of the
// actions an answer proposes. Both run the core on a worker and come back to
// the GUI thread to publish.
#include "quillmere/model/AppModel.h"
#include "quillmere/model/Background.h"
#include "stillbrook/facade/AuditWork.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/model/Clock.h"

namespace quillmere {

using stillbrook::ChatMessage;
using stillbrook::ProposedAction;
using stillbrook::Wrenlow;

void AppModel::ask(const std::string& text) {
    auto app = currentApp();
    if (!app || text.empty()) return;
    const std::int64_t appId = app->id;
    const std::string scope = chatScope_;
    busyAsk_ = true;
    emit busyAskChanged();
    // The question shows at once; the reload replaces it with the stored one.
    auto shown = chat();
    shown.push_back(ChatMessage{-1, appId, scope, "user", text, {}, stillbrook::Clock::nowISO()});
    chatShown_ = std::move(shown);
    emit chatChanged();
    emit dataChanged();
    background(
        [appId, text, scope](Wrenlow& core) {
            return core.audits().ask(appId, text, scope, std::nullopt, std::nullopt);
        },
        [this](std::variant<std::exception_ptr, ChatMessage>& outcome) {
            if (outcome.index() == 0) fail(std::get<0>(outcome), std::string("Researcher"));
            busyAsk_ = false;
            emit busyAskChanged();
            reloadCurrent();
        });
}

void AppModel::apply(const ProposedAction& action, std::int64_t messageId) {
    auto app = currentApp();
    if (!app) return;
    const std::int64_t appId = app->id;
    const auto key = std::make_pair(messageId, action.id());
    // One apply per action at a time: a second press would apply it twice.
    if (!applying_.insert(key).second) return;
    emit applyingChanged();
    background(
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
            emit applyingChanged();
            if (outcome.index() == 0) {
                fail(std::get<0>(outcome));
            } else {
                flash(std::get<1>(outcome));
            }
            reloadCurrent();
            poll();
        });
}

bool AppModel::applying(std::int64_t messageId, const std::string& actionId) const {
    return applying_.count({messageId, actionId}) > 0;
}

}  // namespace quillmere
