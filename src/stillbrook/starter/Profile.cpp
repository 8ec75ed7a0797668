// Stop words, segments, the brand part of the name and the listing profile.
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "stillbrook/model/TextTools.h"
#include "stillbrook/scoring/Brands.h"
#include "stillbrook/starter/Starter.h"
#include "stillbrook/starter/private/Text.h"

namespace stillbrook::Starter {

namespace {

// The plain hyphen separates even inside a word, so "to-do" yields two segments, whereas brand()
// splits only at a hyphen with spaces around it. A plain space is not a separator.
bool isSegmentSeparator(UChar32 c) {
    switch (c) {
        case ',':
        case '.':
        case ';':
        case ':':
        case '!':
        case '?':
        case '|':
        case '(':
        case ')':
        case '[':
        case ']':
        case '{':
        case '}':
        case '"':
        case 0x201C:
        case 0x201D:
        case 0x2018:
        case 0x2019:
        case 0x00AB:
        case 0x00BB:
        case 0x2013:
        case 0x2014:
        case '/':
        case '&':
        case '+':
        case 0x2022:
        case 0x00B7:
        case '\n':
        case '\r':
        case '\t':
        case '*':
        case '#':
        case '-':
            return true;
        default:
            return false;
    }
}

// Splits at every code point `separator` accepts, keeping empty pieces.
template <class Pred>
std::vector<std::string> splitAt(std::string_view text, Pred separator) {
    // Starting with one piece gives pieces.back() a target from the first character and makes
    // empty text yield one empty piece.
    std::vector<std::string> pieces(1);
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    auto length = std::int32_t(text.size());
    std::int32_t i = 0;
    while (i < length) {
        std::int32_t start = i;
        UChar32 c;
        // U8_NEXT moves i past the character and sets c negative for malformed UTF-8. Such bytes
        // fail the c >= 0 test and are copied unchanged into the current piece.
        U8_NEXT(bytes, i, length, c);
        if (c >= 0 && separator(c)) {
            pieces.emplace_back();
        } else {
            pieces.back().append(text.substr(std::size_t(start), std::size_t(i - start)));
        }
    }
    return pieces;
}

// Keeps empty pieces and returns at least one. The separator must not be empty: it would match at
// `from` without moving it forward, and the loop would not end.
std::vector<std::string> splitAtText(std::string_view text, std::string_view separator) {
    std::vector<std::string> pieces;
    std::size_t from = 0;
    while (true) {
        std::size_t at = text.find(separator, from);
        if (at == std::string_view::npos) break;
        pieces.emplace_back(text.substr(from, at - from));
        from = at + separator.size();
    }
    pieces.emplace_back(text.substr(from));
    return pieces;
}

// Much narrower than isSegmentSeparator, so a comma, slash or ampersand in a name doesn't end its
// brand part.
bool isNameSeparator(UChar32 c) {
    return c == ':' || c == '|' || c == 0x2013 || c == 0x2014;
}

// Stems with the English rules whatever the listing's language.
std::set<std::string> englishStems(std::string_view text) {
    std::set<std::string> stems;
    for (const auto& w : TextTools::words(text)) stems.insert(TextTools::stem(w, true));
    return stems;
}

}  // namespace

// The English words apply to every language and are looked up first. A language without a function
// word table simply has no more than those.
bool StopWords::contains(std::string_view word) const {
    if (englishStop().count(std::string(word))) return true;
    if (language_ == "en") return false;
    const auto& table = TextTools::functionWords();
    auto it = table.find(language_);
    return it != table.end() && it->second.contains(word);
}

// Takes the first non-empty part of the locale in lower case: "de-DE" and "de_AT" both give "de".
// An empty locale falls back to "en".
StopWords stopwords(std::string_view locale) {
    for (auto& piece : splitAt(locale, [](UChar32 c) { return c == '-' || c == '_'; })) {
        if (piece.empty()) continue;
        return StopWords(TextTools::asciiLower(piece));
    }
    return StopWords("en");
}

std::vector<std::string> segments(std::string_view text) {
    std::vector<std::string> out;
    for (const auto& piece : splitAt(text, isSegmentSeparator)) {
        std::string t = TextTools::trimWhitespace(piece);
        if (!t.empty()) out.push_back(std::move(t));
    }
    return out;
}

// Treats the first piece of a separated name as the brand and the rest as the tail: "Foo: Habit
// Tracker" has the tail "Habit Tracker". The spaced hyphen is tried only when the other separators
// give fewer than two pieces.
Brand brand(std::string_view name, const std::optional<std::string>& subtitle) {
    std::vector<std::string> pieces;
    for (auto& piece : splitAt(name, isNameSeparator))
        if (!piece.empty()) pieces.push_back(TextTools::trimWhitespace(piece));
    if (pieces.size() < 2) {
        pieces.clear();
        for (auto& piece : splitAtText(name, " - ")) pieces.push_back(TextTools::trimWhitespace(piece));
    }
    std::string tail;
    if (pieces.size() >= 2) tail = detail::join(std::vector<std::string>(pieces.begin() + 1, pieces.end()));
    // Stems that also occur in the tail or subtitle are taken as descriptive and kept out of the
    // brand words, so phrases using them aren't barred later.
    std::set<std::string> context = englishStems(tail + " " + subtitle.value_or(""));

    Brand result;
    if (pieces.size() >= 2) {
        for (const auto& stem : englishStems(pieces[0]))
            if (!context.count(stem)) result.words.insert(stem);
        result.phrase = TextTools::norm(pieces[0]);
        result.tail = tail;
        return result;
    }
    // With no separator the tail is still empty, so only the subtitle supplies context. Common
    // words are excluded here too, which the separated case above doesn't do.
    auto words = TextTools::words(name);
    for (const auto& w : words) {
        std::string stem = TextTools::stem(w, true);
        if (Brands::isCommonWord(w) || context.count(stem)) continue;
        result.words.insert(stem);
    }
    // A name of up to three words becomes the brand phrase and leaves no tail to mine. From four
    // words on, the whole name becomes the tail and the phrase stays empty, which switches off the
    // brand phrase test in acceptable().
    if (words.size() < 4) {
        result.phrase = TextTools::norm(name);
    } else {
        result.tail = std::string(name);
    }
    return result;
}

// ---- Profile --------------------------------------------------------------------

std::string Profile::stem(std::string_view word) const {
    return TextTools::stem(word, english);
}

// An exact brand stem wins, then a strong stem is cleared, and only then are prefixes tried. With
// the brand stem "zorvo", "zorvopad" counts as brand unless it is strong. Brand stems under five
// characters match exactly only, so "note" doesn't claim "notebook".
bool Profile::isBrand(std::string_view word) const {
    std::string s = stem(word);
    if (brandWords.count(s)) return true;
    if (strong.count(s)) return false;
    for (const auto& b : brandWords)
        if (detail::chars(b) >= 5 && s.compare(0, b.size(), b) == 0) return true;
    return false;
}

bool Profile::has(std::string_view word) const {
    std::string s = stem(word);
    return strong.count(s) || description.count(s);
}

// Words come back unstemmed, in text order and with repeats, so relevance() weighs a repeated word
// each time.
std::vector<std::string> Profile::contentWords(std::string_view text) const {
    std::vector<std::string> out;
    for (auto& w : TextTools::words(text))
        if (!stop.contains(w)) out.push_back(std::move(w));
    return out;
}

Profile profile(const ListingText& listing) {
    Profile p;
    // The brand comes first because the strong and description stems are filtered against it. The
    // stop words and the english flag must also be set before the stems lambda runs, as it reads
    // both from p.
    Brand b = brand(listing.name, listing.subtitle);
    p.brandWords = std::move(b.words);
    p.brandPhrase = std::move(b.phrase);
    p.nameTail = std::move(b.tail);
    p.stop = stopwords(listing.locale);
    p.english = listing.english();

    auto stems = [&](std::string_view text) {
        std::vector<std::string> out;
        for (const auto& w : TextTools::words(text))
            if (!p.stop.contains(w)) out.push_back(p.stem(w));
        return out;
    };
    std::string field = listing.keywords.value_or("");
    for (char& c : field)
        if (c == ',') c = ' ';
    for (const std::string& text : {p.nameTail, listing.subtitle.value_or(""), field})
        for (auto& s : stems(text))
            if (!p.brandWords.count(s)) p.strong.insert(std::move(s));

    // Uses the same length cap as extract(). Counts are kept per stem, so inflected forms with one
    // stem add up; relevance() grades on these totals.
    std::string description = detail::prefixChars(listing.description.value_or(""), detail::descriptionChars);
    for (auto& s : stems(description))
        if (!p.brandWords.count(s)) ++p.description[s];

    // Each segment or keyword term is handled separately, so no strong phrase spans two of them.
    // Unlike p.strong, these runs keep stop words and brand words and are not stemmed.
    std::vector<std::string> texts = segments(p.nameTail);
    for (auto& s : segments(listing.subtitle.value_or(""))) texts.push_back(std::move(s));
    for (auto& term : TextTools::keywordField(listing.keywords)) texts.push_back(std::move(term));
    for (const auto& text : texts) {
        auto words = TextTools::words(text);
        // Collects every run of one to three words; a text of three words gives 3 + 2 + 1 = 6
        // runs, and an empty one gives none.
        for (std::size_t n = 1; n <= 3; ++n)
            for (std::size_t i = 0; i + n <= words.size(); ++i)
                p.strongPhrases.insert(detail::join(
                    std::vector<std::string>(words.begin() + long(i), words.begin() + long(i + n))));
    }
    return p;
}

}  // namespace stillbrook::Starter
