// The composer state over a real database: the new set, loading, the delayed
// and the final saves, shots and languages, screens from files, store
// fetches and exports, one at a time.
#include <QCoreApplication>
#include <QMetaObject>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <regex>
#include <set>

#include "ComposerFixture.h"
#include "FacadeStorage.h"
#include "stillbrook/model/Error.h"
#include "stillbrook/model/Listing.h"
#include "stillbrook/store/HTTP.h"

using namespace composertest;

namespace {

// Each test opens the composer state of an app from the fixture and compares two views of the same
// set: the copy the state holds in memory and the rows read back through the repository. Saves run
// on a worker, so a test first waits with settled(), forces saveNow() or destroys the state before
// it reads the rows; read earlier, they would still show the previous save.
class ComposerStateTest : public ComposerFixture {};

// Waits for the state's saves on its worker to land.
bool settled(ComposerState& state) {
    // Keeps the event loop turning while it polls, so answers posted from the worker can be
    // delivered; a plain sleep would hold them back. After ten seconds it gives up and returns
    // false, which is why callers wrap it in ASSERT_TRUE.
    return QTest::qWaitFor([&] { return !state.saver().savePending(); }, 10000);
}

// Reads through the repository and not through the state, so an edit that lives only in memory
// does not show here. It takes the first set listed; with none it fails the test and still returns
// an empty ShotSet.
ShotSet stored(Wrenlow& core, std::int64_t app) {
    auto sets = ShotSetRepo(dbOf(*allowed(&core))).shotSets(app);
    // EXPECT and not ASSERT, since gtest's ASSERT macros return without a value and do not compile
    // in a function that returns one.
    EXPECT_FALSE(sets.empty());
    return sets.empty() ? ShotSet{} : sets.front();
}

}  // namespace

TEST_F(ComposerStateTest, AnAppWithoutASetGetsMainWithSixShotsAndTheIconsShade) {
    const std::string icon = "https://is1-ssl.mzstatic.com/image/lumen/512x512bb.png";
    // The icon is put under the name IconStore gives its address before the state is built, so a
    // local picture is there when the colour is worked out.
    picture(dir.path() / "icons" / IconStore::name(icon), 64, 64, QColor(200, 40, 40));
    auto app = addApp(AppKind::mine, icon);
    auto s = state(app);
    ASSERT_TRUE(s->set());
    const auto& set = *s->set();
    EXPECT_EQ(set.name, "Main");
    EXPECT_EQ(set.template_, "bold");
    EXPECT_EQ(set.shots.size(), 6u);
    EXPECT_EQ(set.locales, std::vector<std::string>{app.primaryLocale});
    EXPECT_EQ(set.sizes, ComposerSizes::defaults(true));
    EXPECT_TRUE(std::regex_match(set.options.colors.at("--bg"), std::regex("#[0-9A-F]{6}")));
    // The background has to be the shade of the state's own icon colour, and the row read next has
    // to hold the same value: the colour is saved with the new set, not just shown.
    EXPECT_EQ(set.options.colors.at("--bg"), ComposerColors::shade(*s->iconColor(), 0.14).hex());
    EXPECT_EQ(stored(*core, app.id).options.colors.at("--bg"), set.options.colors.at("--bg"));
    EXPECT_EQ(s->selected(), set.shots.front().id);
    // The set's sizes are a vector and the export's choice is a std::set, so the vector is
    // converted first; order does not matter in this comparison.
    EXPECT_EQ(s->exports().exportSizes(), std::set<std::string>(set.sizes.begin(), set.sizes.end()));
}

