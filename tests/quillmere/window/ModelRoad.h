#pragma once
// The app model over a real database file whose stores are the facade tests'
// fakes over loopback HTTP, so that checks really run and land.
#include <QTest>
#include <cstdio>
#include <cstdlib>
#include "FacadeStorage.h"
#include "FixtureWork.h"

#include "FacadeTestSupport.h"
#include "Instrumented.h"
#include "SecondApp.h"
#include "quillmere/model/AppModel.h"
#include "stillbrook/facade/background/BackgroundWork.h"

namespace modelroad {

using namespace stillbrook;

class ModelRoad : public facadetest::FacadeTest {
protected:
    void SetUp() override {
        open(true);
        core.reset(facade.release());
    }
    void TearDown() override {
        // Work the model left running (quiet work does not count as busy)
        // holds its own share of the core and may still read the clock this
        // test froze: it ends before the stores and the clock go. Its last
        // release of the core is what orders its reads before the reset.
        if (!QTest::qWaitFor([&] { return core.use_count() == 1; }, 10000)) {
            // Going on would free the stores and the clock under that work.
            ADD_FAILURE() << "work of the model still holds the core 10 s after the test";
            std::fflush(nullptr);
            std::abort();
        }
        // Jobs of the facade end before the stores go.
        core.reset();
    }

    // An own app (markets given) whose listing counts as read, so that
    // selecting it starts no listing job of its own.
    std::int64_t addApp(const std::vector<std::string>& markets, AppKind kind = AppKind::mine,
                        const std::string& name = "Lumen Photo Editor") {
        const stillbrook::StorageThread::Allowance allowed;  // the test's own preparation
        std::int64_t id = testsupport::appOfStoreId(dbOf(*core), rowsOf(*core).apps, name, "1000000001", kind,
                                                    markets, "A photo editor");
        dbOf(*core).run("UPDATE apps SET last_fetched=? WHERE id=?", {Clock::nowISO(), id});
        return id;
    }
    std::unique_ptr<quillmere::AppModel> model(std::optional<std::int64_t> launchApp = std::nullopt) {
        return std::make_unique<quillmere::AppModel>(core, false, launchApp, std::nullopt);
    }
    // Waits (bounded) until every call of the model has reported back.
    static bool settle(quillmere::AppModel& model) {
        return QTest::qWaitFor([&] { return !model.busy(); }, static_cast<int>(testsupport::scaled(10000)));
    }
    // Waits (bounded) until no job is active in the database.
    bool jobsEnd() {
        return QTest::qWaitFor(
            [&] { return fixture([&] { return rowsOf(*core).jobs.jobs(std::nullopt, true, 10).empty(); }); },
            20000);
    }
    // Waits (bounded) until the job has ended; the job. Hides the base's,
    // whose facade this fixture has taken over.
    Job waitJob(std::int64_t id) {
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                const stillbrook::StorageThread::Allowance allowed;
                auto job = rowsOf(*core).jobs.job(id);
                return job && !job->isActive() && !core->background().runsJob(id);
            },
            20000));
        return *fixture([&] { return rowsOf(*core).jobs.job(id); });
    }
    // A check of the app's App Store cells stored as running, as another
    // process starts one: its readings count from now on.
    std::int64_t runningCheck(std::int64_t app, int total) {
        CellRunParams params;
        params.store = "ios";
        params.since = Clock::nowISO();
        return fixture([&] {
            std::int64_t id = rowsOf(*core).jobs.createJob(app, "check", total, std::nullopt, &params);
            rowsOf(*core).jobs.updateJob(id, 0, std::nullopt, std::string("Checking"),
                                         std::string("running"));
            return id;
        });
    }
    int count(const std::string& sql, const SQLArguments& args = {}) {
        return int(fixture([&] { return dbOf(*core).scalar(sql, args); }).int_().value_or(-1));
    }

    std::shared_ptr<Wrenlow> core;
};

}  // namespace modelroad
