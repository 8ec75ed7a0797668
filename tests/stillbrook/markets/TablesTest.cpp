#include <gtest/gtest.h>

#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "stillbrook/markets/CheckSpeed.h"
#include "stillbrook/markets/Markets.h"

// Every fact of the storefront table, the locale names and the check-speed
// presets, row by row: other areas compute scores, prompts and request pacing
// from these numbers, so one wrong digit is a wrong answer somewhere else.

using namespace stillbrook;

namespace {

struct Row {
    std::string code;
    std::string name;
    int storefrontId;
    std::vector<std::string> locales;
    double iphoneUsersM;
    double spend;
    double access;
    bool paymentsWork;
};

const std::vector<Row>& expectedRows() {
    static const std::vector<Row> rows = {
        {"us", "United States", 143441, {"en-US", "es-MX"}, 150, 1.0, 1.0, true},
        {"gb", "United Kingdom", 143444, {"en-GB"}, 32, 0.85, 1.0, true},
        {"ca", "Canada", 143455, {"en-CA", "fr-CA"}, 18, 0.9, 1.0, true},
        {"au", "Australia", 143460, {"en-AU", "en-GB"}, 14, 0.95, 1.0, true},
        {"nz", "New Zealand", 143461, {"en-AU", "en-GB"}, 3, 0.8, 1.0, true},
        {"ie", "Ireland", 143449, {"en-GB"}, 3, 0.95, 1.0, true},
        {"de", "Germany", 143443, {"de-DE"}, 25, 0.9, 1.0, true},
        {"at", "Austria", 143445, {"de-DE"}, 4, 0.9, 1.0, true},
        {"ch", "Switzerland", 143459, {"de-DE", "fr-FR", "it"}, 5, 1.2, 1.0, true},
        {"fr", "France", 143442, {"fr-FR"}, 22, 0.8, 1.0, true},
        {"be", "Belgium", 143446, {"nl-NL", "fr-FR"}, 5, 0.85, 1.0, true},
        {"nl", "Netherlands", 143452, {"nl-NL"}, 8, 0.9, 1.0, true},
        {"es", "Spain", 143454, {"es-ES"}, 15, 0.6, 1.0, true},
        {"pt", "Portugal", 143453, {"pt-PT"}, 3.5, 0.45, 1.0, true},
        {"it", "Italy", 143450, {"it"}, 18, 0.65, 1.0, true},
        {"se", "Sweden", 143456, {"sv"}, 6, 0.9, 1.0, true},
        {"no", "Norway", 143457, {"no"}, 3.5, 1.1, 1.0, true},
        {"dk", "Denmark", 143458, {"da"}, 3.5, 1.0, 1.0, true},
        {"fi", "Finland", 143447, {"fi"}, 2.5, 0.85, 1.0, true},
        {"pl", "Poland", 143478, {"pl"}, 9, 0.4, 1.0, true},
        {"cz", "Czechia", 143489, {"cs"}, 3, 0.45, 1.0, true},
        {"sk", "Slovakia", 143496, {"sk"}, 1.5, 0.35, 1.0, true},
        {"hu", "Hungary", 143482, {"hu"}, 2.5, 0.35, 1.0, true},
        {"ro", "Romania", 143487, {"ro"}, 4, 0.3, 1.0, true},
        {"bg", "Bulgaria", 143526, {"en-GB"}, 1.5, 0.25, 1.0, true},
        {"hr", "Croatia", 143494, {"hr"}, 1.2, 0.35, 1.0, true},
        {"gr", "Greece", 143448, {"el"}, 3, 0.35, 1.0, true},
        {"tr", "Türkiye", 143480, {"tr"}, 12, 0.25, 1.0, true},
        {"ru", "Russia", 143469, {"ru"}, 30, 0.3, 1.0, false},
        {"ua", "Ukraine", 143492, {"uk", "ru"}, 6, 0.15, 1.0, true},
        {"il", "Israel", 143491, {"he"}, 4, 0.75, 1.0, true},
        {"sa", "Saudi Arabia", 143479, {"ar-SA"}, 12, 0.6, 1.0, true},
        {"ae", "United Arab Emirates", 143481, {"ar-SA", "en-GB"}, 7, 0.85, 1.0, true},
        {"eg", "Egypt", 143516, {"ar-SA"}, 6, 0.12, 1.0, true},
        {"za", "South Africa", 143472, {"en-GB"}, 5, 0.25, 1.0, true},
        {"in", "India", 143467, {"en-GB", "hi"}, 30, 0.08, 1.0, true},
        {"id", "Indonesia", 143476, {"id"}, 15, 0.15, 1.0, true},
        {"th", "Thailand", 143475, {"th"}, 12, 0.25, 1.0, true},
        {"vn", "Vietnam", 143471, {"vi"}, 10, 0.12, 1.0, true},
        {"my", "Malaysia", 143473, {"ms", "en-GB"}, 8, 0.3, 1.0, true},
        {"sg", "Singapore", 143464, {"en-GB", "zh-Hans"}, 4, 1.0, 1.0, true},
        {"ph", "Philippines", 143474, {"en-US"}, 10, 0.15, 1.0, true},
        {"jp", "Japan", 143462, {"ja"}, 50, 0.8, 1.0, true},
        {"kr", "South Korea", 143466, {"ko"}, 18, 0.7, 1.0, true},
        {"cn", "China mainland", 143465, {"zh-Hans"}, 230, 0.45, 0.5, true},
        {"tw", "Taiwan", 143470, {"zh-Hant"}, 12, 0.6, 1.0, true},
        {"hk", "Hong Kong", 143463, {"zh-Hant", "en-GB"}, 6, 0.85, 1.0, true},
        {"br", "Brazil", 143503, {"pt-BR"}, 25, 0.3, 1.0, true},
        {"mx", "Mexico", 143468, {"es-MX"}, 20, 0.3, 1.0, true},
        {"ar", "Argentina", 143505, {"es-MX"}, 6, 0.25, 1.0, true},
        {"cl", "Chile", 143483, {"es-MX"}, 5, 0.35, 1.0, true},
        {"co", "Colombia", 143501, {"es-MX"}, 6, 0.2, 1.0, true},
    };
    return rows;
}

}  // namespace

