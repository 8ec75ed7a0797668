#include "stillbrook/model/TextTools.h"
#include "stillbrook/model/UnicodeText.h"

#include <fmt/format.h>
#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uscript.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>
#include <cstdio>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <memory>

namespace stillbrook {
namespace TextTools {

icu::UnicodeString unicode(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string utf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

namespace {

// ---------------------------------------------------------------------------
// Unicode helpers

bool isAscii(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

char asciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
char asciiUpper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
bool isAsciiAlnum(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

const icu::Normalizer2& nfc() {
    static const icu::Normalizer2* instance = [] {
        UErrorCode status = U_ZERO_ERROR;
        return icu::Normalizer2::getNFCInstance(status);
    }();
    return *instance;
}

const icu::Normalizer2& nfkd() {
    static const icu::Normalizer2* instance = [] {
        UErrorCode status = U_ZERO_ERROR;
        return icu::Normalizer2::getNFKDInstance(status);
    }();
    return *instance;
}

// The text in normalisation form C (ASCII text already is).
std::string nfcText(std::string_view s) {
    if (isAscii(s)) return std::string(s);
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString out = nfc().normalize(unicode(s), status);
    if (U_FAILURE(status)) return std::string(s);
    return utf8(out);
}

// Canonical equivalence of two texts.
bool sameText(std::string_view a, std::string_view b) {
    if (a == b) return true;
    if (isAscii(a) && isAscii(b)) return false;
    return nfcText(a) == nfcText(b);
}

// One character-boundary iterator per thread: building one is costly.
icu::BreakIterator* characterBreaks() {
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> it(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status)) it.reset();
        return it;
    }();
    return iterator.get();
}

// Calls f(start, end) for every user-perceived character of u.
template <typename F>
void forEachCharacter(const icu::UnicodeString& u, F&& f) {
    icu::BreakIterator* it = characterBreaks();
    if (!it) {
        for (int32_t i = 0; i < u.length();) {
            int32_t next = u.moveIndex32(i, 1);
            f(i, next);
            i = next;
        }
        return;
    }
    it->setText(u);
    int32_t start = it->first();
    for (int32_t end = it->next(); end != icu::BreakIterator::DONE; start = end, end = it->next())
        f(start, end);
    // Leave no pointer into u behind.
    it->setText(icu::UnicodeString());
}

void lowerDefault(icu::UnicodeString& u) {
    u.toLower(icu::Locale::getRoot());
}

// "i" + U+0307 -> "i", only when the text holds U+0307 at all. Every dot
// that follows an "i" goes, not only the first: lowering "İ" + U+0307 gives
// "i" + U+0307 + U+0307, and a single replacement left "i" + U+0307 behind,
// which the next pass shortened again, so a stored phrase did not equal its
// own normal form.
void fixDottedIInPlace(icu::UnicodeString& u) {
    if (u.indexOf(static_cast<char16_t>(0x0307)) < 0) return;
    icu::UnicodeString out;
    bool afterI = false;
    for (int32_t i = 0; i < u.length(); ++i) {
        char16_t c = u.charAt(i);
        if (c == 0x0307 && afterI) continue;
        afterI = c == u'i';
        out.append(c);
    }
    u = std::move(out);
}

// Every character whose compatibility decomposition is tagged wide or narrow
// becomes the character it stands for.
void widthFold(icu::UnicodeString& u) {
    bool any = false;
    for (int32_t i = 0; i < u.length(); i = u.moveIndex32(i, 1)) {
        UChar32 c = u.char32At(i);
        if (c < 0x3000) continue;
        int type = u_getIntPropertyValue(c, UCHAR_DECOMPOSITION_TYPE);
        if (type == U_DT_WIDE || type == U_DT_NARROW) {
            any = true;
            break;
        }
    }
    if (!any) return;
    icu::UnicodeString out;
    for (int32_t i = 0; i < u.length(); i = u.moveIndex32(i, 1)) {
        UChar32 c = u.char32At(i);
        int type = c < 0x3000 ? U_DT_NONE : u_getIntPropertyValue(c, UCHAR_DECOMPOSITION_TYPE);
        icu::UnicodeString mapped;
        if ((type == U_DT_WIDE || type == U_DT_NARROW) && nfkd().getDecomposition(c, mapped))
            out.append(mapped);
        else
            out.append(c);
    }
    u = out;
}

void caseFold(icu::UnicodeString& u, bool turkic) {
    u.foldCase(turkic ? U_FOLD_CASE_EXCLUDE_SPECIAL_I : U_FOLD_CASE_DEFAULT);
}

// Whether a character starting with c joins a space before it into one
// character (a combining mark, a spacing mark, a zero-width joiner).
bool attachesToSpace(UChar32 c) {
    auto kind = u_getIntPropertyValue(c, UCHAR_GRAPHEME_CLUSTER_BREAK);
    return kind == U_GCB_EXTEND || kind == U_GCB_ZWJ || kind == U_GCB_SPACING_MARK;
}

// Pieces between white-space characters (a character whose first code point
// is White_Space), empty pieces dropped, joined by single spaces; controls
// that are not white space dropped.
//
// A piece after the first that starts with lone marks (their base was a line
// break) drops them: joined after a space they would become one white-space
// character with it, and a second pass would then drop them and the space, so
// the form would not be stable ("x\n\u0301" would give "x \u0301", then "x").
std::string collapseSpaces(const icu::UnicodeString& u) {
    icu::UnicodeString out;
    bool pendingSpace = false;
    forEachCharacter(u, [&](int32_t start, int32_t end) {
        UChar32 first = u.char32At(start);
        if (u_hasBinaryProperty(first, UCHAR_WHITE_SPACE)) {
            if (!out.isEmpty()) pendingSpace = true;
            return;
        }
        // Other controls and DEL draw nothing, or move a terminal's cursor.
        if (first < 0x20 || (first >= 0x7F && first <= 0x9F)) return;
        if (pendingSpace && attachesToSpace(first)) return;
        if (pendingSpace) out.append(static_cast<char16_t>(u' '));
        pendingSpace = false;
        out.append(u, start, end - start);
    });
    return utf8(out);
}

std::string collapseAsciiSpaces(std::string_view s, bool lower) {
    std::string out;
    out.reserve(s.size());
    bool pendingSpace = false;
    for (char c : s) {
        if (isAsciiWhitespace(c)) {
            if (!out.empty()) pendingSpace = true;
            continue;
        }
        // Other controls and DEL draw nothing, or move a terminal's cursor.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) continue;
        if (pendingSpace) out.push_back(' ');
        pendingSpace = false;
        out.push_back(lower ? asciiLower(c) : c);
    }
    return out;
}

// Trims tabs and Unicode space separators (not line breaks) from both ends.
std::string_view trimHorizontal(std::string_view s) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(s.data());
    int32_t begin = 0, end = static_cast<int32_t>(s.size());
    while (begin < end) {
        int32_t next = begin;
        UChar32 c;
        U8_NEXT(bytes, next, end, c);
        if (!isBlank(char32_t(c))) break;
        begin = next;
    }
    while (end > begin) {
        int32_t prev = end;
        UChar32 c;
        U8_PREV(bytes, begin, prev, c);
        if (!isBlank(char32_t(c))) break;
        end = prev;
    }
    return s.substr(begin, end - begin);
}

bool endsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool isCJKCodePoint(UChar32 c) {
    return (c >= 0x1100 && c <= 0x11FF) || (c >= 0x3040 && c <= 0x30FF) || (c >= 0x3130 && c <= 0x318F) ||
           (c >= 0x31F0 && c <= 0x31FF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
           (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF66 && c <= 0xFF9F) ||
           (c >= 0x20000 && c <= 0x2FA1F);
}

std::int64_t utf16Count(std::string_view s) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(s.data());
    int32_t i = 0, n = static_cast<int32_t>(s.size());
    std::int64_t count = 0;
    while (i < n) {
        UChar32 c;
        U8_NEXT(bytes, i, n, c);
        count += (c >= 0x10000) ? 2 : 1;  // an ill-formed sequence stands as one U+FFFD
    }
    return count;
}

// Whether a code point is never seen and never part of a word's spelling:
// zero-width spaces, the word joiner, the byte-order mark, the soft hyphen,
// the direction marks and controls, the Hangul fillers that stand alone.
// The joiners (U+200C, U+200D) spell words in some scripts and emoji
// sequences, and variation selectors and tags choose a glyph: they stay
// inside a phrase.
bool isInvisibleFormat(UChar32 c) {
    if (!u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT)) return false;
    if (c == 0x200C || c == 0x200D || c == 0x034F) return false;
    if (u_hasBinaryProperty(c, UCHAR_VARIATION_SELECTOR)) return false;
    if (c >= 0xE0020 && c <= 0xE007F) return false;  // tags of emoji flags
    if (c == 0x115F || c == 0x1160) return false;    // fillers inside conjoining Hangul
    return true;
}

// C0 and C1 controls and DEL.
bool isControl(UChar32 c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

bool isJoiner(UChar32 c) {
    return c == 0x200C || c == 0x200D;
}

bool isTag(UChar32 c) {
    return c >= 0xE0020 && c <= 0xE007F;
}

// What an emoji ZWJ sequence joins: a pictograph, and what may end one
// before the joiner (a skin tone, the emoji presentation selector, the end
// of a tag sequence).
bool endsEmoji(UChar32 c) {
    return u_hasBinaryProperty(c, UCHAR_EXTENDED_PICTOGRAPHIC) || (c >= 0x1F3FB && c <= 0x1F3FF) ||
           c == 0xFE0F || c == 0xE007F;
}

// Scripts whose letters a joiner or non-joiner shapes (Arabic, Persian, the
// Indic scripts ...): there a joiner between two letters is part of the
// spelling. Between Latin, Greek, Cyrillic or CJK letters it only makes a
// second text that looks like the first.
bool joinsLetters(UChar32 before, UChar32 after) {
    UErrorCode status = U_ZERO_ERROR;
    const UScriptCode a = uscript_getScript(before, &status);
    const UScriptCode b = uscript_getScript(after, &status);
    if (U_FAILURE(status)) return false;
    const UScriptCode script = a == USCRIPT_INHERITED ? b : a;
    if (b != script && b != USCRIPT_INHERITED) return false;
    switch (script) {
        case USCRIPT_COMMON:
        case USCRIPT_INHERITED:
        case USCRIPT_LATIN:
        case USCRIPT_GREEK:
        case USCRIPT_CYRILLIC:
        case USCRIPT_ARMENIAN:
        case USCRIPT_HAN:
        case USCRIPT_HIRAGANA:
        case USCRIPT_KATAKANA:
        case USCRIPT_HANGUL:
        case USCRIPT_BOPOMOFO:
            return false;
        default:
            return true;
    }
}

// Keeps joiners and tag characters only inside what they build: a joiner
// between two emoji (a ZWJ sequence) or two letters of a script it shapes,
// tags as one whole tag sequence after an emoji (the flags of England,
// Scotland, Wales). Every other one draws nothing and would make a text
// that looks like another.
icu::UnicodeString keepJoinersAndTagsInPlace(const icu::UnicodeString& kept) {
    icu::UnicodeString out;
    for (int32_t i = 0; i < kept.length(); i = kept.moveIndex32(i, 1)) {
        UChar32 c = kept.char32At(i);
        if (isTag(c)) {
            int32_t end = i;
            while (end < kept.length() && isTag(kept.char32At(end))) end = kept.moveIndex32(end, 1);
            const int32_t last = kept.moveIndex32(end, -1);
            const bool afterEmoji = out.length() > 0 && u_hasBinaryProperty(out.char32At(out.length() - 1),
                                                                            UCHAR_EXTENDED_PICTOGRAPHIC);
            // Tag specs, then the cancel tag that ends the sequence.
            if (afterEmoji && last > i && kept.char32At(last) == 0xE007F) out.append(kept, i, end - i);
            i = last;
            continue;
        }
        if (isJoiner(c)) {
            int32_t end = i;
            while (end < kept.length() && isJoiner(kept.char32At(end))) end = kept.moveIndex32(end, 1);
            if (out.length() > 0 && end < kept.length()) {
                const UChar32 before = out.char32At(out.length() - 1);
                const UChar32 after = kept.char32At(end);
                const bool emoji = c == 0x200D && end == kept.moveIndex32(i, 1) && endsEmoji(before) &&
                                   u_hasBinaryProperty(after, UCHAR_EXTENDED_PICTOGRAPHIC);
                if (emoji || joinsLetters(before, after)) out.append(kept, i, end - i);
            }
            i = kept.moveIndex32(end, -1);
            continue;
        }
        out.append(c);
    }
    return out;
}

// Drops every control that is not white space (white space is collapsed
// after), every invisible format character, and the joiners and tags that
// build nothing.
void dropInvisible(icu::UnicodeString& u) {
    bool any = false;
    for (int32_t i = 0; i < u.length() && !any; i = u.moveIndex32(i, 1)) {
        UChar32 c = u.char32At(i);
        any = isInvisibleFormat(c) || isJoiner(c) || isTag(c) || isControl(c);
    }
    if (!any) return;
    icu::UnicodeString kept;
    for (int32_t i = 0; i < u.length(); i = u.moveIndex32(i, 1)) {
        UChar32 c = u.char32At(i);
        if (isInvisibleFormat(c)) continue;
        if (isControl(c) && !u_hasBinaryProperty(c, UCHAR_WHITE_SPACE)) continue;
        kept.append(c);
    }
    u = keepJoinersAndTagsInPlace(kept);
}

// The lower-cased text with the dotted-i repair, as words() and norm() start.
icu::UnicodeString lowered(std::string_view text) {
    icu::UnicodeString u = unicode(text);
    lowerDefault(u);
    fixDottedIInPlace(u);
    return u;
}

// The shared form of nameHasExact: lower-cased, repaired, case- and
// width-folded, repaired again, white space collapsed.
std::string exactForm(std::string_view text) {
    if (isAscii(text)) return collapseAsciiSpaces(text, true);
    icu::UnicodeString u = lowered(text);
    caseFold(u, false);
    widthFold(u);
    fixDottedIInPlace(u);
    return collapseSpaces(u);
}

// The pieces of a text between commas, empty ones included.
std::vector<std::string_view> splitAtCommas(std::string_view s) {
    std::vector<std::string_view> pieces;
    size_t pos = 0;
    while (pos <= s.size()) {
        size_t comma = s.find(',', pos);
        if (comma == std::string_view::npos) comma = s.size();
        pieces.push_back(s.substr(pos, comma - pos));
        pos = comma + 1;
    }
    return pieces;
}

std::string languageOf(std::string_view locale) {
    size_t pos = 0;
    while (pos <= locale.size()) {
        size_t cut = locale.find_first_of("-_", pos);
        if (cut == std::string_view::npos) cut = locale.size();
        if (cut > pos) {
            std::string_view part = locale.substr(pos, cut - pos);
            if (isAscii(part)) {
                std::string out(part);
                for (char& c : out) c = asciiLower(c);
                return out;
            }
            icu::UnicodeString u = unicode(part);
            lowerDefault(u);
            return utf8(u);
        }
        pos = cut + 1;
    }
    return {};
}

}  // namespace

// ---------------------------------------------------------------------------
// Word sets

WordSet::WordSet(std::initializer_list<std::string_view> words) {
    for (std::string_view w : words) words_.insert(nfcText(w));
}

bool WordSet::contains(std::string_view word) const {
    if (isAscii(word)) return words_.find(word) != words_.end();
    return words_.find(std::string_view(nfcText(word))) != words_.end();
}

const WordSet& fillers() {
    static const WordSet set{"app", "apps",   "free",    "best", "the", "a",  "an",   "for", "top", "my",
                             "ios", "iphone", "android", "and",  "&",   "of", "with", "to",  "in"};
    return set;
}

const std::map<std::string, WordSet, std::less<>>& functionWords() {
    static const std::map<std::string, WordSet, std::less<>> table = [] {
        std::map<std::string, WordSet, std::less<>> t;
        t.emplace("fr", WordSet{"de",  "la",    "le",  "les", "des", "du",  "et", "en",   "pour",
                                "un",  "une",   "à",   "au",  "aux", "d",   "l",  "avec", "sans",
                                "vos", "votre", "ton", "ta",  "tes", "mon", "ma", "mes"});
        t.emplace("de", WordSet{"der",  "die",   "das",  "und",   "für",  "mit", "von",  "zu",
                                "im",   "in",    "den",  "dem",   "des",  "ein", "eine", "einen",
                                "dein", "deine", "mein", "meine", "ohne", "zum", "zur"});
        t.emplace("es", WordSet{"de", "la", "el", "los", "las", "y", "para", "con", "en", "un", "una", "del",
                                "al", "tu", "tus", "mi", "mis", "sin"});
        t.emplace("it", WordSet{"di", "il",  "la",  "le",    "lo", "gli", "e",   "per", "con", "in",
                                "un", "una", "del", "della", "al", "tuo", "tua", "mio", "mia", "senza"});
        t.emplace("pt", WordSet{"de",  "da", "do", "das", "dos", "e",   "para", "com", "em",    "um",
                                "uma", "o",  "a",  "os",  "as",  "seu", "sua",  "meu", "minha", "sem"});
        t.emplace("nl", WordSet{"de", "het", "een", "en", "voor", "met", "van", "in", "op", "je", "jouw",
                                "mijn", "zonder"});
        t.emplace("sv", WordSet{"och", "för", "med", "en", "ett", "i", "på", "av", "din", "ditt", "min",
                                "mitt", "utan"});
        t.emplace("da", WordSet{"og", "for", "med", "en", "et", "i", "på", "af", "din", "dit", "min", "mit",
                                "uden"});
        t.emplace("nb", WordSet{"og", "for", "med", "en", "et", "i", "på", "av", "din", "ditt", "min", "mitt",
                                "uten"});
        t.emplace("no", WordSet{"og", "for", "med", "en", "et", "i", "på", "av", "din", "ditt", "min", "mitt",
                                "uten"});
        t.emplace("pl", WordSet{"i", "w", "z", "na", "do", "dla", "bez", "od", "o", "twój", "twoja", "mój",
                                "moja"});
        return t;
    }();
    return table;
}

// ---------------------------------------------------------------------------
// Splitting and normalising

std::vector<std::string> words(std::string_view text) {
    std::vector<std::string> out;
    auto finish = [&out](std::string& word) {
        size_t b = word.find_first_not_of('\'');
        if (b != std::string::npos) {
            size_t e = word.find_last_not_of('\'');
            out.push_back(word.substr(b, e - b + 1));
        }
        word.clear();
    };
    if (isAscii(text)) {
        // Each run of letters, digits and apostrophes, its apostrophes at
        // either end dropped, lowered in place: result lists of a board are
        // split by the hundred thousand.
        auto inWord = [](char c) { return isAsciiAlnum(c) || c == '\''; };
        std::size_t i = 0;
        while (i < text.size()) {
            while (i < text.size() && !inWord(text[i])) ++i;
            std::size_t start = i;
            while (i < text.size() && inWord(text[i])) ++i;
            std::size_t end = i;
            while (start < end && text[start] == '\'') ++start;
            while (end > start && text[end - 1] == '\'') --end;
            if (start == end) continue;
            std::string& word = out.emplace_back(text.substr(start, end - start));
            for (char& c : word) c = asciiLower(c);
        }
        return out;
    }
    icu::UnicodeString u = lowered(text);
    icu::UnicodeString word;
    auto flush = [&] {
        if (word.isEmpty()) return;
        std::string w = utf8(word);
        word.remove();
        finish(w);
    };
    forEachCharacter(u, [&](int32_t start, int32_t end) {
        UChar32 first = u.char32At(start);
        if ((first == '\'' && end - start == 1) || u_hasBinaryProperty(first, UCHAR_ALPHABETIC) ||
            u_getIntPropertyValue(first, UCHAR_NUMERIC_TYPE) != U_NT_NONE) {
            word.append(u, start, end - start);
            return;
        }
        bool onlyMarks = true;
        for (int32_t i = start; i < end; i = u.moveIndex32(i, 1)) {
            int8_t type = u_charType(u.char32At(i));
            if (type != U_NON_SPACING_MARK && type != U_COMBINING_SPACING_MARK) {
                onlyMarks = false;
                break;
            }
        }
        if (onlyMarks) {
            if (!word.isEmpty()) word.append(u, start, end - start);
            return;
        }
        flush();
    });
    flush();
    return out;
}

namespace {

// Symbols that are drawn as an empty cell: the Braille blank (a symbol by its
// class, yet a pattern of no dots) and the musical null notehead pass for a
// space wherever they stand.
bool drawsBlank(UChar32 c) {
    return c == 0x2800 || c == 0x1D159;
}

bool isVisibleCodePoint(UChar32 c) {
    if (u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT) || drawsBlank(c)) return false;
    const std::int32_t mask = U_GC_L_MASK | U_GC_N_MASK | U_GC_P_MASK | U_GC_S_MASK;
    return (U_GET_GC_MASK(c) & mask) != 0;
}

// The text without the characters at either end that hold nothing one can
// see (white space, blank symbols, lone marks, invisible characters): a name
// or phrase with an invisible tail is the same text as without it.
std::string trimBlankEnds(const std::string& text) {
    if (text.empty()) return text;
    if (isAscii(text)) {
        const auto blank = [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7F; };
        std::size_t b = 0, e = text.size();
        while (b < e && blank(text[b])) ++b;
        while (e > b && blank(text[e - 1])) --e;
        return text.substr(b, e - b);
    }
    icu::UnicodeString u = unicode(text);
    int32_t first = -1, last = -1;
    forEachCharacter(u, [&](int32_t start, int32_t end) {
        for (int32_t i = start; i < end; i = u.moveIndex32(i, 1)) {
            if (!isVisibleCodePoint(u.char32At(i))) continue;
            if (first < 0) first = start;
            last = end;
            return;
        }
    });
    if (first < 0) return {};
    if (first == 0 && last == u.length()) return text;
    return utf8(u.tempSubStringBetween(first, last));
}

std::string normNonAscii(std::string_view text);

}  // namespace

std::string fixDottedI(std::string_view text) {
    constexpr std::string_view dot = "\xCC\x87";  // U+0307
    if (text.find(dot) == std::string_view::npos) return std::string(text);
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    while (true) {
        size_t hit = text.find("i\xCC\x87", pos);
        if (hit == std::string_view::npos) break;
        out.append(text.substr(pos, hit - pos));
        out.push_back('i');
        pos = hit + 3;
        // Every dot after the i goes, as in the repair of the normal forms.
        while (text.substr(pos, dot.size()) == dot) pos += dot.size();
    }
    out.append(text.substr(pos));
    return out;
}

std::string norm(std::string_view text) {
    if (isAscii(text)) return collapseAsciiSpaces(text, true);
    return trimBlankEnds(normNonAscii(text));
}

namespace {

std::string normNonAscii(std::string_view text) {
    icu::UnicodeString u = lowered(text);
    dropInvisible(u);
    widthFold(u);
    // A full-width "i" becomes "i" only here, and may carry the dot too.
    fixDottedIInPlace(u);
    // One visible phrase typed with composed or decomposed accents (as some
    // keyboards and file systems give it) is one text.
    UErrorCode status = U_ZERO_ERROR;
    if (nfc().quickCheck(u, status) != UNORM_YES) {
        icu::UnicodeString composed = nfc().normalize(u, status);
        if (U_SUCCESS(status)) u = std::move(composed);
    }
    return collapseSpaces(u);
}

}  // namespace

bool hasVisible(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) > 0x20 && static_cast<unsigned char>(c) < 0x7F) return true;
    if (isAscii(text)) return false;
    icu::UnicodeString u = unicode(text);
    for (int32_t i = 0; i < u.length(); i = u.moveIndex32(i, 1))
        if (isVisibleCodePoint(u.char32At(i))) return true;
    return false;
}

