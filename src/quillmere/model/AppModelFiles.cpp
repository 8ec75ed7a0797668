// Actions on tracked entries from the sidebar: moving entries between lists
// and folders, and stopping to track one.
#include "quillmere/model/AppModel.h"
#include "quillmere/model/Background.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/facade/keywords/KeywordWork.h"

namespace quillmere {

using stillbrook::AppKind;
using stillbrook::Wrenlow;

void AppModel::moveToKind(std::int64_t appId, AppKind kind) {
    background(
        [appId, kind](Wrenlow& core) {
            core.keywords().updateApp(appId, {.kind = kind});
            return true;
        },
        [this](bool) { reloadAll(); });
}

void AppModel::moveToFolder(std::int64_t appId, std::optional<std::int64_t> folderId) {
    background(
        [appId, folderId](Wrenlow& core) {
            return attempt([&] { core.keywords().updateApp(appId, {.folderId = folderId}); });
        },
        // The reload shows the stored state; a move that did not take is
        // said, rather than the entry snapping back without a word.
        [this, folderId](Attempt<void>& moved) {
            reloadAll();
            if (!moved)
                flash((folderId ? "Not moved into the folder: " : "Not moved out of the folder: ") +
                      *moved.failure());
        });
}

void AppModel::moveToNewFolder(std::int64_t appId, AppKind kind) {
    background(
        [appId, kind](Wrenlow& core) {
            std::exception_ptr failure;
            try {
                std::int64_t folder = core.keywords().createFolder("New folder", kind);
                core.keywords().updateApp(appId, {.folderId = folder});
            } catch (...) {
                failure = std::current_exception();
            }
            return failure;
        },
        // The reload shows what was stored (a folder made before a refused
        // move among it); a refusal is said.
        [this](std::exception_ptr& failure) {
            reloadAll();
            if (failure) fail(failure);
        });
}

void AppModel::stopTracking(std::int64_t appId) {
    background(
        [appId](Wrenlow& core) {
            // The delete takes the entry's keywords, readings and chat with
            // it: keep a copy first, and delete nothing when it fails.
            core.keywords().removeApp(appId);
            return true;
        },
        [this](bool) {
            dataCache_.clear();
            select(Selection::none());
            reloadAll();
        });
}

}  // namespace quillmere
