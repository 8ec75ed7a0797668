// The listing audit over MCP alone, with the fake AI tool, the loopback store
// fake and the App Store Connect stand-in: the whole road from options to an
// unsubmitted version, the jobs the long tools hand off, the editing tools
// and the researcher chat.
#include "../facade/FacadeTestSupport.h"
#include "FakeASC.h"
#include "ToolsTestSupport.h"
#include "stillbrook/audit/Audit.h"
#include "stillbrook/facade/audits/AuditWork.h"
#include "stillbrook/facade/publishing/PublishWork.h"
#include "stillbrook/model/TrackedApp.h"

using namespace facadetest;
using asctest::Answer;
using asctest::listOf;
using asctest::resource;
using nlohmann::json;

namespace {

// Gives each test one tracked app, a fake AI and a fake App Store Connect. The app starts unlinked
// and with publishing by agents off, so a test that needs either sets it up itself.
class AuditTools : public mcptest::ToolTest {
protected:
    void SetUp() override {
        // Both fakes are put in place before start(), so whatever it builds finds them there.
        ai = fakeClaudeRunner(dir.path(), FAKE_AI_TOOL);
        ascTransport = fake.transport();
        start(true);
        app = addTrackedApp({"us"});
    }

    // Links the app to app A1 of a connected account.
    void linkASC() {
        // The account is connected with the fake's own key. The app id A1 set below has to match
        // the /v1/apps/A1/ paths that the tests route.
        std::int64_t account =
            w().publishing().connectASC("Team", "issuer-1", "KEY123", fake.key().pem, false);
        repo().apps.updateApp(app, {.ascAccountId = account, .ascAppId = "A1"});
    }
    // The fake AI answers every prompt with this value.
    void aiAnswers(const json& value) { fakeClaudeAnswers(state.path(), value); }
    // The text of a call's only content item.
    std::string replyText(const std::string& tool, const json& args) {
        // Reads call()'s raw result, so it serves error sentences and successful replies alike.
        return call(tool, args)["content"][0]["text"];
    }
    // Starts a job tool; its job once no job runs any more.
    json jobAfter(const std::string& tool, const json& args) {
        json started = answer(tool, args);
        // The reply may hold jobId and nothing else; results are read from the job or the audit
        // afterwards.
        EXPECT_EQ(started.size(), 1u) << started.dump();
        return jobOf(started["jobId"]);
    }

