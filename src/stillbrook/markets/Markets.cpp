/*
 * Answers questions about storefronts and locales from tables held in memory. Markets::all()
 * builds the storefront table on first use, and byCode() indexes it with pointers into that same
 * vector. find() normalizes a code before it asks the index, and get(), name() and the region step
 * of localeFlag() all go through find(). On the locale side languageTable() supplies both the
 * codes and their names, while playForm() has a table of its own. Storefront codes are therefore
 * forgiving about case and outer blanks, whereas locale codes must match exactly.
 */
#include "stillbrook/markets/Markets.h"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <utility>

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace stillbrook {

namespace {

// Fills a Storefront by position, so the order here must follow the order of the struct's fields.
// Rows that give no more than a spend get full access, working payments and no note.
Storefront row(const char* code, const char* name, int id, std::vector<std::string> locales, double users,
               double spend, double access = 1.0, bool paymentsWork = true,
               std::optional<std::string> note = std::nullopt) {
    return Storefront{code,  name,   id,           std::move(locales), users,
                      spend, access, paymentsWork, std::move(note)};
}

// Row order is visible outside: all() and storefronts() return it, and localeFlag() falls back to
// the first row that serves a locale. Codes must be lower-case, because find() looks them up in
// that form.
std::vector<Storefront> buildTable() {
    return {
        row("us", "United States", 143441, {"en-US", "es-MX"}, 150, 1.0),
        row("gb", "United Kingdom", 143444, {"en-GB"}, 32, 0.85),
        row("ca", "Canada", 143455, {"en-CA", "fr-CA"}, 18, 0.9),
        row("au", "Australia", 143460, {"en-AU", "en-GB"}, 14, 0.95),
        row("nz", "New Zealand", 143461, {"en-AU", "en-GB"}, 3, 0.8),
        row("ie", "Ireland", 143449, {"en-GB"}, 3, 0.95),
        row("de", "Germany", 143443, {"de-DE"}, 25, 0.9),
        row("at", "Austria", 143445, {"de-DE"}, 4, 0.9),
        row("ch", "Switzerland", 143459, {"de-DE", "fr-FR", "it"}, 5, 1.2),
        row("fr", "France", 143442, {"fr-FR"}, 22, 0.8),
        row("be", "Belgium", 143446, {"nl-NL", "fr-FR"}, 5, 0.85),
        row("nl", "Netherlands", 143452, {"nl-NL"}, 8, 0.9),
        row("es", "Spain", 143454, {"es-ES"}, 15, 0.6),
        row("pt", "Portugal", 143453, {"pt-PT"}, 3.5, 0.45),
        row("it", "Italy", 143450, {"it"}, 18, 0.65),
        row("se", "Sweden", 143456, {"sv"}, 6, 0.9),
        row("no", "Norway", 143457, {"no"}, 3.5, 1.1),
        row("dk", "Denmark", 143458, {"da"}, 3.5, 1.0),
        row("fi", "Finland", 143447, {"fi"}, 2.5, 0.85),
        row("pl", "Poland", 143478, {"pl"}, 9, 0.4),
        row("cz", "Czechia", 143489, {"cs"}, 3, 0.45),
        row("sk", "Slovakia", 143496, {"sk"}, 1.5, 0.35),
        row("hu", "Hungary", 143482, {"hu"}, 2.5, 0.35),
        row("ro", "Romania", 143487, {"ro"}, 4, 0.3),
        row("bg", "Bulgaria", 143526, {"en-GB"}, 1.5, 0.25),
        row("hr", "Croatia", 143494, {"hr"}, 1.2, 0.35),
        row("gr", "Greece", 143448, {"el"}, 3, 0.35),
        row("tr", "Türkiye", 143480, {"tr"}, 12, 0.25),
        row("ru", "Russia", 143469, {"ru"}, 30, 0.3, 1.0, false,
            "Paid purchases have not worked since 2022. A Russian localization still serves Russian speakers "
            "in other storefronts."),
        row("ua", "Ukraine", 143492, {"uk", "ru"}, 6, 0.15),
        row("il", "Israel", 143491, {"he"}, 4, 0.75),
        row("sa", "Saudi Arabia", 143479, {"ar-SA"}, 12, 0.6),
        row("ae", "United Arab Emirates", 143481, {"ar-SA", "en-GB"}, 7, 0.85),
        row("eg", "Egypt", 143516, {"ar-SA"}, 6, 0.12),
        row("za", "South Africa", 143472, {"en-GB"}, 5, 0.25),
        row("in", "India", 143467, {"en-GB", "hi"}, 30, 0.08),
        row("id", "Indonesia", 143476, {"id"}, 15, 0.15),
        row("th", "Thailand", 143475, {"th"}, 12, 0.25),
        row("vn", "Vietnam", 143471, {"vi"}, 10, 0.12),
        row("my", "Malaysia", 143473, {"ms", "en-GB"}, 8, 0.3),
        row("sg", "Singapore", 143464, {"en-GB", "zh-Hans"}, 4, 1.0),
        row("ph", "Philippines", 143474, {"en-US"}, 10, 0.15),
        row("jp", "Japan", 143462, {"ja"}, 50, 0.8),
        row("kr", "South Korea", 143466, {"ko"}, 18, 0.7),
        row("cn", "China mainland", 143465, {"zh-Hans"}, 230, 0.45, 0.5),
        row("tw", "Taiwan", 143470, {"zh-Hant"}, 12, 0.6),
        row("hk", "Hong Kong", 143463, {"zh-Hant", "en-GB"}, 6, 0.85),
        row("br", "Brazil", 143503, {"pt-BR"}, 25, 0.3),
        row("mx", "Mexico", 143468, {"es-MX"}, 20, 0.3),
        row("ar", "Argentina", 143505, {"es-MX"}, 6, 0.25),
        row("cl", "Chile", 143483, {"es-MX"}, 5, 0.35),
        row("co", "Colombia", 143501, {"es-MX"}, 6, 0.2),
    };
}

const std::unordered_map<std::string, const Storefront*>& byCode() {
    static const std::unordered_map<std::string, const Storefront*> map = [] {
        std::unordered_map<std::string, const Storefront*> m;
        // The loop variable has to be a reference, since its address is stored. The pointers hold
        // because the vector behind all() is const and static and never reallocates. Should a code
        // appear twice, emplace keeps the first row.
        for (const auto& s : Markets::all()) m.emplace(s.code, &s);
        return m;
    }();
    return map;
}

// A list of pairs and not a map, because Locales::all() hands out the codes in this order. Lookups
// walk it from the start.
const std::vector<std::pair<std::string, std::string>>& languageTable() {
    static const std::vector<std::pair<std::string, std::string>> table = {
        {"ar-SA", "Arabic"},
        {"ca", "Catalan"},
        {"cs", "Czech"},
        {"da", "Danish"},
        {"de-DE", "German"},
        {"el", "Greek"},
        {"en-AU", "English (Australia)"},
        {"en-CA", "English (Canada)"},
        {"en-GB", "English (UK)"},
        {"en-US", "English (US)"},
        {"es-ES", "Spanish (Spain)"},
        {"es-MX", "Spanish (Mexico)"},
        {"fi", "Finnish"},
        {"fr-CA", "French (Canada)"},
        {"fr-FR", "French"},
        {"he", "Hebrew"},
        {"hi", "Hindi"},
        {"hr", "Croatian"},
        {"hu", "Hungarian"},
        {"id", "Indonesian"},
        {"it", "Italian"},
        {"ja", "Japanese"},
        {"ko", "Korean"},
        {"ms", "Malay"},
        {"nl-NL", "Dutch"},
        {"no", "Norwegian"},
        {"pl", "Polish"},
        {"pt-BR", "Portuguese (Brazil)"},
        {"pt-PT", "Portuguese (Portugal)"},
        {"ro", "Romanian"},
        {"ru", "Russian"},
        {"sk", "Slovak"},
        {"sv", "Swedish"},
        {"th", "Thai"},
        {"tr", "Turkish"},
        {"uk", "Ukrainian"},
        {"vi", "Vietnamese"},
        {"zh-Hans", "Chinese (Simplified)"},
        {"zh-Hant", "Chinese (Traditional)"},
    };
    return table;
}

}  // namespace

namespace Markets {

const std::vector<Storefront>& all() {
    // A function-local static is initialized once even when several threads arrive together, and
    // it can be used from other static initializers whatever their order.
    static const std::vector<Storefront> table = buildTable();
    return table;
}

std::string displayCode(std::string_view code) {
    std::string s(code);
    for (auto& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// Lower-cases, then trims, then applies the alias, and the alias needs both earlier steps: " UK "
// becomes " uk ", then "uk", then "gb".
std::string normalize(std::string_view code) {
    std::string s(code);
    // Taken as unsigned char, because a signed char would make bytes from 0x80 up negative and let
    // them pass as ASCII.
    const bool ascii = std::all_of(s.begin(), s.end(), [](unsigned char c) { return c < 0x80; });
    if (ascii) {
        std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) {
            return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c);
        });
    } else {
        // Full Unicode lower-casing, independent of the user's locale.
        icu::UnicodeString text = icu::UnicodeString::fromUTF8(s);
        text.toLower(icu::Locale::getRoot());
        // toUTF8String() appends, so the old text has to go first.
        s.clear();
        text.toUTF8String(s);
    }
    auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    size_t b = 0, e = s.size();
    while (b < e && isBlank(s[b])) ++b;
    while (e > b && isBlank(s[e - 1])) --e;
    // Input of blanks only leaves b equal to e and gives an empty string.
    s = s.substr(b, e - b);
    // Country codes only: in the locale table "uk" is Ukrainian, whose home storefront is "ua", so
    // a locale must not be sent through here.
    if (s == "uk") return "gb";
    return s;
}

// The pointer leads into the static table, so callers may keep it but do not own it.
const Storefront* find(std::string_view code) {
    const auto& map = byCode();
    auto it = map.find(normalize(code));
    return it == map.end() ? nullptr : it->second;
}

std::optional<Storefront> get(std::string_view code) {
    // Copies the whole row with its strings and locale list; find() avoids that.
    if (const Storefront* s = find(code)) return *s;
    return std::nullopt;
}

std::string name(std::string_view code) {
    if (const Storefront* s = find(code)) return s->name;
    return displayCode(code);
}

std::string localeFlag(std::string_view locale) {
    // The region is the last part, when it is two letters ("fr-CA", "zh-Hant-TW");
    // a script ("zh-Hans") or a number ("es-419") names no storefront.
    const auto dash = locale.rfind('-');
    // The difference counts the dash and what follows it, so 3 means a two-character ending:
    // "fr-CA" gives 5 - 2 = 3, "zh-Hans" gives 7 - 2 = 5 and is passed over.
    if (dash != std::string_view::npos && locale.size() - dash == 3) {
        const std::string_view region = locale.substr(dash + 1);
        const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
        if (letter(region[0]) && letter(region[1]))
            if (const Storefront* s = find(region)) return s->flag();
    }
    const Storefront* served = nullptr;
    for (const auto& s : all()) {
        if (std::find(s.locales.begin(), s.locales.end(), locale) == s.locales.end()) continue;
        // A primary match wins over an earlier row that merely serves the locale. For "it"
        // Switzerland comes first in the table and is remembered, but the loop goes on and returns
        // Italy's flag.
        if (s.primaryLocale() == locale) return s.flag();
        if (!served) served = &s;
    }
    return served ? served->flag() : std::string();
}

// Returns copies in table order, or an empty list for an unknown locale. "fr-FR" gives
// Switzerland, France and Belgium.
std::vector<Storefront> storefronts(std::string_view servedByLocale) {
    std::vector<Storefront> out;
    for (const auto& s : all()) {
        if (std::find(s.locales.begin(), s.locales.end(), servedByLocale) != s.locales.end())
            out.push_back(s);
    }
    return out;
}

double sizeScore(const Storefront& storefront) {
    return storefront.sizeScore();
}

}  // namespace Markets

