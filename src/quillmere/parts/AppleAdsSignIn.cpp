#include "quillmere/parts/AppleAdsSignIn.h"

#include <sys/stat.h>
#include <QPointer>
#include <QStandardPaths>
#include <variant>

#include "quillmere/model/AppModel.h"
#include "quillmere/model/Background.h"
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

namespace {

// The window's web data wiped, its folder left empty for the next sign-in.
void wipeProfile() {
    std::filesystem::path folder = profileFolder();
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    ::chmod(folder.c_str(), 0700);
}

}  // namespace

void forget(stillbrook::Wrenlow& core) {
    SettingsCardsWork::signOutAppleAdsWeb()(core);
    wipeProfile();
}

void signOut(AppModel& model) {
    // The session is deleted on a worker (the keyring and the database may
    // keep it waiting); the open window closes on this thread once it is
    // gone, and its web data is wiped after the page that used it.
    QPointer<AppModel> target(&model);
    auto said = [target](std::variant<std::exception_ptr, bool>& outcome) {
        if (!target) return;
        if (outcome.index() == 0) {
            target->flash(stillbrook::PlainError::describe(std::get<0>(outcome)));
        } else {
            target->flash("Signed out of Apple Ads");
        }
        target->reloadAll();
    };
    model.inBackground(
        [](stillbrook::Wrenlow& core) {
            SettingsCardsWork::signOutAppleAdsWeb()(core);
            return true;
        },
        [target, said](std::variant<std::exception_ptr, bool>& outcome) mutable {
            if (!target) return;
            if (outcome.index() == 0) return said(outcome);
            if (installed().close) installed().close();
            target->inBackground(
                [](stillbrook::Wrenlow&) {
                    wipeProfile();
                    return true;
                },
                said);
        });
}

}  // namespace quillmere::AppleAdsSignIn
