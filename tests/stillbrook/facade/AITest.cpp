// The facade's AI work through the fake command-line tool installed as
// `claude`: naming a brainstorm entry, localising a keyword, the brainstorm
// job, and the policy and key hooks the facade gives its runner.
#include <fstream>
#include <functional>

#include <nlohmann/json.hpp>

#include "FacadeTestSupport.h"
#include "stillbrook/ai/AILocator.h"
#include "stillbrook/ai/AIPolicy.h"
#include "stillbrook/db/WrenlowSettings.h"
#include "stillbrook/facade/keywords/KeywordWork.h"
#include "stillbrook/facade/setup/SettingsWork.h"
#include "stillbrook/log/Log.h"
#include "stillbrook/model/TrackedApp.h"

using namespace facadetest;

namespace {

// Runs the facade with a real child process in place of the AI. The state folder is the channel
// between the two: a test puts the next answer there, and the tool leaves its calls there for
// prompts to read.
class AIWork : public FacadeTest {
protected:
    // The runner is set before the facade opens, so both work with the same one. The policy test
    // depends on that: it asks the runner directly and expects what the facade has stored.
    void SetUp() override {
        ai = fakeClaudeRunner(dir.path(), FAKE_AI_TOOL);
        open(true);
    }

    // The tool answers every prompt with this JSON value.
    void answer(const nlohmann::json& value) { fakeClaudeAnswers(state.path(), value); }
    // Reads one JSON value per line, oldest first, and gathers the calls of the whole test so far.
    // If the tool has not run, the file does not open, the loop is skipped and the list is empty,
    // which tests use to show that the AI was not asked.
    std::vector<nlohmann::json> prompts() {
        std::vector<nlohmann::json> calls;
        std::ifstream in(state.path() / "claude.calls");
        std::string line;
        while (std::getline(in, line))
            if (!line.empty()) calls.push_back(nlohmann::json::parse(line));
        return calls;
    }

    // Store requests starting with any of the prefixes answer 500.
    void failStore(const std::vector<std::string>& prefixes) {
        // The overrides stay until clearOverrides, so a test with several cases has to clear them
        // between cases.
        for (const auto& prefix : prefixes)
            stores.override_(prefix, [](const std::string&) { return HTTPResponse{500, {}, "busy"}; });
    }
    // The WARN lines of the shared log that hold the text.
    int warnings(const std::string& text) {
        // Only the last 200 lines are searched, so a test that logs more than that would count too
        // few. Tests that use this first point the shared log at a folder of their own.
        int n = 0;
        for (const auto& line : Log::shared().tail(200))
            if (line.find(" WARN ") != std::string::npos && line.find(text) != std::string::npos) ++n;
        return n;
    }