std::string cleanText(std::string_view text, bool multiline) {
    // Most names are plain ASCII without a control or a space at either end.
    if (isAscii(text)) {
        const bool clean = std::none_of(text.begin(), text.end(), [&](char c) {
            const auto b = static_cast<unsigned char>(c);
            return (b < 0x20 && !(multiline && (c == '\t' || c == '\n' || c == '\r'))) || b == 0x7F;
        });
        if (clean && (text.empty() || (text.front() != ' ' && text.back() != ' '))) return std::string(text);
    }
    icu::UnicodeString u = unicode(text);
    icu::UnicodeString kept;
    for (int32_t i = 0; i < u.length(); i = u.moveIndex32(i, 1)) {
        UChar32 c = u.char32At(i);
        if (!isControl(c)) {
            kept.append(c);
        } else if (multiline && (c == '\t' || c == '\n' || c == '\r')) {
            kept.append(c);
        } else if (multiline && (c == 0x0B || c == 0x0C || c == 0x85)) {
            kept.append(static_cast<char16_t>(u'\n'));
        } else if (u_hasBinaryProperty(c, UCHAR_WHITE_SPACE)) {
            // One line: a tab or a line break parts words as a space does.
            kept.append(static_cast<char16_t>(u' '));
        }
    }
    return trimBlankEnds(utf8(keepJoinersAndTagsInPlace(kept)));
}