TEST_F(ComposerStateTest, LoadingTakesTheOldestSetAndItsLanguage) {
    auto app = addApp();
    ShotSetRepo repo(dbOf(*allowed(core)));
    // The two sets differ in name, language and number of shots, so opening the wrong one would
    // show in both checks below.
    allowed(&repo)->createShotSet(app.id, "First", "bold", {"de-DE"}, {"iphone-63"}, 2);
    allowed(&repo)->createShotSet(app.id, "Second", "bold", {"en-US"}, {"iphone-63"}, 3);
    auto s = state(app);
    EXPECT_EQ(s->set()->name, "First");
    EXPECT_EQ(s->locale(), "de-DE");
    // Without languages the app's primary one is shown.
    auto other = addApp(AppKind::mine, std::nullopt, {"us"}, "Other");
    allowed(&repo)->createShotSet(other.id, "Bare", "bold", {}, {}, 1);
    EXPECT_EQ(state(other)->locale(), other.primaryLocale);
    // The snapshot mode can ask for no set at all.
    auto third = addApp(AppKind::mine, std::nullopt, {"us"}, "Third");
    AppModel snapshot(core, true, std::nullopt, std::nullopt);
    // The switch belongs to the whole process, not to one state, and opening begins in the
    // constructor, so it has to be cleared before the state is built.
    ComposerHooks::createIfMissing = false;
    ComposerState bare(snapshot.settingsModel(), snapshot, snapshot, third);
    EXPECT_FALSE(bare.set());
    EXPECT_EQ(shotSetWrites(third.id), 0);
}

// Sets that cannot be read are not taken for none: no second set is made
// beside them, and the reason is shown.
TEST_F(ComposerStateTest, SetsThatCannotBeReadAreShownAsAFailureNotReplaced) {
    auto app = addApp();
    ShotSetRepo(dbOf(*allowed(core))).createShotSet(app.id, "Main", "bold", {"en-US"}, {"iphone-63"}, 2);
    // Renaming the table makes the read fail while the set's own row stays in place, which is the
    // case where a second set could wrongly be made beside the first.
    dbOf(*allowed(core)).exec("ALTER TABLE shot_texts RENAME TO shot_texts_away");
    watchToasts();
    auto s = state(app);
    EXPECT_FALSE(s->set());
    ASSERT_EQ(toasts().size(), 1u);
    EXPECT_NE(toasts().front().find("shot_texts"), std::string::npos) << toasts().front();
    // The one write is the createShotSet above; a count of 2 would mean that opening had made a
    // replacement.
    EXPECT_EQ(shotSetWrites(app.id), 1);
    // Nothing to save, and leaving writes nothing.
    EXPECT_FALSE(s->saver().savePending());
    // The state goes while the table is still away, so leaving is tried in the failed condition.
    // Once the name is back, the same set opens with both of its shots.
    s.reset();
    dbOf(*allowed(core)).exec("ALTER TABLE shot_texts_away RENAME TO shot_texts");
    EXPECT_EQ(state(app)->set()->shots.size(), 2u);
}

TEST_F(ComposerStateTest, EditsInQuickSuccessionAreWrittenOnce) {
    auto app = addApp();
    auto s = state(app);
    // Taken after the set is open, so writes made by opening do not count towards the one expected
    // below.
    const int before = s->saver().writes();
    for (const char* caption : {"Edit", "Edit every", "Edit **every** photo"}) {
        s->edits().setText(std::nullopt, [&](ShotText& t) { t.caption = caption; });
        QTest::qWait(100);
    }
    // Three edits 100 ms apart take about 300 ms, and no write may have happened by then: an edit
    // only schedules the save.
    EXPECT_EQ(s->saver().writes(), before);
    EXPECT_TRUE(QTest::qWaitFor([&] { return s->saver().writes() == before + 1; }, 2000));
    // A further 600 ms gives a late second save time to appear in the counter; without this wait,
    // one write per edit could pass unnoticed.
    QTest::qWait(600);
    EXPECT_EQ(s->saver().writes(), before + 1);
    EXPECT_EQ(stored(*core, app.id).shots.front().texts.at("en-US").caption, "Edit **every** photo");
}

TEST_F(ComposerStateTest, APendingEditIsWrittenWhenTheStateGoesOrTheProgramQuits) {
    auto app = addApp();
    auto s = state(app);
    s->edits().setText(std::nullopt, [](ShotText& t) { t.caption = "Kept on close"; });
    // The state is destroyed well within the save delay, and the row is read straight afterwards
    // with no wait, so the pending save has to be finished before the destructor returns.
    s.reset();
    EXPECT_EQ(stored(*core, app.id).shots.front().texts.at("en-US").caption, "Kept on close");

    auto again = state(app);
    again->edits().setText(std::nullopt, [](ShotText& t) { t.caption = "Kept on quit"; });
    // Without a pending save, the checks after the signal would prove nothing about quitting.
    ASSERT_TRUE(again->saver().savePending());
    // aboutToQuit is a private signal that code outside Qt cannot emit directly, so it is invoked
    // by name. The direct call runs slots of this thread before it returns, and the program itself
    // goes on.
    QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection);
    EXPECT_FALSE(again->saver().savePending());
    EXPECT_EQ(stored(*core, app.id).shots.front().texts.at("en-US").caption, "Kept on quit");
}

