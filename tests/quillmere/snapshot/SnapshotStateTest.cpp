// The snapshot hooks in process, over seeded temporary databases: the state
// each screen name and option sets, the first-run moments (also over data
// they were not made for), the publish plan and the waits.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <sstream>

#include "FacadeStorage.h"
#include "TempDir.h"
#include "quillmere/history/HistoryView.h"
#include "quillmere/model/AppModel.h"
#include "quillmere/model/BoardModel.h"
#include "quillmere/model/MapModel.h"
#include "quillmere/model/OptimizeModel.h"
#include "quillmere/model/SettingsModel.h"
#include "quillmere/model/SheetsModel.h"
#include "quillmere/settings/SupportSheet.h"
#include "quillmere/snapshot/FirstRunMoments.h"
#include "quillmere/snapshot/Snapshot.h"
#include "quillmere/snapshot/SnapshotArgs.h"
#include "quillmere/snapshot/SnapshotOptions.h"
#include "stillbrook/db/Database.h"
#include "stillbrook/db/RowStores.h"
#include "stillbrook/demo/DemoSeed.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/model/Clock.h"
#include "stillbrook/model/Job.h"
#include "stillbrook/model/Keyword.h"
#include "stillbrook/model/Listing.h"
#include "stillbrook/values/Row.h"

using namespace quillmere;
using stillbrook::SQLValue;

namespace {

// Checks what the snapshot hooks leave behind when a screen name or a command-line option is
// applied, without drawing a picture. Fixture tests get a temporary database filled with demo rows
// and an AppModel over it; a hook changes the model and the test reads the state back through the
// sub-models or the row stores. Options travel through SnapshotArgs, which is process-wide, so
// arguments are set first and the hook is called afterwards. Some state lives outside the model,
// such as the support sheet hooks, the history hover and the held checks. The tests without the
// fixture cover plain helpers that need no database.
class SnapshotState : public ::testing::Test {
protected:
    // Declared first and so destroyed last: the folder has to outlive the database that core opens
    // inside it.
    testsupport::TempDir dir;
    std::shared_ptr<stillbrook::Wrenlow> core;
    std::map<std::string, std::int64_t> keys;
    std::unique_ptr<AppModel> model;

    void SetUp() override {
        SnapshotArgs::set({});
        core = std::make_shared<stillbrook::Wrenlow>((dir / "wrenlow.sqlite").string(), nullptr, nullptr,
                                                     nullptr, nullptr);
        // The rows go in before the model is built over the core. The returned map gives row ids
        // by name, such as "main" for the app or "kw.habit tracker" for a keyword.
        keys = stillbrook::DemoSeed::seedNeutral(*core);
        model = std::make_unique<AppModel>(core, true, std::nullopt, std::nullopt);
    }
    void TearDown() override {
        // The model goes first, while the clock and arguments it ran under are still in place.
        // Those two are static and would otherwise carry over into the next test.
        model.reset();
        stillbrook::Clock::fixedNow.reset();
        SnapshotArgs::set({});
    }

    stillbrook::RowStores& repo() { return rowsOf(*core); }
    // at() throws on a label that was not seeded, so a misspelt phrase fails the test instead of
    // comparing against an id of 0.
    std::int64_t keywordId(const std::string& label) { return keys.at("kw." + label); }
    // Gives -1 when the query yields no integer, so a missing value cannot pass for a real count
    // of 0.
    std::int64_t count(const std::string& sql, const stillbrook::SQLArguments& args = {}) {
        return repo().db().scalar(sql, args).int_().value_or(-1);
    }
    // Applies one demo screen to the shared model and returns whether the name was known. What the
    // hook printed is handed over in both cases, which lets a failing test show the reason.
    bool demo(const std::string& screen, std::string* said = nullptr) {
        std::ostringstream lines;
        bool known =
            Snapshot::configureDemo(*model, *core, screen, stillbrook::DemoSeed::neutralFocus, lines);
        if (said) *said = lines.str();
        return known;
    }
    std::vector<stillbrook::Job> firstRunJobs() {
        std::vector<stillbrook::Job> jobs;
        for (auto& job : repo().jobs.jobs(keys.at("main"), false, 10))
            if (job.kind == "firstrun") jobs.push_back(job);
        return jobs;
    }
};

}  // namespace

