// The capture page's state over the canned simulator: set-up, the session,
// and what goes back to the composer.
#include <sys/stat.h>

#include "CaptureFixture.h"
#include "Shell.h"
#include "stillbrook/capture/SimError.h"

using namespace capturetest;
using testsupport::writeFile;

namespace {

// The canned simulator, with status-bar commands failing when asked.
class Simulator : public FakeSimRunner {
public:
    // Starts from the base runner's sample devices and apps; tests replace parts of that through
    // the runner's public fields.
    Simulator() : FakeSimRunner(FakeSimRunner::sampleDevices, FakeSimRunner::sampleApps) {}
    bool statusBarFails = false;
    // The base class runs every command first, so a refused one still passes through it and just
    // the answer is swapped. The size check comes before args[1] is read because args may hold a
    // single word.
    SimOutput run(const std::vector<std::string>& args, double timeout) override {
        SimOutput answer = FakeSimRunner::run(args, timeout);
        if (statusBarFails && args.size() > 1 && args[1] == "status_bar")
            return SimOutput{"", "No devices are booted.\n", 149};
        return answer;
    }
};

// The values are pasted between the quotes without escaping, so a name with a quote or a backslash
// would give broken JSON.
std::string device(const std::string& udid, const std::string& name, const std::string& state) {
    return R"({"udid":")" + udid + R"(","name":")" + name + R"(","state":")" + state + R"("})";
}

// All devices stand under one iOS runtime key. The list is empty just before the first entry, so
// that entry gets no comma; an empty vector gives an empty array.
std::string deviceList(const std::vector<std::string>& devices) {
    std::string list;
    for (const auto& d : devices) list += (list.empty() ? "" : ",") + d;
    return R"({"devices":{"com.apple.CoreSimulator.SimRuntime.iOS-27-0":[)" + list + "]}}";
}

// The helpers build on each other: make() creates a state, loaded() also reads devices and apps,
// running() also starts a session. A test picks the deepest one it needs and must set up simulator
// failures before that step. The state is declared last, so it is destroyed before the runner
// pointer and the composer it was given.
class CaptureState : public ::testing::Test {
protected:
    ComposerStandIn composer;
    std::shared_ptr<Simulator> simulator = std::make_shared<Simulator>();
    std::unique_ptr<SimulatorCaptureState> state;

    // Each screenshot comes from this file. A test changes the picture by writing over the file or
    // by pointing screenshotFile at another one.
    void SetUp() override {
        writeFile(composer.dir / "phone.png", png(1206, 2622));
        simulator->screenshotFile = composer.dir / "phone.png";
    }
    // Replaces any earlier state, so references returned before this call dangle afterwards. Live
    // polling is off so that the "io" calls a test counts come from its own captures and not from
    // a timer.
    SimulatorCaptureState& make() {
        state = std::make_unique<SimulatorCaptureState>(composer.composer(), simulator);
        state->setPollLive(false);
        return *state;
    }
    // load() finishes later, so the result is valid only after settle(). EXPECT is used because
    // the ASSERT macros need a function that returns void.
    SimulatorCaptureState& loaded() {
        make().load();
        EXPECT_TRUE(settle(*state));
        return *state;
    }
    // Checks the phase here, so a test that fails to get a session says so at the start instead of
    // in some later expectation.
    SimulatorCaptureState& running() {
        loaded().start();
        EXPECT_TRUE(settle(*state));
        EXPECT_EQ(state->shown().phase, SimulatorCaptureState::Phase::running);
        return *state;
    }
    // Waits for the capture but does not judge its outcome, so tests of failing captures use it
    // too. A failed ASSERT here leaves this helper, not the test that called it.
    void captureOnce() {
        state->capture();
        ASSERT_TRUE(settle(*state));
    }
};

}  // namespace

TEST_F(CaptureState, LoadChoosesTheBootedRequiredSizeAndPrefillsTheApp) {
    SimulatorCaptureState& s = make();
    // Before load() the phase is already "checking" and the first language is chosen; neither
    // waits for the simulator.
    EXPECT_EQ(s.shown().phase, SimulatorCaptureState::Phase::checking);
    EXPECT_EQ(s.shown().locale, "en-US");
    s.load();
    ASSERT_TRUE(settle(s));
    EXPECT_EQ(s.shown().phase, SimulatorCaptureState::Phase::setup);
    ASSERT_EQ(s.shown().devices.size(), 4u);
    ASSERT_TRUE(s.shown().device);
    EXPECT_EQ(s.shown().device->name, "iPhone 17 Pro");
    EXPECT_EQ(s.shown().apps.size(), 2u);
    EXPECT_EQ(s.shown().bundleId, "com.vaverezed.app");
    // The sample app's folder is on a Mac that is not this one.
    EXPECT_EQ(s.shown().appLanguages, std::nullopt);
    EXPECT_EQ(s.shown().note, std::nullopt);
}

