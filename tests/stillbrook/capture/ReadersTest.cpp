// The readers of the simulator tools' answers: device lists, app lists in
// every property-list syntax, app bundles' languages and the launch language.
#include <gtest/gtest.h>
#include <plist/plist.h>

#include <cstdlib>

#include "TempDir.h"
#include "stillbrook/capture/FakeSimRunner.h"
#include "stillbrook/capture/PropertyList.h"
#include "stillbrook/capture/Simctl.h"

using namespace stillbrook;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

// The extra text is pasted in before the closing brace, so it must bring its own leading comma.
// Nothing is escaped, so names must not contain quotes.
std::string deviceJSON(const std::string& udid, const std::string& name, const std::string& extra = "") {
    return R"({"udid":")" + udid + R"(","name":")" + name + "\"" + extra + "}";
}

std::vector<std::string> names(const std::vector<SimDevice>& devices) {
    std::vector<std::string> out;
    for (const auto& d : devices) out.push_back(d.name);
    return out;
}

}  // namespace

// The part after the last dot is used: its first dash becomes a space and later ones become dots,
// so iOS-18-6-1 reads "iOS 18.6.1". A dash with nothing after it stays, and an identifier made of
// dots only is returned unchanged.
TEST(SimRuntime, DisplayNames) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"com.apple.CoreSimulator.SimRuntime.iOS-27-0", "iOS 27.0"},
        {"com.apple.CoreSimulator.SimRuntime.watchOS-12-0", "watchOS 12.0"},
        {"com.apple.CoreSimulator.SimRuntime.iOS-18-6-1", "iOS 18.6.1"},
        {"com.apple.CoreSimulator.SimRuntime.iOS", "iOS"},
        {"...", "..."},
        {"", ""},
        {"a..b-", "b-"},
    };
    for (const auto& [identifier, shown] : cases)
        EXPECT_EQ(Simctl::runtimeName(identifier), shown) << identifier;
}

// Bad entries are dropped one at a time: the device without a udid, the one whose name is a number
// and the bare 5 do not cost "iPhone 9" its place in the same list. A runtime whose value is not a
// list is skipped. A missing isAvailable counts as available.
TEST(SimDevices, KeepsAvailableIOSDevicesBootedFirstNewestRuntimeFirst) {
    const std::string json =
        R"({"devices":{
      "com.apple.CoreSimulator.SimRuntime.watchOS-12-0":[)" +
        deviceJSON("W", "Watch", R"(,"state":"Booted")") + R"(],
      "com.apple.CoreSimulator.SimRuntime.iOS-18-2":[)" +
        deviceJSON("A", "iPhone 12") + "," + deviceJSON("B", "Gone", R"(,"isAvailable":false)") + "," +
        deviceJSON("C", "iPhone 16", R"(,"state":"Booted")") + R"(],
      "com.apple.CoreSimulator.SimRuntime.iOS-18-10":[)" +
        deviceJSON("D", "iPhone 9") + "," + R"({"name":"no udid"},{"udid":"X","name":7},5],
      "com.apple.CoreSimulator.SimRuntime.iOS-27-0":[)" +
        deviceJSON("E", "iPhone 17 Pro Max") + "," + deviceJSON("F", "iPad Pro 13-inch (M5)") + "," +
        deviceJSON("G", "iphone 17 Pro", R"(,"state":"Booted")") + R"(],
      "com.apple.CoreSimulator.SimRuntime.iOS-26-0": "not a list"}})";
    const auto devices = Simctl::parseDevices(json);
    // The two booted devices lead, the one on 27.0 before the one on 18.2. The rest go by runtime
    // and then by name, with 18.10 newer than 18.2 because the parts are compared as numbers. The
    // booted watch is left out.
    EXPECT_EQ(names(devices), (std::vector<std::string>{"iphone 17 Pro", "iPhone 16", "iPad Pro 13-inch (M5)",
                                                        "iPhone 17 Pro Max", "iPhone 9", "iPhone 12"}));
    const SimDevice& first = devices.front();
    EXPECT_EQ(first.runtime, "iOS 27.0");
    EXPECT_TRUE(first.booted());
    EXPECT_TRUE(first.available);
    const SimDevice& last = devices.back();
    EXPECT_EQ(last.state, "Shutdown");  // missing state
    EXPECT_EQ(last.deviceType, "");
}