TEST_F(ComposerStateTest, ShotsAddUpToTenAndRemovingMovesTheSelection) {
    auto app = addApp();
    // Nine shots, so the first addShot() reaches the limit of ten and the second one has to be
    // ignored.
    ShotSetRepo(dbOf(*allowed(core))).createShotSet(app.id, "Main", "bold", {"en-US"}, {"iphone-63"}, 9);
    auto s = state(app);
    s->edits().addShot();
    ASSERT_EQ(s->set()->shots.size(), 10u);
    // Until its save lands the new shot has a temporary id of its own.
    EXPECT_LT(*s->selected(), 1);
    EXPECT_EQ(s->selected(), s->set()->shots.back().id);
    ASSERT_TRUE(settled(*s));
    // When the save lands, the temporary id is replaced by the stored one, and the selection has
    // to follow it. If only the shots were renumbered, the selection would point at a shot that no
    // longer exists.
    EXPECT_GT(*s->selected(), 0);
    EXPECT_EQ(s->selected(), s->set()->shots.back().id);
    EXPECT_EQ(stored(*core, app.id).shots, s->set()->shots);
    s->edits().addShot();
    EXPECT_EQ(s->set()->shots.size(), 10u);
    const auto first = s->set()->shots.front().id;
    // The selected shot is the tenth, the one just added; with it gone, the selection goes to the
    // first shot.
    s->edits().removeShot(*s->selected());
    EXPECT_EQ(s->selected(), first);
    ASSERT_TRUE(settled(*s));
    EXPECT_EQ(stored(*core, app.id).shots.size(), 9u);
    while (s->set()->shots.size() > 0) s->edits().removeShot(s->set()->shots.front().id);
    // A set may lose all its shots: the selection becomes empty, but the set stays stored, as
    // stored() would fail without one.
    EXPECT_EQ(s->selected(), std::nullopt);
    ASSERT_TRUE(settled(*s));
    EXPECT_TRUE(stored(*core, app.id).shots.empty());
}

// Shots added one after another before any save lands are each their own:
// the selection, an edit and a removal reach the one meant, and what is
// stored at the end is what is shown.
TEST_F(ComposerStateTest, ShotsAddedBeforeTheirSaveLandsStayApart) {
    auto app = addApp();
    ShotSetRepo(dbOf(*allowed(core))).createShotSet(app.id, "Main", "bold", {"en-US"}, {"iphone-63"}, 2);
    auto s = state(app);
    s->edits().addShot();
    s->edits().addShot();
    s->edits().addShot();
    // A copy from before any save lands, so the three new shots carry temporary ids here. They are
    // good for the calls before settled(); after it the stored ids have to be used.
    const auto shots = s->set()->shots;
    ASSERT_EQ(shots.size(), 5u);
    // A std::set drops repeats, so a size of 3 means that the three temporary ids differ.
    EXPECT_EQ(std::set<std::int64_t>({shots[2].id, shots[3].id, shots[4].id}).size(), 3u);
    EXPECT_EQ(s->selected(), shots[4].id);
    s->edits().setText(std::nullopt, [](ShotText& t) { t.caption = "Fifth"; });
    // Of the five shots the one at index 3 goes, leaving the old indexes 0, 1, 2 and 4. The
    // captioned fifth shot therefore ends at kept[3], and kept[2], the first one added, must have
    // no caption.
    s->edits().removeShot(shots[3].id);
    EXPECT_EQ(s->selected(), shots[4].id);
    ASSERT_TRUE(settled(*s));
    const auto kept = stored(*core, app.id).shots;
    ASSERT_EQ(kept.size(), 4u);
    EXPECT_EQ(kept, s->set()->shots);
    EXPECT_EQ(s->selected(), kept[3].id);
    EXPECT_GT(kept[3].id, 0);
    EXPECT_EQ(kept[3].texts.at("en-US").caption, "Fifth");
    EXPECT_FALSE(kept[2].texts.contains("en-US") && !kept[2].texts.at("en-US").caption.empty());
}