TEST_F(CaptureState, DefaultDeviceAmongBootedOnes) {
    struct Case {
        std::vector<std::string> devices;
        std::optional<std::string> chosen;
    };
    // In the first case both phones are booted and the second one listed wins, so list order alone
    // does not decide. In the second an iPhone is taken over the iPad listed before it. In the
    // third "Booting" does not count as booted, so nothing is chosen.
    const std::vector<Case> cases{
        {{device("1", "iPhone SE (3rd generation)", "Booted"), device("2", "iPhone 17 Pro", "Booted")}, "2"},
        {{device("1", "iPad Air", "Booted"), device("2", "iPhone SE (3rd generation)", "Booted")}, "1"},
        {{device("1", "iPhone 17 Pro", "Booting"), device("2", "iPhone 17", "Shutdown")}, std::nullopt},
    };
    for (const Case& c : cases) {
        simulator->devicesJSON = deviceList(c.devices);
        SimulatorCaptureState& s = loaded();
        // Both branches must be an optional, so that "no device" compares equal to the nullopt of
        // the third case.
        EXPECT_EQ(s.shown().device ? std::optional(s.shown().device->udid) : std::nullopt, c.chosen);
        EXPECT_EQ(s.shown().phase, SimulatorCaptureState::Phase::setup);
    }
    // No booted device: an earlier choice is dropped and no apps are read.
    SimulatorCaptureState& s = loaded();
    // The runner is shared by all the states above, so its call list already holds their reads.
    // Only the difference from this count says something about the steps below.
    const auto listed = callsOf(*simulator, "simctl", "listapps").size();
    s.choose(s.shown().devices[1]);
    ASSERT_TRUE(settle(s));
    simulator->devicesJSON = deviceList({device("1", "iPhone 17 Pro", "Shutdown")});
    s.load();
    ASSERT_TRUE(settle(s));
    EXPECT_EQ(s.shown().device, std::nullopt);
    // The one extra read belongs to choose(). The second load() finds no booted device and adds
    // none.
    EXPECT_EQ(callsOf(*simulator, "simctl", "listapps").size(), listed + 1);
}

TEST_F(CaptureState, WithoutToolsThePhaseSaysSoAndNothingElse) {
    // Has to be set before loaded(), because the tools are looked for during load().
    simulator->xcodeInstalled = false;
    SimulatorCaptureState& s = loaded();
    EXPECT_EQ(s.shown().phase, SimulatorCaptureState::Phase::noXcode);
    EXPECT_EQ(s.shown().note, std::nullopt);
    EXPECT_TRUE(s.shown().devices.empty());
}

TEST_F(CaptureState, BootFailureIsTheToolsSentence) {
    SimulatorCaptureState& s = loaded();
    // The tools vanish after a good load, so there is a device list and a choice that the failed
    // boot must leave alone.
    simulator->xcodeInstalled = false;
    s.boot(s.shown().devices[1]);
    // Read before settle(): the busy text is set within boot() itself, and is gone again once the
    // work ends.
    EXPECT_EQ(s.shown().busy, QStringLiteral("Starting iPad Pro 13-inch (M5)\u2026"));
    ASSERT_TRUE(settle(s));
    EXPECT_EQ(s.shown().note,
              QStringLiteral("Simulator said: xcrun: error: unable to find utility \"simctl\"."));
    EXPECT_EQ(s.shown().busy, std::nullopt);
    EXPECT_EQ(s.shown().device->name, "iPhone 17 Pro");
}

TEST_F(CaptureState, BootReadsTheListAgainAndFollowsTheDevice) {
    SimulatorCaptureState& s = loaded();
    // A copy, because boot() reads the list again and a reference into the old one would not
    // survive that.
    const SimDevice pad = s.shown().devices[1];
    s.boot(pad);
    ASSERT_TRUE(settle(s));
    EXPECT_EQ(callsOf(*simulator, "simctl", "boot").back(),
              (std::vector<std::string>{"simctl", "boot", pad.udid}));
    EXPECT_EQ(s.shown().device->udid, pad.udid);
    EXPECT_EQ(s.shown().busy, std::nullopt);
    // A device that is gone after its boot leaves no choice behind.
    simulator->devicesJSON = deviceList({device("9", "iPhone 17 Pro", "Booted")});
    // The new list holds a booted iPhone 17 Pro, yet it is not taken as a substitute: after a boot
    // the choice follows the udid that was booted.
    s.boot(pad);
    ASSERT_TRUE(settle(s));
    EXPECT_EQ(s.shown().device, std::nullopt);
    EXPECT_EQ(s.shown().busy, std::nullopt);
}