std::optional<std::string> phrase(std::string_view text) {
    std::string n = norm(text);
    if (!hasVisible(n)) return std::nullopt;
    return n;
}

std::string matchKey(std::string_view text, std::optional<std::string_view> language) {
    // Plain ASCII lowers, folds and collapses the same in every language but
    // Turkish and Azerbaijani, where only the capital I differs; this is
    // called for every autocomplete hint of a check run.
    if (isAscii(text) && (!language || text.find('I') == std::string_view::npos))
        return collapseAsciiSpaces(text, true);
    icu::UnicodeString u = unicode(text);
    bool turkic = false;
    if (language) {
        std::string id(*language);
        for (char& c : id)
            if (c == '-') c = '_';
        icu::Locale locale(id.c_str());
        std::string lang = locale.getLanguage();
        turkic = lang == "tr" || lang == "az";
        u.toLower(locale);
    } else {
        lowerDefault(u);
    }
    fixDottedIInPlace(u);
    caseFold(u, turkic);
    widthFold(u);
    fixDottedIInPlace(u);
    return collapseSpaces(u);
}

std::vector<std::string> keywordField(std::optional<std::string_view> field) {
    std::vector<std::string> out;
    if (!field) return out;
    for (std::string_view piece : splitAtCommas(*field)) {
        std::string_view term = trimHorizontal(piece);
        if (!term.empty()) out.emplace_back(term);
    }
    return out;
}

