// Settings shared with other processes on one database: an agent's change
// shows on the open Settings page and survives the user's next change, and a
// stored record that cannot be read is said, never replaced by the defaults.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QTest>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "FacadeStorage.h"
#include "OnScreen.h"
#include "SettingsFixture.h"
#include "TempDir.h"
#include "quillmere/model/SettingsModel.h"
#include "quillmere/settings/SettingsCards.h"
#include "quillmere/settings/SettingsView.h"
#include "quillmere/theme/Fields.h"
#include "quillmere/window/MainWindow.h"
#include "stillbrook/alerts/RankAlerts.h"
#include "stillbrook/db/Database.h"
#include "stillbrook/db/RowStores.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/facade/setup/SettingsWork.h"

namespace {

using namespace settingstest;
using namespace quillmere;
using nlohmann::json;

class SharedSettings : public ModelTest {
protected:
    // The Settings page of a real main window, with its Checks card in view.
    ChecksCard& openChecks(AppModel& m) {
        window = std::make_unique<MainWindow>(m, "/opt/Tessarine/tessarine");
        window->resize(1280, 860);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        m.select(Selection::settings());
        auto* view = qobject_cast<SettingsView*>(window->screenArea());
        EXPECT_NE(view, nullptr);
        const auto found = onscreen::childrenOf<ChecksCard>(*view);
        EXPECT_EQ(found.size(), 1u);
        ChecksCard* checks = found.front();
        view_ = view;
        return *checks;
    }
    // A user's click on one segment where it sits in the window, once the
    // page has scrolled it into view (the page may scroll itself after it
    // opens).
    void pick(Segments& segments, int index) {
        QWidget* top = segments.window();
        QPoint at;
        auto reachable = [&] {
            view_->scrollArea()->ensureWidgetVisible(&segments, 0, 40);
            QApplication::processEvents();
            at = segments.mapTo(top, segments.itemRect(index).center().toPoint());
            QWidget* hit = top->childAt(at);
            return hit == &segments || segments.isAncestorOf(hit);
        };
        ASSERT_TRUE(QTest::qWaitFor(reachable, 5000)) << "at " << at.x() << "," << at.y();
        QTest::mouseClick(top->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
    }
    // One tools/call of the real program's MCP mode on this database.
    json callTool(const std::string& tool, const json& args) {
        testsupport::TempDir home;
        ChildProcess child({TESSARINE_EXE, "--mcp", "--db", dbOf(*allowed(core)).path()},
                           std::map<std::string, std::string>{{"HOME", home.path().string()},
                                                              {"PATH", "/usr/bin:/bin"},
                                                              {"XDG_RUNTIME_DIR", home.path().string()}});
        json request = {{"jsonrpc", "2.0"},
                        {"id", 1},
                        {"method", "tools/call"},
                        {"params", {{"name", tool}, {"arguments", args}}}};
        child.send(request.dump());
        auto line = child.readLine();
        child.closeInput();
        child.wait();
        if (!line) return json();
        return json::parse(*line)["result"];
    }
    static std::string toast(AppModel& m) { return m.toast().value_or(""); }

public:
    void pickOn(SettingsView& view, Segments& segments, int index) {
        view_ = &view;
        pick(segments, index);
    }

protected:
    std::unique_ptr<MainWindow> window;
    SettingsView* view_ = nullptr;
};

TEST_F(SharedSettings, AnAgentsSaveShowsOnThePageAndTheUsersNextChangeKeepsIt) {
    auto& m = model();
    ChecksCard& checks = openChecks(m);
    ASSERT_EQ(checks.speed()->selection(), "normal");
    ASSERT_EQ(checks.autoCheck()->selection(), "weekly");

    const json saved = callTool("settings_save", {{"checkSpeed", "fast"}});
    ASSERT_EQ(saved["isError"], false) << saved.dump();
    EXPECT_EQ(saved["structuredContent"]["checkSpeed"], "fast");

    // The page learns of it by itself, from the model's poll.
    EXPECT_TRUE(QTest::qWaitFor([&] { return checks.speed()->selection() == "fast"; }, 15000));
    EXPECT_EQ(m.settings().checkSpeed, CheckSpeed::fast);

    pick(*checks.autoCheck(), 1);  // Daily
    EXPECT_EQ(checks.autoCheck()->selection(), "daily");
    ASSERT_TRUE(settle(m));
    const WrenlowSettings stored = rowsOf(*allowed(core)).settings.settings();
    EXPECT_EQ(stored.checkSpeed, CheckSpeed::fast);
    EXPECT_EQ(stored.autoCheck, AutoCheck::daily);
    EXPECT_EQ(checks.speed()->selection(), "fast");
    EXPECT_EQ(checks.autoCheck()->selection(), "daily");
}

TEST_F(SharedSettings, AChangeIsStoredOverWhatAnotherProcessStoredEvenBeforeThePollSawIt) {
    auto& m = model();
    ChecksCard& checks = openChecks(m);
    // Stored by another connection and at once changed here, most likely
    // before any poll read it.
    {
        Database other(dbOf(*allowed(core)).path());
        RowStores(other).settings.updateSettings([](WrenlowSettings& s) {
            s.checkSpeed = CheckSpeed::gentle;
            s.pushThreshold = 50;
        });
    }
    pick(*checks.autoCheck(), 4);  // Monthly
    ASSERT_TRUE(settle(m));
    const WrenlowSettings stored = rowsOf(*allowed(core)).settings.settings();
    EXPECT_EQ(stored.checkSpeed, CheckSpeed::gentle);
    EXPECT_EQ(stored.pushThreshold, 50);
    EXPECT_EQ(stored.autoCheck, AutoCheck::monthly);
    // What the write stored is what the page shows.
    EXPECT_EQ(checks.speed()->selection(), "gentle");
    EXPECT_EQ(checks.push()->selection(), "50");
}

TEST_F(SharedSettings, ADamagedRecordIsSaidAndNoChangeWritesTheDefaultsOverIt) {
    const std::string damaged = R"({"checkSpeed":"fast","autoCheck":"daily","aiProvider":"codex"})";
    rowsOf(*allowed(core)).settings.setKV("app", damaged);
    auto& m = model();
    EXPECT_NE(toast(m).find("stored settings cannot be read"), std::string::npos) << toast(m);
    ChecksCard& checks = openChecks(m);

    pick(*checks.push(), 3);  // 50
    ASSERT_TRUE(settle(m));
    EXPECT_NE(toast(m).find("stored settings cannot be read"), std::string::npos) << toast(m);
    EXPECT_EQ(rowsOf(*allowed(core)).settings.kv("app"), damaged);
    // The page goes back to what it showed before the click.
    EXPECT_EQ(checks.push()->selection(), "25");

    // The agent's save is refused the same way.
    const json refused = callTool("settings_save", {{"checkSpeed", "gentle"}});
    EXPECT_EQ(refused["isError"], true) << refused.dump();
    EXPECT_EQ(rowsOf(*allowed(core)).settings.kv("app"), damaged);
}

TEST_F(SharedSettings, ARecordThatStopsReadingKeepsThePageAsItWasAndSaysSo) {
    rowsOf(*allowed(core)).settings.updateSettings([](WrenlowSettings& s) {
        s.checkSpeed = CheckSpeed::fast;
    });
    auto& m = model();
    ChecksCard& checks = openChecks(m);
    ASSERT_EQ(checks.speed()->selection(), "fast");
    {
        Database other(dbOf(*allowed(core)).path());
        other.run("UPDATE settings SET value='not a record' WHERE key='app'");
    }
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return toast(m).find("Settings not refreshed") != std::string::npos; }, 15000))
        << toast(m);
    EXPECT_EQ(checks.speed()->selection(), "fast");
    EXPECT_EQ(m.settings().checkSpeed, CheckSpeed::fast);
    EXPECT_EQ(rowsOf(*allowed(core)).settings.kv("app"), "not a record");
}

