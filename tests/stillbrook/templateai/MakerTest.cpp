/*
 * Runs TemplateMaker against scripted AI answers and a fake checker, so a test decides what the AI
 * says and then looks at the result, the prompts and the pictures sent. A request has at most two
 * rounds: an answer that cannot be read, is refused or fails the check leads to one repair prompt,
 * and a second failure gives a message instead of a draft. Script plays the AI and FakeChecker
 * plays the render check. The LiveMaker tests at the end replace Script with a real AIRunner whose
 * hooks give the answers and whose settings come from a database in a temporary folder.
 */
#include <gtest/gtest.h>

#include <deque>
#include <memory>

#include <nlohmann/json.hpp>

#include "TempDir.h"
#include "TemplateSamples.h"
#include "stillbrook/ai/AILocator.h"
#include "stillbrook/ai/AIRunner.h"
#include "stillbrook/db/Database.h"
#include "stillbrook/db/RowStores.h"
#include "stillbrook/db/WrenlowSettings.h"
#include "stillbrook/model/Error.h"
#include "stillbrook/store/HTTP.h"
#include "stillbrook/templateai/TemplateMaker.h"

using namespace stillbrook;
using nlohmann::json;

namespace {

json manifest(const std::string& name = "Glow") {
    return testsupport::sampleManifest(name);
}

// Markup the maker accepts. Tests that want a refusal put a script or a remote picture in front of
// it, so the added tag is the only reason to refuse.
const std::string goodHtml = "<div class=\"te-c\" data-slot=\"caption\">{{caption}}</div>";

// Wraps the JSON in a sentence and a code fence, so a test using it also shows that the maker
// finds the object inside surrounding prose.
std::string answer(const std::string& html = goodHtml, const std::string& name = "Glow") {
    return "Here it is:\n```json\n" +
           json{{"files", {{"manifest.json", manifest(name)}, {"template.html", html}}}, {"note", "Soft."}}
               .dump() +
           "\n```";
}

// Fails every template whose manifest is named "Slow" as the renderer would.
class FakeChecker : public TemplateChecking {
public:
    TemplateCheckReport check(const ComposerTemplate& tpl) const override {
        ++checks;
        // Recorded before any verdict, so templates that fail are listed too.
        seenIds.push_back(tpl.manifest.id);
        TemplateCheckReport report;
        report.sizes = {"iphone-63"};
        if (tpl.manifest.name == "Slow") {
            // The text says 2.0 s while slowest holds 2.04. Tests can therefore tell the sentence
            // shown to the user from the measured number in the report.
            report.issues.push_back(
                {ComposerIssue::Level::fail, "slow",
                 "The template took 2.0 s to draw on 6.3\" display; keep it under 2 s (fewer shapes "
                 "and shadows)."});
            report.slowest = 2.04;
        }
        return report;
    }
    // Mutable because check is const in the interface yet has to count and record its calls.
    mutable int checks = 0;
    mutable std::vector<std::string> seenIds;
};

// Plays the AI: hands out the answers in order and keeps the prompt and pictures of each round for
// the test to read.
struct Script {
    explicit Script(std::deque<std::string> list) : answers(std::move(list)) {}
    std::deque<std::string> answers;
    std::vector<std::string> prompts;
    std::vector<std::vector<std::string>> pictures;
    TemplateMaker::Ask ask() {
        // The callback captures this, so the Script must stay in place for as long as a maker uses
        // it. The stop token is ignored here, which means a round always finishes with its answer.
        return [this](const std::string& prompt, const std::vector<std::string>& pics, std::stop_token) {
            prompts.push_back(prompt);
            pictures.push_back(pics);
            // front on an empty deque is undefined, so a script must hold at least as many answers
            // as the maker will ask for.
            std::string next = answers.front();
            answers.pop_front();
            return next;
        };
    }
};

TemplatePromptContext context() {
    return {"Streaks", {}, std::nullopt};
}

TEST(Maker, AFirstAnswerThatPassesTakesOneCall) {
    Script script{{answer()}};
    auto checker = std::make_shared<FakeChecker>();
    TemplateMaker maker(script.ask(), checker);
    auto result = maker.make("A soft glow", {"/tmp/reference-1.jpg"}, std::nullopt, {}, context());
    EXPECT_EQ(result.calls, 1);
    EXPECT_FALSE(result.repaired);
    ASSERT_TRUE(result.draft);
    EXPECT_EQ(result.draft->note, "Soft.");
    EXPECT_EQ(result.draft->html, goodHtml);
    EXPECT_TRUE(result.report);
    EXPECT_EQ(script.pictures[0], (std::vector<std::string>{"/tmp/reference-1.jpg"}));
    // One entry means one check, and the id shows that the new template is checked as u-draft.
    EXPECT_EQ(checker->seenIds, (std::vector<std::string>{"u-draft"}));
}

TEST(Maker, ProseFirstThenAGoodRepair) {
    Script script{{"I would love to help with a template!", answer()}};
    TemplateMaker maker(script.ask(), std::make_shared<FakeChecker>());
    auto result = maker.make("A soft glow", {"/tmp/reference-1.jpg"}, std::nullopt, {}, context());
    EXPECT_EQ(result.calls, 2);
    EXPECT_TRUE(result.repaired);
    EXPECT_TRUE(result.draft);
    ASSERT_EQ(script.prompts.size(), 2u);
    // The repair prompt must carry both the reason for the refusal and the text that was refused,
    // so the AI can see what it is correcting.
    EXPECT_NE(script.prompts[1].find(TemplateMaker::unreadableLine()), std::string::npos);
    EXPECT_NE(script.prompts[1].find("I would love to help"), std::string::npos);
    EXPECT_TRUE(script.pictures[1].empty());  // the repair goes without pictures
}

// With no readable answer there is nothing to check, so the result has neither a draft nor a
// report, only the message and the raw failure lines.
TEST(Maker, TwoProseAnswersFailWithTheLastGoodVersionKept) {
    Script script{{"No JSON here.", "Still no JSON."}};
    TemplateMaker maker(script.ask(), std::make_shared<FakeChecker>());
    auto result = maker.make("A soft glow", {}, std::nullopt, {}, context());
    EXPECT_EQ(result.calls, 2);
    EXPECT_FALSE(result.draft);
    EXPECT_FALSE(result.report);
    ASSERT_TRUE(result.failure);
    // The message puts the failure in brackets inside a sentence, so it starts in lower case there
    // and loses its closing full stop. The list in lastFailures keeps the line unchanged.
    EXPECT_EQ(
        *result.failure,
        "The AI's template failed a check twice (the answer was not the JSON asked for: "
        "{\"files\":{\"manifest.json\":{...},\"template.html\":\"...\"},\"note\":\"...\"}). Your last good "
        "version stays; try asking in other words.");
    EXPECT_EQ(result.lastFailures, (std::vector<std::string>{TemplateMaker::unreadableLine()}));
}

TEST(Maker, ASlowSecondAnswerNamesTheSlowLine) {
    // The first answer is refused for its script tag. The second is accepted as markup and fails
    // only in the checker, because its manifest is named Slow.
    Script script{{answer("<script>alert(1)</script>" + goodHtml), answer(goodHtml, "Slow")}};
    TemplateMaker maker(script.ask(), std::make_shared<FakeChecker>());
    auto result = maker.make("A soft glow", {}, std::nullopt, {}, context());
    EXPECT_EQ(result.calls, 2);
    // The checker's "The template took ... shadows)." becomes "(the template took ... shadows))."
    // when it is placed in the sentence.
    EXPECT_EQ(
        *result.failure,
        "The AI's template failed a check twice (the template took 2.0 s to draw on 6.3\" display; keep it "
        "under 2 s (fewer shapes and shadows)). Your last good version stays; try asking in other words.");
    ASSERT_TRUE(result.report);
    EXPECT_DOUBLE_EQ(result.report->slowest, 2.04);
    // Only the second answer's failure is listed; the script tag of the first answer is not
    // carried over.
    EXPECT_EQ(result.lastFailures.size(), 1u);
}

// The second answer is named Glow, which FakeChecker would pass. Finding "slow" in the report
// therefore proves that the refused markup never replaced the first report.
TEST(Maker, ARefusedSecondAnswerKeepsTheFirstAnswersReport) {
    Script script{{answer(goodHtml, "Slow"), answer("<img src=\"https://example.com/x.png\">" + goodHtml)}};
    TemplateMaker maker(script.ask(), std::make_shared<FakeChecker>());
    auto result = maker.make("A soft glow", {}, std::nullopt, {}, context());
    ASSERT_TRUE(result.report);
    EXPECT_TRUE(result.report->failed("slow"));
    EXPECT_FALSE(result.lastFailures.empty());
}

// The stop is already requested when make begins, yet the first round still runs because Script
// ignores the token. The maker has to notice the stop before the repair, which would also find the
// script empty.
TEST(Maker, NoRepairCallOnceStopped) {
    Script script{{"prose"}};
    TemplateMaker maker(script.ask(), std::make_shared<FakeChecker>());
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(maker.make("x", {}, std::nullopt, {}, context(), stop.get_token()), CancellationError);
    EXPECT_EQ(script.prompts.size(), 1u);
}

TEST(Maker, EachAIRoundGetsTheStopOfTheRequest) {
    std::stop_source stop;
    std::vector<bool> stopped;
    // The AI sees the request's stop while it works: the first round is
    // stopped from outside and ends at once.
    TemplateMaker maker(
        [&](const std::string&, const std::vector<std::string>&, std::stop_token token) -> std::string {
            stopped.push_back(token.stop_requested());
            // Stops the request from inside the round. Tokens share state with their source, so
            // the next line sees the stop only if the maker passed on the request's own token.
            stop.request_stop();
            if (token.stop_requested()) throw CancellationError();
            return "prose";
        },
        std::make_shared<FakeChecker>());
    EXPECT_THROW(maker.make("x", {}, std::nullopt, {}, context(), stop.get_token()), CancellationError);
    // One entry, false: the first round began before the stop, and no second round was started.
    EXPECT_EQ(stopped, std::vector<bool>{false});
}

// An error from the AI itself is not a bad answer. It leaves make as an exception and is not
// turned into a repair round or a failure message.
TEST(Maker, AnAIErrorEndsTheRequest) {
    TemplateMaker maker(
        [](const std::string&, const std::vector<std::string>&, std::stop_token) -> std::string {
            throw AIError("Claude Code is not signed in.");
        },
        std::make_shared<FakeChecker>());
    EXPECT_THROW(maker.make("x", {}, std::nullopt, {}, context()), AIError);
}

TEST(Maker, EditingSendsTheCurrentTemplateWithoutItsId) {
    Script script{{answer()}};
    TemplateMaker maker(script.ask(), std::make_shared<FakeChecker>());
    // Parsing an answer is the short way to get a valid current version; the script's own answer
    // is still unused after this.
    auto current = maker.parse(answer());
    ASSERT_TRUE(current);
    current->tweak = {{"font", "futura"}};
    maker.make("Bigger caption", {}, current, {"A soft glow"}, context());
    // The blank before the colon is how manifestJSON writes its text. The plain dump of the json
    // library has none, so this also shows which writer made the prompt.
    EXPECT_NE(script.prompts[0].find("\"font\" : \"futura\""), std::string::npos);
    EXPECT_NE(script.prompts[0].find("Bigger caption"), std::string::npos);
}

// Besides the files object with template.html, parse accepts manifest and html at the top level,
// and template as a key inside files.
TEST(MakerParse, ReadsTheOtherShapesAndCutsTheNote) {
    TemplateMaker maker(
        [](const std::string&, const std::vector<std::string>&, std::stop_token) { return std::string(); },
        std::make_shared<FakeChecker>());
    auto root = maker.parse(
        json{{"manifest", manifest()}, {"html", goodHtml}, {"note", std::string(500, 'n')}}.dump());
    ASSERT_TRUE(root);
    // A note of 500 characters is cut to 300.
    EXPECT_EQ(root->note, std::string(300, 'n'));
    auto templateKey = maker.parse(
        json{{"files", {{"manifest.json", manifest()}, {"template", goodHtml}}}, {"note", 42}}.dump());
    ASSERT_TRUE(templateKey);
    // A note that is not a string, here the number 42, reads as empty and does not spoil the rest
    // of the answer.
    EXPECT_EQ(templateKey->note, "");
    EXPECT_EQ(templateKey->html, goodHtml);
    // Valid JSON is not enough: an array, or files without a manifest, gives no template.
    EXPECT_FALSE(maker.parse("[1, 2]"));
    EXPECT_FALSE(maker.parse(json{{"files", {{"template.html", goodHtml}}}}.dump()));
}

TEST(MakerParse, ManifestJSONDropsTheIdAndAnEmptyTweak) {
    auto read = TemplateManifest::fromJson(manifest());
    ASSERT_TRUE(read);
    // An empty tweak object is left out altogether, while {"size": 40} below is written under its
    // own key.
    std::string plain = TemplateMaker::manifestJSON(*read, json::object());
    EXPECT_EQ(plain.find("\"id\""), std::string::npos);
    EXPECT_EQ(plain.find("\"tweak\""), std::string::npos);
    EXPECT_NE(plain.find("\n  \"name\" : \"Glow\""), std::string::npos);
    EXPECT_NE(TemplateMaker::manifestJSON(*read, json{{"size", 40}}).find("\"tweak\" : {"),
              std::string::npos);
}

// The members are destroyed in reverse order, so the runner and the row stores go before the
// database, and the folder holding the database file goes last.
class LiveMaker : public ::testing::Test {
protected:
    void SetUp() override {
        db_ = std::make_unique<Database>((dir_.path() / "wrenlow.sqlite").string());
        rows_ = std::make_unique<RowStores>(*db_);
        // Any HTTP request gets status 500 from this transport, so nothing in these tests reaches
        // a network.
        auto transport = std::make_shared<MockTransport>([](const HTTPRequest&) {
            return HTTPResponse{500, {}, ""};
        });
        runner_ = std::make_unique<AIRunner>(transport, 1, nullptr,
                                             std::make_shared<AILocator>("/nonexistent-home", std::nullopt));
    }
    void setModel(const std::string& provider, const std::string& model) {
        // Reads the whole settings, changes two entries and saves them back, so the other settings
        // keep their values.
        auto settings = rows_->settings.settings();
        settings.aiProvider = provider;
        settings.aiModels[provider] = model;
        rows_->settings.saveSettings(settings);
    }
    testsupport::TempHome dir_;
    std::unique_ptr<Database> db_;
    std::unique_ptr<RowStores> rows_;
    std::unique_ptr<AIRunner> runner_;
};

TEST_F(LiveMaker, AsksThroughTheRunnersHooks) {
    std::vector<std::string> pictures;
    runner_->stubWithImages = [&](const std::string&, const std::vector<std::string>& images) {
        pictures = images;
        return answer();
    };
    auto maker = TemplateMaker::live([&] { return rows_->settings.settings(); }, *runner_,
                                     std::make_shared<FakeChecker>());
    auto result = maker.make("Glow", {"/tmp/reference-1.jpg"}, std::nullopt, {}, context());
    EXPECT_TRUE(result.draft);
    EXPECT_EQ(pictures, (std::vector<std::string>{"/tmp/reference-1.jpg"}));

    // The hooks are changed after the maker was built and the maker follows them, so it works with
    // this very runner, which must outlive it.
    runner_->stubWithImages = nullptr;
    // The "!fail:" prefix makes the runner throw an AIError whose description is the text after
    // it.
    runner_->stub = [](const std::string&) { return std::string("!fail:The AI is resting."); };
    try {
        maker.make("Glow", {}, std::nullopt, {}, context());
        FAIL() << "no error";
    } catch (const AIError& error) {
        EXPECT_EQ(error.description(), "The AI is resting.");
    }
}

TEST_F(LiveMaker, RefusesABadModelNameBeforeAnyCall) {
    // 14 characters plus 80 make a name of 94, and its blanks are outside the permitted
    // characters. The message shows the first 19, an ellipsis and the last 20, so a long name
    // cannot fill the screen.
    setModel("claude", "sonnet latest " + std::string(80, 'x'));
    bool called = false;
    runner_->stub = [&](const std::string&) {
        called = true;
        return answer();
    };
    auto maker = TemplateMaker::live([&] { return rows_->settings.settings(); }, *runner_,
                                     std::make_shared<FakeChecker>());
    try {
        maker.make("Glow", {}, std::nullopt, {}, context());
        FAIL() << "no error";
    } catch (const AIError& error) {
        EXPECT_EQ(error.description(),
                  "The model name \"sonnet latest xxxxx\u2026xxxxxxxxxxxxxxxxxxxx\" is not one "
                  "Tessarine can pass on. Use letters, digits and . _ : / - only.");
    }
    // The name is checked before the runner is used, so the hook was never reached.
    EXPECT_FALSE(called);
}

}  // namespace
