// The demo search-result preview on real SQLite files seeded with the neutral
// demo: the source's orders, lookups and pictures, the picture pages, and the
// seed that adds Japan, with its pictures drawn by the real renderer.
#include <gtest/gtest.h>

#include <fstream>

#include "FacadeStorage.h"
#include "NeutralDemo.h"
#include "Readings.h"
#include "stillbrook/board/Board.h"
#include "stillbrook/composer/ComposerImageIO.h"
#include "stillbrook/composer/ShotSetRepo.h"
#include "stillbrook/db/RowStores.h"
#include "stillbrook/demo/DemoComposer.h"
#include "stillbrook/demo/DemoPreview.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/facade/reports/ReportWork.h"
#include "stillbrook/model/CheckRecord.h"
#include "stillbrook/model/Keyword.h"
#include "stillbrook/model/Listing.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/model/TrackedApp.h"
#include "stillbrook/preview/PreviewChoices.h"
#include "stillbrook/store/StoreError.h"

using namespace stillbrook;
namespace fs = std::filesystem;

namespace {

// Reduces a list of apps to its ids through the shared helper, so that two lists can be compared
// by membership and order while names, subtitles and ratings are left out.
std::vector<std::string> ids(const std::vector<StoreApp>& apps) {
    return testsupport::ids(apps);
}

// Both ends are included: jpIds(0, 9) gives all ten ids of the Japanese pool and jpIds(0, 0) just
// the first. The index is not checked, so `to` must stay below the pool's size.
std::vector<std::string> jpIds(std::size_t from, std::size_t to) {
    std::vector<std::string> out;
    for (std::size_t i = from; i <= to; ++i) out.push_back(DemoPreview::jpPool()[i].id);
    return out;
}

// Counts matches that do not overlap, because the search resumes after the whole match. `part`
// must not be empty: the position would then never advance and the loop would not end.
std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

// The subtitle a pool app gets at a place of the result.
std::string expectedSubtitle(const std::string& lang, const std::string& id, std::size_t place) {
    // The subtitle rotates with the app's number and its place. In Japanese, with ten subtitles,
    // 1900000301 takes entry 1 at place 0 and entry 2 at place 1. The number is dereferenced
    // unchecked, so the id must be numeric.
    const auto& list = DemoPreview::subtitles().at(lang);
    return list[(*DemoPreview::number(id) + place) % list.size()];
}

// Runs the call and hands back the page text of the StoreError it must throw. The checks here are
// non-fatal because the fatal gtest ones need a function returning void. A call that does not
// throw is recorded as a failure and gives an empty string; an exception of another type passes
// through to gtest.
std::string pageChangedSubject(const std::function<void()>& call) {
    try {
        call();
    } catch (const StoreError& error) {
        EXPECT_EQ(error.kind(), StoreError::Kind::pageChanged);
        return error.page();
    }
    ADD_FAILURE() << "no store error";
    return {};
}

// Copies the first three bytes of the pixel, so the result compares directly with what hex()
// returns.
std::array<std::uint8_t, 3> rgbAt(const Bitmap& image, std::int64_t x, std::int64_t y) {
    const auto* p = image.pixel(x, y);
    return {p[0], p[1], p[2]};
}

// Takes a colour in the form #RRGGBB and reads two digits each at offsets 1, 3 and 5: #5A3FD1
// becomes 90, 63, 209. A shorter text or one without the leading sign would be cut at the wrong
// places.
std::array<std::uint8_t, 3> hex(std::string_view colour) {
    auto part = [&](std::size_t at) {
        return static_cast<std::uint8_t>(std::stoi(std::string(colour.substr(at, 2)), nullptr, 16));
    };
    return {part(1), part(3), part(5)};
}

// Stand-ins for every demo picture but `skip`, in a folder made here.
void fillPictures(const fs::path& folder, const std::string& skip = "") {
    fs::create_directories(folder);
    // Six styles with one icon and nine shots each (three variants in three languages) make 60
    // files, or 59 when one shot is skipped. The one-letter contents are no images, so these files
    // serve only tests in which the seed checks for presence and never decodes them.
    for (int s = 0; s < 6; ++s) {
        testsupport::writeFile(folder / DemoPreview::iconName(s), "i");
        for (auto lang : DemoPreview::imageLanguages)
            for (int v = 0; v < 3; ++v)
                if (DemoPreview::shotName(s, v, lang) != skip)
                    testsupport::writeFile(folder / DemoPreview::shotName(s, v, lang), "s");
    }
}

}  // namespace

