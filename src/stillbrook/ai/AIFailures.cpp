/*
 * Translates the raw output of a failed AI tool into one sentence the user can act on. The lowered
 * text is searched for known phrases, sorted into numbered groups, and the first group that
 * matches picks the sentence. For a reached plan limit the original text is searched once more,
 * with ICU patterns, for the moment the limit resets. Text that matches no group gives no
 * sentence, so the caller has to handle an empty answer.
 */
#include <ctime>
#include <memory>
#include <string_view>

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include "stillbrook/ai/AIRunner.h"
#include "stillbrook/ai/AIText.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/model/UnicodeText.h"
#include "stillbrook/platform/Words.h"

namespace stillbrook {

namespace {

// One kind of failure: `id` selects the sentence in plainError's switch and must not be 0, which
// there means no match. The phrases are views and need text that outlives the list, as string
// literals do.
struct Group {
    int id;
    std::vector<std::string_view> phrases;
    // The phrase must stand as a word of its own: the network words are
    // error codes that also occur inside longer names ("FileNotFoundError"
    // holds "enotfound").
    bool wholeWords = false;
};

// Order decides when text fits several groups: "token expired, not logged in" matches groups 2 and
// 3 and is reported as an expired sign-in. Phrases must be lower case, because they are compared
// with lowered text. The list is built once, on the first call.
const std::vector<Group>& groups() {
    static const std::vector<Group> list = {
        {1,
         {"usage limit", "rate limit reached", "hit your limit", "hit your session limit", "limit reached",
          "usage_limit_reached", "out of usage", "quota exceeded", "weekly limit", "5-hour limit"}},
        {2,
         {"could not be refreshed", "sign in again", "log in again", "oauth token has expired",
          "token expired", "refresh token"}},
        {3,
         {"not logged in", "please run /login", "please log in", "run `codex login`", "run codex login",
          "invalid api key", "authentication_error", "401 unauthorized", "not authenticated"}},
        {4,
         {"issue with the selected model", "model is not supported", "model_not_found",
          "does not exist or you do not have access", "unknown model", "invalid model", "model not found"}},
        {5,
         {"unexpected argument", "unknown option", "unrecognized option", "unknown argument",
          "error: unknown command", "found argument", "invalid value for '--"}},
        {6,
         {"could not resolve host", "network is unreachable", "enotfound", "econnrefused", "connection error",
          "stream disconnected", "fetch failed"},
         true},
    };
    return list;
}

// ASCII only: a byte of a multi-byte UTF-8 character counts as a word boundary.
bool wordCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Whether `phrase` occurs in `text`; with `wholeWords`, only where no letter,
// digit or underscore touches it on either side.
bool contains(const std::string& text, std::string_view phrase, bool wholeWords) {
    // A hit inside a longer word does not end the search. In "filenotfounderror: enotfound" the
    // first hit is rejected because "l" touches it, and the second, after the blank, is accepted.
    for (std::size_t at = text.find(phrase); at != std::string::npos; at = text.find(phrase, at + 1)) {
        if (!wholeWords) return true;
        const std::size_t end = at + phrase.size();
        const bool startsWord = at == 0 || !wordCharacter(text[at - 1]);
        const bool endsWord = end == text.size() || !wordCharacter(text[end]);
        if (startsWord && endsWord) return true;
    }
    return false;
}

using TextTools::utf8;

// The first match of `pattern` (case-insensitive); the capture of group 1 and
// the text before it, or nothing.
std::optional<std::pair<std::string, std::string>> firstCapture(const icu::UnicodeString& text,
                                                                const char* pattern) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexPattern> compiled(
        icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(pattern), UREGEX_CASE_INSENSITIVE, status));
    if (U_FAILURE(status)) return std::nullopt;
    // The matcher refers to `text` rather than copying it, so the string has to outlive it.
    std::unique_ptr<icu::RegexMatcher> matcher(compiled->matcher(text, status));
    if (U_FAILURE(status) || !matcher->find(status)) return std::nullopt;
    // Offsets count UTF-16 units, so both pieces are cut from the ICU string and only then turned
    // into UTF-8. A start of -1 means group 1 took no part in the match.
    int32_t start = matcher->start(1, status);
    int32_t end = matcher->end(1, status);
    if (U_FAILURE(status) || start < 0) return std::nullopt;
    icu::UnicodeString capture, before;
    text.extractBetween(start, end, capture);
    // Runs up to the capture, not up to the match, so it still includes words such as "resets in
    // "; resetTime depends on that to choose its preposition.
    text.extractBetween(0, start, before);
    return std::make_pair(utf8(capture), utf8(before));
}

}  // namespace