    // Members are built in this order and destroyed in reverse. The directories come before the
    // variables that point into them, so the paths exist when FAKEAI_DIR and XDG_RUNTIME_DIR are
    // set, and both variables are restored before the directories go. aiAnswers() writes to the
    // directory named by FAKEAI_DIR.
    testsupport::TempDir state;
    testsupport::TempDir runtime;
    testsupport::ScopedEnv fakeDir{"FAKEAI_DIR", state.path().c_str()};
    testsupport::ScopedEnv xdg{"XDG_RUNTIME_DIR", runtime.path().c_str()};
    asctest::FakeASC fake{asctest::makeP256Key()};
    std::int64_t app = 0;
};

// The steps build on each other: the option's id goes into the choice, the choice is what gets
// localized, and the localized audit is what gets published. Moving one step breaks those after
// it.
TEST_F(AuditTools, AnAgentTakesTheAuditFromOptionsToAnUnsubmittedVersion) {
    linkASC();
    // The answer stays in force for later prompts until it is replaced, so it has to be set before
    // the job that needs it starts.
    aiAnswers({{"options",
                {{{"title", "Editor first"},
                  {"why", "Own the head phrase"},
                  {"name", "Lumen Photo Editor"},
                  {"subtitle", "Crop & Collage"},
                  {"keywords", "filters,retouch"}}}}});
    json job = jobAfter("audit_english", {{"appId", app}});
    EXPECT_EQ(job["kind"], "audit");
    EXPECT_EQ(job["status"], "done");
    EXPECT_EQ(job["message"], "Options ready");
    json audit = answer("audit_get", {{"appId", app}});
    ASSERT_EQ(audit["options"].size(), 1u);
    const std::string optionId = audit["options"][0]["id"];

    // One phrase gives a total of 1 and the singular "phrase" in the message; an empty list gives
    // "0 phrases".
    job = jobAfter("audit_measure", {{"appId", app}, {"phrases", {"photo editor"}}});
    EXPECT_EQ(job["total"], 1);
    EXPECT_EQ(job["status"], "done");
    EXPECT_EQ(job["message"], "Measured 1 phrase");

    // The fields differ from the option's own: the name is "Lumen", not "Lumen Photo Editor". The
    // choice still remembers which option it came from, and its keywords "new,words" are looked
    // for in the change log at the end.
    audit = answer("audit_choose",
                   {{"appId", app},
                    {"fields", {{"name", "Lumen"}, {"subtitle", "Edit"}, {"keywords", "new,words"}}},
                    {"optionId", optionId}});
    EXPECT_EQ(audit["stage"], "chosen");
    EXPECT_EQ(audit["chosenOptionId"], optionId);

    // The same answer serves whichever locales are localized, so every proposal can offer "foto",
    // the keyword picked below.
    aiAnswers(
        {{"name", "Lumen Foto"}, {"subtitle", "Bilder"}, {"keywords", "foto,bild"}, {"picks", {"foto"}}});
    job = jobAfter("audit_localize", {{"appId", app}});
    EXPECT_EQ(job["kind"], "auditLocalize");
    EXPECT_EQ(job["status"], "done");
    // The expected message is taken from the stored audit, so the test does not depend on how many
    // locales there are.
    EXPECT_EQ(job["message"], repo().audits.audit(app).localizeOutcome());
    json locales = answer("audit_get", {{"appId", app}})["locales"];
    // An assertion and not an expectation, since begin().key() on an empty object would be
    // invalid. json sorts its keys, so the locale taken is the first by name.
    ASSERT_FALSE(locales.empty());
    const std::string locale = locales.begin().key();
    job = jobAfter("audit_locale_pick",
                   {{"appId", app}, {"locale", locale}, {"keyword", "foto"}, {"text", "bild"}});
    EXPECT_EQ(job["kind"], "auditLocalize");
    EXPECT_EQ(job["status"], "done");
    EXPECT_EQ(job["message"], "Rewritten");
    EXPECT_EQ(answer("audit_get", {{"appId", app}})["stage"], "localized");

    // The owner's switch is off: refused, dry runs too, before any request.
    fake.clearJournal();
    for (const json& dryRun : {json(true), json(false)}) {
        json refused = call("audit_publish", {{"appId", app}, {"dryRun", dryRun}});
        EXPECT_EQ(
            refused.dump(),
            R"({"content":[{"text":"Refused: \"Allow agents to publish\" is off for Lumen Photo Editor. Turn it )"
            R"(on in the app's Optimize tab.","type":"text"}],"isError":true})");
    }
    // The journal was emptied just before the loop, so even a harmless GET would show here.
    EXPECT_TRUE(fake.lines().empty());

    // The switch goes on and the privacy address is set, but the support address is left out on
    // purpose: its absence is what blocks the publish further down.
    repo().apps.updateApp(app, {.allowMCPPublish = true, .privacyURL = "https://lumen.example/privacy"});
    // The account has one editable version, V1, and only en-US exists on it and on the app info.
    // So en-US is changed by PATCH, while other locales have to be created by POST.
    fake.route(
        "GET", "/v1/apps/A1/appStoreVersions",
        Answer{200,
               listOf({resource("appStoreVersions", "V1",
                                {{"versionString", "2.1"}, {"appStoreState", "PREPARE_FOR_SUBMISSION"}})})});
    fake.route("GET", "/v1/appStoreVersions/V1/appStoreVersionLocalizations",
               Answer{200, listOf({resource("appStoreVersionLocalizations", "L1",
                                            {{"locale", "en-US"}, {"keywords", "old"}})})});
    fake.route(
        "GET", "/v1/apps/A1/appInfos",
        Answer{200, listOf({resource("appInfos", "I1", {{"appStoreState", "PREPARE_FOR_SUBMISSION"}})})});
    fake.route(
        "GET", "/v1/appInfos/I1/appInfoLocalizations",
        Answer{200, listOf({resource("appInfoLocalizations", "N1",
                                     {{"locale", "en-US"}, {"name", "Lumen"}, {"subtitle", "Edit"}})})});
    // The write routes are in place before the dry runs. A write sent too early would therefore
    // succeed and be found in the journal, not fail for want of a route.
    fake.route("PATCH", "/v1/appStoreVersionLocalizations/L1", Answer{200, "{}"});
    fake.route("PATCH", "/v1/appInfoLocalizations/N1", Answer{200, "{}"});
    fake.route("POST", "/v1/appStoreVersionLocalizations", Answer{201, "{}"});
    fake.route("POST", "/v1/appInfoLocalizations", Answer{201, "{}"});

    // Without dryRun the tool plans and does not write; publishing takes an explicit false.
    json dry = answer("audit_publish", {{"appId", app}});
    EXPECT_EQ(dry["published"], false);
    EXPECT_EQ(dry["plan"]["ascAppId"], "A1");
    EXPECT_EQ(dry["plan"]["versionString"], "2.1");
    ASSERT_FALSE(dry["plan"]["writes"].empty());
    // The journal is not cleared again, so this loop and the ones below see all requests since the
    // refused calls.
    for (const auto& line : fake.lines()) EXPECT_TRUE(line.starts_with("GET ")) << line;
    EXPECT_EQ(answer("audit_publish", {{"appId", app}, {"dryRun", true}})["published"], false);

    // A blocked plan is answered as a plan, not an error, and writes nothing.
    json blocked = answer("audit_publish", {{"appId", app}, {"dryRun", false}});
    EXPECT_EQ(blocked["published"], false);
    // en-GB is missing from the routed localizations, so it would be new and needs the support
    // address. The gate is found by position: another gate added before it would move it from
    // index 1.
    EXPECT_EQ(blocked["plan"]["gates"][1]["message"],
              "en-GB: a new localization needs a support URL (set it on the app).");
    for (const auto& line : fake.lines()) EXPECT_TRUE(line.starts_with("GET ")) << line;

    // The support address lifts the gate, and the same call that was blocked above now publishes.
    repo().apps.updateApp(
        app, {.supportURL = "https://lumen.example/help", .termsURL = "https://lumen.example/terms"});
    json published = answer("audit_publish", {{"appId", app}, {"dryRun", false}});
    EXPECT_EQ(published["published"], true) << published.dump();
    // The number of writes depends on how many locales were localized, so only a lower bound is
    // checked, together with no failures.
    EXPECT_GE(published["attempted"].get<int>(), 1);
    EXPECT_EQ(published["failed"], 0);
    EXPECT_EQ(published["log"].back(), "Done. Nothing was submitted for review.");
    // The journal also holds the earlier reads, so one PATCH or POST anywhere in it is enough. No
    // line may contain "Submission", the word in Apple's paths for sending a version to review;
    // the match is case-sensitive.
    bool wrote = false;
    for (const auto& line : fake.lines()) {
        wrote = wrote || line.starts_with("PATCH ") || line.starts_with("POST ");
        EXPECT_EQ(line.find("Submission"), std::string::npos) << line;
    }
    EXPECT_TRUE(wrote);

    // The log can hold many changes, one of which must be the keywords given to audit_choose. That
    // ties what was published to the choice, not to the AI's option.
    json changes = answer("changes_get", {{"appId", app}})["changes"];
    bool logged = false;
    for (const auto& change : changes)
        logged = logged || (change["field"] == "keywords" && change["new"] == "new,words");
    EXPECT_TRUE(logged) << changes.dump();
}