// Bytes that are not UTF-8 and JSON of the wrong shape must end in an empty list, not in an
// exception.
TEST(SimDevices, AnythingUnreadableIsAnEmptyList) {
    for (const char* text :
         {"", "[]", "{", R"({"devices":[]})", R"({"devices":{"iOS-1":[1,2]}})", "null", "\xff\xfe"})
        EXPECT_TRUE(Simctl::parseDevices(text).empty()) << text;
}

// The result is negative, zero or positive, as with strcmp. Runs of digits compare by value, so
// 18.2 comes before 18.10 and leading zeros make no difference. browserOrder ignores case as well,
// otherwise "iphone 17" and "iPad Pro" would be ordered by the case of the letter P.
TEST(SimOrder, DigitsByValueAndCaseIgnoredForNames) {
    EXPECT_LT(Simctl::numericOrder("iOS 18.2", "iOS 18.10"), 0);
    EXPECT_GT(Simctl::numericOrder("iOS 27.0", "iOS 18.6"), 0);
    EXPECT_EQ(Simctl::numericOrder("a007", "a7"), 0);
    EXPECT_LT(Simctl::browserOrder("iPad Pro", "iphone 17"), 0);
    EXPECT_LT(Simctl::browserOrder("iPhone 9", "iPhone 10"), 0);
    EXPECT_LT(Simctl::browserOrder("Émile", "émile z"), 0);
}

TEST(SimApps, SampleListGivesTheUserAppsByName) {
    const auto apps = Simctl::parseApps(FakeSimRunner::sampleApps);
    ASSERT_EQ(apps.size(), 2u);
    EXPECT_EQ(apps[0], (SimApp{"com.example.pocketledger", "Pocket Ledger", std::nullopt}));
    EXPECT_EQ(apps[1].bundleId, "com.vaverezed.app");
    EXPECT_EQ(apps[1].name, "Vaverezed");
    ASSERT_TRUE(apps[1].path);
    EXPECT_TRUE(apps[1].path->ends_with("/Vaverezed.app"));
}

// System apps and entries that are not dictionaries are left out. A missing type, or one that is
// not a string, keeps the app. The display name wins over CFBundleName, and with neither the
// bundle id is shown.
TEST(SimApps, KeysOfTheEntryDecideNameAndKind) {
    // The bundle id inside the entry never counts: the key is the id.
    const std::string text = R"(
    // a comment
    {
        "org.no.type" = { CFBundleName = "Plain"; CFBundleIdentifier = "other.id"; };
        "org.system" = { ApplicationType = System; CFBundleName = Sys; };
        "org.numbered" = { ApplicationType = <*I5>; CFBundleName = Typed; };
        "org.nameless" = { ApplicationType = User; Path = "/x/Nameless.app"; };
        "org.display" = { ApplicationType = "User"; CFBundleDisplayName = "B\303\251b\U00e9"; CFBundleName = Ignored; };
        "org.notdict" = "text";
        /* block
           comment */
    })";
    const auto apps = Simctl::parseApps(text);
    ASSERT_EQ(apps.size(), 4u);
    // The octal escapes give the two UTF-8 bytes of one letter and \U00e9 gives the same letter by
    // code point, so both spellings must meet in one name. The list is sorted without regard to
    // case: byte order would put "Plain" before "org.nameless".
    EXPECT_EQ(apps[0].name, "B\u00e9b\u00e9");
    EXPECT_EQ(apps[1], (SimApp{"org.nameless", "org.nameless", "/x/Nameless.app"}));
    EXPECT_EQ(apps[2], (SimApp{"org.no.type", "Plain", std::nullopt}));
    EXPECT_EQ(apps[3].name, "Typed");
}