// Answers a phrase that already carries its preposition, such as "at 3pm" or "in 2 hours", ready
// to follow "it resets". A Unix time after a bar is tried first, then the wordings.
std::optional<std::string> AIRunner::resetTime(const std::string& text) {
    auto unicode = icu::UnicodeString::fromUTF8(text);
    {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::RegexPattern> compiled(
            icu::RegexPattern::compile(icu::UnicodeString::fromUTF8("\\|([0-9]{10})"), 0, status));
        std::unique_ptr<icu::RegexMatcher> matcher(compiled->matcher(unicode, status));
        if (U_SUCCESS(status) && matcher->find(status)) {
            std::string digits = utf8(matcher->group(1, status));
            // Ten digits always fit a long long, so the conversion cannot overflow. "|1760000000"
            // gives "at 08:53" where local time is UTC.
            std::time_t when = static_cast<std::time_t>(std::stoll(digits));
            std::tm local{};
            ::localtime_r(&when, &local);
            // "%H:%M" needs five characters and the closing zero, so eight bytes are enough.
            char buf[8];
            std::strftime(buf, sizeof buf, "%H:%M", &local);
            return "at " + std::string(buf);
        }
    }
    // Tried in order. The first requires a digit after "resets" or "resets at", so "resets in 2
    // hours" falls through to the third. A capture stops at a full stop, line break, middle dot,
    // bar or closing bracket, and after at most 31 or 30 characters.
    static const char* patterns[] = {
        "resets?\\s+(?:at\\s+)?([0-9][^.\\n\\u00B7|)]{0,30})",
        "try again (?:at|in)\\s+([^.\\n\\u00B7|)]{1,30})",
        "reset[s]? in\\s+([^.\\n\\u00B7|)]{1,30})",
    };
    for (const char* pattern : patterns) {
        auto found = firstCapture(unicode, pattern);
        if (!found) continue;
        std::string phrase = TextTools::trimPunctuation(found->first);
        // A capture of nothing but punctuation says nothing about time, so the next pattern gets
        // its turn.
        if (phrase.empty()) continue;
        std::string before = TextTools::unicodeLower(found->second);
        // The second pattern accepts both "at" and "in", so the word is read from the text before
        // the capture: "try again in 5 minutes" gives "in 5 minutes", "try again at 5pm" gives "at
        // 5pm".
        bool in = before.size() >= 3 && before.compare(before.size() - 3, 3, "in ") == 0;
        return (in ? "in " : "at ") + phrase;
    }
    return std::nullopt;
}

std::optional<std::string> AIRunner::plainError(const std::string& provider, const std::string& text) {
    const std::string name = displayName(provider);
    const std::string planName = provider == "codex" ? "ChatGPT" : "Claude";
    const std::string command = provider == "claude"  ? "claude auth login"
                                : provider == "codex" ? "codex login"
                                                      : "";
    const std::string lowered = TextTools::unicodeLower(text);

    int matched = 0;
    for (const auto& group : groups()) {
        for (auto phrase : group.phrases) {
            if (contains(lowered, phrase, group.wholeWords)) {
                matched = group.id;
                break;
            }
        }
        // The inner break leaves only the phrase loop; without this one a later group could
        // overwrite the match.
        if (matched) break;
    }
    switch (matched) {
        case 1:
            // Gets the original text, not the lowered one, so the time is shown as the tool wrote
            // it. Without a time the general sentence below is used.
            if (auto when = resetTime(text)) {
                return "Your " + planName + " plan's limit is reached; it resets " + *when +
                       ". Nothing was changed.";
            }
            return "Your " + planName +
                   " plan's limit is reached. Try again later, or switch to the other subscription in "
                   "Settings. "
                   "Nothing was changed.";
        case 2:
            return platform::localWords(name + "'s sign-in has expired. In Terminal, run `" + command +
                                        "` and follow the prompts, then try again. Nothing was changed.");
        case 3:
            return platform::localWords(
                name + " is not signed in. In Terminal, run `" + command +
                "` and follow the prompts, or use your own API key (Settings → AI), then "
                "try again. Nothing was changed.");
        case 4:
            return name +
                   " cannot use the model set in Settings → AI. Pick another model there, or leave it empty "
                   "to use " +
                   name + "'s default. Nothing was changed.";
        case 5: {
            std::string update =
                provider == "claude"
                    ? std::string("`claude update`")
                    : std::string("`brew upgrade --cask codex` or `npm install -g @openai/codex@latest`");
            return "This version of " + name + " is too old for Tessarine. Update it with " + update +
                   ", then try again. Nothing was changed.";
        }
        case 6:
            return name +
                   " could not reach its servers. Check the internet connection and try again. Nothing was "
                   "changed.";
        default:
            return std::nullopt;
    }
}

}  // namespace stillbrook