TEST_F(ComposerStateTest, AFailedWriteShowsOneSentenceAndKeepsTheSet) {
    auto app = addApp();
    auto s = state(app);
    watchToasts();
    const auto before = *s->set();
    const auto selected = s->selected();
    // The rows are deleted behind the state's back, so the next save finds no set to write to and
    // fails.
    dbOf(*allowed(core)).run("DELETE FROM shot_sets");
    s->edits().setText(std::nullopt, [](ShotText& t) { t.caption = "Not stored"; });
    s->saver().saveNow();
    ASSERT_EQ(toasts().size(), 1u);
    EXPECT_FALSE(toasts().front().empty());
    // The expected shots are the earlier copy with just the caption changed, so a failed save that
    // rolled back the edit or touched another shot would show here.
    EXPECT_EQ(s->set()->shots, [&] {
        auto shots = before.shots;
        shots.front().texts["en-US"].caption = "Not stored";
        return shots;
    }());
    EXPECT_EQ(s->selected(), selected);
}

TEST_F(ComposerStateTest, LanguagesAddSwitchAndRemove) {
    auto app = addApp(AppKind::mine, std::nullopt, {"de", "us"});
    auto s = state(app);
    const auto choices = s->languages().languageChoices();
    ASSERT_FALSE(choices.empty());
    EXPECT_EQ(choices.front(), "de-DE");
    s->languages().addLanguage("de-DE");
    EXPECT_EQ(s->locale(), "de-DE");
    // Adding a language the set already has changes nothing: the count stays at two, en-US and
    // de-DE.
    s->languages().addLanguage("de-DE");
    EXPECT_EQ(s->set()->locales.size(), 2u);
    s->languages().removeLanguage("de-DE");
    EXPECT_EQ(s->locale(), "en-US");
    // The last language cannot be removed, so a set opened with a language keeps one to show.
    s->languages().removeLanguage("en-US");
    EXPECT_EQ(s->set()->locales, std::vector<std::string>{"en-US"});
}

// The set is read, or made the first time, on a worker: until the answer is
// back the state is opening, with no set to edit, and then holds the set as
// stored; a second composer finds that set instead of making another.
TEST_F(ComposerStateTest, TheSetIsOpenedOnAWorkerAndMadeOnce) {
    auto app = addApp();
    // Built directly, since state() hands back a state whose set is already open and this test
    // needs to see it while it is opening.
    auto first = std::make_unique<ComposerState>(model->settingsModel(), *model, *model, app);
    EXPECT_TRUE(first->loadingSet());
    EXPECT_FALSE(first->set());
    // There is no set to take this edit yet. It is dropped, not kept for later, which the loop at
    // the end checks on the stored captions.
    first->edits().setText(std::nullopt, [](ShotText& t) { t.caption = "Before the set"; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !first->loadingSet(); }, 20000));
    ASSERT_TRUE(first->set());
    EXPECT_EQ(first->set()->shots.size(), 6u);
    EXPECT_EQ(shotSetWrites(app.id), 1);
    const std::int64_t id = first->set()->id;
    first.reset();
    auto second = state(app);
    ASSERT_TRUE(second->set());
    EXPECT_EQ(second->set()->id, id);
    EXPECT_EQ(shotSetWrites(app.id), 1);
    for (const auto& shot : second->set()->shots)
        EXPECT_EQ(shot.texts.count("en-US") ? shot.texts.at("en-US").caption : "", "");
}