// Each long tool answers {"jobId": n} at once; its job carries the kind and
// total it was started with and ends with the message of its outcome.
TEST_F(AuditTools, LongToolsHandTheirWorkToJobs) {
    struct Case {
        std::string tool;
        json args;
        std::string kind;
        int total;
        std::string status;
        std::string message;
    };
    // The rows run in order on one app with nothing prepared. Three of them lack what their work
    // needs: a chosen listing, a proposal for de-DE, a planned probe. Such a gap is not refused by
    // the call: the job starts, then ends as "failed" with the reason as its message.
    const std::vector<Case> cases{
        {"audit_measure",
         {{"appId", app}, {"phrases", json::array()}},
         "audit",
         0,
         "done",
         "Measured 0 phrases"},
        {"audit_localize", {{"appId", app}}, "auditLocalize", 0, "failed", "Choose the main listing first."},
        {"audit_locale_pick",
         {{"appId", app}, {"locale", "de-DE"}, {"keyword", "photo"}, {"text", "foto"}},
         "auditLocalize",
         0,
         "failed",
         "No proposal for de-DE."},
        {"probe_run", {{"appId", app}}, "check", 0, "failed", "Plan a probe first."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tool);
        json job = jobAfter(c.tool, c.args);
        EXPECT_EQ(job["kind"], c.kind);
        EXPECT_EQ(job["total"], c.total);
        EXPECT_EQ(job["status"], c.status);
        EXPECT_EQ(job["message"], c.message);
    }
    // Work for an app that is not there starts no job at all.
    const int jobs = count("SELECT COUNT(*) FROM jobs");
    for (const char* tool : {"audit_english", "probe_run"})
        EXPECT_EQ(refusal(tool, {{"appId", 999}}),
                  "There is no app 999 (it may have been removed). Nothing was started.")
            << tool;
    EXPECT_EQ(count("SELECT COUNT(*) FROM jobs"), jobs);
    // A probe is no rank-check run: a check run starts beside it.
    json probe = answer("probe_run", {{"appId", app}});
    json run = answer("check_run", {{"appId", app}});
    // Were the two treated as the same kind of run, the second call could be answered with the
    // first one's job id.
    EXPECT_NE(run["jobId"], probe["jobId"]);
    // Both jobs finish before the AI's answer is changed and the next job starts.
    waitAll();

    aiAnswers(
        {{"options", {{{"title", "More"}, {"name", "Lumen"}, {"subtitle", "Edit"}, {"keywords", "x"}}}}});
    // The count is a request to the AI, not a promise: five are asked for, the fake returns one,
    // and one is stored. The option has no "why" and is still taken.
    json job = jobAfter("audit_more", {{"appId", app}, {"count", 5}});
    EXPECT_EQ(job["message"], "More options ready");
    EXPECT_EQ(answer("audit_get", {{"appId", app}})["options"].size(), 1u);
}