TEST_F(SharedSettings, AChangeWaitsForAnotherProcessOnAWorkerNotInTheClick) {
    auto& m = model();
    ChecksCard& checks = openChecks(m);
    // Another process holds the write lock: a click that stored at once
    // would wait in it for the busy time-out and then fail.
    Database other(dbOf(*allowed(core)).path());
    other.run("BEGIN IMMEDIATE");
    pick(*checks.autoCheck(), 1);  // Daily
    EXPECT_EQ(checks.autoCheck()->selection(), "daily");
    EXPECT_TRUE(m.busy());
    other.run("ROLLBACK");
    ASSERT_TRUE(settle(m));
    EXPECT_EQ(rowsOf(*allowed(core)).settings.settings().autoCheck, AutoCheck::daily);
    EXPECT_EQ(checks.autoCheck()->selection(), "daily");
}

// The record as stored, and its keys whose stored text this build reads as
// something else (a newer build's choice).
json storedRecord(Wrenlow& core) {
    return json::parse(rowsOf(core).settings.kv("app").value_or("{}"));
}

// Every choice row on the page, clicked on the item it shows as chosen over
// a record whose setting holds a text this build does not know: the choice
// is stored. The setting a row stands for is told by a click on another item
// afterwards. Empty when so; else a line for each row that kept the text.
std::vector<std::string> choicesNotStored(SharedSettings& test, SettingsView& view, AppModel& m,
                                          Wrenlow& core, const std::vector<QPointer<Segments>>& rows) {
    std::vector<std::string> faults;
    for (QPointer<Segments> row : rows) {
        // A row rebuilt by an earlier click (a provider's route) is looked
        // at as its new self, on its own turn.
        if (!row) continue;
        const int shown = row->indexOf(row->selection());
        if (shown < 0 || row->items().size() < 2) continue;
        const std::string title = row->items()[std::size_t(shown)].second.toStdString();
        test.pickOn(view, *row, shown);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !m.busy(); }, 10000));
        const json afterShown = storedRecord(core);
        if (!row) continue;
        test.pickOn(view, *row, (shown + 1) % int(row->items().size()));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !m.busy(); }, 10000));
        const json afterOther = storedRecord(core);
        const json readBack = WrenlowSettings::fromJson(afterShown)->toJson();
        for (const auto& item : afterOther.items()) {
            auto before = afterShown.find(item.key());
            if (before != afterShown.end() && *before == item.value()) continue;
            // The row's own setting: after the click on the shown item it
            // held what this build reads it as.
            if (before != afterShown.end() && readBack.contains(item.key()) &&
                *before != readBack[item.key()])
                faults.push_back("\"" + title + "\" left " + item.key() + " as " + before->dump());
        }
        // Back to the choice it showed.
        if (!row) continue;
        test.pickOn(view, *row, shown);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !m.busy(); }, 10000));
    }
    return faults;
}

