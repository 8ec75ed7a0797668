#pragma once
// The database files' room of the settings' model: a backup now, a backup
// inspected and restored (every job stopped first), the database exported,
// and the database's and the log's folders shown in the file manager.
//
// Built from the work hand-over, the feedback and the selection (a restore
// selects the first own app of the restored data); the settings' model owns
// it and hands it out (SettingsModel::files()). What it needs of the other
// models it asks by its signals, which the app model wires. Lives on the GUI
// thread.
#include <QObject>
#include <functional>
#include <optional>
#include <string>

namespace quillmere {

class Feedback;
class Handover;
class SelectionState;

class DataFilesModel : public QObject {
    Q_OBJECT
public:
    DataFilesModel(Handover& work, Feedback& feedback, SelectionState& selection);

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

Q_SIGNALS:
    // The lists every screen shares are to be read again (a restore).
    void reloadAllWanted();
    // The automatic checks are to pause (during a restore) or go on.
    void autoChecksPaused(bool paused);
    // The stored data was replaced under every cached load.
    void dataReplaced();

private:
    Handover& work_;
    Feedback& feedback_;
    SelectionState& selection_;
};

}  // namespace quillmere