namespace Locales {

const std::vector<std::string>& all() {
    // Derived from languageTable(), so a locale added there appears here and in isKnown() too; a
    // differing Google Play form still has to be added in playForm().
    static const std::vector<std::string> codes = [] {
        std::vector<std::string> v;
        for (const auto& [code, name] : languageTable()) v.push_back(code);
        return v;
    }();
    return codes;
}

std::string languageName(std::string_view code) {
    for (const auto& [c, name] : languageTable()) {
        if (c == code) return name;
    }
    return std::string(code);
}

bool isEnglish(std::string_view code) {
    return code.starts_with("en");
}

// Codes without an entry, such as "de-DE" or "en-US", come back as they are. Some forms differ in
// more than the region: "he" becomes "iw-IL" and "es-MX" becomes "es-419".
std::string playForm(const std::string& code) {
    static const std::map<std::string, std::string> table{
        {"ja", "ja-JP"},     {"ko", "ko-KR"}, {"zh-Hans", "zh-CN"}, {"zh-Hant", "zh-TW"}, {"it", "it-IT"},
        {"ru", "ru-RU"},     {"ar-SA", "ar"}, {"he", "iw-IL"},      {"tr", "tr-TR"},      {"pt-PT", "pt-PT"},
        {"sv", "sv-SE"},     {"da", "da-DK"}, {"fi", "fi-FI"},      {"no", "no-NO"},      {"pl", "pl-PL"},
        {"es-MX", "es-419"}, {"cs", "cs-CZ"}, {"el", "el-GR"},      {"hu", "hu-HU"},      {"id", "id"},
        {"ms", "ms"},        {"th", "th"},    {"uk", "uk"},         {"vi", "vi"},         {"ro", "ro"},
        {"sk", "sk"},        {"hr", "hr"},    {"ca", "ca"},         {"hi", "hi-IN"},      {"nl-NL", "nl-NL"},
    };
    auto it = table.find(code);
    return it != table.end() ? it->second : code;
}

bool isKnown(std::string_view code) {
    // Accepts either spelling by converting each known code in turn: "ja" matches directly,
    // "ja-JP" through playForm("ja"), and "JA" not at all.
    for (const auto& known : all())
        if (known == code || playForm(known) == code) return true;
    return false;
}

}  // namespace Locales

}  // namespace stillbrook
