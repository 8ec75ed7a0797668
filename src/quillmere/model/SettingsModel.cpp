// The settings' model: the write-through step of every settings card and the
// background checks.
#include "quillmere/model/SettingsModel.h"

#include <QCoreApplication>
#include <QFileInfo>

#include "quillmere/model/Background.h"
#include "quillmere/model/Feedback.h"
#include "quillmere/model/Handover.h"
#include "stillbrook/agent/CheckDueAgent.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/facade/checks/CheckWork.h"
#include "stillbrook/facade/setup/SettingsWork.h"
#include "stillbrook/platform/Paths.h"

namespace quillmere {

SettingsModel::SettingsModel(Handover& work, Feedback& feedback, SelectionState& selection)
    : work_(work),
      feedback_(feedback),
      selection_(selection),
      alerts_(work, feedback, selection),
      files_(work, feedback, selection) {}

SettingsModel::~SettingsModel() = default;

void SettingsModel::startWith(const stillbrook::WrenlowSettings& stored) {
    storedSettings_ = stored;
    shownSettings_ = storedSettings_;
}

void SettingsModel::changeSettings(SettingsChange change, std::function<void()> stored) {
    SettingsWrite write;
    write.store = [change](stillbrook::Wrenlow& core) {
        SettingsWrite::Outcome outcome;
        try {
            outcome.stored = core.setup().updateSettings(change);
        } catch (...) {
            outcome.failure = std::current_exception();
        }
        return outcome;
    };
    write.change = std::move(change);
    write.then = std::move(stored);
    queueSettingsWrite(std::move(write));
}

void SettingsModel::queueSettingsWrite(SettingsWrite write) {
    if (work_.snapshotMode()) {
        write.change(storedSettings_);
        showSettings(false);
        if (write.then) write.then();
        return;
    }
    settingsQueue_.push_back(std::move(write));
    showSettings(false);
    if (!settingsStoring_) storeNextSettings();
}

// One write at a time: two changes of one field land in the order made.
void SettingsModel::storeNextSettings() {
    if (settingsQueue_.empty()) return;
    settingsStoring_ = true;
    work_.inBackground(
        [store = settingsQueue_.front().store](stillbrook::Wrenlow& core) { return store(core); },
        [this](Outcome<SettingsWrite::Outcome>& result) {
            SettingsWrite::Outcome outcome;
            if (result.index() == 1) {
                outcome = std::move(std::get<1>(result));
            } else {
                outcome.failure = std::get<0>(result);
            }
            SettingsWrite done = std::move(settingsQueue_.front());
            settingsQueue_.pop_front();
            settingsStoring_ = false;
            ++settingsWrites_;
            if (outcome.stored) storedSettings_ = *outcome.stored;
            // A refused change leaves the screens showing it: they
            // are told again, so they show the stored value.
            showSettings(bool(outcome.failure));
            if (outcome.failure) {
                feedback_.fail(outcome.failure);
            } else if (done.then) {
                done.then();
            }
            storeNextSettings();
        });
}

void SettingsModel::showSettings(bool always) {
    stillbrook::WrenlowSettings shown = storedSettings_;
    for (const auto& write : settingsQueue_) write.change(shown);
    if (!always && shown == shownSettings_) return;
    shownSettings_ = std::move(shown);
    Q_EMIT settingsChanged();
}

void SettingsModel::adoptStoredSettings(const stillbrook::WrenlowSettings& stored, int writesBefore) {
    // A read begun before a write of ours reported back may be older than it.
    if (writesBefore != settingsWrites_) return;
    storedSettings_ = stored;
    showSettings(false);
}

std::function<int(const std::vector<std::string>&)>& SettingsModel::agentRunner() {
    static std::function<int(const std::vector<std::string>&)> runner =
        stillbrook::CheckDueAgent::systemctl();
    return runner;
}

std::string SettingsModel::executablePath() {
    const QString path = QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
    if (!path.isEmpty()) return path.toStdString();
    const QStringList args = QCoreApplication::instance() ? QCoreApplication::arguments() : QStringList();
    return args.isEmpty() ? std::string() : args.front().toStdString();
}

std::string SettingsModel::mcpCommand(const std::string& executable) {
    // Single quotes keep every byte of the path literal for a POSIX shell
    // (spaces, $, backquotes, double quotes); a single quote inside closes
    // the quote, adds an escaped quote and opens again.
    std::string quoted = "'";
    for (char c : executable) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    quoted += "'";
    return "claude mcp add --scope user tessarine -- " + quoted + " --mcp";
}

bool SettingsModel::backgroundChecksOn() const {
    if (!shownSettings().launchAgent) return false;
    return work_.snapshotMode() || stillbrook::CheckDueAgent::isInstalled(stillbrook::platform::userHome());
}

void SettingsModel::setBackgroundChecks(bool on) {
    if (work_.snapshotMode()) {
        changeSettings([on](stillbrook::WrenlowSettings& settings) { settings.launchAgent = on; });
        return;
    }
    SettingsWrite write;
    // The switch shows the user's choice until the service manager answers.
    write.change = [](stillbrook::WrenlowSettings&) {};
    write.store = [on, executable = executablePath(), home = stillbrook::platform::userHome(),
                   runner = agentRunner()](stillbrook::Wrenlow& core) {
        SettingsWrite::Outcome outcome;
        try {
            core.checks().applyBackgroundChecks(on, executable, home, runner);
        } catch (...) {
            outcome.failure = std::current_exception();
        }
        // A refused install stores the switch off: what is stored shows.
        try {
            outcome.stored = core.setup().settings();
        } catch (...) {
            if (!outcome.failure) outcome.failure = std::current_exception();
        }
        return outcome;
    };
    write.then = [this, on] {
        feedback_.flash(on ? "Due checks now also run every 6 hours while the app is closed"
                           : "Background checks off");
    };
    queueSettingsWrite(std::move(write));
}

void SettingsModel::openSupport(SupportKind kind) {
    Q_EMIT supportWanted(kind);
}

}  // namespace quillmere
