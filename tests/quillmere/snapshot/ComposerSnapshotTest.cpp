// The composer's snapshot screens in process: the start values each name
// and option sets, the capture page's mid-capture state over a set whose
// screens are real files, and the canned caption ideas.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QTextEdit>
#include <filesystem>
#include <sstream>

#include <nlohmann/json.hpp>

#include "FacadeStorage.h"
#include "TempDir.h"
#include "quillmere/captions/CaptionsModel.h"
#include "quillmere/capture/SimulatorCapturePage.h"
#include "quillmere/composer/ComposerHooks.h"
#include "quillmere/model/AppModel.h"
#include "quillmere/parts/HighlightField.h"
#include "quillmere/preview/SearchPreviewModel.h"
#include "quillmere/snapshot/SnapshotArgs.h"
#include "quillmere/snapshot/SnapshotComposer.h"
#include "stillbrook/captions/CaptionAI.h"
#include "stillbrook/capture/FakeSimRunner.h"
#include "stillbrook/composer/ShotSetRepo.h"
#include "stillbrook/db/RowStores.h"
#include "stillbrook/demo/DemoSeed.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/model/Clock.h"

using namespace quillmere;

namespace {

class ComposerSnapshot : public ::testing::Test {
protected:
    // The command line and the hooks are shared by the whole process. They are put back before
    // each test, in case something earlier left values behind, and again afterwards, so that a
    // test which fails halfway hands nothing on.
    void SetUp() override {
        SnapshotArgs::set({});
        SnapshotComposer::resetHooks();
    }
    void TearDown() override {
        SnapshotArgs::set({});
        SnapshotComposer::resetHooks();
    }
    // The command line of a snapshot of `screen` with further options.
    static void commandLine(const std::string& screen, std::vector<std::string> options) {
        // The list starts at --snapshot, without a program name. Setting it changes no hook by
        // itself; a test must still call the configure function that reads it.
        std::vector<std::string> args = {"--snapshot", screen, "out.png"};
        args.insert(args.end(), options.begin(), options.end());
        SnapshotArgs::set(args);
    }
};

// One copy of all the preview hooks, so that a case can be compared as a whole and a hook set by
// mistake shows up as well. The values are filled in by position: the five flags in a row must
// keep the same order here, in now() and in the test's table, because swapped flags would still
// compile.
struct PreviewStart {
    std::optional<std::string> country;
    std::optional<int> phraseIndex;
    bool dark, storeNow, squint, adSlot, wall;
    std::optional<ComposerPage> page;

