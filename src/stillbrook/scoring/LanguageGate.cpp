/*
 * Picks out the words of a keyword field that do not fit the locale's language and turns them into
 * warnings. gates asks foreignWords for groups of such words and writes one message per group.
 * foreignWords splits the field, finds each word's main script with script and compares it with
 * the set from ownScripts. A word in an accepted script can still be reported in Ukrainian and
 * Russian locales, where letters, a word list and endings tell the two apart. The only state is a
 * few constant tables, each built on first use.
 */
#include "stillbrook/scoring/LanguageGate.h"

#include <algorithm>
#include <array>

#include <unicode/uchar.h>

#include "stillbrook/audit/Gate.h"
#include "stillbrook/audit/ListingFields.h"
#include "stillbrook/markets/Markets.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/scoring/private/Chars.h"

namespace stillbrook::LanguageGate {

namespace {

bool within(char32_t c, char32_t lo, char32_t hi) {
    return c >= lo && c <= hi;
}

// Maps a code point to a script by block. The Latin range also spans signs such as "[" and "×", so
// the caller has to drop non-letters first, as script does. A code point outside these ranges
// gives nothing and then counts for no script.
std::optional<Script> scriptOf(char32_t c) {
    if (within(c, 0x41, 0x24F) || within(c, 0x1E00, 0x1EFF)) return Script::latin;
    if (within(c, 0x400, 0x52F)) return Script::cyrillic;
    if (within(c, 0x370, 0x3FF) || within(c, 0x1F00, 0x1FFF)) return Script::greek;
    if (within(c, 0x600, 0x6FF) || within(c, 0x750, 0x77F) || within(c, 0xFB50, 0xFDFF) ||
        within(c, 0xFE70, 0xFEFF)) {
        return Script::arabic;
    }
    if (within(c, 0x590, 0x5FF)) return Script::hebrew;
    // Half-width katakana (FF66 to FF9F) counts as kana too.
    if (within(c, 0x3040, 0x30FF) || within(c, 0x31F0, 0x31FF) || within(c, 0xFF66, 0xFF9F))
        return Script::kana;
    if (within(c, 0x4E00, 0x9FFF) || within(c, 0x3400, 0x4DBF)) return Script::han;
    if (within(c, 0xAC00, 0xD7AF) || within(c, 0x1100, 0x11FF) || within(c, 0x3130, 0x318F))
        return Script::hangul;
    if (within(c, 0xE00, 0xE7F)) return Script::thai;
    if (within(c, 0x900, 0x97F)) return Script::devanagari;
    return std::nullopt;
}

std::string languageOf(std::string_view locale) {
    // Without a dash, find returns npos and substr keeps the whole string, so "ja" stays "ja"
    // while "pt-BR" becomes "pt".
    const auto dash = locale.find('-');
    return scoring_detail::lowerCased(locale.substr(0, dash));
}

// Whether any character of the word, compared by canonical equivalence, is
// one of the letters.
bool holdsLetter(std::string_view word, const std::set<std::string, std::less<>>& letters) {
    for (std::string_view ch : scoring_detail::characters(word)) {
        // The letter tables hold precomposed forms such as U+0451, so the character is composed
        // before the lookup.
        if (letters.contains(scoring_detail::nfc(ch))) return true;
    }
    return false;
}

}  // namespace

// Matched against the full locale string, case included, so "en-AU" is still examined. The
// transparent comparator lets a string_view be looked up without building a string.
const std::set<std::string, std::less<>>& exemptLocales() {
    static const std::set<std::string, std::less<>> locales{"en-GB"};
    return locales;
}

const std::set<std::string, std::less<>>& russianOnly() {
    static const std::set<std::string, std::less<>> letters{"\u044B", "\u044D", "\u044A", "\u0451"};
    return letters;
}

const std::set<std::string, std::less<>>& ukrainianOnly() {
    static const std::set<std::string, std::less<>> letters{"\u0456", "\u0457", "\u0454", "\u0491"};
    return letters;
}

// Entries are lower case and looksRussian does not fold case, so its callers must pass lower-case
// words, as foreignWords does.
const std::set<std::string, std::less<>>& russianStoplist() {
    static const std::set<std::string, std::less<>> words{
        "календарь", "счетчик",  "пить",       "бросить",  "бросать",  "курить",      "привычка",
        "привычки",  "здоровье", "жизнь",      "дней",     "сколько",  "когда",       "или",
        "что",       "как",      "алкоголизм", "пьянство", "похмелье", "зависимость", "трезвость"};
    return words;
}

const std::vector<std::string>& russianEndings() {
    static const std::vector<std::string> endings{"ость", "ание", "ение", "арь"};
    return endings;
}

std::string_view label(Script script) {
    switch (script) {
        case Script::latin:
            return "";
        case Script::cyrillic:
            return "Cyrillic";
        case Script::greek:
            return "Greek";
        case Script::arabic:
            return "Arabic";
        case Script::hebrew:
            return "Hebrew";
        case Script::han:
            return "Chinese";
        case Script::kana:
            return "Japanese";
        case Script::hangul:
            return "Korean";
        case Script::thai:
            return "Thai";
        case Script::devanagari:
            return "Hindi";
    }
    // Reached only for a value outside the enum. The switch has no default, so compilers can warn
    // when a new script lacks a label.
    return "";
}

std::optional<Script> script(std::string_view word) {
    // Indexed by the enum's numeric value, so the size must grow along with Script.
    std::array<int, 10> counts{};
    for (char32_t c : scoring_detail::scalars(word)) {
        // Digits and punctuation carry no vote. In "iphoneкейс" Latin wins by 6 letters to 4, so
        // foreignWords leaves the word alone.
        if (!u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC)) continue;
        if (auto s = scriptOf(c)) ++counts[static_cast<std::size_t>(*s)];
    }
    // Ties go to the script declared first, so the answer depends on the word only.
    std::optional<Script> best;
    int most = 0;
    for (std::size_t k = 0; k < counts.size(); ++k) {
        if (counts[k] > most) {
            most = counts[k];
            best = static_cast<Script>(k);
        }
    }
    return best;
}

