// The window keeps its locks on the database while its file choosers show the
// database's folder. SQLite's locks are POSIX locks: had anything in this
// process opened and closed one of the database's files (a chooser judging a
// file's type by its first bytes does), the locks would be gone, the next
// process to close the database would check it out and delete its working
// files, and the window's later writes would land in a deleted file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCompleter>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "FacadeStorage.h"
#include "FixtureWork.h"
#include "ProcLocks.h"
#include "TempDir.h"
#include "quillmere/model/AppModel.h"
#include "quillmere/services/FileChooser.h"
#include "quillmere/window/MainWindow.h"
#include "stillbrook/db/DataSafety.h"
#include "stillbrook/db/Database.h"
#include "stillbrook/db/RowStores.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/imports/SafeFile.h"
#include "stillbrook/platform/DatabaseFiles.h"

using namespace quillmere;
namespace fs = std::filesystem;

namespace {

// The next chooser that opens: it is made to list `folder` (typed into its
// name field when it starts elsewhere), every file there is judged (type and
// icon), and it is closed with Escape. Runs inside the chooser's own loop.
struct Visit {
    bool chooser = false;  // a FileChooser, the toolkit's widget dialog
    bool listed = false;   // the database and its working files were judged
    QString startedIn;
};

void handleChooser(Visit& visit, FileChooser* dialog, const fs::path& folder,
                   const std::vector<fs::path>& files) {
    visit.chooser = true;
    visit.startedIn = dialog->directory().absolutePath();
    dialog->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(dialog, 3000)) << "the chooser never became the active window";
    const QString wanted = QString::fromStdString(folder.string());
    // A folder chooser takes a typed folder as its answer: it is opened
    // there the way a double click opens it. Its list shows no files, but
    // its model still gathers and judges each one.
    const bool folders = dialog->fileMode() == QFileDialog::Directory;
    if (folders) dialog->setDirectory(wanted);
    if (!folders && QDir(visit.startedIn) != QDir(wanted)) {
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (name) {
            // Typed as a user types it, so the completion lists the folder
            // too; its list is put away before Return goes there.
            name->setFocus();
            QTest::keyClicks(name, wanted + QStringLiteral("/"));
            QTest::qWait(200);
            if (name->completer()) name->completer()->popup()->hide();
            name->setText(wanted);
            QTest::keyClick(name, Qt::Key_Return);
        }
    }
    auto* model = dialog->findChild<QFileSystemModel*>();
    visit.listed = model && QTest::qWaitFor(
                                [&] {
                                    if (QDir(dialog->directory().absolutePath()) != QDir(wanted))
                                        return false;
                                    if (folders) return model->rowCount(model->index(wanted)) >= 0;
                                    for (const auto& file : files) {
                                        const QModelIndex at =
                                            model->index(QString::fromStdString(file.string()));
                                        if (!at.isValid() || model->type(at).isEmpty()) return false;
                                        if (!model->data(at, Qt::DecorationRole).isValid()) return false;
                                    }
                                    return true;
                                },
                                10000);
    QTest::qWait(folders ? 500 : 100);  // whatever else the listing asks runs now
    QTest::keyClick(dialog, Qt::Key_Escape);
    if (dialog->isVisible()) dialog->reject();
}

// Hands the next modal window of the type to `act` from inside its own loop,
// once it shows (looked for every 20 ms, for up to 15 s).
template <typename Window>
void whenShown(std::function<void(Window*)> act) {
    auto* timer = new QTimer;
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, act] {
        auto* shown = dynamic_cast<Window*>(QApplication::activeModalWidget());
        const bool found = shown && shown->isVisible();
        if (!found && ++*tries < 750) return;
        timer->stop();
        timer->deleteLater();
        if (found) act(shown);
    });
    timer->start(20);
}

// Looks for the chooser the next step opens.
void visitNextChooser(Visit& visit, const fs::path& folder, const std::vector<fs::path>& files) {
    whenShown<FileChooser>(
        [&visit, folder, files](FileChooser* dialog) { handleChooser(visit, dialog, folder, files); });
}