TEST_F(AuditTools, TheEditingToolsAnswerWithTheAudit) {
    // An app without an audit is answered with an empty stage, not with an error.
    json empty = answer("audit_get", {{"appId", app}});
    EXPECT_EQ(empty["stage"], "empty");
    json exported = call("audit_get", {{"appId", app}, {"export", true}});
    // An export is a text document, so it comes without the structured content.
    EXPECT_FALSE(exported.contains("structuredContent"));
    EXPECT_TRUE(exported["content"][0]["text"].get<std::string>().starts_with(
        "# Listing audit: Lumen Photo Editor\n\nStage: empty"));

    json fields = {{"name", "Lumen"}, {"subtitle", "Edit"}, {"keywords", "photo, edit"}};
    json added =
        answer("audit_option_add", {{"appId", app}, {"title", "Mine"}, {"why", "Short"}, {"fields", fields}});
    EXPECT_EQ(added["stage"], "options");
    ASSERT_EQ(added["options"].size(), 1u);
    const std::string id = added["options"][0]["id"];
    // Title and reason are left out and keep their stored values "Mine" and "Short"; an update
    // does not blank what it is not given.
    json updated = answer("audit_option_update", {{"appId", app}, {"optionId", id}, {"fields", fields}});
    EXPECT_EQ(updated["options"][0]["title"], "Mine");
    EXPECT_EQ(updated["options"][0]["why"], "Short");
    EXPECT_EQ(replyText("audit_option_update", {{"appId", app}, {"optionId", "nope"}, {"fields", fields}}),
              "No option nope.");
    EXPECT_TRUE(answer("audit_option_remove", {{"appId", app}, {"optionId", id}})["options"].empty());

    // No option is left at this point and no optionId is sent: a listing can be chosen from its
    // fields alone.
    json chosen = answer("audit_choose", {{"appId", app}, {"fields", fields}, {"core", {"photo"}}});
    EXPECT_EQ(chosen["stage"], "chosen");
    EXPECT_EQ(chosen["core"], json({"photo"}));
    // A locale can be written by hand, without a localizing job having made a proposal for it.
    json set =
        answer("audit_locale_set", {{"appId", app}, {"locale", "de-DE"}, {"fields", {{"name", "Foto"}}}});
    EXPECT_EQ(set["locales"]["de-DE"]["fields"]["name"], "Foto");

    // Clearing an audit that is already gone succeeds too, so a repeated call does no harm.
    for (int i = 0; i < 2; ++i) EXPECT_EQ(replyText("audit_clear", {{"appId", app}}), R"({"ok":true})");
    EXPECT_EQ(answer("audit_get", {{"appId", app}})["stage"], "empty");
    EXPECT_EQ(replyText("agent_clear", {{"appId", app}}), R"({"ok":true})");
    // An unknown app is not treated as already cleared; it is an error.
    EXPECT_EQ(replyText("agent_clear", {{"appId", 999}}),
              "There is no app 999 (it may have been removed). Nothing was changed.");

    // linkASC() was not called in this test, so the account is what next_version finds lacking.
    EXPECT_EQ(replyText("next_version", {{"appId", app}}),
              "Connect App Store Connect and link this app first.");
    // The missing app is reported, not the publishing switch or the account.
    EXPECT_EQ(replyText("audit_publish", {{"appId", 999}}),
              "There is no app 999 (it may have been removed). Nothing was changed.");
    EXPECT_EQ(replyText("audit_get", {{"appId", "x1"}}), "appId must be a number.");
}