TEST_F(SnapshotState, ScreenNamesSetTheirState) {
    // The screens are applied one after another to the same model, so each also has to replace
    // what the one before it left. The inspector's cell, for example, moves from "streak tracker"
    // to "habit tracker".
    ASSERT_TRUE(demo("board"));
    EXPECT_EQ(model->tab(), MainTab::board);
    EXPECT_EQ(model->currentApp()->id, keys.at("main"));
    EXPECT_EQ(model->shown().selectedCell(), (CellRef{keywordId("streak tracker"), "us"}));

    ASSERT_TRUE(demo("map-inspector"));
    EXPECT_EQ(model->tab(), MainTab::map);
    EXPECT_EQ(model->shown().selectedCell(), (CellRef{keywordId("habit tracker"), "us"}));

    ASSERT_TRUE(demo("map"));
    EXPECT_EQ(model->mapModel().mapHover(), keywordId("streak tracker"));

    ASSERT_TRUE(demo("competitors"));
    EXPECT_TRUE(model->sheets().researcherOpen());

    ASSERT_TRUE(demo("optimize-create"));
    EXPECT_EQ(model->optimizeModel().auditStep(), 3);
    // The plan must be absent here, so that the one found after "optimize-publish" is known to
    // come from that screen.
    EXPECT_FALSE(model->sheets().publishPlan());
    ASSERT_TRUE(demo("optimize-publish"));
    ASSERT_TRUE(model->sheets().publishPlan());
    EXPECT_EQ(model->sheets().publishPlan()->versionString, "1.0.6");

    ASSERT_TRUE(demo("brainstorm"));
    EXPECT_EQ(model->currentApp()->id, keys.at("brainstorm"));

    ASSERT_TRUE(demo("settings-alerts"));
    EXPECT_EQ(model->selection(), Selection::settings());
    EXPECT_TRUE(model->settingsModel().alerts().alertSettings().enabled);

    ASSERT_TRUE(demo("add-app"));
    EXPECT_TRUE(model->sheets().addAppOpen());
    EXPECT_EQ(model->sheets().addAppQuery, "streak tracker");
    // Asserted rather than expected, because the next line dereferences it.
    ASSERT_TRUE(model->sheets().addAppPrefill);
    EXPECT_FALSE(model->sheets().addAppPrefill->empty());

    std::string said;
    EXPECT_FALSE(demo("nosuch", &said));
    // The hook prints the same sentence that unknownScreen() returns, plus a line end.
    EXPECT_EQ(said, Snapshot::unknownScreen("nosuch", false) + "\n");
}