// Runs an SQL text in a real second process, the way another start of the
// program or the background check opens the database, writes and closes.
bool inAnotherProcess(const fs::path& database, const QString& sql, QString* out = nullptr) {
    QProcess other;
    other.start(QStringLiteral("sqlite3"), {QStringLiteral("-cmd"), QStringLiteral(".timeout 5000"),
                                            QString::fromStdString(database.string()), sql});
    if (!other.waitForFinished(20000)) {
        other.kill();
        other.waitForFinished(5000);
        return false;
    }
    if (out) *out = QString::fromUtf8(other.readAllStandardOutput()).trimmed();
    return other.exitStatus() == QProcess::NormalExit && other.exitCode() == 0;
}

class DatabaseLocks : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    fs::path database = dir.path() / "db.sqlite";
    fs::path wal = dir.path() / "db.sqlite-wal";
    fs::path shm = dir.path() / "db.sqlite-shm";

    // Every lock the window holds on the database and its shared memory,
    // each named by its file, mode and byte range.
    using Locks = std::set<std::string>;
    Locks held() {
        Locks out;
        for (const auto& lock : testsupport::locksHeld(database)) out.insert("database " + lock);
        for (const auto& lock : testsupport::locksHeld(shm)) out.insert("shared memory " + lock);
        return out;
    }
    static std::string told(const Locks& locks) {
        std::string out = "{";
        for (const auto& lock : locks) out += (out.size() > 1 ? "; " : "") + lock;
        return out + "}";
    }
    static bool within(const Locks& all, const Locks& some) {
        return std::includes(all.begin(), all.end(), some.begin(), some.end());
    }
    // Whether the window still holds every lock it held at rest. A read of
    // its own work may hold one more for a moment, and its connections take
    // what they keep as each comes to work; a lock once lost never returns.
    bool holds(const Locks& before) {
        return QTest::qWaitFor([&] { return within(held(), before); }, 3000);
    }
    // The locks held once no read of the window's own work is under way:
    // the same locks twice, a tenth of a second apart.
    Locks heldAtRest() {
        Locks last = held();
        for (int i = 0; i < 30; ++i) {
            QTest::qWait(100);
            Locks now = held();
            if (now == last) return now;
            last = std::move(now);
        }
        return last;
    }
    // The window's hold on the database file itself, which keeps another
    // process's close from checking the file out and deleting its log.
    static bool onTheFile(const Locks& locks) {
        return std::any_of(locks.begin(), locks.end(),
                           [](const std::string& lock) { return lock.rfind("database ", 0) == 0; });
    }

    static bool settle(AppModel& model) {
        return QTest::qWaitFor([&] { return !model.busy(); }, 5000);
    }

    // Opens the item by real clicks: its menu's title in the bar, then the item.
    static bool pressMenuItem(MainWindow& window, const QString& title) {
        QAction* item = window.action(title);
        if (!item || !item->isEnabled()) return false;
        for (QAction* heading : window.menuBar()->actions()) {
            QMenu* menu = heading->menu();
            if (!menu || !menu->actions().contains(item)) continue;
            QTest::mouseClick(window.menuBar(), Qt::LeftButton, Qt::NoModifier,
                              window.menuBar()->actionGeometry(heading).center());
            if (!QTest::qWaitForWindowExposed(menu)) return false;
            QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(item).center());
            return true;
        }
        return false;
    }
};

}  // namespace

