// The composer's set edits, language choices, screen placement, the strip's
// tile width, the short labels and flags, and the export sheet's tree,
// estimate and checklist.
#include <gtest/gtest.h>
#include <limits>

#include "SetFixture.h"

#include "stillbrook/composer/ExportPreview.h"
#include "stillbrook/composer/RenderPace.h"
#include "stillbrook/composer/ShotSetEdits.h"
#include "stillbrook/markets/Markets.h"

using namespace stillbrook;
using composerfixture::setOf;
namespace fs = std::filesystem;

namespace {

// setOf numbers its shots from 1 in list order, so a changed order shows directly in this list.
std::vector<std::int64_t> ids(const ShotSet& set) {
    std::vector<std::int64_t> out;
    for (const auto& s : set.shots) out.push_back(s.id);
    return out;
}

}  // namespace

TEST(SetEdits, TextOfAMissingEntryIsEmptyAndEditingCreatesIt) {
    auto set = setOf(2);
    // Reading returns an empty ShotText for the missing entry. The step below writes through the
    // callback, and at() would throw if setText had not created the entry.
    EXPECT_EQ(ShotSetEdits::text(set, 1, "de-DE"), ShotText{});
    ShotSetEdits::setText(set, 1, "de-DE", [](ShotText& t) { t.caption = "Hallo **Welt**"; });
    EXPECT_EQ(set.shots[0].texts.at("de-DE").caption, "Hallo **Welt**");
    // An unknown shot changes nothing.
    const auto before = set;
    ShotSetEdits::setText(set, 99, "de-DE", [](ShotText& t) { t.caption = "x"; });
    EXPECT_EQ(set, before);
}

TEST(SetEdits, TemplateForAShotOrTheSet) {
    // setOf names no template, so the set carries the default of ShotSet. The step with "bold"
    // depends on that default being "bold".
    auto set = setOf(3);
    // Shot 2 gets a template of its own so that the set-wide change at the end has something to
    // clear.
    set.shots[1].template_ = "other";
    ShotSetEdits::setTemplate(set, 1, "card", true);
    EXPECT_EQ(set.shots[0].template_, "card");
    // The set's own id clears the shot's.
    ShotSetEdits::setTemplate(set, 1, "bold", true);
    EXPECT_EQ(set.shots[0].template_, std::nullopt);
    // No selection: the whole set, every shot's own cleared.
    ShotSetEdits::setTemplate(set, std::nullopt, "card", true);
    EXPECT_EQ(set.template_, "card");
    EXPECT_EQ(set.shots[1].template_, std::nullopt);
}

TEST(SetEdits, BackgroundOfTheSetRemovesOnlyTheShotsOwnBackground) {
    auto set = setOf(2);
    // Two overrides on shot 1: changing the set's background must drop the first and keep the
    // second.
    set.shots[0].options.colors = {{"--bg", "#111111"}, {"--ink", "#EEEEEE"}};
    // With true the colour goes to shot 2 alone.
    ShotSetEdits::setBackground(set, 2, "#222222", true);
    EXPECT_EQ(set.shots[1].options.colors.at("--bg"), "#222222");
    // The same shot id with false writes to the set instead. The shots' own "--bg" must go as
    // well, because a shot's own colour would otherwise hide the set's new one.
    ShotSetEdits::setBackground(set, 2, "#333333", false);
    EXPECT_EQ(set.options.colors.at("--bg"), "#333333");
    EXPECT_FALSE(set.shots[0].options.colors.contains("--bg"));
    EXPECT_FALSE(set.shots[1].options.colors.contains("--bg"));
    EXPECT_EQ(set.shots[0].options.colors.at("--ink"), "#EEEEEE");
}

TEST(SetEdits, AddShotStopsAtTen) {
    // Nine is one below the limit, so the first addShot succeeds and the second returns false and
    // leaves the list at ten.
    auto set = setOf(9);
    EXPECT_TRUE(ShotSetEdits::addShot(set));
    // Not stored yet: an id the store takes for a new row, unlike the others.
    EXPECT_LT(set.shots.back().id, 1);
    // Counting the shots that share the new id must give exactly one. A duplicate would make edits
    // by id ambiguous.
    EXPECT_EQ(std::count_if(set.shots.begin(), set.shots.end(),
                            [&](const Shot& s) { return s.id == set.shots.back().id; }),
              1);
    // Positions count from 0, so the tenth shot has position 9.
    EXPECT_EQ(set.shots.back().position, 9);
    EXPECT_FALSE(ShotSetEdits::addShot(set));
    EXPECT_EQ(set.shots.size(), 10u);
}

