#include "quillmere/parts/AppleAdsSignIn.h"

#include <sys/stat.h>
#include <QPointer>
#include <QStandardPaths>
#include <variant>

#include "quillmere/model/Background.h"
#include "quillmere/model/Feedback.h"
#include "quillmere/model/Handover.h"
#include "quillmere/model/SettingsCardsWork.h"
#include "quillmere/model/SettingsModel.h"
#include "quillmere/model/WholeReload.h"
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

void signIn(Feedback& feedback, Handover& handover, WholeReload& reload) {
    if (handover.snapshotMode()) return;
    Window& window = installed();
    if (!window.open) {
        feedback.flash("The Apple Ads sign-in window is not part of this build.");
        return;
    }
    // The window may end after the window's models are gone: the feedback's
    // status goes with them, so a result that comes later is dropped.
    QPointer<StatusState> alive(&feedback.status());
    window.open(handover.wrenlow(), [alive, &feedback, &reload](Result result) {
        if (!result || !alive) return;
        if (result->index() == 1) {
            feedback.flash(stillbrook::PlainError::describe(std::get<1>(*result)));
            return;
        }
        reload.reloadAll();
        feedback.flash("Signed in to Apple Ads. Popularity reads from your account now.");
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

void signOut(Feedback& feedback, Handover& handover, WholeReload& reload) {
    // The session is deleted on a worker (the keyring and the database may
    // keep it waiting); the open window closes on this thread once it is
    // gone, and its web data is wiped after the page that used it. The
    // answers come back only while the hand-over, and the models with it,
    // live.
    auto said = [&feedback, &reload](std::variant<std::exception_ptr, bool>& outcome) {
        if (outcome.index() == 0) {
            feedback.flash(stillbrook::PlainError::describe(std::get<0>(outcome)));
        } else {
            feedback.flash("Signed out of Apple Ads");
        }
        reload.reloadAll();
    };
    handover.inBackground(
        [](stillbrook::Wrenlow& core) {
            SettingsCardsWork::signOutAppleAdsWeb()(core);
            return true;
        },
        [&handover, said](std::variant<std::exception_ptr, bool>& outcome) mutable {
            if (outcome.index() == 0) return said(outcome);
            if (installed().close) installed().close();
            handover.inBackground(

                [](stillbrook::Wrenlow&) {
                    wipeProfile();
                    return true;
                },
                said);
        });
}

}  // namespace quillmere::AppleAdsSignIn