TEST_F(DatabaseLocks, EveryChooserOnTheDatabasesFolderLeavesTheWindowsLocksAndBothWritesLand) {
    const std::vector<fs::path> files{database, wal, shm};
    {
        auto core =
            std::make_shared<stillbrook::Wrenlow>(database.string(), nullptr, nullptr, nullptr, nullptr);
        rowsOf(*core).apps.insertApp("Alpha", std::nullopt, stillbrook::AppKind::mine, {"us"}, "");
        AppModel model(core, false, std::nullopt, std::nullopt);
        MainWindow window(model, "/opt/Tessarine/tessarine");
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ASSERT_TRUE(settle(model));
        ASSERT_TRUE(fs::exists(wal) && fs::exists(shm));
        // A read through the core puts a reader connection to work as the
        // window's own are.
        fixture([&] { return rowsOf(*core).apps.apps(); });
        const Locks before = heldAtRest();
        ASSERT_TRUE(onTheFile(before)) << told(before);

        // The window's own roads: the restore chooser opens among the backups
        // (made now) and is then typed to the database's folder; the export
        // chooser starts where the program started and is typed there too.
        const fs::path backups = stillbrook::DataSafety::folder(database.string());
        ASSERT_FALSE(fs::exists(backups));
        struct Road {
            const char* item;
            QString startsIn;  // empty: wherever the program started
        } roads[] = {{"Restore From Backup…", QString::fromStdString(backups.string())},
                     {"Export Database…", QString()}};
        for (const auto& road : roads) {
            Visit visit;
            visitNextChooser(visit, dir.path(), files);
            ASSERT_TRUE(pressMenuItem(window, QString::fromUtf8(road.item))) << road.item;
            ASSERT_TRUE(QTest::qWaitFor([&] { return !QApplication::activeModalWidget(); }, 15000))
                << road.item;
            EXPECT_TRUE(visit.chooser) << road.item;
            EXPECT_TRUE(visit.listed) << road.item;
            if (!road.startsIn.isEmpty()) {
                EXPECT_EQ(visit.startedIn, road.startsIn) << road.item;
            }
            EXPECT_TRUE(holds(before))
                << "held " << told(held()) << " of " << told(before) << ", " << road.item;
        }
        EXPECT_TRUE(fs::is_directory(backups));

        // The chooser every other road uses, in each of its kinds, started in
        // the database's folder or typed there.
        const QString folder = QString::fromStdString(dir.path().string());
        const std::function<void()> kinds[] = {
            [&] { FileChooser::openFile(&window, QStringLiteral("Choose .p8"), folder); },
            [&] {
                FileChooser::openFiles(&window, QStringLiteral("Images"), QStringLiteral("All files (*)"));
            },
            [&] {
                FileChooser::saveFile(&window, QStringLiteral("Export CSV"),
                                      folder + QStringLiteral("/keywords.csv"));
            },
            [&] {
                FileChooser::folder(&window, QStringLiteral("Export here"), QStringLiteral("Export here"));
            },
        };
        for (std::size_t i = 0; i < std::size(kinds); ++i) {
            Visit visit;
            visitNextChooser(visit, dir.path(), files);
            kinds[i]();
            EXPECT_TRUE(visit.chooser) << i;
            EXPECT_TRUE(visit.listed) << i;
            EXPECT_TRUE(holds(before)) << "held " << told(held()) << " of " << told(before) << ", " << i;
        }

        // Another process opens the database, writes and closes: the
        // window's locks keep it from checking the database out.
        ASSERT_TRUE(inAnotherProcess(database,
                                     QStringLiteral("INSERT INTO apps(name,created) VALUES('Other','x');")));
        EXPECT_TRUE(holds(before)) << "held " << told(held()) << " of " << told(before);
        EXPECT_TRUE(fs::exists(wal));
        EXPECT_TRUE(fs::exists(shm));
        fixture([&] {
            return rowsOf(*core).apps.insertApp("Window", std::nullopt, stillbrook::AppKind::mine, {"us"},
                                                "");
        });
        ASSERT_TRUE(settle(model));
    }
    // Both writes are in the file once both have closed it.
    QString names;
    ASSERT_TRUE(inAnotherProcess(
        database,
        QStringLiteral("SELECT group_concat(name, ',') FROM (SELECT name FROM apps ORDER BY name);"),
        &names));
    EXPECT_EQ(names, QStringLiteral("Alpha,Other,Window"));
    QString check;
    ASSERT_TRUE(inAnotherProcess(database, QStringLiteral("PRAGMA integrity_check;"), &check));
    EXPECT_EQ(check, QStringLiteral("ok"));
}

