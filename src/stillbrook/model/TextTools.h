#pragma once
// What a word is, when two texts are the same search phrase, and how counts
// are written. All texts are UTF-8. A "character" is a user-perceived
// character (extended grapheme cluster). Lower-casing is the Unicode default
// full mapping, independent of any locale, unless a function says otherwise.
// Every function is pure, thread-safe and never throws.
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace stillbrook {

namespace TextTools {

// A set of words looked up by canonical equivalence (the stored words are in
// NFC; contains() normalises a non-ASCII probe first).
class WordSet {
public:
    WordSet(std::initializer_list<std::string_view> words);
    bool contains(std::string_view word) const;
    std::size_t size() const { return words_.size(); }

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_set<std::string, Hash, std::equal_to<>> words_;
};

// The 19 words that never count as the content of a search phrase.
const WordSet& fillers();
// Function words by two-letter language code (11 languages; no English row:
// the English ones stand in fillers()).
const std::map<std::string, WordSet, std::less<>>& functionWords();

// --- splitting and normalising

// The words of the text in order, lower-cased; duplicates stay. Letters,
// digits and the apostrophe U+0027 make words; combining marks join a word
// already begun; anything else separates. Apostrophes are trimmed from both
// ends of every word.
std::vector<std::string> words(std::string_view text);
// The form in which phrases are stored and compared: lower-cased, controls,
// DEL and invisible format characters dropped (zero-width spaces, direction
// controls, the soft hyphen; joiners and tags kept only inside the emoji or
// the letters they build), dotted-i repaired, width-folded, composed (NFC),
// white space collapsed to single spaces, and what hasVisible calls blank
// trimmed from both ends.
std::string norm(std::string_view text);
// Whether the text holds a character one can see: a letter, digit,
// punctuation mark or symbol (white space, controls, lone combining marks,
// invisible characters and symbols drawn blank, such as U+2800, are not).
// Every name or phrase a user reads or the stores are searched for meets it.
bool hasVisible(std::string_view text);
// The form in which every other text a user or a file gives is stored (a
// name, a title, a change's text, a folder's name): case, accents and inner
// spacing kept; C0 and C1 controls and DEL dropped (in one line, tabs and
// line breaks become spaces; `multiline` text keeps tab, LF and CR);
// joiners and tag characters kept only inside the emoji or the letters they
// build; what hasVisible calls blank trimmed from both ends.
std::string cleanText(std::string_view text, bool multiline = false);
// The rule every stored search phrase meets: the phrase in norm form, or none
// when that holds no character one can see.
std::optional<std::string> phrase(std::string_view text);
// "i" + U+0307 (what lower-casing U+0130 leaves) becomes a plain "i".
std::string fixDottedI(std::string_view text);
// Like norm, but also case-folded, with language-aware lower-casing when a
// language or locale identifier is given ("tr" turns I into dotless ı).
std::string matchKey(std::string_view text, std::optional<std::string_view> language = std::nullopt);
// The terms of an App Store keyword field: split at ",", trimmed of spaces and
// tabs, empty terms dropped; case and inner spacing kept.
std::vector<std::string> keywordField(std::optional<std::string_view> field);
// The field's terms in norm form, first occurrence of each kept, joined by
// ","; terms with nothing one can see are left out.
std::string cleanKeywordField(std::string_view field);

// --- stemming and coverage

// The word without its English plural ending (input expected lower-case);
// unchanged when english is false.
std::string stem(std::string_view word, bool english = true);
// Whether the listing words (from words()) cover every content word of the
// phrase (fillers dropped; a phrase of fillers only is never covered).
bool covers(const std::vector<std::string>& listingWords, std::string_view phrase, bool english);
// Whether the listing words hold the word (same stem, or for CJK a substring).
bool has(const std::vector<std::string>& listingWords, std::string_view word, bool english);
// covers() of the words of name + " " + subtitle, English.
bool isRelevant(std::string_view name, std::optional<std::string_view> subtitle, std::string_view phrase);
// isRelevant for one phrase and many results (a result list of a reading):
// the phrase's words are worked out once.
class RelevanceProbe {
public:
    explicit RelevanceProbe(std::string_view phrase);
    bool matches(std::string_view name, std::optional<std::string_view> subtitle) const;

    // The content words of a phrase (fillers dropped) and, when none is CJK,
    // the form each is compared in.
    struct Wanted {
        std::vector<std::string> words;
        std::vector<std::string> keys;
        bool cjk = false;
    };

private:
    Wanted wanted_;
};
// Whether the name contains the phrase as one run of text (case- and
// width-insensitive; spaces ignored for CJK phrases).
bool nameHasExact(std::string_view name, std::string_view phrase);
// Whether the word is a filler, or a function word of the locale's language
// ("pt_BR" and "pt-BR" give "pt").
bool isFiller(std::string_view word, std::string_view locale);
// Whether any code point lies in a Han, kana or Hangul block.
bool isCJK(std::string_view text);

// --- counts and lengths

// "999", "1.2K", "12K", "2.5M", "25M".
std::string compactCount(std::int64_t n);
// compactCount(n) + " rating" (n == 1) or " ratings".
std::string ratingsText(std::int64_t n);
// "1.25K" -> 1250, "1,234" -> 1234, "3.4M" -> 3400000; 0 for absent or
// unreadable text. Results beyond the 64-bit range saturate.
std::int64_t parseCount(std::optional<std::string_view> text);
// The length store field limits are measured in: the larger of the character
// count and the UTF-16 unit count.
std::int64_t limitCount(std::string_view text);
std::int64_t charCount(std::string_view text);
// Whether the character count and the UTF-16 unit count differ.
bool countsDiffer(std::string_view text);
// The number of user-perceived characters.
std::int64_t graphemeCount(std::string_view text);

// --- small text tools
// Each name says which letters or spaces it means; pick by meaning, not by
// habit: machine words (header names, codes, schemes) want the ASCII forms,
// what a person wrote wants the Unicode ones.

// A-Z become a-z; every other byte stays.
std::string asciiLower(std::string_view text);
// a-z become A-Z; every other byte stays.
std::string asciiUpper(std::string_view text);
// The Unicode default full lower-casing in the root locale (no Turkish or
// Lithuanian rules); "İ" becomes "i" + U+0307, a final sigma becomes
// "ς".
std::string unicodeLower(std::string_view text);
// The Unicode default full upper-casing in the root locale ("ß" becomes
// "SS").
std::string unicodeUpper(std::string_view text);

// Space, tab, LF, VT, FF or CR.
constexpr bool isAsciiWhitespace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}
// 0-9.
constexpr bool isAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}
// The value of a hexadecimal digit, 0-9, a-f or A-F; -1 for any other byte.
constexpr int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
// The Unicode White_Space property (line breaks included).
bool isWhitespace(char32_t c);
// A tab or a Unicode space separator; no line break.
bool isBlank(char32_t c);

