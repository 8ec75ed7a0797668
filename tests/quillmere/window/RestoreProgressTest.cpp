// A restore from a backup, as the window runs it, while it waits for another
// process's job to end: its progress shows over the window, nothing typed
// into the window lands meanwhile, and the window answers keys again once
// the restore is done.
#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <filesystem>
#include <string>

#include "ChildProcess.h"
#include "FacadeStorage.h"
#include "FixtureWork.h"
#include "TempDir.h"
#include "quillmere/model/AppModel.h"
#include "quillmere/settings/BackupFlow.h"
#include "quillmere/window/MainWindow.h"
#include "stillbrook/db/DataSafety.h"
#include "stillbrook/db/Database.h"
#include "stillbrook/db/RowStores.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/platform/Process.h"

using namespace quillmere;
namespace fs = std::filesystem;

namespace {

// A field of the window that takes typed text.
QLineEdit* typingField(QWidget& window) {
    for (auto* field : window.findChildren<QLineEdit*>())
        if (field->isVisible() && field->isEnabled() && !field->isReadOnly()) return field;
    return nullptr;
}

// Types the text as key presses the window system hands to the window, so
// they meet whatever blocks the window (a modal dialog over it).
void typeIntoWindow(QWidget& window, const QString& text) {
    for (QChar c : text) QTest::keyClick(window.windowHandle(), char(c.toLatin1()));
    QApplication::processEvents();
}

}  // namespace

TEST(RestoreProgress, NothingCanBeEditedUntilTheRestoreIsDone) {
    testsupport::TempDir dir;
    const fs::path database = dir.path() / "db.sqlite";
    auto core = std::make_shared<stillbrook::Wrenlow>(database.string(), nullptr, nullptr, nullptr, nullptr);
    fixture([&] {
        return rowsOf(*core).apps.insertApp("Alpha", std::nullopt, stillbrook::AppKind::mine, {"us"}, "");
    });
    const fs::path backup = fixture([&] { return stillbrook::DataSafety::backup(dbOf(*core), "manual"); });
    fixture([&] {
        return rowsOf(*core).apps.insertApp("Beta", std::nullopt, stillbrook::AppKind::mine, {"us"}, "");
    });

    // Another process runs a job: the restore waits for it to end.
    ChildProcess other({"/usr/bin/sqlite3", database.string()});
    other.send(".timeout 20000");
    const auto started = stillbrook::platform::processStartStamp(other.pid());
    ASSERT_TRUE(started);
    other.send("INSERT INTO jobs(kind,status,created,pid,pid_started) VALUES('check','running','x'," +
               std::to_string(other.pid()) + "," + std::to_string(*started) + ");");
    other.send("SELECT 'ok';");
    ASSERT_EQ(other.readLine(), "ok");

    AppModel model(core, false, std::nullopt, std::nullopt);
    MainWindow window(model, "/opt/Tessarine/tessarine");
    window.resize(1400, 900);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.busy() && model.apps().size() == 2; }, 10000));

    // The question is answered with Restore, by a key press on its button.
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        answer.stop();
        for (auto* button : box->buttons())
            if (button->text() == QStringLiteral("Restore")) {
                button->setFocus();
                QTest::keyClick(button, Qt::Key_Space);
            }
    });
    answer.start(20);
    BackupFlow::confirmRestore(&window, model.settingsModel(), QString::fromStdString(backup.string()));

    QProgressDialog* progress = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            progress = window.findChild<QProgressDialog*>(QStringLiteral("restoring"));
            return progress && progress->isVisible();
        },
        10000));
    EXPECT_TRUE(progress->labelText().startsWith(QStringLiteral("Restoring ")))
        << progress->labelText().toStdString();
    EXPECT_TRUE(progress->isModal());
    EXPECT_EQ(QApplication::activeModalWidget(), progress);

    // Keys to the window go nowhere, and Escape does not put the progress away.
    QLineEdit* field = typingField(window);
    ASSERT_NE(field, nullptr);
    const QString before = field->text();
    typeIntoWindow(window, QStringLiteral("lost"));
    EXPECT_EQ(field->text(), before);
    QTest::keyClick(progress->windowHandle(), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_TRUE(progress->isVisible());
    progress->close();
    EXPECT_TRUE(progress->isVisible());

    // The job ends; the restore goes ahead and the progress goes with it.
    other.send("UPDATE jobs SET status='done' WHERE kind='check';");
    other.send("SELECT 'ok';");
    ASSERT_EQ(other.readLine(), "ok");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !window.findChild<QProgressDialog*>(QStringLiteral("restoring")); }, 30000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.busy(); }, 10000));
    ASSERT_TRUE(model.toast());
    EXPECT_TRUE(model.toast()->starts_with("Restored.")) << *model.toast();
    EXPECT_EQ(model.apps().size(), 1u);

    // The window takes keys again.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    field = typingField(window);
    ASSERT_NE(field, nullptr);
    field->setFocus();
    field->clear();
    typeIntoWindow(window, QStringLiteral("kept"));
    EXPECT_EQ(field->text(), QStringLiteral("kept"));
    other.closeInput();
    other.wait();
}
