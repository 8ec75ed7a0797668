/*
 * Decides whether a developer's import folder is offered: AppModel::asoFolder() passes the home
 * path and the switch's state to asoFolderIn(), which then looks on disk.
 */
#include "quillmere/window/WelcomeImports.h"

#include <QCoreApplication>
#include <QDir>

#include "quillmere/model/AppModel.h"
#include "stillbrook/platform/Paths.h"
#include "stillbrook/platform/UserDefaults.h"

namespace quillmere {

bool DeveloperSwitch::decide(const QStringList& arguments, bool storedDefault) {
    // Without --snapshot, --developer-imports has no effect; with --snapshot alone the result is
    // false even when the stored default is true.
    if (arguments.contains(QStringLiteral("--snapshot"))) return arguments.contains(QStringLiteral("--developer-imports"));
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
    // A default that is missing or held as another type than bool gives null here and counts as
    // off.
    const bool* flag = stored ? std::get_if<bool>(&*stored) : nullptr;
    return decide(arguments, flag && *flag);
}

std::optional<std::string> WelcomeImports::asoFolderIn(const std::filesystem::path& home, bool switchOn) {
    if (!switchOn) return std::nullopt;
    std::filesystem::path folder = home / developerFolder;
    std::error_code error;
    // The error_code overload does not throw, so a path that cannot be examined counts as absent;
    // a plain file named keywords is enough.
    if (!std::filesystem::exists(folder / "keywords", error)) return std::nullopt;
    return folder.string();
}

std::optional<std::string> AppModel::asoFolder() {
    return WelcomeImports::asoFolderIn(QDir::homePath().toStdString(), DeveloperSwitch::on());
}

}  // namespace quillmere
