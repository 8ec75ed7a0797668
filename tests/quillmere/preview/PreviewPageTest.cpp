// The preview page on the off-screen platform: which of its four faces it
// shows, the phone's scale and spoken line, the controls and the wall acting
// on the model, the pictures' blur, and pictures of the page in both looks.
#include <QAccessible>
#include <QDir>
#include <QTest>

#include "PreviewFixture.h"
#include "Readings.h"
#include "quillmere/preview/PhoneStage.h"
#include "quillmere/preview/PreviewControls.h"
#include "quillmere/preview/PreviewFactsPanel.h"
#include "quillmere/preview/PreviewPaint.h"
#include "quillmere/preview/ResultsWall.h"
#include "quillmere/preview/SearchPreviewPage.h"
#include "quillmere/theme/Fields.h"
#include "quillmere/theme/Motion.h"

#undef slots  // the core result's member of that name

using namespace previewtest;

namespace {

// Sends a real mouse click to the middle of the widget, so the widget's own event handling is
// tested and not just the slot behind it.
void click(QWidget* widget) {
    QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(widget->width() / 2, widget->height() / 2));
}

// Aims at the centre of one segment's rectangle, since all the segments share a single widget.
void pick(Segments* segments, int index) {
    QTest::mouseClick(segments, Qt::LeftButton, {}, segments->itemRect(index).center().toPoint());
}

}  // namespace

class PreviewPage : public PreviewFixture {
protected:
    void TearDown() override {
        // Both settings are static and outlive the page, so they are put back here even when a
        // test stops early at a failed ASSERT.
        Vedor::setAppearanceOverride(std::nullopt);
        Motion::setReduced(false);
    }

    // The page is returned hidden. Showing it is what starts the load, so tests can look at the
    // state before the first search.
    std::unique_ptr<SearchPreviewPage> page(TestComposer& composer) {
        auto made = std::make_unique<SearchPreviewPage>(model(composer, nullptr, testsupport::carriesPhrase));
        // The height matters: the phone's scale is derived from it, and 900 gives the 0.84 the
        // tests expect.
        made->resize(1280, 900);
        return made;
    }
};

TEST_F(PreviewPage, EmptyStatesSayWhatIsMissing) {
    const auto app = addTrackedApp({"us", "de"});
    phrase(app, "habit tracker", {{"us", {3, 10}}});
    TrackedApp noId = appOf(app);
    // The saved check remains in the database, so this face must win over the one about phrases.
    noId.storeId.reset();
    TestComposer withoutId(noId);
    auto first = page(withoutId);
    EXPECT_EQ(first->shown(), SearchPreviewPage::Shown::noStoreId);  // even with checked phrases
    EXPECT_EQ(first->empty()->title(), "This app has no App Store id yet");
    first->show();
    // Even a shown page must not search when the app has no id.
    EXPECT_EQ(SearchPreviewModel::running(), 0);

    // A second app under its own store id and without any phrase, so the checks of the first
    // cannot count for it.
    const auto unchecked = addTrackedApp({"us"}, AppKind::mine, "1000000002");
    TestComposer nothing(appOf(unchecked));
    auto second = page(nothing);
    EXPECT_EQ(second->shown(), SearchPreviewPage::Shown::noPhrases);
    EXPECT_EQ(second->empty()->title(), "Check your phrases first");
    EXPECT_EQ(second->empty()->text(),
              "The preview puts your app at the rank your last check found. Run a check from the Board, then "
              "come back.");
}

TEST_F(PreviewPage, PhrasesOnlyInTheSecondMarketOpenThePhoneWithoutAPhrase) {
    const auto app = addTrackedApp({"us", "de"});
    // The model opens on "us", the first market, where this phrase has no check.
    phrase(app, "gewohnheiten", {{"de", {4, 10}}});
    TestComposer composer(appOf(app));
    auto p = page(composer);
    // One checked phrase in any market is enough for the phone; the empty face is for an app with
    // none at all.
    EXPECT_EQ(p->shown(), SearchPreviewPage::Shown::phone);
    EXPECT_EQ(p->model().keywordId(), std::nullopt);
    p->show();
    EXPECT_EQ(p->model().result(), std::nullopt);
    // With no phrase chosen the quotation marks stay and enclose nothing.
    EXPECT_EQ(p->phoneRoom()->facts()->texts().title, "“”");
    EXPECT_EQ(p->phoneRoom()->facts()->texts().demand, "–");
}

