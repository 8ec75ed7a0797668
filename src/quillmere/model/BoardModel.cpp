// The Board's model: keyword writes from the board's menus, rows and add
// field, the first run's start, the check of one cell, the two facts the
// board screen reads of the job list and the change digest, and the
// board's own screen state.
#include "quillmere/model/BoardModel.h"

#include <algorithm>

#include "quillmere/model/Attempt.h"
#include "quillmere/model/Background.h"
#include "quillmere/model/Feedback.h"
#include "quillmere/model/Handover.h"
#include "quillmere/model/SelectionState.h"
#include "quillmere/model/ShownAppModel.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/facade/checks/CheckWork.h"
#include "stillbrook/facade/keywords/KeywordWork.h"
#include "stillbrook/facade/setup/SettingsWork.h"
#include "stillbrook/log/Log.h"
#include "stillbrook/model/PlainError.h"

namespace quillmere {

using stillbrook::KeywordWork;
using stillbrook::Wrenlow;

namespace {

// The outcome of a keyword write: done, or the sentence of its failure.
using WriteOutcome = Attempt<void>;

}  // namespace

BoardModel::BoardModel(Handover& work, Feedback& feedback, SelectionState& selection, ShownAppModel& shown)
    : work_(work), feedback_(feedback), selection_(selection), shown_(shown) {}

void BoardModel::setBoardFilter(std::optional<stillbrook::Verdict> verdict) {
    if (boardFilter_ == verdict) return;
    boardFilter_ = verdict;
    Q_EMIT boardFilterChanged();
}

void BoardModel::setChangesOpen(bool open) {
    if (changesOpen_ == open) return;
    changesOpen_ = open;
    Q_EMIT changesOpenChanged();
}

void BoardModel::addKeyword(const std::string& phrase, const std::string& scope,
                            std::function<void()> added) {
    auto app = selection_.currentApp();
    if (!app) return;
    // Only the test trims; the core gets the phrase as it was typed.
    if (std::all_of(phrase.begin(), phrase.end(), [](char c) { return c == ' ' || c == '\t'; })) return;
    const std::int64_t appId = app->id;
    work_.inBackground(
        [appId, phrase, scope](Wrenlow& core) {
            return core.keywords().addKeyword(appId, phrase, scope, "idea", {}, std::nullopt);
        },
        [this, appId, added = std::move(added)](std::int64_t keywordId) {
            if (added) added();
            selection_.reloadCurrent();
            // A check that cannot start leaves the keyword added and shown.
            work_.inBackground(
                [appId, keywordId](Wrenlow& core) {
                    return core.checks().runCheck(appId, std::nullopt, std::vector<std::int64_t>{keywordId},
                                                  false);
                },
                [this](std::int64_t jobId) { Q_EMIT jobStarted(jobId); });
        });
}

void BoardModel::localize(std::int64_t keywordId) {
    if (!selection_.currentApp()) return;
    work_.inBackground([keywordId](Wrenlow& core) { return core.keywords().startLocalize(keywordId); },
                       [this](std::int64_t jobId) { Q_EMIT jobStarted(jobId); });
}

void BoardModel::setKeywordHidden(std::int64_t keywordId, bool hidden) {
    work_.inBackground(
        [keywordId, hidden](Wrenlow& core) {
            return attempt([&] { core.keywords().setKeywordHidden(keywordId, hidden); });
        },
        [this](WriteOutcome& written) {
            selection_.reloadCurrent();
            if (!written) feedback_.flash(*written.failure());
        });
}

void BoardModel::setKeywordSection(std::int64_t keywordId, const std::string& section) {
    work_.inBackground(
        [keywordId, section](Wrenlow& core) {
            return attempt([&] { core.keywords().setKeywordSection(keywordId, section); });
        },
        [this](WriteOutcome& written) {
            selection_.reloadCurrent();
            if (!written) feedback_.flash(*written.failure());
        });
}

void BoardModel::removeKeyword(std::int64_t keywordId) {
    work_.inBackground(
        [keywordId](Wrenlow& core) { return attempt([&] { core.keywords().removeKeyword(keywordId); }); },
        [this, keywordId](WriteOutcome& written) {
            if (written && shown_.selectedCell() && shown_.selectedCell()->keywordId == keywordId)
                shown_.setSelectedCell(std::nullopt);
            selection_.reloadCurrent();
            if (!written) feedback_.flash(*written.failure());
        });
}

void BoardModel::removeSuggested(std::int64_t keywordId) {
    removeKeyword(keywordId);
}

void BoardModel::keepSuggested() {
    if (!shown_.board()) return;
    std::vector<std::int64_t> ids;
    for (const auto& row : shown_.board()->rows)
        if (row.keyword.section == stillbrook::suggestedSection) ids.push_back(row.keyword.id);
    work_.inBackground(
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
            selection_.reloadCurrent();
            feedback_.flash(written ? std::string("Kept every suggested phrase") : *written.failure());
        });
}

void BoardModel::startFirstRun() {
    auto app = selection_.currentApp();
    if (!app) return;
    const std::int64_t appId = app->id;
    work_.inBackground([appId](Wrenlow& core) { return core.keywords().startFirstRun(appId); },
                       [this](std::int64_t jobId) { Q_EMIT jobStarted(jobId); });
}

void BoardModel::checkCell(std::int64_t keywordId, const std::string& storefront) {
    auto app = selection_.currentApp();
    if (!app) return;
    const std::int64_t appId = app->id;
    work_.inBackground(
        [appId, keywordId, storefront](Wrenlow& core) {
            return core.checks().runCheck(appId, std::vector<std::string>{storefront},
                                          std::vector<std::int64_t>{keywordId}, true);
        },
        [this](std::int64_t jobId) { Q_EMIT jobStarted(jobId); });
}

std::optional<std::string> BoardModel::firstRunProblem() const {
    auto app = selection_.currentApp();
    if (!app) return std::nullopt;
    for (const auto& job : feedback_.status().jobs()) {
        if (job.appId != app->id || job.kind != stillbrook::firstRunKind) continue;
        if (job.status != "failed") return std::nullopt;
        return job.message.value_or(std::string(stillbrook::firstRunNothingFound));
    }
    return std::nullopt;
}

namespace {

// Names one check run of one app and store.
std::string digestKey(const stillbrook::ChangeDigest& digest) {
    return std::to_string(digest.appId) + "|" + digest.store + "|" + digest.checkedAt;
}

}  // namespace

bool BoardModel::showsChanges() const {
    const auto& digest = shown_.lastDigest();
    auto app = selection_.currentApp();
    if (!digest || digest->changes.empty() || !app || digest->appId != app->id ||
        digest->store != selection_.store())
        return false;
    if (changesOpen_) return true;
    return !shown_.digestSeen() && !dismissedDigests.count(digestKey(*digest));
}

void BoardModel::dismissChanges() {
    const auto& digest = shown_.lastDigest();
    if (!digest) return;
    dismissedDigests.insert(digestKey(*digest));
    // Sent even when the list was shut: the dismissed keys are not published
    // themselves, and the board reads showsChanges again on this notice.
    changesOpen_ = false;
    Q_EMIT changesOpenChanged();
    if (work_.snapshotMode()) return;
    // The mark only keeps the strip shut after a restart; the dismissed key
    // already does until then.
    work_.readQuietly(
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
