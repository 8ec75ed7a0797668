#include "quillmere/settings/BackupFlow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>

#include "quillmere/model/SettingsModel.h"
#include "quillmere/services/FileChooser.h"
#include "quillmere/theme/ControlsAccessible.h"
#include "quillmere/theme/Text.h"
#include "stillbrook/db/DataSafety.h"
#include "stillbrook/log/Log.h"
#include "stillbrook/model/Clock.h"
#include "stillbrook/platform/Files.h"

namespace quillmere {

namespace {

// Shown over the window from the question's answer to the restore's end: the
// window is the user's view of the data being replaced, so nothing in it
// can be edited meanwhile (an edit would be written to the data about to go,
// or to the restored data without the user knowing which). It cannot be
// dismissed; it closes itself when the restore is over. What is typed
// meanwhile lands nowhere: once the restore is over, that is said, so that
// a word typed into the covered window is not lost without a sentence.
class RestoreProgress : public QProgressDialog {
public:
    explicit RestoreProgress(QWidget* parent) : QProgressDialog(parent) { qApp->installEventFilter(this); }
    void finish() {
        done_ = true;
        qApp->removeEventFilter(this);
        QPointer<QWidget> window = parentWidget();
        close();
        if (typed_ && window) sayAloud(window, notTaken);
        deleteLater();
    }
    static inline const QString notTaken =
        QStringLiteral("What was typed during the restore was not taken; type it again.");

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress && !done_) {
            const QString text = static_cast<QKeyEvent*>(event)->text();
            if (!text.isEmpty() && text.at(0).isPrint()) typed_ = true;
        }
        return false;
    }
    void reject() override {
        if (done_) QProgressDialog::reject();
    }
    void closeEvent(QCloseEvent* event) override {
        if (done_)
            QProgressDialog::closeEvent(event);
        else
            event->ignore();
    }

private:
    bool done_ = false;
    bool typed_ = false;
};

void showRestoring(QWidget* parent, SettingsModel& settings, const QString& file) {
    auto* progress = new RestoreProgress(parent ? parent->window() : nullptr);
    progress->setObjectName(QStringLiteral("restoring"));
    progress->setWindowTitle(QStringLiteral("Restore From Backup"));
    progress->setLabelText(
        QStringLiteral("Restoring ") + QFileInfo(file).fileName() +
        QString::fromUtf8("… Your current data is saved to the Backups folder first. Nothing can be "
                          "changed until the restore is done."));
    progress->setAccessibleName(QStringLiteral("Restoring from a backup"));
    // Its sentence is what a screen reader reads of it as it opens.
    progress->setAccessibleDescription(progress->labelText());
    progress->setCancelButton(nullptr);
    progress->setRange(0, 0);  // the restore tells no steps: a busy bar
    progress->setWindowModality(Qt::WindowModal);
    progress->setAutoClose(false);
    progress->setAutoReset(false);
    progress->setMinimumDuration(0);
    progress->show();
    QPointer<RestoreProgress> shown(progress);
    settings.files().restore(file.toStdString(), 15, [shown] {
        if (shown) shown->finish();
    });
}

void askRestore(QWidget* parent, SettingsModel& settings, const QString& file, const std::string& summary) {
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
    if (ask.clickedButton() == restore) showRestoring(parent, settings, file);
}

}  // namespace

void BackupFlow::confirmRestore(QWidget* parent, SettingsModel& settings, const QString& file) {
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
    settings.files().inspectBackup(file.toStdString(),
                                   [owner, shown, &settings, file](std::optional<std::string> summary) {
                                       if (shown) {
                                           shown->close();
                                           shown->deleteLater();
                                       }
                                       if (summary) askRestore(owner, settings, file, *summary);
                                   });
}

void BackupFlow::chooseRestore(QWidget* parent, SettingsModel& settings) {
    // The chooser opens among the backups, made when there are none yet: a
    // missing folder would start it beside the database itself.
    const auto backups = stillbrook::DataSafety::folder(settings.files().databasePath());
    try {
        stillbrook::platform::makePrivateFolders(backups);
    } catch (const std::exception& error) {
        stillbrook::Log::warn(std::string("restore: the Backups folder cannot be made: ") + error.what());
    }
    QString file = FileChooser::openFile(parent, QStringLiteral("Choose a Tessarine backup (.sqlite)"),
                                         qs(backups.string()), QString(),
                                         QStringLiteral("That is the database in use; choose a backup."));
    if (!file.isEmpty()) confirmRestore(parent, settings, file);
}

void BackupFlow::chooseExport(QWidget* parent, SettingsModel& settings) {
    QString file = FileChooser::saveFile(
        parent, QStringLiteral("Export Database"),
        QStringLiteral("Tessarine ") + qs(stillbrook::Clock::today()) + QStringLiteral(".sqlite"));
    if (!file.isEmpty()) settings.files().exportDatabase(file.toStdString());
}

}  // namespace quillmere
