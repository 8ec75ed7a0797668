// The demo screenshot set on a real SQLite file seeded with the neutral demo,
// drawn by the real renderer from the demo pages of the resources, and read
// back by the composer's own loader.
#include <gtest/gtest.h>

#include <set>

#include "FacadeStorage.h"
#include "NeutralDemo.h"
#include "stillbrook/composer/ComposerImageIO.h"
#include "stillbrook/composer/ComposerRenderer.h"
#include "stillbrook/composer/ScreenFiles.h"
#include "stillbrook/composer/ShotSetRepo.h"
#include "stillbrook/composerbase/ComposerAssets.h"
#include "stillbrook/composerbase/ComposerSize.h"
#include "stillbrook/demo/DemoComposer.h"

using namespace stillbrook;
namespace fs = std::filesystem;

namespace {

// Reads the set back through the repo on the demo's own database, so the tests see what was stored
// and not what seed held in memory. A missing set is thrown, since gtest's fatal assertions work
// only in functions that return void.
ShotSet load(NeutralDemo& demo, std::int64_t id) {
    auto set = ShotSetRepo(dbOf(*demo.core)).shotSet(id);
    if (!set) throw std::runtime_error("the set was not stored");
    return *set;
}

// A pages folder holding copies of some of the real demo pages.
struct Pages {
    // Owns the copied pages and deletes them with itself, so a Pages must live until the seed that
    // draws from it has returned.
    testsupport::TempDir dir;
    // Each name is a path below "demo" without its ending: "en/today" is copied to
    // demo/en/today.html, and "de/stats-ipad" is the iPad page of its kind. A name with no real
    // page throws, so a typing error can't pass for a page left out on purpose.
    explicit Pages(const std::vector<std::string>& names) {
        for (const auto& name : names) {
            const auto real = ComposerAssets::url("demo/" + name + ".html");
            if (!real) throw std::runtime_error("no demo page " + name);
            // The language folder has to exist first, because copy_file makes no folders; a second
            // page of the same language finds it there, which is no error.
            fs::create_directories((dir / "demo" / name).parent_path());
            fs::copy_file(*real, dir / "demo" / (name + ".html"));
        }
    }
    // No renderer is named and no folder for kept pictures is given, so every picture has to be
    // drawn anew from these pages.
    DemoComposer::Drawing drawing() const { return {dir.path(), nullptr, std::nullopt}; }
};

}  // namespace

TEST(DemoPages, EveryLanguageKindAndDeviceHasAPageInItsLanguage) {
    for (const auto& locale : DemoComposer::locales()) {
        // Dereferenced unchecked: each entry of locales() must have a language.
        const std::string lang = *DemoComposer::language(locale);
        for (auto kind : DemoComposer::kinds) {
            for (const auto& device : DemoComposer::devices) {
                const std::string name =
                    "demo/" + lang + "/" + std::string(kind) + std::string(device.suffix) + ".html";
                auto page = ComposerAssets::text(name);
                // Fatal, because the next line reads through the pointer-like result.
                ASSERT_TRUE(page) << name;
                // Catches a page copied from another language whose text was put in the right
                // folder but whose lang attribute was left behind.
                EXPECT_NE(page->find("<html lang=\"" + lang + "\">"), std::string::npos) << name;
            }
        }
    }
}

TEST(DemoComposerText, TablesGiveEachLanguageItsCaptionsFigureAndTag) {
    struct Case {
        std::string locale;
        std::size_t position;
        std::string caption, subcaption, figureLabel, tag;
    };
    const std::vector<Case> cases{
        {"en-US", 0, "Habits that **stick**", "The habit tracker that takes one tap a day", "days in a row",
         "21 days"},
        {"de-DE", 4, "**21 Tage** und mehr", "Sieh deine besten Serien", "Tage am Stück", "21 Tage"},
        {"ja", 5, "6つの習慣を**ワンタップ**で", "今日の記録は数秒で完了", "日連続", "21日"},
        {"fr-FR", 3, "Votre mois **d’un coup d’œil**", "Chaque habitude, chaque jour", "jours d’affilée",
         "21 jours"},
        {"pt-BR", 1, "Nunca perca a **sequência**", "Sequências com lembretes", "dias seguidos", "21 dias"},
    };
    // The five cases take five different positions, so a table shifted by one shot shows up as
    // well as a wrong language.
    for (const auto& c : cases) {
        auto lang = DemoComposer::language(c.locale);
        ASSERT_TRUE(lang) << c.locale;
        auto t = DemoComposer::text(*lang, c.position);
        ASSERT_TRUE(t) << c.locale;
        EXPECT_EQ(t->caption, c.caption);
        EXPECT_EQ(t->subcaption, c.subcaption);
        EXPECT_EQ(t->figure, "21");
        EXPECT_EQ(t->figureLabel, c.figureLabel);
        EXPECT_EQ(t->tag, c.tag);
        // The tables hold words only; seed adds the screen names once the pictures are stored.
        EXPECT_FALSE(t->screen || t->screenIpad || t->label);
    }
    // The match is exact: neither the bare language "de", nor another region such as "en-GB", nor
    // other capitals fall back to a listed locale.
    for (const char* locale : {"es-MX", "en-GB", "de", "", "EN-US"})
        EXPECT_FALSE(DemoComposer::language(locale)) << locale;
    // text() takes a language, not a locale, and gives nothing for one without a table.
    EXPECT_FALSE(DemoComposer::text("es", 0));
    // Positions run from 0 to 5, so 6 is the first one past the end.
    EXPECT_FALSE(DemoComposer::text("en", 6));
}