std::string cleanKeywordField(std::string_view field) {
    std::vector<std::string> kept;
    std::unordered_set<std::string> seen;
    for (const std::string& term : keywordField(field)) {
        // Width folding makes a full-width comma a comma: it then separates
        // terms as in the field. Pieces of only white space (a line break
        // between two commas) have no normal form and are left out.
        const std::string normed = norm(term);
        for (std::string_view piece : splitAtCommas(normed)) {
            std::string n = norm(piece);
            // A term of nothing one can see would be published as a keyword
            // no one can type.
            if (!hasVisible(n)) continue;
            if (seen.insert(nfcText(n)).second) kept.push_back(std::move(n));
        }
    }
    std::string out;
    for (size_t i = 0; i < kept.size(); ++i) {
        if (i) out.push_back(',');
        out += kept[i];
    }
    return out;
}

// ---------------------------------------------------------------------------
// Stemming and coverage

std::string stem(std::string_view word, bool english) {
    if (!english) return std::string(word);
    std::int64_t length = graphemeCount(word);
    if (length >= 5 && endsWith(word, "ies")) return std::string(word.substr(0, word.size() - 3)) + "y";
    if (length >= 4 &&
        (endsWith(word, "ches") || endsWith(word, "shes") || endsWith(word, "xes") || endsWith(word, "sses")))
        return std::string(word.substr(0, word.size() - 2));
    if (length < 4) return std::string(word);
    if (!endsWith(word, "s")) return std::string(word);
    if (endsWith(word, "ss") || endsWith(word, "us") || endsWith(word, "is")) return std::string(word);
    return std::string(word.substr(0, word.size() - 1));
}