TEST(DemoPreviewTables, StyleIndexLanguageAndPictureNames) {
    // An id that reads as an unsigned 64-bit number gives its remainder by 6; anything else falls
    // back to style 1. So "12" gives 0, while "12x" and "-5" give 1. The largest 64-bit value
    // still counts and gives 3, but one more overflows and falls back. "7" gives 1 by calculation,
    // not by fallback.
    const std::vector<std::pair<std::string, int>> styles{
        {"", 1},
        {"abc", 1},
        {"12x", 1},
        {"12", 0},
        {"+12", 0},
        {"-0", 0},
        {"-5", 1},
        {"7", 1},
        {"1900000301", static_cast<int>(1900000301ULL % 6)},
        {"18446744073709551615", static_cast<int>(18446744073709551615ULL % 6)},
        {"18446744073709551616", 1},
    };
    for (const auto& [id, style] : styles) EXPECT_EQ(DemoPreview::styleIndex(id), style) << id;

    // The country code is matched by exact case: "jp" gives Japanese, but "JP" falls to English
    // like an unknown or empty code. Note that the storefront is "jp" and the language "ja";
    // mixing them up would miss the tables and the picture names.
    const std::vector<std::pair<std::string, std::string>> languages{{"de", "de"}, {"jp", "ja"}, {"us", "en"},
                                                                     {"fr", "en"}, {"JP", "en"}, {"", "en"}};
    for (const auto& [country, lang] : languages)
        EXPECT_EQ(DemoPreview::previewLanguage(country), lang) << country;

    EXPECT_EQ(DemoPreview::iconName(3), "icon-3.png");
    EXPECT_EQ(DemoPreview::shotName(3, 0, "de"), "shot-3-0-de.png");
    EXPECT_EQ(DemoPreview::subtitles().at("en").size(), 14u);
    EXPECT_EQ(DemoPreview::subtitles().at("de").size(), 14u);
    EXPECT_EQ(DemoPreview::subtitles().at("ja").size(), 10u);
    ASSERT_EQ(DemoPreview::jpPool().size(), 10u);
    // Comparing with an app that has just these three fields set proves that the rest of each pool
    // entry is at its default. Subtitles in particular must stay out of the pool, since order()
    // adds them according to the place.
    for (const auto& app : DemoPreview::jpPool()) {
        StoreApp bare;
        bare.id = app.id;
        bare.name = app.name;
        bare.ratingCount = app.ratingCount;
        EXPECT_EQ(app, bare) << app.id;
    }
}

TEST(DemoSearchPreviewSource, OrderWithoutAStoredCheckIsTheWholePoolWithSubtitles) {
    NeutralDemo demo;
    DemoSearchPreviewSource source(demo.core, demo.main());
    struct Case {
        std::string country, lang;
        const std::vector<StoreApp>& pool;
    };
    for (const Case& c : {Case{"jp", "ja", DemoPreview::jpPool()}, Case{"us", "en", DemoSeed::neutralPool()},
                          Case{"de", "de", DemoSeed::neutralPool()}}) {
        // No check is stored for this phrase, so there are no top apps to put first and the pool
        // comes back in its own order. Each subtitle must then follow from the index in the
        // result.
        const auto result = source.order("no stored phrase", c.country, {});
        ASSERT_EQ(ids(result), ids(c.pool)) << c.country;
        for (std::size_t p = 0; p < result.size(); ++p)
            EXPECT_EQ(result[p].subtitle, expectedSubtitle(c.lang, result[p].id, p)) << c.country << " " << p;
    }
    // Nothing was created on disk.
    EXPECT_FALSE(fs::exists(source.dir()));
}