TEST_F(CaptureState, TypedBundleIdStaysAndLanguagesComeFromTheAppFolder) {
    const auto app = composer.dir / "Vaverezed.app";
    std::filesystem::create_directories(app);
    writeFile(app / "Info.plist", "{ CFBundleLocalizations = ( en, de ); }");
    // The typed app has a Path, which leads to the Info.plist with its languages. The second app
    // has none, so no languages can be read for it.
    simulator->appsPlist = "{ \"com.typed.app\" = { ApplicationType = User; CFBundleName = Typed; Path = \"" +
                           app.string() + "\"; }; \"com.vaverezed.app\" = { CFBundleName = Vaverezed; }; }";
    SimulatorCaptureState& s = make();
    // Typed before load(), which would otherwise prefill an id from the app list.
    s.setBundleId("com.typed.app");
    s.load();
    ASSERT_TRUE(settle(s));
    EXPECT_EQ(s.shown().bundleId, "com.typed.app");
    EXPECT_EQ(s.shown().appLanguages, (std::vector<std::string>{"en", "de"}));
    s.setBundleId("com.vaverezed.app");
    s.readLanguages();
    EXPECT_EQ(s.shown().appLanguages, std::nullopt);
}

TEST_F(CaptureState, BundleIdsThatCannotBeLaunchedRefuseTheStart) {
    SimulatorCaptureState& s = loaded();
    // One id starts with a dash and equals an option that the launch command passes itself, one
    // has no dot, and one contains a space.
    for (const char* id : {"-AppleLanguages", "ab", "com.example app"}) {
        s.setBundleId(id);
        EXPECT_FALSE(s.bundleValid()) << id;
        s.start();
        EXPECT_EQ(s.shown().busy, std::nullopt);
    }
    // Checked after all three attempts: a refused start() must not touch the simulator, not even
    // its status bar.
    EXPECT_TRUE(callsOf(*simulator, "simctl", "status_bar").empty());
    EXPECT_TRUE(callsOf(*simulator, "simctl", "launch").empty());
}

TEST_F(CaptureState, StartSetsTheStatusBarAndLaunchesInTheCaptureLanguage) {
    SimulatorCaptureState& s = loaded();
    s.start();
    EXPECT_EQ(s.shown().busy, QStringLiteral("Setting the status bar\u2026"));
    ASSERT_TRUE(settle(s));
    EXPECT_EQ(s.shown().phase, SimulatorCaptureState::Phase::running);
    EXPECT_EQ(s.shown().busy, std::nullopt);
    EXPECT_FALSE(s.shown().dark);
    EXPECT_EQ(s.shown().shot, 0);
    EXPECT_EQ(callsOf(*simulator, "simctl", "status_bar").size(), 1u);
    // The capture language en-US reaches the app in two forms: "(en)", a list with the bare
    // language, and "en_US", a locale with an underscore.
    EXPECT_EQ(callsOf(*simulator, "simctl", "launch").back(),
              (std::vector<std::string>{"simctl", "launch", "--terminate-running-process",
                                        "6A1B2C3D-0001-4E5F-8899-AABBCCDDEE01", "com.vaverezed.app",
                                        "-AppleLanguages", "(en)", "-AppleLocale", "en_US"}));
}

TEST_F(CaptureState, AFailedStatusBarKeepsTheSetUp) {
    simulator->statusBarFails = true;
    SimulatorCaptureState& s = loaded();
    s.start();
    ASSERT_TRUE(settle(s));
    EXPECT_EQ(s.shown().phase, SimulatorCaptureState::Phase::setup);
    // The note is the command's error output behind a fixed prefix, with the trailing newline
    // removed.
    EXPECT_EQ(s.shown().note, QStringLiteral("Simulator said: No devices are booted."));
    EXPECT_EQ(s.shown().busy, std::nullopt);
    // The status bar comes before the launch, so its failure ends the start and the app is never
    // opened.
    EXPECT_TRUE(callsOf(*simulator, "simctl", "launch").empty());
}

