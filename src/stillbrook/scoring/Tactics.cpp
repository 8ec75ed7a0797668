/*
 * Files a changed listing field under one tactic word by looking at the last word of its
 * lower-cased name, so "App Keywords" and "keywords" come out alike.
 */
#include "stillbrook/scoring/Tactics.h"

#include "stillbrook/scoring/private/Chars.h"

namespace stillbrook::Tactics {

namespace {

// The last space-separated piece of the lower-cased field name; the whole
// lower-cased name when it has no piece.
std::string fieldWord(std::string_view field) {
    std::string lower = scoring_detail::lowerCased(field);
    std::string last;
    std::size_t start = 0;
    while (start <= lower.size()) {
        std::size_t end = lower.find(' ', start);
        if (end == std::string::npos) end = lower.size();
        // Empty pieces are skipped, so a trailing space does not lose the word.
        if (end > start) last = lower.substr(start, end - start);
        start = end + 1;
    }
    return last.empty() ? lower : last;
}

}  // namespace

std::string of(std::string_view field, std::optional<std::string_view> old) {
    const std::string word = fieldWord(field);
    const bool noOld = !old || old->empty();
    // This test must come before the plain names, or an added locale would be filed as a keywords,
    // subtitle or title change. A description without an old text is still "description".
    if (noOld && (word == "name" || word == "title" || word == "keywords" || word == "subtitle")) {
        return "new locale";
    }
    if (word == "keywords") return "keywords";
    if (word == "subtitle" || word == "shortdescription") return "subtitle";
    if (word == "name" || word == "title") return "title";
    if (word == "description" || word == "fulldescription") return "description";
    if (word == "promotionaltext" || word == "promo") return "promo";
    if (word == "whatsnew") return "release notes";
    return "other";
}

}  // namespace stillbrook::Tactics