TEST_F(PreviewPage, ShownPageLoadsAndThePhoneSaysWhatItShows) {
    const auto app = addTrackedApp({"us"});
    phrase(app, "habit tracker", {{"us", {7, 40}}});
    TestComposer composer(appOf(app));
    auto p = page(composer);
    quillmere::PhoneStage* stage = p->phoneRoom()->stage();
    // Read before show(), so no result exists and the spoken line says that it is loading.
    EXPECT_EQ(stage->accessibleName(), "Loading the search results");
    p->show();
    ASSERT_TRUE(settled());
    ASSERT_TRUE(p->model().result());
    EXPECT_EQ(stage->accessibleName(),
              "App Store search for habit tracker in United States. Your app is at rank 7.");
    EXPECT_DOUBLE_EQ(stage->scale(), 0.84);  // a page 900 high

    // Ad row first, then the nine slots; the ladder centres them on the phone.
    const auto rows = phoneRows(p->model());
    // Ranks 1 to 9 are drawn without a gap when the user is at 7, and the ad row makes ten.
    ASSERT_EQ(rows.size(), 10u);
    // The ad row is an empty optional, as it stands for no slot of the result.
    EXPECT_FALSE(rows.front());
    const auto g = StageGeometry::of(rows, 0.84);
    // The ad has index 0, so the user's index in the list equals the rank, 7.
    EXPECT_EQ(g.meIndex, 7u);
    EXPECT_DOUBLE_EQ(g.above, 7 * 352.01);
    // The wanted offset is 6.58 rows of 352.01, about 2316.2, which leaves 0.42 of a row visible
    // above the user's. The other term is the furthest the list can scroll.
    EXPECT_DOUBLE_EQ(g.scroll, std::min(g.total - 660, g.above - 0.42 * 352.01));
    EXPECT_DOUBLE_EQ(g.step, 58);

    const auto t = p->phoneRoom()->facts()->texts();
    EXPECT_EQ(t.title, "“habit tracker”");
    EXPECT_EQ(t.rank, "#7");
    EXPECT_EQ(t.rankCaption, "your rank, last check");
    EXPECT_EQ(t.demand, "40");
    EXPECT_EQ(t.above, "7");  // six results and the ad
    EXPECT_EQ(t.aboveCaption, "results above you, 1 an ad");
    EXPECT_TRUE(t.disclaimer.contains("shown only here on your computer and never exported"));
    // The cells are centred on the user: index 0 is the neighbour above and index 1 the user's own
    // shot.
    EXPECT_EQ(t.cells[1], "#7 You");
    EXPECT_TRUE(t.cells[0].startsWith("#6 "));
    EXPECT_EQ(t.facts[0][1], "No");  // no new set: no facts
    EXPECT_EQ(t.facts[2][1], "–");
}

TEST_F(PreviewPage, GeometryOfTheEmptyAndShortLists) {
    const auto empty = StageGeometry::of({}, 0.84);
    EXPECT_DOUBLE_EQ(empty.scroll, 0);
    // The number of gaps stays at 1 with no rows, so it can be divided by.
    EXPECT_EQ(empty.gaps, 1);
    const auto one = StageGeometry::of({std::nullopt}, 0.5);
    EXPECT_DOUBLE_EQ(one.step, 58);
    // One step of 58 is centred in the phone's height less 40 at either end, and the first 40 is
    // added back.
    EXPECT_DOUBLE_EQ(one.top, 40 + ((one.phoneHeight - 80) - 58) / 2);
    PhoneRowList many;
    for (int i = 1; i <= 40; ++i) many.push_back(PreviewSlot::app(std::to_string(i), i));
    // The user goes last, at rank 41, which is the case where centring would scroll too far.
    many.push_back(PreviewSlot::me("me", 41));
    const auto g = StageGeometry::of(many, 0.6);
    // 58 is the step when there is room; 41 rows do not fit at that size, so the step shrinks.
    EXPECT_LT(g.step, 58);
    // The wanted offset would be 39.58 rows of 352.01, about 13932.6. That lies beyond total -
    // 660, so the limit decides.
    EXPECT_DOUBLE_EQ(g.scroll, g.total - 660);  // the list never scrolls past its end
}

