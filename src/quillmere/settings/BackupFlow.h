#pragma once
// The database file dialogs that the menus and the Backups and Data cards
// share: restoring a backup after a confirmation, and exporting a copy.
#include <QString>

class QWidget;

namespace quillmere {

class SettingsModel;

namespace BackupFlow {

// Checks the backup on a worker, its progress shown over the window, then
// asks "Restore <file>?" with what the backup holds; restores on "Restore".
// A backup that cannot be restored is told in the toast instead. Returns
// at once.
void confirmRestore(QWidget* parent, SettingsModel& settings, const QString& file);
// An open panel in the Backups folder, then confirmRestore.
void chooseRestore(QWidget* parent, SettingsModel& settings);
// A save panel suggesting "Tessarine <today>.sqlite", then the copy.
void chooseExport(QWidget* parent, SettingsModel& settings);

}  // namespace BackupFlow
}  // namespace quillmere
