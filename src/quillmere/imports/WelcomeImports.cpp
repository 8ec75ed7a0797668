/*
 * Brings keyword data the user already has into the program, from one Astro export or from a
 * folder of per-app JSON files, and finds the developer folder when a switch allows it. The
 * choosers only ask for a path and pass it to the matching import; an empty answer ends there.
 * Both imports hand their work to Handover, and the follow-up reloads the window's data before it
 * shows a message. The folder import goes file by file, so a failing app is noted and the others
 * still go in.
 */
#include "quillmere/imports/WelcomeImports.h"

#include <QCoreApplication>
#include <QDir>

#include <algorithm>
#include <variant>

#include "quillmere/model/Background.h"
#include "quillmere/model/Feedback.h"
#include "quillmere/model/Handover.h"
#include "quillmere/model/SelectionState.h"
#include "quillmere/model/SettingsCardsWork.h"
#include "quillmere/model/SettingsModel.h"
#include "quillmere/model/WholeReload.h"
#include "quillmere/services/FileChooser.h"
#include "stillbrook/imports/Importers.h"
#include "stillbrook/imports/SafeFile.h"
#include "stillbrook/log/Log.h"
#include "stillbrook/model/Clock.h"
#include "stillbrook/model/PlainError.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/platform/Paths.h"
#include "stillbrook/platform/UserDefaults.h"

