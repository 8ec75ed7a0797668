/*
 * Tests how AIRunner gets a JSON object or array out of a model's free text, and how runJSON asks
 * a second time when the first answer holds none. The extraction tests use fixed examples, size
 * and depth limits, and a slow reference scanner that is compared with extractJSON on random short
 * texts. The runJSON tests replace the model with a list of scripted answers and record the
 * prompts sent; the Ollama test goes through a mock transport instead and records the model named
 * in each request.
 */
#include <gtest/gtest.h>

#include <random>

#include <nlohmann/json.hpp>

#include "stillbrook/ai/AILocator.h"
#include "stillbrook/ai/AIRunner.h"
#include "stillbrook/model/JSON.h"
#include "stillbrook/store/HTTP.h"

using namespace stillbrook;
using nlohmann::json;

TEST(ExtractJSON, FindsTheFirstObjectOrArray) {
    struct Case {
        const char* text;
        // Compared after parsing, so spacing and key order do not matter. Bare numbers, booleans
        // and strings are valid JSON but expect nullptr, since an object or array is required.
        const char* expected;  // JSON text, or nullptr for none
    } cases[] = {
        {R"({"a":1})", R"({"a":1})"},
        {"  \n\t{\"a\":1}\n  ", R"({"a":1})"},
        {"```json\n{\"a\":[1,2]}\n```", R"({"a":[1,2]})"},
        {"Here you go: [1, 2, 3]. Enjoy!", "[1,2,3]"},
        {"As noted [1] the answer is {\"a\":2}", "[1]"},
        {R"(x {"a":"}"} y)", R"({"a":"}"})"},
        {R"(x {"a":"q\"}"} y)", R"({"a":"q\"}"})"},
        {"{ never closes {\"b\":true}", R"({"b":true})"},
        {"{a:1} then {\"ok\":1}", R"({"ok":1})"},
        {R"(He said "quote {"inner":1} done)", R"({"inner":1})"},
        {"42", nullptr},
        {"true", nullptr},
        {"\"just a string\"", nullptr},
        {"", nullptr},
        {"no brackets at all", nullptr},
        {"{\"a\":1,}", nullptr},
        {"[{]}", nullptr},
    };
    for (const auto& c : cases) {
        auto found = AIRunner::extractJSON(c.text);
        if (!c.expected) {
            EXPECT_FALSE(found.has_value()) << c.text;
        } else {
            // ASSERT rather than EXPECT, because the next line dereferences the optional.
            ASSERT_TRUE(found.has_value()) << c.text;
            EXPECT_EQ(*found, json::parse(c.expected)) << c.text;
        }
    }
}

TEST(ExtractJSON, MixedBracketKindsCountOnlyTheirOwnKind) {
    // From "[", the "{" is ordinary text: "[ {]" is a candidate that fails;
    // the object from its own brace then wins.
    auto found = AIRunner::extractJSON("[ {\"k\":\"]\"} tail");
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, json::parse(R"({"k":"]"})"));
}

TEST(ExtractJSON, DeeplyNestedAndLongAnswersStayBounded) {
    // 200,000 unmatched openers then one object: found without quadratic work.
    std::string text(200000, '{');
    text += R"({"deep":1})";
    auto found = AIRunner::extractJSON(text);
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, json::parse(R"({"deep":1})"));

    // Answers are read with the outside depth limit: nesting within it is
    // found, nesting past it is no answer (a tree that deep would exhaust the
    // stack of whoever copies or writes it).
    auto brackets = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    auto nested = AIRunner::extractJSON("text " + brackets(JSON::outsideMaxDepth));
    ASSERT_TRUE(nested);
    EXPECT_TRUE(nested->is_array());
    EXPECT_FALSE(AIRunner::extractJSON("text " + brackets(100000)));

    // The padding alone exceeds the limit. The object behind it is well formed, so the size is
    // what makes this no answer.
    std::string huge(AIRunner::maxJSONAnswerBytes + 10, ' ');
    huge += "{\"a\":1} tail";
    EXPECT_FALSE(AIRunner::extractJSON(huge).has_value());
}

namespace {

// Runs an AIRunner on scripted answers and keeps each prompt it receives. The stub captures this,
// so an instance must stay where it was built and not be copied or moved.
struct StubbedRunner {
    std::shared_ptr<MockTransport> transport = std::make_shared<MockTransport>([](const HTTPRequest&) {
        return HTTPResponse{500, {}, ""};
    });
    // Declared after transport because members are initialised in declaration order and the runner
    // takes that pointer.
    AIRunner runner{transport, 2, nullptr, std::make_shared<AILocator>("/nonexistent-home", std::nullopt)};
    std::vector<std::string> prompts;
    std::vector<std::string> answers;

    StubbedRunner(std::vector<std::string> scripted) : answers(std::move(scripted)) {
        runner.stub = [this](const std::string& prompt) {
            prompts.push_back(prompt);
            // Answers are used up from the front; once the list is empty, further prompts get an
            // empty string, which holds no JSON.
            std::string answer = answers.empty() ? "" : answers.front();
            if (!answers.empty()) answers.erase(answers.begin());
            return answer;
        };
    }
};

}  // namespace

TEST(RunJSON, FirstGoodAnswerNeedsOneRun) {
    StubbedRunner s({" {\"ideas\":[]} "});
    EXPECT_EQ(s.runner.runJSON("P", "claude", std::nullopt, std::nullopt), json::parse(R"({"ideas":[]})"));
    EXPECT_EQ(s.prompts, (std::vector<std::string>{"P"}));
}