// The catalogue of names is the one the screens are set by: every name it
// holds for the demo sets a state, and a name it does not hold is refused
// in one sentence that names every known one, over the demo and over a
// named database alike.
TEST_F(SnapshotState, TheCatalogueOfScreenNamesIsTheOneTheScreensAreSetBy) {
    // Goes through the catalogue itself, so a name added there without a state to set fails here.
    // The printed text is part of the failure message.
    for (const auto& name : Snapshot::screenNames(false)) {
        EXPECT_TRUE(Snapshot::knownScreen(name, false)) << name;
        std::string said;
        EXPECT_TRUE(demo(name, &said)) << name << ": " << said;
    }
    struct Case {
        std::string name;
        bool demo;
        bool database;
    };
    // The two flags differ on purpose: "board-full" exists only over the demo and "map-hover" only
    // over a named database. Names match exactly, so a trailing blank or a capital is refused, and
    // the -play ending needs a screen name in front of it. "screenshots-editor" and
    // "composer-export" are let in by their beginnings.
    const Case cases[] = {
        {"board", true, true},
        {"board-play", true, true},
        {"map-hover", false, true},
        {"inspector-account-play", false, true},
        {"settings-signedin", false, true},
        {"board-full", true, false},
        {"firstrun-filling", true, false},
        {"screenshots-editor", true, true},
        {"composer-export", true, true},
        {"nosuch", false, false},
        {"", false, false},
        {"board ", false, false},
        {"Board", false, false},
        {"play", false, false},
        {"-play", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Snapshot::knownScreen(c.name, false), c.demo) << c.name;
        EXPECT_EQ(Snapshot::knownScreen(c.name, true), c.database) << c.name;
    }
    // The whole sentence is pinned, so adding, renaming or removing a screen means changing this
    // text too. The names stand in alphabetical order, and the families known by their beginning
    // come after them.
    EXPECT_EQ(Snapshot::unknownScreen("nosuch", false),
              "Unknown screen nosuch. Use about, add-app, board, board-changes, board-changes-closed, "
              "board-full, board-play, board-scrolled, brainstorm, competitors, details, export, help, "
              "history, map, map-inspector, map-play, map-us, move-failed, optimize, optimize-create, "
              "optimize-localize, optimize-publish, report-csv, report-html, report-pdf, report-problem, "
              "researcher, send-feedback, settings, settings-ai, settings-alerts, settings-reports, welcome, "
              "or a name beginning with screenshots, composer- or firstrun (or --db <path> [--app <id>] "
              "[--tab <tab>])");
    EXPECT_EQ(Snapshot::unknownScreen("nosuch", true),
              "Unknown screen nosuch over a named database. Use about, board, board-scrolled, competitors, "
              "help, history, inspector, inspector-account, map, map-hover, move-failed, optimize, "
              "report-csv, report-html, report-pdf, report-problem, researcher, send-feedback, settings, "
              "settings-expired, settings-reports, settings-signedin, or a name beginning with screenshots "
              "or composer- (any of them may end in -play for Google Play)");
}

TEST_F(SnapshotState, TheProblemReportShowsTheSampleAndItsDiagnosticsOnlyWhenAsked) {
    struct Case {
        std::vector<std::string> arguments;
        bool shown;
    };
    const Case cases[] = {{{"--snapshot", "report-problem", "out.png"}, false},
                          {{"--snapshot", "report-problem", "out.png", "--show-diagnostics"}, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown ? "with --show-diagnostics" : "without it");
        SnapshotArgs::set(c.arguments);
        SupportSheetHooks::sample().reset();
        // Starts from the opposite of the expected value. A hook that only switched the
        // diagnostics on, and left them alone without the option, would fail the first case.
        SupportSheetHooks::showDiagnostics() = !c.shown;
        Snapshot::configureSupportScreens(*model, "report-problem");
        EXPECT_EQ(model->sheets().support(), SupportKind::problem);
        EXPECT_EQ(SupportSheetHooks::showDiagnostics(), c.shown);
        SupportSheet sheet(model->sheets(), model->settingsModel(), *model, *model,
                           stillbrook::SupportMail::Kind::problem);
        // Qt reports a child as visible only once its window is shown, so the preview could not be
        // checked before this call.
        sheet.show();
        EXPECT_EQ(sheet.editor()->toPlainText().toStdString(),
                  "The Map stays empty after I add a second market. Board shows ranks for both markets.");
        EXPECT_EQ(sheet.preview()->isVisible(), c.shown);
        // Closes the support state again, so the next case has to set it by itself.
        model->sheets().setSupport(std::nullopt);
    }
    // Feedback gets its own sheet and leaves the problem's hooks alone.
    SupportSheetHooks::sample().reset();
    Snapshot::configureSupportScreens(*model, "send-feedback");
    EXPECT_EQ(model->sheets().support(), SupportKind::feedback);
    EXPECT_FALSE(SupportSheetHooks::sample());
    // The hook is static and outlives the model, so it is put back by hand for later tests.
    SupportSheetHooks::showDiagnostics() = false;
    model->sheets().setSupport(std::nullopt);
}

