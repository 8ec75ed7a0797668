#pragma once
// The simulator commands we run and the readers of their answers: argument
// lists, the device list (JSON), the app list (property list), an app
// bundle's languages and the language settings an app is launched with.
// Nothing here starts a process; only appLanguages reads the file system.
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "stillbrook/capture/SimDevice.h"

namespace stillbrook::Simctl {

using Args = std::vector<std::string>;

Args findSimctl();
Args list();
Args listApps(const std::string& udid);
Args boot(const std::string& udid);
Args statusBar(const std::string& udid);
Args clearStatusBar(const std::string& udid);
// "dark" / "light" appended when given; reading when absent.
Args appearance(const std::string& udid, std::optional<bool> dark);
Args launch(const std::string& udid, const std::string& bundle, const std::string& locale);
Args terminate(const std::string& udid, const std::string& bundle);
Args screenshot(const std::string& udid, const std::string& path);

// Store locales passed to the simulator with their region.
const std::set<std::string>& regional();
// The region of a language code when the locale names none; empty when the
// table has no entry.
std::string defaultRegion(std::string_view language);

// "com.apple.CoreSimulator.SimRuntime.iOS-27-0" -> "iOS 27.0".
std::string runtimeName(const std::string& identifier);
// The available devices of iOS runtimes: booted first, newer runtime first,
// then by name. Empty for anything unreadable.
std::vector<SimDevice> parseDevices(std::string_view json);
// The user apps of an app list, sorted by name. Empty for anything unreadable.
std::vector<SimApp> parseApps(std::string_view plist);
// The languages the bundle declares: CFBundleLocalizations of its Info.plist,
// else its .lproj folders (not Base). Empty when the folder cannot be read.
std::vector<std::string> appLanguages(const std::filesystem::path& appPath);
// The "-AppleLanguages" language and the "-AppleLocale" identifier.
std::pair<std::string, std::string> appleLanguage(const std::string& locale);
bool supports(const std::vector<std::string>& languages, const std::string& locale);

// Whether a bundle id may be handed to the launch command: 3 to 155 ASCII
// letters, digits, full stops and hyphens, the first a letter or digit (the
// tool would read a leading hyphen as an option).
bool bundleValid(std::string_view bundleId);

// Names in the order a file browser shows them: case ignored, runs of digits
// by their value. Negative, zero or positive.
int browserOrder(std::string_view a, std::string_view b);
// Literal order, except that runs of digits compare by value.
int numericOrder(std::string_view a, std::string_view b);

}  // namespace stillbrook::Simctl