TEST(DemoSearchPreviewSource, OrderStartsWithTheStoredTopAppsOfThePhrase) {
    NeutralDemo demo;
    DemoSearchPreviewSource source(demo.core, demo.main());
    const auto latest = rowsOf(*demo.core).readings.latestChecks(demo.main(), "ios");
    const CheckRecord& check = latest.at(demo.keys.at("kw.habit tracker")).at("us");
    // An empty list would let the loop below pass without comparing anything.
    ASSERT_FALSE(check.topApps.empty());

    const auto result = source.order(check.term, "us", {});
    ASSERT_GE(result.size(), check.topApps.size());
    // A subtitle stored with the check wins over the demo one. Only where none is stored does the
    // rotating subtitle for that place fill in.
    for (std::size_t p = 0; p < check.topApps.size(); ++p) {
        EXPECT_EQ(result[p].id, check.topApps[p].id) << p;
        if (check.topApps[p].subtitle)
            EXPECT_EQ(result[p].subtitle, check.topApps[p].subtitle) << p;
        else
            EXPECT_EQ(result[p].subtitle, expectedSubtitle("en", result[p].id, p)) << p;
    }
    // The rest of the pool follows once, in pool order.
    std::vector<std::string> rest;
    // Pool apps already among the stored top apps are left out of the expected tail, so a result
    // that listed one of them twice would fail here.
    const auto head = ids(check.topApps);
    for (const auto& app : DemoSeed::neutralPool())
        if (std::find(head.begin(), head.end(), app.id) == head.end()) rest.push_back(app.id);
    const auto all = ids(result);
    EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(head.size()), all.end()),
              rest);

    // The phrase must match to the letter.
    EXPECT_EQ(ids(source.order(check.term + " ", "us", {})), ids(DemoSeed::neutralPool()));
}

TEST(DemoSearchPreviewSource, LookupAnswersPoolAppsOnlyWithDemoPictures) {
    NeutralDemo demo;
    DemoSearchPreviewSource source(demo.core, demo.main());
    // Four ids go in and one entry comes out. The repeated id collapses because the answer is
    // keyed by id, the unknown 424242 is dropped without an error, and so is 1900000101, the
    // demo's own app, because it is in neither pool.
    const auto jp = source.lookup({"1900000301", "424242", "1900000101", "1900000301"}, "jp", {});
    ASSERT_EQ(jp.size(), 1u);
    const auto& item = jp.at("1900000301");
    // 1900000301 is 6 times 316666716 plus 5, so this app has style 5 and its pictures are
    // icon-5.png and shot-5-0-ja.png to shot-5-2-ja.png.
    const int style = static_cast<int>(1900000301ULL % 6);
    EXPECT_EQ(item.name, "まいにち習慣ノート");
    EXPECT_EQ(item.ratingCount, 12400);
    EXPECT_FALSE(item.developer);
    // The rating follows from the id as 4.1 plus a tenth of its remainder by 8: here the remainder
    // is 5, which gives 4.6. The comparison has to tolerate rounding, because these decimals have
    // no exact binary form.
    EXPECT_DOUBLE_EQ(*item.rating, 4.6);
    EXPECT_EQ(item.iconURL, "demo://icon-" + std::to_string(style) + ".png");
    const std::string shot = "demo://shot-" + std::to_string(style) + "-";
    EXPECT_EQ(item.screenshots,
              (std::vector<std::string>{shot + "0-ja.png", shot + "1-ja.png", shot + "2-ja.png"}));

    // Either pool in any storefront, the pictures in the storefront's language.
    const auto us = source.lookup({"1900000301", "1900000214"}, "us", {});
    ASSERT_EQ(us.size(), 2u);
    EXPECT_EQ(us.at("1900000301").screenshots[2], shot + "2-en.png");
    EXPECT_EQ(us.at("1900000214").name, "Small Habits Club");
    // The remainder by 8 is 6 here, so the rating is 4.7.
    EXPECT_DOUBLE_EQ(*us.at("1900000214").rating, 4.1 + static_cast<double>(1900000214ULL % 8) / 10);
    EXPECT_TRUE(us.at("1900000214").screenshots[0].ends_with("-en.png"));
    EXPECT_TRUE(source.lookup({"1900000202"}, "de", {}).at("1900000202").screenshots[1].ends_with("-de.png"));
}

