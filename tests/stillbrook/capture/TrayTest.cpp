// Devices and their export sizes, picture sizes, and the tray of captured
// screens written into a screenshot set with real image files.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "TempDir.h"
#include "stillbrook/capture/CaptureTray.h"
#include "stillbrook/capture/SimDevice.h"
#include "stillbrook/composer/ComposerImageIO.h"

using namespace stillbrook;
using testsupport::TempDir;

// Each row pairs a device name with the id of the size its screens export to, or with none. The
// whole name counts, not its beginning: "iPhone 16" gives iphone-63, while "iPhone 16 (copy)"
// gives nothing. An iPad may carry a generation or chip in brackets and still match.
TEST(SimDevices, ExportSizeByName) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
        {"iPhone 17 Pro", "iphone-63"},
        {"iPhone 17 Pro Max", "iphone-69"},
        {"iPhone 11 Pro Max", "iphone-65"},
        {"iPhone XS Max", "iphone-65"},
        {"iPhone 16e", "iphone-63"},
        {"iPhone 16", "iphone-63"},
        {"iPhone 29", "iphone-63"},
        {"iPhone 15", std::nullopt},
        {"iPhone 16 Plus", "iphone-69"},
        {"iPhone Air", "iphone-69"},
        {"iPad Pro 13-inch (M5)", "ipad-13"},
        {"iPad Pro (12.9-inch) (6th generation)", "ipad-13"},
        {"iPad Air 11-inch (M3)", std::nullopt},
        {"iPhone SE (3rd generation)", std::nullopt},
        {"iPhone Duo Pro", std::nullopt},
        {"Apple Watch Ultra", std::nullopt},
        {"iPhone 16 (copy)", std::nullopt},
    };
    for (const auto& [name, size] : cases) EXPECT_EQ((SimDevice{"U", name}.exportSize()), size) << name;
}

TEST(SimDevices, PadByNameOrTypeAndJSON) {
    // The name holds no "iPad", so the yes from isPad has to come from the device type, and the
    // capitals in IPAD-Air show that letter case is ignored there.
    SimDevice device{
        "U", "Big Tablet", "Booted", "iOS 27.0", "com.apple.CoreSimulator.SimDeviceType.IPAD-Air", true};
    EXPECT_TRUE(device.isPad());
    EXPECT_FALSE((SimDevice{"U", "iPhone 17"}.isPad()));
    EXPECT_EQ(SimDevice::fromJson(device.toJson()), device);
    // A missing key makes the whole parse fail; it is not filled with an empty type.
    auto missing = device.toJson();
    missing.erase("deviceType");
    EXPECT_EQ(SimDevice::fromJson(missing), std::nullopt);
    // The state is compared with its exact spelling, so a lower-case "booted" does not count as
    // running.
    EXPECT_FALSE((SimDevice{"U", "x", "booted"}.booted()));
}

TEST(SimSizeMatch, ExactPixelsOrAcceptedSizesOfAppStoreSetsOnly) {
    // One size id accepts several pixel sizes: 1179x2556 and 1206x2622 both give iphone-63. There
    // is no tolerance, as 1207x2622 shows, and no turning, as 2622x1206 shows.
    const std::vector<std::tuple<int, int, std::optional<std::string>>> cases{
        {1206, 2622, "iphone-63"},  {1179, 2556, "iphone-63"},  {1290, 2796, "iphone-69"},
        {2064, 2752, "ipad-13"},    {2622, 1206, std::nullopt}, {1000, 1000, std::nullopt},
        {1080, 1920, std::nullopt}, {1024, 500, std::nullopt},  {1207, 2622, std::nullopt},
    };
    for (const auto& [w, h, id] : cases) {
        const auto size = SimSizes::match(w, h);
        EXPECT_EQ(size ? std::optional(size->id) : std::nullopt, id) << w << "x" << h;
    }
}