TEST_F(DatabaseLocks, ChoosingTheDatabasesOwnFilesIsRefusedAndNothingReadsThem) {
    auto core = std::make_shared<stillbrook::Wrenlow>(database.string(), nullptr, nullptr, nullptr, nullptr);
    // A first read maps the shared memory, whose lock SQLite then keeps: the
    // locks of a connection at work, as the window's are.
    rowsOf(*core).apps.apps();
    const Locks before = heldAtRest();
    ASSERT_TRUE(onTheFile(before)) << told(before);
    fs::create_directory(dir.path() / "real");
    fs::create_directory_symlink(dir.path(), dir.path() / "real" / "up");
    fs::create_hard_link(shm, dir.path() / "other-name");
    // Each spelling of the database's files, as a user or an agent names them.
    const fs::path spellings[] = {database,
                                  wal,
                                  shm,
                                  dir.path() / "real" / "up" / "db.sqlite-shm",
                                  dir.path() / "real" / ".." / "db.sqlite-wal",
                                  dir.path() / "other-name"};
    for (const auto& file : spellings) {
        EXPECT_TRUE(stillbrook::platform::DatabaseFiles::holds(file)) << file;
        // An import or a key read refuses them by name, before any opening.
        try {
            stillbrook::SafeFile::readText(file.string(), stillbrook::SafeFile::maxBytes);
            ADD_FAILURE() << file;
        } catch (const std::exception& error) {
            EXPECT_STREQ(error.what(), stillbrook::platform::DatabaseFiles::refusal) << file;
        }
        EXPECT_FALSE(stillbrook::SafeFile::readable(file.string(), stillbrook::SafeFile::maxBytes)) << file;
        // The restore's look into a backup never opens them either.
        try {
            stillbrook::DataSafety::inspect(file.string());
            ADD_FAILURE() << file;
        } catch (const std::exception& error) {
            EXPECT_STREQ(error.what(), "That is the database in use; choose a backup.");
        }
        EXPECT_TRUE(holds(before)) << "held " << told(held()) << " of " << told(before) << ", " << file;
    }
    for (const auto& other :
         {dir.path() / "notes.csv", dir.path() / "db.sqlite-x", dir.path() / "Backups" / "db.sqlite"})
        EXPECT_FALSE(stillbrook::platform::DatabaseFiles::holds(other)) << other;

    // In the chooser, picking one is refused in a sentence and the chooser
    // stays open; a real file beside it is taken.
    std::ofstream(dir.path() / "notes.csv") << "a,b\n";
    QString refusal;
    bool stayedOpen = false;
    whenShown<FileChooser>([&](FileChooser* dialog) {
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!name) {
            dialog->reject();
            return;
        }
        dialog->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(dialog, 3000))
            << "the chooser never became the active window";
        name->setFocus();
        name->setText(QStringLiteral("db.sqlite-shm"));
        QTest::keyClick(name, Qt::Key_Return);
        QMessageBox* box = nullptr;
        if (QTest::qWaitFor([&] { return (box = dialog->findChild<QMessageBox*>()) && box->isVisible(); },
                            5000)) {
            refusal = box->text();
            QTest::keyClick(box, Qt::Key_Return);
            EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog->findChild<QMessageBox*>(); }, 5000))
                << "the refusal stayed open after Return";
        }
        stayedOpen = dialog->isVisible();
        name->setFocus();
        name->selectAll();
        QTest::keyClicks(name, QStringLiteral("notes.csv"));
        QTest::qWait(200);
        if (name->completer()) name->completer()->popup()->hide();
        QTest::keyClick(name, Qt::Key_Return);
        if (dialog->isVisible()) dialog->reject();
    });
    const QString chosen = FileChooser::openFile(nullptr, QStringLiteral("Choose a file"),
                                                 QString::fromStdString(dir.path().string()));
    EXPECT_EQ(refusal.toStdString(), stillbrook::platform::DatabaseFiles::refusal);
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(chosen.toStdString(), (dir.path() / "notes.csv").string());
    EXPECT_TRUE(holds(before)) << "held " << told(held()) << " of " << told(before);
}