// The bytes of `chars` (ASCII characters) off both ends.
std::string trimChars(std::string_view text, std::string_view chars);
// Space and tab (ASCII only) off both ends.
std::string trimSpaces(std::string_view text);
// ASCII white space (space, tab, LF, VT, FF, CR) off both ends.
std::string trimAsciiWhitespace(std::string_view text);
// Tabs and every Unicode space separator (space, no-break space, the
// ideographic space ...) off both ends; line breaks stay.
std::string trimBlanks(std::string_view text);
// Unicode white space, line breaks included, off both ends.
std::string trimWhitespace(std::string_view text);
// Unicode white space and punctuation off both ends.
std::string trimPunctuation(std::string_view text);
// The trims stop at a byte that is not UTF-8, so the text between is kept
// byte for byte.

// Whether `part` stands anywhere in the text, byte for byte.
bool contains(std::string_view text, std::string_view part);

// The parts with the separator between each two (empty parts included).
std::string joined(const std::vector<std::string>& parts, std::string_view separator);

// The first `count` user-perceived characters (all of the text when shorter).
std::string firstCharacters(std::string_view text, std::size_t count);
// The first `count` code points (all of the text when shorter); never splits
// a code point, may split a character made of several.
std::string firstCodePoints(std::string_view text, std::size_t count);

// The text as it is named inside a sentence (a path, a name someone gave, a
// value a refusal quotes): whole when it has at most `count` code points,
// else its start and its end around an ellipsis, `count` code points in all;
// then every control, format character (direction overrides, zero-width
// characters) and line or paragraph separator written as an escape such as
// \u202E or \u001B, and every byte that is not UTF-8 as one such as \xFF,
// so that what was given can neither act on the reader's terminal nor
// reorder or hide the sentence around it. Every sentence that quotes a value
// it was given names it so.
std::string nameInSentence(std::string_view text, std::size_t count = 80);

// --- stable names

// The system's one stable 64-bit hash of bytes (FNV-1a steps from the start
// value 1469598103934665603): image tokens, thumbnail keys, icon cache names
// and text seeds all use it, so a name made today is found again tomorrow.
std::uint64_t stableHash(std::string_view bytes);
// stableHash in lower-case hexadecimal without leading zeros.
std::string stableHashHex(std::string_view bytes);

// --- repeatable random numbers

// SplitMix64 over a 64-bit state; the same seed gives the same sequence on
// every machine. Usable with <random> and std::shuffle.
struct SeededRandom {
    using result_type = std::uint64_t;

    std::uint64_t state = 0;

    explicit SeededRandom(std::uint64_t seed) : state(seed) {}
    // stableHash of the seed's UTF-8 bytes.
    explicit SeededRandom(std::string_view seed);

    std::uint64_t next();
    // An unbiased value below n (n > 0) from 64-bit draws: multiply, take the
    // high half, draw again while the low half falls in the biased range.
    std::uint64_t below(std::uint64_t n);
    // The forward Fisher-Yates shuffle with below().
    template <class T>
    void shuffle(std::vector<T>& items) {
        for (std::size_t i = 0; i + 1 < items.size(); ++i)
            std::swap(items[i], items[i + below(items.size() - i)]);
    }

    static constexpr result_type min() { return 0; }
    static constexpr result_type max() { return std::numeric_limits<result_type>::max(); }
    result_type operator()() { return next(); }
    bool operator==(const SeededRandom&) const = default;
};

}  // namespace TextTools

// "1 app" for exactly one; otherwise the count, a space and the plural (the
// given one, else "category" -> "categories", "match" -> "matches", "app" ->
// "apps").
std::string counted(std::int64_t count, std::string_view noun,
                    std::optional<std::string_view> plural = std::nullopt);

}  // namespace stillbrook