TEST(DemoSearchPreviewSource, ImageServesOnlyFilesOfTheDemoFolder) {
    NeutralDemo demo;
    DemoSearchPreviewSource source(demo.core, demo.main());
    // Building the source does not create its folder, so the test has to make it before writing a
    // picture there.
    fs::create_directories(source.dir());
    testsupport::writeFile(source.dir() / "icon-3.png", "icon bytes");
    testsupport::writeFile(demo.dir / "secret.png", "not for the preview");

    EXPECT_EQ(source.image("demo://icon-3.png", {}), "icon bytes");
    // Each refusal is a page-changed error whose subject depends on the address. With the demo
    // scheme the name is repeated in it, even when it is empty, which leaves a trailing space. An
    // address without that scheme gives the bare subject, although a file called icon-3.png does
    // exist in the folder.
    const std::vector<std::pair<std::string, std::string>> refused{
        {"demo://../secret.png", "demo image ../secret.png"},
        {"demo://sub/icon-3.png", "demo image sub/icon-3.png"},
        {"demo://missing.png", "demo image missing.png"},
        {"demo://", "demo image "},
        {"demo://..", "demo image .."},
        {"https://is1-ssl.mzstatic.com/icon-3.png", "demo image"},
        {"icon-3.png", "demo image"},
    };
    for (const auto& [address, subject] : refused)
        EXPECT_EQ(pageChangedSubject([&] { source.image(address, {}); }), subject) << address;
    // The refused requests must not leave anything behind: the folder still holds just the icon
    // written above.
    EXPECT_EQ(filesIn(source.dir()), 1u);
}

TEST(DemoPreviewPages, ScreenshotAndIconPagesFollowTheirStyle) {
    using DemoPreview::shotStyles;
    // Variant 1: seven rows and no chart; variant 2: a chart of seven bars and
    // five rows; in each, exactly the dot of row V is in the accent colour.
    for (int variant = 0; variant < 3; ++variant) {
        const auto& style = shotStyles[1];
        const std::string page = DemoPreview::shotPage(style, std::string("Reach"), variant, "en");
        EXPECT_EQ(count(page, "class=\"row\""), variant == 1 ? 7u : 5u) << variant;
        EXPECT_EQ(count(page, "class=\"bar\""), variant == 2 ? 7u : 0u) << variant;
        EXPECT_EQ(count(page, "flex:none;background:" + std::string(style.accent)), 1u) << variant;
        EXPECT_EQ(count(page, "class=\"phone\""), 1u);
        // The closing brace is part of the search text, so the colour must end its style rule; the
        // same colour used elsewhere in the middle of a rule does not count.
        EXPECT_NE(page.find("background:" + std::string(style.bg) + "}"), std::string::npos);
    }
    // Without a caption the page drops both the caption and the phone frame, and its background is
    // white. Style 4 is the one used this way, as its missing caption in the table below shows.
    const std::string plain = DemoPreview::shotPage(shotStyles[4], std::nullopt, 0, "ja");
    EXPECT_EQ(count(plain, "class=\"phone\""), 0u);
    EXPECT_EQ(count(plain, "class=\"caption\""), 0u);
    EXPECT_NE(plain.find("background:#FFFFFF}"), std::string::npos);
    EXPECT_NE(plain.find("<html lang=\"ja\">"), std::string::npos);

    // The ampersand has to be escaped before the angle brackets. In the reverse order the & of
    // &lt; would be escaped again and the reader would see the entity instead of the bracket.
    const std::string risky = DemoPreview::shotPage(shotStyles[0], std::string("Fish & <chips>"), 0, "en");
    EXPECT_NE(risky.find("Fish &amp; &lt;chips&gt;"), std::string::npos);
    EXPECT_EQ(risky.find("<chips>"), std::string::npos);

    // A missing caption has two sources: style 4 has none even in English, and an unlisted
    // language such as "fr" gives none instead of falling back to English.
    const std::vector<std::tuple<int, int, std::string, std::optional<std::string>>> captions{
        {5, 2, "de", "Jeden Tag im Blick"},
        {0, 0, "ja", "続く習慣をつくる"},
        {3, 2, "en", "Small steps, big wins"},
        {4, 1, "en", std::nullopt},
        {1, 0, "fr", std::nullopt},
    };
    for (const auto& [style, variant, lang, caption] : captions)
        EXPECT_EQ(DemoPreview::shotCaption(style, variant, lang), caption) << style << variant << lang;
}

