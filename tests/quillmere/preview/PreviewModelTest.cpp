// The preview model over a real database: the phrases it offers per
// storefront, the opening choice, loading around the user's rank through the
// fake stores and the loopback artwork host, one load at a time, the
// pictures nearest the user first, the stand-out judgement and the facts.
#include <future>

#include "PreviewFixture.h"
#include "Readings.h"
#include "stillbrook/model/Error.h"

#undef slots  // the core result's member of that name

using namespace previewtest;

namespace {

// A source whose answers the test holds back and whose image reads it records.
class GateSource : public SearchPreviewSource {
public:
    // A default shared_future has no state to wait on, so a test that names a slowPhrase must also
    // set the gate.
    std::shared_future<void> gate;
    std::string slowPhrase;
    std::vector<StoreApp> live;
    std::mutex lock;
    std::vector<std::string> images;

    std::vector<StoreApp> order(const std::string& phrase, const std::string&, std::stop_token) override {
        // The stop token is ignored, so a held call stays blocked until the gate opens even if its
        // load has been superseded. That is how a late answer is produced.
        if (phrase == slowPhrase) gate.wait();
        return live;
    }
    PreviewLookup::Result lookup(const std::vector<std::string>& ids, const std::string&,
                                 std::stop_token) override {
        // Each id gets an app with no icon and a single picture named after it, so the recorded
        // reads show exactly which app was fetched and when.
        PreviewLookup::Result out;
        for (const auto& id : ids)
            out[id] = {id, "App " + id, std::nullopt, 0, std::nullopt, std::nullopt, {"pic-" + id}};
        return out;
    }
    std::string image(const std::string& address, std::stop_token) override {
        // Reads arrive from the loading side while the test owns the object, so the list is
        // guarded. It keeps the order of the calls, repeats included.
        std::lock_guard guard(lock);
        images.push_back(address);
        return png(Qt::red, 4, 8);
    }
};

// The id equals the rank in this order, which makes shifted rows easy to spot: with the user at
// rank 7, the app with id "7" is drawn at rank 8.
std::vector<StoreApp> storeOrder(int n) {
    std::vector<StoreApp> out;
    for (int i = 1; i <= n; ++i) {
        StoreApp a;
        a.id = std::to_string(i);
        a.name = "Live " + std::to_string(i);
        out.push_back(a);
    }
    return out;
}

// Unlike shotSet(), the set's languages and the language of the captions are given separately, and
// each text names a raw screen file. Captions go into the one locale passed.
ShotSet setOf(std::vector<std::string> locales, const std::vector<std::string>& captions,
              const std::string& locale) {
    ShotSet set;
    set.locales = std::move(locales);
    for (std::size_t i = 0; i < captions.size(); ++i) {
        Shot shot;
        shot.id = static_cast<std::int64_t>(i + 1);
        ShotText text;
        text.caption = captions[i];
        text.screen = "screen-" + std::to_string(i) + ".png";
        shot.texts[locale] = text;
        set.shots.push_back(shot);
    }
    return set;
}

}  // namespace

class PreviewModel : public PreviewFixture {};

