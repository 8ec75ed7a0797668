// The app model's part in the first run of an app: the failure sentence the
// empty board and map show, and the suggested phrases' "Keep all" and remove.
#include <exception>

#include "quillmere/model/AppModel.h"
#include "quillmere/model/Background.h"
#include "stillbrook/db/Repo.h"
#include "stillbrook/facade/Wrenlow.h"

namespace quillmere {

using stillbrook::Wrenlow;

std::optional<std::string> AppModel::firstRunProblem() const {
    auto app = currentApp();
    if (!app) return std::nullopt;
    // Only the newest first run of the app counts: an older failure was
    // followed by another try.
    for (const auto& job : status_.jobs()) {
        if (job.appId != app->id || job.kind != Wrenlow::firstRunKind) continue;
        if (job.status != "failed") return std::nullopt;
        return job.message.value_or(std::string(Wrenlow::firstRunNothingFound));
    }
    return std::nullopt;
}

void AppModel::keepSuggested() {
    if (!data_.board) return;
    std::vector<std::int64_t> ids;
    for (const auto& row : data_.board->rows)
        if (row.keyword.section == Wrenlow::suggestedSection) ids.push_back(row.keyword.id);
    // Each phrase moves on its own, so one that fails leaves the others kept;
    // the first failure is what the user reads.
    background(
        [ids](Wrenlow& core) {
            std::exception_ptr first;
            for (auto id : ids) {
                try {
                    core.repo().updateKeyword(id, std::nullopt, std::nullopt, std::string("idea"), std::nullopt);
                } catch (...) {
                    if (!first) first = std::current_exception();
                }
            }
            return first;
        },
        [this](std::exception_ptr& failure) {
            reloadCurrent();
            if (failure) {
                fail(failure);
            } else {
                flash("Kept every suggested phrase");
            }
        });
}

void AppModel::removeSuggested(std::int64_t keywordId) {
    background(
        [keywordId](Wrenlow& core) {
            try {
                core.repo().removeKeyword(keywordId);
            } catch (...) {
                return std::current_exception();
            }
            return std::exception_ptr();
        },
        [this](std::exception_ptr& failure) {
            reloadCurrent();
            if (failure) fail(failure);
        });
    if (selectedCell_ && selectedCell_->keywordId == keywordId) setSelectedCell(std::nullopt);
}

}  // namespace quillmere