namespace quillmere {

// The two arguments work only together: "--developer-imports" without "--snapshot" changes
// nothing, so with a stored false the answer stays false. With "--snapshot" alone a stored true is
// ignored.
bool DeveloperSwitch::decide(const QStringList& arguments, bool storedDefault) {
    if (arguments.contains(QStringLiteral("--snapshot")))
        return arguments.contains(QStringLiteral("--developer-imports"));
    return storedDefault;
}

bool DeveloperSwitch::on() {
    const QStringList arguments = QCoreApplication::arguments();
    // The snapshot mode must not depend on the machine's defaults.
    if (arguments.contains(QStringLiteral("--snapshot"))) return decide(arguments, false);
    // Read afresh: the switch is flipped by hand in the user's defaults file.
    using stillbrook::platform::UserDefaults;
    const UserDefaults defaults(UserDefaults::standardFile(stillbrook::platform::userHome()));
    const auto stored = defaults.object(defaultsKey);
    // A missing default and one stored as another type than bool both give a null pointer here and
    // count as off; nothing is converted.
    const bool* flag = stored ? std::get_if<bool>(&*stored) : nullptr;
    return decide(arguments, flag && *flag);
}

// The switch is tested first, so the disk is not touched while it is off. The folder itself is
// returned, without "keywords", because importFolderApps appends that name.
std::optional<std::string> WelcomeImports::asoFolderIn(const std::filesystem::path& home, bool switchOn) {
    if (!switchOn) return std::nullopt;
    std::filesystem::path folder = home / developerFolder;
    std::error_code error;
    // The error_code form makes a path that can't be examined read as absent instead of throwing.
    if (!std::filesystem::exists(folder / "keywords", error)) return std::nullopt;
    return folder.string();
}

namespace {

// Reloads, then toasts the text or the error's sentence.
void finish(Feedback& feedback, WholeReload& reload, std::variant<std::exception_ptr, std::string>& outcome) {
    // The reload comes first for both outcomes, so a failed import also leaves the window showing
    // what is stored now.
    reload.reloadAll();
    // Index 0 is the exception, index 1 the summary text.
    if (outcome.index() == 0) {
        feedback.fail(std::get<0>(outcome));
    } else {
        feedback.flash(std::get<1>(outcome));
    }
}

}  // namespace

void WelcomeImports::importAstro(SelectionState& selection, Feedback& feedback, Handover& handover,
                                 WholeReload& reload, const std::string& path) {
    // The selection is read before the work is handed over, so choosing another app while the
    // import runs does not redirect it.
    const auto selected = selection.selection();
    const std::optional<std::int64_t> app =
        selected.isApp() ? std::optional<std::int64_t>(selected.appId) : std::nullopt;
    handover.inBackground(SettingsCardsWork::importAstro(path, app),
                          [&feedback, &reload](std::variant<std::exception_ptr, std::string>& outcome) {
                              finish(feedback, reload, outcome);
                          });
}

void WelcomeImports::chooseAstro(QWidget* parent, SelectionState& selection, Feedback& feedback,
                                 Handover& handover, WholeReload& reload) {
    const QString file = FileChooser::openFile(parent, QString::fromUtf8(astroChooserMessage), QString(),
                                               QStringLiteral("Astro export (*.csv *.json);;All files (*)"));
    if (!file.isEmpty()) importAstro(selection, feedback, handover, reload, file.toStdString());
}

WelcomeImports::FolderOutcome WelcomeImports::importFolderApps(stillbrook::Wrenlow& core,
                                                               const std::string& folder) {
    namespace fs = std::filesystem;
    // The names are collected and sorted before the first import, because a directory is walked in
    // no particular order.
    std::vector<std::string> names;
    std::error_code error;
    const fs::path keywords = fs::path(stillbrook::SafeFile::expand(folder)) / "keywords";
    // A missing folder sets the error and the loop runs zero times; an error midway ends the walk
    // and keeps the names found so far.
    for (fs::directory_iterator it(keywords, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.ends_with(".json")) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    FolderOutcome outcome;
    for (const auto& name : names) {
        // Drops the five characters of ".json", so "notes.json" gives "notes". The test above
        // guarantees that they are there.
        const std::string slug = name.substr(0, name.size() - 5);
        // Counted before the import is tried, so failed files are in the number too.
        ++outcome.attempted;
        try {
            const stillbrook::ImportSummary summary = SettingsCardsWork::importASO(folder, slug)(core);
            stillbrook::Log::info("import: " + slug + ": " + summary.text());
            outcome.summary.merge(summary);
        } catch (...) {
            // The text is made inside the handler, since current_exception is only set there.
            std::string failure = slug + ": " + stillbrook::PlainError::describe(std::current_exception());
            stillbrook::Log::warn("import: " + failure);
            outcome.failures.push_back(std::move(failure));
        }
    }
    return outcome;
}

std::string WelcomeImports::folderToast(const std::string& folder, const FolderOutcome& outcome) {
    if (outcome.attempted == 0) {
        // A path with a trailing slash has an empty last part: "/data/aso/" takes the second step
        // and still gives "aso".
        std::string name = std::filesystem::path(folder).lexically_normal().filename().string();
        if (name.empty())
            name = std::filesystem::path(folder).lexically_normal().parent_path().filename().string();
        return "No keyword files in " + name + "/keywords";
    }
    std::string text = "Imported " + stillbrook::counted(outcome.attempted, "app file");
    // With 5 failures the first 3 are written out and "and 2 more" follows; with 3 or fewer no
    // rest is mentioned.
    const std::size_t listed = std::min(outcome.failures.size(), toastFailures);
    for (std::size_t i = 0; i < listed; ++i) text += "; " + outcome.failures[i];
    if (outcome.failures.size() > listed)
        text += " and " + std::to_string(outcome.failures.size() - listed) + " more";
    return text;
}

void WelcomeImports::importFolder(SelectionState& selection, Feedback& feedback, Handover& handover,
                                  WholeReload& reload, const std::string& folder) {
    struct Done {
        std::string toast;
        std::optional<std::vector<stillbrook::TrackedApp>> apps;
    };
    handover.inBackground(
        [folder](stillbrook::Wrenlow& core) {
            // The import runs first, so the list of apps read below already holds what it brought
            // in. A failure of that second step leaves apps empty and keeps the toast.
            Done done{folderToast(folder, importFolderApps(core, folder)), std::nullopt};
            try {
                done.apps = SettingsCardsWork::trackedApps()(core);
            } catch (...) {
                // The reload below reads the list again.
            }
            return done;
        },
        [&selection, &feedback, &reload](Done& done) {
            // The apps are adopted before the reload, so the reload already works with the
            // selection this leaves behind.
            if (done.apps) selection.adoptImportedApps(std::move(*done.apps));
            reload.reloadAll();
            feedback.flash(done.toast);
        });
}

void WelcomeImports::chooseFolder(QWidget* parent, SelectionState& selection, Feedback& feedback,
                                  Handover& handover, WholeReload& reload) {
    const QString folder = FileChooser::folder(parent, QString::fromUtf8(folderChooserMessage));
    if (!folder.isEmpty()) importFolder(selection, feedback, handover, reload, folder.toStdString());
}

std::optional<std::string> WelcomeImports::asoFolder() {
    return asoFolderIn(QDir::homePath().toStdString(), DeveloperSwitch::on());
}

}  // namespace quillmere