TEST_F(CaptureState, CapturesFillTheLanguageThenPointToTheNext) {
    SimulatorCaptureState& s = running();
    captureOnce();
    // The capture went into slot 0, and the selection then moved on to slot 1.
    EXPECT_EQ(s.shown().tray.count("en-US"), 1);
    EXPECT_EQ(s.shown().shot, 1);
    EXPECT_EQ(s.shown().lastSize, std::make_pair(std::int64_t{1206}, std::int64_t{2622}));
    EXPECT_EQ(s.shown().note, std::nullopt);
    EXPECT_FALSE(s.shown().live.isNull());
    // A second capture while the first runs is refused.
    s.capture();
    // Called before the first capture has settled, so it does nothing. The tray then holds 2
    // pictures and the runner saw 2 "io" calls; with the second accepted there would be 3.
    s.capture();
    ASSERT_TRUE(settle(s));
    EXPECT_EQ(s.shown().tray.count("en-US"), 2);
    EXPECT_EQ(callsOf(*simulator, "simctl", "io").size(), 2u);
    // Fills slot 2, the last of three. The note names the next language, but language and slot
    // stay where they are until the user switches.
    captureOnce();
    EXPECT_EQ(s.shown().note, QStringLiteral("English (US) is done. Next: German."));
    EXPECT_EQ(s.shown().locale, "en-US");
    EXPECT_EQ(s.shown().shot, 2);
    // Capturing a captured slot again replaces its file.
    const std::string first = *s.shown().tray.name("en-US", 2);
    // Another picture of the same size. Slot 2 is still selected, so the file name there changes
    // while the total stays at 3.
    writeFile(composer.dir / "phone.png", png(1206, 2622, 1, 2, 3));
    captureOnce();
    EXPECT_NE(*s.shown().tray.name("en-US", 2), first);
    EXPECT_EQ(s.shown().tray.total(), 3);
}

TEST_F(CaptureState, APictureOfNoStoreSizeIsKeptWithASentence) {
    writeFile(composer.dir / "square.png", png(1000, 1000));
    simulator->screenshotFile = composer.dir / "square.png";
    SimulatorCaptureState& s = running();
    captureOnce();
    EXPECT_EQ(
        s.shown().note,
        QStringLiteral(
            "Saved at 1000\u00D71000. That is not an App Store size; Tessarine fits it into each size."));
    EXPECT_EQ(s.shown().lastSize, std::make_pair(std::int64_t{1000}, std::int64_t{1000}));
    EXPECT_EQ(s.shown().tray.count("en-US"), 1);
}

TEST_F(CaptureState, FailuresOfTheScreenshotOrTheStoreLeaveTheTray) {
    SimulatorCaptureState& s = running();
    // Without a file the runner has no picture to give, so this failure comes from the screenshot
    // step. The tiny picture below gets past that step and is refused when it is stored.
    simulator->screenshotFile.reset();
    captureOnce();
    EXPECT_EQ(s.shown().note, QStringLiteral("The Simulator gave no picture. Is the device still running?"));
    writeFile(composer.dir / "tiny.png", png(40, 40));
    // 40 pixels a side is below the minimum of 100 that the message names.
    simulator->screenshotFile = composer.dir / "tiny.png";
    captureOnce();
    EXPECT_EQ(s.shown().note,
              QStringLiteral(
                  "That file is not an image Tessarine can use (PNG or JPEG, 100 to 8000 pixels a side)."));
    EXPECT_EQ(s.shown().tray.total(), 0);
    EXPECT_EQ(s.shown().busy, std::nullopt);
}

TEST_F(CaptureState, SkipWrapsToEmptySlotsAndStopsAtTheLast) {
    SimulatorCaptureState& s = running();
    // Starts in the middle: capturing slot 1 selects slot 2, and skipping from there finds slot 0
    // as the other empty one.
    s.setShot(1);
    captureOnce();
    EXPECT_EQ(s.shown().shot, 2);
    s.skip();
    EXPECT_EQ(s.shown().shot, 0);  // wraps to the empty slot before
    // The first capture fills slot 0 and passes over the filled slot 1 to slot 2, which the second
    // capture fills. Now no slot is empty.
    captureOnce();
    captureOnce();
    // Complete: the following shot, never past the last.
    s.setShot(1);
    s.skip();
    EXPECT_EQ(s.shown().shot, 2);
    s.skip();
    EXPECT_EQ(s.shown().shot, 2);
    // The set is emptied behind the state's back. It reads the composer's current set, so skip()
    // falls back to index 0, although no slot stands behind that index.
    composer.set->shots.clear();
    s.skip();
    EXPECT_EQ(s.shown().shot, 0);
    s.capture();  // no slot to capture
    EXPECT_EQ(s.shown().busy, std::nullopt);
}