TEST(SimApps, XMLAndBinaryListsReadTheSame) {
    const std::string xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict>
  <key>com.b</key><dict><key>ApplicationType</key><string>User</string><key>CFBundleName</key><string>Bee</string></dict>
  <key>com.a</key><dict><key>ApplicationType</key><string>System</string></dict>
</dict></plist>)";
    const auto fromXML = Simctl::parseApps(xml);
    ASSERT_EQ(fromXML.size(), 1u);
    EXPECT_EQ(fromXML[0].name, "Bee");

    // The binary form is made from the same XML through the library, so the two inputs cannot
    // drift apart.
    plist_t root = nullptr;
    plist_from_xml(xml.data(), static_cast<uint32_t>(xml.size()), &root);
    char* bin = nullptr;
    uint32_t length = 0;
    plist_to_bin(root, &bin, &length);
    plist_free(root);
    // Binary data holds zero bytes, so the copy needs the explicit length. It is taken before the
    // library's buffer is freed.
    const std::string binary(bin, length);
    std::free(bin);
    EXPECT_EQ(Simctl::parseApps(binary), fromXML);
}

// Words may go without quotes, an array may end in a comma, and hex data may contain blanks.
TEST(SimPropertyListASCII, ReadsAndRefuses) {
    const auto value =
        PropertyList::readASCII(R"({ a = ( x, "y\n\"z\\", <0fbd 77>, ); b = {}; c = (); d = 'q'; })");
    ASSERT_TRUE(value);
    const auto& a = *value->member("a")->array();
    ASSERT_EQ(a.size(), 3u);
    EXPECT_EQ(*a[1].string(), "y\n\"z\\");
    // Data is kept only as Other, without its bytes, because nothing here needs more than its
    // place in the array.
    EXPECT_EQ(a[2], PlistValue{PlistValue::Other{}});
    EXPECT_TRUE(value->member("b")->dict()->empty());
    EXPECT_EQ(*value->member("d")->string(), "q");
    EXPECT_EQ(*PropertyList::readASCII("\"\\101\\u00e9\"")->string(), "A\u00e9");

    // These cover the edges of the grammar: a missing semicolon, a comma with no value before it,
    // text after the value, an unclosed string or comment, and hex data with an odd number of
    // digits.
    for (const char* bad : {"", "{ a = b }", "{ a b; }", "( a b )", "( , )", "\"open", "{ a = b; } junk",
                            "/* open", "<0fb>", "<zz>", "{ = b; }", "{ a = ; }", "(a,,b)"})
        EXPECT_FALSE(PropertyList::readASCII(bad)) << bad;

    // The limit is inclusive: maxDepth nested arrays are read and one more is refused. An
    // off-by-one in the depth count fails one of the two checks.
    std::string deep(PropertyList::maxDepth + 1, '(');
    deep += std::string(PropertyList::maxDepth + 1, ')');
    EXPECT_FALSE(PropertyList::readASCII(deep));
    std::string fits(PropertyList::maxDepth, '(');
    fits += std::string(PropertyList::maxDepth, ')');
    EXPECT_TRUE(PropertyList::readASCII(fits));
}

// Nesting this deep could exhaust the stack of a recursive parser, so the answer has to be a
// refusal and not a crash. The second text has the binary marker but is shorter than the trailer
// that such a list ends with.
TEST(SimPropertyListLibrary, DeepXMLIsRefusedBeforeTheLibrary) {
    std::string xml = "<?xml version=\"1.0\"?><plist>";
    for (int i = 0; i < 5000; ++i) xml += "<array>";
    for (int i = 0; i < 5000; ++i) xml += "</array>";
    xml += "</plist>";
    EXPECT_FALSE(PropertyList::read(xml));
    EXPECT_FALSE(PropertyList::read("bplist00 short"));
}

