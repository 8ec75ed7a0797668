// The checks and small text operations publishing applies to listing text.
#include <algorithm>
#include <set>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "stillbrook/asc/Publisher.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/model/UnicodeText.h"
#include "stillbrook/scoring/Brands.h"
#include "stillbrook/scoring/LanguageGate.h"

namespace stillbrook::Publisher {

namespace {

using TextTools::unicode;
using TextTools::utf8;

// The last `count` user-perceived characters.
std::string lastCharacters(std::string_view text, int count) {
    // Walks back from the end one character boundary at a time, so an emoji or accented letter is
    // never cut in half. With "abcde" and 3 the position goes 5, 4, 3, 2 and "cde" is returned.
    // Text shorter than count comes back whole.
    icu::UnicodeString u = unicode(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) return std::string(text);
    it->setText(u);
    int32_t start = it->last();
    for (int n = 0; n < count && start > 0; ++n) start = it->previous();
    return utf8(u.tempSubString(start));
}

// The root locale keeps the result independent of the machine's language settings, for example for
// the Turkish dotted i.
std::string capitalized(std::string_view text) {
    return utf8(unicode(text).toTitle(nullptr, icu::Locale::getRoot()));
}

// The first non-empty piece between colons, trimmed: "Aqua: Water Log" gives "Aqua", and so does
// ":Aqua". A name that is empty or only colons is returned as it is.
std::string baseName(std::string_view name) {
    std::size_t start = 0;
    while (start < name.size()) {
        auto colon = name.find(':', start);
        auto piece =
            name.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start);
        if (!piece.empty()) return TextTools::trimBlanks(piece);
        if (colon == std::string_view::npos) break;
        start = colon + 1;
    }
    return std::string(name);
}

// The comparison form used by localeMatch(): "pt_BR" becomes "pt-br". The region is kept, so "en"
// and "en-US" stay different.
std::string withDashes(std::string_view locale) {
    std::string out(locale);
    std::replace(out.begin(), out.end(), '_', '-');
    return TextTools::unicodeLower(out);
}

}  // namespace

bool localeMatch(std::string_view a, std::string_view b) {
    return withDashes(a) == withDashes(b);
}

// The pointer refers into the list passed in, so it is valid only while that list lives and isn't
// changed.
const ASCLocalization* findLocalization(const std::vector<ASCLocalization>& list, std::string_view locale) {
    for (const auto& l : list)
        if (localeMatch(l.locale, locale)) return &l;
    return nullptr;
}

// Every finding becomes a gate, and the checks don't stop at the first one. A "block" gate makes
// execute() refuse the whole plan, while "warn" only informs.
std::vector<Gate> fieldGates(std::string_view locale, const ListingFields& f,
                             const std::vector<std::string>& brandWords) {
    const std::string at = std::string(locale) + ": ";
    std::vector<Gate> gates;
    for (const auto& field : f.overLimit())
        gates.push_back({"block", at + field + " is over Apple's limit."});
    for (const auto& brand : brandWords) {
        // Brands shorter than three characters are skipped, since such short words turn up in
        // ordinary text too easily.
        if (TextTools::graphemeCount(brand) < 3 || !containsBrand(f, brand)) continue;
        if (Brands::level(brand, f) == "block")
            gates.push_back({"block", at + "\"" + brand +
                                          "\" is another app's brand. Apple rejects listings that use it."});
        else
            gates.push_back(
                {"warn", at + "\"" + brand +
                             "\" is also another app's name. Keep it only if it is an ordinary word "
                             "here, not a reference to that app."});
    }
    // Words already in the name or subtitle, to be looked up against each keyword entry. Entries
    // are split into words too, so one repeated word inside a phrase is reported. The sets make
    // each word appear once in the message, in sorted order.
    std::set<std::string> shown;
    for (const auto& w : TextTools::words(f.name)) shown.insert(w);
    for (const auto& w : TextTools::words(f.subtitle)) shown.insert(w);
    std::set<std::string> wasted;
    for (const auto& entry : TextTools::keywordField(f.keywords))
        for (const auto& w : TextTools::words(entry))
            if (shown.contains(w)) wasted.insert(w);
    if (!wasted.empty()) {
        std::string joined;
        for (const auto& w : wasted) joined += (joined.empty() ? "" : ", ") + w;
        gates.push_back(
            {"warn", at + joined + " already in the name or subtitle \u2014 wasted keyword characters."});
    }
    // Looks at the proposed keywords as written; planning stores the cleaned form in the plan.
    if (f.keywords.find(", ") != std::string::npos)
        gates.push_back({"warn", at + "spaces after commas waste characters (they will be removed)."});
    for (auto& gate : LanguageGate::gates(locale, f)) gates.push_back(std::move(gate));
    return gates;
}

bool hasLegalLinks(std::string_view description, const std::optional<std::string>& terms,
                   const std::optional<std::string>& privacy) {
    // Only the last 500 characters count, so links near the top of a long description don't pass.
    // Text and addresses are both lowercased, which makes the search ignore case.
    const std::string tail = TextTools::unicodeLower(lastCharacters(description, 500));
    auto has = [&tail](std::string_view part) { return tail.find(part) != std::string::npos; };
    // A configured address must itself appear. Without one, the word "terms" together with any
    // "http" in the tail is enough, and the privacy check below works the same way.
    const bool termsThere = terms ? has(TextTools::unicodeLower(*terms)) : has("terms") && has("http");
    const bool privacyThere =
        privacy ? has(TextTools::unicodeLower(*privacy)) : has("privacy") && has("http");
    return termsThere && privacyThere;
}

std::string ensureLegalLinks(std::string_view description, const std::optional<std::string>& terms,
                             const std::optional<std::string>& privacy) {
    // Text that already passes is returned untouched, without trimming, so running this again on
    // it adds nothing.
    if (hasLegalLinks(description, terms, privacy)) return std::string(description);
    std::string out = TextTools::trimWhitespace(description);
    if (privacy) out += "\n\nPrivacy Policy: " + *privacy;
    if (terms) out += "\nTerms of Use: " + *terms;
    return out;
}

// Up to four suggestions, each at most 30 characters by limitCount(). "Aqua: Water" with the
// keywords "sleep" and "mood" gives "Aqua: Sleep", "Aqua: Mood" and "Aqua – Sleep". Too long
// candidates are dropped, not shortened, so the list may be empty.
std::vector<std::string> nameVariants(std::string_view name, const std::vector<std::string>& keywords) {
    const std::string base = baseName(name);
    std::vector<std::string> out;
    for (std::size_t i = 0; i < keywords.size() && i < 3; ++i) {
        std::string candidate = base + ": " + capitalized(keywords[i]);
        if (TextTools::limitCount(candidate) <= 30 && candidate != name) out.push_back(std::move(candidate));
    }
    // Without keywords the closing variant ends in "Tracker", so there is still something to
    // offer.
    std::string closing =
        base + " \u2013 " + (keywords.empty() ? std::string("Tracker") : capitalized(keywords[0]));
    if (TextTools::limitCount(closing) <= 30 && std::find(out.begin(), out.end(), closing) == out.end())
        out.push_back(std::move(closing));
    return out;
}

std::map<std::string, ListingFields> proposals(const Audit& audit) {
    std::map<std::string, ListingFields> out;
    if (audit.chosen) out[audit.mainLocale] = *audit.chosen;
    // Runs after the chosen main listing is stored, so an entry for the same locale code in
    // audit.locales replaces it.
    for (const auto& [locale, proposal] : audit.locales) out[locale] = proposal.fields;
    return out;
}

}  // namespace stillbrook::Publisher