TEST_F(PreviewModel, OffersCheckedPhrasesAndOpensOnTheBestRankedDemand) {
    const auto app = addTrackedApp({"us", "de"});
    const auto low = phrase(app, "habit list", {{"us", {2, std::nullopt}}});
    // Expected to win over a better rank without demand (2) and over a higher demand at a worse
    // rank (80 at rank 20), so neither figure decides alone.
    const auto best = phrase(app, "habit tracker", {{"us", {9, 55}}, {"de", {4, 10}}});
    phrase(app, "daily planner", {{"us", {20, 80}}});
    // With rank 1 and demand 99 this phrase would lead on both figures, so its absence below shows
    // that hiding it works.
    const auto hidden = phrase(app, "mood log", {{"us", {1, 99}}});
    repo().keywords.updateKeyword(hidden, std::nullopt, true);
    TestComposer composer(appOf(app));
    auto m = model(composer);

    EXPECT_EQ(m->country(), "us");
    EXPECT_EQ(m->keywordId(), best);
    std::vector<std::int64_t> ids;
    for (const auto& row : m->phrases("us")) ids.push_back(row.keywordId);
    EXPECT_EQ(ids.size(), 3u);
    // The list begins with the phrase at rank 2 although the model opened on the one at rank 9:
    // listing and opening choice follow different orders.
    EXPECT_EQ(ids.front(), low);
    ASSERT_TRUE(m->current());
    EXPECT_EQ(m->current()->phrase, "habit tracker");
    EXPECT_EQ(m->rank("de"), 4);
    EXPECT_TRUE(m->checked("de"));
    // No check was saved for this storefront, so it counts as unchecked.
    EXPECT_FALSE(m->checked("fr"));
    EXPECT_EQ(m->result(), std::nullopt);
    EXPECT_EQ(SearchPreviewModel::running(), 0);  // nothing loads at creation
}

TEST_F(PreviewModel, ChoosingAStorefrontKeepsOrSwitchesThePhraseAndLoads) {
    const auto app = addTrackedApp({"us", "de", "fr"});
    const auto tracker = phrase(app, "habit tracker", {{"us", {3, 50}}, {"de", {5, 20}}});
    const auto german = phrase(app, "gewohnheiten", {{"de", {1, 10}}});
    TestComposer composer(appOf(app));
    auto source = std::make_shared<GateSource>();
    // None of the ids 1 to 12 is the user's, so the rank in the result has to come from the saved
    // check.
    source->live = storeOrder(12);
    auto m = model(composer, source);

    m->select("us");  // already chosen: nothing happens
    EXPECT_EQ(SearchPreviewModel::running(), 0);

    // Choosing another storefront starts the load by itself; load() is not called anywhere in this
    // test.
    m->select("de");
    EXPECT_EQ(m->keywordId(), tracker);  // listed there too: kept
    ASSERT_TRUE(settled());
    ASSERT_TRUE(m->result());
    EXPECT_EQ(m->result()->country, "de");
    // The German check has rank 5 and the American one 3, so this also shows that the rank follows
    // the storefront.
    EXPECT_EQ(m->result()->myRank, 5);

    m->selectKeyword(german);
    ASSERT_TRUE(settled());
    EXPECT_EQ(m->result()->phrase, "gewohnheiten");
    m->select("us");  // not listed in us: the first phrase there
    EXPECT_EQ(m->keywordId(), tracker);
    // Let this load finish first, or the zero count after choosing "fr" could not be told from a
    // load still under way.
    ASSERT_TRUE(settled());

    m->select("fr");  // no phrase at all: nothing chosen, no result
    EXPECT_EQ(m->keywordId(), std::nullopt);
    EXPECT_EQ(m->result(), std::nullopt);
    EXPECT_EQ(SearchPreviewModel::running(), 0);
}

