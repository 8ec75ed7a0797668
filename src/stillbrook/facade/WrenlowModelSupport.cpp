// What the window's model asks of storage that no other feature of the
// facade answers: the background-check switch and the mark of an applied
// researcher action.
#include "stillbrook/agent/CheckDueAgent.h"
#include "stillbrook/db/Database.h"
#include "stillbrook/db/Repo.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/model/ChatMessage.h"
#include "stillbrook/model/TrackedApp.h"

namespace stillbrook {

void Wrenlow::applyBackgroundChecks(bool on, const std::string& executable, const std::filesystem::path& home,
                                    const std::function<int(const std::vector<std::string>&)>& runner) {
    CheckDueAgent::applySetting(*repo_, on, executable, db_->path(), home, runner);
}

void Wrenlow::markActionApplied(std::int64_t appId, std::int64_t messageId, const std::string& actionId) {
    for (auto message : repo_->chat(appId)) {
        if (message.id != messageId) continue;
        for (auto& each : message.actions)
            if (each.id() == actionId) each.applied = true;
        repo_->updateChatActions(message.id, message.actions);
    }
}

}  // namespace stillbrook
