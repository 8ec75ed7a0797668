// The listing profile, phrase mining, de-duplication, the outside-text
// filters and the pick, on small listings with a fixed word list.
#include <gtest/gtest.h>

#include <cmath>

#include "stillbrook/scoring/Brands.h"
#include "stillbrook/starter/Starter.h"

using namespace stillbrook;
using namespace stillbrook::Starter;

namespace {

using Texts = std::vector<std::string>;
using TextSet = std::set<std::string>;

// Checks each mining step alone, from splitting a listing into profile, phrases and keys up to
// choosing the final few, with expected values small enough to work out by hand. Most tests build
// a profile from a short listing and hand it to the step under test, along with candidates or
// store texts. The fixture sets the ordinary-word list before every test, and that list decides
// which words can pass for a brand. A changed word there can therefore shift results in tests that
// never mention it.
class StarterMining : public ::testing::Test {
protected:
    void SetUp() override {
        // Words left out matter as much as those listed: "deep", "dozeby" and "zorbly" are absent,
        // and tests below count on their being no ordinary words.
        Brands::useDictionary({"sleep",      "sound", "sounds", "build",   "better",  "routine",
                               "routines",   "rain",  "noise",  "white",   "moon",    "harbor",
                               "meditation", "alarm", "notes",  "daily",   "tracker", "habit",
                               "habits",     "calm",  "kids",   "journal", "zen",     "pro"});
    }
    static Profile of(std::string name, std::optional<std::string> subtitle = std::nullopt,
                      std::optional<std::string> keywords = std::nullopt,
                      std::optional<std::string> description = std::nullopt, std::string locale = "en-US") {
        return profile(ListingText{std::move(name), std::move(subtitle), std::move(keywords),
                                   std::move(description), std::move(locale)});
    }
    static StoreApp rival(std::string name, std::optional<std::string> subtitle = std::nullopt) {
        StoreApp app;
        app.name = std::move(name);
        app.subtitle = std::move(subtitle);
        return app;
    }
};

// With a separator, the text before it is the brand and the rest the tail. The phrase keeps its
// plural, "lumo habits", while the words are stemmed, so "habit" is expected among them.
TEST_F(StarterMining, BrandAndProfileOfTheName) {
    Profile lumo = of("Lumo Habits: Daily Tracker", "Build better routines");
    EXPECT_EQ(lumo.nameTail, "Daily Tracker");
    EXPECT_EQ(lumo.brandWords, (TextSet{"lumo", "habit"}));
    EXPECT_EQ(lumo.brandPhrase, "lumo habits");
    for (std::string strong : {"daily", "tracker", "build", "better", "routine"})
        EXPECT_TRUE(lumo.strong.count(strong));
    EXPECT_FALSE(lumo.strong.count("lumo"));

    EXPECT_EQ(brand("Zen Notes - Journal", std::nullopt).tail, "Journal");
    EXPECT_EQ(brand("Zen Notes - Journal", std::nullopt).phrase, "zen notes");
    // "habit" comes back in the tail, so it describes the app and stops being a brand word; only
    // "tracker" is left, although it is an ordinary word.
    EXPECT_EQ(brand("Habit Tracker: Habit Streaks", std::nullopt).words, (TextSet{"tracker"}));
    // A separator with nothing before it does not split: the whole name, colon included, stays the
    // phrase and the tail is empty.
    Brand leading = brand(": Planner", std::nullopt);
    EXPECT_EQ(leading.tail, "");
    EXPECT_EQ(leading.phrase, ": planner");

    // Three words without a separator are still taken as a brand phrase. Of its words, "sleep" and
    // "sounds" are in the word list, and "sleep" is in the subtitle too, which leaves "dozeby".
    Brand three = brand("Sleep Sounds Dozeby", "Calm sleep");
    EXPECT_EQ(three.phrase, "sleep sounds dozeby");
    EXPECT_EQ(three.tail, "");
    EXPECT_EQ(three.words, (TextSet{"dozeby"}));
    // Five words without a separator are too many for a brand, so the phrase is empty and the full
    // name serves as the tail. "deep" still counts as a brand word and is therefore missing from
    // the strong words, as is the stop word "for".
    Profile four = of("Rain Sounds For Deep Sleep");
    EXPECT_EQ(four.brandPhrase, "");
    EXPECT_EQ(four.nameTail, "Rain Sounds For Deep Sleep");
    EXPECT_EQ(four.brandWords, (TextSet{"deep"}));  // its one word that is no ordinary word
    EXPECT_EQ(four.strong, (TextSet{"rain", "sound", "sleep"}));
}

// The language is the part of the locale before "-" or "_". English stop words are in force in the
// German and Japanese cases as well, and a locale with no language part falls back to "en".
TEST_F(StarterMining, StopWordsByLocale) {
    EXPECT_TRUE(stopwords("de-DE").contains("und"));
    EXPECT_TRUE(stopwords("de-DE").contains("the"));
    EXPECT_TRUE(stopwords("pt_BR").contains("para"));
    EXPECT_FALSE(stopwords("ja").contains("und"));
    EXPECT_TRUE(stopwords("ja").contains("the"));
    EXPECT_EQ(stopwords("").language(), "en");
    EXPECT_EQ(stopwords("-_").language(), "en");
    // An empty locale gets the English stop words but does not make the profile English, so
    // "sleeps" is not cut to "sleep".
    Profile blank = of("Lumo: Sleeps", std::nullopt, std::nullopt, std::nullopt, "");
    EXPECT_FALSE(blank.english);
    EXPECT_TRUE(blank.strong.count("sleeps"));  // no stemming outside English
}

TEST_F(StarterMining, ProfileOfKeywordsAndDescription) {
    Profile p = of("Lumo", std::nullopt, "meditation,sleep sounds");
    // Strong words are stems while strong phrases keep the written form, hence "sound" here and
    // "sounds" below. No phrase runs across the comma: "meditation sleep" is not expected.
    EXPECT_EQ(p.strong, (TextSet{"meditation", "sleep", "sound"}));
    EXPECT_EQ(p.strongPhrases, (TextSet{"meditation", "sleep", "sounds", "sleep sounds"}));

    std::string description(5995, 'x');
    // "calm " and 5,990 x's make 5,995 characters and the space is the 5,996th, so a cut after
    // 6,000 leaves "rain" of the last word.
    description =
        "calm " + description.substr(5) + " rainfall";  // "rainfall" is cut at the 6,000th character
    Profile cut = of("Lumo", std::nullopt, std::nullopt, description);
    EXPECT_EQ(cut.description.count("calm"), 1u);
    EXPECT_EQ(cut.description.count("rainfall"), 0u);
    EXPECT_EQ(cut.description.count("r"), 0u);

    // The six-letter brand also claims longer words that begin with it, so "dozebyplus" counts as
    // the brand.
    Profile dozeby = of("Dozeby: Sleep");
    EXPECT_TRUE(dozeby.isBrand("dozebyplus"));
    Profile lumo = of("Lumo: Sleep");
    EXPECT_FALSE(lumo.isBrand("lumox"));  // a four-character brand marks only itself
    EXPECT_TRUE(lumo.isBrand("lumo"));
    EXPECT_TRUE(lumo.contentWords("the and of").empty());
}

// Commas, "&", the long dash and "/" end a segment, and outer spaces and full stops are trimmed
// away. A hyphen splits even inside a word, while an apostrophe does not. Pieces left blank are
// dropped, so separators alone give an empty list.
TEST_F(StarterMining, Segments) {
    EXPECT_EQ(segments("Sleep, relax & focus \u2014 rain/noise.  "),
              (Texts{"Sleep", "relax", "focus", "rain", "noise"}));
    EXPECT_EQ(segments("it's a-ok"), (Texts{"it's a", "ok"}));
    EXPECT_TRUE(segments(" , ; ").empty());
}

TEST_F(StarterMining, Ngrams) {
    Profile p = of("Lumo: Night");
    // Shorter phrases come first. None may start or end with a stop word, but one may stand
    // inside: "sounds for" and "for kids" are out, "sounds for kids" stays.
    EXPECT_EQ(ngrams("sleep sounds for kids", p),
              (Texts{"sleep", "sounds", "kids", "sleep sounds", "sounds for kids"}));
    // A brand word takes every phrase that holds it along, so "lumo sleep" is not listed.
    EXPECT_EQ(ngrams("lumo sleep sounds", p), (Texts{"sleep", "sounds", "sleep sounds"}));
    EXPECT_TRUE(ngrams("2024", p).empty());
    EXPECT_TRUE(ngrams("go", p).empty());
    // "go" is too short to stand alone, yet it may open a longer phrase.
    EXPECT_EQ(ngrams("go to sleep", p), (Texts{"sleep", "go to sleep"}));
    // Text written without spaces is kept as one phrase when it is four characters long; thirteen
    // characters, below, yield nothing.
    EXPECT_EQ(ngrams("\u7761\u7720\u97F3\u697D", p), (Texts{"\u7761\u7720\u97F3\u697D"}));
    std::string thirteen;
    for (int i = 0; i < 13; ++i) thirteen += "\u7761";
    EXPECT_TRUE(ngrams(thirteen, p).empty());
    EXPECT_TRUE(ngrams("privacy sleep", p) == (Texts{"sleep"}));
}

TEST_F(StarterMining, Acceptable) {
    Profile p = of("Lumo Habits: Daily Tracker");
    // The refusals cover length at both ends (2 and 41 characters), the app's own brand and stock
    // wording. Having four words is no ground for refusal by itself, as the phrase in escapes
    // passes. "harbor lights" is not in the rival set; its word "harbor" is what matches.
    const std::vector<std::pair<std::string, bool>> cases{
        {"ab", false},
        {std::string(41, 'a'), false},
        {"lumo habits", false},
        {"daily habit tracker app", false},
        {"privacy policy", false},
        {"the best", false},
        {"\u7761\u7720 \u97F3\u697D \u30EA\u30E9\u30C3\u30AF\u30B9 \u5B50\u4F9B", true},
        {"daily tracker", true},
        {"moon harbor", false},  // a rival brand
        {"harbor lights", false},
    };
    for (const auto& [phrase, expected] : cases)
        EXPECT_EQ(acceptable(phrase, p, {"moon harbor", "harbor"}), expected) << phrase;
}

TEST_F(StarterMining, Relevance) {
    Profile tail = of("Lumo: Habit Tracker");
    EXPECT_DOUBLE_EQ(relevance("habit tracker", tail, std::nullopt), 1.0);
    // "habit" is in the name, "tracker" only in the description. If the score is read as a mean of
    // word weights, as 0.5 = (0 + 1) / 2 below suggests, 0.775 = (1 + 0.55) / 2.
    Profile split = of("Lumo: Habit", std::nullopt, std::nullopt, "A tracker. Another tracker.");
    EXPECT_DOUBLE_EQ(relevance("habit tracker", split, std::nullopt), 0.775);
    // A phrase made of stop words alone has nothing to weigh and must come out as 0.
    EXPECT_DOUBLE_EQ(relevance("the", split, std::nullopt), 0.0);
    EXPECT_DOUBLE_EQ(relevance("lumo habit", split, std::nullopt), 0.5);  // the brand word weighs 0
}

TEST_F(StarterMining, ExtractKeepsFirstSeenOrderAndSources) {
    auto candidates =
        extract(ListingText{"Lumo", std::nullopt, "sleep sounds, meditation", std::nullopt, "en-US"});
    Texts phrases;
    for (const auto& c : candidates) {
        phrases.push_back(c.phrase);
        EXPECT_EQ(c.sources, (Sources{Source::keywords}));
    }
    // In the keywords field the whole entry comes before its own words, so "sleep sounds" precedes
    // "sleep". The name "Lumo" adds nothing, being the brand.
    EXPECT_EQ(phrases, (Texts{"sleep sounds", "sleep", "sounds", "meditation"}));

    auto described =
        extract(ListingText{"Lumo: Rain Sounds", std::nullopt, std::nullopt,
                            "Rain sounds at night. Calm and rain sounds. Storm once. Storm twice.", "en-US"});
    // Returns a pointer into the list, or null when the phrase is missing; the list must stay
    // unchanged while the pointer is in use.
    auto find = [&](const std::string& phrase) -> const Candidate* {
        for (const auto& c : described)
            if (c.phrase == phrase) return &c;
        return nullptr;
    };
    ASSERT_TRUE(find("rain sounds"));
    EXPECT_EQ(find("rain sounds")->sources, (Sources{Source::name, Source::description}));
    // In the name, unlike the keywords, single words come before the phrase they form.
    EXPECT_EQ(described[0].phrase, "rain");
    EXPECT_FALSE(find("storm"));  // one word twice is not enough
}

TEST_F(StarterMining, DedupeKey) {
    StopWords en = stopwords("en");
    // The key drops filler such as "free" and "app" and stop words, stems the rest and sorts it,
    // so word order and plurals do not tell phrases apart.
    EXPECT_EQ(dedupeKey("free habit tracker app", true, en), "habit tracker");
    EXPECT_EQ(dedupeKey("Tracker for Habits", true, en), "habit tracker");
    // When every word would be dropped they are all kept, sorted, so that the phrase does not end
    // up with an empty key.
    EXPECT_EQ(dedupeKey("the app", true, en), "app the");
    EXPECT_EQ(dedupeKey("", true, en), "");
    // Without the English flag there is no stemming and the plural stays.
    EXPECT_EQ(dedupeKey("Habits", false, en), "habits");
}

TEST_F(StarterMining, DedupeMergesInFirstPlace) {
    StopWords en = stopwords("en");
    // Both share the key "meditation". The merged entry takes the wording, hint and relevance of
    // the second, the more relevant one, and the sources of both.
    Candidate app{"meditation app", {Source::description}, 0.3};
    Candidate hint{"meditation", {Source::hints}, 0.6, 2, "med"};
    auto merged = dedupe({app, hint}, true, en);
    ASSERT_EQ(merged.size(), 1u);
    EXPECT_EQ(merged[0].phrase, "meditation");
    EXPECT_EQ(merged[0].sources, (Sources{Source::description, Source::hints}));
    EXPECT_EQ(merged[0].hintPosition, 2);
    EXPECT_EQ(merged[0].hintPrefix, "med");
    EXPECT_EQ(merged[0].relevance, 0.6);

    // The smaller hint position wins, whichever entry comes first. A missing position competes as
    // if it were 99, and a tie changes nothing: 99 is not taken over, 98 is.
    Candidate five{"calm", {}, 0.0, 5, "c"};
    EXPECT_EQ(dedupe({five, Candidate{"calm", {}, 0.0, 7, "x"}}, true, en)[0].hintPosition, 5);
    EXPECT_EQ(dedupe({five, Candidate{"calm", {}, 0.0, 3, "x"}}, true, en)[0].hintPosition, 3);
    EXPECT_EQ(
        dedupe({Candidate{"calm", {}, 0.0}, Candidate{"calm", {}, 0.0, 99, "x"}}, true, en)[0].hintPosition,
        std::nullopt);
    EXPECT_EQ(
        dedupe({Candidate{"calm", {}, 0.0}, Candidate{"calm", {}, 0.0, 98, "x"}}, true, en)[0].hintPosition,
        98);

    // The better, lower rank wins. A missing rank never wipes out a known one, and "searched"
    // holds once either entry has it.
    Candidate r12{"calm", {}, 0.0, std::nullopt, std::nullopt, 12, true};
    Candidate r4{"calm", {}, 0.0, std::nullopt, std::nullopt, 4, true};
    EXPECT_EQ(dedupe({r12, r4}, true, en)[0].rank, 4);
    Candidate r9{"calm", {}, 0.0, std::nullopt, std::nullopt, 9, false};
    Candidate none{"calm", {}, 0.0, std::nullopt, std::nullopt, std::nullopt, true};
    auto kept = dedupe({r9, none}, true, en)[0];
    EXPECT_EQ(kept.rank, 9);
    EXPECT_TRUE(kept.searched);
}

TEST_F(StarterMining, KeepSuggestion) {
    Profile p = of("Lumo: Sleep", "White noise");
    // A suggestion needs a word of the listing, so "rain sounds" fails, and no unknown word, so
    // "zorbly sleep" fails. Title-like punctuation such as a colon or a spaced dash rules it out
    // as well.
    const std::vector<std::pair<std::string, bool>> cases{
        {"calm: sleep", false}, {"sleep - rain", false}, {"wow!", false},        {"sleep tracker", true},
        {"sleep app", false},   {"zorbly sleep", false}, {"rain sounds", false}, {"white noise", true},
        {"sleep-rain", false},  // goes on to the other steps: "rain" is not anchored
    };
    for (const auto& [phrase, expected] : cases) EXPECT_EQ(keepSuggestion(phrase, p, {}), expected) << phrase;
    // "schlaf" is not in the word list, yet it passes in this German listing.
    Profile german = of("Lumo: Schlaf", std::nullopt, std::nullopt, std::nullopt, "de-DE");
    EXPECT_TRUE(keepSuggestion("schlaf tracker", german, {}));
}

TEST_F(StarterMining, HintSeeds) {
    Profile p = of("Lumo: Meditation Sleep Calm");
    std::vector<Candidate> candidates{
        {"meditation", {}, 0.9},       {"sleep", {}, 0.9}, {"calm", {}, 0.4}, {"deep calm", {}, 0.1},
        {"sleep meditation", {}, 0.8}, {"timer", {}, 1.0}, {"zen", {}, 1.0}};
    // Single words lead and phrases follow, so "calm" at 0.4 goes before "sleep meditation" at
    // 0.8. "timer" and "zen" are left out despite their 1.0, since the listing does not have them.
    EXPECT_EQ(hintSeeds(candidates, p, 4), (Texts{"meditation", "sleep", "calm", "sleep meditation"}));
    EXPECT_EQ(hintSeeds(candidates, p, 1), (Texts{"meditation"}));
    Profile none = of("Lumo");
    // With no words beyond the brand, only the longer phrases remain, by relevance; two come back
    // though five were allowed.
    EXPECT_EQ(hintSeeds(candidates, none, 5), (Texts{"sleep meditation", "deep calm"}));
}

TEST_F(StarterMining, Absorb) {
    Profile p = of("Lumo: Sleep Sounds", "Sleep tracker");
    std::vector<Candidate> start{{"Sleep Sounds", {Source::name}, 1.0}};
    // The suggestion matches the existing "Sleep Sounds" whatever its case, and its index in the
    // list becomes the hint position. The unmatched "sleep tracker" is added at the end.
    auto out = absorb({"sleep sounds", "sleep tracker"}, "sleep", start, p, {}, std::string("Sleep tracker"));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].hintPosition, 0);
    EXPECT_EQ(out[0].hintPrefix, "sleep");
    EXPECT_EQ(out[0].sources, (Sources{Source::name, Source::hints}));
    EXPECT_EQ(out[1].phrase, "sleep tracker");
    EXPECT_EQ(out[1].hintPosition, 1);

    // Here "sleep sounds" is at index 1, worse than its stored 0, so both the old position and the
    // prefix that goes with it stay.
    auto again = absorb({"rain", "sleep sounds"}, "s", out, p, {}, std::nullopt);
    EXPECT_EQ(again[0].hintPosition, 0);
    EXPECT_EQ(again[0].hintPrefix, "sleep");

    std::vector<Candidate> tracker{{"sleep tracker", {Source::subtitle}, 1.0}};
    // Without its filler words the suggestion has the key of "sleep tracker". It lends that entry
    // its position, but neither a new entry nor the hints source.
    auto noisy = absorb({"sleep tracker app free"}, "sle", tracker, p, {}, std::nullopt);
    ASSERT_EQ(noisy.size(), 1u);
    EXPECT_EQ(noisy[0].hintPosition, 0);
    EXPECT_EQ(noisy[0].sources, (Sources{Source::subtitle}));
}