namespace {

RelevanceProbe::Wanted wantedOf(std::string_view phrase, bool english) {
    RelevanceProbe::Wanted wanted;
    for (std::string& w : words(phrase))
        if (!fillers().contains(w)) wanted.words.push_back(std::move(w));
    for (const auto& w : wanted.words) wanted.cjk = wanted.cjk || isCJK(w);
    if (!wanted.cjk)
        for (const auto& w : wanted.words) wanted.keys.push_back(nfcText(stem(w, english)));
    return wanted;
}

bool coversWanted(const std::vector<std::string>& listingWords, const RelevanceProbe::Wanted& wanted,
                  bool english) {
    if (wanted.words.empty()) return false;
    if (wanted.cjk) {
        std::string joined;
        for (size_t i = 0; i < listingWords.size(); ++i) {
            if (i) joined.push_back(' ');
            joined += listingWords[i];
        }
        joined = nfcText(joined);
        for (const auto& w : wanted.words) {
            if (isCJK(w)) {
                if (joined.find(nfcText(w)) == std::string::npos) return false;
            } else {
                bool found = false;
                for (const auto& lw : listingWords) {
                    if (sameText(lw, w)) {
                        found = true;
                        break;
                    }
                }
                if (!found) return false;
            }
        }
        return true;
    }

    // A listing holds a few dozen words and a phrase a few: each listing
    // word is compared as it comes, and the rest are skipped once every
    // wanted word is found.
    std::vector<char> found(wanted.keys.size(), 0);
    std::size_t left = wanted.keys.size();
    for (const auto& lw : listingWords) {
        if (left == 0) break;
        const std::string key = nfcText(stem(lw, english));
        for (std::size_t i = 0; i < wanted.keys.size(); ++i) {
            if (!found[i] && wanted.keys[i] == key) {
                found[i] = 1;
                --left;
            }
        }
    }
    return left == 0;
}

}  // namespace