TEST_F(PreviewModel, LoadsAroundTheCheckRankWithPicturesFromTheArtworkHost) {
    const auto app = addTrackedApp({"us"});
    phrase(app, "habit tracker", {{"us", {13, 40}}});
    {
        std::lock_guard guard(lock);
        // Has to be in place before load(), as the lookup writes the status into the picture's
        // address. The guard's scope ends here so the handlers can take the mutex during the load.
        statuses[liveIdAt(1, 13) + "-0"] = 404;  // a picture the host does not have
    }
    TestComposer composer(appOf(app));
    auto m = model(composer);
    m->load();
    ASSERT_TRUE(settled());
    ASSERT_TRUE(m->result());
    const auto& r = *m->result();
    // On failure the first note is printed, which says why the live order was not used.
    EXPECT_TRUE(r.liveOrder) << (r.notes.empty() ? "" : r.notes.front());
    EXPECT_EQ(r.myRank, 13);
    // apps 1-3, gap 4...10, apps 11-12, me 13, apps 14-15
    ASSERT_EQ(r.slots.size(), 9u);
    // Three apps, the gap, two apps, the user and two more make nine slots, which puts the gap at
    // index 3 and the user at index 6.
    EXPECT_EQ(r.slots[3], PreviewSlot::gap({4, 10}));
    EXPECT_EQ(r.slots[6].kind, PreviewSlot::Kind::me);
    EXPECT_EQ(r.slots[6].rank, 13);
    EXPECT_TRUE(r.notes.empty());

    // Every drawn app's thumbnail and icon loaded, nearest first; the 404 stays a placeholder.
    for (const auto& slot : r.slots) {
        const PreviewApp* a = r.app(slot);
        // A gap stands for several ranks and has no app of its own.
        if (!a) continue;
        const auto shots = m->shots(a);
        // Three places are returned although the lookup lists one screenshot per app; the rest
        // stay without an image.
        EXPECT_EQ(shots.size(), 3u);
        const bool missing = a->id == liveIdAt(1, 13) || a->screenshots.empty();
        EXPECT_EQ(shots[0].image == nullptr, missing) << a->id;
        EXPECT_EQ(shots[1].image, nullptr);
        // Icons are checked for the other apps only; the user's own row is left out of this
        // condition.
        if (slot.kind == PreviewSlot::Kind::app) {
            EXPECT_NE(m->image(a->iconURL), nullptr) << a->id;
        }
    }
    // Taken after settled(), because holding it during the load would block the artwork handler.
    std::lock_guard guard(lock);
    ASSERT_FALSE(asked.empty());
    const std::string myStoreId = *composer.app().storeId;
    EXPECT_EQ(asked.front(), myStoreId + "-0");  // the user's own row first
    EXPECT_TRUE(std::filesystem::is_directory(w().dataDir() / "preview-day" / "2026-12-15"));
}

TEST_F(PreviewModel, PicturesLoadNearestTheUsersRowFirst) {
    const auto app = addTrackedApp({"us"});
    phrase(app, "habit tracker", {{"us", {7, 40}}});
    TestComposer composer(appOf(app));
    auto source = std::make_shared<GateSource>();
    source->live = storeOrder(20);
    auto m = model(composer, source);
    m->load();
    ASSERT_TRUE(settled());
    // Rows: apps 1-6, me 7, apps 8-9; each app has one picture, no icons.
    const std::vector<std::string> expected{"pic-" + *composer.app().storeId,
                                            "pic-6",
                                            "pic-7",
                                            "pic-5",
                                            "pic-8",
                                            "pic-4",
                                            "pic-3",
                                            "pic-2",
                                            "pic-1"};
    // Compares order as well as content, so a changed loading sequence fails even when the same
    // pictures are read.
    EXPECT_EQ(source->images, expected);
    // Loaded pictures are kept: a second load asks for none again.
    m->selectKeyword(*m->keywordId() + 1000);
    m->load();
    ASSERT_TRUE(settled());
    // The source records every read, so an unchanged count means the pictures came from what the
    // model had kept.
    EXPECT_EQ(source->images.size(), expected.size());
}