TEST_F(StarterMining, CompetitorBrands) {
    Profile p = of("Lumo: Night", "Sleep and meditation");
    EXPECT_TRUE(competitorBrands({rival("Dozeby: Sleep & Meditation")}, p).count("dozeby"));
    // Both words are ordinary ones, but standing before the separator they still form a brand,
    // unless the app's own listing uses them, as in the next case.
    EXPECT_TRUE(competitorBrands({rival("Moon Harbor - Alarm")}, p).count("moon harbor"));
    Profile own = of("Lumo: Moon Harbor");
    EXPECT_FALSE(competitorBrands({rival("Moon Harbor - Alarm")}, own).count("moon harbor"));
    EXPECT_TRUE(competitorBrands({rival("Meditation Timer")}, p).empty());
}

TEST_F(StarterMining, RivalPhrases) {
    Profile p = of("Lumo: Night", "Sleep sounds");
    std::vector<StoreApp> rivals{rival("Sleep Sounds: Rain"), rival("White Noise | Sleep Sounds"),
                                 rival("Sleep Sounds Pro", "Sleep sounds for you"), rival("Rain Sounds")};
    // "sounds" appears with four rivals and so leads; "sleep" and "sleep sounds" have three each.
    // "rain", with only two, is not expected.
    EXPECT_EQ(rivalPhrases(rivals, p, 3), (Texts{"sounds", "sleep", "sleep sounds"}));
    // These ten use up the places that are read. Their own words are shared widely enough but are
    // not in the listing, so they yield nothing either.
    std::vector<StoreApp> many(10, rival("Other Thing"));
    many.push_back(rival("Sleep Sounds"));
    many.push_back(rival("Sleep Sounds"));
    many.push_back(rival("Sleep Sounds"));
    EXPECT_TRUE(rivalPhrases(many, p, 3).empty());  // an eleventh rival is never counted
}

