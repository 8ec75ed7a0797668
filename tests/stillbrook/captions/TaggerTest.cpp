/*
 * Checks how a caption is searched for a phrase. Both texts are first folded to plain lower-case
 * words, then matched by whole words, by joined compounds or by runs of characters, depending on
 * language and script. The same matching then picks the one phrase out of an ordered list that a
 * caption with its subline carries.
 */
#include <gtest/gtest.h>

#include "stillbrook/captions/CaptionPhrases.h"

using namespace stillbrook;

namespace {

// One row of the matching table; carried is the expected answer.
struct Case {
    const char* text;
    const char* phrase;
    const char* locale;
    bool carried;
};

// The parameter is printed through PrintTo, which GoogleTest finds by argument-dependent lookup,
// so it has to stay in the same namespace as Case.
class Contains : public ::testing::TestWithParam<Case> {};
// Names the case in the test list by its words, not by its bytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.phrase << " in " << c.text << " (" << c.locale << ")";
}

TEST_P(Contains, MatchesWholeWordsCompoundsAndRunsOfCharacters) {
    const Case& c = GetParam();
    EXPECT_EQ(CaptionTagger::contains(c.text, c.phrase, c.locale), c.carried)
        << c.text << " / " << c.phrase << " / " << c.locale;
}

// German "Habittracker" carries "habit tracker" because the phrase's words joined together equal
// the whole word; "habit" alone is only a part of it and does not count. Japanese and Korean text
// is matched as a run of characters even under en-US, since the script decides there. A phrase
// that folds to nothing must not match, or it would be found in every caption.
INSTANTIATE_TEST_SUITE_P(
    Captions, Contains,
    ::testing::Values(Case{"**Habit** tracker that sticks", "habit tracker", "en-US", true},
                      Case{"Ha**bit** tracker", "habit tracker", "en-US",
                           true},  // a marker inside a word does not split it
                      Case{"Habit-Tracker", "habit tracker", "en-US", true},
                      Case{"HABIT TRACKER", "habit tracker", "en-US", true},
                      Case{"Caf\u00E9 finder", "cafe", "fr-FR", true},
                      Case{"\uFF26\uFF29\uFF34 every day", "fit", "en-US", true},  // full-width letters
                      Case{"\u0130stanbul guide", "istanbul", "tr", true},         // dotted capital I
                      Case{"Trackers for teams", "tracker", "en-US", false},       // no plural folding
                      Case{"Habittracker f\u00FCr Teams", "habit tracker", "de-DE", true},
                      Case{"Habittracker f\u00FCr Teams", "habit", "de-DE", false},
                      Case{"my habit", "habit tracker", "en-US", false},
                      Case{"tracker habit", "habit tracker", "en-US", false},  // order matters
                      Case{"\u304B\u3093\u305F\u3093\u5BB6\u8A08\u7C3F\u30A2\u30D7\u30EA",
                           "\u5BB6\u8A08\u7C3F", "en-US", true},
                      Case{"\uD558\uB8E8\uC2B5\uAD00 \uB9CC\uB4E4\uAE30", "\uC2B5\uAD00", "en-US",
                           true},  // Hangul, any locale
                      Case{"\u5BB6\u8A08\u7C3F\u30A2\u30D7\u30EA", "\u5BB6\u8A08 \u7C3F", "ja",
                           true},                                           // words back to back
                      Case{"Anything at all!", "!!! ...", "en-US", false},  // punctuation folds to nothing
                      Case{"", "habit", "en-US", false}));

// Accents, case and markers go, and punctuation or any run of blanks becomes one space. Full-width
// letters and digits turn into plain ones, and the ideographic space separates words too.
TEST(Tagger, FoldKeepsOnlyWordsJoinedBySingleSpaces) {
    EXPECT_EQ(CaptionTagger::fold("  **\u00C9t\u00E9**\t\u2014 Plan,  your  WEEK! "), "ete plan your week");
    EXPECT_EQ(CaptionTagger::fold("\uFF21\uFF22\uFF23\u3000\uFF11\uFF12"), "abc 12");
    EXPECT_EQ(CaptionTagger::fold("*** --- ***"), "");
}

// The order of the list decides, not the position in the text or the length. In the first case
// "habit" ends the caption and "Tracker" starts the subline, so "habit tracker" is found across
// the join and wins over the later entry "habit".
TEST(Tagger, CarriedTakesTheFirstPhraseInOrderAndSpansTheJoin) {
    std::vector<std::string> phrases = {"mood journal", "habit tracker", "habit"};
    EXPECT_EQ(CaptionTagger::carried(phrases, "Track every habit", "Tracker for teams", "en-US"),
              "habit tracker");
    // Both phrases occur here; "mood journal" is earlier in the list.
    EXPECT_EQ(CaptionTagger::carried(phrases, "Your **mood journal**", "and a habit tracker", "en-US"),
              "mood journal");
    EXPECT_EQ(CaptionTagger::carried(phrases, "Plan your week", "", "en-US"), std::nullopt);
    EXPECT_EQ(CaptionTagger::carried({}, "habit", "", "en-US"), std::nullopt);
}

}  // namespace