    bool operator==(const PreviewStart&) const = default;
    static PreviewStart now() {
        return {PreviewHooks::country, PreviewHooks::phraseIndex, PreviewHooks::dark, PreviewHooks::storeNow,
                PreviewHooks::squint,  PreviewHooks::adSlot,      PreviewHooks::wall, PreviewHooks::page};
    }
};

// Lets GoogleTest print a readable mismatch. The flags come out as five digits in their declared
// order, so the case with every option reads "de 2 11100" and then the page title. An unset value
// prints as "-", which keeps it apart from a phrase index of -1.
std::ostream& operator<<(std::ostream& out, const PreviewStart& s) {
    return out << s.country.value_or("-") << " " << (s.phraseIndex ? std::to_string(*s.phraseIndex) : "-")
               << " " << s.dark << s.storeNow << s.squint << s.adSlot << s.wall << " "
               << (s.page ? s.page->title().toStdString() : "-");
}

TEST_F(ComposerSnapshot, PreviewOptionsBecomeTheStartValuesOfThePreviewScreens) {
    // Taken right after the fixture's reset, so it holds the hooks' own defaults. The last case
    // expects these unchanged although its command line carries preview options.
    const PreviewStart initial = PreviewStart::now();
    struct Case {
        std::string screen;
        std::vector<std::string> options;
        PreviewStart expected;
    };
    // The ad slot is the one flag that starts as true and is switched off by its option,
    // --pv-noad. The wall flag follows from the screen name alone, and the wall screen still opens
    // the preview page.
    const Case cases[] = {
        {"screenshots-preview",
         {},
         {std::nullopt, std::nullopt, false, false, false, true, false, ComposerPage::preview()}},
        {"screenshots-preview",
         {"--pv-country", "de", "--pv-phrase", "2", "--pv-dark", "--pv-now", "--pv-squint", "--pv-noad"},
         {"de", 2, true, true, true, false, false, ComposerPage::preview()}},
        // The preview model ignores an index it has no row for; one that is
        // no whole number is not set at all.
        {"screenshots-wall",
         {"--pv-phrase", "-1"},
         {std::nullopt, -1, false, false, false, true, true, ComposerPage::preview()}},
        {"screenshots-wall",
         {"--pv-phrase", "x"},
         {std::nullopt, std::nullopt, false, false, false, true, true, ComposerPage::preview()}},
        {"screenshots-captions",
         {"--pv-phrase"},
         {std::nullopt, std::nullopt, false, false, false, true, false, ComposerPage::captions()}},
        // Any other composer screen leaves every preview start value alone.
        {"screenshots-editor", {"--pv-country", "de", "--pv-noad", "--pv-dark"}, initial},
    };
    for (const auto& c : cases) {
        // The hooks are cleared for every case, or the "de" and the dark flag of one row would
        // still be there in the next. The command line has to be in place before configure(),
        // which takes the options from it.
        SnapshotComposer::resetHooks();
        commandLine(c.screen, c.options);
        SnapshotPreview::configure(c.screen);
        EXPECT_EQ(PreviewStart::now(), c.expected) << c.screen;
    }
}

TEST_F(ComposerSnapshot, CaptionsAndHighlightScreensSetTheirOwnHooks) {
    struct Case {
        std::vector<std::string> options;
        std::optional<std::string> answer;
    };
    const auto& english = SnapshotPreview::cannedIdeas("en-US");
    const auto& german = SnapshotPreview::cannedIdeas("de-DE");
    // The canned answer appears only with --pv-ai; a locale by itself sets none. "en-GB" has no
    // text of its own and gets the English one. The caption list starts at its first entry in
    // every case.
    const Case cases[] = {
        {{}, std::nullopt},
        {{"--pv-ai"}, english},
        {{"--pv-ai", "--locale", "de-DE"}, german},
        {{"--pv-ai", "--locale", "en-GB"}, english},
        {{"--locale", "de-DE"}, std::nullopt},
    };
    for (const auto& c : cases) {
        SnapshotComposer::resetHooks();
        commandLine("screenshots-captions", c.options);
        SnapshotPreview::configure("screenshots-captions");
        EXPECT_EQ(PreviewHooks::aiAnswer, c.answer);
        EXPECT_EQ(ComposerHooks::selectIndex, 0);
        EXPECT_FALSE(PreviewHooks::highlightSelect);
    }

    SnapshotComposer::resetHooks();
    // --pv-ai is given here to show that it has no effect on this screen: the answer stays unset,
    // and so does the page, because the highlight screen opens the editor instead.
    commandLine("screenshots-highlight", {"--pv-ai"});
    SnapshotPreview::configure("screenshots-highlight");
    EXPECT_TRUE(ComposerHooks::openEditor);
    EXPECT_EQ(ComposerHooks::selectIndex, 0);
    EXPECT_EQ(PreviewHooks::highlightSelect, (stillbrook::CharRange{0, 6}));
    EXPECT_FALSE(PreviewHooks::page);
    EXPECT_FALSE(PreviewHooks::aiAnswer);
}

TEST_F(ComposerSnapshot, ANewCaptionFieldSelectsTheHookRangeOfItsFirstCaptionOnly) {
    // The hook is set before the field exists. The range {0, 6} covers "Build " with its trailing
    // space and ends just before the bold word.
    PreviewHooks::highlightSelect = stillbrook::CharRange{0, 6};
    HighlightField field(QStringLiteral("Caption"), QStringLiteral("en-US"));
    field.setMarkup(QStringLiteral("Build **better** habits"));
    EXPECT_EQ(field.editor()->textCursor().selectedText(), QStringLiteral("Build "));
    // A later caption keeps the caret where it is, as in every other run.
    field.setMarkup(QStringLiteral("Keep going"));
    EXPECT_EQ(field.editor()->textCursor().selectedText(), QString());

    // The same caption in a field made without the hook selects nothing, so the selection above
    // comes from the hook and not from setMarkup() itself.
    SnapshotComposer::resetHooks();
    HighlightField plain(QStringLiteral("Caption"), QStringLiteral("en-US"));
    plain.setMarkup(QStringLiteral("Build **better** habits"));
    EXPECT_EQ(plain.editor()->textCursor().selectedText(), QString());
}

TEST_F(ComposerSnapshot, CannedIdeasReadAsThreeShotsOfThreeIdeas) {
    const std::set<std::string> patterns = {"outcome",     "finally", "verb-pair",
                                            "never-again", "number",  "identity"};
    for (const std::string locale : {"en-US", "de-DE"}) {
        const auto& text = SnapshotPreview::cannedIdeas(locale);
        // Pins the length in bytes of both texts, so any edit to a canned answer, even a single
        // letter, needs this number changed as well. Letters outside ASCII count as more than one.
        EXPECT_EQ(text.size(), 1048u) << locale;
        auto answer = nlohmann::json::parse(text);
        int empty = 0;
        for (const auto& shot : answer.at("shots")) {
            ASSERT_EQ(shot.at("ideas").size(), 3u);
            for (const auto& idea : shot.at("ideas")) {
                EXPECT_TRUE(patterns.count(idea.at("pattern").get<std::string>())) << idea.dump();
                EXPECT_THAT(idea.at("caption").get<std::string>(), testing::HasSubstr("**"));
                // Adds 1 for each empty subline. Over the nine ideas of a language exactly one
                // must be empty, so the layout without a subline appears in the picture too.
                empty += idea.at("subline").get<std::string>().empty();
            }
        }
        EXPECT_EQ(empty, 1) << locale;
        // The captions page's reader takes every idea.
        auto ideas = stillbrook::CaptionAI::parse(answer, {}, locale, 6);
        ASSERT_EQ(ideas.size(), 3u) << locale;
        for (const auto& [shot, list] : ideas) EXPECT_EQ(list.size(), 3u) << locale << " shot " << shot;
    }
    // A language code without a region must not fall back to the English text.
    EXPECT_NE(SnapshotPreview::cannedIdeas("de"), SnapshotPreview::cannedIdeas("en-US"));
}

TEST_F(ComposerSnapshot, TemplateAndSimulatorNamesChooseTheCapturePageAndItsRunner) {
    struct Case {
        std::string screen;
        bool simulatorPage;
        bool toolsInstalled;
        bool prepared;
    };
    // Only the exact name "screenshots-simulator" gets a prepare hook, which forces the
    // mid-capture state. The "-noxcode" name gets a runner that reports no tools, and other names
    // with a matching prefix get the plain fake page.
    const Case cases[] = {
        {"screenshots-simulator", true, true, true},
        {"screenshots-simulator-noxcode", true, false, false},
        // Any other name with one of the template or simulator prefixes.
        {"screenshots-simulator-idle", true, true, false},
        {"screenshots-tweak-other", true, true, false},
        // Names that are not the composer's template or simulator pages.
        {"screenshots", false, false, false},
        {"screenshots-editor", false, false, false},
    };
    testsupport::TempDir dir;
    auto core = std::make_shared<stillbrook::Wrenlow>((dir / "wrenlow.sqlite").string(), nullptr, nullptr,
                                                      nullptr, nullptr);
    AppModel model(core, true, std::nullopt, std::nullopt);
    for (const auto& c : cases) {
        SnapshotComposer::resetHooks();
        SnapshotComposerP2b::configure(model, c.screen);
        EXPECT_EQ(SnapshotComposerP2b::page == ComposerPage::simulator(), c.simulatorPage) << c.screen;
        // The cast gives null both when no runner is set and when the runner is of another type,
        // so one check covers the two. The expected tools value is read only when there is a fake,
        // and in the last two rows it has no meaning.
        auto* fake = dynamic_cast<stillbrook::FakeSimRunner*>(SimulatorHooks::runner.get());
        EXPECT_EQ(fake != nullptr, c.simulatorPage) << c.screen;
        if (fake) {
            EXPECT_EQ(fake->xcodeInstalled, c.toolsInstalled) << c.screen;
        }
        EXPECT_EQ(bool(SimulatorHooks::prepare), c.prepared) << c.screen;
    }
}

// A set whose shots have stored screens in the named languages.
class SnapshotCapture : public ComposerSnapshot {
protected:
    testsupport::TempDir dir;
    // Must stay below `dir`: members are initialised in the order they are declared, and this one
    // needs the directory's path.
    stillbrook::ScreenFiles files{dir.path()};

