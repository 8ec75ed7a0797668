// What the window's model asks of storage that no other feature of the
// facade answers: the background-check switch and the mark of an applied
// researcher action.
#include "stillbrook/agent/CheckDueAgent.h"
#include "stillbrook/db/Database.h"
#include "stillbrook/db/RowStores.h"
#include "stillbrook/facade/AuditWork.h"
#include "stillbrook/facade/CheckWork.h"
#include "stillbrook/facade/PublishWork.h"
#include "stillbrook/facade/private/WrenlowState.h"
#include "stillbrook/model/ChatMessage.h"
#include "stillbrook/model/TrackedApp.h"

namespace stillbrook {

void CheckWork::applyBackgroundChecks(bool on, const std::string& executable,
                                      const std::filesystem::path& home,
                                      const std::function<int(const std::vector<std::string>&)>& runner) {
    CheckDueAgent::applySetting(shared_.rows, on, executable, shared_.db->path(), home, runner);
}

void AuditWork::markActionApplied(std::int64_t appId, std::int64_t messageId, const std::string& actionId) {
    for (auto message : shared_.rows.audits.chat(appId)) {
        if (message.id != messageId) continue;
        for (auto& each : message.actions)
            if (each.id() == actionId) each.applied = true;
        shared_.rows.audits.updateChatActions(message.id, message.actions);
    }
}

}  // namespace stillbrook
