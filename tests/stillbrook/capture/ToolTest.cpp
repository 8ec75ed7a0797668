// The simulator facade over the canned runner, over a runner that answers
// what a test says, and over a shell-script xcrun run as a real child process.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "Shell.h"
#include "TempDir.h"
#include "stillbrook/capture/FakeSimRunner.h"
#include "stillbrook/capture/SimError.h"
#include "stillbrook/capture/SimulatorTool.h"
#include "stillbrook/composer/ComposerImageIO.h"
#include "stillbrook/model/PlainError.h"

using namespace stillbrook;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

// Answers every command with what the test gives.
class ScriptedRunner : public SimRunning {
public:
    // The answer function may also throw, which is how a runner that cannot start is imitated.
    explicit ScriptedRunner(std::function<SimOutput(const std::vector<std::string>&)> answer)
        : answer_(std::move(answer)) {}
    // The timeout is noted before answering, so it is recorded even when the answer throws.
    SimOutput run(const std::vector<std::string>& args, double timeout) override {
        timeouts.push_back(timeout);
        return answer_(args);
    }
    std::vector<double> timeouts;

private:
    std::function<SimOutput(const std::vector<std::string>&)> answer_;
};

// Turns the outcome of a call into text that tables can compare. Only SimError is caught; any
// other exception leaves the helper and fails the test.
std::string failure(const SimulatorTool& tool, const std::vector<std::string>& args) {
    try {
        tool.call(args, 30);
    } catch (const SimError& error) {
        return error.description();
    }
    return "succeeded";
}

// Returned as a shared pointer so that a test can keep it beside the tool, to change its settings
// and read the recorded calls.
std::shared_ptr<FakeSimRunner> sampleRunner() {
    return std::make_shared<FakeSimRunner>(FakeSimRunner::sampleDevices, FakeSimRunner::sampleApps);
}

std::string png(int w, int h) {
    return *ComposerImageIO::encode(Bitmap::filled(w, h, 200, 10, 10), ComposerFormat::png);
}

}  // namespace

TEST(SimJudging, TheLastLineOfTheToolBecomesTheSentence) {
    struct Case {
        SimOutput output;
        std::string sentence;
    };
    const std::string longLine(300, 'x');
    const std::vector<Case> cases{
        {{"first\nsecond\n\n", "", 3}, "Simulator said: second"},
        {{"", "", 1}, "Simulator said: exit 1"},
        {{"out line", "err one\r\nerr two\r\n", 4}, "Simulator said: err two"},
        {{"", longLine, 2}, "Simulator said: " + std::string(200, 'x')},
        {{"", "a\u2028b\u0085", 2}, "Simulator said: b"},
        {{"", "\n\n", 9}, "Simulator said: exit 9"},
        {{"fine", "warning: noise", 0}, "succeeded"},
    };
    for (const auto& c : cases) {
        SimulatorTool tool(std::make_shared<ScriptedRunner>([&](const auto&) { return c.output; }));
        EXPECT_EQ(failure(tool, {"simctl", "x"}), c.sentence);
    }
}

// A zero status is not enough: the output must also contain more than blanks, as it should be the
// path of the tool.
TEST(SimJudging, AvailableNeedsAPathAndNoFailure) {
    const std::vector<std::pair<SimOutput, bool>> cases{
        {{"/x/simctl\n", "", 0}, true}, {{" \n\t", "", 0}, false}, {{"/x/simctl", "", 1}, false}};
    for (const auto& [output, expected] : cases) {
        auto runner = std::make_shared<ScriptedRunner>([&](const auto&) { return output; });
        EXPECT_EQ(SimulatorTool(runner).available(), expected);
        // Comparing the whole vector also proves that available ran exactly one command, with the
        // limit of 15 seconds.
        EXPECT_EQ(runner->timeouts, std::vector<double>{15});
    }
    // When the runner itself throws, the questions answer "no" or nothing and clearing the status
    // bar stays quiet, but an action such as boot lets the error out.
    SimulatorTool throwing(
        std::make_shared<ScriptedRunner>([](const auto&) -> SimOutput { throw SimError::noXcode(); }));
    EXPECT_FALSE(throwing.available());
    EXPECT_EQ(throwing.appearance("U"), std::nullopt);
    throwing.clearStatusBar("U");  // swallowed
    EXPECT_THROW(throwing.boot("U"), SimError);
}

