// A write of the model that fails is said in a toast, and what the window
// shows stays as stored: a move into a folder the database refuses, and a
// Stop whose flag cannot be written for a job another process runs. The
// faults are planted in the real database file (a trigger that refuses the
// write, as a full disk or a locked file would).
#include "FacadeStorage.h"
#include "FixtureWork.h"
#include "ModelRoad.h"
#include "quillmere/model/ChecksModel.h"
#include "quillmere/model/SidebarModel.h"
#include "stillbrook/facade/keywords/KeywordWork.h"

using namespace modelroad;
using quillmere::Selection;

namespace {

class FailuresSaid : public ModelRoad {
protected:
    // Every later UPDATE of `table` fails with SQLite's words.
    void refuseUpdates(const std::string& table) {
        fixture([&] {
            dbOf(*core).run("CREATE TRIGGER refuse_" + table + " BEFORE UPDATE ON " + table +
                                " BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END",
                            {});
            return true;
        });
    }
};

TEST_F(FailuresSaid, AMoveIntoAFolderThatFailsIsSaidAndTheEntryStaysWhereItIs) {
    const std::int64_t app = addApp({"us"});
    const std::int64_t folder =
        fixture([&] { return core->keywords().createFolder("Client work", stillbrook::AppKind::mine); });
    auto m = model(app);
    ASSERT_TRUE(settle(*m));
    refuseUpdates("apps");
    m->sidebar().moveToFolder(app, folder);
    ASSERT_TRUE(settle(*m));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m->toast().has_value(); }, 10000));
    const std::string said = *m->toast();
    EXPECT_EQ(said.rfind("Not moved into the folder: ", 0), 0u) << said;
    EXPECT_NE(said.find("database or disk is full"), std::string::npos) << said;
    EXPECT_EQ(count("SELECT COUNT(*) FROM apps WHERE folder_id IS NULL AND id=?", {app}), 1);
    // The list the window shows keeps the entry outside the folder.
    for (const auto& shown : m->apps()) {
        if (shown.id == app) {
            EXPECT_FALSE(shown.folderId.has_value());
        }
    }
}

TEST_F(FailuresSaid, AStopThatCannotReachTheJobIsSaid) {
    const std::int64_t app = addApp({"us"});
    // A check another process runs: only its row's flag would stop it.
    const std::int64_t job = runningCheck(app, 10);
    auto m = model(app);
    ASSERT_TRUE(settle(*m));
    refuseUpdates("jobs");
    m->checks().stopCurrent();
    ASSERT_TRUE(settle(*m));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m->toast().has_value(); }, 10000));
    const std::string said = *m->toast();
    EXPECT_EQ(said.rfind("Not stopped: ", 0), 0u) << said;
    EXPECT_TRUE(fixture([&] { return rowsOf(*core).jobs.job(job); })->isActive());
    fixture([&] {
        dbOf(*core).run("DROP TRIGGER refuse_jobs", {});
        return true;
    });
}

}  // namespace