TEST_F(PreviewModel, ALaterLoadDiscardsAnEarlierBuildThatArrivesLate) {
    const auto app = addTrackedApp({"us"});
    const auto slow = phrase(app, "slow phrase", {{"us", {2, 90}}});
    const auto fast = phrase(app, "fast phrase", {{"us", {4, 10}}});
    TestComposer composer(appOf(app));
    auto source = std::make_shared<GateSource>();
    std::promise<void> open;
    source->gate = open.get_future().share();
    source->slowPhrase = "slow phrase";
    source->live = storeOrder(10);
    auto m = model(composer, source);
    // The test needs the model to open on the phrase that blocks; otherwise load() would never
    // reach the gate.
    ASSERT_EQ(m->keywordId(), slow);
    m->load();
    // The build is waiting on the gate, so it is certain to be running still.
    EXPECT_EQ(SearchPreviewModel::running(), 1);
    m->selectKeyword(fast);
    // Waits for the result and not for settled(), which could not hold while the first build is
    // blocked and would run into its timeout.
    ASSERT_TRUE(waitFor([&] { return m->result().has_value(); }));
    EXPECT_EQ(m->result()->phrase, "fast phrase");
    // Only now can the first build return. The result is checked again after everything has ended,
    // as the late answer must not replace the newer one.
    open.set_value();
    ASSERT_TRUE(settled());
    EXPECT_EQ(m->result()->phrase, "fast phrase");
}

TEST_F(PreviewModel, WithoutAStoreIdNothingLoads) {
    const auto app = addTrackedApp({"us"}, AppKind::mine, "1000000001");
    phrase(app, "habit tracker", {{"us", {3, 10}}});
    TrackedApp record = appOf(app);
    // Only the composer's copy loses its id. The stored app keeps its own, and the phrase is still
    // checked, so the missing id alone stops the load.
    record.storeId.reset();
    TestComposer composer(record);
    auto m = model(composer);
    m->load();
    EXPECT_EQ(SearchPreviewModel::running(), 0);
    EXPECT_EQ(m->result(), std::nullopt);
}

TEST_F(PreviewModel, FirstShotJudgedAgainstItsNeighbours) {
    const auto app = addTrackedApp({"us"});
    phrase(app, "habit tracker", {{"us", {7, 40}}});
    TestComposer composer(appOf(app));
    const QColor darkBlue(20, 40, 110), paleYellow(250, 240, 150);
    {
        // The neighbours are the live apps drawn at ranks 5, 6, 8 and 9.
        std::lock_guard guard(lock);
        colours[*composer.app().storeId + "-0"] = darkBlue;
        colours[liveIdAt(5, 7) + "-0"] = darkBlue;
        colours[liveIdAt(6, 7) + "-0"] = paleYellow;
        colours[liveIdAt(8, 7) + "-0"] = paleYellow;
        // Close to the user's blue but not equal to it, and still counted as dark blue: the
        // comparison works on named colours and not on exact values. With rank 5 that makes two of
        // four.
        colours[liveIdAt(9, 7) + "-0"] = QColor(22, 38, 112);
    }
    auto m = model(composer);
    // Judges the screenshots now in the store; the composer has no new set yet.
    m->setSwitch(&SearchPreviewModel::Switches::storeNow, true);
    EXPECT_EQ(m->standsOut().level, StandsOut::Level::unknown);  // no result yet
    EXPECT_EQ(m->standsOut().sentence, "");
    m->load();
    ASSERT_TRUE(settled());
    const auto judged = m->standsOut();
    EXPECT_EQ(judged.level, StandsOut::Level::low);
    EXPECT_EQ(
        judged.sentence,
        "Your first shot is dark blue. 2 of the 4 apps around you are too. A different background colour "
        "would set it apart.");

    // With "New set" on, the set's first live render is judged instead.
    m->setSwitch(&SearchPreviewModel::Switches::storeNow, false);
    // The loaded neighbours are still there, but without a set there is no first shot to compare
    // with them.
    EXPECT_EQ(m->standsOut().sentence, "Your first shot has not loaded yet.");
    composer.setSet(setOf({"en-US"}, {"One", "Two"}, "en-US"));
    QImage render(60, 130, QImage::Format_RGB32);
    render.fill(QColor(200, 40, 40));
    // box() returns the object already made for shot 0 at width 240, so the render reaches the
    // model without another load.
    composer.box(0, "en-US", 240)->setImage(render);
    const auto red = m->standsOut();
    EXPECT_EQ(red.level, StandsOut::Level::high);
    EXPECT_EQ(red.sentence, "Your first shot is red. None of the 4 apps around you is.");
}

