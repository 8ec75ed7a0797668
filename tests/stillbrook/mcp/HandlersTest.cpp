// The handlers over a real database file and fake stores on loopback HTTP:
// the road an agent takes (add an app, add keywords, check, wait, read the
// board) and each tool's answers and refusals.
#include <algorithm>
#include <future>
#include <thread>

#include "BlankForms.h"
#include "FakeASC.h"
#include "HeapPeak.h"
#include "SmallDisk.h"
#include "ToolsTestSupport.h"
#include "stillbrook/board/Board.h"
#include "stillbrook/facade/audits/AuditWork.h"
#include "stillbrook/facade/checks/CheckWork.h"
#include "stillbrook/facade/keywords/KeywordWork.h"
#include "stillbrook/facade/publishing/PublishWork.h"
#include "stillbrook/facade/reports/ReportWork.h"
#include "stillbrook/markets/Markets.h"
#include "stillbrook/mcp/MCPServer.h"
#include "stillbrook/model/Folder.h"
#include "stillbrook/model/JSON.h"
#include "stillbrook/model/Keyword.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/model/TrackedApp.h"

using namespace facadetest;
using nlohmann::json;

namespace {

class MCPTools : public mcptest::ToolTest {
protected:
    void SetUp() override { start(true); }
};

TEST_F(MCPTools, AnAgentAddsAnAppAndKeywordsChecksWaitsAndReadsTheBoard) {
    json added = answer("app_add", {{"url", "lumen"}, {"markets", {"us", "gb"}}, {"brief", "Edits photos"}});
    std::int64_t app = added["appId"];
    EXPECT_EQ(added["app"]["storeId"], "1000000001");
    EXPECT_EQ(added["app"]["markets"], json({"us", "gb"}));
    json waited = waitAll();
    EXPECT_EQ(waited["jobs"][0]["kind"], "fetch");
    EXPECT_EQ(waited["jobs"][0]["message"], "Listing read");

    json kw = answer("keyword_add", {{"appId", app}, {"label", "  Photo   Editor "}});
    json again = answer(
        "keyword_add",
        {{"appId", std::to_string(app)}, {"label", "PHOTO EDITOR"}, {"terms", {{"UK", " Foto Editor "}}}});
    EXPECT_EQ(again["keywordId"], kw["keywordId"]);
    EXPECT_EQ(repo().keywords.terms(kw["keywordId"]).at("gb"), "foto editor");

    json run = answer("check_run", {{"appId", app}});
    auto job = repo().jobs.job(run["jobId"]);
    ASSERT_TRUE(job);
    EXPECT_EQ(job->kind, "check");
    EXPECT_EQ(job->params->store, "ios");
    EXPECT_EQ(job->params->since, Clock::nowISO());
    waited = waitAll();
    EXPECT_EQ(waited["jobs"][0]["jobId"], run["jobId"]);
    EXPECT_EQ(waited["jobs"][0]["status"], "done");
    EXPECT_EQ(waited["jobs"][0]["message"], "Checked 2 of 2");

    json board = answer("board_get", {{"appId", app}});
    EXPECT_EQ(board["markets"], json({"us", "gb"}));
    ASSERT_EQ(board["keywords"].size(), 1u);
    const json& row = board["keywords"][0];
    EXPECT_EQ(row["label"], "photo editor");
    EXPECT_EQ(row["hidden"], false);
    EXPECT_EQ(row["cells"]["us"]["phrase"], "photo editor");
    EXPECT_EQ(row["cells"]["gb"]["phrase"], "foto editor");
    EXPECT_EQ(row["cells"]["us"]["checked"], Clock::today());
    EXPECT_TRUE(row["cells"]["us"].contains("rank"));
    EXPECT_EQ(board["summary"]["cells"], 2);
    EXPECT_EQ(board["hiddenKeywords"], 0);

    json gbOnly = answer("board_get", {{"appId", app}, {"storefront", " UK "}});
    EXPECT_EQ(gbOnly["markets"], json({"gb"}));
    EXPECT_EQ(gbOnly["keywords"][0]["cells"].size(), 1u);
    EXPECT_EQ(gbOnly["summary"], board["summary"]) << "the summary covers the whole board";

    json term = answer("term_get", {{"appId", app}, {"keywordId", kw["keywordId"]}, {"storefront", "US"}});
    EXPECT_EQ(term["storefront"], "us");
    EXPECT_EQ(term["phrase"], "photo editor");
    EXPECT_EQ(term["history"].size(), 1u);
    ASSERT_TRUE(term["latest"].is_object());
    EXPECT_EQ(term["latest"]["rank"], board["keywords"][0]["cells"]["us"]["rank"]);
    EXPECT_EQ(term["latest"]["checked"], Clock::today());
    EXPECT_EQ(term["history"][0]["rank"], term["latest"]["rank"]);
    EXPECT_EQ(term["formulas"].size(), 4u);

    json status = answer("status");
    EXPECT_EQ(status["apps"][0]["appId"], app);
    EXPECT_EQ(status["database"], dbPath());
    EXPECT_EQ(status["jobs"].size(), 2u);
}

// A board asked for one market is built a few keywords at a time and
// written as it goes: twice the keywords take the call's peak up by little
// more than its reply grows, where the board of every market built whole
// grows by all their readings; its summary and each row's counts stay those
// of the whole board.
// An app to add named by nothing one can see is refused at once: the store
// is never searched for it, and no app is added.
// A label typed with terminal controls, or with a mark that draws nothing
// after it, is the keyword one can see: the controls never reach the
// database and the lookalike is no second keyword. Emoji flags, ZWJ
// sequences, other scripts and marks come through whole.
TEST_F(MCPTools, ControlsAndInvisibleTailsMakeNoSecondKeyword) {
    const std::int64_t app = addTrackedApp({"us", "de"});
    const json first = answer("keyword_add", {{"appId", app}, {"label", "habit tracker"}});
    for (const char* lookalike :
         {"habit tracker\u2800", "habit tracker\U000E0041", "\u2800habit tracker\u200b",
          "habit tracker\U0001D159", "habit\u0001 tracker\u001b"}) {
        const json again = answer("keyword_add", {{"appId", app}, {"label", lookalike}});
        EXPECT_EQ(again["keywordId"], first["keywordId"]) << json(lookalike).dump();
    }
    const json cleaned = answer("keyword_add", {{"appId", app}, {"label", "habit\u0001tracker\u001b[2J"}});
    EXPECT_EQ(repo().keywords.keyword(cleaned["keywordId"])->label, "habittracker[2j");
    answer("term_set", {{"keywordId", first["keywordId"]}, {"storefront", "de"}, {"text", "gewohnheit\b\b"}});
    EXPECT_EQ(repo().keywords.terms(first["keywordId"]).at("de"), "gewohnheit");
    for (const std::string kept :
         {"\U0001F3F4\U000E0067\U000E0062\U000E0065\U000E006E\U000E0067\U000E007F football",
          "\U0001F469\u200d\U0001F4BB coding", "\u65e5\u8a18 \u30a2\u30d7\u30ea", "\u05d9\u05d5\u05de\u05df",
          "cafe\u0301 noir"}) {
        const json added = answer("keyword_add", {{"appId", app}, {"label", kept}});
        EXPECT_EQ(repo().keywords.keyword(added["keywordId"])->label, stillbrook::TextTools::norm(kept));
        EXPECT_EQ(stillbrook::TextTools::graphemeCount(repo().keywords.keyword(added["keywordId"])->label),
                  stillbrook::TextTools::graphemeCount(kept));
    }
    const json folder = answer("folder_create", {{"name", "x\u001b]0;pwn\u0007"}});
    const auto folders = repo().apps.folders();
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(folders[0].name, "x]0;pwn");
    EXPECT_EQ(folders[0].id, folder["folderId"]);
    // A name that is nothing but controls or invisible marks would be stored
    // empty: it is refused, in a new folder and in a renamed one.
    for (const char* blank : {"", "\u200d", "\U0001D159", "\u2800", "\u001b"}) {
        EXPECT_NE(
            refusal("folder_create", {{"name", blank}}).find("A folder's name needs at least one letter"),
            std::string::npos);
        EXPECT_NE(refusal("folder_rename", {{"folderId", folder["folderId"]}, {"name", blank}})
                      .find("A folder's name needs at least one letter"),
                  std::string::npos);
    }
    EXPECT_EQ(repo().apps.folders().size(), 1u);
    EXPECT_EQ(repo().apps.folders()[0].name, "x]0;pwn");
    answer("change_record", {{"appId", app}, {"field", "subtitle"}, {"new", "New\u0001name"}});
    EXPECT_EQ(repo().audits.changes(app).at(0).new_, "Newname");
}

TEST_F(MCPTools, AnAppNamedByNothingToSeeIsRefusedBeforeTheStoreIsAsked) {
    const int requests = stores.count("/");
    for (const auto& blank : testsupport::blankForms())
        EXPECT_EQ(refusal("app_add", {{"url", blank}, {"markets", {"us"}}}),
                  "An app's App Store URL, id or name needs at least one letter, digit or sign; blank and "
                  "invisible characters alone are not one. Nothing was changed.")
            << json(blank).dump();
    EXPECT_EQ(stores.count("/"), requests);
    EXPECT_EQ(count("SELECT COUNT(*) FROM apps"), 0);
}

TEST_F(MCPTools, AOneMarketBoardHoldsAFewRowsAtATimeAndCountsTheWholeBoard) {
    std::vector<std::string> markets;
    for (const auto& front : Markets::all())
        if (markets.size() < 20) markets.push_back(front.code);
    if (std::find(markets.begin(), markets.end(), "gb") == markets.end()) markets.back() = "gb";
    std::int64_t app = addTrackedApp(markets);
    int keywords = 0;
    auto addKeywords = [&](int n) {
        db().transaction([&] {
            for (int end = keywords + n; keywords < end; ++keywords) {
                const int k = keywords;
                const std::string label = "phrase number " + std::to_string(k);
                std::int64_t keyword = repo().keywords.addKeyword(app, label);
                for (std::size_t m = 0; m < markets.size(); ++m) {
                    CheckRecord r;
                    r.keywordId = keyword;
                    r.storefront = markets[m];
                    r.store = "ios";
                    r.day = Clock::today();
                    r.term = label;
                    r.rank = int((std::size_t(k) + m) % 30) + 1;
                    r.resultsSeen = 40;
                    r.demand = k % 100;
                    r.ratingsProxy = k % 60;
                    r.difficulty = (k * 7) % 100;
                    r.verdict = Verdict::maybe;
                    r.reason = "Ranked but not in the top 10; worth a push.";
                    repo().readings.saveCheck(r, "check");
                }
            }
        });
    };
    const std::string oneMarket =
        json{{"jsonrpc", "2.0"},
             {"id", 1},
             {"method", "tools/call"},
             {"params", {{"name", "board_get"}, {"arguments", {{"appId", app}, {"storefront", "gb"}}}}}}
            .dump();
    struct Measure {
        std::optional<std::size_t> onePeak, builtPeak;
        std::size_t reply = 0;
    };
    auto measure = [&] {
        Measure out;
        std::string reply;
        out.onePeak = testsupport::heapPeak([&] { reply = *mcp->handle(oneMarket); });
        out.builtPeak = testsupport::heapPeak([&] { w().reports().board(app, "ios", false, false); });
        out.reply = reply.size();
        json gb = json::parse(reply)["result"]["structuredContent"];
        json whole = answer("board_get", {{"appId", app}});
        EXPECT_EQ(gb["markets"], json({"gb"}));
        EXPECT_EQ(gb["summary"], whole["summary"]);
        EXPECT_EQ(gb["keywords"].size(), std::size_t(keywords));
        for (std::size_t k = 0; k < gb["keywords"].size() && k < whole["keywords"].size(); ++k) {
            EXPECT_EQ(gb["keywords"][k]["top10"], whole["keywords"][k]["top10"]);
            EXPECT_EQ(gb["keywords"][k]["avgDemand"], whole["keywords"][k]["avgDemand"]);
            EXPECT_EQ(gb["keywords"][k]["cells"].size(), 1u);
            EXPECT_EQ(gb["keywords"][k]["cells"]["gb"], whole["keywords"][k]["cells"]["gb"]);
        }
        json listing = json::array();
        for (const auto& row : whole["listing"])
            if (row["storefront"] == "gb") listing.push_back(row);
        EXPECT_EQ(gb["listing"], listing);
        return out;
    };
    addKeywords(40);
    const Measure fewer = measure();
    addKeywords(40);
    const Measure more = measure();
    if (!fewer.onePeak || !more.onePeak) GTEST_SKIP() << "this build has no allocation hooks to count with";
    const double oneGrowth = double(*more.onePeak) - double(*fewer.onePeak);
    const double builtGrowth = double(*more.builtPeak) - double(*fewer.builtPeak);
    std::cout << "[ figure ] one-market board_get, 40 then 80 keywords x 20 markets: heap peak "
              << *fewer.onePeak / 1e6 << " then " << *more.onePeak / 1e6 << " MB for replies of "
              << fewer.reply / 1e6 << " and " << more.reply / 1e6
              << " MB; the whole board built: " << *fewer.builtPeak / 1e6 << " then " << *more.builtPeak / 1e6
              << " MB\n";
    EXPECT_LT(oneGrowth * 4, builtGrowth);
}

// A board asked for one market builds only that market's cells whole; what
// every other cell gives the counts (its phrase, its newest reading, its
// demand scored afresh from the outside readings) must be as on the whole
// board. Swept over every market of a board with outside readings that move
// the demand, a market whose own phrase list leaves a keyword out, a local
// keyword, a keyword with no reading somewhere and rivals ahead: each
// one-market reply has the whole board's summary, rows' counts, rivals and
// that market's cells and listing rows.
TEST_F(MCPTools, EveryOneMarketBoardCountsAsTheWholeBoard) {
    const std::vector<std::string> markets{"us", "gb", "de", "fr", "jp"};
    std::int64_t app = addTrackedApp(markets);
    db().transaction([&] {
        for (int k = 0; k < 12; ++k) {
            const std::string label = "phrase number " + std::to_string(k);
            std::int64_t keyword = repo().keywords.addKeyword(app, label, k == 5 ? "local" : "all");
            if (k == 3) repo().keywords.setTerm(keyword, "de", "-", "manual");
            if (k == 5) repo().keywords.setTerm(keyword, "fr", "num\u00e9ro cinq", "manual");
            for (std::size_t m = 0; m < markets.size(); ++m) {
                if (k == 7 && markets[m] == "jp") continue;  // never read there
                for (int d = 0; d < 2; ++d) {
                    CheckRecord r;
                    r.keywordId = keyword;
                    r.storefront = markets[m];
                    r.store = "ios";
                    r.day = Clock::addDays(Clock::today(), -d);
                    r.term = label;
                    r.rank = int((std::size_t(k) * 3 + m + std::size_t(d)) % 25) + 1;
                    r.resultsSeen = k == 9 ? 0 : 40;
                    r.demand = (k * 13) % 100;
                    r.ratingsProxy = k % 60;
                    r.difficulty = k == 4 ? std::nullopt : std::optional<int>((k * 7 + int(m)) % 100);
                    r.verdict = Verdict::maybe;
                    for (int t = 0; t < 3; ++t) {
                        StoreApp top;
                        top.id = std::to_string(2000000000 + (k + t) % 4);
                        top.name = "Rival " + top.id;
                        top.ratingCount = 100 * (t + 1);
                        r.topApps.push_back(top);
                    }
                    repo().readings.saveCheck(r, "check");
                }
            }
            // Outside readings rescore the demand in some markets.
            if (k % 2 == 0)
                repo().readings.saveInstrument(label, markets[std::size_t(k) % markets.size()], "astro",
                                               Clock::addDays(Clock::today(), -1), 60 + k, 30, std::nullopt);
            if (k % 3 == 0)
                repo().readings.saveInstrument(label, "us", "appleads", Clock::addDays(Clock::today(), -2),
                                               40 + k, std::nullopt, std::nullopt);
        }
    });
    const json whole = answer("board_get", {{"appId", app}});
    ASSERT_EQ(whole["keywords"].size(), 12u);
    ASSERT_FALSE(whole["losingTo"].empty());
    int rescored = 0;
    for (const auto& row : whole["keywords"])
        for (const auto& [market, cell] : row["cells"].items())
            if (cell.contains("demand") && cell["demand"] != (row["keywordId"].get<int>() * 13) % 100)
                ++rescored;
    EXPECT_GT(rescored, 0) << "the fixture must move some demand away from the stored one";

    // A server's first call of one market walks every market for the counts;
    // the same server's next markets take the parts it kept.
    auto firstCall = [&](const std::string& market) {
        stillbrook::MCPServer fresh([this]() -> stillbrook::Wrenlow& { return w(); },
                                    [](const std::string&) {});
        const std::string reply =
            fresh
                .handle(
                    json{{"jsonrpc", "2.0"},
                         {"id", 1},
                         {"method", "tools/call"},
                         {"params",
                          {{"name", "board_get"}, {"arguments", {{"appId", app}, {"storefront", market}}}}}}
                        .dump())
                .value_or("{}");
        json result = json::parse(reply)["result"];
        EXPECT_EQ(result["isError"], false) << result.dump();
        return result["structuredContent"];
    };
    for (const auto& [market, first] : std::vector<std::pair<std::string, bool>>{{"us", true},
                                                                                 {"gb", true},
                                                                                 {"de", true},
                                                                                 {"fr", true},
                                                                                 {"jp", true},
                                                                                 {"us", false},
                                                                                 {"gb", false},
                                                                                 {"de", false},
                                                                                 {"fr", false},
                                                                                 {"jp", false}}) {
        SCOPED_TRACE(market + (first ? " (first call)" : " (next market)"));
        const json one =
            first ? firstCall(market) : answer("board_get", {{"appId", app}, {"storefront", market}});
        EXPECT_EQ(one["markets"], json({market}));
        EXPECT_EQ(one["summary"], whole["summary"]);
        EXPECT_EQ(one["losingTo"], whole["losingTo"]);
        EXPECT_EQ(one["app"], whole["app"]);
        ASSERT_EQ(one["keywords"].size(), whole["keywords"].size());
        for (std::size_t k = 0; k < one["keywords"].size(); ++k) {
            const json& mine = one["keywords"][k];
            const json& all = whole["keywords"][k];
            SCOPED_TRACE(all["label"].get<std::string>());
            for (const char* key : {"keywordId", "label", "top10", "avgDemand", "avgDifficulty", "section"})
                EXPECT_EQ(mine[key], all[key]) << key;
            json cells = json::object();
            if (all["cells"].contains(market)) cells[market] = all["cells"][market];
            EXPECT_EQ(mine["cells"], cells);
        }
        json listing = json::array();
        for (const auto& row : whole["listing"])
            if (row["storefront"] == market) listing.push_back(row);
        EXPECT_EQ(one["listing"], listing);
    }

    // The next market's answer may take the whole board's parts from the one
    // before while nothing changed; a reading stored since changes them.
    CheckRecord climbed;
    // Keyword 4 ranked 15th in de: it climbs into the top 10.
    climbed.keywordId = whole["keywords"][4]["keywordId"];
    climbed.storefront = "de";
    climbed.store = "ios";
    climbed.day = Clock::today();
    climbed.term = whole["keywords"][4]["label"];
    climbed.rank = 1;
    climbed.resultsSeen = 40;
    climbed.demand = 99;
    climbed.difficulty = 1;
    repo().readings.saveCheck(climbed, "check");
    const json after = answer("board_get", {{"appId", app}});
    EXPECT_EQ(after["summary"]["top10"], whole["summary"]["top10"].get<int>() + 1);
    const json us = answer("board_get", {{"appId", app}, {"storefront", "us"}});
    EXPECT_EQ(us["summary"], after["summary"]);
    EXPECT_EQ(us["keywords"][4]["top10"], after["keywords"][4]["top10"]);
    EXPECT_EQ(us["keywords"][4]["avgDifficulty"], after["keywords"][4]["avgDifficulty"]);
}

// A run whose end the database refuses to take (as a full disk does) is
// shown ended by the server that ran it, never as running for ever.
TEST_F(MCPTools, StatusAndWaitShowTheEndOfARunWhoseRowCouldNotBeWritten) {
    std::int64_t app = addTrackedApp();
    w().keywords().addKeyword(app, "photo editor", "all", "idea", {}, std::nullopt);
    db().exec(
        "CREATE TRIGGER refuse_ends BEFORE UPDATE OF status ON jobs WHEN NEW.status IN "
        "('done','failed','stopped') "
        "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END");
    json run = answer("check_run", {{"appId", app}});
    // A wait ends at any move of the active jobs, the cell's progress among
    // them: an agent waits again until nothing runs.
    json waited;
    for (int i = 0; i < 5; ++i) {
        waited = answer("wait", {{"seconds", 20}});
        if (waited["running"] == 0) break;
    }
    EXPECT_EQ(waited["running"], 0);
    ASSERT_FALSE(waited["jobs"].empty());
    EXPECT_EQ(waited["jobs"][0]["jobId"], run["jobId"]);
    EXPECT_EQ(waited["jobs"][0]["status"], "done");
    EXPECT_EQ(waited["jobs"][0]["message"], "Checked 1 of 1");
    EXPECT_EQ(answer("status")["jobs"][0]["status"], "done");
    EXPECT_EQ(answer("overview")["entries"][0]["runningJobs"], json::array());
    EXPECT_EQ(repo().jobs.job(run["jobId"])->status, "running");  // the row could not say it
    db().exec("DROP TRIGGER refuse_ends");
}

namespace {

// The database on a small file system of its own, which a test fills for real.
class MCPToolsOnASmallDisk : public mcptest::ToolTest {
protected:
    void SetUp() override {
        if (!disk.mounted()) GTEST_SKIP() << "this process cannot mount a small file system";
        start(true);
    }
    // Fills the disk once every page written so far is in the database file:
    // a write has no room left anywhere, not even in the write-ahead log.
    std::filesystem::path fillDisk() {
        db().exec("PRAGMA wal_checkpoint(TRUNCATE)");
        return disk.fill();
    }