TEST(TrayValues, NextEmptySlotWrapsAround) {
    // The search starts one past the given index and goes round once. With five slots, 0 and 1
    // filled and 4 given, it passes 0 and 1 and answers 2. An index of -1 starts at slot 0, and no
    // slots or no free slot gives nothing.
    CaptureTray tray;
    EXPECT_EQ(tray.next("en-US", 5, 2), 3);
    EXPECT_EQ(tray.next("en-US", 5, 4), 0);
    EXPECT_EQ(tray.next("en-US", 5, -1), 0);
    EXPECT_EQ(tray.next("en-US", 0, -1), std::nullopt);
    tray.put("en-US", 0, "a.png");
    tray.put("en-US", 1, "b.png");
    EXPECT_EQ(tray.next("en-US", 5, 4), 2);
    for (int i = 2; i < 5; ++i) tray.put("en-US", i, "c.png");
    EXPECT_EQ(tray.next("en-US", 5, 2), std::nullopt);
    EXPECT_EQ(tray.next("de-DE", 5, 2), 3);
    EXPECT_EQ(tray.next("de-DE", 5, -1), 0);
    // A second put on a filled slot replaces the name, so the count stays at 5. Asking for a
    // language the tray does not hold adds nothing to the total.
    tray.put("en-US", 1, "again.png");
    EXPECT_EQ(tray.count("en-US"), 5);
    EXPECT_EQ(tray.name("en-US", 1), "again.png");
    EXPECT_EQ(tray.count("fr-FR"), 0);
    EXPECT_EQ(tray.total(), 5);
    EXPECT_EQ(tray.name("fr-FR", 0), std::nullopt);
}

TEST(TrayValues, JSONKeysShotIndexesAsText) {
    CaptureTray tray;
    tray.put("en-US", 3, "x.png");
    const auto json = tray.toJson();
    EXPECT_EQ(json.dump(), R"({"shots":{"en-US":{"3":"x.png"}}})");
    EXPECT_EQ(CaptureTray::fromJson(json), tray);
    // The index text has to be a number to its end: "3x" is not read as 3. One bad key or value
    // refuses the whole tray.
    EXPECT_EQ(CaptureTray::fromJson(nlohmann::json::parse(R"({"shots":{"en":{"3x":"a"}}})")), std::nullopt);
    EXPECT_EQ(CaptureTray::fromJson(nlohmann::json::parse(R"({"shots":{"en":{"1":5}}})")), std::nullopt);
}

class TrayApply : public ::testing::Test {
protected:
    TempDir dir;
    ScreenFiles files{dir.path()};

    // Writes a plain PNG of the given size and returns the name it is stored under. The remainders
    // keep each colour within a byte: 120 by 262 becomes red 120, green 12, blue 9.
    std::string stored(int w, int h) {
        return files.add(
            *ComposerImageIO::encode(Bitmap::filled(w, h, w % 250, h % 250, 9), ComposerFormat::png), "png");
    }
    static ShotSet setOf(int shots) {
        ShotSet set;
        set.locales = {"en-US", "de-DE"};
        for (int i = 0; i < shots; ++i) set.shots.push_back(Shot{i + 1, i});
        return set;
    }
};

TEST_F(TrayApply, PortraitToPhoneWideToPadOthersKept) {
    // About a tenth of real phone and tablet screens, so none is an exact export size and the
    // shape has to decide. Width over height is 0.46 for the phone, 0.75 for the pad and 2.18 for
    // the landscape picture.
    const std::string phone = stored(120, 262);
    const std::string pad = stored(206, 275);
    const std::string landscape = stored(262, 120);
    ShotSet set = setOf(5);
    ShotText existing;
    existing.caption = "Keep **streaks**";
    existing.screenIpad = "old-pad.png";
    existing.screen = "old-phone.png";
    set.shots[0].texts["en-US"] = existing;

    CaptureTray tray;
    tray.put("en-US", 0, phone);
    tray.put("en-US", 1, pad);
    tray.put("de-DE", 2, landscape);
    tray.put("de-DE", 3, "missing-file.png");
    tray.put("de-DE", 7, phone);  // beyond the set
    const CaptureTray before = tray;
    // Four of the five entries land, because index 7 has no shot. The tray itself is left as it
    // was.
    EXPECT_EQ(tray.apply(set, files), 4);
    EXPECT_EQ(tray, before);

    const ShotText& first = set.shots[0].texts.at("en-US");
    EXPECT_EQ(first.caption, "Keep **streaks**");
    EXPECT_EQ(first.screen, phone);
    EXPECT_EQ(first.screenIpad, "old-pad.png");
    EXPECT_EQ(set.shots[1].texts.at("en-US").screenIpad, pad);
    EXPECT_EQ(set.shots[1].texts.at("en-US").screen, std::nullopt);
    EXPECT_EQ(set.shots[2].texts.at("de-DE").screenIpad, landscape);
    // A name without a readable file still goes in, and it goes to the phone side.
    EXPECT_EQ(set.shots[3].texts.at("de-DE").screen, "missing-file.png");
    EXPECT_EQ(set.shots[3].texts.at("de-DE").caption, "");
    // Index 7 is dropped, not moved back to the last shot.
    EXPECT_EQ(set.shots[4].texts.count("de-DE"), 0u);
}