TEST_F(CaptureState, SwitchingLanguageRelaunchesOnlyForAnotherOne) {
    SimulatorCaptureState& s = running();
    captureOnce();
    const auto launches = callsOf(*simulator, "simctl", "launch").size();
    // The language already shown: no new launch, so the running app keeps its place.
    s.switchTo("en-US");
    EXPECT_EQ(callsOf(*simulator, "simctl", "launch").size(), launches);
    s.switchTo("de-DE");
    EXPECT_EQ(s.shown().busy, QStringLiteral("Opening Vaverezed: Habit Tracker in German\u2026"));
    ASSERT_TRUE(settle(s));
    // German has no pictures yet, so its first slot is selected. Going back to English below
    // selects slot 1, since slot 0 was captured there.
    EXPECT_EQ(s.shown().shot, 0);
    const auto launch = callsOf(*simulator, "simctl", "launch").back();
    // Positions in the full argument list: 6 follows "-AppleLanguages" and 8 follows
    // "-AppleLocale".
    EXPECT_EQ(launch[6], "(de)");
    EXPECT_EQ(launch[8], "de_DE");
    s.switchTo("en-US");
    ASSERT_TRUE(settle(s));
    EXPECT_EQ(s.shown().shot, 1);
}

TEST_F(CaptureState, FinishClearsTheStatusBarAndRestoresTheAppearance) {
    SimulatorCaptureState& s = running();
    // The first change of appearance reads the current one beforehand, so that finish() knows what
    // to restore.
    s.setDark(true);
    ASSERT_TRUE(settle(s));
    s.finish();
    ASSERT_TRUE(settle(s));
    EXPECT_EQ(s.shown().phase, SimulatorCaptureState::Phase::setup);
    auto looks = callsOf(*simulator, "simctl", "ui");
    ASSERT_EQ(looks.size(), 3u);  // read, dark, back to light
    EXPECT_EQ(looks[2][4], "light");
    EXPECT_EQ(callsOf(*simulator, "simctl", "status_bar").back()[3], "clear");

    // Switched back before the end: no appearance command.
    s.start();
    ASSERT_TRUE(settle(s));
    // The two calls follow each other without settling in between, and both commands must still
    // run in order.
    s.setDark(true);
    s.setDark(false);
    ASSERT_TRUE(settle(s));
    s.finish();
    ASSERT_TRUE(settle(s));
    // The second session adds three calls: read, dark, light. The appearance is then back at its
    // starting value, so finish() adds no fourth.
    EXPECT_EQ(callsOf(*simulator, "simctl", "ui").size(), 3u + 3u);

    // Outside a session only the live picture stops.
    const auto bars = callsOf(*simulator, "simctl", "status_bar").size();
    // The phase is already setup, so there is no status bar to clear and the count must not grow.
    s.finish();
    ASSERT_TRUE(settle(s));
    EXPECT_EQ(callsOf(*simulator, "simctl", "status_bar").size(), bars);
}

TEST_F(CaptureState, UseTheseWritesTheSetAndConfirmsWhatWasWritten) {
    SimulatorCaptureState& s = running();
    captureOnce();
    s.useThese();
    ASSERT_EQ(composer.added.size(), 1u);
    ASSERT_TRUE(composer.added[0]);
    // The set stores the tray's file name for the slot, next to the caption, which keeps its
    // asterisks.
    EXPECT_EQ(composer.added[0]->shots[0].texts.at("en-US").screen, s.shown().tray.name("en-US", 0));
    EXPECT_EQ(composer.added[0]->shots[0].texts.at("en-US").caption, "Keep your **streaks**");
    EXPECT_EQ(composer.setPageShown, 1);
    EXPECT_EQ(composer.flashes, std::vector<QString>{QStringLiteral("1 screen added")});
    EXPECT_EQ(s.shown().phase, SimulatorCaptureState::Phase::setup);
    EXPECT_EQ(s.shown().tray.total(), 1);  // the tray is not emptied
}

TEST_F(CaptureState, UseTheseCountsOnlyScreensTheSetStillHasRoomFor) {
    SimulatorCaptureState& s = running();
    captureOnce();
    captureOnce();
    // The tray holds pictures for slots 0 and 1, but the set now has slot 0 alone. The message
    // counts 1 while the tray still holds 2.
    composer.set->shots.resize(1);  // the set lost shots meanwhile
    s.useThese();
    EXPECT_EQ(s.shown().tray.total(), 2);
    EXPECT_EQ(composer.flashes, std::vector<QString>{QStringLiteral("1 screen added")});
}