TEST_F(SharedSettings, EachChoiceRowPressedOnItsShownChoiceStoresItOverANewerBuildsText) {
    // A newer build's choices in every setting this build reads as another.
    json planted = WrenlowSettings().toJson();
    planted["checkSpeed"] = "warp";
    planted["autoCheck"] = "hourly";
    rowsOf(*allowed(core)).settings.setKV("app", planted.dump());
    auto& m = model();
    openChecks(m);
    ASSERT_EQ(m.settings().checkSpeed, CheckSpeed::normal);
    std::vector<QPointer<Segments>> rows;
    for (Segments* row : view_->findChildren<Segments*>())
        if (row->isVisibleTo(view_)) rows.push_back(row);
    ASSERT_GE(rows.size(), 4u);
    std::ostringstream list;
    const auto faults = choicesNotStored(*this, *view_, m, *allowed(core), rows);
    for (const auto& line : faults) list << line << "\n";
    EXPECT_TRUE(faults.empty()) << list.str();
    const json after = storedRecord(*allowed(core));
    EXPECT_EQ(after["checkSpeed"], "normal");
    EXPECT_EQ(after["autoCheck"], "weekly");

    // A row added later that does nothing on the item already chosen keeps
    // the newer text: the sweep tells it.
    rowsOf(*allowed(core)).settings.setKV("app", planted.dump());
    auto* idle = new Segments({{QStringLiteral("gentle"), QStringLiteral("Gentle")},
                               {QStringLiteral("normal"), QStringLiteral("Normal")},
                               {QStringLiteral("fast"), QStringLiteral("Fast")}},
                              QStringLiteral("normal"));
    QObject::connect(idle, &Segments::picked, idle, [&m](const QString& value) {
        if (value.toStdString() == toRaw(m.settings().checkSpeed)) return;
        auto speed = checkSpeedFromRaw(value.toStdString());
        m.settingsModel().changeSettings([speed = *speed](WrenlowSettings& s) { s.checkSpeed = speed; });
    });
    ChecksCard* checks = onscreen::childrenOf<ChecksCard>(*view_).front();
    auto* column = qobject_cast<QBoxLayout*>(checks->layout());
    ASSERT_TRUE(column);
    column->addWidget(idle);
    idle->show();
    QApplication::processEvents();
    const auto caught = choicesNotStored(*this, *view_, m, *allowed(core), {QPointer<Segments>(idle)});
    ASSERT_EQ(caught.size(), 1u);
    EXPECT_NE(caught.front().find("\"Normal\" left checkSpeed as \"warp\""), std::string::npos)
        << caught.front();
}