// A composer closed while its set is still being read takes no answer: the
// read still makes the set, once, and the next composer opens that set.
TEST_F(ComposerStateTest, AComposerClosedWhileItsSetIsReadLeavesTheMadeSetToTheNext) {
    auto app = addApp();
    auto first = std::make_unique<ComposerState>(model->settingsModel(), *model, *model, app);
    ASSERT_TRUE(first->loadingSet());
    first.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shotSetWrites(app.id) == 1; }, 20000));
    // Turns the event loop a little longer, so anything still on its way to the destroyed state
    // would be delivered now, inside this test.
    QTest::qWait(50);
    auto second = state(app);
    ASSERT_TRUE(second->set());
    EXPECT_EQ(second->set()->shots.size(), 6u);
    EXPECT_EQ(shotSetWrites(app.id), 1);
}

// The languages of the app's listings are read on a worker: a look at the
// menu before the answer offers the markets' languages first, and once it is
// back the listings' languages follow them.
TEST_F(ComposerStateTest, TheListingsLanguagesJoinTheChoicesOnceTheyAreRead) {
    auto app = addApp(AppKind::mine, std::nullopt, {"us"});
    // The app's only market is the US, so the French listing is what brings fr-FR to the front of
    // the choices.
    rowsOf(*allowed(core))
        .listings.saveListing(app.id, Listing{"fr-FR", "store", "Nom", std::nullopt, std::nullopt,
                                              std::nullopt, std::nullopt, "2026-12-01T00:00:00Z"});
    auto s = std::make_unique<ComposerState>(model->settingsModel(), *model, *model, app);
    EXPECT_NE(s->languages().languageChoices().front(), "fr-FR");
    EXPECT_TRUE(QTest::qWaitFor([&] { return s->languages().languageChoices().front() == "fr-FR"; }, 10000));
}

TEST_F(ComposerStateTest, ImagesArePlacedInNameOrderAndCounted) {
    auto app = addApp();
    auto s = state(app);
    watchToasts();
    const fs::path folder = dir.path() / "in";
    std::vector<fs::path> files;
    const QColor colours[] = {Qt::red, Qt::green, Qt::blue};
    int i = 0;
    // Sorted as plain text the names would run 1, 10, 2. The expected order is 1, 2, 10, so the
    // numbers in the names are compared by value.
    for (const char* name : {"10.png", "2.png", "1.png"})
        files.push_back(picture(folder / name, 300, 650, colours[i++]));
    s->screens().addImages(files, std::nullopt);
    ASSERT_TRUE(settled(*s));
    const auto& shots = s->set()->shots;
    // Adding the same file again gives the same name, so add() serves here to look up which file a
    // shot holds.
    auto nameOf = [&](const fs::path& f) { return s->files().add(f); };
    EXPECT_EQ(shots[0].texts.at("en-US").screen, nameOf(folder / "1.png"));
    EXPECT_EQ(shots[1].texts.at("en-US").screen, nameOf(folder / "2.png"));
    EXPECT_EQ(shots[2].texts.at("en-US").screen, nameOf(folder / "10.png"));
    EXPECT_EQ(toasts().back(), "3 screens added");
    EXPECT_EQ(stored(*core, app.id).shots[2].texts.at("en-US").screen, nameOf(folder / "10.png"));

    // A wide picture is an iPad screen; an unreadable file is named.
    std::vector<fs::path> more{picture(folder / "tablet.png", 688, 917), folder / "broken.png"};
    { std::ofstream(folder / "broken.png") << "not a picture"; }
    // Of the two files one is taken, hence the singular message. It is also the last toast, so the
    // complaint about the broken file comes before it.
    s->screens().addImages(more, shots[0].id);
    EXPECT_TRUE(s->set()->shots[0].texts.at("en-US").screenIpad.has_value());
    EXPECT_EQ(toasts().back(), "Screen added");
    EXPECT_TRUE(std::any_of(toasts().begin(), toasts().end(),
                            [](const std::string& t) { return t.rfind("broken.png: ", 0) == 0; }));

    std::vector<fs::path> five;
    for (int n = 0; n < 5; ++n)
        five.push_back(picture(folder / ("five-" + std::to_string(n) + ".png"), 300, 650 + n));
    s->screens().addImages(five, std::nullopt);
    EXPECT_EQ(toasts().back(), "5 screens added");
}

