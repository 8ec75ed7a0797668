#pragma once
// The Settings screen's part of the window's model, and the setup sheets'
// that share its cards: the write-through of every settings card and
// chooser, the alerts with their permission, the background checks, the AI
// chooser's actions and the start of the AI work, the support report and
// the database's files. The settings record as shown is held here and read
// by every screen through the shared model (AppModel::settings(),
// settingsChanged); this model is what writes it.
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

#include "quillmere/services/AlertNotifier.h"
#include "stillbrook/ai/AISignIn.h"
#include "stillbrook/alerts/AlertSettings.h"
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
    // stores the switch only when that worked; a refusal is one toast.
    void setBackgroundChecks(bool on);
    // The service manager the background switch drives (tests put a canned one).
    static std::function<int(const std::vector<std::string>&)>& agentRunner();
    // The executable the background check and the MCP command name.
    static std::string executablePath();

    // ---- Alerts ----
    enum class AlertKind { top10, moves, competitors };
    const stillbrook::AlertSettings& alertSettings() const { return alertSettings_; }
    // The alert settings read or stored: what shows is them with the changes
    // not stored yet.
    void setAlertSettings(const stillbrook::AlertSettings& settings);
    // Alert settings writes of this window that reported back: a poll read
    // begun before one may be older than what it stored.
    int alertWrites() const { return alertWrites_; }
    // Adopts alert settings a poll read, unless a write of this model landed
    // after the read began: `writesBefore` is alertWrites() taken then.
    void adoptStoredAlertSettings(const stillbrook::AlertSettings& stored, int writesBefore);
    void showAlertSettings(const stillbrook::AlertSettings& settings) { setAlertSettings(settings); }
    // The last known notification permission; notAsked until the start reads it.
    AlertNotifier::Permission alertPermission() const { return alertPermission_; }
    void setAlertPermission(AlertNotifier::Permission permission);
    // Connects notification clicks to openFromAlert (a click that came first
    // is honoured now) and reads the permission off the GUI thread.
    void listenForAlertClicks();
    // Reloads the lists, selects the app, shows its Board (its Google Play data
    // for a "play" alert when it has a package) and opens the change list.
    void openFromAlert(std::int64_t appId, const std::string& store);
    // Off at once; on after the permission answer, which also says when this
    // desktop shows no notifications.
    void setAlerts(bool on);
    void setAlertThreshold(int places);
    void toggleAlertKind(AlertKind kind);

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
    // "AI tools: claude 1.2.3, codex not installed" ("not detected yet" for none).
    static std::string aiToolsLine(const std::vector<stillbrook::AIProviderStatus>& statuses);
    void openSupport(SupportKind kind);

    // ---- Database files (model/SettingsModelFiles.cpp) ----
    void backupNow();
    // Inspects a backup on a worker (its integrity check reads the whole
    // file, which takes long on a large one); `done` gets the summary for
    // the confirmation on the GUI thread, or nothing once the toast said
    // why it cannot be restored.
    void inspectBackup(const std::string& path, std::function<void(std::optional<std::string>)> done);
    // Stops every job, waits up to `waitSeconds` for them to end (automatic
    // checks paused meanwhile) and replaces the data with the backup's.
    // `finished` runs on the GUI thread once it is over, whatever the
    // outcome (after the toast that tells it).
    void restore(const std::string& path, double waitSeconds = 15, std::function<void()> finished = {});
    void exportDatabase(const std::string& path);
    std::string databasePath() const;
    // Opens the file manager on the database's folder.
    void revealDataFolder();
    // Opens the file manager on the log's folder; "No log yet" without one.
    void revealLog();
    // "claude mcp add --scope user tessarine -- '<path>' --mcp", the path
    // quoted for a POSIX shell.
    static std::string mcpCommand(const std::string& executable);

signals:
    void alertSettingsChanged();
    void alertPermissionChanged();
    void aiStatusChanged();
    // The record as shown changed (shownSettings).
    void settingsChanged();
    // The lists every screen shares are to be read again.
    void reloadAllWanted();
    // An alert's click opened its app: the board's change strip is to open.
    void changesWanted();
    // A support sheet is to open.
    void supportWanted(SupportKind kind);
    // The automatic checks are to pause (during a restore) or go on.
    void autoChecksPaused(bool paused);
    // The stored data was replaced under every cached load.
    void dataReplaced();

private:
    void beginAI();
    Handover& work_;
    Feedback& feedback_;
    SelectionState& selection_;
    stillbrook::WrenlowSettings shownSettings_;
    bool aiStarted_ = false;
    bool awaitingWindow_ = false;
    // Whether an alert's click still finds this model.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    // The alert settings' write-through, as changeSettings is the settings'.
    using AlertChange = std::function<void(stillbrook::AlertSettings&)>;
    void changeAlertSettings(AlertChange change, std::function<void()> stored = {});
    void storeNextAlertSettings();
    void showAlertSettingsNow(bool always);
    struct AlertWrite {
        AlertChange change;
        std::function<void()> then;
    };
    stillbrook::AlertSettings alertSettings_;
    stillbrook::AlertSettings storedAlerts_;
    std::deque<AlertWrite> alertQueue_;
    bool alertStoring_ = false;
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
    int alertWrites_ = 0;
    AlertNotifier::Permission alertPermission_ = AlertNotifier::Permission::notAsked;
    std::vector<stillbrook::AIProviderStatus> aiStatus_;
};

}  // namespace quillmere