TEST(DemoComposerSeed, WritesSixShotsInFiveLanguagesOverDrawnPhoneAndIPadScreens) {
    NeutralDemo demo;
    const std::int64_t id = DemoComposer::seed(*demo.core, demo.main(), "bold", DemoComposer::locales());
    const ShotSet set = load(demo, id);

    EXPECT_EQ(set.appId, demo.main());
    EXPECT_EQ(set.name, "Main");
    EXPECT_EQ(set.template_, "bold");
    EXPECT_EQ(set.locales, DemoComposer::locales());
    EXPECT_EQ(set.sizes, ComposerSizes::defaults(true));
    EXPECT_EQ(set.updated, Clock::nowISO());
    EXPECT_EQ(demo.count("SELECT COUNT(*) FROM shot_sets WHERE created='" + Clock::nowISO() + "'"), 1);
    ASSERT_EQ(set.shots.size(), 6u);

    // Opened on the same data folder seed wrote to, so url() and the file count below look at the
    // stored pictures themselves.
    const ScreenFiles files(demo.core->dataDir());
    std::set<std::string> phones, pads;
    for (std::size_t p = 0; p < set.shots.size(); ++p) {
        const Shot& shot = set.shots[p];
        EXPECT_EQ(shot.position, static_cast<std::int64_t>(p));
        EXPECT_FALSE(shot.template_);
        EXPECT_TRUE(shot.options.colors.empty());
        // Shots 2 and 3 share the calendar picture; the crop on just one of them is what makes
        // them look different.
        if (p == DemoComposer::croppedShot)
            EXPECT_EQ(shot.options.crop, DemoComposer::calendarCrop);
        else
            EXPECT_FALSE(shot.options.crop) << p;
        ASSERT_EQ(shot.texts.size(), 5u) << p;
        for (const auto& locale : DemoComposer::locales()) {
            const ShotText& t = shot.texts.at(locale);
            auto expected = *DemoComposer::text(*DemoComposer::language(locale), p);
            EXPECT_EQ(t.caption, expected.caption);
            EXPECT_EQ(t.tag, expected.tag);
            // Both names must be there before they are dereferenced below; it also keeps the later
            // comparisons from passing on two empty values.
            ASSERT_TRUE(t.screen && t.screenIpad) << locale << " " << p;
            ASSERT_TRUE(files.url(*t.screen)) << *t.screen;
            ASSERT_TRUE(files.url(*t.screenIpad)) << *t.screenIpad;
            EXPECT_FALSE(t.label);
            phones.insert(*t.screen);
            pads.insert(*t.screenIpad);
        }
    }
    // Shots 0 and 5 show the same "today" screen, 2 and 3 the same calendar.
    for (const auto& locale : DemoComposer::locales()) {
        EXPECT_EQ(set.shots[0].texts.at(locale).screen, set.shots[5].texts.at(locale).screen);
        EXPECT_EQ(set.shots[2].texts.at(locale).screenIpad, set.shots[3].texts.at(locale).screenIpad);
        EXPECT_NE(set.shots[0].texts.at(locale).screen, set.shots[1].texts.at(locale).screen);
    }
    // Four kinds in five languages, every page a picture of its own.
    EXPECT_EQ(phones.size(), 20u);
    // Six shots in five languages on two devices make 60 references, but the two shared screens
    // leave 4 kinds x 5 languages = 20 names per device and 40 files in all.
    EXPECT_EQ(pads.size(), 20u);
    EXPECT_EQ(filesIn(files.dir), 40u);

    const auto phone = ComposerImageIO::info(*files.url(*set.shots[0].texts.at("ja").screen));
    const auto pad = ComposerImageIO::info(*files.url(*set.shots[0].texts.at("ja").screenIpad));
    ASSERT_TRUE(phone && pad);
    EXPECT_EQ(phone->width, 1179);
    // The picture is wider than the page by a whole factor, 1179 = 3 x 393 here and 1640 = 2 x 820
    // for the iPad; the height comes from the renderer's own helper, so its rounding can't differ
    // from the test's.
    EXPECT_EQ(phone->height, ComposerRenderer::heightFor(393, 852, 1179));
    EXPECT_EQ(pad->width, 1640);
    EXPECT_EQ(pad->height, ComposerRenderer::heightFor(820, 1093, 1640));
}

