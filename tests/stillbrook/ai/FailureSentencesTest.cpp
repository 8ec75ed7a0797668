/*
 * Checks how AIRunner turns the raw error text of a command-line tool into a sentence for the
 * user. One table pairs a provider and text with the full expected sentence, a second test covers
 * the reset time that goes into the usage-limit sentence, and a third covers the words that count
 * as a network failure. Expected strings are built from the same two helpers, one for the local
 * clock time and one for the shared closing words, so the tests hold in whatever time zone they
 * run.
 */
#include <gtest/gtest.h>

#include <ctime>

#include "stillbrook/ai/AIRunner.h"

using namespace stillbrook;

namespace {

// Uses the machine's own time zone, so an epoch value such as 1750000000 has no fixed text that
// could be written into the tables.
std::string localHHMM(std::time_t when) {
    std::tm local{};
    ::localtime_r(&when, &local);
    // "HH:MM" and its terminating zero take 6 of the 8 bytes.
    char buf[8];
    std::strftime(buf, sizeof buf, "%H:%M", &local);
    return buf;
}

// The leading space matters: this is appended directly after the full stop of the sentence before
// it.
const std::string kNothing = " Nothing was changed.";

}  // namespace

TEST(FailureSentences, EachGroupInOrder) {
    struct Case {
        std::string provider;
        std::string text;
        // nullopt means the text belongs to no known group and plainError offers no sentence for
        // it.
        std::optional<std::string> sentence;
    } cases[] = {
        {"claude", "Claude AI usage limit reached|1750000000",
         "Your Claude plan's limit is reached; it resets at " + localHHMM(1750000000) + "." + kNothing},
        {"codex", "You've hit your usage limit. Try again in 3 hours.",
         "Your ChatGPT plan's limit is reached; it resets in 3 hours." + kNothing},
        {"claude", "5-hour limit reached \u00b7 resets 5pm",
         "Your Claude plan's limit is reached; it resets at 5pm." + kNothing},
        {"claude", "Limit reached, resets at 14:00. Sorry",
         "Your Claude plan's limit is reached; it resets at 14:00." + kNothing},
        {"codex", "Quota exceeded",
         "Your ChatGPT plan's limit is reached. Try again later, or switch to the other subscription in "
         "Settings." +
             kNothing},
        {"claude", "API Error: OAuth token has EXPIRED, please log in",
         "Claude Code's sign-in has expired. In a terminal, run `claude auth login` and follow the prompts, "
         "then try "
         "again." +
             kNothing},
        {"codex", "error: Not logged in. Run `codex login`",
         "Codex is not signed in. In a terminal, run `codex login` and follow the prompts, or use your own "
         "API "
         "key "
         "(Settings \u2192 AI), then try again." +
             kNothing},
        {"claude", "model_not_found; also ECONNREFUSED",
         "Claude Code cannot use the model set in Settings \u2192 AI. Pick another model there, or leave it "
         "empty to "
         "use Claude Code's default." +
             kNothing},
        {"claude", "error: unknown option '--tools'",
         "This version of Claude Code is too old for Tessarine. Update it with `claude update`, then try "
         "again." +
             kNothing},
        {"codex", "stream disconnected before completion",
         "Codex could not reach its servers. Check the internet connection and try again." + kNothing},
        {"claude", "usage limit; please run /login", std::nullopt},  // replaced below: usage wins
        {"claude", "something else entirely", std::nullopt},
    };
    // Not const, because one row gets its expected sentence inside the loop. That row mentions
    // both a usage limit and a login, just as the model row also holds ECONNREFUSED: such mixed
    // texts pin which group is tried first.
    for (auto& c : cases) {
        if (c.text == "usage limit; please run /login") {
            c.sentence =
                "Your Claude plan's limit is reached. Try again later, or switch to the other subscription "
                "in "
                "Settings." +
                kNothing;
        }
        EXPECT_EQ(AIRunner::plainError(c.provider, c.text), c.sentence) << c.text;
    }
}

TEST(FailureSentences, ResetTimes) {
    EXPECT_EQ(AIRunner::resetTime("resets 5pm"), "at 5pm");
    // The capital R and the closing full stop are both in the input; matching ignores the first
    // and the result drops the second.
    EXPECT_EQ(AIRunner::resetTime("Resets at 14:00."), "at 14:00");
    EXPECT_EQ(AIRunner::resetTime("try again in 3 hours. Thanks"), "in 3 hours");
    // The closing bracket ends the time, so "2h)" gives "2h", and the "in" of the text is kept
    // instead of "at".
    EXPECT_EQ(AIRunner::resetTime("limit resets in 2h)"), "in 2h");
    // The phrase before the capture must end in "in " exactly.
    EXPECT_EQ(AIRunner::resetTime("limit resets in  2h)"), "at 2h");
    EXPECT_EQ(AIRunner::resetTime("no time here"), std::nullopt);
    // Digits after a bar are read as epoch seconds and end at the space, so the "y" does not
    // disturb them.
    EXPECT_EQ(AIRunner::resetTime("x|1750000000 y"), "at " + localHHMM(1750000000));
}

// The network words are error codes and short phrases that also occur inside
// longer names a tool prints for other failures.
TEST(FailureSentences, NetworkWordsMatchOnlyAsWholeWords) {
    // Each positive row must give this exact sentence; the provider is fixed to "claude" below, so
    // the tool name in it is constant.
    const std::string offline =
        "Claude Code could not reach its servers. Check the internet connection and try again." + kNothing;
    struct Case {
        std::string text;
        bool network;
    } cases[] = {
        {"getaddrinfo ENOTFOUND api.anthropic.com", true},
        {"Error: connect ECONNREFUSED 127.0.0.1:443", true},
        {"ENOTFOUND", true},
        {"TypeError: fetch failed", true},
        {"request failed (enotfound)", true},
        {"code=ENOTFOUND\nretrying", true},
        {"Traceback (most recent call last):\nFileNotFoundError: [Errno 2] No such file or directory: "
         "'x.json'",
         false},
        {"FileNotFoundError", false},
        {"ENOTFOUND_HOOK is not set", false},
        {"errno ECONNREFUSED2", false},
        {"prefetch failed for the cache", false},
        // A later whole-word use counts even after one inside a name.
        {"FileNotFoundError, then getaddrinfo ENOTFOUND api.anthropic.com", true},
    };
    for (const auto& c : cases) {
        // The negative rows expect no sentence at all, so they must also stay clear of the words
        // of the other groups.
        const auto sentence = AIRunner::plainError("claude", c.text);
        if (c.network)
            EXPECT_EQ(sentence, offline) << c.text;
        else
            EXPECT_EQ(sentence, std::nullopt) << c.text;
    }
}