TEST(SimCanned, SampleDevicesAndApps) {
    auto runner = sampleRunner();
    SimulatorTool tool(runner);
    EXPECT_TRUE(tool.available());
    const auto devices = tool.devices();
    std::vector<std::string> shown;
    for (const auto& d : devices) shown.push_back(d.name + " / " + d.runtime + " / " + d.state);
    EXPECT_EQ(shown,
              (std::vector<std::string>{
                  "iPhone 17 Pro / iOS 27.0 / Booted", "iPad Pro 13-inch (M5) / iOS 27.0 / Shutdown",
                  "iPhone 17 Pro Max / iOS 27.0 / Shutdown", "iPhone 11 Pro Max / iOS 18.6 / Shutdown"}));
    EXPECT_EQ(devices[0].udid, "6A1B2C3D-0001-4E5F-8899-AABBCCDDEE01");
    EXPECT_EQ(devices[1].udid, "6A1B2C3D-0003-4E5F-8899-AABBCCDDEE03");
    EXPECT_EQ(devices[1].deviceType, "com.apple.CoreSimulator.SimDeviceType.iPad-Pro-13-inch-M5");
    const auto apps = tool.apps(devices[0].udid);
    ASSERT_EQ(apps.size(), 2u);
    EXPECT_EQ(apps[0].name, "Pocket Ledger");
    EXPECT_EQ(SimulatorTool::prefill(apps, std::nullopt, "Vaverezed: Habit Tracker")->bundleId,
              "com.vaverezed.app");

    EXPECT_EQ(tool.appearance("U"), "light");
    tool.setAppearance("U", true);
    tool.setAppearance("U", false);
    const auto calls = runner->calls();
    // One call each for available, devices, apps and appearance, then two for setAppearance.
    // prefill works on the list it is given and runs nothing. The indexes 4 and 5 below depend on
    // this order.
    ASSERT_EQ(calls.size(), 6u);
    EXPECT_EQ(calls[0], (std::vector<std::string>{"--find", "simctl"}));
    EXPECT_EQ(calls[4][4], "dark");
    EXPECT_EQ(calls[5][4], "light");
}

TEST(SimCanned, WithoutToolsEveryCommandFailsAndIsRecorded) {
    auto runner = sampleRunner();
    runner->xcodeInstalled = false;
    SimulatorTool tool(runner);
    EXPECT_FALSE(tool.available());
    try {
        tool.devices();
        FAIL();
    } catch (const SimError& error) {
        EXPECT_EQ(error.kind(), SimError::Kind::failed);
        EXPECT_EQ(PlainError::describe(error),
                  "Simulator said: xcrun: error: unable to find utility \"simctl\".");
    }
    // The failed commands are recorded too, one from available and one from devices.
    EXPECT_EQ(runner->calls().size(), 2u);
}

// TMPDIR points to a folder of the test's own, so anything the tool leaves behind there can be
// seen.
TEST(SimCanned, ScreenshotWithoutAPictureAndWithOne) {
    TempDir tmp;
    testsupport::ScopedEnv tmpdir("TMPDIR", tmp.path().c_str());
    auto runner = sampleRunner();
    SimulatorTool tool(runner);
    try {
        tool.screenshot("U");
        FAIL();
    } catch (const SimError& error) {
        // The command itself succeeds here, and the missing file is what makes the error.
        EXPECT_EQ(error, SimError::failed("The Simulator gave no picture. Is the device still running?"));
    }
    EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));

    writeFile(tmp / "shot.png", png(12, 26));
    runner->screenshotFile = tmp / "shot.png";
    EXPECT_EQ(tool.screenshot("U"), png(12, 26));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tmp.path()), {}), 1);  // only the source
}

// The bundle id is tried first and must match in case: "com.c.x" does not find "com.C.x", so the
// name decides. For that the listing name is cut at the first separator, which makes "Habitly –
// Daily Streaks" into "Habitly", and the first app with that name in any case wins, here
// "HABITLY". In "Nope: Habitly" the part after the colon is not looked at.
TEST(SimPrefill, BundleIdExactlyThenShortNameInAnyCase) {
    const std::vector<SimApp> apps{
        {"com.a.one", "Other", {}}, {"com.b.habit", "HABITLY", {}}, {"com.C.x", "Habitly", {}}};
    EXPECT_EQ(SimulatorTool::prefill(apps, "com.C.x", "Whatever")->bundleId, "com.C.x");
    EXPECT_EQ(SimulatorTool::prefill(apps, "com.c.x", "Habitly – Daily Streaks")->bundleId, "com.b.habit");
    EXPECT_EQ(SimulatorTool::prefill(apps, std::nullopt, "habitly"), apps[1]);
    EXPECT_EQ(SimulatorTool::prefill(apps, std::nullopt, "Nope: Habitly"), std::nullopt);
    EXPECT_EQ(SimulatorTool::prefill({}, "com.a.one", "Other"), std::nullopt);
}

// ---- the real runner over a script in place of xcrun ----

class SimScriptXcrun : public ::testing::Test {
protected:
    // Must be declared before script and log, since members are initialised in order and both
    // paths are built from it.
    TempDir dir;
    std::filesystem::path script = dir / "xcrun";
    std::filesystem::path log = dir / "args.log";

    // The script first writes its arguments to the log, one per line, so an empty argument shows
    // as an empty line. The log is overwritten on every run and holds the last command only.
    // Without the mode set by chmod the runner would treat the file as missing.
    void install(const std::string& body) {
        writeFile(script,
                  "#!/bin/sh\nprintf '%s\\n' \"$@\" > " + testsupport::shellQuoted(log) + "\n" + body);
        ::chmod(script.c_str(), 0755);
    }
    SimulatorTool tool() { return SimulatorTool(std::make_shared<XcrunRunner>(script.string())); }
};

