#pragma once
// What a user reads as a name or a phrase, and what the stores are searched
// for, holds a character one can see (TextTools::hasVisible): the facade's
// work refuses it otherwise before anything is written or started, so the
// window, the MCP server and every mode meet the same rule.
#include <string>
#include <string_view>
#include <vector>

#include "stillbrook/model/Error.h"
#include "stillbrook/model/TextTools.h"

namespace stillbrook::ShownText {

// What names each kind of text in its refusal.
inline const std::string brainstormTopic = "A brainstorm's topic";
inline const std::string phraseToMeasure = "A phrase to measure";
inline const std::string corePhrase = "A core phrase";
inline const std::string changeText = "A recorded change's new text";
inline const std::string changeOldText = "A recorded change's old text";
inline const std::string optionTitle = "An option's title";
inline const std::string optionId = "An option id";
inline const std::string listingName = "A listing's name";
inline const std::string listingSubtitle = "A listing's subtitle";
inline const std::string listingPromo = "A listing's promotional text";
inline const std::string listingDescription = "A listing's description";
inline const std::string listingKeywords = "A listing's keyword field";
inline const std::string accountName = "An account's name";
inline const std::string folderName = "A folder's name";
inline const std::string appToAdd = "An app's App Store URL, id or name";
inline const std::string projectId = "A RevenueCat project id";
inline const std::string secretKey = "A RevenueCat secret key";

// "<what> needs at least one letter, digit or sign; ... Nothing was changed."
inline std::string refusal(const std::string& what) {
    return what +
           " needs at least one letter, digit or sign; blank and invisible characters alone are not one. "
           "Nothing was changed.";
}

// Throws RefusalError(refusal(what)) unless the text holds a character one
// can see; `what` opens the sentence ("A brainstorm's topic").
inline void require(std::string_view text, const std::string& what) {
    if (!TextTools::hasVisible(text)) throw RefusalError(refusal(what));
}

inline void requireEach(const std::vector<std::string>& texts, const std::string& what) {
    for (const auto& text : texts) require(text, what);
}

// Text that may be empty (none), but never of blanks alone.
inline void requireOrEmpty(std::string_view text, const std::string& what) {
    if (!text.empty()) require(text, what);
}

// A listing's name holds something one can see; it may go without a
// subtitle, promotional text or description, never with one of blanks only:
// each is published to the store as written.
template <typename Fields>
void requireListing(const Fields& fields) {
    require(fields.name, listingName);
    requireOrEmpty(fields.subtitle, listingSubtitle);
    requireOrEmpty(fields.keywords, listingKeywords);
    requireOrEmpty(fields.promo.value_or(""), listingPromo);
    requireOrEmpty(fields.description.value_or(""), listingDescription);
}

// The fields in the form they are stored and published in: controls and
// invisible tails gone (the description keeps its lines), the keyword
// field's terms in phrase form.
template <typename Fields>
Fields cleanListing(const Fields& fields) {
    Fields cleaned = fields;
    cleaned.name = TextTools::cleanText(fields.name);
    cleaned.subtitle = TextTools::cleanText(fields.subtitle);
    cleaned.keywords = TextTools::cleanKeywordField(fields.keywords);
    if (fields.promo) cleaned.promo = TextTools::cleanText(*fields.promo, true);
    if (fields.description) cleaned.description = TextTools::cleanText(*fields.description, true);
    return cleaned;
}

// Free text (a brief) of blanks alone is none: stored empty.
inline std::string orNone(const std::string& text) {
    return TextTools::hasVisible(text) ? text : std::string();
}

// For a list whose blank members are passed over: refuses one that holds
// members, none of them with a character one can see.
inline void requireAny(const std::vector<std::string>& texts, const std::string& what) {
    if (texts.empty()) return;
    for (const auto& text : texts)
        if (TextTools::hasVisible(text)) return;
    throw RefusalError(refusal(what));
}

}  // namespace stillbrook::ShownText