TEST(MarketsTable, EveryRowExactlyInOrder) {
    const auto& rows = expectedRows();
    const auto& all = Markets::all();
    ASSERT_EQ(rows.size(), 52u);
    ASSERT_EQ(all.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& want = rows[i];
        const Storefront& got = all[i];
        EXPECT_EQ(got.code, want.code) << i;
        EXPECT_EQ(got.name, want.name) << want.code;
        EXPECT_EQ(got.storefrontId, want.storefrontId) << want.code;
        EXPECT_EQ(got.locales, want.locales) << want.code;
        EXPECT_EQ(got.iphoneUsersM, want.iphoneUsersM) << want.code;
        EXPECT_EQ(got.spend, want.spend) << want.code;
        EXPECT_EQ(got.access, want.access) << want.code;
        EXPECT_EQ(got.paymentsWork, want.paymentsWork) << want.code;
        EXPECT_EQ(got.paymentsNote.has_value(), want.code == "ru") << want.code;
        EXPECT_EQ(got.id(), want.code);
        EXPECT_EQ(got.primaryLocale(), want.locales.front()) << want.code;
        EXPECT_EQ(got.isEnglish(), want.locales.front().starts_with("en")) << want.code;
        EXPECT_EQ(got.frontHeader(), std::to_string(want.storefrontId) + "-1,29") << want.code;
        EXPECT_EQ(got.languageName(), Locales::languageName(want.locales.front())) << want.code;
        // Lookups by any spelling of the code find this very row.
        std::string upper = want.code;
        for (auto& c : upper) c = static_cast<char>(c - 'a' + 'A');
        EXPECT_EQ(Markets::get(" " + upper + "\t"), got) << want.code;
        EXPECT_EQ(Markets::find(want.code), &got) << want.code;
    }
}