TEST(DemoPreviewSeed, AddsJapanChecksLabelsAndDrawsEveryMissingPicture) {
    NeutralDemo demo;
    RowStores& repo = rowsOf(*demo.core);
    // The screenshot set has to exist before the preview seed runs, because that seed writes its
    // labels into the shots of a set already stored. The id is kept to read the set back further
    // down.
    const std::int64_t setId = DemoComposer::seed(*demo.core, demo.main(), "bold", DemoComposer::locales(),
                                                  {std::nullopt, &brokenRenderer(), std::nullopt});
    // One picture is there already, with bytes of its own: it stays.
    const fs::path pictures = demo.core->dataDir() / DemoPreview::folder;
    fs::create_directories(pictures);
    testsupport::writeFile(pictures / "icon-2.png", "kept");

    // No renderer is passed here, unlike in the other tests, so the missing pictures are really
    // drawn and their pixels can be checked below.
    DemoPreview::seed(*demo.core, demo.main());

    EXPECT_EQ(repo.apps.app(demo.main())->markets,
              (std::vector<std::string>{"us", "gb", "de", "au", "ca", "jp"}));
    // Stays empty when no Japanese listing is found, in which case the comparisons below fail.
    Listing ja;
    for (const auto& [key, listing] : repo.listings.listings(demo.main()))
        if (listing.locale == "ja") ja = listing;
    EXPECT_EQ(ja.source, "asc");
    EXPECT_EQ(ja.name, "Vaverezed: 習慣トラッカー");
    EXPECT_EQ(ja.keywords, "習慣,目標,記録,カレンダー,ルーティン");

    // `before` and `after` are the ranks on the older and the newer day. `ownPlace` is the
    // zero-based index of the own app in the top list, which equals the newer rank minus one when
    // that rank is within ten: rank 2 gives 1, and rank 11 gives none. The same index is expected
    // on both days, so the older check of "habit tracker" has rank 4 but lists the app at index 1.
    struct Expect {
        std::string label, phrase;
        std::optional<int> before, after;
        Verdict verdictBefore, verdictAfter;
        std::optional<std::size_t> ownPlace;
    };
    // In these rows ranks 2 and 3 are a win, ranks 4 to 13 a push, and rank 24 or lower down, or
    // no rank at all, a maybe.
    const std::vector<Expect> expected{
        {"habit tracker", "習慣トラッカー", 4, 2, Verdict::push, Verdict::win, 1},
        {"streak tracker", "連続記録", 8, 6, Verdict::push, Verdict::push, 5},
        {"habit calendar", "習慣 カレンダー", 5, 3, Verdict::push, Verdict::win, 2},
        {"goal tracker", "目標管理", 13, 11, Verdict::push, Verdict::push, std::nullopt},
        {"routine planner", "ルーティン", 11, 9, Verdict::push, Verdict::push, 8},
        {"daily planner", "毎日 プランナー", 26, 24, Verdict::maybe, Verdict::maybe, std::nullopt},
        {"mood tracker", "気分 記録", std::nullopt, std::nullopt, Verdict::maybe, Verdict::maybe,
         std::nullopt},
    };
    std::map<std::string, Keyword> keywords;
    for (const auto& k : repo.keywords.keywords(demo.main(), true)) keywords.emplace(k.label, k);
    // Seven keywords on two days each.
    EXPECT_EQ(demo.count("SELECT COUNT(*) FROM checks WHERE storefront='jp'"), 14);
    for (const auto& e : expected) {
        const Keyword& keyword = keywords.at(e.label);
        // The keyword keeps the phrase in normalised form, while the check below must keep it as
        // written. The difference matters because order() finds a check by its exact phrase.
        EXPECT_EQ(repo.keywords.terms(keyword.id).at("jp"), TextTools::norm(e.phrase)) << e.label;
        EXPECT_EQ(repo.keywords.termSources(keyword.id).at("jp"), "ai") << e.label;
        // Both tuples must have the same type to share one initializer list, which is why the
        // ranks are optionals even where a number is known.
        for (const auto& [day, rank, verdict] : {std::tuple{"2026-10-19", e.before, e.verdictBefore},
                                                 std::tuple{"2026-10-26", e.after, e.verdictAfter}}) {
            auto rows =
                repo.db().query("SELECT * FROM checks WHERE keyword_id=? AND storefront='jp' AND day=?",
                                {keyword.id, std::string(day)});
            // Exactly one row per keyword, storefront and day; this must stop the test, since the
            // first row is read next.
            ASSERT_EQ(rows.size(), 1u) << e.label << " " << day;
            const CheckRecord check = CheckRecord::fromRow(rows[0]);
            EXPECT_EQ(check.term, e.phrase);
            EXPECT_EQ(check.rank, rank) << e.label << " " << day;
            EXPECT_EQ(check.verdict, verdict) << e.label << " " << day;
            EXPECT_EQ(check.store, "ios");
            ASSERT_EQ(check.topApps.size(), 10u);
            // Starts from the ten pool ids, inserts the own app and cuts back to ten, so the last
            // pool app drops out. For place 1 the list is pool app 0, the own app, then pool apps
            // 1 to 8.
            std::vector<std::string> top = jpIds(0, 9);
            if (e.ownPlace) {
                top.insert(top.begin() + static_cast<std::ptrdiff_t>(*e.ownPlace), "1900000101");
                top.resize(10);
                EXPECT_EQ(check.topApps[*e.ownPlace].name, "Vaverezed: 習慣トラッカー");
                EXPECT_EQ(check.topApps[*e.ownPlace].ratingCount, 2180);
            }
            EXPECT_EQ(ids(check.topApps), top) << e.label << " " << day;
        }
    }

    // The labels of the screenshot set, by language and position.
    const ShotSet set = *ShotSetRepo(dbOf(*demo.core)).shotSet(setId);
    // Labels depend on the shot's position and the language, so neighbouring positions and several
    // languages are sampled to catch a shift in either.
    EXPECT_EQ(set.shots[1].texts.at("en-US").label, "Streak");
    EXPECT_EQ(set.shots[1].texts.at("pt-BR").label, "Sequência");
    EXPECT_EQ(set.shots[3].texts.at("ja").label, "1か月");
    EXPECT_EQ(set.shots[5].texts.at("fr-FR").label, "Aujourd’hui");

    // The preview now finds the app second for its Japanese head phrase.
    DemoSearchPreviewSource source(demo.core, demo.main());
    // The stored top ten hold pool apps 0 to 8 and the own app. Pool app 9, pushed out of that
    // list, returns at the end as the rest of the pool, so eleven ids are expected.
    std::vector<std::string> order = jpIds(0, 0);
    order.push_back("1900000101");
    for (const auto& id : jpIds(1, 9)) order.push_back(id);
    EXPECT_EQ(ids(source.order("習慣トラッカー", "jp", {})), order);

    // Every picture but the kept one was drawn, at its size and in its style.
    EXPECT_EQ(filesIn(pictures), 60u);
    EXPECT_EQ(source.image("demo://icon-2.png", {}), "kept");
    const auto plain = ComposerImageIO::load(pictures / "shot-4-0-en.png");
    const auto dark = ComposerImageIO::load(pictures / "shot-0-2-ja.png");
    const auto tile = ComposerImageIO::load(pictures / "icon-3.png");
    // The three results are dereferenced from here on, so a picture that failed to load must end
    // the test.
    ASSERT_TRUE(plain && dark && tile);
    EXPECT_EQ(plain->width, 260);
    // The expected height comes from the renderer's own function, so that its rounding is not
    // repeated here.
    EXPECT_EQ(plain->height, ComposerRenderer::heightFor(393, 852, 260));
    EXPECT_EQ(rgbAt(*plain, 2, 2), hex("#FFFFFF"));
    EXPECT_EQ(rgbAt(*dark, 2, 2), hex("#13233F"));
    EXPECT_EQ(tile->width, 120);
    EXPECT_EQ(rgbAt(*tile, 5, 5), hex("#5A3FD1"));    // the mark colour around
    EXPECT_EQ(rgbAt(*tile, 40, 40), hex("#FFFFFF"));  // the white tile
    EXPECT_EQ(rgbAt(*tile, 60, 60), hex("#5A3FD1"));  // its dot

    // A second run rewrites the same rows and draws nothing.
    const auto checksBefore =
        repo.db().query("SELECT keyword_id,day,term,rank,top_apps FROM checks ORDER BY id");
    // The broken renderer would throw if a picture were still to be drawn. The query leaves the
    // row id out of its columns and uses it for the order alone, so rows may get new ids as long
    // as their sequence and content stay.
    DemoPreview::seed(*demo.core, demo.main(), &brokenRenderer());
    EXPECT_EQ(repo.db().query("SELECT keyword_id,day,term,rank,top_apps FROM checks ORDER BY id"),
              checksBefore);
    // Japan was in the list already and must not be added twice.
    EXPECT_EQ(repo.apps.app(demo.main())->markets.size(), 6u);
    EXPECT_EQ(filesIn(pictures), 60u);
}

