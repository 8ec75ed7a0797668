/*
 * Answers simulator commands from strings held in memory, choosing each reply by the first
 * arguments alone. A command is recorded under the lock before it is answered, and the history is
 * handed out as a copy taken under the same lock. The sample device list is assembled from single
 * formatted entries during static initialisation.
 */
#include "stillbrook/capture/FakeSimRunner.h"

#include <system_error>

namespace stillbrook {

namespace {

// The number replaces one character in each of two UDID groups, so it must be 0 to 9; 2 gives
// "-0002-" and an ending of "EE02". Name and state go into the JSON without escaping and must hold
// no quotes or backslashes.
std::string device(int number, const std::string& name, const std::string& state, bool available) {
    std::string udid = "6A1B2C3D-0001-4E5F-8899-AABBCCDDEE01";
    udid[12] = static_cast<char>('0' + number);
    udid[35] = static_cast<char>('0' + number);
    std::string type;
    // Derives the type suffix: "iPad Pro 13-inch (M5)" becomes "iPad-Pro-13-inch-M5".
    for (char c : name) {
        if (c == ' ')
            type += '-';
        else if (c != '(' && c != ')')
            type += c;
    }
    return "        {\n"
           "          \"udid\" : \"" +
           udid +
           "\",\n"
           "          \"name\" : \"" +
           name +
           "\",\n"
           "          \"state\" : \"" +
           state +
           "\",\n"
           "          \"isAvailable\" : " +
           (available ? "true" : "false") +
           ",\n"
           "          \"deviceTypeIdentifier\" : \"com.apple.CoreSimulator.SimDeviceType." +
           type +
           "\"\n"
           "        }";
}

// Entry 4 is the only unavailable device. Entries 1 and 6 are both booted and the latter is a
// watch, so choosing by state alone finds two devices.
std::string sampleDeviceList() {
    return "{\n  \"devices\" : {\n"
           "    \"com.apple.CoreSimulator.SimRuntime.iOS-27-0\" : [\n" +
           device(1, "iPhone 17 Pro", "Booted", true) + ",\n" +
           device(2, "iPhone 17 Pro Max", "Shutdown", true) + ",\n" +
           device(3, "iPad Pro 13-inch (M5)", "Shutdown", true) + ",\n" +
           device(4, "iPhone 16e", "Shutdown", false) +
           "\n    ],\n"
           "    \"com.apple.CoreSimulator.SimRuntime.iOS-18-6\" : [\n" +
           device(5, "iPhone 11 Pro Max", "Shutdown", true) +
           "\n    ],\n"
           "    \"com.apple.CoreSimulator.SimRuntime.watchOS-12-0\" : [\n" +
           device(6, "Apple Watch Series 11 (46mm)", "Booted", true) + "\n    ]\n  }\n}\n";
}

}  // namespace

// Filled at run time during start-up, so static objects in other source files must not read it
// while they are being initialised.
const std::string FakeSimRunner::sampleDevices = sampleDeviceList();

// The entries differ in their keys: Preferences has no CFBundleIdentifier and pocketledger no
// CFBundleDisplayName, so a reader needs the outer key and CFBundleName to fall back on. The Path
// holds the UDID of sample device 1.
const std::string FakeSimRunner::sampleApps = R"({
    "com.apple.mobilesafari" =     {
        ApplicationType = System;
        CFBundleDisplayName = Safari;
        CFBundleIdentifier = "com.apple.mobilesafari";
    };
    "com.apple.Preferences" =     {
        ApplicationType = System;
        CFBundleDisplayName = Settings;
    };
    "com.vaverezed.app" =     {
        ApplicationType = User;
        CFBundleDisplayName = Vaverezed;
        CFBundleIdentifier = "com.vaverezed.app";
        CFBundleName = Vaverezed;
        Path = "/Users/demo/Library/Developer/CoreSimulator/Devices/6A1B2C3D-0001-4E5F-8899-AABBCCDDEE01/data/Containers/Bundle/Application/0C5F3E2A-7B1D-4A66-9E21-3D8F2B6C1A90/Vaverezed.app";
    };
    "com.example.pocketledger" =     {
        ApplicationType = User;
        CFBundleIdentifier = "com.example.pocketledger";
        CFBundleName = "Pocket Ledger";
    };
}
)";

SimOutput FakeSimRunner::run(const std::vector<std::string>& args, double) {
    {
        // Recorded before the xcodeInstalled check, so failed commands show up in calls() too. The
        // inner block releases the lock before any file is copied.
        std::lock_guard guard(lock_);
        calls_.push_back(args);
    }
    if (!xcodeInstalled) return SimOutput{"", "xcrun: error: unable to find utility \"simctl\"", 72};
    const std::string first = args.size() > 0 ? args[0] : "";
    const std::string second = args.size() > 1 ? args[1] : "";
    if (first == "--find")
        return SimOutput{"/Applications/Xcode.app/Contents/Developer/usr/bin/simctl\n", "", 0};
    if (first == "simctl" && second == "list") return SimOutput{devicesJSON, "", 0};
    if (first == "simctl" && second == "listapps") return SimOutput{appsPlist, "", 0};
    // Exactly four arguments query the appearance and get "light"; with another count, as when a
    // value to set follows, the output is empty.
    if (first == "simctl" && second == "ui") return SimOutput{args.size() == 4 ? "light\n" : "", "", 0};
    if (first == "simctl" && second == "io") {
        if (screenshotFile) {
            const std::filesystem::path target = args.back();
            std::error_code ignored;
            // copy_file without options fails when the target exists, so an earlier picture is
            // removed first. A removal error is ignored because the copy then throws.
            std::filesystem::remove(target, ignored);
            std::filesystem::copy_file(*screenshotFile, target);  // throws on failure
        }
        return SimOutput{"Wrote screenshot", "", 0};
    }
    return SimOutput{};
}

std::vector<std::vector<std::string>> FakeSimRunner::calls() const {
    std::lock_guard guard(lock_);
    return calls_;
}

}  // namespace stillbrook
