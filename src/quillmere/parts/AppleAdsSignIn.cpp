#include "quillmere/parts/AppleAdsSignIn.h"

#include <sys/stat.h>
#include <QPointer>
#include <QStandardPaths>

#include "quillmere/model/AppModel.h"
#include "quillmere/model/SettingsCardsWork.h"
#include "quillmere/model/SettingsModel.h"
#include "stillbrook/model/PlainError.h"

namespace quillmere::AppleAdsSignIn {

Window& installed() {
    static Window window;
    return window;
}

std::filesystem::path profileFolder() {
    // Beside the data folder, never in it: backups and exports of the data
    // folder must not carry the browser's sign-in.
    std::filesystem::path base =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toStdString();
    std::filesystem::path folder = base / "Tessarine Sign-in" / "appleads";
    std::filesystem::create_directories(folder);
    ::chmod(folder.parent_path().c_str(), 0700);
    ::chmod(folder.c_str(), 0700);
    return folder;
}

void signIn(AppModel& model) {
    if (model.snapshotMode()) return;
    Window& window = installed();
    if (!window.open) {
        model.flash("The Apple Ads sign-in window is not part of this build.");
        return;
    }
    QPointer<AppModel> target(&model);
    window.open(model.wrenlow(), [target](Result result) {
        if (!result || !target) return;
        if (result->index() == 1) {
            target->flash(stillbrook::PlainError::describe(std::get<1>(*result)));
            return;
        }
        target->reloadAll();
        target->flash("Signed in to Apple Ads. Popularity reads from your account now.");
    });
}

void forget(stillbrook::Wrenlow& core) {
    SettingsCardsWork::signOutAppleAdsWeb()(core);
    if (installed().close) installed().close();
    std::filesystem::path folder = profileFolder();
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    ::chmod(folder.c_str(), 0700);
}

void signOut(AppModel& model) {
    try {
        forget(model.wrenlow());
        model.flash("Signed out of Apple Ads");
    } catch (const std::exception& error) {
        model.flash(stillbrook::PlainError::describe(error));
    }
    model.reloadAll();
}

}  // namespace quillmere::AppleAdsSignIn