TEST_F(ComposerStateTest, ASecondFetchIsRefusedWhileOneRuns) {
    auto app = addApp();
    auto s = state(app);
    watchToasts();
    // Shared, because the transport runs away from this thread and has to keep the gate alive for
    // as long as it may wait on it.
    auto gate = std::make_shared<TestGate>();
    s->screens().setTransportMaker([gate] {
        return std::make_shared<MockTransport>([gate](const HTTPRequest&) -> HTTPResponse {
            gate->wait();
            throw Error("The App Store did not answer.");
        });
    });
    s->screens().fetchStoreScreens();
    ASSERT_TRUE(s->screens().fetching());
    // Both numbers are zero until the store has answered, as the number of pictures is not known
    // before that.
    EXPECT_EQ(*s->screens().fetching(), (ComposerState::Progress{0, 0}));
    s->screens().fetchStoreScreens();
    EXPECT_EQ(toasts().back(), "Store screenshots are already being read.");
    // The fetch cannot end while its transport waits at the gate, so the release has to come
    // before the wait below.
    gate->release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !s->screens().fetching(); }, 10000));
    EXPECT_EQ(toasts().back().rfind("Store screenshots: ", 0), 0u) << toasts().back();
    // No store id: said, nothing fetched.
    auto bare = app;
    bare.storeId.reset();
    auto other = state(bare);
    other->screens().fetchStoreScreens();
    EXPECT_EQ(toasts().back(), "This app has no App Store id yet.");
    EXPECT_FALSE(other->screens().fetching());
}

TEST_F(ComposerStateTest, OneExportAtATimeItsSizesStoredAndStopEndsItSilently) {
    auto app = addApp();
    auto s = state(app);
    watchToasts();
    auto gate = std::make_shared<TestGate>();
    // Atomic, since the export function counts on its own thread while the test reads the number
    // here.
    std::atomic<int> runs = 0;
    s->exports().setExportRun([gate, &runs](const ShotSet&, const std::vector<ExportItem>& items,
                                            const ComposerContext&, const fs::path& into,
                                            const std::function<void(int, int)>& progress,
                                            std::stop_token stop) {
        ++runs;
        // Reporting one image done tells the test that the run has really begun, so that the stop
        // reaches it in its loop.
        progress(1, int(items.size()));
        while (!stop.stop_requested() && !gate->open)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (stop.stop_requested()) throw CancellationError();
        ExportSummary summary;
        summary.folder = into;
        summary.written = std::int64_t(items.size());
        return summary;
    });
    // Every size off but the required one, which keeps its lock.
    for (const auto& id :
         std::vector<std::string>(s->exports().exportSizes().begin(), s->exports().exportSizes().end()))
        s->exports().toggleExportSize(id);
    EXPECT_EQ(s->exports().exportSizes(), (std::set<std::string>{"iphone-63"}));
    s->exports().toggleExportSize("play-phone");
    s->exports().runExport(dir.path() / "out");
    ASSERT_TRUE(s->exports().exporting());
    EXPECT_EQ(s->set()->sizes, (std::vector<std::string>{"iphone-63", "play-phone"}));
    s->saver().saveNow();
    EXPECT_EQ(stored(*core, app.id).sizes, (std::vector<std::string>{"iphone-63", "play-phone"}));
    s->exports().runExport(dir.path() / "out");
    EXPECT_EQ(toasts().back(), "An export is already running.");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return s->exports().exporting() && s->exports().exporting()->first == 1; }, 5000));
    // Counted after the refusal's toast, so that the stop can be shown to add none of its own.
    const auto toastCount = toasts().size();
    s->exports().stopExport();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !s->exports().exporting(); }, 5000));
    EXPECT_FALSE(s->exports().exportResult());
    EXPECT_EQ(toasts().size(), toastCount);
    // One run, so the refused second export never reached the export function.
    EXPECT_EQ(runs.load(), 1);

    // A clean run reveals the new folder.
    gate->release();
    s->exports().runExport(dir.path() / "out");
    ASSERT_TRUE(QTest::qWaitFor([&] { return s->exports().exportResult().has_value(); }, 5000));
    // A single entry also shows that the stopped run revealed nothing.
    ASSERT_EQ(revealed.size(), 1u);
    EXPECT_EQ(revealed.front().filename(), "Lumen screenshots");
}