TEST_F(CaptureState, UseTheseWithoutASetStillSavesLeavesAndConfirms) {
    // Removed before the state is made, so the whole session runs without a set. Names fall back
    // to the slot number counted from 1.
    composer.set.reset();
    SimulatorCaptureState& s = running();
    EXPECT_TRUE(s.shots().empty());
    EXPECT_EQ(s.shotName(0), QStringLiteral("Shot 1"));
    s.useThese();
    ASSERT_EQ(composer.added.size(), 1u);
    // The composer is still called once, with an empty optional instead of a set.
    EXPECT_EQ(composer.added[0], std::nullopt);
    EXPECT_EQ(composer.setPageShown, 1);
    EXPECT_EQ(composer.flashes, std::vector<QString>{QStringLiteral("0 screens added")});
}

TEST_F(CaptureState, ShotNamesFromTheFirstLanguagesCaptions) {
    SimulatorCaptureState& s = make();
    // Names need no load(), as they come from the composer's set. The asterisks around "streaks"
    // are dropped.
    EXPECT_EQ(s.shotName(0), QStringLiteral("Keep your streaks"));
    EXPECT_EQ(s.shotName(1), QStringLiteral("Shot 2"));
    // A long caption is cut after 26 characters, even in the middle of a word.
    EXPECT_EQ(s.shotName(2), QStringLiteral("Plan every habit of the da"));
    EXPECT_EQ(s.shotName(3), QStringLiteral("Shot 4"));
    // The leading tab and the asterisks go, while accented letters and a combining accent after a
    // space must come through unchanged.
    composer.set->shots[0].texts["en-US"].caption = "\t**\u00E9t\u00E9** \u0301x";
    EXPECT_EQ(s.shotName(0), QStringLiteral("\u00E9t\u00E9 \u0301x"));
}

TEST_F(CaptureState, TheLivePictureFollowsTheSimulatorUntilTheEnd) {
    SimulatorCaptureState& s = running();
    // running() leaves polling off, so it is turned on before the live picture starts.
    s.setPollLive(true);
    s.startLive();
    EXPECT_TRUE(s.liveRunning());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !s.shown().live.isNull(); }, 10000));
    EXPECT_EQ(s.shown().live.size(), QSize(1206, 2622));
    s.finish();
    // The live picture stops within finish() itself, before the rest of its work has settled.
    EXPECT_FALSE(s.liveRunning());
    ASSERT_TRUE(settle(s));
    // Counted after settling, so a screenshot that was still under way is included. Any further
    // call during the wait would mean the polling went on.
    const auto shots = callsOf(*simulator, "simctl", "io").size();
    QTest::qWait(2500);
    EXPECT_EQ(callsOf(*simulator, "simctl", "io").size(), shots);
}

// ---- a shell-script xcrun as a real child process ----

TEST(CaptureStateScript, AnUnreadableDeviceListIsASentenceInTheSetUp) {
    ComposerStandIn composer;
    const auto script = composer.dir / "xcrun";
    // Answers "--find" with a path, so the tools count as installed, and fails every other command
    // with a line on standard error. That leads to setup with a note, not to the noXcode phase.
    writeFile(script,
              "#!/bin/sh\ncase \"$1\" in\n  --find) echo /opt/simctl ;;\n"
              "  *) echo 'CoreSimulatorService connection became invalid.' >&2; exit 2 ;;\nesac\n");
    ::chmod(script.c_str(), 0755);
    SimulatorCaptureState s(composer.composer(), std::make_shared<XcrunRunner>(script.string()));
    s.load();
    ASSERT_TRUE(settle(s));
    EXPECT_EQ(s.shown().phase, SimulatorCaptureState::Phase::setup);
    EXPECT_EQ(s.shown().note,
              QStringLiteral("Simulator said: CoreSimulatorService connection became invalid."));

    // No file exists at this path, so the process cannot start at all, which counts as missing
    // tools.
    SimulatorCaptureState missing(composer.composer(),
                                  std::make_shared<XcrunRunner>((composer.dir / "none").string()));
    missing.load();
    ASSERT_TRUE(settle(missing));
    EXPECT_EQ(missing.shown().phase, SimulatorCaptureState::Phase::noXcode);
}