TEST_F(SnapshotState, DemoPlanWritesOnlyWhatDiffersAndKeepsTheChosenMainFields) {
    // en-GB already carries its proposal: no write, its gates still come.
    const auto audit = repo().audits.audit(keys.at("main"));
    // Builds a stored en-GB listing out of the audit's own en-GB fields. Name, subtitle and
    // keywords then equal the proposal, which leaves the plan nothing to write for that locale.
    stillbrook::Listing gb;
    gb.locale = "en-GB";
    gb.source = "asc";
    gb.name = audit.locales.at("en-GB").fields.name;
    gb.subtitle = audit.locales.at("en-GB").fields.subtitle;
    gb.keywords = audit.locales.at("en-GB").fields.keywords;
    gb.fetchedAt = "2026-10-26T07:00:00Z";
    repo().listings.saveListing(keys.at("main"), gb);
    auto plan = Snapshot::demoPlan(*core, repo().apps.app(keys.at("main")));
    ASSERT_TRUE(plan);
    for (const auto& write : plan->writes) EXPECT_NE(write.locale, "en-GB");
    // Stops here if there are fewer than two gates, since front() and back() are undefined on an
    // empty vector.
    ASSERT_GE(plan->gates.size(), 2u);
    EXPECT_EQ(plan->gates.front().level, "info");
    EXPECT_THAT(plan->gates.back().message, testing::StartsWith("Fewer than 5 eligible localizations"));
    // The main locale's target is the chosen option, not a proposal.
    bool sawMain = false;
    for (const auto& write : plan->writes)
        for (const auto& change : write.changes)
            if (write.locale == "en-US" && change.field == "subtitle") {
                sawMain = true;
                EXPECT_EQ(change.new_, "Streak Tracker & Daily Goals");
                EXPECT_EQ(change.old, std::optional<std::string>("Daily Goals & Streak Calendar"));
            }
    EXPECT_TRUE(sawMain);
    // Without an app there is no plan, rather than an empty one.
    EXPECT_FALSE(Snapshot::demoPlan(*core, std::nullopt));
}

TEST_F(SnapshotState, FirstRunFillingKeepsFiveCellsOfTheFirstMarket) {
    ASSERT_TRUE(SnapshotFirstRun::configure(*model, *core, "firstrun-filling"));
    const auto keywords = repo().keywords.keywords(keys.at("main"), true);
    const std::size_t n = keywords.size();
    EXPECT_EQ(n, 12u);  // four hand-added phrases are gone
    for (const auto& k : keywords) EXPECT_EQ(k.section, "suggested");
    // Reads the checks left in the database for this app's keywords, in whatever storefront they
    // are, so one left behind in another market would be seen.
    const auto rows = repo().db().query(
        "SELECT c.keyword_id, c.storefront FROM checks c JOIN keywords k ON k.id=c.keyword_id WHERE "
        "k.app_id=?",
        {SQLValue(keys.at("main"))});
    EXPECT_LE(rows.size(), 5u);
    for (const auto& row : rows) {
        EXPECT_EQ(row.str("storefront"), std::optional<std::string>("us"));
        const auto id = *row.int_("keyword_id");
        // Looks up the keyword's place in the list, which has to be among the first five. An id
        // that is not in the list gives end(), a distance of n, and fails the same comparison.
        auto at = std::find_if(keywords.begin(), keywords.end(), [&](const auto& k) { return k.id == id; });
        EXPECT_LT(at - keywords.begin(), 5);
    }
    auto jobs = firstRunJobs();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].progress, 5);
    // The total counts one cell for each keyword in each of five markets: 12 keywords make 60, of
    // which 5 are done.
    EXPECT_EQ(jobs[0].total, static_cast<int>(n * 5));
    // With five cells done, the cell being checked is the sixth, index 5. As 5 is below the 12
    // keywords, the first market is still being worked through.
    EXPECT_EQ(jobs[0].message, "Checking \u201c" + keywords[5].label + "\u201d \u00b7 US");
    EXPECT_EQ(model->tab(), MainTab::map);
    EXPECT_EQ(model->shown().landing().cells().size(), 1u);
    // The checks taken out of the database are kept aside in a static list, from which the rise
    // moment can bring one back.
    EXPECT_FALSE(SnapshotFirstRun::held.empty());
}

