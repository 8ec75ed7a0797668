/*
 * Turns the raw identifiers that describe a change into English labels, and its verdict into a
 * colour. The public functions don't call one another and keep no state beyond constants built on
 * first use, so they can be called in any order. Input that matches no known value gets a
 * fallback, never an error: reshaped text for fields and tactics, "measuring" in amber for
 * verdicts, and the code itself or a plainer name for languages. Field names are matched without
 * regard to case, while tactics and verdicts must match exactly.
 */
#include "quillmere/history/ChangeText.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/model/UnicodeText.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cctype>
#include <sstream>
#include <vector>

namespace quillmere::ChangeText {

namespace {

// The last blank-separated word, or the whole text when it has none.
std::string lastWord(const std::string& text) {
    std::istringstream words(text);
    std::string word, last;
    while (words >> word) last = word;
    return last.empty() ? text : last;
}

using stillbrook::TextTools::contains;
using stillbrook::TextTools::utf8;

const icu::Locale& english() {
    static const icu::Locale en("en_US");
    return en;
}

// ICU answers a code it has no name for with the code itself.
std::optional<std::string> languageName(const std::string& code) {
    icu::UnicodeString name;
    icu::Locale(code.c_str()).getDisplayLanguage(english(), name);
    std::string text = utf8(name);
    // ICU may change the case of a code it echoes back, so the comparison ignores case; otherwise
    // the bare code would pass for a name.
    if (text.empty() || stillbrook::TextTools::asciiLower(text) == stillbrook::TextTools::asciiLower(code))
        return std::nullopt;
    return text;
}

std::optional<std::string> identifierName(const std::string& code) {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale = icu::Locale::forLanguageTag(code, status);
    // Codes that don't parse as a language tag get a second try through ICU's own, more lenient
    // locale parser.
    if (U_FAILURE(status) || locale.isBogus()) locale = icu::Locale(code.c_str());
    icu::UnicodeString name;
    locale.getDisplayName(english(), name);
    std::string text = utf8(name);
    if (text.empty() || stillbrook::TextTools::asciiLower(text) == stillbrook::TextTools::asciiLower(code))
        return std::nullopt;
    return text;
}

}  // namespace

std::string field(const std::string& raw) {
    const std::string l = stillbrook::TextTools::asciiLower(raw);
    // These substring tests look at the whole text and run before the last word is singled out, so
    // "screenshot title" is "Screenshots", not "Name".
    if (contains(l, "screenshot")) return "Screenshots";
    if (contains(l, "versionstring") || l == "appstoreversion") return "New version";
    if (contains(l, "featuregraphic")) return "Feature graphic";
    if (contains(l, "bundle")) return "App build";
    const std::string k = lastWord(l);
    static const std::vector<std::pair<const char*, const char*>> names = {
        {"keywords", "Keywords"},
        {"subtitle", "Subtitle"},
        {"name", "Name"},
        {"title", "Name"},
        {"description", "Description"},
        {"fulldescription", "Description"},
        {"shortdescription", "Short description"},
        {"promotionaltext", "Promotional text"},
        {"promo", "Promotional text"},
        {"whatsnew", "Release notes"},
        {"icon", "Icon"},
    };
    for (const auto& [key, name] : names) {
        // The whole word must be equal: a substring test would let "shortdescription" match
        // "description".
        if (k == key) return name;
    }
    // camelCase words spelled out: appStoreVersionLocalization is
    // "App store version localization".
    std::string spaced;
    // Starts again from `raw`, because the capitals that mark word boundaries are gone from `l`.
    // The cast to unsigned char matters: the character functions are undefined for negative
    // values, which bytes outside ASCII can be.
    for (char c : lastWord(raw)) {
        if (std::isupper(static_cast<unsigned char>(c)) && !spaced.empty()) spaced += ' ';
        spaced += c;
    }
    for (std::size_t i = 0; i < spaced.size(); ++i) {
        const auto c = static_cast<unsigned char>(spaced[i]);
        spaced[i] = char(i == 0 ? std::toupper(c) : std::tolower(c));
    }
    return spaced;
}

std::string tactic(const std::string& raw) {
    if (raw == "title") return "Name";
    if (raw == "new locale") return "New language";
    if (raw == "promo") return "Promotional text";
    std::string name = raw;
    if (!name.empty()) name[0] = char(std::toupper(static_cast<unsigned char>(name[0])));
    return name;
}

std::string verdict(const std::optional<std::string>& raw) {
    if (!raw) return "measuring";
    if (*raw == "worked") return "helped";
    if (*raw == "flat") return "no change";
    if (*raw == "worse") return "hurt";
    if (*raw == "no cells") return "not measured";
    if (*raw == "installs up") return "more installs (no rank data)";
    if (*raw == "installs flat") return "installs flat (no rank data)";
    return "measuring";
}

// Tests the same values as verdict(), so a new verdict has to be added to both or it shows as
// amber "measuring".
DynColor color(const std::optional<std::string>& raw) {
    if (!raw) return Vedor::amber;
    if (*raw == "worked") return Vedor::push;
    if (*raw == "flat" || *raw == "no cells" || *raw == "installs flat") return Vedor::inkSoft;
    if (*raw == "worse") return Vedor::coral;
    if (*raw == "installs up") {
        // A copy, so fading it leaves the shared colour as it was.
        DynColor faded = Vedor::push;
        faded.darkAlpha *= 0.7;
        faded.lightAlpha *= 0.7;
        return faded;
    }
    return Vedor::amber;
}

std::string locale(const std::optional<std::string>& code) {
    if (!code) return "All languages";
    std::vector<std::string> parts;
    std::string part;
    for (char c : *code) {
        if (c == '-' || c == '_') {
            if (!part.empty()) parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty()) parts.push_back(part);
    // An empty code, or one made only of separators, counts as no code.
    if (parts.empty()) return "All languages";
    const std::string language = languageName(parts.front()).value_or(*code);
    if (parts.size() == 1) return language;
    const std::string& last = parts.back();
    // A two-letter last part is taken as a region and shown as such: "pt-br" gives "Portuguese
    // (BR)". Longer ones, as in "es-419", go to ICU for a full name.
    if (last.size() == 2) {
        std::string region = last;
        std::transform(region.begin(), region.end(), region.begin(),
                       [](unsigned char c) { return char(std::toupper(c)); });
        return language + " (" + region + ")";
    }
    return identifierName(*code).value_or(language);
}

}  // namespace quillmere::ChangeText