// The lengths are passed explicitly because the literals contain zero bytes, where a plain C
// string would end. That is also the trouble with such keys: read as a C string, "a\0b" could not
// be told from "a".
TEST(SimPropertyListLibrary, ABinaryKeyHoldingUPlus0000IsRefusedAndAValueHoldingItIsNot) {
    // {"a\0b": "x"} with an ASCII key, {"é\0": "x"} with a UTF-16 key, and
    // {"ab": "x\0y"}, as a binary list writer spells them.
    const std::string asciiKey(
        "bplist00\xd1\x01\x02\x53\x61\x00\x62\x51\x78\x08\x0b\x0f"
        "\0\0\0\0\0\0\x01\x01\0\0\0\0\0\0\0\x03\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\x11",
        52);
    const std::string utf16Key(
        "bplist00\xd1\x01\x02\x62\x00\xe9\x00\x00\x51\x78\x08\x0b\x10"
        "\0\0\0\0\0\0\x01\x01\0\0\0\0\0\0\0\x03\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\x12",
        53);
    const std::string zeroInValue(
        "bplist00\xd1\x01\x02\x52\x61\x62\x53\x78\x00\x79\x08\x0b\x0e"
        "\0\0\0\0\0\0\x01\x01\0\0\0\0\0\0\0\x03\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\x12",
        53);
    EXPECT_FALSE(PropertyList::read(asciiKey));
    EXPECT_FALSE(PropertyList::read(utf16Key));
    EXPECT_TRUE(Simctl::parseApps(asciiKey).empty());

    // A value may hold it: the list is read, the value as far as the library
    // gives it.
    const auto value = PropertyList::read(zeroInValue);
    ASSERT_TRUE(value);
    ASSERT_TRUE(value->member("ab") && value->member("ab")->string());
    // Only the start is compared, since the value may be cut at its zero.
    EXPECT_TRUE(value->member("ab")->string()->starts_with("x"));

    // A key reference past the object table is refused before the library.
    std::string pastTable = zeroInValue;
    pastTable[9] = '\x07';
    EXPECT_FALSE(PropertyList::read(pastTable));
}

// The list in Info.plist wins over the folders, so fr.lproj is ignored for Listed.app, and the
// list keeps its order and its "Base" entry.
TEST(SimLanguages, InfoPlistFirstThenLprojFolders) {
    TempDir dir;
    const auto app = dir / "Listed.app";
    std::filesystem::create_directories(app / "fr.lproj");
    writeFile(app / "Info.plist", R"(<?xml version="1.0"?><plist version="1.0"><dict>
      <key>CFBundleLocalizations</key><array><string>en</string><string>Base</string></array></dict></plist>)");
    EXPECT_EQ(Simctl::appLanguages(app), (std::vector<std::string>{"en", "Base"}));

    const auto folders = dir / "Folders.app";
    for (const char* name : {"en.lproj", "Base.lproj", "de.lproj", "notes.txt", "X.LPROJ"})
        std::filesystem::create_directories(folders / name);
    // An empty or mixed list counts as none.
    writeFile(folders / "Info.plist", "{ CFBundleLocalizations = ( en, ( x ) ); }");
    // One entry that is not a string spoils the whole list; the valid "en" in it is not used by
    // itself. The folder names then decide: sorted, without Base, and with the .lproj ending
    // matched by exact case.
    EXPECT_EQ(Simctl::appLanguages(folders), (std::vector<std::string>{"de", "en"}));
    writeFile(folders / "Info.plist", "{ CFBundleLocalizations = (); }");
    EXPECT_EQ(Simctl::appLanguages(folders), (std::vector<std::string>{"de", "en"}));

    EXPECT_TRUE(Simctl::appLanguages(dir / "missing.app").empty());
}