// Promotional text and a description are published as written: either may
// be left out or empty, never of blanks alone, through each of the four
// tools that write a listing into the audit, and nothing is stored.
TEST_F(AuditTools, PromotionalTextAndDescriptionHoldSomethingToSee) {
    // A real option is stored first, so audit_option_update has something to change and its
    // refusals below come from the text, not from an unknown id.
    const std::string option = answer(
        "audit_option_add", {{"appId", app},
                             {"title", "First"},
                             {"fields", {{"name", "Lumen"}, {"subtitle", "Edit"}}}})["options"][0]["id"];
    // Adds the one argument that each tool needs besides the fields; audit_choose needs none.
    const auto callOf = [&](const std::string& tool, const json& fields) {
        json args = {{"appId", app}, {"fields", fields}};
        if (tool == "audit_option_add") args["title"] = "Mine";
        if (tool == "audit_option_update") args["optionId"] = option;
        if (tool == "audit_locale_set") args["locale"] = "de-DE";
        return args;
    };
    // Taken after the option is stored. Comparing the whole audit as text would reveal any part
    // that a refused call had changed.
    const std::string before = answer("audit_get", {{"appId", app}}).dump();
    for (const char* tool : {"audit_option_add", "audit_option_update", "audit_choose", "audit_locale_set"}) {
        // Both spellings of the promotional text must give the same sentence, so the refusal does
        // not depend on the key used.
        for (const auto& [key, what] : std::vector<std::pair<std::string, std::string>>{
                 {"promo", "A listing's promotional text"},
                 {"promotionalText", "A listing's promotional text"},
                 {"description", "A listing's description"}}) {
            // Trimming ordinary spaces would not catch these: a zero-width space, a Hangul filler,
            // a blank Braille pattern with a line break and a no-break space, and an accent with
            // no letter to sit on. Together this makes 4 tools, 3 keys and 5 blanks, 60 calls.
            for (const std::string blank : {" ", "\u200b", "\u3164", "\u2800\n\u00a0", "\u0301"}) {
                SCOPED_TRACE(std::string(tool) + " " + key + " " + json(blank).dump());
                EXPECT_EQ(
                    replyText(tool, callOf(tool, {{"name", "Lumen"}, {"subtitle", "Edit"}, {key, blank}})),
                    what +
                        " needs at least one letter, digit or sign; blank and invisible characters "
                        "alone are not one. Nothing was changed.");
            }
        }
    }
    EXPECT_EQ(answer("audit_get", {{"appId", app}}).dump(), before);
    // Left out, empty or with something to see, each is taken.
    for (const char* tool : {"audit_option_add", "audit_option_update", "audit_choose", "audit_locale_set"})
        for (const json& fields :
             {json{{"name", "Lumen"}}, json{{"name", "Lumen"}, {"promo", ""}, {"description", ""}},
              json{{"name", "Lumen"}, {"promo", "Now calmer"}, {"description", "Edit photos."}}})
            answer(tool, callOf(tool, fields));
}