TEST_F(PreviewPage, ControlsChooseAndSwitchesOnlyRedraw) {
    const auto app = addTrackedApp({"us", "de"});
    phrase(app, "habit tracker", {{"us", {3, 10}}, {"de", {5, 20}}});
    // Checked in "us" only, so changing to Germany later forces another phrase.
    const auto other = phrase(app, "streak app", {{"us", {12, 5}}});
    TestComposer composer(appOf(app));
    auto p = page(composer);
    p->show();
    ASSERT_TRUE(settled());
    PreviewControls* controls = p->phoneRoom()->controls();
    ASSERT_EQ(controls->countryRows().size(), 2u);
    ASSERT_EQ(controls->phraseRows().size(), 2u);
    // Assistive technology hears each country's name, as the row shows it.
    for (auto [index, name] : {std::pair{0, "United States"}, std::pair{1, "Germany"}}) {
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(controls->countryRows()[index]);
        ASSERT_TRUE(face);
        EXPECT_EQ(face->text(QAccessible::Name), QString::fromUtf8(name));
    }
    // A copy taken before the switches are touched, to compare with afterwards.
    const auto before = p->model().result();

    // Each pair is a control's title and the segment to click. For Squint and Shots segment 0
    // turns the setting on, while for Look it is segment 1 that means dark and for Ad slot segment
    // 1 that means off.
    for (const auto& [title, index] :
         std::vector<std::pair<QString, int>>{{"Look", 1}, {"Ad slot", 1}, {"Squint", 0}, {"Shots", 0}})
        pick(controls->switchFor(title), index);
    EXPECT_TRUE(p->model().switches().dark);
    EXPECT_FALSE(p->model().switches().adSlot);
    EXPECT_TRUE(p->model().switches().squint);
    EXPECT_TRUE(p->model().switches().storeNow);
    // The switches change how the loaded result is drawn, so none of the four clicks may start a
    // search.
    EXPECT_EQ(SearchPreviewModel::running(), 0);
    EXPECT_EQ(p->model().result(), before);
    EXPECT_EQ(phoneRows(p->model()).size(), before->slots.size());  // no ad row
    EXPECT_EQ(p->phoneRoom()->facts()->texts().aboveCaption, "results above you");

    // The second row is the phrase at rank 12.
    click(controls->phraseRows()[1]);
    EXPECT_EQ(p->model().keywordId(), other);
    ASSERT_TRUE(settled());
    EXPECT_EQ(p->model().result()->phrase, "streak app");
    click(controls->phraseRows()[1]);  // the chosen phrase again: no new search
    EXPECT_EQ(SearchPreviewModel::running(), 0);

    click(controls->countryRows()[1]);
    EXPECT_EQ(p->model().country(), "de");
    ASSERT_TRUE(settled());
    EXPECT_EQ(p->model().result()->country, "de");
    // "streak app" has no German check, so the list shrinks to the one phrase that has.
    EXPECT_EQ(controls->phraseRows().size(), 1u);

    // Three cases: a dash when there was no check, "200+" when a check did not find the app, and
    // the rank when it did.
    EXPECT_EQ(rankChipText(std::nullopt, false), "–");
    EXPECT_EQ(rankChipText(std::nullopt, true), "200+");
    EXPECT_EQ(rankChipText(7, true), "#7");
}

