// The window's start on a database of an older format: the update runs on a
// worker while the GUI thread's event loop goes on, and once it has taken
// longer than a moment a small window says what is happening and that the
// file is safe.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "FacadeStorage.h"
#include "OnScreen.h"
#include "TempDir.h"
#include "quillmere/theme/Vedor.h"
#include "quillmere/window/UpdateNotice.h"
#include "stillbrook/db/DataSafety.h"
#include "stillbrook/db/Database.h"
#include "stillbrook/db/Migrations.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/secrets/MemorySecretStore.h"

using namespace quillmere;
namespace fs = std::filesystem;

namespace {

// A file at schema 9, written by a plain sqlite3 process, in WAL mode as
// every file Tessarine opened once is.
void makeVersionNineFile(const fs::path& path) {
    ChildProcess sqlite({"/usr/bin/sqlite3", path.string()});
    sqlite.send("PRAGMA journal_mode=WAL;");
    sqlite.send("CREATE TABLE schema_version(v INTEGER NOT NULL);");
    for (int step = 1; step <= 9; ++step) {
        sqlite.send(std::string(stillbrook::Migrations::steps[static_cast<std::size_t>(step - 1)]));
        sqlite.send("INSERT INTO schema_version(v) VALUES(" + std::to_string(step) + ");");
    }
    sqlite.send("INSERT INTO apps(id,name,created) VALUES(1,'Lumen','x');");
    sqlite.send(
        "INSERT INTO keywords(id,app_id,label,created) VALUES(1,1,'photo editor','x'),(2,1,'Photo "
        "Editor','x');");
    sqlite.closeInput();
    ASSERT_EQ(sqlite.wait(), 0);
}

UpdateNotice* shownNotice() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* notice = dynamic_cast<UpdateNotice*>(widget); notice && notice->isVisible()) return notice;
    return nullptr;
}

std::shared_ptr<stillbrook::Wrenlow> openCore(const fs::path& path) {
    return openShowingUpdate([&path](const stillbrook::Migrations::ProgressWatch& watch) {
        return std::shared_ptr<stillbrook::Wrenlow>(stillbrook::Wrenlow::open(
            path.string(), std::make_shared<stillbrook::MemorySecretStore>(), watch));
    });
}

}  // namespace

// Another process (a plain sqlite3) holds the write lock, so the update
// waits before its safety copy (taken under the lock, so that nothing is
// committed between the copy and the steps): meanwhile the GUI thread
// shows the notice, which says the copy comes first and the file is
// unchanged, and goes on handling events; once the lock is gone the facade
// opens on the updated file and the notice is gone. The lock goes only once
// the notice is up and the GUI thread has handled a chain of events after
// it, so the update is still under way all that while however the machine
// schedules the threads.
TEST(UpdateAtStart, AnUpdateThatTakesAWhileIsSaidWhileTheGuiThreadGoesOn) {
    testsupport::TempDir dir;
    const fs::path path = dir / "wrenlow.sqlite";
    makeVersionNineFile(path);
    ChildProcess holder({"/usr/bin/sqlite3", path.string()});
    holder.send("BEGIN IMMEDIATE;");
    holder.send("SELECT 'holding';");
    ASSERT_EQ(holder.readLine(), "holding");

    bool released = false;
    auto release = [&] {
        if (released) return;
        released = true;
        holder.send("ROLLBACK;");
        holder.closeInput();
    };
    // Each event of the chain posts the next; the last lets the lock go.
    constexpr int chain = 50;
    int handled = 0;
    QObject relay;
    std::function<void()> step = [&] {
        if (++handled < chain)
            QMetaObject::invokeMethod(&relay, step, Qt::QueuedConnection);
        else
            release();
    };
    std::optional<QString> headline, detail;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        UpdateNotice* notice = headline ? nullptr : shownNotice();
        if (!notice) return;
        headline = notice->headline();
        detail = notice->detail();
        QMetaObject::invokeMethod(&relay, step, Qt::QueuedConnection);
    });
    watch.start(10);
    // Only a guard against a hang: a notice that never comes (or a GUI
    // thread that never turns) fails below instead of waiting for ever.
    bool guarded = false;
    QTimer::singleShot(120000, &relay, [&] {
        guarded = !released;
        release();
    });
    auto core = openCore(path);
    watch.stop();
    EXPECT_EQ(holder.wait(), 0);

    ASSERT_TRUE(core);
    ASSERT_TRUE(headline) << "no notice while the update waited";
    EXPECT_FALSE(guarded) << "the lock was let go by the guard";
    // The GUI thread went on: it handled the whole chain while the update
    // still waited for the lock.
    EXPECT_EQ(handled, chain);
    EXPECT_EQ(*headline, "Updating your database");
    EXPECT_TRUE(detail->contains("saving a copy of your database in the Backups folder"))
        << detail->toStdString();
    EXPECT_TRUE(detail->contains("Nothing in the file has changed yet")) << detail->toStdString();
    EXPECT_EQ(shownNotice(), nullptr);
    EXPECT_EQ(dbOf(*core).scalar("SELECT MAX(v) FROM schema_version").int_(),
              stillbrook::Migrations::currentVersion);
    EXPECT_EQ(dbOf(*core).scalar("SELECT COUNT(*) FROM keywords").int_(), 1);
    EXPECT_EQ(stillbrook::DataSafety::list(path.string()).size(), 1u);
}

// A file of this version opens without a word, and a file that cannot be
// opened ends in its error once the notice would be gone.
TEST(UpdateAtStart, AQuickOpenShowsNothingAndAFailedOneThrowsItsError) {
    testsupport::TempDir dir;
    const fs::path path = dir / "wrenlow.sqlite";
    { stillbrook::Database made(path.string()); }
    bool seen = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] { seen = seen || shownNotice(); });
    watch.start(5);
    auto core = openCore(path);
    watch.stop();
    EXPECT_TRUE(core);
    EXPECT_FALSE(seen);

    fs::create_directories(dir / "folder.sqlite");
    EXPECT_THROW(openCore(dir / "folder.sqlite"), std::exception);
    EXPECT_EQ(shownNotice(), nullptr);
}

// Each stage's words show whole in both looks; the pictures go to the test
// output.
TEST(UpdateAtStart, TheNoticeShowsEachStageWholeInBothLooks) {
    using stillbrook::Migrations::Progress;
    const auto folder = fs::path(TESSARINE_TEST_OUTPUT) / "window";
    fs::create_directories(folder);
    for (auto stage : {Progress::Stage::backingUp, Progress::Stage::updating}) {
        for (bool dark : {false, true}) {
            const std::string name = std::string("update-notice-") +
                                     (stage == Progress::Stage::backingUp ? "backing-up" : "updating") +
                                     (dark ? "-dark" : "-light");
            SCOPED_TRACE(name);
            Vedor::setAppearanceOverride(dark);
            UpdateNotice notice;
            const Progress progress{stage, 9, stillbrook::Migrations::currentVersion};
            notice.tell(progress);
            notice.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&notice));
            EXPECT_EQ(notice.detail().toStdString(), progress.detail());
            const QStringList cut = onscreen::cutTexts(notice, false);
            EXPECT_TRUE(cut.isEmpty()) << cut.join(QStringLiteral("; ")).toStdString();
            const QImage picture = notice.grab().toImage();
            EXPECT_FALSE(picture.isNull());
            picture.save(QString::fromStdString((folder / (name + ".png")).string()), "PNG");
        }
    }
    Vedor::setAppearanceOverride(std::nullopt);
}