// A version to create is a version number App Store Connect takes: any
// other is refused before Apple is asked.
TEST_F(AuditTools, AVersionToCreateIsAVersionNumber) {
    // Publishing has to be allowed, or the switch would refuse the call before the version is
    // looked at. The app stays unlinked, so the valid number at the end shows that the version is
    // checked before the account.
    repo().apps.updateApp(app, {.allowMCPPublish = true});
    // The second text is how the refusal quotes the version. Characters one cannot see are spelt
    // by their code point, so "2.0" with a zero-width space after it does not read like a valid
    // 2.0.
    for (const auto& [version, named] :
         std::vector<std::pair<std::string, std::string>>{{"\u3164", "\"U+3164\""},
                                                          {"1.2.3.4", "\"1.2.3.4\""},
                                                          {"v2", "\"v2\""},
                                                          {"2.", "\"2.\""},
                                                          {"2.0\u200b", "\"2.0 U+200B\""},
                                                          {" 2.0", "\"U+0020 2.0\""}})
        EXPECT_EQ(
            replyText("audit_publish", {{"appId", app}, {"versionString", version}}),
            "The version " + named +
                " is no version number; App Store Connect takes one to three whole numbers joined by dots, "
                "such as 1.2 or 1.2.3. Nothing was changed.");
    // A number of that form goes on to the account, here none.
    EXPECT_EQ(replyText("audit_publish", {{"appId", app}, {"versionString", "2.0.1"}}),
              "Connect App Store Connect first.");
}

TEST_F(AuditTools, NextVersionNamesTheEditableAndTheNextVersion) {
    linkASC();
    // READY_FOR_SALE marks a version that is already out, so it counts as live and leaves nothing
    // to edit.
    fake.route(
        "GET", "/v1/apps/A1/appStoreVersions",
        Answer{200, listOf({resource("appStoreVersions", "V1",
                                     {{"versionString", "2.0"}, {"appStoreState", "READY_FOR_SALE"}})})});
    json next = answer("next_version", {{"appId", app}});
    EXPECT_EQ(next["editable"], nullptr);
    EXPECT_EQ(next["live"], "2.0");
    // 2.0 has only two numbers; the next version adds a third, giving 2.0.1.
    EXPECT_EQ(next["next"], "2.0.1");
}

TEST_F(AuditTools, TheResearcherAnswersWithItsActions) {
    // Each action leaves out some of its keys, to show how the reply fills them in.
    aiAnswers(
        {{"reply", "Try these"},
         {"actions", {{{"kind", "check"}, {"keywordId", 7}}, {{"kind", "set_term"}, {"storefront", "de"}}}}});
    // Every action comes back with the same five keys: a missing text becomes "" and a missing
    // keywordId null, so a reader need not test for absent keys. json writes its keys in sorted
    // order, which makes the exact text comparable.
    EXPECT_EQ(
        replyText("agent_ask", {{"appId", app}, {"text", "What next?"}}),
        R"({"actions":[{"keywordId":7,"kind":"check","label":"","storefront":"","text":""},)"
        R"({"keywordId":null,"kind":"set_term","label":"","storefront":"de","text":""}],"reply":"Try these"})");
    // One exchange stores two rows, the question and the reply.
    EXPECT_EQ(count("SELECT COUNT(*) FROM chat WHERE app_id=? AND scope='keywords'", {app}), 2);
    EXPECT_EQ(replyText("agent_clear", {{"appId", app}}), R"({"ok":true})");
    // Counted without the scope, so the clearing must leave no chat row of this app.
    EXPECT_EQ(count("SELECT COUNT(*) FROM chat WHERE app_id=?", {app}), 0);
}

}  // namespace