TEST(DemoPreviewSeed, TheBoardAndThePreviewReadTheDemandTheSeedStored) {
    NeutralDemo demo;
    // Every picture is there: nothing needs drawing.
    fillPictures(demo.core->dataDir() / DemoPreview::folder);
    DemoPreview::seed(*demo.core, demo.main(), &brokenRenderer());
    const Board board = demo.core->reports().board(demo.main(), "ios", false);
    std::map<std::string, std::optional<int>> stored;
    for (const auto& row :
         rowsOf(*demo.core)
             .db()
             .query("SELECT term, demand FROM checks WHERE storefront='jp' AND day='2026-10-26'")) {
        // A missing demand is kept as an empty optional, so the comparison below also covers
        // phrases whose demand is unknown on both sides.
        stored[*row.str("term")] =
            row.int_("demand") ? std::optional<int>(int(*row.int_("demand"))) : std::nullopt;
    }
    ASSERT_EQ(stored.size(), 7u);
    EXPECT_EQ(stored.at("習慣トラッカー"), 46);
    const auto rows = PreviewChoices::phraseRows(&board, "jp");
    ASSERT_EQ(rows.size(), 7u);
    for (const auto& row : rows) {
        ASSERT_TRUE(row.check) << row.phrase;
        // The board's checks carry the phrase as written, which is also the key of the map, so
        // at() finds it without normalising.
        EXPECT_EQ(row.demand, stored.at(row.check->term)) << row.check->term;
    }
}