TEST_F(PreviewPage, WallOpensFromTheFactsAndGoesBackFromItsPill) {
    const auto app = addTrackedApp({"us"});
    phrase(app, "habit tracker", {{"us", {13, 40}}});
    TestComposer composer(appOf(app));
    auto p = page(composer);
    p->show();
    ASSERT_TRUE(settled());
    click(p->phoneRoom()->facts()->wallButton());
    EXPECT_EQ(p->shown(), SearchPreviewPage::Shown::wall);
    ResultsWall* wall = p->wall();
    // The slots for rank 13 are 1, 2, 3, a gap, 11, 12, 13, 14 and 15. Without the gap eight
    // remain, with the user at index 5, and starting three before that gives the six from rank 3
    // to 15.
    const auto window = wall->window();
    ASSERT_EQ(window.size(), 6u);  // 3, 11, 12, me 13, 14, 15: gaps dropped, the user fourth near the end
    EXPECT_EQ(window[2].rank, 12);
    EXPECT_EQ(window[3].kind, PreviewSlot::Kind::me);
    EXPECT_EQ(wall->heading(), "“habit tracker” in United States");
    EXPECT_EQ(wall->headingRank(), "you are #13");
    // A market chip is announced by the market's name.
    int markets = 0;
    // Phrase chips and market chips share one list; a chip without a keyword id is a market.
    for (WallChip* chip : wall->chips())
        if (!chip->keywordId()) {
            ++markets;
            EXPECT_EQ(chip->accessibleName(), "United States");
        }
    EXPECT_EQ(markets, 1);
    EXPECT_TRUE(wall->footnote().startsWith("Six results around you, flat. "));
    EXPECT_EQ(p->phoneRoom()->facts()->wallButton()->text(), "See all six");
    // On the wall it is segment 1 of this control that turns squint on, unlike segment 0 in the
    // phone's controls.
    pick(wall->switchAt(2), 1);
    EXPECT_TRUE(p->model().switches().squint);
    click(wall->phoneView());
    EXPECT_EQ(p->shown(), SearchPreviewPage::Shown::phone);
    EXPECT_TRUE(p->model().switches().squint);  // the switches stay as they were
}

TEST_F(PreviewPage, SquintBlursEachPictureOnce) {
    auto picture = std::make_shared<const QImage>([] {
        QImage i(600, 200, QImage::Format_RGB32);  // blurred with a radius of 10 pixels
        i.fill(Qt::white);
        // Draws a black stripe 8 pixels wide, from x = 296 to 303, over the full height.
        for (int y = 0; y < 200; ++y)
            for (int x = 296; x < 304; ++x) i.setPixel(x, y, qRgb(0, 0, 0));
        return i;
    }());
    // copy() makes a deep copy, so the twin has equal pixels at another address.
    const auto twin = std::make_shared<const QImage>(picture->copy());
    // Other tests may have filled the cache already, so only the growth from here is checked.
    const std::size_t before = squintCacheSize();
    const PreviewImage blurred = squinted(picture);
    ASSERT_NE(blurred, picture);
    // The blur keeps the size, so the result can be drawn wherever the original was.
    EXPECT_EQ(blurred->size(), picture->size());
    EXPECT_EQ(squinted(picture), blurred);                  // the very same object, no second blur
    EXPECT_NE(squinted(twin), blurred);                     // same pixels, another picture
    // x = 300 lies inside the stripe and was 0 before; white from both sides has to reach it.
    EXPECT_GT(QColor(blurred->pixel(300, 100)).red(), 60);  // the black stripe is softened
    // A blur that mixed in black from beyond the border would fall below 254 here.
    EXPECT_GE(QColor(blurred->pixel(0, 100)).red(), 254);   // edges do not darken
    // Two pictures were blurred, the first of them asked for twice, so at most two entries are
    // new. The comparison is an upper bound because a cache may also drop older entries.
    EXPECT_LE(squintCacheSize(), before + 2);
    EXPECT_EQ(squinted(nullptr), nullptr);
}