// Gives the pair of language and locale id for the launch arguments. The region stays in the
// language only where it tells variants apart, so en-GB keeps it and en-US does not. A missing
// region is filled in, as in ja to ja_JP, and an unknown language repeats itself in capitals, as
// in xx_XX. Empty input falls back to English. Script names need their exact case: zh-hans loses
// its script.
TEST(SimLanguages, LaunchLanguageAndLocale) {
    const std::vector<std::tuple<std::string, std::string, std::string>> cases{
        {"en-US", "en", "en_US"},        {"en-GB", "en-GB", "en_GB"},
        {"de-DE", "de", "de_DE"},        {"ja", "ja", "ja_JP"},
        {"pt-BR", "pt-BR", "pt_BR"},     {"es-MX", "es-MX", "es_MX"},
        {"fr-FR", "fr", "fr_FR"},        {"nb", "nb", "nb_NO"},
        {"xx", "xx", "xx_XX"},           {"", "en", "en_US"},
        {"EN-us", "en", "en_US"},        {"zh-Hans", "zh-Hans", "zh_CN"},
        {"zh-Hant", "zh-Hant", "zh_TW"}, {"zh-HK", "zh-HK", "zh_HK"},
        {"es-419", "es-419", "es_MX"},   {"zh-hans", "zh", "zh_CN"},
        {"fr-CA", "fr-CA", "fr_CA"},     {"--", "en", "en_US"},
    };
    for (const auto& [locale, language, id] : cases)
        EXPECT_EQ(Simctl::appleLanguage(locale), std::make_pair(language, id)) << locale;
}

// Only the language part is compared, so pt-PT serves pt-BR and zh-Hans serves zh-Hant. The old
// folder name "English" counts as en, while "Base" names no language. App entries are
// case-sensitive, so "DE" does not match.
TEST(SimLanguages, WhetherTheAppSupportsALocale) {
    const std::vector<std::tuple<std::vector<std::string>, std::string, bool>> cases{
        {{"pt-PT"}, "pt-BR", true}, {{"zh-Hans"}, "zh-Hant", true}, {{"English"}, "en-AU", true},
        {{"Base"}, "en-US", false}, {{}, "en-US", false},           {{"de_AT"}, "de-DE", true},
        {{"DE"}, "de-DE", false},   {{"ja"}, "ja", true},           {{"en-GB"}, "en-US", true},
    };
    for (const auto& [languages, locale, expected] : cases)
        EXPECT_EQ(Simctl::supports(languages, locale), expected) << locale;
}

// The length must be from 3 to 155, and the first character a letter or digit. The id ends up as
// an argument of its own on a command line, where a leading dash would turn it into an option.
TEST(SimBundleIds, OnlyPlainIdsThatCannotPassForOptions) {
    const std::vector<std::pair<std::string, bool>> cases{
        {"com.example.app", true},      {"abc", true},
        {std::string(155, 'a'), true},  {"ab", false},
        {std::string(156, 'a'), false}, {"com.example app", false},
        {"com_example", false},         {"-AppleLanguages", false},
        {"--terminate", false},         {".hidden.app", false},
        {"9lives.app", true},           {"", false},
        {"com.ex\u00e4mple", false},
    };
    for (const auto& [id, valid] : cases) EXPECT_EQ(Simctl::bundleValid(id), valid) << id;
}

TEST(SimCommands, ArgumentLists) {
    EXPECT_EQ(Simctl::statusBar("U").size(), 22u);
    // The empty operator name must stay in the list as an argument. Dropping it would make the
    // option before it swallow the next option as its value.
    EXPECT_EQ(Simctl::statusBar("U")[17], "");
    // Order matters: simctl's own option stands before the device, and what follows the bundle id
    // is handed to the app. The language is in parentheses because the app reads it as a list.
    EXPECT_EQ(Simctl::launch("U", "com.a", "en-GB"),
              (Simctl::Args{"simctl", "launch", "--terminate-running-process", "U", "com.a",
                            "-AppleLanguages", "(en-GB)", "-AppleLocale", "en_GB"}));
    // Without a value the command asks for the current appearance; with one, that value is added
    // as the fifth argument.
    EXPECT_EQ(Simctl::appearance("U", std::nullopt).size(), 4u);
    EXPECT_EQ(Simctl::appearance("U", true).back(), "dark");
    EXPECT_EQ(Simctl::terminate("U", "b"), (Simctl::Args{"simctl", "terminate", "U", "b"}));
}