TEST(SetEdits, MoveBeforeAShotOrToTheEnd) {
    struct Case {
        std::int64_t shot;
        // The shot to land in front of; nullopt means the end.
        std::optional<std::int64_t> before;
        std::vector<std::int64_t> order;
    };
    // A target that is not among the other shots also means the end: shot 2 before itself gives 1,
    // 3, 4, 2, just as shot 2 before the unknown 99 does. An unknown shot to move leaves the order
    // as it was.
    for (const auto& c : std::vector<Case>{{3, 1, {3, 1, 2, 4}},
                                           {1, std::nullopt, {2, 3, 4, 1}},
                                           {2, 2, {1, 3, 4, 2}},
                                           {2, 99, {1, 3, 4, 2}},
                                           {99, 1, {1, 2, 3, 4}}}) {
        auto set = setOf(4);
        ShotSetEdits::move(set, c.shot, c.before);
        EXPECT_EQ(ids(set), c.order) << c.shot;
    }
}

TEST(SetEdits, LanguagesKeepOneAndSwitchToTheFirstOther) {
    auto set = setOf(1, {"en-US", "de-DE", "fr-FR"});
    set.shots[0].texts["de-DE"].caption = "Hallo";
    // A language the set already has is refused, and the false result tells the caller that
    // nothing was added.
    EXPECT_FALSE(ShotSetEdits::addLanguage(set, "de-DE"));
    std::string current = "de-DE";
    // The current language is passed by reference. Removing the one on display has to move it on,
    // or it would name a language the set no longer has.
    EXPECT_TRUE(ShotSetEdits::removeLanguage(set, "de-DE", current, "en-US"));
    EXPECT_EQ(current, "en-US");
    // The shots' texts in the removed language go with it.
    EXPECT_FALSE(set.shots[0].texts.contains("de-DE"));
    current = "en-US";
    // The suggested "ja" is not one of the set's languages, so it cannot become the current one;
    // the remaining fr-FR does.
    ShotSetEdits::removeLanguage(set, "en-US", current, "ja");
    EXPECT_EQ(current, "fr-FR");
    // The last language stays: the call returns false and the list still holds fr-FR.
    EXPECT_FALSE(ShotSetEdits::removeLanguage(set, "fr-FR", current, "en-US"));
    EXPECT_EQ(set.locales, std::vector<std::string>{"fr-FR"});
}

TEST(SetEdits, LanguageChoicesBeginWithTheMarketsThenListingsThenEveryLocale) {
    auto set = setOf(1, {"en-US"});
    // Of the four market codes only de and jp yield a choice. zz adds nothing, and us leads to
    // en-US, which the set already has. The listings therefore begin at index 2.
    const auto choices = ShotSetEdits::languageChoices({"de", "jp", "zz", "us"}, {"es-MX", "ja"}, &set);
    ASSERT_GE(choices.size(), 3u);
    EXPECT_EQ(choices[0], Markets::get("de")->primaryLocale());
    EXPECT_EQ(choices[1], Markets::get("jp")->primaryLocale());
    EXPECT_EQ(choices[2], "es-MX");
    // A std::set drops repeats, so equal sizes prove that no locale is offered twice, though one
    // may come from a market, a listing and the full list.
    std::set<std::string> seen(choices.begin(), choices.end());
    EXPECT_EQ(seen.size(), choices.size());
    EXPECT_FALSE(seen.contains("en-US"));
    // No markets, no listings: the App Store's locales but the set's own.
    const auto plain = ShotSetEdits::languageChoices({}, {}, &set);
    // The expected list keeps the order of Locales::all(), so this checks the order as well as the
    // contents. With a null set nothing is left out.
    std::vector<std::string> expected;
    for (const auto& code : Locales::all())
        if (code != "en-US") expected.push_back(code);
    EXPECT_EQ(plain, expected);
    EXPECT_EQ(ShotSetEdits::languageChoices({}, {}, nullptr), Locales::all());
}

