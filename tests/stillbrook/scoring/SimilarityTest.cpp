/*
 * Pins down how two store listings are judged alike, from word runs up to a verdict. The first
 * tests feed plain strings to sharedRuns, mould, skeleton and joiners. The later ones pass whole
 * listings to compare, whose Report gathers those signals with a keyword overlap, words them in
 * summary() and condenses them into alarming(). The last test checks that Report equality and hash
 * follow the summary text rather than the raw numbers. The tests share no state, so they can run
 * in any order.
 */
#include "stillbrook/scoring/Similarity.h"

#include <gtest/gtest.h>

#include <unordered_set>

#include "stillbrook/audit/ListingFields.h"

using namespace stillbrook;
using namespace stillbrook::Similarity;
using Words = std::vector<std::string>;
using Runs = std::vector<Words>;

namespace {

// Omitted text fields are empty strings, but an omitted description is nullopt, so a listing
// without a description differs from one whose description is blank.
ListingFields listing(std::string name, std::string subtitle = "", std::string keywords = "",
                      std::optional<std::string> description = std::nullopt) {
    ListingFields f;
    f.name = std::move(name);
    f.subtitle = std::move(subtitle);
    f.keywords = std::move(keywords);
    f.description = std::move(description);
    return f;
}

TEST(SimilarityRuns, SharedRuns) {
    EXPECT_EQ(sharedRuns("one two three four five", "x one two three four y", 4),
              (Runs{{"one", "two", "three", "four"}}));
    // A run shared twice counts once; a five-word run holds no separate four-word run.
    EXPECT_EQ(sharedRuns("a b c d x a b c d", "a b c d", 4), (Runs{{"a", "b", "c", "d"}}));
    EXPECT_EQ(sharedRuns("a b c d e", "q a b c d e", 4), (Runs{{"a", "b", "c", "d", "e"}}));
    // Runs come back longest first. The five-word run precedes "a b c d" although it stands later
    // in the first text. The floor of 1 in the next test shows the same: "a b" before "c",
    // although "c" opens the second text.
    EXPECT_EQ(sharedRuns("a b c d e f g h i j", "f g h i j z a b c d", 4),
              (Runs{{"f", "g", "h", "i", "j"}, {"a", "b", "c", "d"}}));
    EXPECT_EQ(sharedRuns("", "a b c d", 4), Runs{});
    // Identical texts still share nothing when they are shorter than the floor: three words
    // against a minimum of four.
    EXPECT_EQ(sharedRuns("a b c", "a b c", 4), Runs{});
    // Case and punctuation are dropped before comparing, and the run is returned in that folded
    // form.
    EXPECT_EQ(sharedRuns("Track, your HABITS daily!", "track your habits daily", 4),
              (Runs{{"track", "your", "habits", "daily"}}));
}

TEST(SimilarityRuns, FloorCountsEveryRunOfThatLength) {
    EXPECT_EQ(sharedRuns("a b x c", "c y a b", 1), (Runs{{"a", "b"}, {"c"}}));
    EXPECT_EQ(sharedRuns("a b x c", "c y a b", 2), (Runs{{"a", "b"}}));
    EXPECT_EQ(sharedRuns("a b x c", "c y a b", 3), Runs{});
}

TEST(SimilarityRuns, WordsCompareByCanonicalEquivalence) {
    // The first text uses composed accents and the second combining marks. The expected run is
    // composed, and std::string compares bytes, so the form returned matters as well as the match.
    EXPECT_EQ(sharedRuns("un caf\u00e9 cr\u00e8me tr\u00e8s chaud",
                         "un cafe\u0301 cre\u0300me tre\u0300s chaud", 4),
              (Runs{{"un", "caf\u00e9", "cr\u00e8me", "tr\u00e8s", "chaud"}}));
}

TEST(SimilarityMould, NameShapes) {
    // The first word becomes <B>, joiners stay in lower case, and other words become <A>. A colon
    // is split off as a token of its own.
    EXPECT_EQ(mould("Brand Thing: Quit Habit"), "<B> <A> : quit <A>");
    EXPECT_EQ(mould("The Habit Tracker"), "<B> <A> tracker");
    EXPECT_EQ(mould("Zorby"), "<B>");
    EXPECT_EQ(mould("Sober Time | Quit Drinking & Track"), "<B> <A> | quit <A> & track");
    EXPECT_EQ(mould("Café Crème \u2013 Coffee"), "<B> <A> \u2013 <A>");
    EXPECT_EQ(mould(""), "");
}

TEST(SimilaritySkeleton, HeadingLines) {
    // FAQ falls out with three letters, the 61 capitals for length, and the mixed-case lines for
    // their small letters. Carriage return, tab and U+2028 end a line or are trimmed off, so they
    // never show in a heading.
    EXPECT_EQ(skeleton("Intro text\nFEATURES:\n  FAQ\nWhy Us\r\n\tHOW IT WORKS \u2028" +
                       std::string(61, 'A') + "\n\u5199\u771f\u7de8\u96c6"),
              (Words{"FEATURES:", "HOW IT WORKS", "\u5199\u771f\u7de8\u96c6"}));
}

TEST(SimilaritySkeleton, LengthAndLetterLimits) {
    const std::string fiftyNine = "ABCD " + std::string(54, 'E');
    // The length limit is exclusive: "ABCD " and 54 letters make 59 characters and pass, while one
    // more makes 60 and fails.
    const std::string sixty = fiftyNine + "E";
    EXPECT_EQ(skeleton(fiftyNine + "\n" + sixty), Words{fiftyNine});
    // Four letters among digits and marks, and letters of a script without case.
    EXPECT_EQ(skeleton("1. A-B-C-D!\nAB 12 C"), Words{"1. A-B-C-D!"});
    // A letter with its marks is one character: \u0939\u093f\u0902\u0926\u0940 has two.
    EXPECT_EQ(
        skeleton(
            "\u0939\u093f\u0902\u0926\u0940\n\u0939\u093f\u0902\u0926\u0940 \u0939\u093f\u0902\u0926\u0940"),
        Words{"\u0939\u093f\u0902\u0926\u0940 \u0939\u093f\u0902\u0926\u0940"});
    // Decomposed capitals are still capitals; a lower-case letter is not.
    EXPECT_EQ(skeleton("E\u0301TE\u0301 CAFE\u0301\nE\u0301te\u0301 CAFE"),
              Words{"E\u0301TE\u0301 CAFE\u0301"});
    EXPECT_EQ(skeleton("\u00c9T\u00c9 \u00df\u00df"), Words{});  // \u00df upper-cases to SS
}

TEST(SimilarityJoiners, TwentyWordsAndMarks) {
    EXPECT_EQ(joiners().size(), 20u);
    for (const char* w : {"&", "and", "quit", "stop", "counter", "\u2013", "your"}) {
        EXPECT_TRUE(joiners().contains(w)) << w;
    }
    EXPECT_FALSE(joiners().contains("habit"));
    EXPECT_EQ(mould("Sober: Stop & Track Your Counter"), "<B> : stop & track your counter");
    // The first position wins over the joiner list: "And" is a joiner, yet it turns into <B>.
    EXPECT_EQ(mould("And Then For"), "<B> <A> for");
}

TEST(SimilarityCompare, RunsAndMoulds) {
    const std::string shared = "Quit drinking with daily check ins and honest streak counts";
    const auto r = compare(listing("Sober Up", "Quit drinking", "", "Start now. " + shared),
                           listing("Dry Days", "Quit drinking", "", shared + " for you."));
    // The shared subtitle "Quit drinking" adds no second run, since two words are below the floor
    // of four.
    EXPECT_EQ(r.sharedRuns, 1);
    EXPECT_EQ(r.longestRun.size(), 10u);
    // Name and subtitle are joined with "|" before the shape is taken. That gives five tokens
    // here, enough for sameMould to count.
    EXPECT_EQ(r.nameMould, (std::pair<std::string, std::string>{"<B> <A> | quit <A>", "<B> <A> | quit <A>"}));
    EXPECT_TRUE(r.sameMould);
    EXPECT_TRUE(r.alarming());
    EXPECT_EQ(r.summary(),
              "shares the 10-word run \"quit drinking with daily check ins and honest streak counts\"; same "
              "name shape "
              "(<B> <A> | quit <A>)");
}

TEST(SimilarityCompare, FourWordRunAloneIsNotAlarming) {
    const auto r = compare(listing("Zorby", "", "", "we help you sleep better tonight"),
                           listing("Zorby", "", "", "apps that help you sleep better"));
    // A run of exactly four words is counted and kept as the longest, but it is too short to
    // appear in the summary or to raise the alarm.
    EXPECT_EQ(r.sharedRuns, 1);
    EXPECT_EQ(r.longestRun, (Words{"help", "you", "sleep", "better"}));
    EXPECT_FALSE(r.sameMould);  // "<B>" has fewer than four tokens
    EXPECT_FALSE(r.alarming());
    EXPECT_EQ(r.summary(), "no strong likeness");
}

TEST(SimilarityCompare, SkeletonAndKeywords) {
    const std::string a = "INTRO\nONE TWO\nTHREE FOUR FIVE\nbody";
    const std::string b = "START\nSIX SEVEN\nEIGHT NINE TEN\nLAST PART";
    const auto r = compare(listing("A", "", "a, b, c", a), listing("B", "", "b, c, d, e", b));
    // No heading text is shared, so wording is not what lines up: three headings against four give
    // 3/4.
    EXPECT_DOUBLE_EQ(r.skeletonOverlap, 0.75);
    // The overlap is measured against the smaller keyword set: b and c are shared, and the smaller
    // set has three entries, so 2/3. The summary cuts 66.67 down to 66 instead of rounding up.
    EXPECT_DOUBLE_EQ(r.keywordOverlap, 2.0 / 3.0);
    EXPECT_EQ(r.summary(), "description sections line up 75%; keyword fields overlap 66%");
    EXPECT_TRUE(r.alarming());

    // Identical headings still score zero when there are only two a side; the case above had three
    // and four.
    const auto two =
        compare(listing("A", "", "", "ONE TWO\nTHREE FOUR"), listing("B", "", "", "ONE TWO\nTHREE FOUR"));
    EXPECT_EQ(two.skeletonOverlap, 0.0);
    // An empty keyword field gives 0, not a division by zero.
    EXPECT_EQ(compare(listing("A", "", ""), listing("B", "", "a,b")).keywordOverlap, 0.0);
    EXPECT_EQ(compare(listing("A"), listing("B")).longestRun, Words{});
}

TEST(SimilarityReport, EqualityFollowsTheSummary) {
    Report a;
    Report b;
    // Neither value reaches the summary: the run sentence needs a longestRun, and an overlap of
    // 0.2 is too low to mention. The reports therefore count as equal, and equal reports must hash
    // alike.
    b.sharedRuns = 3;
    b.keywordOverlap = 0.2;
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<Report>{}(a), std::hash<Report>{}(b));
    b.keywordOverlap = 0.5;
    EXPECT_NE(a, b);
    EXPECT_EQ(b.summary(), "keyword fields overlap 50%");
}

}  // namespace
