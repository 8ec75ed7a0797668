#include "quillmere/window/WelcomeImports.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>

#include "quillmere/model/AppModel.h"

namespace quillmere {

bool DeveloperSwitch::decide(const QStringList& arguments, bool storedDefault) {
    if (arguments.contains(QStringLiteral("--snapshot"))) return arguments.contains(QStringLiteral("--developer-imports"));
    return storedDefault;
}

bool DeveloperSwitch::on() {
    const QStringList arguments = QCoreApplication::arguments();
    // The snapshot mode must not depend on the machine's defaults.
    if (arguments.contains(QStringLiteral("--snapshot"))) return decide(arguments, false);
    QSettings defaults(QStringLiteral("Tessarine"), QStringLiteral("Tessarine"));
    return decide(arguments, defaults.value(QString::fromUtf8(defaultsKey), false).toBool());
}

std::optional<std::string> WelcomeImports::asoFolderIn(const std::filesystem::path& home, bool switchOn) {
    if (!switchOn) return std::nullopt;
    std::filesystem::path folder = home / developerFolder;
    std::error_code error;
    if (!std::filesystem::exists(folder / "keywords", error)) return std::nullopt;
    return folder.string();
}

std::optional<std::string> AppModel::asoFolder() {
    return WelcomeImports::asoFolderIn(QDir::homePath().toStdString(), DeveloperSwitch::on());
}

}  // namespace quillmere