TEST(SetEdits, FilesSortAsAFileManagerListsThem) {
    // The folders are there to mislead: sorting whole paths would put /a/10.png first. Digits
    // compare as numbers, so 2 comes before 10, and case is ignored, so alpha comes before Beta,
    // which plain byte order would reverse.
    const auto sorted =
        ShotSetEdits::sortedByName({"/a/10.png", "/b/2.png", "/c/1.png", "/d/Beta.png", "/e/alpha.png"});
    std::vector<std::string> names;
    for (const auto& p : sorted) names.push_back(p.filename().string());
    EXPECT_EQ(names, (std::vector<std::string>{"1.png", "2.png", "10.png", "alpha.png", "Beta.png"}));
}

TEST(SetEdits, ScreensArePlacedFromTheRightShot) {
    // The last argument of placeScreens tells whether a picture is a tablet one. This one says no
    // to all names, so they go to the phone screen.
    auto phone = [](const std::string&) { return false; };
    const std::vector<std::string> four{"a", "b", "c", "d"};
    {
        // Shots 1 to 3 have screens: 4 to 7 are filled, none appended.
        auto set = setOf(8);
        for (int i = 0; i < 3; ++i) set.shots[i].texts["en-US"].screen = "old";
        // Without a start shot the run begins at the first shot that has no screen in en-US, here
        // index 3, and a to d land on indexes 3 to 6.
        auto r = ShotSetEdits::placeScreens(set, "en-US", four, std::nullopt, phone);
        EXPECT_EQ(r.placed, 4);
        EXPECT_EQ(r.appended, 0);
        EXPECT_EQ(set.shots[3].texts["en-US"].screen, "a");
        EXPECT_EQ(set.shots[6].texts["en-US"].screen, "d");
    }
    {
        // Every shot has one: from the first shot on.
        auto set = setOf(8);
        for (auto& s : set.shots) s.texts["en-US"].screen = "old";
        // With no gap to start at, old screens are replaced and no shots are appended. Index 4
        // lies past the four pictures and keeps its own.
        ShotSetEdits::placeScreens(set, "en-US", four, std::nullopt, phone);
        EXPECT_EQ(set.shots[0].texts["en-US"].screen, "a");
        EXPECT_EQ(set.shots[3].texts["en-US"].screen, "d");
        EXPECT_EQ(set.shots[4].texts["en-US"].screen, "old");
    }
    {
        // Five from shot 8 of 8: shots 8, 9, 10; two left over.
        auto set = setOf(8);
        // The start is a shot id, not an index: id 8 is the last shot. placed counts the two
        // appended shots too, and the limit of ten leaves d and e unplaced.
        auto r = ShotSetEdits::placeScreens(set, "en-US", {"a", "b", "c", "d", "e"}, 8, phone);
        EXPECT_EQ(r.placed, 3);
        EXPECT_EQ(r.appended, 2);
        EXPECT_EQ(set.shots.size(), 10u);
        EXPECT_EQ(set.shots[9].texts["en-US"].screen, "c");
    }
    {
        // A wide picture is the iPad screen and keeps the phone screen.
        auto set = setOf(1);
        set.shots[0].texts["en-US"].screen = "phone";
        // The start shot is named, so it is used although it already has a phone screen. The
        // picture goes to screenIpad, a separate field.
        ShotSetEdits::placeScreens(set, "en-US", {"tablet"}, 1,
                                   [](const std::string& n) { return n == "tablet"; });
        EXPECT_EQ(set.shots[0].texts["en-US"].screenIpad, "tablet");
        EXPECT_EQ(set.shots[0].texts["en-US"].screen, "phone");
    }
}

TEST(SetEdits, TileWidth) {
    struct Case {
        // 1500 wide with nine shots gives (1500 - 48 - 144) / 10 = 130.8, and a tenth shot changes
        // nothing. With no shots the division is still by six: 752 / 6, about 125.3. A narrow
        // strip stops at 84 and a wide one at 148.
        double width;
        int shots;
        double expected;
    };
    for (const auto& c : std::vector<Case>{{800, 0, (800 - 48) / 6.0},
                                           {1500, 9, (1500 - 48 - 16 * 9) / 10.0},
                                           {1500, 10, (1500 - 48 - 16 * 9) / 10.0},
                                           {300, 3, 84},
                                           {5000, 3, 148}})
        EXPECT_DOUBLE_EQ(ShotSetEdits::tileWidth(c.width, c.shots), c.expected) << c.width << " " << c.shots;
}

