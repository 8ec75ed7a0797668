#include "quillmere/settings/BackupFlow.h"

#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>

#include "quillmere/model/AppModel.h"
#include "quillmere/model/SettingsModel.h"
#include "quillmere/services/FileChooser.h"
#include "quillmere/theme/Text.h"
#include "stillbrook/db/DataSafety.h"
#include "stillbrook/log/Log.h"
#include "stillbrook/model/Clock.h"
#include "stillbrook/platform/Files.h"

namespace quillmere {

namespace {

void askRestore(QWidget* parent, AppModel& model, const QString& file, const std::string& summary) {
    QMessageBox ask(parent);
    ask.setTextFormat(Qt::PlainText);
    ask.setText(QStringLiteral("Restore ") + QFileInfo(file).fileName() + QStringLiteral("?"));
    ask.setInformativeText(
        QStringLiteral("It holds ") + qs(summary) +
        QStringLiteral(". Your current data is saved to the Backups folder first, so this can be "
                       "undone."));
    QPushButton* restore = ask.addButton(QStringLiteral("Restore"), QMessageBox::AcceptRole);
    ask.addButton(QMessageBox::Cancel);
    ask.setDefaultButton(restore);
    ask.exec();
    if (ask.clickedButton() == restore) model.settingsModel().restore(file.toStdString());
}

}  // namespace

void BackupFlow::confirmRestore(QWidget* parent, AppModel& model, const QString& file) {
    // The check reads the whole backup: on a worker, so that the window
    // goes on answering, with its progress shown over the window meanwhile.
    auto* progress = new QProgressDialog(parent ? parent->window() : nullptr);
    progress->setObjectName(QStringLiteral("backupCheck"));
    progress->setWindowTitle(QStringLiteral("Restore From Backup"));
    progress->setLabelText(QStringLiteral("Checking ") + QFileInfo(file).fileName() +
                           QString::fromUtf8(" before restoring it…"));
    progress->setCancelButton(nullptr);
    progress->setRange(0, 0);  // the check tells no steps: a busy bar
    progress->setWindowModality(Qt::WindowModal);
    progress->setAutoClose(false);
    progress->setAutoReset(false);
    progress->setMinimumDuration(0);
    progress->show();
    QPointer<QWidget> owner(parent);
    QPointer<QProgressDialog> shown(progress);
    model.settingsModel().inspectBackup(file.toStdString(),
                                        [owner, shown, &model, file](std::optional<std::string> summary) {
                                            if (shown) {
                                                shown->close();
                                                shown->deleteLater();
                                            }
                                            if (summary) askRestore(owner, model, file, *summary);
                                        });
}

void BackupFlow::chooseRestore(QWidget* parent, AppModel& model) {
    // The chooser opens among the backups, made when there are none yet: a
    // missing folder would start it beside the database itself.
    const auto backups = stillbrook::DataSafety::folder(model.settingsModel().databasePath());
    try {
        stillbrook::platform::makePrivateFolders(backups);
    } catch (const std::exception& error) {
        stillbrook::Log::warn(std::string("restore: the Backups folder cannot be made: ") + error.what());
    }
    QString file = FileChooser::openFile(parent, QStringLiteral("Choose a Tessarine backup (.sqlite)"),
                                         qs(backups.string()), QString(),
                                         QStringLiteral("That is the database in use; choose a backup."));
    if (!file.isEmpty()) confirmRestore(parent, model, file);
}

void BackupFlow::chooseExport(QWidget* parent, AppModel& model) {
    QString file = FileChooser::saveFile(
        parent, QStringLiteral("Export Database"),
        QStringLiteral("Tessarine ") + qs(stillbrook::Clock::today()) + QStringLiteral(".sqlite"));
    if (!file.isEmpty()) model.settingsModel().exportDatabase(file.toStdString());
}

}  // namespace quillmere