bool covers(const std::vector<std::string>& listingWords, std::string_view phrase, bool english) {
    return coversWanted(listingWords, wantedOf(phrase, english), english);
}

bool has(const std::vector<std::string>& listingWords, std::string_view word, bool english) {
    if (isCJK(word)) {
        std::string probe = nfcText(word);
        for (const auto& lw : listingWords)
            if (nfcText(lw).find(probe) != std::string::npos) return true;
        return false;
    }
    std::string target = stem(word, english);
    for (const auto& lw : listingWords)
        if (sameText(stem(lw, english), target)) return true;
    return false;
}

bool isRelevant(std::string_view name, std::optional<std::string_view> subtitle, std::string_view phrase) {
    return RelevanceProbe(phrase).matches(name, subtitle);
}

RelevanceProbe::RelevanceProbe(std::string_view phrase) : wanted_(wantedOf(phrase, true)) {}

bool RelevanceProbe::matches(std::string_view name, std::optional<std::string_view> subtitle) const {
    if (wanted_.words.empty()) return false;
    std::string text(name);
    text.push_back(' ');
    if (subtitle) text.append(*subtitle);
    return coversWanted(words(text), wanted_, true);
}

bool nameHasExact(std::string_view name, std::string_view phrase) {
    std::string n = exactForm(name);
    std::string p = exactForm(phrase);
    if (isCJK(p)) {
        std::erase(n, ' ');
        std::erase(p, ' ');
    }
    if (p.empty()) return false;
    if (!isAscii(n) || !isAscii(p)) {
        n = nfcText(n);
        p = nfcText(p);
    }
    return n.find(p) != std::string::npos;
}

bool isFiller(std::string_view word, std::string_view locale) {
    if (fillers().contains(word)) return true;
    const auto& table = functionWords();
    auto it = table.find(languageOf(locale));
    return it != table.end() && it->second.contains(word);
}