TEST_F(SharedSettings, AnAlertChipChangesOnlyItsKindOverWhatAnotherWindowStored) {
    auto& m = model();
    AlertsCard card(m.settingsModel());
    card.resize(720, card.sizeHint().height());
    card.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));
    ASSERT_TRUE(m.settingsModel().alerts().alertSettings().top10);
    {
        Database other(dbOf(*allowed(core)).path());
        RowStores rows(other);
        RankAlerts alerts(rows);
        stillbrook::AlertSettings changed = alerts.alertSettings();
        changed.moveThreshold = 3;
        alerts.saveAlertSettings(changed);
    }
    Database holder(dbOf(*allowed(core)).path());
    holder.run("BEGIN IMMEDIATE");
    ASSERT_TRUE(onscreen::click(*card.kinds()[0]));
    EXPECT_FALSE(card.kinds()[0]->isOn());
    holder.run("ROLLBACK");
    ASSERT_TRUE(settle(m));
    const stillbrook::AlertSettings stored = allowed(core)->setup().alertSettings();
    EXPECT_FALSE(stored.top10);
    EXPECT_EQ(stored.moveThreshold, 3);
    EXPECT_FALSE(card.kinds()[0]->isOn());
    EXPECT_EQ(card.threshold()->selection(), "3");
}

}  // namespace

namespace {

// Another window stores an alert threshold (a plain sqlite3 process writes
// the record as that window's core would): the open page shows it from the
// model's poll, as it shows the other settings, and a click here stores over
// it, never back to what this window read first.
TEST_F(SharedSettings, AnotherWindowsAlertThresholdShowsOnTheOpenPage) {
    auto& m = model();
    AlertsCard card(m.settingsModel());
    card.resize(720, card.sizeHint().height());
    card.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));
    ASSERT_EQ(card.threshold()->selection(), "10");
    {
        Database other(dbOf(*allowed(core)).path());
        RowStores rows(other);
        RankAlerts(rows).saveAlertSettings(stillbrook::AlertSettings());
    }
    ChildProcess window({"/usr/bin/sqlite3", dbOf(*allowed(core)).path()});
    window.send(".timeout 5000");
    window.send("UPDATE settings SET value=json_set(value,'$.moveThreshold',20) WHERE key='" +
                std::string(RankAlerts::alertSettingsKey) + "';");
    window.closeInput();
    ASSERT_EQ(window.wait(), 0);

    EXPECT_TRUE(QTest::qWaitFor([&] { return card.threshold()->selection() == "20"; }, 15000))
        << card.threshold()->selection().toStdString();
    EXPECT_EQ(m.settingsModel().alerts().alertSettings().moveThreshold, 20);

    ASSERT_TRUE(onscreen::click(*card.kinds()[1]));
    ASSERT_TRUE(settle(m));
    const stillbrook::AlertSettings stored = allowed(core)->setup().alertSettings();
    EXPECT_EQ(stored.moveThreshold, 20);
    EXPECT_EQ(card.threshold()->selection(), "20");
}

}  // namespace
