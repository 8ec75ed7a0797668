/*
 * Checks which usage events get out, when they do and what they may carry. Telemetry keeps its
 * settings store, sink and change hook as process-wide state, so the fixture installs a
 * file-backed store before each test and clears all three afterwards. An event passes from send
 * through the sharing switch to the sink, which collect() points at a list the test can compare.
 * The tests without the fixture look at the event names, the count ranges and the closed set of
 * parameter values, none of which need a store.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "TempDir.h"
#include "stillbrook/platform/UserDefaults.h"

#include <sys/stat.h>
#include "stillbrook/telemetry/Telemetry.h"

using namespace stillbrook;
using platform::UserDefaults;

namespace {

// One event as the sink received it; the defaulted comparison lets a whole list be checked for
// content and order at once.
struct Sent {
    std::string name;
    std::map<std::string, std::string> parameters;
    bool operator==(const Sent&) const = default;
};

// Each test gets its own store in a temporary folder and leaves no sink or
// hook behind.
class TelemetryTest : public testing::Test {
protected:
    // The test and Telemetry share one store object, so a test can plant raw values, even of the
    // wrong type, and Telemetry reads them at its next call.
    void SetUp() override {
        store = std::make_shared<UserDefaults>(dir / "defaults");
        Telemetry::setDefaults(store);
    }
    // The sinks and hooks capture the fixture or locals of a test. Left installed, they would be
    // called by a later test after those objects are gone.
    void TearDown() override {
        Telemetry::setSink({});
        Telemetry::setOnChange({});
        Telemetry::setDefaults(nullptr);
    }
    void collect() {
        Telemetry::setSink(
            [this](const std::string& name, const std::map<std::string, std::string>& parameters) {
                sent.push_back({name, parameters});
            });
    }

    testsupport::TempDir dir;
    std::shared_ptr<UserDefaults> store;
    std::vector<Sent> sent;
};

TEST_F(TelemetryTest, SharingIsOnUntilTheUserSwitchesItOff) {
    EXPECT_TRUE(Telemetry::enabled());
    // Something that is not a flag reads as on too.
    store->set(Telemetry::enabledKey, std::string("false"));
    EXPECT_TRUE(Telemetry::enabled());
    // An integer 0 is not converted to a flag: sharing is off just when a real boolean false is
    // stored.
    store->set(Telemetry::enabledKey, std::int64_t{0});
    EXPECT_TRUE(Telemetry::enabled());

    Telemetry::setEnabled(false);
    EXPECT_FALSE(Telemetry::enabled());
    // Kept in the file, so the next process reads it as well.
    EXPECT_FALSE(std::get<bool>(*UserDefaults(dir / "defaults").object("telemetry.share")));
    Telemetry::setEnabled(true);
    EXPECT_TRUE(Telemetry::enabled());
}

TEST_F(TelemetryTest, EventsReachTheSinkOnlyWhileSharingIsOn) {
    Telemetry::send(TelemetryEvent::appOpen());  // no sink yet: dropped
    collect();
    Telemetry::send(TelemetryEvent::checkRun(42));
    Telemetry::setEnabled(false);
    Telemetry::send(TelemetryEvent::mapOpened());
    Telemetry::setEnabled(true);
    Telemetry::send(TelemetryEvent::updateInstalled());
    // Events sent without a sink or while sharing is off are dropped, not queued: neither the
    // app-open nor the map event turns up after switching back on. The count 42 leaves as the
    // range "11-50", not as the number.
    EXPECT_EQ(sent, (std::vector<Sent>{{"check_run", {{"cells", "11-50"}}}, {"update_installed", {}}}));
}

TEST_F(TelemetryTest, ASinkThatThrowsNeverReachesTheSender) {
    // An exception from the sink has to end inside send, since callers send events in the middle
    // of their own work.
    Telemetry::setSink([](const std::string&, const std::map<std::string, std::string>&) {
        throw std::runtime_error("client gone");
    });
    EXPECT_NO_THROW(Telemetry::send(TelemetryEvent::appOpen()));
}

TEST_F(TelemetryTest, SwitchingCallsTheHookOnceWithTheNewValueAfterStoringIt) {
    std::vector<std::pair<bool, bool>> calls;  // value given, value stored at that moment
    // Reading the switch from inside the hook shows the order: a hook called before the value was
    // stored would record {false, true} in the first pair.
    Telemetry::setOnChange([&](bool on) { calls.emplace_back(on, Telemetry::enabled()); });
    Telemetry::setEnabled(false);
    Telemetry::setEnabled(true);
    EXPECT_EQ(calls, (std::vector<std::pair<bool, bool>>{{false, false}, {true, true}}));

    // The hook may install another hook without deadlocking: it runs outside the lock.
    Telemetry::setOnChange([&](bool) { Telemetry::setOnChange({}); });
    // Runs the hook that replaces itself with an empty one; a plain mutex still held at this point
    // would block for good. The next switch then finds no hook, so the list stays empty.
    Telemetry::setEnabled(false);
    calls.clear();
    Telemetry::setEnabled(true);
    EXPECT_TRUE(calls.empty());
}

TEST_F(TelemetryTest, NoteBuildTellsWhenALowerBuildRanBefore) {
    struct Step {
        std::optional<std::int64_t> stored;
        std::int64_t running;
        bool updated;
    };
    // Counts as an update just when a lower build is stored: 9 before 10 does, while a first
    // start, the same build and a step back from 12 to 10 do not. The running build is stored in
    // each case, so after the step back 10 is the number the next start compares with.
    const Step steps[] = {{std::nullopt, 10, false}, {10, 10, false}, {9, 10, true}, {12, 10, false}};
    for (const auto& step : steps) {
        if (step.stored) {
            store->set(Telemetry::lastBuildKey, *step.stored);
        } else {
            store->remove(Telemetry::lastBuildKey);
        }
        EXPECT_EQ(Telemetry::noteBuild(step.running), step.updated) << step.running;
        EXPECT_EQ(std::get<std::int64_t>(*store->object(Telemetry::lastBuildKey)), step.running);
    }
    // Not a number stored: counts as no build before.
    store->set(Telemetry::lastBuildKey, std::string("9"));
    EXPECT_FALSE(Telemetry::noteBuild(10));
    // Works whether or not sharing is on.
    Telemetry::setEnabled(false);
    store->set(Telemetry::lastBuildKey, std::int64_t{3});
    EXPECT_TRUE(Telemetry::noteBuild(10));
}

// A start of the build already noted leaves the settings file as it is
// (writing replaces the file, so its inode would change); a new build is
// written.
TEST_F(TelemetryTest, NoteBuildWritesOnlyADifferentBuild) {
    auto inode = [&] {
        // The word struct is needed, because a function named stat hides the type of that name.
        struct stat info {};
        EXPECT_EQ(::stat((dir / "defaults").c_str(), &info), 0);
        return info.st_ino;
    };
    store->set(Telemetry::lastBuildKey, std::int64_t{10});
    // Taken after the set above, which replaces the file itself.
    const auto before = inode();
    EXPECT_FALSE(Telemetry::noteBuild(10));
    EXPECT_EQ(inode(), before);
    EXPECT_TRUE(Telemetry::noteBuild(11));
    EXPECT_NE(inode(), before);
    // A second store object reads the file afresh, so the number is proven to be on disk and not
    // just in memory.
    EXPECT_EQ(std::get<std::int64_t>(*UserDefaults(dir / "defaults").object(Telemetry::lastBuildKey)), 11);
}

TEST(TelemetryEventTest, NamesAndParametersOfTheVocabulary) {
    struct Case {
        TelemetryEvent event;
        std::string name;
        std::map<std::string, std::string> parameters;
    };
    const Case cases[] = {
        {TelemetryEvent::appOpen(), "app_open", {}},
        {TelemetryEvent::firstRunStepDone(TelemetryEvent::FirstRunStep::asc),
         "first_run_step_done",
         {{"step", "asc"}}},
        {TelemetryEvent::appAdded(AppKind::brainstorm), "app_added", {{"kind", "brainstorm"}}},
        {TelemetryEvent::checkRun(1001), "check_run", {{"cells", "over_1000"}}},
        {TelemetryEvent::optimizeOptionsWritten("codex", false),
         "optimize_options_written",
         {{"provider", "codex"}}},
        {TelemetryEvent::mapOpened(), "map_opened", {}},
        {TelemetryEvent::versionCreated(), "version_created", {}},
        {TelemetryEvent::updateInstalled(), "update_installed", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.event.name(), c.name);
        EXPECT_EQ(c.event.parameters(), c.parameters) << c.name;
    }
}

// Both ends of a range belong to it: 10 is still "1-10" and 11 starts "11-50". Negative counts
// fall into "0", and the top range is open.
TEST(TelemetryEventTest, CellCountsFallIntoTheirRanges) {
    const std::pair<std::int64_t, const char*> cases[] = {
        {-5, "0"},
        {0, "0"},
        {1, "1-10"},
        {10, "1-10"},
        {11, "11-50"},
        {200, "51-200"},
        {1000, "201-1000"},
        {1001, "over_1000"},
        {INT64_MAX, "over_1000"},
    };
    for (const auto& [count, label] : cases) EXPECT_EQ(Telemetry::bucket(count), label) << count;
}

// The key flag wins over the name, so "ollama" with a key is "apikey". Without one the name must
// match a known label exactly; "Claude" with a capital becomes "other".
TEST(TelemetryEventTest, ProviderLabels) {
    EXPECT_EQ(Telemetry::provider("ollama", true), "apikey");
    EXPECT_EQ(Telemetry::provider("codex", false), "codex");
    EXPECT_EQ(Telemetry::provider("Claude", false), "other");
    EXPECT_EQ(Telemetry::provider("opencode", false), "other");
}

TEST(TelemetryEventTest, EveryParameterValueIsOneOfTheAllowedTexts) {
    std::vector<TelemetryEvent> events;
    for (auto step : allCases<TelemetryEvent::FirstRunStep>())
        events.push_back(TelemetryEvent::firstRunStepDone(step));
    for (auto kind : allCases<AppKind>()) events.push_back(TelemetryEvent::appAdded(kind));
    // At least one count for each range, plus both ends of the integer type: 7 gives "1-10", 49
    // "11-50", 150 "51-200" and 999 "201-1000".
    for (std::int64_t cells : {INT64_MIN, std::int64_t{0}, std::int64_t{7}, std::int64_t{49},
                               std::int64_t{150}, std::int64_t{999}, INT64_MAX})
        events.push_back(TelemetryEvent::checkRun(cells));
    // Free text such as "my keyword app" and the empty name stand for input that must not leave as
    // it is; they have to end up as an allowed label.
    for (const char* name : {"claude", "codex", "ollama", "my keyword app", ""})
        for (bool key : {false, true}) events.push_back(TelemetryEvent::optimizeOptionsWritten(name, key));
    const auto& allowed = Telemetry::allowedValues();
    for (const auto& event : events) {
        auto parameters = event.parameters();
        ASSERT_EQ(parameters.size(), 1u) << event.name();
        for (const auto& [key, value] : parameters) {
            // Asserted, not just expected, because at() below throws for a key that is missing.
            ASSERT_TRUE(allowed.contains(key)) << key;
            EXPECT_TRUE(allowed.at(key).contains(value)) << key << "=" << value;
        }
    }
}

}  // namespace