TEST_F(PreviewPage, PicturesInBothLooks) {
    // "jp" is tracked but gets no phrase, which gives the third picture its empty state.
    const auto app = addTrackedApp({"us", "de", "jp"});
    phrase(app, "habit tracker", {{"us", {13, 80}}, {"de", {4, 12}}});
    phrase(app, "streak app with a name far too long to fit on one row", {{"us", {2, 60}}});
    {
        std::lock_guard guard(lock);
        colours["1000000001-0"] = QColor(20, 40, 110);
        // One picture is refused, so that the placeholder can be drawn among loaded pictures.
        statuses["1000000002-0"] = 429;
    }
    TestComposer composer(appOf(app));
    // Only the second caption carries the phrase, and it does so inside emphasis marks, which the
    // phrase test has to see through. The expected "Shot 2" below depends on that.
    composer.setSet(shotSet({"Build better days", "Your **habit tracker**", "Build better days"}));
    for (int i = 0; i < 3; ++i) {
        QImage render(240, 522, QImage::Format_RGB32);
        // The hues are 30, 130 and 230, so the three renders are easy to tell apart in the saved
        // pictures.
        render.fill(QColor::fromHsv(30 + 100 * i, 160, 220));
        composer.box(i, "en-US", 240)->setImage(render);
    }
    for (bool dark : {false, true}) {
        // Set before the page is made, so the page is built in the look it is pictured in.
        Vedor::setAppearanceOverride(dark);
        auto p = page(composer);
        p->model().setSwitch(&SearchPreviewModel::Switches::dark, dark);
        p->show();
        ASSERT_TRUE(settled());
        // Another pass of the event loop lets layout and pending repaints finish before the
        // picture is taken.
        QCoreApplication::processEvents();
        const QString look = dark ? "dark" : "light";
        savePicture(*p, "preview-phone-" + look);
        const auto t = p->phoneRoom()->facts()->texts();
        EXPECT_EQ(t.facts[1][1], "Shot 2 ✓");
        EXPECT_EQ(t.facts[2][1], "3 of 3");
        p->model().setSwitch(&SearchPreviewModel::Switches::squint, true);
        // The wall is opened through the model's switch here and not by the button, which the wall
        // test clicks.
        p->model().setSwitch(&SearchPreviewModel::Switches::wall, true);
        QCoreApplication::processEvents();
        savePicture(*p, "preview-wall-" + look);
        // Wall and squint go off again first, so the next picture shows the phone in its plain
        // state.
        p->model().setSwitch(&SearchPreviewModel::Switches::wall, false);
        p->model().setSwitch(&SearchPreviewModel::Switches::squint, false);
        p->model().select("jp");
        QCoreApplication::processEvents();
        savePicture(*p, "preview-nophrase-" + look);
        // Nothing may still be loading when the page is destroyed at the end of this round.
        ASSERT_TRUE(settled());
    }
}

TEST_F(PreviewPage, AtTheTopTheFactsAndTheWallCountWhatTheyShow) {
    const auto app = addTrackedApp({"us"});
    phrase(app, "habit tracker", {{"us", {1, 40}}});
    TestComposer composer(appOf(app));
    auto p = page(composer);
    WallButton* button = p->phoneRoom()->facts()->wallButton();
    // Without a result there is nothing to count, so the label assumes a full wall.
    EXPECT_EQ(button->text(), "See all six");  // before the result loads
    p->show();
    ASSERT_TRUE(settled());
    ASSERT_TRUE(p->model().switches().adSlot);

    // Rank 1 under the ad: one result above, in the singular.
    const auto t = p->phoneRoom()->facts()->texts();
    // No result precedes rank 1, so the ad alone makes up the count.
    EXPECT_EQ(t.above, "1");
    EXPECT_EQ(t.aboveCaption, "result above you, 1 an ad");

    // The rows near the top reach rank five, so the wall has five cards and says so.
    EXPECT_EQ(button->text(), "See all five");
    // The spoken name and the tooltip have to follow the label when the count changes.
    EXPECT_EQ(button->accessibleName(), "See all five");
    EXPECT_EQ(button->toolTip(), "Five results around you, side by side");
    // QRect::right() is left + width - 1, so this says that the button still ends at the panel's
    // edge after its label became shorter.
    EXPECT_EQ(button->geometry().right(), p->phoneRoom()->facts()->width() - 1);
    click(button);
    ASSERT_EQ(p->shown(), SearchPreviewPage::Shown::wall);
    // The user at rank 1 and the apps at ranks 2 to 5 make five cards; the ad is not one of them.
    EXPECT_EQ(p->wall()->window().size(), 5u);
    EXPECT_TRUE(p->wall()->footnote().startsWith("Five results around you, flat. "));

    // The number is written as a word, and one result takes the singular.
    EXPECT_EQ(wallResultsAround(1), "One result around you");
    EXPECT_EQ(wallResultsAround(6), "Six results around you");
}