TEST_F(SnapshotState, FirstRunMomentsNeverCrashOnFewMarketsOrKeywords) {
    // One market and no keywords: nothing to name, nothing to land.
    repo().apps.updateApp(keys.at("main"), {.markets = std::vector<std::string>{"us"}});
    for (const char* screen : {"firstrun-filled", "firstrun-board", "firstrun-filling", "firstrun-empty"}) {
        ASSERT_TRUE(SnapshotFirstRun::configure(*model, *core, screen)) << screen;
    }
    // Now the keywords go as well, which leaves the moments no cell at all to work on.
    for (const auto& k : repo().keywords.keywords(keys.at("main"), true)) repo().keywords.removeKeyword(k.id);
    for (const char* screen : {"firstrun-filled", "firstrun-rise", "firstrun-empty", "firstrun-miss"})
        EXPECT_TRUE(SnapshotFirstRun::configure(*model, *core, screen)) << screen;
    QWidget host;
    // Called with nothing to bring back; coming through it without a crash is the point.
    SnapshotFirstRun::afterSettle(*model, host, "firstrun-rise");
    // The value is a stored 0, since count() would give -1 for a column without a number.
    EXPECT_EQ(count("SELECT rating_count FROM apps WHERE id=?", {SQLValue(keys.at("main"))}), 0);
    // Unknown names and a database without the demo app are refused.
    EXPECT_FALSE(SnapshotFirstRun::configure(*model, *core, "firstrun-bogus"));
    // The row stays and only its store id changes, which is enough for the database to count as
    // one without the demo app.
    repo().apps.updateApp(keys.at("main"), {.storeId = "42"});
    EXPECT_FALSE(SnapshotFirstRun::configure(*model, *core, "firstrun-done"));
}