TEST(DemoComposerSeed, ALocaleWithoutALanguageIsListedButGetsNoTextAndNoPage) {
    NeutralDemo demo;
    const Pages pages({"en/today"});
    const std::int64_t first =
        DemoComposer::seed(*demo.core, demo.main(), "edge", {"en-US", "es-MX"}, pages.drawing());
    const ShotSet set = load(demo, first);

    EXPECT_EQ(set.template_, "edge");
    EXPECT_EQ(set.locales, (std::vector<std::string>{"en-US", "es-MX"}));
    for (std::size_t p = 0; p < set.shots.size(); ++p) {
        const Shot& shot = set.shots[p];
        // es-MX stays in the set's list but gets no entry here, not even an empty one; fatal, so
        // at() below finds its key.
        ASSERT_EQ(shot.texts.size(), 1u) << p;
        const ShotText& t = shot.texts.at("en-US");
        EXPECT_EQ(t.caption, DemoComposer::text("en", p)->caption);
        // Only the phone "today" page exists: shots 0 and 5 have a screen.
        EXPECT_EQ(t.screen.has_value(), p == 0 || p == 5) << p;
        EXPECT_FALSE(t.screenIpad) << p;
    }

    // A second call makes a second set; the same picture is stored once.
    const std::int64_t second =
        DemoComposer::seed(*demo.core, demo.main(), "bold", {"en-US"}, pages.drawing());
    EXPECT_NE(second, first);
    EXPECT_EQ(ShotSetRepo(dbOf(*demo.core)).shotSets(demo.main()).size(), 2u);
    // Shots 0 and 5 of both sets make four references to one file, as the names are made from the
    // pictures' bytes.
    EXPECT_EQ(filesIn(ScreenFiles(demo.core->dataDir()).dir), 1u);
}

TEST(DemoComposerSeed, WithoutPagesOrLanguagesTheSetIsStillWritten) {
    struct Case {
        std::string name;
        std::vector<std::string> locales;
        std::size_t texts;
    };
    // The broken renderer proves that nothing is drawn.
    const std::vector<Case> cases{
        {"no pages", DemoComposer::locales(), 5},
        {"no language", {"es-MX", "it-IT"}, 0},
    };
    for (const auto& c : cases) {
        NeutralDemo demo;
        const testsupport::TempDir empty;
        // No folder of kept pictures either, so an earlier drawing can't stand in for one and hide
        // an attempt to draw.
        const std::int64_t id = DemoComposer::seed(*demo.core, demo.main(), "bold", c.locales,
                                                   {empty.path(), &brokenRenderer(), std::nullopt});
        const ShotSet set = load(demo, id);
        EXPECT_EQ(set.locales, c.locales) << c.name;
        ASSERT_EQ(set.shots.size(), 6u) << c.name;
        for (const auto& shot : set.shots) {
            EXPECT_EQ(shot.texts.size(), c.texts) << c.name;
            // Runs only for "no pages"; with no language there are no texts to look at, and the
            // count above is the whole check.
            for (const auto& [locale, t] : shot.texts) {
                EXPECT_FALSE(t.caption.empty()) << c.name;
                EXPECT_EQ(t.figure, "21");
                EXPECT_FALSE(t.screen || t.screenIpad) << c.name;
            }
        }
        // The crop belongs to the shot, not to a text or picture, so it is written even where
        // there is nothing to crop.
        EXPECT_EQ(set.shots[3].options.crop, DemoComposer::calendarCrop) << c.name;
    }
}

TEST(DemoComposerSeed, ADrawingFailureIsThrownBeforeAnythingIsStored) {
    NeutralDemo demo;
    // The page must exist for the failure to happen: without one seed skips the drawing and
    // succeeds, as the test above shows. One iPad page in the one language asked for is enough.
    const Pages pages({"de/stats-ipad"});
    EXPECT_ANY_THROW(DemoComposer::seed(*demo.core, demo.main(), "bold", {"de-DE"},
                                        {pages.dir.path(), &brokenRenderer(), std::nullopt}));
    // Both tables are counted, so neither a set without shots nor shots without a set can be left
    // behind.
    EXPECT_EQ(demo.count("SELECT COUNT(*) FROM shot_sets"), 0);
    EXPECT_EQ(demo.count("SELECT COUNT(*) FROM shots"), 0);
}