TEST(RunJSON, ProseAnswerGetsOneSharperRetry) {
    StubbedRunner s({"Sure! Let me think.", "[\"a\"]"});
    EXPECT_EQ(s.runner.runJSON("P", "claude", std::nullopt, std::nullopt), json::parse(R"(["a"])"));
    // The retry repeats the whole original prompt and adds the stricter demand after a blank line.
    EXPECT_EQ(s.prompts,
              (std::vector<std::string>{"P", "P\n\nReturn ONLY the JSON value. No prose, no code fences."}));
}

TEST(RunJSON, TwoBadAnswersQuoteTheFirstOne) {
    // Longer than the quoted part on purpose: of the 200 characters, the message keeps the first
    // 160.
    std::string first(200, 'x');
    StubbedRunner s({first, "still no json"});
    try {
        s.runner.runJSON("P", "codex", std::nullopt, std::nullopt);
        FAIL();
    } catch (const AIError& e) {
        EXPECT_EQ(
            e.description(),
            "The AI answered, but not in the expected format (twice). Nothing was changed; try again or pick "
            "another model. It said: " +
                std::string(160, 'x'));
    }
    // "42" parses as JSON but is neither object nor array, so it leads to a retry like prose does.
    // The message must quote it and not the second answer, "7".
    StubbedRunner shortOne({"42", "7"});
    try {
        shortOne.runner.runJSON("P", "codex", std::nullopt, std::nullopt);
        FAIL();
    } catch (const AIError& e) {
        // The expected ending, with its leading space, is 12 characters long.
        EXPECT_EQ(e.description().substr(e.description().size() - 12), " It said: 42");
    }
}

TEST(RunJSON, FailedFirstRunSendsNoSecondPrompt) {
    // An answer starting with "!fail:" makes the run itself fail. The "{}" behind it would satisfy
    // a second attempt, so a wrong retry would show up as a missing exception as well as an extra
    // prompt.
    StubbedRunner s({"!fail:Codex is not signed in.", "{}"});
    EXPECT_THROW(s.runner.runJSON("P", "codex", std::nullopt, std::nullopt), AIError);
    EXPECT_EQ(s.prompts.size(), 1u);
}

TEST(RunJSON, OllamaWithoutModelUsesLlamaBothTimes) {
    std::vector<std::string> models;
    auto transport = std::make_shared<MockTransport>([&](const HTTPRequest& r) {
        // Recorded per request; the reply never contains JSON, so both attempts are made and both
        // model names can be compared.
        models.push_back(json::parse(*r.body)["model"]);
        return HTTPResponse{200, {}, R"({"response":"no json here"})"};
    });
    AIRunner runner(transport, 2, nullptr, std::make_shared<AILocator>("/nonexistent-home", std::nullopt));
    // The model is given but empty, which must lead to the default just as a missing one would.
    EXPECT_THROW(runner.runJSON("P", "ollama", std::string(""), std::nullopt), AIError);
    EXPECT_EQ(models, (std::vector<std::string>{"llama3.1", "llama3.1"}));
}

namespace {

// The rule written out as directly as possible: from every "{" or "[", walk to
// the matching bracket of the same kind (strings read from the start on) and
// parse; the first object or array wins. Quadratic, for comparison only.
std::optional<json> naiveExtract(const std::string& text) {
    // With exceptions turned off, a syntax error gives a discarded value, which has to be tested
    // before the type.
    auto whole = json::parse(text, nullptr, false);
    if (!whole.is_discarded() && (whole.is_object() || whole.is_array())) return whole;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char open = text[i];
        if (open != '{' && open != '[') continue;
        char close = open == '{' ? '}' : ']';
        int depth = 0;
        // String state starts afresh at each opener, so a stray quote earlier in the text has no
        // effect: in 'He said "quote {"inner":1} done' the object is still found.
        bool inString = false, escaped = false;
        for (std::size_t j = i; j < text.size(); ++j) {
            char c = text[j];
            if (inString) {
                if (escaped)
                    escaped = false;
                else if (c == '\\')
                    escaped = true;
                else if (c == '"')
                    inString = false;
                continue;
            }
            if (c == '"')
                inString = true;
            else if (c == open)
                ++depth;
            else if (c == close && --depth == 0) {
                auto value = json::parse(text.substr(i, j - i + 1), nullptr, false);
                if (!value.is_discarded() && (value.is_object() || value.is_array())) return value;
                // The matching bracket was reached but the piece is not valid, so this opener is
                // finished and the search goes on with the next one.
                break;
            }
        }
    }
    return std::nullopt;
}

}  // namespace

TEST(ExtractJSON, AgreesWithTheDirectRuleOnRandomTexts) {
    // Few characters, nearly all of them structural, so that brackets, quotes and escapes meet
    // often in texts of 0 to 23 characters.
    const std::string alphabet = "{}[]\"\\ a1:,";
    // The fixed seed, and plain remainders in place of a library distribution, give the same texts
    // with each standard library, so a failure can be repeated.
    std::mt19937 rng(20261217);
    int found = 0;
    for (int round = 0; round < 20000; ++round) {
        std::size_t length = rng() % 24;
        std::string text;
        for (std::size_t k = 0; k < length; ++k) text += alphabet[rng() % alphabet.size()];
        auto expected = naiveExtract(text);
        auto got = AIRunner::extractJSON(text);
        ASSERT_EQ(got.has_value(), expected.has_value()) << text;
        if (expected) {
            ASSERT_EQ(*got, *expected) << text;
            ++found;
        }
    }
    // Guards against an empty success: if both sides nearly always found nothing, the comparison
    // would prove little.
    EXPECT_GT(found, 100);
}