TEST(FirstRunMessage, NamesTheNextCellAndGuardsEveryIndex) {
    const std::vector<std::string> six{"a", "b", "c", "d", "e", "f"};
    struct Case {
        std::vector<std::string> labels, markets;
        int progress;
        std::optional<std::string> message;
    };
    // Cells are counted market by market, with the labels running fastest. For six labels,
    // progress 9 lies in the second market at 9 - 6 = 3, which is "d" in GB. Progress 5 over two
    // labels and two markets is past the four cells and still names "b" in GB, while 9 over six
    // labels and a single market names nothing. Without labels or without markets there is no
    // message either.
    const std::vector<Case> cases{
        {six, {"us", "gb"}, 0, "Checking \u201ca\u201d \u00b7 US"},
        {six, {"us", "gb"}, 5, "Checking \u201cf\u201d \u00b7 US"},
        {six, {"us", "gb"}, 9, "Checking \u201cd\u201d \u00b7 GB"},
        {{"a", "b"}, {"us", "gb"}, 5, "Checking \u201cb\u201d \u00b7 GB"},
        {six, {"us"}, 9, std::nullopt},
        {six, {}, 0, std::nullopt},
        {{}, {"us", "gb"}, 0, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SnapshotFirstRun::jobMessage(c.labels, c.markets, c.progress), c.message) << c.progress;
}

TEST(SnapshotOptions, SizeReadsTwoNumbersSplitAtX) {
    // The numbers count, not the parts: "800xabcx600" still holds two and gives 800 by 600, while
    // "800x600x2" holds three and falls back to 1440 by 900. A single number or a zero falls back
    // too. The letter may be a capital, and fractions are kept.
    const std::vector<std::pair<std::optional<std::string>, std::pair<double, double>>> cases{
        {std::nullopt, {1440, 900}},   {"800X600", {800, 600}},     {"800x", {1440, 900}},
        {"800x600x2", {1440, 900}},    {"800xabcx600", {800, 600}}, {"0x600", {1440, 900}},
        {"1024.5x700", {1024.5, 700}},
    };
    for (const auto& [value, size] : cases) {
        std::vector<std::string> args{"--snapshot", "board", "out.png"};
        // The first case has no value, so there the option is left out altogether.
        if (value) args.insert(args.end(), {"--size", *value});
        SnapshotArgs::set(args);
        EXPECT_EQ(SnapshotExtras::size(), size) << value.value_or("(none)");
    }
    // The option stands last with nothing after it, so the reader must not look beyond the end of
    // the list and gives the default size.
    SnapshotArgs::set({"--snapshot", "board", "--size"});
    EXPECT_EQ(SnapshotExtras::size(), (std::pair<double, double>{1440, 900}));
}

TEST_F(SnapshotState, CellFilterStepAndHoverOptions) {
    ASSERT_TRUE(demo("board-full"));
    struct Case {
        std::string cell;
        std::optional<CellRef> selected;
    };
    // The text is split at the first bar only: "de|x" stays whole as the storefront, and "DE" is
    // turned to lower case. A missing bar, an empty phrase or an unknown phrase selects nothing.
    const std::vector<Case> cases{
        {"habit tracker|DE", CellRef{keywordId("habit tracker"), "de"}},
        {"habit tracker|de|x", CellRef{keywordId("habit tracker"), "de|x"}},
        {"habit tracker", std::nullopt},
        {"|us", std::nullopt},
        {"nobody|us", std::nullopt},
    };
    for (const auto& c : cases) {
        // Clears the selection first; otherwise a refused case could still show the cell chosen by
        // the case before it.
        model->shown().setSelectedCell(std::nullopt);
        SnapshotArgs::set({"--snapshot", "board", "o.png", "--cell", c.cell});
        SnapshotB6b::configure(*model);
        EXPECT_EQ(model->shown().selectedCell(), c.selected) << c.cell;
    }
    SnapshotArgs::set({"--filter", "win"});
    SnapshotB6b::configure(*model);
    EXPECT_EQ(model->boardModel().boardFilter(), stillbrook::Verdict::win);
    // Neither value is understood: "Win" has a capital and "two" is no digit. The filter set just
    // above has to be cleared, and the tab has to stay on the board.
    SnapshotArgs::set({"--filter", "Win", "--step", "two"});
    SnapshotB6b::configure(*model);
    EXPECT_EQ(model->boardModel().boardFilter(), std::nullopt);
    EXPECT_EQ(model->tab(), MainTab::board);
    // A valid step also switches the tab, so the option works from any screen it is combined with.
    SnapshotArgs::set({"--step", "2"});
    SnapshotB6b::configure(*model);
    EXPECT_EQ(model->tab(), MainTab::optimize);
    EXPECT_EQ(model->optimizeModel().auditStep(), 2);
    // The history screen's read-out comes from its hook, which the option
    // sets and a run without it clears.
    SnapshotArgs::set({"--snapshot", "history", "o.png", "--history-hover", "0.5"});
    SnapshotB6b::configure(*model);
    EXPECT_EQ(HistoryHooks::hover, std::optional<std::string>("0.5"));
    SnapshotArgs::set({"--snapshot", "history", "o.png"});
    SnapshotB6b::configure(*model);
    EXPECT_EQ(HistoryHooks::hover, std::nullopt);
    // A local phrase hovers its keyword; an unknown one clears the hover.
    SnapshotArgs::set({"--hover", "serien tracker"});
    SnapshotExtras::configure(*model);
    EXPECT_EQ(model->mapModel().mapHover(), keywordId("streak tracker"));
    SnapshotArgs::set({"--hover", "nobody"});
    SnapshotExtras::configure(*model);
    EXPECT_EQ(model->mapModel().mapHover(), std::nullopt);
}

TEST(SnapshotWaits, PumpUntilRunsEventsAndStopsAtItsBound) {
    bool fired = false;
    QTimer::singleShot(20, [&] { fired = true; });
    // The condition stays false, so the call runs its full 0.3 seconds and returns false. The 20
    // ms timer can fire only if events are handled in the meantime.
    EXPECT_FALSE(Snapshot::pumpUntil([] { return false; }, 0.3));
    EXPECT_TRUE(fired);
    bool ready = false;
    QTimer::singleShot(30, [&] { ready = true; });
    // The condition turns true after about 30 ms, far inside the bound of 5 seconds, so a true
    // result shows that it is looked at again while waiting.
    EXPECT_TRUE(Snapshot::pumpUntil([&] { return ready; }, 5));
}

// A widget let go before the first wait (a page replaced while the window
// was first shown) is gone once the waits have run, not drawn under its
// successor.
TEST(SnapshotWaits, WaitsDeleteWhatWasLetGoOutsideTheEventLoop) {
    auto* host = new QWidget;
    QPointer<QWidget> replaced = new QWidget(host);
    // No event loop is running here, and Qt's processEvents() alone does not carry out a deferred
    // delete posted outside one. The wait has to see to it as well. The QPointer turns null once
    // the widget is really destroyed.
    replaced->deleteLater();
    Snapshot::pump(0.01);
    EXPECT_TRUE(replaced.isNull());
    QPointer<QWidget> later = new QWidget(host);
    later->deleteLater();
    // The same holds for the conditional wait, even when it gives up at its bound.
    EXPECT_FALSE(Snapshot::pumpUntil([] { return false; }, 0.01));
    EXPECT_TRUE(later.isNull());
    delete host;
}

TEST_F(SnapshotState, RiseBringsOneHeldCheckBackInTheFirstMarket) {
    ASSERT_TRUE(SnapshotFirstRun::configure(*model, *core, "firstrun-rise"));
    const std::string appChecks =
        "SELECT COUNT(*) FROM checks c JOIN keywords k ON k.id=c.keyword_id WHERE k.app_id=? AND "
        "c.storefront=?";
    // Counted after the screen was set up, because that step takes checks away. The test then
    // looks only at the difference of one.
    const auto before = count(appChecks, {SQLValue(keys.at("main")), SQLValue("us")});
    SnapshotArgs::set({"--at", "0.05"});
    QWidget host;
    SnapshotFirstRun::afterSettle(*model, host, "firstrun-rise");
    EXPECT_EQ(count(appChecks, {SQLValue(keys.at("main")), SQLValue("us")}), before + 1);
    // Other screens never bring a check back.
    SnapshotFirstRun::afterSettle(*model, host, "firstrun-filling");
    EXPECT_EQ(count(appChecks, {SQLValue(keys.at("main")), SQLValue("us")}), before + 1);
}

TEST_F(SnapshotState, NamedDatabaseScreensPickTabStoreHoverAndInspector) {
    model = std::make_unique<AppModel>(core, true, keys.at("main"), std::nullopt);
    // The explicit tab wins over the one in the screen name, while the -play ending still picks
    // the store.
    Snapshot::configureExternal(*model, "board-play", std::string("history"), std::nullopt);
    EXPECT_EQ(model->tab(), MainTab::history);
    EXPECT_EQ(model->store(), "play");

    model = std::make_unique<AppModel>(core, true, keys.at("main"), std::nullopt);
    // A tab name that is not known is passed over, so the tab comes from the screen name.
    Snapshot::configureExternal(*model, "map-hover", std::string("nosuchtab"), std::string("gb"));
    EXPECT_EQ(model->tab(), MainTab::map);
    EXPECT_EQ(model->mapModel().mapMarket(), std::optional<std::string>("gb"));
    ASSERT_TRUE(model->shown().board());
    // Works out the expected hover independently: the row with the highest average demand among
    // those with at least one checked cell. Starting from -1 lets a checked row without a demand
    // figure count as 0, and the strict comparison keeps the first of equal rows. If no row was
    // checked, both sides are empty.
    std::optional<std::int64_t> loudest;
    int best = -1;
    for (const auto& row : model->shown().board()->rows) {
        bool read = false;
        for (const auto& [code, cell] : row.cells) read = read || cell.check.has_value();
        if (read && row.avgDemand.value_or(0) > best)
            best = row.avgDemand.value_or(0), loudest = row.keyword.id;
    }
    EXPECT_EQ(model->mapModel().mapHover(), loudest);

    model = std::make_unique<AppModel>(core, true, keys.at("main"), std::nullopt);
    Snapshot::configureExternal(*model, "inspector", std::nullopt, std::nullopt);
    ASSERT_TRUE(model->shown().selectedCell());
    // With neither tab nor market given, the inspector opens on the first board row in "us".
    EXPECT_EQ(model->shown().selectedCell()->keywordId, model->shown().board()->rows.front().keyword.id);
    EXPECT_EQ(model->shown().selectedCell()->storefront, "us");
}