// Scripts a word may use without being reported. Nothing comes back only when the locale has no
// language part. A language not named here counts as Latin, so a Cyrillic word under "de-DE" is
// reported.
std::optional<std::set<Script>> ownScripts(std::string_view locale) {
    const std::string language = languageOf(locale);
    if (language.empty()) return std::nullopt;
    for (std::string_view code : {"ru", "uk", "bg", "kk", "sr", "mk", "be"}) {
        if (language == code) return std::set<Script>{Script::cyrillic};
    }
    if (language == "el") return std::set<Script>{Script::greek};
    if (language == "ar" || language == "fa" || language == "ur") return std::set<Script>{Script::arabic};
    if (language == "he") return std::set<Script>{Script::hebrew};
    if (language == "ja") return std::set<Script>{Script::kana, Script::han};
    if (language == "zh") return std::set<Script>{Script::han};
    if (language == "ko") return std::set<Script>{Script::hangul, Script::han};
    if (language == "th") return std::set<Script>{Script::thai};
    if (language == "hi" || language == "mr") return std::set<Script>{Script::devanagari};
    return std::set<Script>{Script::latin};
}

bool looksRussian(std::string_view word) {
    if (holdsLetter(word, russianOnly())) return true;
    // Composing first lets "дней" match the list even when its last letter arrives as two code
    // points.
    const std::string text = scoring_detail::nfc(word);
    if (russianStoplist().contains(text)) return true;
    const auto chars = scoring_detail::characters(text);
    for (const std::string& ending : russianEndings()) {
        const std::size_t n = scoring_detail::charCount(ending);
        // At least two characters must stand before the ending. "гость" has 5 and the ending
        // "ость" has 4, so 5 <= 5 skips it, while "словарь" (7 against 3 for "арь") goes on to the
        // comparison.
        if (chars.size() <= n + 1) continue;
        // The ending must be the word's last n characters, not just its last bytes.
        std::string tail;
        for (std::size_t k = chars.size() - n; k < chars.size(); ++k) tail += chars[k];
        if (tail == ending) return true;
    }
    return false;
}

bool looksUkrainian(std::string_view word) {
    return holdsLetter(word, ukrainianOnly());
}

std::vector<ForeignWords> foreignWords(std::string_view locale, std::string_view keywords) {
    std::vector<ForeignWords> out;
    if (exemptLocales().contains(locale)) return out;
    const auto own = ownScripts(locale);
    if (!own) return out;
    const std::string language = languageOf(locale);
    // Groups words by label, in the order in which labels first turn up. The first spelling of a
    // word is the one kept.
    auto add = [&out](std::string_view label, const std::string& word) {
        auto it =
            std::find_if(out.begin(), out.end(), [&](const ForeignWords& e) { return e.language == label; });
        if (it == out.end()) {
            out.push_back(ForeignWords{std::string(label), {word}});
            return;
        }
        // A word already listed in another canonical form is the same word.
        const std::string same = scoring_detail::nfc(word);
        const bool listed = std::any_of(it->words.begin(), it->words.end(),
                                        [&](const std::string& w) { return scoring_detail::nfc(w) == same; });
        if (!listed) it->words.push_back(word);
    };
    for (const std::string& entry : TextTools::keywordField(keywords)) {
        std::size_t start = 0;
        // Splits the entry at spaces. Doubled spaces give empty pieces, which the end > start test
        // drops, and after the last word start becomes size + 1, which ends the loop.
        while (start <= entry.size()) {
            std::size_t end = entry.find(' ', start);
            if (end == std::string::npos) end = entry.size();
            if (end > start) {
                // Lower case is needed for the Russian word list and endings, and it merges words
                // that differ only in case.
                const std::string word =
                    scoring_detail::lowerCased(std::string_view(entry).substr(start, end - start));
                const auto s = script(word);
                if (s && *s != Script::latin) {
                    if (!own->contains(*s)) {
                        add(label(*s), word);
                    } else if (language == "uk" && looksRussian(word)) {
                        add("Russian", word);
                    } else if (language == "ru" && looksUkrainian(word)) {
                        add("Ukrainian", word);
                    }
                }
            }
            start = end + 1;
        }
    }
    return out;
}

// Gives one "warn" gate per label, with that label's words joined by commas, and an empty list
// when nothing foreign was found.
std::vector<Gate> gates(std::string_view locale, const ListingFields& f) {
    std::vector<Gate> out;
    const std::string name = Locales::languageName(locale);
    for (const auto& entry : foreignWords(locale, f.keywords)) {
        std::string words;
        for (const auto& w : entry.words) {
            if (!words.empty()) words += ", ";
            words += w;
        }
        out.push_back(Gate{"warn", std::string(locale) + ": " + entry.language + " words in the " + name +
                                       " keyword field: " + words + ". Use " + name + " words."});
    }
    return out;
}

}  // namespace stillbrook::LanguageGate