TEST(DemoPreviewSeed, LabelsFollowLanguagesAndStoreIdFallsBack) {
    NeutralDemo demo;
    RowStores& repo = rowsOf(*demo.core);
    // An app of our own without a store id, already in Japan, with one known
    // label, and a set of seven shots with texts in Brazilian and Spanish.
    const std::int64_t app = repo.apps.insertApp("Tiny", std::nullopt, AppKind::mine, {"jp", "us"}, "");
    // This label is one of the seven the seed has a Japanese phrase for. The other six do not
    // exist in this app and are passed over, which is why two checks, one for each day, are
    // expected below.
    const std::int64_t keyword = repo.keywords.addKeyword(app, "habit tracker", "all", "idea", std::nullopt);
    ShotSetRepo sets(dbOf(*demo.core));
    ShotSet set = *sets.shotSet(sets.createShotSet(app, "Main", "bold", {"pt-BR", "es-MX"}, {}, 7));
    for (auto& shot : set.shots) {
        shot.texts["pt-BR"].caption = "Oi";
        shot.texts["es-MX"].caption = "Hola";
        // A leftover label in a language without demo labels: the seed must clear it, not leave it
        // standing.
        shot.texts["es-MX"].label = "old";
    }
    sets.saveShotSet(set);
    // Every picture is there: nothing may be drawn.
    const fs::path pictures = demo.core->dataDir() / DemoPreview::folder;
    fillPictures(pictures);

    DemoPreview::seed(*demo.core, app, &brokenRenderer());

    // The list is unchanged, with "jp" still in front, so an app already in Japan is neither given
    // it again nor reordered.
    EXPECT_EQ(repo.apps.app(app)->markets, (std::vector<std::string>{"jp", "us"}));
    EXPECT_EQ(demo.count("SELECT COUNT(*) FROM checks WHERE storefront='jp' AND keyword_id=" +
                         std::to_string(keyword)),
              2);
    const auto top = repo.readings.latestChecks(app, "ios").at(keyword).at("jp").topApps;
    // With no store id of its own, the app is listed under the neutral demo's main id, at index 1
    // as for the same phrase in the full demo.
    EXPECT_EQ(top.at(1).id, "1900000101");
    const ShotSet labelled = *sets.shotSet(set.id);
    ASSERT_EQ(labelled.shots.size(), 7u);
    EXPECT_EQ(labelled.shots[1].texts.at("pt-BR").label, "Sequência");
    // There are labels for six positions, so the seventh shot keeps its Brazilian text without
    // one. The Spanish label must be gone from all seven.
    for (std::size_t p = 0; p < 7; ++p) {
        EXPECT_FALSE(labelled.shots[p].texts.at("es-MX").label) << p;
        EXPECT_EQ(labelled.shots[p].texts.at("pt-BR").label.has_value(), p < 6) << p;
    }

    // An id without an app writes nothing.
    const auto before = demo.count("SELECT COUNT(*) FROM checks");
    DemoPreview::seed(*demo.core, 987654, &brokenRenderer());
    EXPECT_EQ(demo.count("SELECT COUNT(*) FROM checks"), before);
}

TEST(DemoPreviewImages, FailuresStopTheDrawingAndKeepWhatIsThere) {
    const testsupport::TempDir dir;
    // The folder cannot be made under a plain file: nothing is drawn (the
    // broken renderer would throw a render error instead).
    testsupport::writeFile(dir / "file", "x");
    EXPECT_THROW(DemoPreview::drawImages(dir / "file" / "pictures", &brokenRenderer()), fs::filesystem_error);

    // A render failure ends the drawing; the pictures already there stay.
    const fs::path pictures = dir / "pictures";
    fillPictures(pictures, "shot-3-1-de.png");
    // One shot is missing, so the renderer is called exactly where it is known to fail. The
    // exception reaches the caller, and the count below shows that no partial file is left for the
    // missing shot.
    EXPECT_ANY_THROW(DemoPreview::drawImages(pictures, &brokenRenderer()));
    EXPECT_EQ(filesIn(pictures), 59u);
    EXPECT_FALSE(fs::exists(pictures / "shot-3-1-de.png"));
}