bool isCJK(std::string_view text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    int32_t i = 0, n = static_cast<int32_t>(text.size());
    while (i < n) {
        if (bytes[i] < 0x80) {
            ++i;
            continue;
        }
        UChar32 c;
        U8_NEXT(bytes, i, n, c);
        if (isCJKCodePoint(c)) return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Counts and lengths

std::string compactCount(std::int64_t n) {
    double d = static_cast<double>(n);
    if (n < 1000) return std::to_string(n);
    if (n < 10000) return fmt::format("{:.1f}K", d / 1000.0);
    if (n < 1000000) return fmt::format("{:.0f}K", d / 1000.0);
    if (n < 10000000) return fmt::format("{:.1f}M", d / 1000000.0);
    return fmt::format("{:.0f}M", d / 1000000.0);
}

std::string ratingsText(std::int64_t n) {
    return compactCount(n) + (n == 1 ? " rating" : " ratings");
}

std::int64_t parseCount(std::optional<std::string_view> text) {
    if (!text) return 0;
    std::string_view trimmed = trimHorizontal(*text);
    std::string s;
    if (isAscii(trimmed)) {
        s.assign(trimmed);
        for (char& c : s) c = asciiUpper(c);
    } else {
        icu::UnicodeString u = unicode(trimmed);
        u.toUpper(icu::Locale::getRoot());
        s = utf8(u);
    }
    if (s.empty()) return 0;
    std::erase(s, ',');
    double multiplier = 1;
    if (!s.empty() && s.back() == 'K') {
        multiplier = 1e3;
    } else if (!s.empty() && s.back() == 'M') {
        multiplier = 1e6;
    } else if (!s.empty() && s.back() == 'B') {
        multiplier = 1e9;
    }
    if (multiplier != 1) s.pop_back();

    // A decimal number, an optional sign first; read without the process
    // locale, so a German desktop still reads "1.5" as one and a half.
    std::string_view digits = s;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty() || digits.front() == '+' || digits.front() == '-') return 0;
    double number = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (ec != std::errc() || end != digits.data() + digits.size()) return 0;
    if (negative) number = -number;

    double product = multiplier * number;
    if (std::isnan(product)) return 0;
    // Beyond the 64-bit range the count saturates.
    if (product >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
    if (product <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(product);
}

std::int64_t graphemeCount(std::string_view text) {
    if (isAscii(text)) {
        std::int64_t count = static_cast<std::int64_t>(text.size());
        for (size_t i = 1; i < text.size(); ++i)
            if (text[i - 1] == '\r' && text[i] == '\n') --count;  // CR LF is one character
        return count;
    }
    icu::UnicodeString u = unicode(text);
    std::int64_t count = 0;
    forEachCharacter(u, [&count](int32_t, int32_t) { ++count; });
    return count;
}

std::int64_t limitCount(std::string_view text) {
    return std::max(graphemeCount(text), utf16Count(text));
}

std::int64_t charCount(std::string_view text) {
    return limitCount(text);
}

bool countsDiffer(std::string_view text) {
    return graphemeCount(text) != utf16Count(text);
}

// ---------------------------------------------------------------------------
// Seeded generator

std::uint64_t SeededRandom::below(std::uint64_t n) {
    const std::uint64_t threshold = (0 - n) % n;  // (2^64 - n) mod n
    while (true) {
        const unsigned __int128 product = static_cast<unsigned __int128>(next()) * n;
        if (static_cast<std::uint64_t>(product) >= threshold)
            return static_cast<std::uint64_t>(product >> 64);
    }
}

std::uint64_t stableHash(std::string_view bytes) {
    std::uint64_t hash = 1469598103934665603ULL;
    for (char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ULL;
    }
    return hash;
}

std::string stableHashHex(std::string_view bytes) {
    char hex[17];
    std::snprintf(hex, sizeof hex, "%llx", static_cast<unsigned long long>(stableHash(bytes)));
    return hex;
}

SeededRandom::SeededRandom(std::string_view seed) : state(TextTools::stableHash(seed)) {}

std::uint64_t SeededRandom::next() {
    state += 0x9E3779B97F4A7C15ULL;
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// ---------------------------------------------------------------------------
// Small text tools

std::string asciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = asciiLower(c);
    return out;
}

std::string asciiUpper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = asciiUpper(c);
    return out;
}

std::string unicodeLower(std::string_view text) {
    if (isAscii(text)) return asciiLower(text);
    icu::UnicodeString u = unicode(text);
    u.toLower(icu::Locale::getRoot());
    return utf8(u);
}

std::string unicodeUpper(std::string_view text) {
    if (isAscii(text)) return asciiUpper(text);
    icu::UnicodeString u = unicode(text);
    u.toUpper(icu::Locale::getRoot());
    return utf8(u);
}

namespace {

std::string trimBytes(std::string_view text, std::string_view dropped) {
    const auto first = text.find_first_not_of(dropped);
    if (first == std::string_view::npos) return {};
    return std::string(text.substr(first, text.find_last_not_of(dropped) - first + 1));
}

// Drops code points that `drop` accepts from both ends, reading the UTF-8 in
// place; a byte that is not UTF-8 ends the trim on its side.
template <typename Drop>
std::string trimCodePoints(std::string_view text, Drop drop) {
    if (text.size() > std::size_t(INT32_MAX)) return std::string(text);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    std::int32_t start = 0, end = std::int32_t(text.size());
    while (start < end) {
        std::int32_t at = start;
        UChar32 c;
        U8_NEXT(bytes, at, end, c);
        if (c < 0 || !drop(c)) break;
        start = at;
    }
    while (end > start) {
        std::int32_t at = end;
        UChar32 c;
        U8_PREV(bytes, start, at, c);
        if (c < 0 || !drop(c)) break;
        end = at;
    }
    return std::string(text.substr(std::size_t(start), std::size_t(end - start)));
}

}  // namespace

std::string trimChars(std::string_view text, std::string_view chars) {
    return trimBytes(text, chars);
}

std::string trimSpaces(std::string_view text) {
    return trimBytes(text, " \t");
}

std::string trimAsciiWhitespace(std::string_view text) {
    return trimBytes(text, " \t\n\v\f\r");
}

bool isWhitespace(char32_t c) {
    return u_isUWhiteSpace(UChar32(c)) != 0;
}

bool isBlank(char32_t c) {
    return u_isblank(UChar32(c)) != 0;
}

std::string trimBlanks(std::string_view text) {
    return trimCodePoints(text, [](UChar32 c) { return isBlank(char32_t(c)); });
}

std::string trimWhitespace(std::string_view text) {
    return trimCodePoints(text, [](UChar32 c) { return isWhitespace(char32_t(c)); });
}

std::string trimPunctuation(std::string_view text) {
    return trimCodePoints(text, [](UChar32 c) { return isWhitespace(char32_t(c)) || u_ispunct(c); });
}

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out += separator;
        out += parts[i];
    }
    return out;
}

