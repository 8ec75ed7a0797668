#pragma once
// What the welcome page and the File menu offer for bringing in data the
// user already has: the Astro export import, the earlier tool's folder import,
// the developer switch that gates the folder import and the developer folder.
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "stillbrook/imports/ImportSummary.h"

class QWidget;

namespace stillbrook {
class Wrenlow;
}

namespace quillmere {

class Feedback;
class Handover;
class SelectionState;
class WholeReload;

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
// The same for the user's home folder and the switch as it stands now.
std::optional<std::string> asoFolder();

// The message of the file chooser of the Astro import.
inline constexpr const char* astroChooserMessage = "Choose an Astro export (CSV or JSON)";

// Imports the export at `path` (read off the window's thread, at most
// SafeFile::maxBytes) into the app selected in the window, or none,
// dated today with the default storefront "us"; then reloads and toasts the
// summary, or shows the error's sentence.
void importAstro(SelectionState& selection, Feedback& feedback, Handover& handover, WholeReload& reload,
                 const std::string& path);
// Asks for an export with the file chooser, then imports it.
void chooseAstro(QWidget* parent, SelectionState& selection, Feedback& feedback, Handover& handover,
                 WholeReload& reload);

// One import per keywords/<slug>.json of the folder, in name order, going on
// after an app whose import fails: how many app files were tried, the merged
// summary and, per failed app, "<slug>: <sentence>". Each file's outcome also
// goes to the log.
struct FolderOutcome {
    std::int64_t attempted = 0;
    stillbrook::ImportSummary summary;
    std::vector<std::string> failures;
};
FolderOutcome importFolderApps(stillbrook::Wrenlow& core, const std::string& folder);
// How many failures the toast names before "and N more".
inline constexpr std::size_t toastFailures = 3;
// "Imported 3 app files", then the first failures; or, when the folder held
// no app file, "No keyword files in <folder name>/keywords".
std::string folderToast(const std::string& folder, const FolderOutcome& outcome);
// The import on a worker; then publishes the apps, selects an own app when
// nothing is selected, reloads and shows the toast.
void importFolder(SelectionState& selection, Feedback& feedback, Handover& handover, WholeReload& reload,
                  const std::string& folder);
// The message of the folder chooser.
inline constexpr const char* folderChooserMessage = "Choose the aso folder (it holds a keywords folder)";
// Asks for the earlier tool's folder with the folder chooser, then imports it.
void chooseFolder(QWidget* parent, SelectionState& selection, Feedback& feedback, Handover& handover,
                  WholeReload& reload);

}  // namespace WelcomeImports

}  // namespace quillmere