    testsupport::SmallDisk disk{dir.path() / "data", "4m"};
};

}  // namespace

// An add that the full disk refuses tells the agent, in the user's words,
// that the keyword was not saved, and writes none of it; once space is back
// the same add lands.
TEST_F(MCPToolsOnASmallDisk, AKeywordAddOnAFullDiskSaysTheKeywordWasNotSaved) {
    std::int64_t app = addTrackedApp();
    const auto ballast = fillDisk();
    EXPECT_EQ(
        refusal("keyword_add", {{"appId", app}, {"label", "sleep sounds"}, {"terms", {{"de", "schlaf"}}}}),
        "The disk that holds the database is full, so the keyword was not saved. Free some space and "
        "try again.");
    EXPECT_EQ(count("SELECT COUNT(*) FROM keywords"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM terms"), 0);

    std::filesystem::remove(ballast);
    const json added =
        answer("keyword_add", {{"appId", app}, {"label", "sleep sounds"}, {"terms", {{"de", "schlaf"}}}});
    EXPECT_EQ(repo().keywords.keyword(added["keywordId"])->label, "sleep sounds");
    EXPECT_EQ(repo().keywords.terms(added["keywordId"]).at("de"), "schlaf");
}

// An add for an app that is not there (removed by another process, or a
// wrong id) says so in a sentence and stores nothing.
TEST_F(MCPTools, AKeywordAddForAnAppThatIsNotThereSaysSo) {
    EXPECT_EQ(refusal("keyword_add", {{"appId", 999}, {"label", "sleep sounds"}}),
              "There is no app 999 (it may have been removed). The keyword was not saved.");
    EXPECT_EQ(count("SELECT COUNT(*) FROM keywords"), 0);
}

TEST_F(MCPTools, StatusAndOverviewOnAnEmptyDatabase) {
    json status = answer("status");
    EXPECT_EQ(status["apps"], json::array());
    EXPECT_EQ(status["ascAccounts"], json::array());
    EXPECT_EQ(status["jobs"], json::array());
    EXPECT_EQ(status["aiProvider"], "claude");
    EXPECT_EQ(status["ai"].size(), 3u);
    EXPECT_EQ(answer("overview"), (json{{"entries", json::array()}}));
    json w = answer("wait", {{"seconds", 0}});
    EXPECT_EQ(w["running"], 0);
}

TEST_F(MCPTools, OverviewCountsKeywordsAndFiltersByKind) {
    std::int64_t mine = addTrackedApp();
    std::int64_t rival = addTrackedApp({"us"}, AppKind::competitor, "1000000002");
    for (const char* label : {"a", "b", "c"}) repo().keywords.addKeyword(mine, label);
    repo().keywords.updateKeyword(repo().keywords.keywords(mine, true)[0].id, std::nullopt, true);
    json all = answer("overview", {{"kind", nullptr}});
    ASSERT_EQ(all["entries"].size(), 2u);
    json only = answer("overview", {{"kind", "competitor"}});
    ASSERT_EQ(only["entries"].size(), 1u);
    EXPECT_EQ(only["entries"][0]["appId"], rival);
    for (const auto& e : all["entries"]) {
        if (e["appId"] != mine) continue;
        EXPECT_EQ(e["keywords"], 3);
        EXPECT_EQ(e["hidden"], 1);
        EXPECT_EQ(e["auditStage"], "empty");
        EXPECT_EQ(e["runningJobs"], json::array());
    }
    EXPECT_EQ(refusal("overview", {{"kind", "other"}}), "kind must be one of: mine, competitor, brainstorm.");
}

TEST_F(MCPTools, SessionCreateStoresMarketCodesAsTheChecksReadThem) {
    json made = answer("session_create", {{"brief", "sleep sounds"}, {"markets", {"US", " uk "}}});
    ASSERT_TRUE(made["appId"].is_number_integer());
    EXPECT_EQ(repo().apps.app(made["appId"].get<std::int64_t>())->markets,
              (std::vector<std::string>{"us", "gb"}));
    EXPECT_EQ(refusal("session_create", {{"brief", "x"}, {"markets", {"us", "zz"}}}),
              "markets: \"zz\" is not a market code (see markets_list).");
}

TEST_F(MCPTools, AppSettingsToolsWriteOneColumnAndRefuseMissingIds) {
    std::int64_t app = addTrackedApp();
    EXPECT_EQ(answer("app_markets", {{"appId", app}, {"markets", {"US", " gb ", "uk"}}}),
              (json{{"markets", {"us", "gb", "gb"}}}));
    EXPECT_EQ(repo().apps.app(app)->markets, (std::vector<std::string>{"us", "gb", "gb"}));
    EXPECT_EQ(refusal("app_markets", {{"appId", 999}, {"markets", {"de"}}}),
              "There is no app 999 (it may have been removed). Nothing was changed.");
    EXPECT_EQ(answer("app_autoCheck", {{"appId", app}, {"autoCheck", "off"}}), (json{{"ok", true}}));
    EXPECT_EQ(repo().apps.app(app)->autoCheck, AutoCheck::off);
    answer("app_context", {{"appId", app}, {"brief", ""}});
    EXPECT_EQ(repo().apps.app(app)->brief, "");
    answer("app_playPackage", {{"appId", app}, {"package", "  com.lumen.photo "}});
    EXPECT_EQ(repo().apps.app(app)->playPackage, "com.lumen.photo");
    answer("app_playPackage", {{"appId", app}, {"package", "   "}});
    EXPECT_EQ(repo().apps.app(app)->playPackage, std::nullopt);
    answer("app_kind", {{"appId", std::to_string(app)}, {"kind", "competitor"}});
    EXPECT_EQ(repo().apps.app(app)->kind, AppKind::competitor);
    EXPECT_EQ(refusal("app_kind", {{"appId", "seven"}, {"kind", "mine"}}), "appId must be a number.");
    EXPECT_EQ(refusal("app_markets", {{"appId", app}, {"markets", {"zz"}}}),
              "markets: \"zz\" is not a market code (see markets_list).");

    EXPECT_EQ(refusal("app_fetch", {{"appId", 999}}),
              "There is no app 999 (it may have been removed). Nothing was started.");

    EXPECT_EQ(answer("app_remove", {{"appId", app}}), (json{{"ok", true}}));
    EXPECT_EQ(refusal("app_remove", {{"appId", app}}),
              "There is no app " + std::to_string(app) + " (it may have been removed). Nothing was changed.");
    EXPECT_FALSE(repo().apps.app(app));
}

TEST_F(MCPTools, FoldersAndTheSidebarOrder) {
    std::int64_t a = addTrackedApp();
    std::int64_t b = addTrackedApp({"us"}, AppKind::mine, "1000000002");
    std::int64_t c = addTrackedApp({"us"}, AppKind::mine, "1000000003");
    json folder = answer("folder_create", {{"name", "Photo"}});
    std::int64_t id = folder["folderId"];
    EXPECT_EQ(answer("folder_create", {{"name", nullptr}})["folderId"], id + 1);  // null counts as present
    ASSERT_EQ(repo().apps.folders().size(), 2u);
    EXPECT_EQ(repo().apps.folders()[1].name, "Folder");
    EXPECT_EQ(repo().apps.folders()[1].kind, AppKind::mine);
    answer("app_move", {{"appId", a}, {"to", std::to_string(id)}});
    EXPECT_EQ(repo().apps.app(a)->folderId, id);
    // The schema declares `to` as text, so the checks refuse a bare number.
    EXPECT_EQ(refusal("app_move", {{"appId", b}, {"to", id}}), "to must be text.");
    answer("app_move", {{"appId", b}, {"to", "+" + std::to_string(id)}});
    EXPECT_EQ(repo().apps.app(b)->folderId, id);
    int sortB = repo().apps.app(b)->sort;
    answer("app_move", {{"appId", c}, {"to", "none"}, {"before", b}});
    EXPECT_EQ(repo().apps.app(c)->folderId, std::nullopt);
    EXPECT_EQ(repo().apps.app(c)->sort, sortB);
    EXPECT_EQ(repo().apps.app(b)->sort, sortB + 1);
    int sortA = repo().apps.app(a)->sort;
    answer("app_move",
           {{"appId", a}, {"to", "none"}, {"before", std::to_string(c)}});  // text: order unchanged
    EXPECT_EQ(repo().apps.app(a)->sort, sortA);
    EXPECT_FALSE(refusal("app_move", {{"appId", a}, {"to", "12345"}}).empty()) << "no such folder";
    answer("folder_rename", {{"folderId", id}, {"name", "Editors"}});
    EXPECT_EQ(repo().apps.folders()[0].name, "Editors");
    answer("app_move", {{"appId", a}, {"to", std::to_string(id)}});
    EXPECT_EQ(answer("folder_remove", {{"folderId", id}}), (json{{"ok", true}}));
    EXPECT_EQ(repo().apps.app(a)->folderId, std::nullopt);
    EXPECT_EQ(repo().apps.app(b)->folderId, std::nullopt);
    // A folder that is gone stays gone: removing or renaming it again is no failure.
    EXPECT_EQ(answer("folder_remove", {{"folderId", id}}), (json{{"ok", true}}));
    EXPECT_EQ(answer("folder_rename", {{"folderId", id}, {"name", "Again"}}), (json{{"ok", true}}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM folders WHERE id=" + std::to_string(id)), 0);
    EXPECT_EQ(repo().apps.folders().size(), 1u);

    // A folder id past 64 bits is refused with the range, never read as
    // "none": the entry stays in its folder.
    const std::int64_t kept = answer("folder_create", {{"name", "Kept"}})["folderId"];
    answer("app_move", {{"appId", a}, {"to", std::to_string(kept)}});
    for (const char* far : {"9223372036854775808", "+18446744073709551616", "-9223372036854775809"})
        EXPECT_EQ(refusal("app_move", {{"appId", a}, {"to", far}}),
                  "to is out of range: it must be a whole number from -9223372036854775808 to "
                  "9223372036854775807.")
            << far;
    EXPECT_EQ(repo().apps.app(a)->folderId, kept);
    answer("app_move", {{"appId", a}, {"to", "none"}});
    EXPECT_EQ(repo().apps.app(a)->folderId, std::nullopt);
}

TEST_F(MCPTools, KeywordToolsNormaliseAndSwitchMarketsOff) {
    std::int64_t app = addTrackedApp({"us", "de"});
    std::int64_t kw =
        answer("keyword_add",
               {{"appId", app}, {"label", "Photo Editor"}, {"terms", {{"de", "Fotos"}}}})["keywordId"];
    answer("keyword_add", {{"appId", app}, {"label", "photo editor"}, {"terms", {{"de", "  "}}}});
    EXPECT_TRUE(repo().keywords.terms(kw).empty());
    answer("term_set", {{"keywordId", kw}, {"storefront", "DE"}, {"text", "-"}});
    EXPECT_EQ(repo().keywords.terms(kw).at("de"), "-");
    EXPECT_TRUE(w().checks().checkTargets(app, std::nullopt, std::nullopt).size() == 1)
        << "off in de, label in us";
    answer("term_set", {{"keywordId", kw}, {"storefront", "de"}, {"text", "  "}});
    EXPECT_TRUE(repo().keywords.terms(kw).empty());
    answer("keyword_update", {{"keywordId", kw}, {"label", " Photo  EDIT "}});
    EXPECT_EQ(repo().keywords.keyword(kw)->label, "photo edit");
    EXPECT_EQ(refusal("keyword_hide", {{"keywordId", kw}}), "Missing required argument: hidden.");
    answer("keyword_hide", {{"keywordId", kw}, {"hidden", true}});
    EXPECT_TRUE(repo().keywords.keyword(kw)->hidden);
    // Its only keyword hidden, the board has no rows but tells of the hidden one.
    json hiddenBoard = answer("board_get", {{"appId", app}});
    EXPECT_TRUE(hiddenBoard["keywords"].empty());
    EXPECT_EQ(hiddenBoard["hiddenKeywords"], 1);
    EXPECT_EQ(refusal("keyword_localize", {{"keywordId", 4242}}),
              "There is no keyword 4242 (it may have been removed). Nothing was started.");
    EXPECT_FALSE(refusal("keyword_add", {{"appId", 4242}, {"label", "x"}}).empty()) << "no such app";
    answer("keyword_remove", {{"keywordId", kw}});
    EXPECT_FALSE(repo().keywords.keyword(kw));
    EXPECT_EQ(
        refusal("keyword_remove", {{"keywordId", kw}}),
        "There is no keyword " + std::to_string(kw) + " (it may have been removed). Nothing was changed.");
}

// A phrase longer than a store search takes is refused before anything is
// stored, started or asked of a store, in every tool that takes phrases.
TEST_F(MCPTools, PhrasesTooLongToSearchAreRefusedBeforeAnyRequest) {
    std::int64_t app = addTrackedApp({"us", "de"});
    std::int64_t kw = answer("keyword_add", {{"appId", app}, {"label", "sleep"}})["keywordId"];
    const std::string huge(150000, 'x');
    const std::string sentence = "The phrase \u201C" + std::string(40, 'x') +
                                 "\u2026\u201D is 150000 characters long; a store search takes at most 100. "
                                 "Nothing was changed.";
    const int jobs = count("SELECT COUNT(*) FROM jobs");
    const std::vector<std::pair<std::string, json>> calls{
        {"audit_measure", {{"appId", app}, {"phrases", {"sleep", huge}}}},
        {"keyword_add", {{"appId", app}, {"label", huge}}},
        {"keyword_add", {{"appId", app}, {"label", "nap"}, {"terms", {{"de", huge}}}}},
        {"keyword_update", {{"keywordId", kw}, {"label", huge}}},
        {"term_set", {{"keywordId", kw}, {"storefront", "de"}, {"text", huge}}},
        {"app_add", {{"url", huge}}},  // a name to search for
        {"appleads_popularity", {{"terms", {"sleep", huge}}, {"storefront", "us"}}},
    };
    const int requests = stores.count("/");
    const int apps = count("SELECT COUNT(*) FROM apps");
    for (const auto& [tool, args] : calls) EXPECT_EQ(refusal(tool, args), sentence) << tool;
    EXPECT_EQ(stores.count("/"), requests);
    EXPECT_EQ(count("SELECT COUNT(*) FROM apps"), apps);
    EXPECT_EQ(count("SELECT COUNT(*) FROM jobs"), jobs);
    EXPECT_EQ(count("SELECT COUNT(*) FROM keywords WHERE app_id=?", {app}), 1);
    EXPECT_EQ(repo().keywords.keyword(kw)->label, "sleep");
    EXPECT_TRUE(repo().keywords.terms(kw).empty());
    // At the limit a phrase is taken.
    EXPECT_FALSE(
        answer("keyword_add", {{"appId", app}, {"label", std::string(100, 'y')}})["keywordId"].is_null());
}

TEST_F(MCPTools, ChecksRefuseWhatCannotRunAndResumeTheLastRun) {
    std::int64_t app = addTrackedApp();
    EXPECT_EQ(refusal("check_run", {{"appId", app}, {"store", "play"}}),
              "Set the app's Google Play package first (App details).");
    EXPECT_EQ(refusal("check_resume", {{"appId", app}}),
              "No stopped or interrupted check run to resume for this app.");
    EXPECT_EQ(refusal("check_resume", {{"appId", app}, {"jobId", 777}}),
              "There is no job 777 (it may have been removed). Nothing was started.");
    EXPECT_EQ(refusal("check_run", {{"appId", 4242}}),
              "There is no app 4242 (it may have been removed). Nothing was started.");
    EXPECT_EQ(count("SELECT COUNT(*) FROM jobs WHERE app_id=4242"), 0);
    EXPECT_EQ(refusal("check_run", {{"appId", app}, {"store", "Play"}}), "store must be one of: ios, play.");
}

// While a run goes, check_run for the same cells answers that run; for
// Google Play, or other markets, it says which run is going and starts nothing.
TEST_F(MCPTools, CheckRunFollowsOnlyTheSameRunAndNamesTheOneGoing) {
    std::int64_t app = addTrackedApp({"us", "gb"});
    answer("keyword_add", {{"appId", app}, {"label", "photo editor"}});
    answer("app_playPackage", {{"appId", app}, {"package", "com.example.photo"}});
    std::promise<void> go;
    auto gate = go.get_future().share();
    stores.override_("/us/iphone/search", [this, gate](const std::string& target) {
        gate.wait();
        return stores.answer("/gb" + target.substr(3));
    });
    std::int64_t job = answer("check_run", {{"appId", app}})["jobId"];
    const std::string going =
        "Run #" + std::to_string(job) +
        " is still checking this app on the App Store in all its markets; wait for it to end "
        "or stop it first.";
    EXPECT_EQ(answer("check_run", {{"appId", app}, {"force", true}})["jobId"], job);
    EXPECT_EQ(refusal("check_run", {{"appId", app}, {"store", "play"}}), going);
    EXPECT_EQ(refusal("check_run", {{"appId", app}, {"storefronts", {"gb"}}, {"force", true}}), going);
    go.set_value();
    waitAll();
    EXPECT_EQ(count("SELECT COUNT(*) FROM jobs WHERE kind='check'"), 1);
}

TEST_F(MCPTools, SessionsAreRenamedOnlyWhenTheyAreSessions) {
    std::int64_t app = addTrackedApp();
    EXPECT_EQ(refusal("session_update", {{"appId", app}, {"name", "x"}}),
              "That id is not a brainstorm session. session_update renames sessions only.");
    std::int64_t session = repo().apps.insertApp("Old", std::nullopt, AppKind::brainstorm, {"us"}, "topic");
    answer("session_update", {{"appId", session}, {"brief", "new topic"}});
    EXPECT_EQ(repo().apps.app(session)->name, "Old");
    EXPECT_EQ(repo().apps.app(session)->brief, "new topic");
    json rebuilt = answer("keywords_brainstorm", {{"appId", app}});
    Job job = waitJob(rebuilt["jobId"]);
    EXPECT_EQ(job.kind, "brainstorm");
    EXPECT_EQ(job.status, "done") << job.message.value_or("");
}

TEST_F(MCPTools, SearchAndMarketsAnswerWithoutWriting) {
    json found = answer("store_search", {{"term", "lumen"}});
    ASSERT_FALSE(found["results"].empty());
    EXPECT_LE(found["results"].size(), 8u);
    EXPECT_EQ(found["results"][0]["storeId"], "1000000001");
    json markets = answer("markets_list");
    ASSERT_EQ(markets["markets"].size(), 52u);
    EXPECT_EQ(markets["markets"][0]["code"], "us");
    EXPECT_EQ(markets["markets"][0]["size"], 10);
    EXPECT_TRUE(repo().apps.apps().empty());
}

// The outside readings of term_get: each source within its age, Astro's
// reading calibrated above its floor, and nothing stale or of another market.
TEST_F(MCPTools, TermGetReadsEachOutsideReadingWithinItsAgeAndCalibratesAstro) {
    std::int64_t app = addTrackedApp({"us", "gb"});
    std::int64_t keyword = repo().keywords.addKeyword(app, "photo editor");
    auto daysAgo = [](int n) { return Clock::addDays(Clock::today(), -n); };
    auto instruments = [&](const char* storefront = "us") {
        return answer("term_get",
                      {{"appId", app}, {"keywordId", keyword}, {"storefront", storefront}})["instruments"];
    };

    json none = instruments();
    for (const char* key : {"appleAdsAccount", "appleAds", "astroRaw", "astroCalibrated", "autocomplete",
                            "autocompleteEstimate", "ratingsProxy"})
        EXPECT_TRUE(none[key].is_null()) << key;

    struct Case {
        int astro;
        json calibrated;
    } astroCases[] = {{5, nullptr}, {6, 3}, {40, 37}};
    for (const auto& c : astroCases) {
        repo().readings.saveInstrument("photo editor", "us", "astro", daysAgo(1), c.astro, std::nullopt,
                                       std::nullopt);
        json got = instruments();
        EXPECT_EQ(got["astroRaw"], c.astro);
        EXPECT_EQ(got["astroCalibrated"], c.calibrated) << c.astro;
    }

    // 71 days old is too old for the account's reading, 70 is not.
    repo().readings.saveInstrument("photo editor", "us", "appleads_web", daysAgo(71), 44, std::nullopt,
                                   std::nullopt);
    EXPECT_TRUE(instruments()["appleAdsAccount"].is_null());
    repo().readings.saveInstrument("photo editor", "us", "appleads_web", daysAgo(70), 45, std::nullopt,
                                   std::nullopt);
    EXPECT_EQ(instruments()["appleAdsAccount"], 45);

    // The chart's reading keeps for 120 days.
    repo().readings.saveInstrument("photo editor", "us", "appleads", daysAgo(121), 50, std::nullopt,
                                   std::nullopt);
    EXPECT_TRUE(instruments()["appleAds"].is_null());
    repo().readings.saveInstrument("photo editor", "us", "appleads", daysAgo(120), 51, std::nullopt,
                                   std::nullopt);
    EXPECT_EQ(instruments()["appleAds"], 51);
    // An Astro reading past 120 days is not read.
    repo().readings.saveInstrument("photo editor", "gb", "astro", daysAgo(121), 30, std::nullopt,
                                   std::nullopt);
    EXPECT_TRUE(instruments("UK")["astroRaw"].is_null());
    EXPECT_TRUE(instruments("UK")["appleAds"].is_null()) << "another market's reading";
}

// A keyword id that names no keyword is no failure: an empty phrase and no
// readings, but the instruments of the empty term.
TEST_F(MCPTools, TermGetForAKeywordIdThatNamesNoKeyword) {
    std::int64_t app = addTrackedApp();
    repo().readings.saveInstrument("", "us", "astro", Clock::today(), 12, std::nullopt, std::nullopt);
    json term = answer("term_get", {{"appId", app}, {"keywordId", 4242}, {"storefront", "us"}});
    EXPECT_EQ(term["keywordId"], 4242);
    EXPECT_EQ(term["storefront"], "us");
    EXPECT_EQ(term["phrase"], "");
    EXPECT_TRUE(term["latest"].is_null());
    EXPECT_EQ(term["history"], json::array());
    EXPECT_EQ(term["topApps"], json::array());
    EXPECT_EQ(term["instruments"]["astroRaw"], 12);
    EXPECT_EQ(term["instruments"]["astroCalibrated"], 9);
    EXPECT_EQ(term["formulas"].size(), 4u);
    EXPECT_EQ(refusal("term_get", {{"appId", app}, {"keywordId", "two"}, {"storefront", "us"}}),
              "keywordId must be a number.");
}

// A tool's reply line is written around its answer's text; it must be the
// very line the reply's tree gives, whatever the answer holds.
TEST_F(MCPTools, AReplyLineIsTheLineItsTreeWrites) {
    std::int64_t app = addTrackedApp({"us", "gb"});
    repo().keywords.addKeyword(app, "caf\u00e9 \"quoted\" back\\slash \U0001F4F7 tab\tend");
    repo().keywords.addKeyword(app, "second phrase");
    for (const char* tool : {"board_get", "status", "markets_list"}) {
        json request = {{"jsonrpc", "2.0"},
                        {"id", "req-7"},
                        {"method", "tools/call"},
                        {"params", {{"name", tool}, {"arguments", {{"appId", app}}}}}};
        auto line = mcp->handle(request.dump());
        ASSERT_TRUE(line) << tool;
        auto tree = JSON::object(*line);
        ASSERT_TRUE(tree) << tool;
        EXPECT_EQ(JSON::string(*tree, false), *line) << tool;
        EXPECT_EQ((*tree)["id"], "req-7");
        EXPECT_EQ((*tree)["result"]["content"][0]["text"],
                  JSON::string((*tree)["result"]["structuredContent"]));
    }
    json board = answer("board_get", {{"appId", app}});
    ASSERT_EQ(board["keywords"].size(), 2u);
    EXPECT_EQ(board["keywords"][0]["label"], "caf\u00e9 \"quoted\" back\\slash \U0001F4F7 tab end");

    // An app without a keyword: an empty list, still the line its tree writes.
    std::int64_t bare = addTrackedApp({"us"});
    json request = {{"jsonrpc", "2.0"},
                    {"id", 8},
                    {"method", "tools/call"},
                    {"params", {{"name", "board_get"}, {"arguments", {{"appId", bare}}}}}};
    auto line = mcp->handle(request.dump());
    ASSERT_TRUE(line);
    auto tree = JSON::object(*line);
    ASSERT_TRUE(tree);
    EXPECT_EQ(JSON::string(*tree, false), *line);
    EXPECT_EQ((*tree)["result"]["structuredContent"]["keywords"], json::array());
}

// A term longer than any search box is turned away before any request, with
// the sentence every other phrase tool gives; the longest term is searched.
TEST_F(MCPTools, StoreSearchRefusesAnOverLongTermBeforeAnyRequest) {
    const int before = stores.count("/");
    EXPECT_EQ(
        refusal("store_search", {{"term", std::string(150000, 'a')}}),
        "The phrase \u201C" + std::string(40, 'a') +
            "\u2026\u201D is 150000 characters long; a store search takes at most 100. Nothing was changed.");
    EXPECT_NE(refusal("store_search", {{"term", std::string(101, 'a')}})
                  .find(" is 101 characters long; a store search takes at most 100. Nothing was changed."),
              std::string::npos);
    EXPECT_EQ(stores.count("/"), before);
    answer("store_search", {{"term", std::string(100, 'a')}});
    EXPECT_GT(stores.count("/"), before);
}

// App Store Connect answers through the stand-in that checks every token.
class MCPASCTools : public MCPTools {
protected:
    void SetUp() override {
        ascTransport = fake.transport();
        MCPTools::SetUp();
    }
    asctest::FakeASC fake{asctest::makeP256Key()};
};

TEST_F(MCPASCTools, AppsOfTheAccountsAreListedAndAddedAsOwnApps) {
    EXPECT_EQ(answer("asc_apps"), json({{"apps", json::array()}}));
    EXPECT_EQ(answer("app_addAll"), json({{"appIds", json::array()}}));

    std::int64_t account = w().publishing().connectASC("Team", "issuer-1", "KEY123", fake.key().pem, false);
    std::int64_t rival = addTrackedApp({"us"}, AppKind::competitor, "1000000001");
    fake.route(
        "GET", "/v1/apps",
        asctest::Answer{
            200, asctest::listOf({asctest::resource(
                     "apps", "1000000001",
                     {{"name", "Lumen"}, {"bundleId", "com.lumen.photo"}, {"primaryLocale", "de-DE"}})})});
    EXPECT_EQ(answer("asc_apps"), json::parse(R"({"apps":[{"accountId":)" + std::to_string(account) +
                                              R"(,"ascAppId":"1000000001","name":"Lumen",)"
                                              R"("bundleId":"com.lumen.photo","primaryLocale":"de-DE"}]})"));
    EXPECT_EQ(answer("app_addAll"), json({{"appIds", {rival}}}));
    auto app = *repo().apps.app(rival);
    EXPECT_EQ(app.kind, AppKind::mine);
    EXPECT_EQ(app.ascAppId, "1000000001");
    waitAll();

    fake.route("GET", "/v1/apps",
               asctest::Answer{
                   401, R"({"errors":[{"status":"401","code":"NOT_AUTHORIZED","title":"Unauthorized"}]})"});
    EXPECT_NE(refusal("asc_apps").find("(HTTP 401)"), std::string::npos);
}

}  // namespace