TEST(MarketsTable, EnglishStorefronts) {
    std::vector<std::string> english;
    for (const auto& s : Markets::all())
        if (s.isEnglish()) english.push_back(s.code);
    EXPECT_EQ(english,
              (std::vector<std::string>{"us", "gb", "ca", "au", "nz", "ie", "bg", "za", "in", "sg", "ph"}));
}

TEST(MarketsTable, FlagsAreRegionalIndicatorPairs) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"us", "\U0001F1FA\U0001F1F8"}, {"gb", "\U0001F1EC\U0001F1E7"}, {"jp", "\U0001F1EF\U0001F1F5"},
        {"cn", "\U0001F1E8\U0001F1F3"}, {"co", "\U0001F1E8\U0001F1F4"},
    };
    for (const auto& [code, flag] : cases) EXPECT_EQ(Markets::get(code)->flag(), flag) << code;
    std::unordered_set<std::string> flags;
    for (const auto& s : Markets::all()) {
        EXPECT_EQ(s.flag().size(), 8u) << s.code;  // two four-byte scalars
        flags.insert(s.flag());
    }
    EXPECT_EQ(flags.size(), 52u);
}

TEST(LocalesTable, AllThirtyNineNamesInOrder) {
    const std::vector<std::pair<std::string, std::string>> names = {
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
    ASSERT_EQ(Locales::all().size(), names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(Locales::all()[i], names[i].first) << i;
        EXPECT_EQ(Locales::languageName(names[i].first), names[i].second) << names[i].first;
    }
    // Exact codes only: other spellings come back unchanged.
    for (const char* code : {"de", "EN-US", "en-us", "zh-hans", "pt", "", "en_GB"})
        EXPECT_EQ(Locales::languageName(code), code);
    // Every storefront's locale is one of the 39.
    for (const auto& s : Markets::all())
        for (const auto& l : s.locales) EXPECT_NE(Locales::languageName(l), l) << s.code << " " << l;
}

TEST(CheckSpeedTable, EveryPreset) {
    struct Preset {
        CheckSpeed speed;
        const char* raw;
        const char* label;
        double api, web, hint, play;
    };
    const std::vector<Preset> presets = {
        {CheckSpeed::gentle, "gentle", "Gentle", 5.0, 2.5, 2.0, 6.0},
        {CheckSpeed::normal, "normal", "Normal", 3.5, 1.5, 1.2, 4.5},
        {CheckSpeed::fast, "fast", "Fast", 3.0, 1.0, 1.0, 3.5},
    };
    ASSERT_EQ(CheckSpeeds::allCases.size(), presets.size());
    for (size_t i = 0; i < presets.size(); ++i) {
        const Preset& p = presets[i];
        EXPECT_EQ(CheckSpeeds::allCases[i], p.speed) << i;
        EXPECT_EQ(toRaw(p.speed), p.raw);
        EXPECT_EQ(checkSpeedFromRaw(p.raw), p.speed);
        EXPECT_EQ(CheckSpeeds::label(p.speed), p.label);
        EXPECT_EQ(CheckSpeeds::apiInterval(p.speed), p.api) << p.raw;
        EXPECT_EQ(CheckSpeeds::webInterval(p.speed), p.web) << p.raw;
        EXPECT_EQ(CheckSpeeds::hintInterval(p.speed), p.hint) << p.raw;
        EXPECT_EQ(CheckSpeeds::playInterval(p.speed), p.play) << p.raw;
    }
    for (const char* raw : {"", "Gentle", "FAST", " normal", "normal ", "slow"})
        EXPECT_FALSE(checkSpeedFromRaw(raw)) << raw;
}
