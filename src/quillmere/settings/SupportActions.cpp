// The app model's support text: the core's report with a line on the
// detected AI tools, for the About window, the support sheet and the menu.
#include "quillmere/model/AppModel.h"
#include "quillmere/services/Updater.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/support/Diagnostics.h"

namespace quillmere {

std::string AppModel::aiToolsLine(const std::vector<stillbrook::AIProviderStatus>& statuses) {
    std::string tools;
    for (const auto& status : statuses) {
        if (!tools.empty()) tools += ", ";
        tools += status.provider + " ";
        if (!status.installed) {
            tools += "not installed";
        } else {
            tools += status.version.value_or("installed");
        }
    }
    if (tools.empty()) tools = "not detected yet";
    return "AI tools: " + tools;
}

std::string AppModel::diagnosticsText() const {
    return stillbrook::Diagnostics::report(*wrenlow_, {aiToolsLine(aiStatus_)}, 40, Updater::feedURL());
}

}  // namespace quillmere