TEST(SetEdits, ShortLabelsAndFlags) {
    // The issues differ only in their code and share one message, so a label equal to that message
    // shows that the code has no short label of its own.
    auto issue = [](std::string code) {
        return ComposerIssue(ComposerIssue::Level::fail, code, "The whole message.");
    };
    EXPECT_EQ(ShotSetEdits::shortLabel(issue("overlap")), "Caption too long");
    EXPECT_EQ(ShotSetEdits::shortLabel(issue("contrast")), "Hard to read");
    EXPECT_EQ(ShotSetEdits::shortLabel(issue("screen-tablet")), "iPhone screen on iPad");
    // No short label exists for this code, so the full message stands in for it.
    EXPECT_EQ(ShotSetEdits::shortLabel(issue("template")), "The whole message.");
    // A region without a market falls back to the globe.
    EXPECT_EQ(ShotSetEdits::flagOrGlobe("xx-YY"), "\xF0\x9F\x8C\x90");
    EXPECT_EQ(ShotSetEdits::flagOrGlobe("de-DE"), Markets::get("de")->flag());
    EXPECT_EQ(ShotSetEdits::flagOrGlobe("en-US"), Markets::get("us")->flag());
    // The flag follows the region and not the language: French in Canada shows Canada's flag.
    EXPECT_EQ(ShotSetEdits::flagOrGlobe("fr-CA"), Markets::get("ca")->flag());
}

TEST(SetEdits, CaptionCounter) {
    // The asterisks are markup and do not count. Words are split at spaces, so a double space
    // makes no empty word, while the line break in "one\nword" does not split and leaves one word,
    // in the singular.
    EXPECT_EQ(ShotSetEdits::captionCount("Edit **every** photo", "en-US"), "3 words");
    EXPECT_EQ(ShotSetEdits::captionCount("two  words", "en-US"), "2 words");
    EXPECT_EQ(ShotSetEdits::captionCount("****", "en-US"), "0 words");
    EXPECT_EQ(ShotSetEdits::captionCount("one\nword", "en-US"), "1 word");
    // Japanese is counted in characters: two, a space and two more make 5, again without the
    // asterisks.
    EXPECT_EQ(ShotSetEdits::captionCount("写真 **編集**", "ja"), "5 characters");
}

// ---- The export sheet's preview ----

namespace {

// The locales go both to the set and to the export, so all of the set's languages are exported.
// With an empty sizes list the App Store files still appear, as the iphone-6.3 names below show.
std::vector<ExportItem> itemsFor(int shots, std::vector<std::string> locales,
                                 std::vector<std::string> sizes) {
    auto set = setOf(shots, locales);
    return ComposerExport::items(set, sizes, locales);
}

std::vector<std::string> lines(const std::string& tree) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (true) {
        auto end = tree.find('\n', at);
        // On the last line end is npos, so the length is far too large and substr stops at the end
        // of the text. Adding the piece before the break keeps that last line, and a text without
        // a newline gives one element.
        out.push_back(tree.substr(at, end - at));
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return out;
}

}  // namespace

TEST(ExportPreview, OneLanguageUsesBlanksAndCorners) {
    // The folder takes the app name only up to the colon. en-US is the last language, so it gets
    // the corner, and its files are indented with blanks where a bar would otherwise run on.
    const auto tree = lines(ExportPreview::tree(itemsFor(2, {"en-US"}, {}), "Lumen: Photo Editor"));
    EXPECT_EQ(tree, (std::vector<std::string>{"Lumen screenshots/", "├ App Store/", "│ └ en-US/",
                                              "│   ├ 01_iphone-6.3.png", "│   └ 02_iphone-6.3.png"}));
}

