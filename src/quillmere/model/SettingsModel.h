#pragma once
// The Settings screen's part of the window's model, and the setup sheets'
// that share its cards: the write-through of every settings card and
// chooser, the background checks, the AI chooser's actions and the start of
// the AI work, and the support report. The settings record as shown is held
// here and read by every screen through the shared model
// (AppModel::settings(), settingsChanged); this model is what writes it. Two
// rooms of its own it owns and hands out: the alerts with their permission
// (alerts(), AlertsModel.h) and the database's files (files(),
// DataFilesModel.h).
//
// Built from the work hand-over, the feedback and the selection; what it
// needs of the other models it asks by its signals, which the owner wires.
// Lives on the GUI thread.
#include <QObject>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quillmere/model/AlertsModel.h"
#include "quillmere/model/DataFilesModel.h"
#include "stillbrook/ai/AISignIn.h"
#include "stillbrook/facade/Records.h"

namespace stillbrook {
class Wrenlow;
}

namespace quillmere {

class Feedback;
class Handover;
class SelectionState;
enum class SupportKind;

class SettingsModel : public QObject {
    Q_OBJECT
public:
    SettingsModel(Handover& work, Feedback& feedback, SelectionState& selection);
    ~SettingsModel() override;

    // The record as shown: the stored one with the changes not stored yet.
    const stillbrook::WrenlowSettings& shownSettings() const { return shownSettings_; }

    // ---- Settings ----
    // A change of some settings fields, applied to a whole record.
    using SettingsChange = std::function<void(stillbrook::WrenlowSettings&)>;
    // The write-through of the settings cards and choosers: the change shows
    // at once and is stored on a worker over the record stored at that
    // moment, so only the fields it changes change; changes are stored one
    // after another in the order made. Then the stored record shows, and
    // `stored` runs. A refused store shows its sentence, and the screens go
    // back to the stored values. Nothing is stored in snapshot mode.
    void changeSettings(SettingsChange change, std::function<void()> stored = {});
    // Adopts settings read from the database (another process may have
    // changed them), unless a write of this model landed after the read
    // began: `writesBefore` is settingsWrites() taken when it began.
    void adoptStoredSettings(const stillbrook::WrenlowSettings& stored, int writesBefore);
    // How many settings writes of this model have reported back.
    int settingsWrites() const { return settingsWrites_; }
    // The record the start read; the shared model shows it until a change.
    void startWith(const stillbrook::WrenlowSettings& stored);
    // Installs or removes the background check's timer on a worker and
    // stores the switch only when that worked; a refusal is one toast. In
    // snapshot mode the choice only shows, as every other setting's does:
    // no service manager is asked.
    void setBackgroundChecks(bool on);
    // Whether the background switch shows on: the setting is on and the
    // timer's units are in place (units deleted by hand show off, and
    // turning on installs them again); in snapshot mode the setting alone.
    bool backgroundChecksOn() const;
    // The service manager the background switch drives (tests put a canned one).
    static std::function<int(const std::vector<std::string>&)>& agentRunner();
    // The executable the background check and the MCP command name.
    static std::string executablePath();

    // ---- Alerts (model/AlertsModel.h) ----
    AlertsModel& alerts() { return alerts_; }
    const AlertsModel& alerts() const { return alerts_; }

    // ---- The AI chooser (model/SettingsModelAI.cpp) ----
    const std::vector<stillbrook::AIProviderStatus>& aiStatus() const { return aiStatus_; }
    // Snapshot mode: the statuses the outside tools would have given.
    void setAIStatus(std::vector<stillbrook::AIProviderStatus> statuses);
    // Detects the providers (the runner's cache unless forced) into aiStatus,
    // and reads whether each provider in own-key mode has a key stored (the
    // keyring is asked for no other provider).
    void refreshAI(bool force);
    // Publishes the kept AI policy at once, then the one the maker's server
    // answers (8-second time-out), into the chooser's shared state, which is
    // where every chooser reads it. Nothing in snapshot mode.
    void refreshAIPolicy();
    // Stores the provider the system writes with.
    void chooseAI(const std::string& provider);
    // Puts a provider in own-API-key mode (true) or plan mode.
    void setAIKeyMode(const std::string& provider, bool keyMode);
    // Stores the provider's API key in the keyring, or removes it (none).
    void saveAIKey(const std::string& provider, const std::optional<std::string>& key);
    // One test call through the provider; one at a time per provider.
    void testAI(const std::string& provider);
    // The start's detection and policy read, once the event loop runs, or
    // once the main window's first frame is drawn where one waits for it
    // (awaitWindow); the tools count as being checked meanwhile.
    void startAI();
    // A main window will be shown: the start's AI work waits for its first
    // frame (two seconds at most).
    void awaitWindow();
    // The main window's first frame is on screen: what the start held back
    // so as not to compete with drawing it begins now.
    void windowDrawn();

    // ---- Support (model/SettingsModelSupport.cpp) ----
    // The anonymised support report with the detected AI tools and 40 log lines.
    // It reads the database: off the GUI thread only.
    std::string diagnosticsText() const;
    // The same report made on a worker; `done` gets it on the GUI thread
    // (a failure is one toast).
    void readDiagnostics(std::function<void(const std::string&)> done);
    // "Copy Diagnostics" wherever it is offered: the report on the clipboard,
    // then the toast that tells no key or cookie went with it.
    void copyDiagnostics();
    static constexpr const char* diagnosticsCopied = "Diagnostics copied (no keys or cookies)";
    // "AI tools: claude 1.2.3, codex not installed" ("not detected yet" for none).
    static std::string aiToolsLine(const std::vector<stillbrook::AIProviderStatus>& statuses);
    void openSupport(SupportKind kind);

    // ---- Database files (model/DataFilesModel.h) ----
    DataFilesModel& files() { return files_; }

    // "claude mcp add --scope user tessarine -- '<path>' --mcp", the path
    // quoted for a POSIX shell.
    static std::string mcpCommand(const std::string& executable);

Q_SIGNALS:
    void aiStatusChanged();
    // The record as shown changed (shownSettings).
    void settingsChanged();
    // A support sheet is to open.
    void supportWanted(SupportKind kind);

private:
    void beginAI();
    Handover& work_;
    Feedback& feedback_;
    SelectionState& selection_;
    stillbrook::WrenlowSettings shownSettings_;
    bool aiStarted_ = false;
    bool awaitingWindow_ = false;
    // One settings change waiting to be stored: what it changes in the shown
    // record, how it is stored (the stored record and the failure, if any)
    // and what runs once it is stored.
    struct SettingsWrite {
        struct Outcome {
            std::optional<stillbrook::WrenlowSettings> stored;
            std::exception_ptr failure;
        };
        SettingsChange change;
        std::function<Outcome(stillbrook::Wrenlow&)> store;
        std::function<void()> then;
    };
    void queueSettingsWrite(SettingsWrite write);
    void storeNextSettings();
    // Shows the last stored record with the changes not stored yet.
    void showSettings(bool always);
    // The record as last read or stored; what the screens show is this with
    // the waiting changes applied.
    stillbrook::WrenlowSettings storedSettings_;
    // Oldest first; the first is being stored while settingsStoring_.
    std::deque<SettingsWrite> settingsQueue_;
    bool settingsStoring_ = false;
    int settingsWrites_ = 0;
    std::vector<stillbrook::AIProviderStatus> aiStatus_;
    AlertsModel alerts_;
    DataFilesModel files_;
};

}  // namespace quillmere