TEST_F(StarterMining, Pick) {
    StopWords en = stopwords("en");
    // Sets a hint prefix exactly when there is a hint position, so the two are present or absent
    // together.
    auto c = [](std::string phrase, double relevance, std::optional<int> hint = std::nullopt) {
        return Candidate{
            std::move(phrase), {}, relevance, hint, hint ? std::optional<std::string>("x") : std::nullopt};
    };
    std::vector<Candidate> list{c("alpha", 1.0), c("beta gamma", 0.5), c("delta epsilon", 0.4)};
    EXPECT_TRUE(pick(list, 0, {}, true, en, 0.0, 2).empty());
    auto names = [](const std::vector<Candidate>& picked) {
        Texts out;
        for (const auto& p : picked) out.push_back(p.phrase);
        return out;
    };
    // "alpha" has the highest relevance but is a single word without a hint, and such words are
    // not picked. Giving it a position below puts it first.
    EXPECT_EQ(names(pick(list, 5, {}, true, en, 0.0, 2)), (Texts{"beta gamma", "delta epsilon"}));
    list[0].hintPosition = 0;
    EXPECT_EQ(names(pick(list, 5, {}, true, en, 0.0, 2)).front(), "alpha");

    std::vector<Candidate> singles{c("one", 1.0, 0), c("two", 1.0, 0), c("three", 1.0, 0), c("four", 1.0, 0),
                                   c("five six", 0.1)};
    // Equal scores fall back to alphabetical order: four, one, three, two. The last argument
    // allows two single words, so "three" and "two" drop out, while the phrase is not held to that
    // limit.
    EXPECT_EQ(names(pick(singles, 10, {}, true, en, 0.0, 2)), (Texts{"four", "one", "five six"}));
    // Taken phrases are compared by key, so neither the capitals nor the plural hide the match
    // with "delta epsilon".
    EXPECT_EQ(names(pick(list, 5, {"Delta Epsilons"}, true, en, 0.0, 2)), (Texts{"alpha", "beta gamma"}));
    std::vector<Candidate> same{c("habit tracker", 0.5), c("habits tracker", 0.5)};
    EXPECT_EQ(names(pick(same, 5, {}, true, en, 0.0, 2)), (Texts{"habit tracker"}));
    // The floor is inclusive: a score equal to it passes, and a floor one representable double
    // higher refuses it. Taking the value from score() keeps the check valid if the formula
    // changes.
    double exact = c("beta gamma", 0.5).score();
    EXPECT_EQ(pick({c("beta gamma", 0.5)}, 1, {}, true, en, exact, 2).size(), 1u);
    EXPECT_TRUE(pick({c("beta gamma", 0.5)}, 1, {}, true, en, std::nextafter(exact, 1.0), 2).empty());
}

}  // namespace
