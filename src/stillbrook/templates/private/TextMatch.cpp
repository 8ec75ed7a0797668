/*
 * Wraps ICU's regular expressions and character boundaries so that callers deal in UTF-8 strings
 * and plain results instead of ICU status codes. A pattern is compiled once and shared, and each
 * search makes its own matcher from it, so no search state is shared between calls. A search that
 * fails inside ICU reports no match, or the matches gathered so far. Splitting and cutting text
 * share one walk over the character boundaries.
 */
#include "stillbrook/templates/private/TextMatch.h"

#include <cstdlib>
#include <memory>

#include <unicode/brkiter.h>
#include <unicode/uchar.h>

namespace stillbrook::TextMatch {

// Each call allocates a pattern that is not freed, so call it once per expression and not in a
// loop.
const icu::RegexPattern& compile(const char* expression, uint32_t flags) {
    UErrorCode status = U_ZERO_ERROR;
    icu::RegexPattern* compiled = icu::RegexPattern::compile(unicode(expression), flags, status);
    if (U_FAILURE(status) || !compiled) std::abort();
    return *compiled;  // kept: the callers hold it in a function-local static
}

std::vector<Match> findAll(const icu::RegexPattern& pattern, const icu::UnicodeString& text) {
    std::vector<Match> out;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> m(pattern.matcher(text, status));
    if (U_FAILURE(status)) return out;
    const int32_t groups = m->groupCount();
    while (m->find(status) && U_SUCCESS(status)) {
        Match match;
        match.text = utf8(m->group(status));
        for (int32_t g = 1; g <= groups; ++g) {
            // ICU gives a start of -1 for a group that took no part, which tells it apart from a
            // group that matched empty text. For (a)|(b) on "b", took is {false, true} and groups
            // is {"", "b"}.
            const bool took = m->start(g, status) >= 0;
            match.took.push_back(took);
            match.groups.push_back(took ? utf8(m->group(g, status)) : std::string());
        }
        out.push_back(std::move(match));
    }
    return out;
}

// The expression needs at least one group. A match in which group 1 took no part still adds an
// empty string, so entries line up with matches.
std::vector<std::string> captures(const icu::RegexPattern& pattern, const icu::UnicodeString& text) {
    std::vector<std::string> out;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> m(pattern.matcher(text, status));
    if (U_FAILURE(status)) return out;
    while (m->find(status) && U_SUCCESS(status)) out.push_back(utf8(m->group(1, status)));
    return out;
}

bool found(const icu::RegexPattern& pattern, const icu::UnicodeString& text) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> m(pattern.matcher(text, status));
    return U_SUCCESS(status) && m->find(status) && U_SUCCESS(status);
}

bool whole(const icu::RegexPattern& pattern, std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    // The matcher refers to its input without copying it, so the converted text needs a name that
    // outlives the matcher.
    const icu::UnicodeString u = unicode(text);
    std::unique_ptr<icu::RegexMatcher> m(pattern.matcher(u, status));
    return U_SUCCESS(status) && m->matches(status) && U_SUCCESS(status);
}

// Matches do not overlap: "aa" is counted twice in "aaaa".
std::size_t count(const icu::RegexPattern& pattern, const icu::UnicodeString& text) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> m(pattern.matcher(text, status));
    std::size_t n = 0;
    if (U_FAILURE(status)) return n;
    while (m->find(status) && U_SUCCESS(status)) ++n;
    return n;
}

namespace {

// Calls `each(start, end)` for every character boundary pair; stops when it
// answers false.
template <typename Each>
void forEachCharacter(const icu::UnicodeString& u, Each&& each) {
    UErrorCode status = U_ZERO_ERROR;
    // The root locale keeps the boundaries independent of the user's language settings.
    std::unique_ptr<icu::BreakIterator> it(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) {
        // Without an iterator the whole text counts as one character, so prefix returns all of it
        // for any n above 0.
        each(0, u.length());
        return;
    }
    it->setText(u);
    for (int32_t start = it->first(), end = it->next(); end != icu::BreakIterator::DONE;
         start = end, end = it->next())
        if (!each(start, end)) return;
}

}  // namespace

std::vector<std::string> graphemes(std::string_view text) {
    std::vector<std::string> out;
    // Returns early so that the fallback for a failed iterator cannot yield one empty character.
    if (text.empty()) return out;
    const icu::UnicodeString u = unicode(text);
    forEachCharacter(u, [&](int32_t start, int32_t end) {
        out.push_back(utf8(u.tempSubStringBetween(start, end)));
        return true;
    });
    return out;
}

std::string prefix(std::string_view text, std::size_t n) {
    if (text.size() <= n) return std::string(text);  // never more characters than bytes
    const icu::UnicodeString u = unicode(text);
    std::size_t taken = 0;
    // Stays at the full length unless a character beyond the first n is met. For "abcd" and n = 2,
    // the walk stops at the third character and cuts at 2. Three accented letters of two bytes
    // each with n = 4 pass the size test above but come back whole.
    int32_t cut = u.length();
    forEachCharacter(u, [&](int32_t start, int32_t) {
        if (taken == n) {
            cut = start;
            return false;
        }
        ++taken;
        return true;
    });
    return utf8(u.tempSubString(0, cut));
}

}  // namespace stillbrook::TextMatch