TEST(ExportPreview, TheFirstLanguageCountsOnlyTheFilesItDoesNotList) {
    struct Case {
        int shots;
        // Up to three files are listed by name. From the fourth on, one line counts the rest: four
        // files leave 1, in the singular, and ten leave 7.
        std::vector<std::string> tail;  // the first language's last two lines
    };
    const Case cases[] = {
        {1, {"│ └ en-US/", "│   └ 01_iphone-6.3.png"}},
        {3, {"│   ├ 02_iphone-6.3.png", "│   └ 03_iphone-6.3.png"}},
        {4, {"│   ├ 03_iphone-6.3.png", "│   └ … 1 more file"}},
        {10, {"│   ├ 03_iphone-6.3.png", "│   └ … 7 more files"}},
    };
    for (const auto& c : cases) {
        const auto tree = lines(ExportPreview::tree(itemsFor(c.shots, {"en-US"}, {}), "Lumen"));
        // The tail is taken with end() - 2, which needs at least two lines.
        ASSERT_GE(tree.size(), 2u);
        EXPECT_EQ(std::vector<std::string>(tree.end() - 2, tree.end()), c.tail) << c.shots << " shots";
    }
}

TEST(ExportPreview, FiveLanguagesEndWithOneMoreLanguage) {
    const auto tree =
        lines(ExportPreview::tree(itemsFor(12, {"en-US", "de-DE", "fr-FR", "ja", "es-ES"}, {}), "Lumen"));
    // Twelve shots still give ten files a language. The eleven lines are the folder, the store,
    // en-US, its three files and their remainder, three summary lines and the line for the fifth
    // language.
    ASSERT_EQ(tree.size(), 11u);
    EXPECT_EQ(tree[2], "│ ├ en-US/");
    EXPECT_EQ(tree[6], "│ │ └ … 7 more files");  // three of ten listed above
    // Summary lines are 16 characters, then the count.
    EXPECT_EQ(tree[7], "│ ├ de-DE/      10 files");
    EXPECT_EQ(tree[9], "│ ├ ja/         10 files");
    EXPECT_EQ(tree[10], "│ └ … 1 more languages");
    // Four languages: the fourth summary line ends the store.
    const auto four = lines(ExportPreview::tree(itemsFor(1, {"en-US", "de-DE", "fr-FR", "ja"}, {}), "Lumen"));
    EXPECT_EQ(four.back(), "│ └ ja/         1 files");
}

TEST(ExportPreview, GooglePlayPart) {
    const auto tree = lines(ExportPreview::tree(
        itemsFor(8, {"en-US", "de-DE", "fr-FR"}, {"play-phone", "play-tablet7", "play-feature"}), "Lumen"));
    const auto at = std::find(tree.begin(), tree.end(), "└ Google Play/");
    // Stop here if the heading is missing; the copy below starts at it and the checks then index
    // into that copy.
    ASSERT_NE(at, tree.end());
    const std::vector<std::string> play(at, tree.end());
    ASSERT_EQ(play.size(), 6u);
    EXPECT_EQ(play[1], "  ├ " + ComposerExport::playLocale("en-US") + "/");
    // A run of numbered files is folded into its first and last name. Only the first language is
    // spelled out; the other two become a count.
    EXPECT_EQ(play[2], "  │ ├ phone/01.jpg … 08.jpg");
    EXPECT_EQ(play[3], "  │ ├ tablet-7/ …");
    EXPECT_EQ(play[4], "  │ └ feature-graphic.png");
    EXPECT_EQ(play[5], "  └ … 2 more languages");
    // The feature graphic alone, one language.
    const auto feature = lines(ExportPreview::tree(itemsFor(3, {"en-US"}, {"play-feature"}), "Lumen"));
    // Three shots still make one feature graphic. Taking the last three lines also proves that
    // nothing follows it.
    const std::vector<std::string> tail(feature.end() - 3, feature.end());
    EXPECT_EQ(tail,
              (std::vector<std::string>{"└ Google Play/", "  └ " + ComposerExport::playLocale("en-US") + "/",
                                        "    └ feature-graphic.png"}));
}

TEST(ExportPreview, NoItemsIsTheFolderAlone) {
    // The name is cut at the dash as well, and no store heading appears without files.
    EXPECT_EQ(ExportPreview::tree({}, "Lumen - Photos"), "Lumen screenshots/");
}

TEST(ExportPreview, Estimate) {
    // Without a measured pace an image counts a quarter of a second, rounded to the nearest whole
    // with halves going up, and never below 1: 5 images are 1.25, so 1; 6 are 1.5, so 2; 10 are
    // 2.5, so 3.
    for (auto [n, s] : std::vector<std::pair<int, int>>{{0, 1}, {5, 1}, {6, 2}, {10, 3}, {40, 10}})
        EXPECT_EQ(ExportPreview::estimate(n), s) << n;
}

