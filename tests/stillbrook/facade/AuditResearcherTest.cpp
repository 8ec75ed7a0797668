// The AI researcher's chat turns, the actions it proposes, and indexing probes.
#include "AuditFixture.h"

#include "stillbrook/facade/audits/AuditRecords.h"
#include "stillbrook/facade/audits/AuditWork.h"
#include "stillbrook/facade/checks/CheckWork.h"
#include "stillbrook/facade/keywords/KeywordWork.h"
#include "stillbrook/markets/Markets.h"
#include "stillbrook/markets/ProbeReading.h"
#include "stillbrook/model/ChatMessage.h"

using namespace facadetest;

namespace {

// The tests follow the researcher from conversation to effect: ask stores a question with its
// answer and reads proposed actions from it, and apply carries out one action for one app. The
// probe tests then plan words and control words, run them against a fake Search API and check
// which readings are stored. A probe run depends on a saved plan and shares the job table with
// ordinary rank checks, so stopping and waiting are tested there too.
TEST_F(AuditTest, AChatTurnStoresBothMessagesAndReadsTheActions) {
    std::int64_t app = addTrackedApp({"us"});
    // Five actions go in and four come out, because the one without a kind is dropped. An id may
    // be a number or a string of digits: "42" becomes 42, while "4a2" and a 20-digit value too
    // large for 64 bits leave the id empty but keep the action.
    answer({{"reply", "Try these"},
            {"actions",
             {{{"kind", "hide_keyword"}, {"keywordId", "42"}},
              {{"kind", "set_term"}, {"keywordId", "4a2"}, {"storefront", "de"}, {"text", "foto"}},
              {{"label", "no kind"}},
              {{"kind", "check"}, {"keywordId", 7}},
              {{"kind", "localize"}, {"keywordId", "99999999999999999999"}}}}});
    ChatMessage first = w().audits().ask(app, "What next?", "keywords", std::nullopt, std::nullopt);
    EXPECT_EQ(first.text, "Try these");
    EXPECT_EQ(first.role, "assistant");
    ASSERT_EQ(first.actions.size(), 4u);
    EXPECT_EQ(first.actions[0].keywordId, 42);
    EXPECT_FALSE(first.actions[1].keywordId);
    EXPECT_EQ(first.actions[2].keywordId, 7);
    EXPECT_FALSE(first.actions[3].keywordId);
    // The first turn has no history, and the prompt states this as "(none)" instead of leaving the
    // block empty.
    EXPECT_NE(prompts()[0].find("<data label=\"conversation\">\n(none)\n</data>"), std::string::npos);

    // An answer that is valid JSON but not an object does not fail the turn. It gives the
    // placeholder text and no actions.
    answer(nlohmann::json::array({1}));
    ChatMessage second = w().audits().ask(app, "And then?", "audit", std::nullopt, std::nullopt);
    EXPECT_EQ(second.text, "(no reply)");
    EXPECT_TRUE(second.actions.empty());
    // The audit scope sees the stage, and only its own (empty) conversation.
    EXPECT_NE(prompts()[1].find("Audit stage: empty"), std::string::npos);
    EXPECT_EQ(prompts()[1].find("What next?"), std::string::npos);

    // Back in the keywords scope, the prompt carries the first exchange again, so history is kept
    // by scope and not as one running conversation.
    answer({{"reply", "third"}});
    w().audits().ask(app, "Third", "keywords", std::nullopt, std::nullopt);
    const std::string third = prompts()[2];
    EXPECT_NE(third.find("Owner: What next?\nYou: Try these"), std::string::npos);
    EXPECT_EQ(third.find("Owner: Third\n</data>"), std::string::npos);  // not in its own history

    failAI();
    // The chat is read before the failing call and compared as a whole afterwards, so a question
    // saved ahead of its answer would show up here.
    const auto before = repo().audits.chat(app, std::string("keywords"));
    EXPECT_ANY_THROW(w().audits().ask(app, "Lost?", "keywords", std::nullopt, std::nullopt));
    EXPECT_EQ(repo().audits.chat(app, std::string("keywords")), before)
        << "a question without an answer is not kept";
    EXPECT_EQ(testsupport::errorOf<RefusalError>([&] { w().audits().ask(777777, "x", "keywords", {}, {}); }),
              "There is no app 777777 (it may have been removed). Nothing was changed.");
}

TEST_F(AuditTest, ActionsActOnlyOnTheAppsOwnKeywordsAndKnownStorefronts) {
    std::int64_t app = addTrackedApp({"us"});
    // The competitor tracks the same phrase, so its keyword id is real but belongs to another app.
    // An action for the first app must not reach it.
    std::int64_t other = addTrackedApp({"us"}, AppKind::competitor, "55");
    std::int64_t mine = w().keywords().addKeyword(app, "photo editor", "all", "listing", {}, std::nullopt);
    std::int64_t theirs =
        w().keywords().addKeyword(other, "photo editor", "all", "listing", {}, std::nullopt);

    // Actions are filled by position: the kind, then a field name or phrase, the keyword id, the
    // storefront and the text. An empty pair of braces leaves a value out.
    auto act = [&](ProposedAction a) { return w().audits().apply(a, app); };
    // The alias "UK" is stored as gb, and the text is lowercased with its spaces collapsed: "  Foo
    // Bar " becomes "foo bar". The reply keeps the alias in capitals.
    EXPECT_EQ(act({"set_term", {}, mine, "UK", "  Foo  Bar ", {}}), "Set UK phrase");
    auto row = *db().one("SELECT * FROM terms WHERE keyword_id=?", {mine});
    EXPECT_EQ(row["storefront"].string(), "gb");
    EXPECT_EQ(row["text"].string(), "foo bar");
    EXPECT_EQ(row["source"].string(), "manual");
    // Blank text deletes the storefront's own phrase instead of storing an empty one, and the
    // reply is the same as for setting it.
    EXPECT_EQ(act({"set_term", {}, mine, "uk", "  ", {}}), "Set UK phrase");
    EXPECT_EQ(count("SELECT COUNT(*) FROM terms WHERE keyword_id=?", {mine}), 0);

    struct Case {
        ProposedAction action;
        std::string said;
    };
    // The cases cover another app's keyword, an unknown storefront, a missing storefront, an id
    // that does not exist, a missing phrase, and a kind in the wrong case: "Check" is not "check".
    const std::vector<Case> refused{
        {{"set_term", {}, theirs, "us", "x", {}}, "Nothing to do"},
        {{"set_term", {}, mine, "zz", "x", {}}, "Nothing to do"},
        {{"set_term", {}, mine, {}, "x", {}}, "Nothing to do"},
        {{"hide_keyword", {}, theirs, {}, {}, {}}, "Nothing to do"},
        {{"hide_keyword", {}, 999999, {}, {}, {}}, "Nothing to do"},
        {{"localize", {}, theirs, {}, {}, {}}, "Nothing to do"},
        {{"add_keyword", {}, {}, {}, {}, {}}, "Nothing to add"},
        {{"Check", {}, {}, {}, {}, {}}, "Nothing to do"},
    };
    for (const auto& c : refused) EXPECT_EQ(act(c.action), c.said) << c.action.id();
    // The one term set earlier was deleted again, so these counts over whole tables show that no
    // refused action changed a row or started a job.
    EXPECT_EQ(count("SELECT COUNT(*) FROM terms"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM keywords WHERE hidden=1"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM jobs"), 0);

    EXPECT_EQ(act({"hide_keyword", {}, mine, {}, {}, {}}), "Hidden");
    EXPECT_TRUE(repo().keywords.keyword(mine)->hidden);
}

TEST_F(AuditTest, AuditFieldEditsTheChosenListing) {
    std::int64_t app = addTrackedApp({"us"});
    // Nothing has been chosen yet, so the edit starts from the first option: its name and keywords
    // are kept, the subtitle is replaced, and the result becomes the choice. Option B plays no
    // part.
    w().audits().auditOptionAdd(app, "A", "", {}, fields("First", "Sub", "a"));
    w().audits().auditOptionAdd(app, "B", "", {}, fields("Second", "", ""));
    EXPECT_EQ(
        w().audits().apply({"audit_field", std::string("subtitle"), {}, {}, std::string("New sub"), {}}, app),
        "Updated the chosen subtitle");
    Audit audit = repo().audits.audit(app);
    EXPECT_EQ(audit.chosen, fields("First", "New sub", "a"));
    EXPECT_EQ(audit.stage, Audit::Stage::chosen);
    // Without a field name the text goes to the keywords, where it is cleaned as usual: "B, b ,c"
    // becomes "b,c".
    EXPECT_EQ(w().audits().apply({"audit_field", {}, {}, {}, std::string("B, b ,c"), {}}, app),
              "Updated the chosen field");
    EXPECT_EQ(repo().audits.audit(app).chosen->keywords, "b,c");
}

TEST_F(AuditTest, ChecksStartedByActionsRunInTheBackground) {
    std::int64_t app = addTrackedApp({"us"});
    EXPECT_EQ(w().audits().apply({"add_keyword", std::string("photo editor"), {}, {}, {}, {}}, app),
              "Added \"photo editor\" and started a check");
    auto jobs = repo().jobs.jobs(app, false, 10);
    ASSERT_EQ(jobs.size(), 1u);
    // The check covers just the keyword that was added, not the app's whole list.
    EXPECT_EQ(jobs[0].params->keywordIds->size(), 1u);
    waitJob(jobs[0].id);
    EXPECT_EQ(w().audits().apply({"check", {}, {}, {}, {}, {}}, app), "Check started");
    // Waiting for the remaining jobs keeps background work from running on after the test has
    // ended.
    for (const auto& job : repo().jobs.jobs(app, false, 10)) waitJob(job.id);
}

// ---- indexing probes

class AuditProbes : public AuditTest {
protected:
    // The Search API finds the app for every word but the plan's controls.
    void answerSearches(const std::vector<std::string>& misses) {
        // The handler outlives this call, so it captures the missed words by value. Callers pass
        // temporary lists.
        stores.override_("/search", [misses](const std::string& target) {
            std::string term = queryValue(target, "term");
            if (std::find(misses.begin(), misses.end(), term) != misses.end())
                return HTTPResponse{
                    200, {{"content-type", "application/json"}}, R"({"resultCount":0,"results":[]})"};
            return HTTPResponse{200, {{"content-type", "application/json"}}, fixture("search-api.json")};
        });
    }
};

TEST_F(AuditProbes, PlansAreSeededAndRunsStoreOneReadingPerCell) {
    std::int64_t app = addTrackedApp({"us", "de"});
    std::vector<std::string> many;
    // Twenty locales are asked for, yet the plan stops at 18 words and adds two controls. A
    // control must not also be a probe word, since it stands for a word the app should not be
    // found by.
    for (std::size_t i = 0; i < 20; ++i) many.push_back(stillbrook::Locales::all().at(i));
    auto big = w().audits().planProbe(app, many);
    EXPECT_EQ(big.words.size(), 18u);
    EXPECT_EQ(big.controls.size(), 2u);
    for (const auto& [locale, word] : big.words)
        EXPECT_EQ(std::count(big.controls.begin(), big.controls.end(), word), 0);

    auto plan = w().audits().planProbe(app, {"en-US", "de-DE"});
    // Planning again with the same app and locales must give the same words. The call also saves
    // its plan, which the next line reads back.
    EXPECT_EQ(w().audits().planProbe(app, {"en-US", "de-DE"}).words, plan.words);
    EXPECT_EQ(w().audits().probePlan(app), plan);
    EXPECT_EQ(plan.created, "2026-12-15");

    answerSearches(plan.controls);
    auto readings = w().audits().runProbe(app, std::nullopt);
    // Two storefronts times two words make four readings. They come by storefront in the app's
    // order, and de-DE comes before en-US although it was requested second.
    ASSERT_EQ(readings.size(), 4u);
    EXPECT_EQ(readings[0].storefront, "us");
    EXPECT_EQ(readings[0].locale, "de-DE");
    EXPECT_TRUE(readings[0].rank);
    EXPECT_TRUE(readings[0].reads);
    EXPECT_EQ(repo().listings.probes(app).size(), 4u);

    // A control that finds the app voids the run before anything is stored
    // (another app: the day cache keeps today's answers for these words).
    std::int64_t second = addTrackedApp({"fr", "de"});
    auto secondPlan = w().audits().planProbe(second, {"fr-FR"});
    // Just the first control misses here, so the second one finds the app and is named in the
    // refusal.
    answerSearches({secondPlan.controls[0]});
    EXPECT_EQ(testsupport::errorOf<RefusalError>([&] { w().audits().runProbe(second, std::nullopt); }),
              "Negative control \"" + secondPlan.controls[1] +
                  "\" found the app in fr \u2014 the probe is not clean.");
    EXPECT_TRUE(repo().listings.probes(second).empty());
}

TEST_F(AuditProbes, RefusalsAndStops) {
    std::int64_t app = addTrackedApp({"us"});
    EXPECT_EQ(testsupport::errorOf<RefusalError>([&] { w().audits().runProbe(app, std::nullopt); }),
              "Plan a probe first.");
    // A stored plan with no words counts as no plan, so both states give the same sentence.
    db().run("INSERT INTO probe_plans(app_id,data,created) VALUES(?,?,?)",
             {app, R"({"words":{},"controls":[]})", "d"});
    EXPECT_EQ(testsupport::errorOf<RefusalError>([&] { w().audits().runProbe(app, std::nullopt); }),
              "Plan a probe first.");

    // Planning works without an App Store id; it is the run that refuses, before any reading is
    // stored.
    std::int64_t noId = repo().apps.insertApp("Unlisted", std::nullopt, AppKind::mine, {"us"}, "");
    w().audits().planProbe(noId, {"en-US"});
    EXPECT_EQ(testsupport::errorOf<RefusalError>([&] { w().audits().runProbe(noId, std::nullopt); }),
              "Unlisted has no App Store id, so a probe cannot find it. Nothing was measured.");
    EXPECT_TRUE(repo().listings.probes(noId).empty());

    auto plan = w().audits().planProbe(app, {"en-US"});
    answerSearches(plan.controls);
    std::int64_t job = repo().jobs.createJob(app, "check", 0, std::string("Reading the probe"));
    // The stop is requested before the run begins, so the run ends with an empty list and not with
    // an error.
    repo().jobs.requestStop(app, std::string("check"));
    EXPECT_TRUE(w().audits().runProbe(app, job).empty());
}

TEST_F(AuditProbes, AProbeJobIsNoRankCheckRun) {
    std::int64_t app = addTrackedApp({"us"});
    auto plan = w().audits().planProbe(app, {"en-US"});
    answerSearches(plan.controls);
    // A probe job still running: a check run starts beside it; the automatic
    // check waits for it like for any check job, and a first run answers
    // with it (any running job of kind "check" holds the store) and starts
    // none.
    std::int64_t probe = repo().jobs.createJob(app, "check", 0, std::string("Reading the probe"));
    // The row is made to look like live work by giving it this test's own process id.
    db().run("UPDATE jobs SET status='running', pid=? WHERE id=?", {std::int64_t(::getpid()), probe});
    std::int64_t run = w().checks().runCheck(app, std::nullopt, std::nullopt, false);
    EXPECT_NE(run, probe);
    waitJob(run);
    EXPECT_EQ(w().checks().autoCheckHold(app, testNow()), "A check of this app is already running");
    // The count is taken after the other run has finished, so an unchanged number shows that
    // startFirstRun added no job of its own.
    const int jobs = count("SELECT COUNT(*) FROM jobs");
    EXPECT_EQ(w().keywords().startFirstRun(app), probe);
    EXPECT_EQ(count("SELECT COUNT(*) FROM jobs"), jobs);
    db().run("UPDATE jobs SET status='done' WHERE id=?", {probe});
}

}  // namespace