    // Stores a real PNG filled with one colour and returns the name it was stored under. PNG loses
    // nothing, so a test can read the exact colour back and tell which screen it was given. The
    // bytes are passed with their length because they contain zeros.
    std::string screen(QColor colour) {
        QImage image(120, 260, QImage::Format_RGB32);
        image.fill(colour);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return files.add(std::string_view(bytes.constData(), std::size_t(bytes.size())), "png");
    }
    // Gives each screen its own colour: red is 20 times the shot index, green is 100 plus 60 times
    // the language index, blue is 40. Shot index 4 in the second language is (80, 160, 40). A
    // fourth language would push green to 280, past the limit of 255, so keep to three.
    stillbrook::ShotSet set(int shots, const std::vector<std::string>& locales) {
        stillbrook::ShotSet result;
        for (int i = 0; i < shots; ++i) {
            stillbrook::Shot shot;
            shot.id = i + 1;
            shot.position = i;
            for (std::size_t l = 0; l < locales.size(); ++l)
                shot.texts[locales[l]].screen = screen(QColor(20 * i, 100 + 60 * int(l), 40));
            result.shots.push_back(shot);
        }
        return result;
    }
    std::unique_ptr<SimulatorCaptureState> prepared(std::optional<stillbrook::ShotSet> shotSet) {
        CaptureComposer composer;
        composer.files = files;
        // The set is captured by value, so the state can ask for it after this function has
        // returned. An empty optional stands for a page without a set.
        composer.set = [shotSet] { return shotSet; };
        auto state = std::make_unique<SimulatorCaptureState>(
            composer, std::make_shared<stillbrook::FakeSimRunner>(stillbrook::FakeSimRunner::sampleDevices,
                                                                  stillbrook::FakeSimRunner::sampleApps));
        SnapshotComposerP2b::prepareCapture(*state);
        return state;
    }
    // Lists the filled slots of one language, counted from 0. It uses find() because the state is
    // const, and a language without a tray gives an empty list, not a failure.
    static std::vector<int> trayShots(const SimulatorCaptureState& state, const std::string& locale) {
        std::vector<int> result;
        auto found = state.shown().tray.shots.find(locale);
        if (found != state.shown().tray.shots.end())
            for (const auto& [slot, name] : found->second) result.push_back(slot);
        return result;
    }
};

TEST_F(SnapshotCapture, MidCaptureHoldsEnglishTrayThreeGermanShotsAndTheFifthGermanScreenLive) {
    auto shots = set(6, {"en-US", "de-DE"});
    auto state = prepared(shots);
    // Polled first, so the checks below also show that a poll leaves the forced state as it was.
    EXPECT_FALSE(state->pollLive());
    EXPECT_EQ(state->shown().phase, SimulatorCaptureState::Phase::running);
    ASSERT_FALSE(state->shown().devices.empty());
    EXPECT_EQ(state->shown().device, state->shown().devices.front());
    EXPECT_EQ(state->shown().bundleId, "com.vaverezed.app");
    EXPECT_EQ(state->shown().locale, "de-DE");
    EXPECT_EQ(trayShots(*state, "en-US"), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(trayShots(*state, "de-DE"), (std::vector<int>{0, 1, 2}));
    // The tray holds the names under which the set's own screens are stored, not new copies of the
    // pictures.
    EXPECT_EQ(state->shown().tray.name("de-DE", 2), shots.shots[2].texts.at("de-DE").screen);
    // Slot 3 is the next one to fill after the three German shots. The live picture comes from
    // slot 4, the fifth screen, so it does not repeat anything in the tray.
    EXPECT_EQ(state->shown().shot, 3);
    EXPECT_EQ(state->shown().lastSize, (std::pair<std::int64_t, std::int64_t>{1206, 2622}));
    ASSERT_FALSE(state->shown().live.isNull());
    EXPECT_EQ(state->shown().live.size(), QSize(120, 260));
    EXPECT_EQ(state->shown().live.pixelColor(5, 5), QColor(80, 160, 40));  // shot 4, German
}

TEST_F(SnapshotCapture, ShortSetsAndMissingLanguagesLeaveSlotsAndTheLivePictureEmpty) {
    // Four shots are enough for the three German tray slots, but index 4 does not exist, so there
    // is no live picture.
    auto few = prepared(set(4, {"en-US", "de-DE"}));
    EXPECT_EQ(trayShots(*few, "en-US"), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(trayShots(*few, "de-DE"), (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(few->shown().live.isNull());

    // Without German screens the English tray still fills up and the page still stands at slot 3;
    // only the German tray and the live picture stay empty.
    auto english = prepared(set(6, {"en-US"}));
    EXPECT_EQ(trayShots(*english, "en-US").size(), 6u);
    EXPECT_TRUE(trayShots(*english, "de-DE").empty());
    EXPECT_TRUE(english->shown().live.isNull());
    EXPECT_EQ(english->shown().shot, 3);

    // A German screen whose file is gone leaves the live picture empty.
    auto gone = set(6, {"en-US", "de-DE"});
    gone.shots[4].texts["de-DE"].screen = std::string(24, 'a') + ".png";
    EXPECT_TRUE(prepared(gone)->shown().live.isNull());

    // Without a set nothing is forced: the page starts by itself.
    auto none = prepared(std::nullopt);
    EXPECT_EQ(none->shown().phase, SimulatorCaptureState::Phase::checking);
    EXPECT_TRUE(none->shown().devices.empty());
    EXPECT_EQ(none->shown().tray.total(), 0);
}

// The overall limits: once the time is up, no further page or render starts,
// nothing more is written and a line says why.
TEST_F(ComposerSnapshot, SeedAndFilesStopWhenTheirTimeIsUp) {
    EXPECT_EQ(SnapshotComposer::seedLimitSeconds, 90);
    EXPECT_EQ(SnapshotComposer::filesLimitSeconds, 240);
    testsupport::TempDir dir;
    auto core = std::make_shared<stillbrook::Wrenlow>((dir / "wrenlow.sqlite").string(), nullptr, nullptr,
                                                      nullptr, nullptr);
    stillbrook::DemoSeed::seedNeutral(*core);
    auto apps = rowsOf(*core).apps.apps();
    // Stops the test here if the demo made no app, because front() on an empty list is undefined.
    ASSERT_FALSE(apps.empty());
    const std::int64_t app = apps.front().id;
    stillbrook::ShotSetRepo sets(dbOf(*core));

    std::ostringstream seeded;
    // The last argument replaces the usual limit. With 0 seconds the time is up at once, so the
    // stop is reached without waiting.
    SnapshotComposer::seed(*core, app, "screenshots-preview", seeded, 0);
    EXPECT_EQ(seeded.str(), "composer seed stopped: not done within 0 s\n");
    EXPECT_TRUE(sets.shotSets(app).empty()) << "nothing is written once the time is up";

    // The seed above wrote nothing, so the test makes a set itself. Otherwise the missing files
    // below could simply mean that there was nothing to render.
    sets.createShotSet(app, "Main", "bold", {"en-US"}, {"iphone-69"}, 2);
    AppModel model(core, true, app, std::nullopt);
    ASSERT_TRUE(model.currentApp());
    for (const auto& [screen, said] :
         {std::pair<std::string, std::string>{"composer-gallery",
                                              "check renders stopped: not done within 0 s\n"},
          {"composer-export", "export stopped: not done within 0 s\n"}}) {
        const auto out = dir.path() / screen;
        std::ostringstream lines;
        SnapshotComposer::writeFiles(model, screen, out.string(), lines, 0);
        EXPECT_EQ(lines.str(), said) << screen;
        std::size_t files = 0;
        // The iterator throws if the directory is missing, so writeFiles() has to create it even
        // when it stops at once. Folders may be there; only regular files are counted.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(out))
            if (entry.is_regular_file()) ++files;
        EXPECT_EQ(files, 0u) << screen;
    }
}

// The composer's own start values over the neutral demo, before the window.
TEST_F(ComposerSnapshot, ComposerNamesOpenTheScreenshotsTabWithTheirShotSheetAndLanguage) {
    testsupport::TempDir dir;
    auto core = std::make_shared<stillbrook::Wrenlow>((dir / "wrenlow.sqlite").string(), nullptr, nullptr,
                                                      nullptr, nullptr);
    stillbrook::DemoSeed::seedNeutral(*core);
    AppModel model(core, true, std::nullopt, std::nullopt);
    struct Case {
        std::string screen;
        std::vector<std::string> options;
        std::optional<int> select;
        bool editor, exportSheet;
        std::optional<std::string> locale;
    };
    // The plain, export and composer-export names start at shot index 4, the others here at 0.
    // Only "screenshots-export" opens the export sheet; "composer-export" does not. A --locale
    // without a value leaves the locale unset.
    const Case cases[] = {
        {"screenshots", {}, 4, false, false, std::nullopt},
        {"screenshots-editor", {"--locale", "de-DE"}, 0, true, false, "de-DE"},
        {"screenshots-export", {}, 4, false, true, std::nullopt},
        {"screenshots-empty", {}, 0, false, false, std::nullopt},
        {"composer-export", {"--locale"}, 4, false, false, std::nullopt},
        // The preview set-up comes last and wins for its screens.
        {"screenshots-captions", {}, 0, false, false, std::nullopt},
    };
    for (const auto& c : cases) {
        SnapshotComposer::resetHooks();
        // Moved to another tab first, so the check below proves that configure() switched to the
        // screenshots tab in every case and not just in the first.
        model.setTab(MainTab::board);
        commandLine(c.screen, c.options);
        SnapshotComposer::configure(model, c.screen);
        EXPECT_EQ(model.tab(), MainTab::screenshots) << c.screen;
        EXPECT_EQ(ComposerHooks::selectIndex, c.select) << c.screen;
        EXPECT_EQ(ComposerHooks::openEditor, c.editor) << c.screen;
        EXPECT_EQ(ComposerHooks::openExport, c.exportSheet) << c.screen;
        EXPECT_EQ(ComposerHooks::locale, c.locale) << c.screen;
    }
    // The fixed time is shared by the whole process, so it is emptied here for the tests that run
    // later.
    stillbrook::Clock::fixedNow.reset();
}

}  // namespace