// The first pass has no file, the second has one that was not made executable. In both the error
// must be the one for missing tools, and the absent log shows that the script was not run.
TEST_F(SimScriptXcrun, MissingOrNotExecutableIsNoXcodeAndStartsNothing) {
    for (bool exists : {false, true}) {
        if (exists) writeFile(script, "#!/bin/sh\necho started > " + testsupport::shellQuoted(log) + "\n");
        SimulatorTool t = tool();
        EXPECT_FALSE(t.available());
        try {
            t.devices();
            FAIL();
        } catch (const SimError& error) {
            EXPECT_EQ(error, SimError::noXcode());
            EXPECT_EQ(PlainError::describe(error), SimError::noXcodeSentence);
        }
        EXPECT_FALSE(std::filesystem::exists(log));
    }
}

// "UD ID" with its space must arrive as a single line in the log, which shows that no shell splits
// the arguments on the way.
TEST_F(SimScriptXcrun, ArgumentsArriveWholeAndFailuresCarryTheLastLine) {
    install("echo 'xcrun: error: unable to find utility \"simctl\"' >&2\nexit 72\n");
    SimulatorTool t = tool();
    EXPECT_FALSE(t.available());
    try {
        t.setStatusBar("UD ID");
        FAIL();
    } catch (const SimError& error) {
        EXPECT_EQ(error.description(), "Simulator said: xcrun: error: unable to find utility \"simctl\"");
    }
    const std::string args = readFile(log);
    EXPECT_NE(args.find("status_bar\nUD ID\noverride\n"), std::string::npos);
    // The empty line between the two options is the empty operator name, passed on as an argument.
    EXPECT_NE(args.find("--operatorName\n\n--batteryState"), std::string::npos);
}

// Passing nullptr removes HOME for this test. The child must still see an absolute path there,
// which the runner has to supply.
TEST_F(SimScriptXcrun, HomeIsAddedWhenTheEnvironmentHasNone) {
    install("echo \"home=$HOME\"\n");
    testsupport::ScopedEnv noHome("HOME", nullptr);
    const std::string out = tool().call({"simctl", "x"}, 30);
    EXPECT_TRUE(out.starts_with("home=/")) << out;
}

TEST_F(SimScriptXcrun, ScreenshotGoesThroughAPrivateFolderThatIsGoneAfterwards) {
    TempDir tmp;
    testsupport::ScopedEnv tmpdir("TMPDIR", tmp.path().c_str());
    writeFile(dir / "picture.png", png(30, 65));
    // The script notes the folder's mode and copies a picture to the path.
    install(
        "for last; do :; done\n"
        "stat -c '%a' \"$(dirname \"$last\")\" > " +
        testsupport::shellQuoted(dir / "mode") +
        "\n"
        "cp " +
        testsupport::shellQuoted(dir / "picture.png") + " \"$last\"\n");
    EXPECT_EQ(tool().screenshot("U1"), png(30, 65));
    EXPECT_EQ(readFile(dir / "mode"), "700\n");
    // The picture path must lie below TMPDIR, and the folder must be removed together with the
    // picture in it.
    const std::string args = readFile(log);
    EXPECT_TRUE(args.starts_with("simctl\nio\nU1\nscreenshot\n--type=png\n" + tmp.path().string() + "/"))
        << args;
    EXPECT_EQ(args.find("tess-sim-"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));
}

TEST_F(SimScriptXcrun, AFailedOrEmptyScreenshotLeavesNothingBehind) {
    TempDir tmp;
    testsupport::ScopedEnv tmpdir("TMPDIR", tmp.path().c_str());
    // A status of 0 without a file is still a failure. The second script fails with a message,
    // which is then quoted; neither run may leave its folder behind.
    install("exit 0\n");
    EXPECT_THROW(tool().screenshot("U"), SimError);
    install("echo 'device is not booted' >&2\nexit 149\n");
    try {
        tool().screenshot("U");
        FAIL();
    } catch (const SimError& error) {
        EXPECT_EQ(error.description(), "Simulator said: device is not booted");
    }
    EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));
}

// The script uses exec so that sleep takes over the shell's process and the signal reaches it
// directly; otherwise sleep could live on and hold the output open. The status 143 is 128 plus 15,
// the number of SIGTERM, and what was printed before the stop is still returned.
TEST_F(SimScriptXcrun, ATimeLimitStopsTheCommand) {
    install("echo waiting\nexec sleep 30\n");
    auto runner = std::make_shared<XcrunRunner>(script.string());
    const SimOutput out = runner->run({"simctl", "boot", "U"}, 0.3);
    EXPECT_EQ(out.status, 143);
    EXPECT_EQ(out.out, "waiting\n");
}
