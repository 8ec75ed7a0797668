/*
 * Decides whether a caption carries a phrase by reducing both to one plain form and comparing
 * those. fold strips markup, lower-cases, evens out character widths, folds case and accents, and
 * leaves words parted by single spaces. contains relies on that shape: it looks for whole words,
 * or for a run of characters in scripts written without word gaps. carried applies it to a caption
 * and subline together. Text and phrase must both pass through fold, or equal words could differ.
 */
#include <algorithm>
#include <mutex>

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "stillbrook/captions/CaptionPhrases.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/model/UnicodeText.h"
#include "stillbrook/templates/ComposerEngine.h"

namespace stillbrook::CaptionTagger {

namespace {

bool isWidthForm(UChar32 c) {
    return c == 0x3000 || (c >= 0xFF00 && c <= 0xFFEF);
}

// Full-width and half-width forms to their ordinary forms, nothing else:
// only runs of those forms pass through compatibility composition, so that
// half-width kana keep their voicing marks.
icu::UnicodeString foldWidths(const icu::UnicodeString& text) {
    UErrorCode status = U_ZERO_ERROR;
    // ICU owns the normalizer instances and shares them, so they are not deleted here or below.
    const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(status);
    if (U_FAILURE(status)) return text;
    icu::UnicodeString out;
    icu::UnicodeString run;
    auto flush = [&] {
        if (run.isEmpty()) return;
        UErrorCode st = U_ZERO_ERROR;
        icu::UnicodeString done = nfkc->normalize(run, st);
        out += U_SUCCESS(st) ? done : run;
        run.remove();
    };
    for (int32_t i = 0; i < text.length();) {
        UChar32 c = text.char32At(i);
        if (isWidthForm(c)) {
            run.append(c);
        } else {
            flush();
            out.append(c);
        }
        i += U16_LENGTH(c);
    }
    // A run that reaches the end of the text has no ordinary character after it to flush it.
    flush();
    return out;
}

// Case folded and every non-spacing mark of the canonical decomposition
// dropped, recomposed.
icu::UnicodeString foldCaseAndMarks(const icu::UnicodeString& text) {
    icu::UnicodeString folded(text);
    // Full case folding goes further than lower-casing: "Straße" becomes "strasse".
    folded.foldCase();
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    // ICU calls do nothing once the status holds a failure, so this one test covers both
    // instances.
    if (U_FAILURE(status)) return folded;
    icu::UnicodeString decomposed = nfd->normalize(folded, status);
    if (U_FAILURE(status)) return folded;
    icu::UnicodeString kept;
    for (int32_t i = 0; i < decomposed.length();) {
        UChar32 c = decomposed.char32At(i);
        // After decomposition an accent is a character of its own, so "é" loses it and stays "e".
        // Spacing marks are kept.
        if (u_charType(c) != U_NON_SPACING_MARK) kept.append(c);
        i += U16_LENGTH(c);
    }
    icu::UnicodeString composed = nfc->normalize(kept, status);
    return U_SUCCESS(status) ? composed : kept;
}

// Letters (marks with them) and numbers stay; anything else splits words.
bool isWordPart(UChar32 c) {
    return (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
}

bool runsTogether(std::string_view locale, const icu::UnicodeString& phrase) {
    std::string language = ComposerEngine::language(locale);
    if (language == "ja" || language == "zh" || language == "ko") return true;
    for (int32_t i = 0; i < phrase.length();) {
        UChar32 c = phrase.char32At(i);
        // One kana, ideograph or Hangul syllable is enough, so a Japanese phrase matches by
        // characters even under an English locale.
        if ((c >= 0x3040 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF)) return true;
        i += U16_LENGTH(c);
    }
    return false;
}

std::string withoutSpaces(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
    return text;
}

}  // namespace

std::string fold(std::string_view text) {
    std::string lowered;
    {
        // Markup goes first, because a marker inside a word would otherwise split it in two.
        icu::UnicodeString u = icu::UnicodeString::fromUTF8(ComposerEngine::plainText(text));
        u.toLower(icu::Locale::getRoot());
        lowered = TextTools::fixDottedI(TextTools::utf8(u));
    }
    icu::UnicodeString u = foldWidths(icu::UnicodeString::fromUTF8(lowered));
    // White space first becomes single spaces; what is left of the text after
    // folding is split into words at every other character anyway.
    u = foldCaseAndMarks(u);
    std::string out;
    bool pendingSpace = false;
    for (int32_t i = 0; i < u.length();) {
        UChar32 c = u.char32At(i);
        i += U16_LENGTH(c);
        if (!isWordPart(c)) {
            // The space is only noted here and written before the next word, so none appears at
            // either end: " 500+ Workouts!" gives "500 workouts".
            pendingSpace = !out.empty();
            continue;
        }
        if (pendingSpace) out += ' ';
        pendingSpace = false;
        icu::UnicodeString one;
        one.append(c);
        one.toUTF8String(out);
    }
    return out;
}

bool contains(std::string_view text, std::string_view phrase, std::string_view locale) {
    std::string p = fold(phrase);
    // A phrase of nothing but punctuation folds to nothing, and an empty search would match any
    // text.
    if (p.empty()) return false;
    std::string t = fold(text);
    if (runsTogether(locale, icu::UnicodeString::fromUTF8(p))) {
        return withoutSpaces(t).find(withoutSpaces(p)) != std::string::npos;
    }
    // The added spaces force whole words: "plan" is found in "plan your week" but not in
    // "planner".
    if ((" " + t + " ").find(" " + p + " ") != std::string::npos) return true;
    // Only a phrase of several words can be written as a compound. "Schlaf Tracker" matches the
    // word "Schlaftracker", but the single word does not match the two apart.
    if (p.find(' ') == std::string::npos) return false;
    std::string compound = withoutSpaces(p);
    std::size_t start = 0;
    while (start <= t.size()) {
        std::size_t end = t.find(' ', start);
        if (end == std::string::npos) end = t.size();
        if (t.compare(start, end - start, compound) == 0) return true;
        start = end + 1;
    }
    return false;
}

std::optional<std::string> carried(const std::vector<std::string>& phrases, std::string_view caption,
                                   std::string_view subline, std::string_view locale) {
    std::string text = ComposerEngine::plainText(caption) + " \u00B7 " + std::string(subline);
    // The order of the phrases is their priority: the first match is returned, not the longest or
    // the earliest in the text.
    for (const auto& phrase : phrases) {
        if (contains(text, phrase, locale)) return phrase;
    }
    return std::nullopt;
}

}  // namespace stillbrook::CaptionTagger
