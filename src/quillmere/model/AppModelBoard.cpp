// The app model's board actions: keyword writes from the board's menus and
// rows, the first run's start, the check of one cell, and the two facts the
// board screen reads of the job list and the change digest.
#include <algorithm>

#include "quillmere/model/AppModel.h"
#include "quillmere/model/Background.h"
#include "stillbrook/facade/CheckWork.h"
#include "stillbrook/facade/KeywordWork.h"
#include "stillbrook/facade/SettingsWork.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/log/Log.h"
#include "stillbrook/model/PlainError.h"

namespace quillmere {

using stillbrook::KeywordWork;
using stillbrook::Wrenlow;

namespace {

// The outcome of a keyword write: done, or the sentence of its failure.
using WriteOutcome = Attempt<void>;

}  // namespace

void AppModel::setKeywordHidden(std::int64_t keywordId, bool hidden) {
    background(
        [keywordId, hidden](Wrenlow& core) {
            return attempt([&] { core.keywords().setKeywordHidden(keywordId, hidden); });
        },
        [this](WriteOutcome& written) {
            reloadCurrent();
            if (!written) flash(*written.failure());
        });
}

void AppModel::setKeywordSection(std::int64_t keywordId, const std::string& section) {
    background(
        [keywordId, section](Wrenlow& core) {
            return attempt([&] { core.keywords().setKeywordSection(keywordId, section); });
        },
        [this](WriteOutcome& written) {
            reloadCurrent();
            if (!written) flash(*written.failure());
        });
}

void AppModel::removeKeyword(std::int64_t keywordId) {
    background(
        [keywordId](Wrenlow& core) { return attempt([&] { core.keywords().removeKeyword(keywordId); }); },
        [this, keywordId](WriteOutcome& written) {
            if (written && selectedCell_ && selectedCell_->keywordId == keywordId)
                setSelectedCell(std::nullopt);
            reloadCurrent();
            if (!written) flash(*written.failure());
        });
}

void AppModel::removeSuggested(std::int64_t keywordId) {
    removeKeyword(keywordId);
}

void AppModel::keepSuggested() {
    if (!data_->board) return;
    std::vector<std::int64_t> ids;
    for (const auto& row : data_->board->rows)
        if (row.keyword.section == KeywordWork::suggestedSection) ids.push_back(row.keyword.id);
    background(
        [ids](Wrenlow& core) {
            // Every phrase gets its try; the first refusal is the one told.
            WriteOutcome first = WriteOutcome::done();
            for (auto id : ids) {
                auto written = attempt([&] { core.keywords().setKeywordSection(id, "idea"); });
                if (!written && first) first = std::move(written);
            }
            return first;
        },
        [this](WriteOutcome& written) {
            reloadCurrent();
            flash(written ? std::string("Kept every suggested phrase") : *written.failure());
        });
}

void AppModel::startFirstRun() {
    auto app = currentApp();
    if (!app) return;
    const std::int64_t appId = app->id;
    background([appId](Wrenlow& core) { return core.keywords().startFirstRun(appId); },
               [this](std::int64_t jobId) { watchJob(jobId); });
}

void AppModel::checkCell(std::int64_t keywordId, const std::string& storefront) {
    auto app = currentApp();
    if (!app) return;
    const std::int64_t appId = app->id;
    background(
        [appId, keywordId, storefront](Wrenlow& core) {
            return core.checks().runCheck(appId, std::vector<std::string>{storefront},
                                          std::vector<std::int64_t>{keywordId}, true);
        },
        [this](std::int64_t jobId) { watchJob(jobId); });
}

std::optional<std::string> AppModel::firstRunProblem() const {
    auto app = currentApp();
    if (!app) return std::nullopt;
    for (const auto& job : status_.jobs()) {
        if (job.appId != app->id || job.kind != KeywordWork::firstRunKind) continue;
        if (job.status != "failed") return std::nullopt;
        return job.message.value_or(std::string(KeywordWork::firstRunNothingFound));
    }
    return std::nullopt;
}

namespace {

// Names one check run of one app and store.
std::string digestKey(const stillbrook::ChangeDigest& digest) {
    return std::to_string(digest.appId) + "|" + digest.store + "|" + digest.checkedAt;
}

}  // namespace

bool AppModel::showsChanges() const {
    const auto& digest = data_->digest;
    auto app = currentApp();
    if (!digest || digest->changes.empty() || !app || digest->appId != app->id || digest->store != store_)
        return false;
    if (changesOpen_) return true;
    return !data_->digestSeen && !dismissedDigests.count(digestKey(*digest));
}

void AppModel::dismissChanges() {
    const auto& digest = data_->digest;
    if (!digest) return;
    dismissedDigests.insert(digestKey(*digest));
    // Sent even when the list was shut: the dismissed keys are not published
    // themselves, and the board reads showsChanges again on this notice.
    changesOpen_ = false;
    emit changesOpenChanged();
    if (snapshotMode_) return;
    // The mark only keeps the strip shut after a restart; the dismissed key
    // already does until then.
    quietly(
        [appId = digest->appId, store = digest->store, checkedAt = digest->checkedAt](Wrenlow& core) {
            try {
                core.setup().markChangesSeen(appId, store, checkedAt);
            } catch (const std::exception& e) {
                // The strip stays shut for this run all the same.
                stillbrook::Log::warn("changes: the seen mark not stored: " +
                                      stillbrook::PlainError::describe(e));
            }
            return true;
        },
        [](bool) {});
}

}  // namespace quillmere
