/*
 * Fills one comma-separated keyword field per locale from candidate phrases and checks what went
 * in, which phrases it covers and which storefronts it serves. Phrases are tried by falling score,
 * and each pays just for words that the field, name and subtitle do not yet hold. Where another
 * storefront reads the locale as an extra language, a first pass stops at a budget and a second
 * pass uses the remaining room. Later tests cover the length limit, which also holds in UTF-16
 * units, and the JSON form of a field.
 */
#include "stillbrook/scoring/Allocator.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "stillbrook/markets/ProbeReading.h"
#include "stillbrook/model/TextTools.h"

using namespace stillbrook;
using Allocator::Candidate;
using Allocator::Field;
using Allocator::Visible;
using Words = std::vector<std::string>;

namespace {

Candidate cand(std::string phrase, std::string front, std::optional<std::int64_t> demand,
               std::int64_t difficulty = 0, std::optional<bool> english = std::nullopt) {
    return Candidate{std::move(phrase), std::move(front), demand, difficulty, english};
}

// Fixes the "en-US" argument and leaves the sixth one empty, so that tests vary just the inputs
// that matter to them. An empty visible map means no name or subtitle is known.
std::map<std::string, Field> allocate(const Words& markets, const Words& locales,
                                      const std::map<std::string, Visible>& visible,
                                      const std::vector<Candidate>& candidates, std::int64_t limit = 100) {
    return Allocator::allocate(markets, locales, "en-US", visible, candidates, {}, limit);
}

TEST(AllocatorScore, DemandAndDifficulty) {
    // The score is demand times the share left by difficulty: 50 * (1 - 0.20) = 40. Unknown demand
    // counts as 0.5, giving 0.5 * 0.8 = 0.4, so it sorts below a known demand of 0, which counts
    // as 1. The share has a floor of 0.05: difficulties 95 and 120 both give 10 * 0.05 = 0.5.
    EXPECT_DOUBLE_EQ(cand("a", "us", 50, 20).score(), 40.0);
    EXPECT_DOUBLE_EQ(cand("a", "us", std::nullopt, 20).score(), 0.4);
    EXPECT_DOUBLE_EQ(cand("a", "us", 0, 0).score(), 1.0);
    EXPECT_DOUBLE_EQ(cand("a", "us", 10, 95).score(), 0.5);
    EXPECT_DOUBLE_EQ(cand("a", "us", 10, 120).score(), 0.5);
}

TEST(AllocatorPlace, CostsAreTheGrowthOfTheField) {
    const auto one =
        allocate({"us"}, {"en-US"}, {{"en-US", {"Snap", "Fast camera"}}}, {cand("photo editor", "us", 50)});
    EXPECT_EQ(one.at("en-US").keywords, "photo,editor");  // 5 + 6 + two commas - 1 = 12
    const auto two = allocate({"us"}, {"en-US"}, {{"en-US", {"Snap", "Fast camera"}}},
                              {cand("photo editor", "us", 50), cand("photo filter", "us", 40)});
    const Field& f = two.at("en-US");
    EXPECT_EQ(f.keywords, "photo,editor,filter");  // the second needs only "filter": 7 more
    EXPECT_EQ(f.phrases, (Words{"photo editor", "photo filter"}));
    EXPECT_EQ(f.servedStorefronts, Words{"us"});
    EXPECT_TRUE(f.notes.empty());
}

TEST(AllocatorPlace, ExactLimitFitsAndLongerIsSkipped) {
    // "photo,editor" is 12 characters.
    EXPECT_EQ(allocate({"us"}, {"en-US"}, {}, {cand("photo editor", "us", 50)}, 12).at("en-US").keywords,
              "photo,editor");
    const auto skipped =
        allocate({"us"}, {"en-US"}, {},
                 {cand("photo editor", "us", 50), cand("longerphrase", "us", 40), cand("cam", "us", 30)}, 15);
    EXPECT_EQ(skipped.at("en-US").keywords, "photo,editor");  // 12 + 13 > 15 skipped, then "cam" fails by one
    // "ca" costs 2 letters and a comma, so 12 + 3 = 15 just fits. A phrase that is too long must
    // not end the search, or this shorter one with a lower score would be lost.
    const auto later =
        allocate({"us"}, {"en-US"}, {},
                 {cand("photo editor", "us", 50), cand("longerphrase", "us", 40), cand("ca", "us", 30)}, 15);
    EXPECT_EQ(later.at("en-US").keywords, "photo,editor,ca");
}

TEST(AllocatorPlace, NameAndSubtitleHoldPhrasesForFree) {
    // "camera" comes from the subtitle, "app" is filler, and "cameras" matches the singular, so
    // the first two phrases cost nothing. They are still listed as covered; the field holds just
    // "zoom".
    const auto r =
        allocate({"us"}, {"en-US"}, {{"en-US", {"Snap", "Fast camera"}}},
                 {cand("camera app", "us", 90), cand("snap cameras", "us", 80), cand("zoom", "us", 10)});
    const Field& f = r.at("en-US");
    EXPECT_EQ(f.keywords, "zoom");
    EXPECT_EQ(f.phrases, (Words{"camera app", "snap cameras", "zoom"}));
}

TEST(AllocatorPlace, FillerOnlyPhraseTakesNoRoomAndIsNeverListed) {
    // Unlike "camera app" above, this phrase has no word left once the filler is gone, so it does
    // not count as covered even with the highest score.
    const auto r = allocate({"us"}, {"en-US"}, {}, {cand("best free app", "us", 90), cand("zoom", "us", 10)});
    EXPECT_EQ(r.at("en-US").keywords, "zoom");
    EXPECT_EQ(r.at("en-US").phrases, Words{"zoom"});
}

TEST(AllocatorPlace, OtherStorefrontsAndUnreadLocales) {
    // The fr candidate scores highest, but fr is not among the markets, so it is ignored. fr-FR
    // still gets an entry, an empty one, so callers can look up each locale they asked for.
    const auto r =
        allocate({"us"}, {"en-US", "fr-FR"}, {}, {cand("photo", "fr", 90), cand("zoom", "us", 10)});
    EXPECT_EQ(r.at("en-US").keywords, "zoom");
    const Field& fr = r.at("fr-FR");
    EXPECT_EQ(fr, (Field{"fr-FR", "", {}, {}, {}}));
}

TEST(AllocatorPlace, EqualScoresKeepInputOrderAndPhrasesAreListedOnce) {
    // The limit of 10 is exactly "beta,alpha" (4 + 1 + 5). The repeated "beta" adds neither a word
    // nor a second entry to the phrases.
    const auto r = allocate({"us"}, {"en-US"}, {},
                            {cand("beta", "us", 10), cand("alpha", "us", 10), cand("beta", "us", 10)}, 10);
    EXPECT_EQ(r.at("en-US").keywords, "beta,alpha");
    EXPECT_EQ(r.at("en-US").phrases, (Words{"beta", "alpha"}));
}

// gb reads en-GB as its own language; de reads de-DE as its own and en-GB as
// an extra language, so en-GB's first pass stops once it reaches 60.
TEST(AllocatorPasses, BudgetSecondPassAndNotes) {
    std::vector<Candidate> candidates;
    // Difficulty is 0, so the score equals the demand, and the falling values 100 to 93 fix the
    // order of the words.
    for (char c = 'a'; c < 'a' + 8; ++c) {
        candidates.push_back(cand("word" + std::string(5, c), "gb", 100 - (c - 'a')));
    }
    candidates.push_back(cand("kamera", "de", 50));
    // The English flag makes this phrase eligible for en-GB, which de also reads. Eight words of 9
    // letters take 79 characters with their commas, and ",english,phrase" brings them to 94,
    // within 100. "kamera" lacks the flag and stays out of en-GB.
    candidates.push_back(cand("english phrase", "de", 10, 0, true));
    const auto r = allocate({"gb", "de"}, {"en-GB", "de-DE"}, {}, candidates);

    const Field& gb = r.at("en-GB");
    EXPECT_EQ(
        gb.keywords,
        "wordaaaaa,wordbbbbb,wordccccc,wordddddd,wordeeeee,wordfffff,wordggggg,wordhhhhh,english,phrase");
    EXPECT_EQ(gb.servedStorefronts, (Words{"gb", "de"}));
    // The note marks a phrase placed for a storefront that reads this locale as an extra language.
    // gb's own phrases get none.
    EXPECT_EQ(gb.notes, Words{"english phrase for DE (reads en-GB, ranks deep)"});
    EXPECT_EQ(gb.phrases.size(), 9u);
    EXPECT_EQ(gb.phrases.back(), "english phrase");

    const Field& de = r.at("de-DE");
    EXPECT_EQ(de.keywords, "kamera");
    // "english phrase" already has its place in en-GB, so it is not placed a second time here.
    EXPECT_EQ(de.phrases, Words{"kamera"});
    EXPECT_EQ(de.servedStorefronts, Words{"de"});
    EXPECT_TRUE(de.notes.empty());
}

TEST(AllocatorPasses, FirstPassStopsAtTheBudget) {
    // Only gb candidates: the first pass stops after the word that crosses 60
    // (7 words, 69 characters); the second pass fills up to 100.
    std::vector<Candidate> candidates;
    for (char c = 'a'; c < 'a' + 12; ++c)
        candidates.push_back(cand("word" + std::string(5, c), "gb", 100 - (c - 'a')));
    const auto r = allocate({"gb", "de"}, {"en-GB", "de-DE"}, {}, candidates);
    // Ten words take 10 * 9 + 9 = 99 characters, and an eleventh would need 10 more. The first
    // pass alone would have left 69.
    EXPECT_EQ(TextTools::graphemeCount(r.at("en-GB").keywords), 99);
    EXPECT_TRUE(r.at("en-GB").notes.empty());
}

TEST(AllocatorPasses, EnglishOnlyCandidateWaitsForTheSecondPass) {
    const auto r = allocate({"de"}, {"de-DE"}, {}, {cand("english", "de", 50, 0, true)});
    EXPECT_EQ(r.at("de-DE").keywords, "english");
    EXPECT_TRUE(r.at("de-DE").notes.empty());  // de lists de-DE as its own
}

TEST(AllocatorLimits, FieldsNeverExceedTheLimit) {
    std::vector<Candidate> candidates;
    // The accented words take more bytes than characters in UTF-8, so a limit counted in bytes
    // would treat them differently from the count checked below.
    const Words words{"photo",   "editor", "café",    "filter", "collage", "crème",   "lens", "zoom",
                      "retouch", "frame",  "sticker", "beauty", "selfie",  "vintage", "grain"};
    for (std::size_t i = 0; i < words.size(); ++i) {
        for (std::size_t j = i + 1; j < words.size(); j += 3) {
            candidates.push_back(cand(words[i] + " " + words[j], i % 2 ? "us" : "gb",
                                      static_cast<std::int64_t>((i * 7 + j * 3) % 60),
                                      static_cast<std::int64_t>(j * 5)));
        }
    }
    // A limit of 0 must give empty fields, and 1 leaves no room for a whole word. Neither may
    // leave a lone comma behind.
    for (std::int64_t limit : {0, 1, 10, 33, 100}) {
        const auto r = allocate({"us", "gb", "de"}, {"en-US", "en-GB", "de-DE"}, {}, candidates, limit);
        for (const auto& [locale, f] : r) {
            EXPECT_LE(TextTools::graphemeCount(f.keywords), limit) << locale;
            EXPECT_EQ(f.keywords.find(", "), std::string::npos);
            EXPECT_FALSE(f.keywords.starts_with(","));
            EXPECT_FALSE(f.keywords.ends_with(","));
        }
    }
}

TEST(AllocatorLimits, WordsOutsideTheBasicPlaneCountTheirUtf16Units) {
    // Six ideographs of the supplementary plane: 6 characters but 12 UTF-16
    // units, which the store would refuse in a field of 10.
    const std::string wide = "\U00020000\U00020001\U00020002\U00020003\U00020004\U00020005";
    // The wide phrase has the higher demand and is tried first, so the result shows that it was
    // skipped and the two-character phrase still got in.
    const auto r = allocate({"jp"}, {"ja"}, {}, {cand(wide, "jp", 50), cand("\u5199\u771f", "jp", 40)}, 10);
    EXPECT_EQ(r.at("ja").keywords, "\u5199\u771f");
}

TEST(AllocatorField, Json) {
    const Field f{"en-GB", "a,b", {"a b"}, {"gb", "de"}, {"note"}};
    // The keys come out in alphabetical order because nlohmann::json sorts object keys by default,
    // not in the order of the struct's fields.
    EXPECT_EQ(
        f.toJson().dump(),
        R"({"keywords":"a,b","locale":"en-GB","notes":["note"],"phrases":["a b"],"servedStorefronts":["gb","de"]})");
    EXPECT_EQ(Field::fromJson(f.toJson()), f);
    auto broken = f.toJson();
    // A missing key makes the whole field unreadable; it is not filled in with an empty list.
    broken.erase("notes");
    EXPECT_EQ(Field::fromJson(broken), std::nullopt);
}

}  // namespace
