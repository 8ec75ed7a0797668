// The audit record: the field lengths and limits, the words
// the store indexes, the reach split and the Markdown report.
#include <gtest/gtest.h>

#include "stillbrook/audit/Audit.h"

using namespace stillbrook;

namespace {

// Only phrase, demand and rank vary between tests. The fixed market, source and difficulty
// reappear in the table rows of the report test, so changing them here breaks that text.
PhraseMeasure measure(const std::string& phrase, std::optional<int> demand,
                      std::optional<int> rank = std::nullopt) {
    return PhraseMeasure{phrase, "us", rank, demand, "autocomplete", 40, "2026-12-01"};
}

Audit withMeasures(std::vector<PhraseMeasure> list, std::string mainLocale = "en-US") {
    Audit a;
    a.mainLocale = std::move(mainLocale);
    // Keyed by phrase: a phrase given twice would keep only its last measure.
    for (auto& m : list) a.measures[m.phrase] = m;
    return a;
}

ListingFields fields(std::string name, std::string subtitle, std::string keywords) {
    return ListingFields{std::move(name), std::move(subtitle), std::move(keywords), std::nullopt,
                         std::nullopt};
}

TEST(AuditRecord, LengthsAndLimits) {
    struct Case {
        ListingFields f;
        std::vector<std::string> over;
    };
    // Each of the two code points needs a surrogate pair. Lengths count UTF-16 units, so 28
    // letters plus the flag make 32 and exceed 30, although a reader sees 29 characters.
    const std::string flag = "\U0001F1E9\U0001F1EA";  // one grapheme, four UTF-16 units
    std::vector<Case> cases{
        {fields(std::string(30, 'a'), "", std::string(100, 'k')), {}},
        {fields(std::string(31, 'a'), std::string(31, 's'), std::string(101, 'k')),
         {"name", "subtitle", "keywords"}},
        {fields(std::string(28, 'a') + flag, "", ""), {"name"}},
    };
    // A promo text of 171 is too long, while a description of 5000 still fits, so only "promo" is
    // reported.
    auto withPromo = fields("", "", "");
    withPromo.promo = std::string(171, 'p');
    withPromo.description = std::string(5000, 'd');
    cases.push_back({withPromo, {"promo"}});
    for (const auto& c : cases) EXPECT_EQ(c.f.overLimit(), c.over);
    // "e" plus a combining accent counts as two units, so the text isn't composed into one
    // character before counting.
    EXPECT_EQ(fields(std::string(28, 'a') + flag, "e\u0301", "").counts(),
              (std::array<std::int64_t, 3>{32, 2, 0}));
}

TEST(AuditRecord, IndexedWords) {
    // Words come in the order name, subtitle, keywords, in lower case. Colon, ampersand and
    // doubled commas leave no empty words behind.
    EXPECT_EQ(fields("Photo Editor: Pro", "Crop & Filters", "collage,  selfie cam,,retouch").indexedWords(),
              (std::vector<std::string>{"photo", "editor", "pro", "crop", "filters", "collage", "selfie",
                                        "cam", "retouch"}));
    // A straight apostrophe stays inside a word but is stripped around one, a hyphen splits, and
    // repeated words are kept.
    EXPECT_EQ(fields("Don't 'quoted' wi-fi", "Photo Photo", "").indexedWords(),
              (std::vector<std::string>{"don't", "quoted", "wi", "fi", "photo", "photo"}));
    EXPECT_EQ(fields("Don\u2019t", "\u0130stanbul", "").indexedWords(),
              (std::vector<std::string>{"don", "t", "istanbul"}));
}

TEST(AuditReach, PlacementsAndPoints) {
    // "photo editor" lies in the subtitle and earns 8 of its 10. "crop tool" needs the name for
    // one word and the subtitle for the other, so it earns 4.2, rounded to 4. With 1 for "collage"
    // the total is 13. "selfie" has no demand, so it counts as covered but adds no points, and
    // "free app" isn't covered at all.
    auto audit = withMeasures({measure("photo editor", 10), measure("crop tool", 7), measure("collage", 3),
                               measure("free app", 50), measure("selfie", std::nullopt)});
    auto f = fields("Crop", "Photo Editor Tool", "collage,selfie");
    auto split = audit.reachSplit(f);
    EXPECT_EQ(split.subtitle, 8);
    EXPECT_EQ(split.combined, 4);  // 4.2
    EXPECT_EQ(split.keywordField, 1);
    EXPECT_EQ(split.name, 0);
    EXPECT_EQ(split.total(), 13);
    EXPECT_EQ(split.covered(), (std::vector<std::string>{"photo editor", "crop tool", "collage", "selfie"}));
    // The leading "the" is passed over under the English rules, so the phrase still lands in the
    // subtitle.
    EXPECT_EQ(Audit::placement("the photo editor", f, true), Audit::Placement::subtitle);
    EXPECT_EQ(Audit::placement("best free app", f, true), std::nullopt);

    // Three keyword-field phrases of demand 1: 0 points each, 1 together.
    auto small = withMeasures({measure("aa", 1), measure("bb", 1), measure("cc", 1)});
    auto kw = small.reachSplit(fields("", "", "aa,bb,cc"));
    EXPECT_EQ(kw.keywordField, 1);
    for (const auto& p : kw.phrases) EXPECT_EQ(p.points, 0);
    EXPECT_EQ(kw.covered(), (std::vector<std::string>{"aa", "bb", "cc"}));
}

TEST(AuditReach, EnglishRulesFollowTheMainLocale) {
    auto f = fields("", "Photo Editor", "");
    // The plural "editors" matches "Editor" only under the English rules. They follow the main
    // locale's code, which is compared with its case, so "EN-us" doesn't switch them on.
    EXPECT_EQ(withMeasures({measure("photo editors", 10)}, "en-GB").reachSplit(f).subtitle, 8);
    EXPECT_EQ(withMeasures({measure("photo editors", 10)}, "fr-FR").reachSplit(f).total(), 0);
    EXPECT_EQ(withMeasures({measure("photo editors", 10)}, "EN-us").reachSplit(f).total(), 0);
    EXPECT_EQ(Audit().reachSplit(f), Audit::ReachSplit());
}

TEST(AuditReport, NewAuditRendersOnlyTheHead) {
    // Sections without content are left out, except the Options heading. The two spaces after the
    // stage are a Markdown line break and must stay.
    EXPECT_EQ(Audit().markdown("Tidy"),
              "# Listing audit: Tidy\n\nStage: empty  \nMain locale: en-US\n\n## Options\n\n");
}

TEST(AuditReport, EverySection) {
    auto audit = withMeasures({measure("photo editor", 10, 3), measure("crop", std::nullopt)});
    audit.stage = Audit::Stage::published;
    audit.options.push_back(AuditOption{"a1", "Bold", "Lead with the editor", std::nullopt,
                                        fields("Photo Editor", "", "crop"), "ai", std::nullopt,
                                        std::nullopt});
    // This option has no reason text, so its "Why" line is missing from the report. Its 99 doesn't
    // show up either: the reach line is worked out from the measures and reads 0.
    audit.options.push_back(
        AuditOption{"b2", "Plain", "", std::nullopt, fields(std::string(34, 'x'), "", ""), "manual", 99, {}});
    audit.chosenOptionId = "a1";
    audit.chosen = fields("Photo Editor", "Sub", "crop");
    LocaleProposal de{"de-DE", fields("Foto", "Bild", "a,b"), {}, std::nullopt, std::nullopt, true};
    LocaleProposal gb{"en-GB", fields("Photo", "", ""), {}, std::nullopt, std::nullopt, std::nullopt};
    // Given in the order en-GB, de-DE, but the table is expected to be sorted by locale.
    audit.locales = {{"en-GB", gb}, {"de-DE", de}};
    audit.publishLog = {"Wrote en-US", "Done. Nothing was submitted for review."};
    // "crop" has no demand, yet it counts among the 2 measured phrases, while the reach of 10
    // comes from the name alone. A missing rank prints as a dash and a missing demand as "?". The
    // name over the limit is shown in full as 34/30.
    EXPECT_EQ(
        audit.markdown("Lumen"),
        "# Listing audit: Lumen\n\nStage: published  \nMain locale: en-US\n\n## Options\n\n"
        "### Bold (chosen)\n\n- Name (12/30): Photo Editor\n- Subtitle (0/30): \n- Keywords (4/100): crop\n"
        "- Reach: 10 across 2 measured phrases (name 10, subtitle 0, name + subtitle 0, keyword field 0)\n"
        "- Why: Lead with the editor\n\n"
        "### Plain\n\n- Name (34/30): xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\n- Subtitle (0/30): \n"
        "- Keywords (0/100): \n"
        "- Reach: 0 across 0 measured phrases (name 0, subtitle 0, name + subtitle 0, keyword field 0)\n\n"
        "## Measured phrases\n\n| Phrase | Market | Rank | Demand | Difficulty |\n|---|---|---|---|---|\n"
        "| photo editor | us | 3 | 10 (autocomplete) | 40 |\n| crop | us | \u2014 | ? (autocomplete) | 40 "
        "|\n\n"
        "## Chosen\n\n- Name: Photo Editor\n- Subtitle: Sub\n- Keywords: crop\n\n"
        "## Localizations\n\n| Locale | Name | Subtitle | Keywords |\n|---|---|---|---|\n"
        "| de-DE (held out) | Foto | Bild | a,b |\n| en-GB | Photo |  |  |\n"
        "\n## Publish log\n\n- Wrote en-US\n- Done. Nothing was submitted for review.\n");
}

TEST(AuditReport, LocalizeOutcome) {
    Audit audit;
    EXPECT_EQ(audit.localizeOutcome(), "Localized listing ready");
    // The count in the sentence is the number of stored proposals, 12; the failed locales are
    // named separately and not subtracted.
    for (int i = 0; i < 12; ++i) audit.locales["l" + std::to_string(i)] = LocaleProposal{};
    audit.localizeFailed = std::vector<std::string>{"de-DE", "fr-CA"};
    EXPECT_EQ(audit.localizeOutcome(),
              "Localized 12 languages; no proposal for German, French (Canada). Run Step 2 again for them.");
    // A code without a known language name is printed as it stands, and a single failure ends with
    // "it" instead of "them".
    audit.localizeFailed = std::vector<std::string>{"xx-YY"};
    EXPECT_EQ(audit.localizeOutcome(),
              "Localized 12 languages; no proposal for xx-YY. Run Step 2 again for it.");
}

}  // namespace