std::string firstCharacters(std::string_view text, std::size_t count) {
    if (count == 0) return {};
    if (isAscii(text) && text.find('\r') == std::string_view::npos)
        return std::string(text.substr(0, std::min(count, text.size())));
    const icu::UnicodeString u = unicode(text);
    std::size_t seen = 0;
    int32_t cut = u.length();
    bool cutFound = false;
    forEachCharacter(u, [&](int32_t, int32_t end) {
        if (cutFound) return;
        if (++seen == count) {
            cut = end;
            cutFound = true;
        }
    });
    if (!cutFound) return std::string(text);
    return utf8(u.tempSubString(0, cut));
}

std::string firstCodePoints(std::string_view text, std::size_t count) {
    if (text.size() > std::size_t(INT32_MAX)) return std::string(text);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const std::int32_t length = std::int32_t(text.size());
    std::int32_t at = 0;
    for (std::size_t n = 0; n < count && at < length; ++n) U8_FWD_1(bytes, at, length);
    return std::string(text.substr(0, std::size_t(at)));
}

namespace {

// Whether a reader must never get the code point raw inside a sentence: a
// control (line breaks and tabs included), a format character (direction
// overrides and isolates, zero-width characters, the soft hyphen, tags) or
// a line or paragraph separator. A terminal acts on them, a screen reader
// reads the sentence around them in another order, or they hide.
bool hiddenInSentence(UChar32 c) {
    switch (u_charType(c)) {
        case U_CONTROL_CHAR:
        case U_FORMAT_CHAR:
        case U_LINE_SEPARATOR:
        case U_PARAGRAPH_SEPARATOR:
            return true;
        default:
            return false;
    }
}

// The text with every hidden code point written as an escape (\u202E,
// \U000E0041) and every byte that is not UTF-8 as \xFF.
std::string escapedInSentence(std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const std::int32_t length = std::int32_t(text.size());
    std::string out;
    out.reserve(text.size());
    for (std::int32_t at = 0; at < length;) {
        const std::int32_t start = at;
        UChar32 c = 0;
        U8_NEXT(bytes, at, length, c);
        if (c < 0) {
            for (std::int32_t i = start; i < at; ++i) out += fmt::format("\\x{:02X}", bytes[i]);
        } else if (hiddenInSentence(c)) {
            out += c > 0xFFFF ? fmt::format("\\U{:08X}", std::uint32_t(c))
                              : fmt::format("\\u{:04X}", std::uint32_t(c));
        } else {
            out.append(text.substr(std::size_t(start), std::size_t(at - start)));
        }
    }
    return out;
}

}  // namespace

std::string nameInSentence(std::string_view text, std::size_t count) {
    if (text.size() > std::size_t(INT32_MAX)) return escapedInSentence(firstCodePoints(text, count));
    if (count < 3) return escapedInSentence(firstCodePoints(text, count));
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const std::int32_t length = std::int32_t(text.size());
    std::int32_t points = 0;
    for (std::int32_t at = 0; at < length && std::size_t(points) <= count; ++points)
        U8_FWD_1(bytes, at, length);
    if (std::size_t(points) <= count) return escapedInSentence(text);
    // Half before the ellipsis, the rest after it: a path keeps its start
    // and its file name.
    const std::size_t head = (count - 1) / 2;
    std::int32_t tailStart = length;
    for (std::size_t n = 0; n < count - 1 - head && tailStart > 0; ++n) U8_BACK_1(bytes, 0, tailStart);
    return escapedInSentence(firstCodePoints(text, head)) + "\u2026" +
           escapedInSentence(text.substr(std::size_t(tailStart)));
}

}  // namespace TextTools

std::string counted(std::int64_t count, std::string_view noun, std::optional<std::string_view> plural) {
    if (count == 1) return "1 " + std::string(noun);
    if (plural) return std::to_string(count) + " " + std::string(*plural);
    std::string base(noun);
    auto ends = [&](std::string_view suffix) {
        return base.size() >= suffix.size() &&
               base.compare(base.size() - suffix.size(), suffix.size(), suffix) == 0;
    };
    std::string word;
    if (base.size() >= 2 && base.back() == 'y' &&
        std::string_view("aeiou").find(base[base.size() - 2]) == std::string_view::npos)
        word = base.substr(0, base.size() - 1) + "ies";
    else if (ends("s") || ends("sh") || ends("ch"))
        word = base + "es";
    else
        word = base + "s";
    return std::to_string(count) + " " + word;
}

}  // namespace stillbrook