TEST(ExportPreview, EstimateFollowsTheMeasuredPace) {
    // 36 images that took 11 seconds at the last export: the next 36 are
    // estimated at 11, not at the fixed 9.
    struct Case {
        std::int64_t images;
        // Seconds per image. No value, zero, a negative number and NaN all fall back to the fixed
        // quarter second, so 36 images give 9.
        std::optional<double> pace;
        // Results are held between 1 and 86400: 3 images at 0.1 are 0.3 and become 1, and the huge
        // last case stops at the top instead of overflowing.
        std::int64_t seconds;
    } cases[] = {
        {36, 11.0 / 36, 11},   {36, std::nullopt, 9},
        {0, 0.5, 1},           {3, 0.1, 1},
        {10, 0.25, 3},         {36, 0.0, 9},
        {36, -1, 9},           {36, std::numeric_limits<double>::quiet_NaN(), 9},
        {1000000, 1e9, 86400},
    };
    for (const auto& c : cases) EXPECT_EQ(ExportPreview::estimate(c.images, c.pace), c.seconds) << c.images;
}

TEST(RenderPace, TheLastExportCountsOverDrawingsAndBadValuesAreIgnored) {
    // The pace is static state shared by the whole process, so it is cleared before the test and
    // again at its end.
    RenderPace::forget();
    EXPECT_EQ(RenderPace::measured(), std::nullopt);
    RenderPace::noteDraw(0.2);
    RenderPace::noteDraw(0.4);
    // The negative and the infinite drawing are dropped, so the mean stays (0.2 + 0.4) / 2 = 0.3.
    RenderPace::noteDraw(-1);
    RenderPace::noteDraw(std::numeric_limits<double>::infinity());
    ASSERT_TRUE(RenderPace::measured());
    EXPECT_DOUBLE_EQ(*RenderPace::measured(), 0.3);
    // Only the recent drawings count.
    for (int i = 0; i < 40; ++i) RenderPace::noteDraw(1.0);
    EXPECT_DOUBLE_EQ(*RenderPace::measured(), 1.0);
    // One export outweighs the forty drawings before it: the pace becomes 11 / 36 and not 1.0.
    RenderPace::noteExport(36, 11);
    EXPECT_DOUBLE_EQ(*RenderPace::measured(), 11.0 / 36);
    RenderPace::noteExport(0, 5);  // nothing written tells nothing
    // Zero seconds would give a pace of 0, so it is ignored like an export without images.
    RenderPace::noteExport(10, 0);
    EXPECT_DOUBLE_EQ(*RenderPace::measured(), 11.0 / 36);
    // A later export replaces the earlier one; the two are not averaged.
    RenderPace::noteExport(10, 5);
    EXPECT_DOUBLE_EQ(*RenderPace::measured(), 0.5);
    RenderPace::forget();
    EXPECT_EQ(RenderPace::measured(), std::nullopt);
}

TEST(ExportPreview, PrecheckKeysFindingsByLanguageAndShot) {
    auto set = setOf(2, {"en-US", "de-DE"});
    auto issues = [](const Shot& shot, const std::string& locale) {
        std::vector<ComposerIssue> out;
        // Of the four pairs of shot and language just one has a finding, so the map must hold a
        // single entry. Its key joins the locale and the shot id: "de-DE-2".
        if (shot.id == 2 && locale == "de-DE")
            out.emplace_back(ComposerIssue::Level::fail, "contrast", "The caption is hard to read.");
        return out;
    };
    const auto found = ExportPreview::findings(set, issues);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_TRUE(found.contains("de-DE-2"));
    // This local hides the helper lines() for the rest of the test.
    const auto lines = ExportPreview::precheck(set, ComposerExport::items(set, {}, set.locales), issues);
    // The checklist has its own sentence for the contrast code, so the line is looked up by that
    // sentence and not by the issue's message.
    const auto contrast = std::find_if(lines.begin(), lines.end(), [](const CheckLine& l) {
        return l.text == "Some captions are hard to read";
    });
    ASSERT_NE(contrast, lines.end());
    EXPECT_FALSE(contrast->ok);
}