    // Members are built in the order they are declared, so both folders have to stand above the
    // variables that take their paths. They are destroyed in reverse, which restores the
    // environment before the folders go. All of this is in place before SetUp creates the runner.
    testsupport::TempDir state;
    testsupport::TempDir runtime;
    testsupport::ScopedEnv fakeDir{"FAKEAI_DIR", state.path().c_str()};
    testsupport::ScopedEnv xdg{"XDG_RUNTIME_DIR", runtime.path().c_str()};
};

TEST_F(AIWork, SessionNameComesFromTheProviderOrTheBrief) {
    answer({{"name", "Sleep Sounds"}});
    std::int64_t named = w().keywords().createSession("An app that plays rain and ocean sounds for sleep",
                                                      std::vector<std::string>{"UK"}, std::nullopt);
    auto entry = repo().apps.app(named);
    EXPECT_EQ(entry->name, "Sleep Sounds");
    EXPECT_EQ(entry->kind, AppKind::brainstorm);
    // The market is stored as it was given: "UK" is neither lowercased nor turned into "gb".
    EXPECT_EQ(entry->markets, (std::vector<std::string>{"UK"}));
    EXPECT_FALSE(entry->storeId);

    // Valid JSON without a name counts as no answer. The entry is then named after the first 28
    // characters of its brief, cut in the middle of "ocean". The empty name passed below leads to
    // the same path as no name, and missing markets become us, gb and de.
    answer({{"title", "wrong shape"}});
    std::int64_t fallback =
        w().keywords().createSession("An app that plays rain and ocean sounds for sleep", std::nullopt, "");
    EXPECT_EQ(repo().apps.app(fallback)->name, "An app that plays rain and o");
    EXPECT_EQ(repo().apps.app(fallback)->markets, (std::vector<std::string>{"us", "gb", "de"}));
}

TEST_F(AIWork, LocalizeWritesAnswersAndKeepsTheEnglishPhraseWhereSearched) {
    std::int64_t app = addTrackedApp({"us", "de", "fr", "jp"});
    std::int64_t keyword =
        w().keywords().addKeyword(app, "habit tracker", "all", "listing", {{"jp", "習慣"}}, std::nullopt);
    // Of the four markets only de and fr need a phrase: us is English and jp was given one above.
    // The answers for jp and us must therefore be dropped. " Gewohnheits  Tracker" is trimmed, its
    // double space made single and its letters lowercased, and "DE" is matched to de.
    answer({{"terms",
             {{{"storefront", "DE"},
               {"text", " Gewohnheits  Tracker"},
               {"why", "native"},
               {"keepEnglish", true}},
              {{"storefront", "fr"}, {"text", "   "}},
              {{"storefront", "jp"}, {"text", "ignored"}},
              {{"storefront", "us"}, {"text", "ignored"}}}}});
    auto result = w().keywords().localize(keyword, std::nullopt);
    // The blank answer for fr is reported as an empty phrase but not stored, so the terms read
    // next hold de and the older jp phrase only.
    EXPECT_EQ(result, (std::map<std::string, std::string>{{"de", "gewohnheits tracker"}, {"fr", ""}}));
    EXPECT_EQ(repo().keywords.terms(keyword),
              (std::map<std::string, std::string>{{"de", "gewohnheits tracker"}, {"jp", "習慣"}}));
    EXPECT_EQ(repo().keywords.termSources(keyword)["de"], "ai");

    // The same sentence is checked twice: first as evidence inside the prompt, later as the note
    // saved with the German term.
    std::string evidence = "Apple suggests the English phrase here; 0 of the top 4 results match it";
    auto calls = prompts();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_NE(calls[0].dump().find(evidence), std::string::npos);
    EXPECT_EQ(calls[0].dump().find("Japanese"), std::string::npos);  // jp already had its phrase

    // The keepEnglish flag on the German answer adds a second keyword beside the translated one.
    // It carries the English phrase for de alone, and its label gets the market in brackets to
    // tell it from the first.
    std::optional<Keyword> english;
    for (const auto& k : repo().keywords.keywords(app, true))
        if (k.label == "habit tracker (de)") english = k;
    ASSERT_TRUE(english);
    EXPECT_EQ(english->scope, "local");
    EXPECT_EQ(english->section, "listing");
    EXPECT_EQ(english->why, "English phrase searched in DE");
    EXPECT_EQ(repo().keywords.terms(english->id),
              (std::map<std::string, std::string>{{"de", "habit tracker"}}));
    auto note = db().scalar("SELECT note FROM terms WHERE keyword_id=? AND storefront='de'", {english->id});
    EXPECT_EQ(note.string(), evidence);

    // All markets English: nothing is asked.
    std::int64_t plain = addTrackedApp({"us", "gb"}, AppKind::competitor, "2");
    EXPECT_TRUE(w().keywords()
                    .localize(w().keywords().addKeyword(plain, "habit", "all", "idea", {}, std::nullopt),
                              std::nullopt)
                    .empty());
    // The calls file still holds the one prompt from the first keyword, so a count of 1 means the
    // second localize added none.
    EXPECT_EQ(prompts().size(), 1u);
}

TEST_F(AIWork, BrainstormKeepsEveryIdeaOfTheAnswerAndChecksThem) {
    std::int64_t entry =
        w().keywords().createSession("Photo tools", std::vector<std::string>{"us"}, std::string("Photos"));
    w().keywords().addKeyword(entry, "photo editor", "all", "idea", {}, std::nullopt);
    // The phrase 5 is not text and is dropped, which leaves four ideas for the message. "Photo
    // Editor" matches the stored keyword despite its capitals and "retouch app" comes twice, so
    // three keywords remain. With one market that makes three checks.
    answer({{"ideas",
             {{{"phrase", "Photo Editor"}},
              {{"phrase", 5}},
              {{"phrase", "retouch app"}, {"why", "people retouch"}},
              {{"phrase", "retouch app"}},
              {{"phrase", "collage maker"}}}}});
    // Asked for 3, the answer holds 4 usable ideas: all of them are kept.
    Job done = waitJob(w().keywords().brainstorm(entry, 3));
    EXPECT_EQ(done.status, "done");
    EXPECT_EQ(done.message, "4 ideas checked");
    EXPECT_EQ(done.total, 3);
    EXPECT_EQ(done.progress, 3);
    std::vector<std::string> labels;
    for (const auto& k : repo().keywords.keywords(entry, true)) labels.push_back(k.label);
    EXPECT_EQ(labels, (std::vector<std::string>{"photo editor", "retouch app", "collage maker"}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM checks"), 3);
    // Exact equality holds only if the clock gives the same time to the job and to this line.
    EXPECT_EQ(repo().apps.app(entry)->lastChecked, Clock::nowISO());

    // JSON of the wrong shape ends the job as done with no ideas, unlike plain prose, which fails
    // it. Asked for 5, this job has a total of 0, so the total follows the answer and not the
    // request.
    answer({{"nothing", true}});
    Job empty = waitJob(w().keywords().brainstorm(entry, 5));
    EXPECT_EQ(empty.message, "0 ideas checked");
    EXPECT_EQ(empty.total, 0);
}

TEST_F(AIWork, ABrainstormWhoseAIFailsSaysTheEntryIsKeptWithoutIdeas) {
    // The entry exists before its ideas are asked for, so the AI's "Nothing
    // was changed" would not be true of it.
    std::int64_t entry =
        w().keywords().createSession("Photo tools", std::vector<std::string>{"us"}, std::string("Photos"));
    // Starts with a space because it is joined straight onto the AI's own error sentence.
    const std::string kept = " The brainstorm is kept without new ideas; press More ideas to ask again.";
    struct Case {
        std::function<void()> arrange;
        std::string message;
    } cases[] = {
        {[&] { repo().settings.setKV("ai.policy", R"({"providers":{"claude":{"enabled":false}}})"); },
         "Claude Code is switched off in Tessarine for now. Pick another route in Settings \u2192 AI." +
             kept},
        {[&] {
             // The cases share one database, so the policy of the first case has to be lifted here
             // or this one would fail with the same message. The file written below makes the tool
             // print a well-formed result whose text is prose, so the failure comes from reading
             // the answer and not from running the tool.
             repo().settings.setKV("ai.policy", "{}");
             nlohmann::json line{
                 {"type", "result"}, {"result", "Sure! Here are some ideas."}, {"is_error", false}};
             std::ofstream(state.path() / "claude.run.json")
                 << nlohmann::json{{"stdout", line.dump()}}.dump();
         },
         "The AI answered, but not in the expected format (twice). Try again or pick another model. It said: "
         "Sure! Here are some ideas." +
             kept},
    };
    for (const auto& c : cases) {
        c.arrange();
        Job failed = waitJob(w().keywords().brainstorm(entry, 20));
        EXPECT_EQ(failed.status, "failed");
        EXPECT_EQ(failed.message, c.message);
        // Both cases use the same entry, so it has to survive the first failure, still without
        // keywords, for the second to mean anything.
        ASSERT_TRUE(repo().apps.app(entry));
        EXPECT_TRUE(repo().keywords.keywords(entry, true).empty());
    }
}

TEST_F(AIWork, ABrainstormWhoseChecksFailSaysSoAndIsNotStampedWhenNoneWorked) {
    testsupport::TempDir logs;
    Log::shared().configure(logs.path(), "app");
    // Each case has its own phrases: a search read today is answered from the day's cache.
    struct Case {
        std::vector<std::string> ideas;
        std::vector<std::string> failing;
        std::string message;
        // Whether the entry gets its last-checked time. One check that worked is enough, as in the
        // first case with 1 of 2; only when both fail does the entry stay unstamped.
        bool stamped;
    } cases[] = {
        {{"retouch", "collage"}, {"retouch"}, "2 ideas checked (1 failed; Check now tries them again)", true},
        {{"mosaic", "sketch"},
         {"mosaic", "sketch"},
         "2 ideas checked (2 failed; Check now tries them again)",
         false},
        {{"filter", "crop"}, {}, "2 ideas checked", true},
    };
    for (const auto& c : cases) {
        // Drops the failures of the case before, so that each case fails just the searches it
        // lists.
        stores.clearOverrides();
        // The search is failed on both paths, so that neither can supply results when the other is
        // refused. The phrases are single words and so appear in the path without escaping.
        for (const auto& term : c.failing)
            failStore({"/us/iphone/search?term=" + term, "/search?term=" + term});
        std::int64_t entry = w().keywords().createSession("Photo tools", std::vector<std::string>{"us"},
                                                          std::string("Photos"));
        nlohmann::json ideas = nlohmann::json::array();
        for (const auto& idea : c.ideas) ideas.push_back({{"phrase", idea}});
        answer({{"ideas", ideas}});
        Job done = waitJob(w().keywords().brainstorm(entry, 2));
        EXPECT_EQ(done.status, "done");
        EXPECT_EQ(done.message, c.message);
        EXPECT_EQ(repo().apps.app(entry)->lastChecked.has_value(), c.stamped) << c.message;
        // Rows of earlier cases stay in the database, so the count is narrowed to this entry
        // through its keywords. The first case expects 2 - 1 = 1 row: a failed check leaves none.
        EXPECT_EQ(count("SELECT COUNT(*) FROM checks c JOIN keywords k ON k.id=c.keyword_id WHERE k.app_id=?",
                        {entry}),
                  int(c.ideas.size() - c.failing.size()))
            << c.message;
        // The total is checked first and each phrase after it, so neither an extra warning nor a
        // phrase warned about twice can pass.
        EXPECT_EQ(warnings("brainstorm of app " + std::to_string(entry) + ": "), int(c.failing.size()))
            << c.message;
        for (const auto& term : c.failing)
            EXPECT_EQ(warnings("brainstorm of app " + std::to_string(entry) + ": \"" + term +
                               "\" (us) was not checked"),
                      1)
                << term;
    }
}

TEST_F(AIWork, LocalizeTellsTheAIWhichStoreReadsFailedRatherThanReportingNoMatch) {
    testsupport::TempDir logs;
    Log::shared().configure(logs.path(), "app");
    std::int64_t app = addTrackedApp({"us", "de"});
    std::int64_t keyword =
        w().keywords().addKeyword(app, "habit tracker", "all", "listing", {}, std::nullopt);
    // Suggestions fail for every market but the search for de alone. Since us is English, de is
    // the one market asked about, which is why one warning of each kind is expected below.
    failStore({"/WebObjects/MZSearchHints.woa/", "/de/iphone/search"});
    answer({{"terms", {{{"storefront", "de"}, {"text", "Gewohnheitstracker"}}}}});
    EXPECT_EQ(w().keywords().localize(keyword, std::nullopt),
              (std::map<std::string, std::string>{{"de", "gewohnheitstracker"}}));
    auto calls = prompts();
    ASSERT_EQ(calls.size(), 1u);
    // Searching the dumped JSON works because the sentences looked for hold no quotes or line
    // breaks, which dumping would escape.
    const std::string prompt = calls[0].dump();
    EXPECT_NE(prompt.find("Apple's suggestions could not be read here; the top results could not be read"),
              std::string::npos)
        << prompt;
    // The two sentences for a read that worked must be absent. Either one would present a failed
    // read as a finding, and the AI would weigh the phrase on it.
    EXPECT_EQ(prompt.find("not suggested here"), std::string::npos);
    EXPECT_EQ(prompt.find("results match it"), std::string::npos);
    const std::string what = "localising keyword #" + std::to_string(keyword) + ": the ";
    EXPECT_EQ(warnings(what + "hints in de were not read"), 1);
    EXPECT_EQ(warnings(what + "search in de was not read"), 1);
}

TEST_F(AIWork, BrainstormCountOfZeroOrLessStillStoresTheAnswerUpToTheCap) {
    // No markets: the ideas are stored but there is no cell to check.
    std::int64_t entry =
        repo().apps.insertApp("Sleep", std::nullopt, AppKind::brainstorm, {}, "Sleep sounds");
    // The count becomes part of the phrase, giving "rain sounds 0" and "rain sounds -4", so the
    // second round adds a keyword instead of meeting the first one again.
    for (int count : {0, -4}) {
        answer({{"ideas", {{{"phrase", "rain sounds " + std::to_string(count)}}}}});
        Job job = waitJob(w().keywords().brainstorm(entry, count));
        EXPECT_EQ(job.status, "done") << count;
        EXPECT_EQ(job.message, "1 idea checked") << count;
    }
    EXPECT_EQ(repo().keywords.keywords(entry, true).size(), 2u);

    nlohmann::json many = nlohmann::json::array();
    // Five ideas more than the cap, so the last five have to be dropped. The cap applies to one
    // answer and not to the entry: the two keywords of the loop above are still there, hence the
    // cap plus 2 at the end.
    for (std::size_t i = 0; i < KeywordWork::brainstormIdeaCap + 5; ++i)
        many.push_back({{"phrase", "idea " + std::to_string(i)}});
    answer({{"ideas", many}});
    Job capped = waitJob(w().keywords().brainstorm(entry, 20));
    EXPECT_EQ(capped.message, std::to_string(KeywordWork::brainstormIdeaCap) + " ideas checked");
    EXPECT_EQ(repo().keywords.keywords(entry, true).size(), KeywordWork::brainstormIdeaCap + 2);
}

TEST_F(AIWork, BrainstormReturnsTheEntrysRunningBrainstorm) {
    std::int64_t entry =
        repo().apps.insertApp("Sleep", std::nullopt, AppKind::brainstorm, {}, "Sleep sounds");
    std::int64_t other = repo().apps.insertApp("Focus", std::nullopt, AppKind::brainstorm, {}, "Focus timer");
    // This job is only a row with no work behind it, so it stays unfinished until the test changes
    // it. The newer check job of the same entry must not be taken for a brainstorm.
    std::int64_t running = repo().jobs.createJob(entry, "brainstorm", 0, std::string("Asking for ideas"));
    repo().jobs.createJob(entry, "check", 0, std::string("Checking"));
    int before = count("SELECT COUNT(*) FROM jobs");
    EXPECT_EQ(w().keywords().brainstorm(entry, 20), running);
    EXPECT_EQ(count("SELECT COUNT(*) FROM jobs"), before);
    EXPECT_TRUE(prompts().empty());

    // Another entry, or the same one once its brainstorm ended, starts anew.
    answer({{"ideas", nlohmann::json::array()}});
    std::int64_t fresh = w().keywords().brainstorm(other, 20);
    EXPECT_NE(fresh, running);
    EXPECT_EQ(waitJob(fresh).status, "done");
    // Ending the row by hand frees the entry, and the next request gets a job of its own.
    repo().jobs.updateJob(running, std::nullopt, std::nullopt, std::nullopt, std::string("done"));
    std::int64_t again = w().keywords().brainstorm(entry, 20);
    EXPECT_NE(again, running);
    EXPECT_EQ(waitJob(again).status, "done");
}

TEST_F(AIWork, PolicyAndKeyHooksReadTheDatabaseAtEveryRun) {
    EXPECT_EQ(w().setup().aiPolicy(), AIPolicy{});
    // Written straight to the database after the facade opened. The runner refuses at its next
    // run, so it holds no copy of the policy from the start.
    repo().settings.setKV("ai.policy", R"({"providers":{"claude":{"enabled":false}}})");
    EXPECT_EQ(
        testsupport::errorOf<Error>([&] { ai->run("p", "claude", std::nullopt, std::nullopt, 30, {}); }),
        "Claude Code is switched off in Tessarine for now. Pick another route in Settings \u2192 AI.");
    // A stored policy that cannot be read blocks nothing, just like the empty one.
    repo().settings.setKV("ai.policy", "not json");
    EXPECT_EQ(ai->blocked("claude"), std::nullopt);

    // The served policy names its provider at the top level, while the one stored above nests it
    // under "providers"; both forms are read. The refresh also saves what it fetched, replacing
    // the unreadable text, so aiPolicy gives the same policy afterwards.
    MockTransport remote([](const HTTPRequest&) {
        return HTTPResponse{200, {}, R"({"codex":{"enabled":false}})"};
    });
    AIPolicy fetched = w().setup().refreshAIPolicy(remote);
    EXPECT_FALSE(fetched.enabled("codex"));
    EXPECT_EQ(w().setup().aiPolicy(), fetched);

    // Blanks and the line break around a pasted key are cut off before it is stored.
    w().setup().saveAIKey("claude", std::string("  sk-test-1 \n"));
    EXPECT_TRUE(w().setup().hasAIKey("claude"));
    EXPECT_EQ(secrets->get(SettingsWork::aiKeyAccount("claude")), "sk-test-1");
    EXPECT_EQ(ai->apiKey("claude"), std::nullopt);  // key mode is off
    auto settings = repo().settings.settings();
    // Having a key is not enough: the runner gets it only while key mode is on for that provider.
    // The switch is read at each call, so the runner opened earlier sees it at once.
    settings.aiKeyMode = std::map<std::string, bool>{{"claude", true}};
    repo().settings.saveSettings(settings);
    EXPECT_EQ(ai->apiKey("claude"), "sk-test-1");
    // A key of blanks only counts as removing the key. Key mode is still on here, so the runner's
    // empty answer comes from the missing key.
    w().setup().saveAIKey("claude", std::string("   "));
    EXPECT_FALSE(w().setup().hasAIKey("claude"));
    EXPECT_EQ(ai->apiKey("claude"), std::nullopt);
}

}  // namespace
