// The AI area's texts that users read name this platform's mechanisms, never
// the macOS ones (the platform word table's left side), wherever the table
// gives another word.
#include <gtest/gtest.h>

#include "FakeTools.h"
#include "stillbrook/ai/AIRoute.h"
#include "stillbrook/ai/AIRunner.h"
#include "stillbrook/platform/Words.h"

using namespace stillbrook;

namespace {

// The macOS words of the table that this platform says otherwise.
std::vector<std::string> foreignWords(const std::string& text) {
    std::vector<std::string> found;
    for (const auto& entry : platform::platformWords()) {
        if (entry.mac != entry.here && text.find(entry.mac) != std::string::npos)
            found.emplace_back(entry.mac);
    }
    return found;
}

class AITexts : public aitest::FakeTools {
protected:
    std::vector<std::string> texts;
    void add(const std::string& text) { texts.push_back(text); }
    void add(const std::optional<std::string>& text) {
        if (text) texts.push_back(*text);
    }
};

}  // namespace

TEST_F(AITexts, NoTextNamesAMacMechanism) {
    const std::vector<std::string> providers = {"claude", "codex", "ollama", "opencode", "gemini"};
    for (const auto& provider : providers) {
        add(AIRoute::title(provider));
        add(AIRoute::detail(provider));
        add(AIRoute::installCommand(provider));
        add(AIRoute::installAlternative(provider));
        add(AIRoute::signInCommand(provider));
        for (auto signIn : {AISignIn::plan, AISignIn::apiKey, AISignIn::signedOut, AISignIn::unknown,
                            AISignIn::notInstalled}) {
            for (bool installed : {false, true})
                add(AIRoute::statusLine(AIProviderStatus::make(provider, installed, {}, {}, {}, {}, signIn)));
        }
        for (const char* toolText : {"usage limit reached, resets at 5pm", "hit your limit",
                                     "oauth token has expired", "not logged in", "model_not_found",
                                     "unknown option --tools", "could not resolve host", "something else"}) {
            add(AIRunner::plainError(provider, toolText));
        }
        try {
            AIRunner::arguments(provider, std::nullopt, std::nullopt, {});
        } catch (const AIError& e) {
            add(e.description());
        }
        add(runError(provider));  // not installed, unknown or refused
    }
    ASSERT_GT(texts.size(), 50u);
    for (const auto& text : texts) EXPECT_EQ(foreignWords(text), std::vector<std::string>()) << text;
}