TEST_F(PreviewModel, NewSetShotsFactsAndLanguages) {
    const auto app = addTrackedApp({"us", "de"});
    phrase(app, "habit tracker", {{"us", {3, 10}}, {"de", {4, 10}}});
    TestComposer composer(appOf(app));
    // The phrase test is passed in here because the caption facts below depend on it.
    auto m = model(composer, nullptr, testsupport::carriesPhrase);
    EXPECT_EQ(m->facts(), std::nullopt);  // no set yet
    EXPECT_EQ(m->locale(), std::nullopt);
    EXPECT_EQ(m->displayLocale(), composer.app().primaryLocale);

    composer.setSet(setOf({"en-US"}, {"Your habit tracker", "Two"}, "en-US"));
    const auto shots = m->myShots(nullptr);
    ASSERT_EQ(shots.size(), 3u);
    EXPECT_NE(shots[0].box, nullptr);
    EXPECT_NE(shots[1].box, nullptr);
    EXPECT_EQ(shots[2].box, nullptr);  // the set has two shots
    // Pins the width the model asks for; other tests put their renders into boxes of 240 and would
    // miss the model's box if it changed.
    EXPECT_EQ(composer.boxes.count({0, 240}), 1u);
    int redraws = 0;
    // Connected after myShots() has made the boxes, so the counter sees the render alone.
    QObject::connect(m.get(), &SearchPreviewModel::changed, [&] { ++redraws; });
    shots[0].box->setImage(QImage(24, 52, QImage::Format_RGB32));  // a render lands: the screens redraw
    EXPECT_EQ(redraws, 1);

    auto facts = m->facts();
    ASSERT_TRUE(facts);
    // Shots are counted from 1: the first caption contains "habit tracker", the second does not.
    EXPECT_EQ(facts->captionShot, 1);
    EXPECT_EQ(facts->captioned, 2);
    EXPECT_EQ(facts->shots, 2);
    EXPECT_TRUE(facts->hasLanguage);

    // The phrase is listed in both storefronts and stays chosen, so what changes in the facts
    // comes from the language.
    m->select("de");
    EXPECT_EQ(m->locale(), std::nullopt);  // the set has no German
    EXPECT_EQ(m->displayLocale(), "en-US");
    facts = m->facts();
    ASSERT_TRUE(facts);
    EXPECT_FALSE(facts->hasLanguage);
    EXPECT_EQ(facts->captionShot, std::nullopt);
    // Choosing "de" started a load. It has to end before the composer goes away, and the static
    // count would otherwise carry over into the next test.
    ASSERT_TRUE(settled());
}

TEST_F(PreviewModel, MadeFromTheFacadeReadsTheBoardAndUsesThePreviewDayFolder) {
    const auto app = addTrackedApp({"us"});
    phrase(app, "habit tracker", {{"us", {3, 10}}});
    // A folder named like a cached day but lying directly in the data folder, to show that tidying
    // old days does not reach outside the preview's own folder.
    std::filesystem::create_directories(w().dataDir() / "2020-01-01");
    TestComposer composer(appOf(app));
    // The aliasing constructor with an empty owner gives a shared_ptr that points at the fixture's
    // facade without owning it, so releasing it deletes nothing.
    auto m = SearchPreviewModel::make(composer, std::shared_ptr<Wrenlow>(std::shared_ptr<void>{}, &w()),
                                      false, testsupport::carriesPhrase);
    EXPECT_EQ(m->phrases("us").size(), 1u);
    // No load has run, so the folder comes from making the model.
    EXPECT_TRUE(std::filesystem::is_directory(w().dataDir() / "preview-day"));
    EXPECT_TRUE(std::filesystem::exists(w().dataDir() / "2020-01-01"));  // the data folder is left alone
    EXPECT_TRUE(std::filesystem::exists(w().dataDir() / "wrenlow.sqlite"));
}
