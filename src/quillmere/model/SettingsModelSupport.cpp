// The settings' model's support text: the core's report with a line on the
// detected AI tools, for the About window, the support sheet and the menu.
#include <QClipboard>
#include <QGuiApplication>

#include "quillmere/model/Background.h"
#include "quillmere/model/Feedback.h"
#include "quillmere/model/Handover.h"
#include "quillmere/model/SettingsModel.h"
#include "quillmere/services/Updater.h"
#include "quillmere/theme/Text.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/support/Diagnostics.h"

namespace quillmere {

std::string SettingsModel::aiToolsLine(const std::vector<stillbrook::AIProviderStatus>& statuses) {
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

std::string SettingsModel::diagnosticsText() const {
    return stillbrook::Diagnostics::report(work_.wrenlow(), {aiToolsLine(aiStatus_)}, 40, Updater::feedURL());
}

void SettingsModel::readDiagnostics(std::function<void(const std::string&)> done) {
    // The report counts rows of the database: it is made on a worker.
    work_.inBackground(
        [extra = std::vector<std::string>{aiToolsLine(aiStatus_)}, feed = Updater::feedURL()](
            stillbrook::Wrenlow& core) { return stillbrook::Diagnostics::report(core, extra, 40, feed); },
        [done = std::move(done)](std::string& text) { done(text); }, std::string("Diagnostics not read"));
}

void SettingsModel::copyDiagnostics() {
    readDiagnostics([this](const std::string& text) {
        QGuiApplication::clipboard()->setText(qs(text));
        feedback_.flash(diagnosticsCopied);
    });
}

}  // namespace quillmere
