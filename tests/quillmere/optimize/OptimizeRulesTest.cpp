// The Optimize screen's and the researcher's rules that need no display:
// export names, publish outcomes, coverage lists, probe words, action rows
// and the inline Markdown of answers.
#include <gtest/gtest.h>

#include "quillmere/optimize/OptimizeRules.h"
#include "quillmere/parts/ResearcherRules.h"
#include "stillbrook/asc/PublishPlan.h"
#include "stillbrook/facade/audits/AuditWork.h"
#include "stillbrook/model/TextTools.h"

using namespace quillmere;
using stillbrook::Audit;
using stillbrook::ListingFields;

namespace {

// Gives a listing whose keywords are the one part a test varies. The name and subtitle are fixed,
// and the last two members stay nullopt, so a comparison of the result turns on the keyword text
// alone.
ListingFields fields(std::string keywords) {
    return ListingFields{"Lumen", "Sub", std::move(keywords), std::nullopt, std::nullopt};
}

// The expected names fix the order of the rules. The text before the first colon is taken, except
// that an empty piece is passed over: ":Foo" yields "Foo", and "::" leaves nothing, so the word
// "audit" stands in. The piece is not trimmed, which is why "Foo : Bar" gives two spaces before
// "listing".
TEST(OptimizeRules, ProposedExportName) {
    const std::pair<const char*, const char*> cases[] = {
        {"Foo: Bar Tools", "Foo listing audit.md"},
        {":Foo", "Foo listing audit.md"},
        {"::", "audit listing audit.md"},
        {"", "audit listing audit.md"},
        {"Foo : Bar", "Foo  listing audit.md"},
        {"Lumen", "Lumen listing audit.md"},
        // A slash would name a folder.
        {"Photo/Video: Pro", "Photo-Video listing audit.md"},
        {"../../etc", "..-..-etc listing audit.md"},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(OptimizeRules::proposedFileName(name), expected) << name;
}

// The version string appears only when nothing failed; both failure texts point to the publish log
// instead. The noun follows the attempted count, so 1 of 1 reads "all 1 change" while 3 of 3 reads
// "all 3 changes".
TEST(OptimizeRules, PublishOutcomeCountsWrites) {
    struct Case {
        std::int64_t attempted, failed;
        const char* text;
    };
    // The last row guards the order of the tests inside publishOutcome: with 0 attempted and 0
    // failed the two counts are equal, yet the text must be the plain success and not "Nothing was
    // written".
    const Case cases[] = {
        {4, 0, "Version 2.1 written. Not submitted."},
        {5, 2, "2 of 5 changes failed. See the publish log."},
        {3, 3, "Nothing was written: all 3 changes failed. See the publish log."},
        {1, 1, "Nothing was written: all 1 change failed. See the publish log."},
        {0, 0, "Version 2.1 written. Not submitted."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OptimizeRules::publishOutcome(c.attempted, c.failed, "2.1"), c.text);
}

// One plan is changed step by step, so each expectation depends on the assignments above it. The
// order shows which condition wins: a missing app id or the preview flag gives the preview title,
// and only after that does createVersion choose between creating a version and writing into one.
TEST(OptimizeRules, SheetTexts) {
    stillbrook::PublishPlan plan;
    plan.versionString = "2.1";
    EXPECT_EQ(OptimizeRules::planTitle(plan), "Preview of the next version");  // no App Store Connect app
    EXPECT_EQ(OptimizeRules::writeTitle(plan, false), "Preview only");
    // With an app id the plan stops being a preview, and the title then names the version string
    // set at the start.
    plan.ascAppId = "A1";
    plan.createVersion = true;
    EXPECT_EQ(OptimizeRules::planTitle(plan), "Create version 2.1");
    plan.createVersion = false;
    EXPECT_EQ(OptimizeRules::planTitle(plan), "Write into version 2.1");
    EXPECT_EQ(OptimizeRules::writeTitle(plan, false), "Create in App Store Connect");
    // The second argument stands for a write in progress and replaces the button's usual title
    // with one ending in an ellipsis.
    EXPECT_EQ(OptimizeRules::writeTitle(plan, true), "Writing\u2026");
    // The app id is still set here, so this proves that the preview flag by itself is enough to
    // bring the preview title back.
    plan.preview = true;
    EXPECT_EQ(OptimizeRules::planTitle(plan), "Preview of the next version");
    EXPECT_EQ(OptimizeRules::planCounts(plan), "0 field changes \u00B7 never submitted for review");
    // Both writes carry one field change, but the second has its last member set to true and adds
    // nothing to the count. The total is therefore 1, which also switches the noun to the
    // singular.
    plan.writes = {stillbrook::PlannedWrite{{}, "en-US", {}, {{"name", {}, "A"}}, false},
                   stillbrook::PlannedWrite{{}, "de-DE", {}, {{"name", {}, "B"}}, true}};
    EXPECT_EQ(OptimizeRules::planCounts(plan), "1 field change \u00B7 never submitted for review");
    EXPECT_EQ(OptimizeRules::fieldLabel("keywords"), "Keyword field");
    EXPECT_EQ(OptimizeRules::fieldLabel("privacyPolicyUrl"), "Privacy URL");
    // A field name without a label of its own comes back unchanged, so an unknown field still
    // shows something.
    EXPECT_EQ(OptimizeRules::fieldLabel("whatsNew"), "whatsNew");
}

// A phrase is listed when its cell has a check, its demand is at least 20 and it is not whole in a
// field. The six cells below cover both sides of these conditions: 20 is in and 19 is out, 90 is
// dropped for being whole, and the unchecked cell has no record to read a demand from.
TEST(OptimizeRules, UncoveredPhrasesByDemand) {
    stillbrook::Board board;
    board.markets = {"us", "de"};
    // The two flags are independent. With checked set to false the demand argument is ignored,
    // because no CheckRecord is attached to the cell at all.
    auto cell = [](const char* phrase, std::optional<int> demand, bool whole = false, bool checked = true) {
        stillbrook::BoardCell c;
        c.phrase = phrase;
        if (whole) c.wholeIn = "name";
        if (checked) {
            stillbrook::CheckRecord r;
            r.demand = demand;
            c.check = r;
        }
        return c;
    };
    stillbrook::BoardRow a, b;
    a.cells = {{"us", cell("photo", 20)}, {"de", cell("foto", 50)}};
    b.cells = {{"us", cell("editor", 19)}, {"de", cell("bild", 50)}};
    stillbrook::BoardRow c;
    c.cells = {{"us", cell("whole", 90, true)}, {"de", cell("unchecked", 0, false, false)}};
    board.rows = {a, b, c};
    // Phrase and storefront are joined into one string so that a single comparison covers the
    // content of the list, its order and its length.
    std::vector<std::string> shown;
    for (const auto& item : OptimizeRules::uncovered(board))
        shown.push_back(item.phrase + "/" + item.storefront);
    // Equal demand keeps board order; 19 and whole phrases are left out.
    EXPECT_EQ(shown, (std::vector<std::string>{"foto/de", "bild/de", "photo/us"}));
    // The optional second argument caps the list: the same board yields three items without it and
    // two here.
    EXPECT_EQ(OptimizeRules::uncovered(board, 2).size(), 2u);
}

// The word for the main locale goes into the chosen fields, and the word for another locale goes
// into that locale's proposal. The return value tells whether any keyword field changed, which
// lets a caller say that nothing was added.
TEST(OptimizeRules, ProbeWordsJoinWholeTerms) {
    Audit audit;
    audit.mainLocale = "en-US";
    audit.chosen = fields("herons,photo");
    audit.locales["de-DE"] = stillbrook::LocaleProposal{"de-DE", fields("foto"), {}, {}, {}, {}};
    stillbrook::ProbePlan plan{
        {{"en-US", "heron"}, {"de-DE", "zeltak"}, {"fr-FR", "brivol"}}, {}, "2026-12-01"};
    // "heron" inside "herons" is not the term: it is added.
    EXPECT_TRUE(OptimizeRules::addProbeWords(audit, plan));
    // The comparison is made on whole comma-separated terms. A plain substring search would find
    // "heron" in "herons,photo" and leave the field as it was.
    EXPECT_EQ(audit.chosen->keywords, "herons,photo,heron");
    EXPECT_EQ(audit.locales["de-DE"].fields.keywords, "foto,zeltak");
    // A second pass adds nothing and says so.
    EXPECT_FALSE(OptimizeRules::addProbeWords(audit, plan));
    // The main locale without chosen fields is looked up among the proposals.
    Audit bare;
    // This audit has neither chosen fields nor proposals, so none of the three words finds a
    // keyword field to join and the result is false.
    EXPECT_FALSE(OptimizeRules::addProbeWords(bare, plan));
}

// These texts are built from counts, and the noun agrees with the total rather than with the
// number ranked: "1 of 1 cell", but "0 of 0 cells".
TEST(OptimizeRules, ProbeClosingAndMessages) {
    // All 20 readings start with default values and three are then marked as ranking, which gives
    // the "3 of 20" below.
    std::vector<stillbrook::ProbeReading> readings(20);
    for (int i = 0; i < 3; ++i) readings[i].reads = true;
    EXPECT_EQ(OptimizeRules::probeClosing(readings), "Probe read: 3 of 20 cells ranked");
    EXPECT_EQ(OptimizeRules::probeClosing({readings[0]}), "Probe read: 1 of 1 cell ranked");
    EXPECT_EQ(OptimizeRules::probeClosing({}), "Probe read: 0 of 0 cells ranked");
    EXPECT_EQ(OptimizeRules::measuringMessage(2), "Measuring 2 phrases");
    EXPECT_EQ(OptimizeRules::measuredMessage(1), "Measured 1 phrase");
    // A gate message starts with its locale and a colon. When the locale is empty the leading ": "
    // remains, and gateLine strips it.
    EXPECT_EQ(OptimizeRules::gateLine(": Name is over 30 characters."), "Name is over 30 characters.");
    // From 20 lines the log view keeps 14, so a long log cannot grow without bound.
    EXPECT_EQ(OptimizeRules::lastLines(std::vector<std::string>(20, "x")).size(), 14u);
}

// Each row checks the sentence, the icon and the help text of one proposed action. The board holds
// a single keyword with id 7, so an action naming id 8 shows the fallback "this keyword".
TEST(ResearcherRules, ActionTexts) {
    using stillbrook::ProposedAction;
    stillbrook::Board board;
    stillbrook::BoardRow row;
    row.keyword.id = 7;
    row.keyword.label = "photo editor";
    board.rows = {row};
    struct Case {
        ProposedAction action;
        const char* text;
        const char* icon;
        const char* help;
    };
    // The braces fill the action by position: the kind, a field or label, the keyword id, the
    // storefront and the new text. Trailing members left out stay empty. "rename" has no sentence
    // of its own and falls back to the kind followed by the label, then by the text if there is no
    // label, then by nothing.
    const Case cases[] = {
        {{"add_keyword"},
         "Add \"\" and check it",
         "plus.circle",
         "Starts a check on the App Store (read-only)"},
        {{"hide_keyword", {}, 7}, "Hide \"photo editor\"", "eye.slash", "Changes this board only"},
        {{"localize", {}, 8},
         "Localize \"this keyword\" for every market",
         "globe",
         "Starts a check on the App Store (read-only)"},
        {{"check"},
         "Check every phrase now",
         "dot.radiowaves.left.and.right",
         "Starts a check on the App Store (read-only)"},
        {{"set_term", {}, 7, "de", "foto"},
         "Use \"foto\" for \"photo editor\" in Germany",
         "character.cursor.ibeam",
         "Changes this board only"},
        {{"set_term", {}, 7, "zz", "x"},
         "Use \"x\" for \"photo editor\" in ZZ",
         "character.cursor.ibeam",
         "Changes this board only"},
        {{"set_term", {}, 7, {}, "x"},
         "Use \"x\" for \"photo editor\" in ",
         "character.cursor.ibeam",
         "Changes this board only"},
        {{"audit_field", "keywords", {}, {}, "a,b"},
         "Set the chosen keyword field to \"a,b\"",
         "text.badge.checkmark",
         "Changes the option in Optimize; nothing is sent to App Store Connect"},
        {{"audit_field", {}, {}, {}, "x"},
         "Set the chosen field to \"x\"",
         "text.badge.checkmark",
         "Changes the option in Optimize; nothing is sent to App Store Connect"},
        {{"audit_field", "subtitle", {}, {}, "x"},
         "Set the chosen subtitle to \"x\"",
         "text.badge.checkmark",
         "Changes the option in Optimize; nothing is sent to App Store Connect"},
        {{"rename", "L", {}, {}, "T"}, "rename: L", "text.badge.checkmark", "Changes this board only"},
        {{"rename", {}, {}, {}, "T"}, "rename: T", "text.badge.checkmark", "Changes this board only"},
        {{"rename"}, "rename: ", "text.badge.checkmark", "Changes this board only"},
    };
    // The icon depends on the kind alone, whereas the help text receives the whole action. The
    // sentence is streamed after both so that a failure names its row.
    for (const auto& c : cases) {
        EXPECT_EQ(ResearcherRules::describe(c.action, board), c.text);
        EXPECT_EQ(ResearcherRules::icon(c.action.kind), c.icon) << c.text;
        EXPECT_EQ(ResearcherRules::help(c.action), c.help) << c.text;
    }
    // Without a board there is no row to look the id up in, and the result is the same fallback as
    // for an unknown id.
    EXPECT_EQ(ResearcherRules::keywordName({"hide_keyword", {}, 7}, std::nullopt), "this keyword");
}

TEST(ResearcherRules, AnswersAreInlineMarkdownOverEscapedText) {
    using Style = ResearcherRules::Span::Style;
    // Runs both halves as one: parse splits the answer into spans, and toRichText turns the spans
    // into escaped markup.
    auto rich = [](const std::string& text) {
        return ResearcherRules::toRichText(ResearcherRules::parse(text));
    };
    const auto spans = ResearcherRules::parse(
        "Push **photo editor** and *retouch*, see `keywords` or "
        "[the guide](https://example.com/a?b=1&c=2).");
    // Plain text and styled spans alternate, so the four styled pieces sit at the odd indexes 1,
    // 3, 5 and 7, with plain text around them. The count is asserted first because the lines below
    // index into the vector.
    ASSERT_EQ(spans.size(), 9u);
    EXPECT_EQ(spans[1], (ResearcherRules::Span{Style::strong, "photo editor", ""}));
    EXPECT_EQ(spans[3], (ResearcherRules::Span{Style::emphasis, "retouch", ""}));
    EXPECT_EQ(spans[5], (ResearcherRules::Span{Style::code, "keywords", ""}));
    EXPECT_EQ(spans[7], (ResearcherRules::Span{Style::link, "the guide", "https://example.com/a?b=1&c=2"}));
    // Hostile answers: raw HTML stays text, images keep only their words, and
    // links other than http(s) lose their address.
    const QString hostile = rich(
        "<img src=x onerror=alert(1)> ![logo](https://evil.test/x.png) [win](javascript:alert(1)) "
        "[file](file:///etc/passwd) <b>bold</b>");
    // The checks work in pairs: the markup must be absent as a tag and present in escaped form.
    // The missing "<a " covers both links at once, since neither address has an allowed scheme.
    EXPECT_FALSE(hostile.contains(QStringLiteral("<img")));
    EXPECT_TRUE(hostile.contains(QStringLiteral("&lt;img src=x onerror=alert(1)&gt;")));
    EXPECT_FALSE(hostile.contains(QStringLiteral("javascript")));
    EXPECT_FALSE(hostile.contains(QStringLiteral("file:")));
    EXPECT_FALSE(hostile.contains(QStringLiteral("evil.test")));
    EXPECT_FALSE(hostile.contains(QStringLiteral("<a ")));
    EXPECT_TRUE(hostile.contains(QStringLiteral("logo")));
    EXPECT_TRUE(hostile.contains(QStringLiteral("&lt;b&gt;bold&lt;/b&gt;")));
    // An address that would close the attribute never does.
    EXPECT_FALSE(rich("[x](https://a.test/\"onmouseover=1)").contains(QStringLiteral("\"onmouseover")));
    // Line breaks stay; unmatched markers are plain characters.
    EXPECT_TRUE(rich("a\nb").contains(QStringLiteral("a<br>b")));
    // One span means that nothing was taken as a marker: the lone asterisk has no partner, and
    // underscores inside a word do not start emphasis.
    EXPECT_EQ(ResearcherRules::parse("2 * 3 = 6 and snake_case_word").size(), 1u);
    EXPECT_TRUE(ResearcherRules::safeLink(QStringLiteral("https://example.com")));
    EXPECT_FALSE(ResearcherRules::safeLink(QStringLiteral("javascript:alert(1)")));
    EXPECT_FALSE(ResearcherRules::safeLink(QStringLiteral("https://")));
    // Long answers are bounded.
    EXPECT_LE(ResearcherRules::parse(std::string(200000, 'a')).front().text.size(), 64u * 1024);
}

// Text made up of whitespace alone trims to an empty string. The placeholder depends on the tab
// until the second argument is true; then the listening text replaces it.
TEST(ResearcherRules, ComposerTexts) {
    EXPECT_EQ(stillbrook::TextTools::trimAsciiWhitespace(" \n word \t\n"), "word");
    EXPECT_EQ(stillbrook::TextTools::trimAsciiWhitespace(" \n "), "");
    EXPECT_EQ(ResearcherRules::placeholder("audit", false), "Ask about your listing");
    EXPECT_EQ(ResearcherRules::placeholder("keywords", false), "Ask about your keywords");
    EXPECT_EQ(ResearcherRules::placeholder("keywords", true), "Listening\u2026");
    EXPECT_EQ(ResearcherRules::starters("audit").size(), 3u);
}

}  // namespace
