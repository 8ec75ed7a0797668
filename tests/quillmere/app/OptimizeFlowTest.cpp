// The headless optimize flow in process, over the loopback store fakes and
// the fake claude tool: phrases that several options reach are measured once,
// and the option with the best reach is the one chosen.
#include "AuditFixture.h"

#include <gmock/gmock.h>

#include <regex>
#include <set>
#include <sstream>

#include "quillmere/snapshot/OptimizeFlow.h"
#include "stillbrook/ai/AIText.h"
#include "stillbrook/facade/audits/AuditWork.h"
#include "stillbrook/facade/keywords/KeywordWork.h"

using namespace facadetest;

namespace {

class HeadlessFlow : public AuditTest {
protected:
    // The n-th prompt (from 1) gets this answer.
    void answerPrompt(int n, const nlohmann::json& value) {
        nlohmann::json line{{"type", "result"}, {"result", value.dump()}, {"is_error", false}};
        std::ofstream(state.path() / ("claude.run." + std::to_string(n) + ".json"))
            << nlohmann::json{{"stdout", line.dump()}}.dump();
    }
    static nlohmann::json option(const std::string& title, const std::string& name,
                                 const std::string& subtitle, const std::string& keywords) {
        return {
            {"title", title}, {"why", "bet"}, {"name", name}, {"subtitle", subtitle}, {"keywords", keywords}};
    }
    // The flow over a second facade on the same database, with the fixture's
    // store client and AI; the printed lines without their time stamps.
    std::pair<int, std::vector<std::string>> flow(std::int64_t app) {
        std::ostringstream out;
        int status = quillmere::SnapshotB6b::optimizeFlow(
            [this] { return std::make_unique<Wrenlow>(dbPath(), client, ai, secrets, ascTransport); }, app,
            out);
        std::vector<std::string> said;
        // Durations read as "N s", whatever they were.
        static const std::regex seconds(" [0-9]+ s$");
        for (const auto& line : AIText::splitLines(out.str()))
            said.push_back(std::regex_replace(line.substr(22), seconds, " N s"));
        return {status, said};
    }
};

TEST_F(HeadlessFlow, SharedPhrasesAreMeasuredOnceAndTheBestReachIsChosen) {
    std::int64_t app = addTrackedApp({"us"});
    for (const char* label : {"photo editor", "collage maker", "photo filters", "sticker"})
        w().keywords().addKeyword(app, label, "all", "listing", {}, std::nullopt);
    // The first option reaches nothing tracked; the other two share two phrases.
    answerPrompt(1, {{"options",
                      {option("Plain", "Lumen", "Light work", "simple"),
                       option("Editor", "Photo Editor", "Collage Maker", "filters"),
                       option("Collage", "Photo Collage", "Maker", "editor")}}});
    answer({{"name", "Lumen"}, {"subtitle", "Fotos"}, {"keywords", "foto"}});

    auto [status, said] = flow(app);
    EXPECT_EQ(status, 0);
    auto audit = repo().audits.audit(app);
    ASSERT_EQ(audit.options.size(), 3u);
    const auto& editor = audit.options[1];
    const auto& collage = audit.options[2];
    auto reachLine = [](const AuditOption& option) {
        return "  \u00b7 " + option.title + ": reach " + std::to_string(option.reach.value_or(0)) +
               " across " + std::to_string(option.covered ? option.covered->size() : 0) + " phrases";
    };
    // Each phrase once, though two options reach the same tracked phrases.
    std::set<std::string> phrases;
    for (const auto& option : audit.options)
        for (const auto& phrase : w().audits().candidatePhrases(option, app)) phrases.insert(phrase);
    EXPECT_TRUE(phrases.count("photo editor") && phrases.count("collage maker"));
    EXPECT_EQ(audit.measures.size(), phrases.size());
    ASSERT_GT(editor.reach.value_or(0), collage.reach.value_or(0));
    EXPECT_GT(collage.reach.value_or(0), audit.options[0].reach.value_or(0));
    const std::vector<std::string> head = {
        "App: Lumen Photo Editor \u00b7 AI claude default",
        "Step 1: 3 options in N s",
        "  \u00b7 Plain: Lumen | Light work | simple \u2014 bet",
        "  \u00b7 Editor: Photo Editor | Collage Maker | filters \u2014 bet",
        "  \u00b7 Collage: Photo Collage | Maker | editor \u2014 bet",
        "Measuring " + std::to_string(phrases.size()) + " phrases",
        "Measured in N s",
        reachLine(audit.options[0]),
        reachLine(editor),
        reachLine(collage),
        "Chose: Editor",
        // The locales of the market's languages, in text order.
        "Step 2: 2 locales in N s",
        "  \u00b7 en-GB: Lumen | Fotos | foto",
        "  \u00b7 es-MX: Lumen | Fotos | foto",
    };
    ASSERT_GT(said.size(), head.size());
    EXPECT_EQ(std::vector<std::string>(said.begin(), said.begin() + long(head.size())), head);
    EXPECT_THAT(said[head.size()],
                testing::MatchesRegex("Preview: [0-9]+ writes, [0-9]+ field changes, blocked true"));
    for (std::size_t i = head.size() + 1; i < said.size(); ++i)
        EXPECT_THAT(said[i], testing::StartsWith("  ["));
    EXPECT_EQ(audit.chosenOptionId, editor.id);
    EXPECT_EQ(audit.locales.size(), 2u);
}

TEST_F(HeadlessFlow, AnAnswerWithoutOptionsEndsTheFirstStepWithItsSentence) {
    std::int64_t app = addTrackedApp({"us"});
    // The AI proposes nothing usable: step 1 already fails with its sentence.
    answer(nlohmann::json{{"options", nlohmann::json::array()}});
    auto [status, said] = flow(app);
    EXPECT_EQ(status, 1);
    ASSERT_EQ(said.size(), 2u);
    EXPECT_EQ(said[1], "Failed: The AI answered, but gave no listing options. Nothing was changed.");
}

}  // namespace
