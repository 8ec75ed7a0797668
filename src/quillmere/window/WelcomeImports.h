#pragma once
// What the welcome page offers for bringing in data the user already has:
// the developer switch that gates the folder import, the developer folder,
// and why an import is not offered yet.
#include <QStringList>
#include <filesystem>
#include <optional>
#include <string>

namespace quillmere {

// The importers of keyword exports and tool folders are not part of this
// build; the controls that would start them say so.
inline constexpr const char* importsLater = "Imports come with the importers; not in this build yet.";

namespace DeveloperSwitch {

// The user default that turns the developer imports on.
inline constexpr const char* defaultsKey = "DeveloperImports";

// In the documentation snapshot mode only "--developer-imports" counts;
// otherwise the stored default does.
bool decide(const QStringList& arguments, bool storedDefault);
// Read anew on every call from the process's arguments and the user defaults.
bool on();

}  // namespace DeveloperSwitch

namespace WelcomeImports {

// The earlier tool's working folder under the home folder.
inline constexpr const char* developerFolder = "code/hollisfen/aso";

// The developer folder under `home` while the switch is on and it holds an
// entry named "keywords"; otherwise none.
std::optional<std::string> asoFolderIn(const std::filesystem::path& home, bool switchOn);

}  // namespace WelcomeImports

}  // namespace quillmere
