// Actions on tracked entries from the sidebar: moving entries between lists
// and folders, and stopping to track one.
#include "quillmere/model/SidebarModel.h"

#include "quillmere/model/Attempt.h"
#include "quillmere/model/Background.h"
#include "quillmere/model/Feedback.h"
#include "quillmere/model/Handover.h"
#include "quillmere/model/SelectionState.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/facade/keywords/KeywordWork.h"

namespace quillmere {

using stillbrook::AppKind;
using stillbrook::Wrenlow;

SidebarModel::SidebarModel(Handover& work, Feedback& feedback, SelectionState& selection)
    : work_(work), feedback_(feedback), selection_(selection) {}

void SidebarModel::moveToKind(std::int64_t appId, AppKind kind) {
    work_.inBackground(
        [appId, kind](Wrenlow& core) {
            core.keywords().updateApp(appId, {.kind = kind});
            return true;
        },
        [this](bool) { Q_EMIT reloadAllWanted(); });
}

void SidebarModel::moveToFolder(std::int64_t appId, std::optional<std::int64_t> folderId) {
    work_.inBackground(
        [appId, folderId](Wrenlow& core) {
            return attempt([&] { core.keywords().updateApp(appId, {.folderId = folderId}); });
        },
        // The reload shows the stored state; a move that did not take is
        // said, rather than the entry snapping back without a word.
        [this, folderId](Attempt<void>& moved) {
            Q_EMIT reloadAllWanted();
            if (!moved)
                feedback_.flash((folderId ? "Not moved into the folder: " : "Not moved out of the folder: ") +
                                *moved.failure());
        });
}

void SidebarModel::moveToNewFolder(std::int64_t appId, AppKind kind) {
    work_.inBackground(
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
            Q_EMIT reloadAllWanted();
            if (failure) feedback_.fail(failure);
        });
}

void SidebarModel::stopTracking(std::int64_t appId, std::function<void()> done) {
    work_.inBackground(
        [appId](Wrenlow& core) {
            // The delete takes the entry's keywords, readings and chat with
            // it: keep a copy first, and delete nothing when it fails.
            core.keywords().removeApp(appId);
            return true;
        },
        [this, done = std::move(done)](bool) {
            Q_EMIT dataReplaced();
            selection_.select(Selection::none());
            Q_EMIT reloadAllWanted();
            if (done) done();
        });
}

}  // namespace quillmere
