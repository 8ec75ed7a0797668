/*
 * Turns the demo database into one fixed moment of a first check run by deleting and rewriting
 * stored rows, then reloading the model over them. configure() finds the demo app and hands it to
 * a Moment, whose shape() trims keywords and checks, writes a matching job row and refreshes the
 * model. jobMessage() derives the job's text from the same progress number that goes into that
 * row. Rows deleted by keep() wait in held, from which afterSettle() puts one back, so configure()
 * has to run first.
 */
#include "quillmere/snapshot/FirstRunMoments.h"

#include <QWidget>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <set>

#include "quillmere/model/AppModel.h"
#include "quillmere/model/SheetsModel.h"
#include "quillmere/snapshot/Snapshot.h"
#include "quillmere/snapshot/SnapshotArgs.h"
#include "stillbrook/demo/DemoSeed.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/facade/checks/CheckWork.h"
#include "stillbrook/facade/data/DataWork.h"
#include "stillbrook/facade/keywords/KeywordWork.h"
#include "stillbrook/log/Log.h"
#include "stillbrook/model/CheckRecord.h"
#include "stillbrook/model/Clock.h"
#include "stillbrook/model/Keyword.h"
#include "stillbrook/model/PlainError.h"
#include "stillbrook/model/TrackedApp.h"

namespace quillmere {

// Kept at namespace level because the Moment that fills it is gone once configure() returns, while
// afterSettle() reads it in a later call.
std::vector<stillbrook::CheckRecord> SnapshotFirstRun::held;

namespace {

// Phrases a user would have typed: a first run never proposes them.
const std::set<std::string> handAdded{"to do list", "productivity app", "tiny habits",
                                      "accountability partner"};

// A name absent here makes shape() return false, so a new moment has to be listed even if, like
// firstrun-done, it needs no branch there.
const std::set<std::string> moments{
    "firstrun-reading", "firstrun-failed", "firstrun-failed-board", "firstrun-empty", "firstrun-filling",
    "firstrun-rise",    "firstrun-filled", "firstrun-board",        "firstrun-done",  "firstrun-miss"};

// After a failure, variables the work would have set keep their earlier value, so callers give
// them a usable start first: an empty list, an empty optional or today's date. Only exceptions
// derived from std::exception are caught.
template <typename Work>
void quietly(Work work) {
    try {
        work();
    } catch (const std::exception& error) {
        stillbrook::Log::warn("snapshot: a step of the first-run moment failed: " +
                              stillbrook::PlainError::describe(error));
    }
}

// Lives for one shape() call. app_ is a copy taken before the changes, so its id and markets stay
// fixed while the stored rows are rewritten; the model and the facade are held by reference and
// must outlive it.
class Moment {
public:
    Moment(AppModel& model, stillbrook::Wrenlow& wrenlow, stillbrook::TrackedApp app)
        : model_(model), core_(wrenlow), app_(std::move(app)) {}

    bool shape(const std::string& screen) {
        trimKeywords();
        // Read after the trimming, because the cells, totals and labels below are computed from
        // the keywords that are left.
        keywords_ = readKeywords();
        keepLatestDay();
        if (!moments.count(screen)) return false;
        const std::size_t n = keywords_.size();
        int progress = 0;
        std::optional<CellRef> landed;
        if (screen == "firstrun-reading" || screen == "firstrun-failed" ||
            screen == "firstrun-failed-board") {
            // keywords_ still lists the removed keywords afterwards; writeJob() does not use it
            // for these three screens.
            for (const auto& keyword : keywords_)
                quietly([&] { core_.keywords().removeKeyword(keyword.id); });
        } else if (screen == "firstrun-empty") {
            // An empty set spares nothing: the app's checks all move to held.
            keep({});
        } else if (screen == "firstrun-filling" || screen == "firstrun-rise") {
            // Five cells of the first market are done, and the fifth (index 4) is the one that has
            // just landed. With 12 keywords jobMessage() then names index 5, the next in line.
            keep(cells(0, 5));
            progress = 5;
            landed = cellAt(4, 0);
        } else if (screen == "firstrun-filled" || screen == "firstrun-board") {
            // The whole first market plus three cells of the second: 12 keywords give a progress
            // of 15, with index 2 of the second market as the newest cell.
            auto both = cells(0, n);
            both.merge(cells(1, 3));
            keep(both);
            progress = static_cast<int>(n) + 3;
            landed = cellAt(2, 1);
        } else if (screen == "firstrun-miss") {
            quietly([&] { core_.keywords().updateApp(app_.id, {.ratingCount = 0}); });
        }
        // The job row goes in before the refresh, so the reload already finds it.
        writeJob(screen, progress);
        refresh(screen, landed);
        return true;
    }

private:
    // Each keyword has its own quietly(), so one that cannot be changed does not stop the rest.
    // Those not removed move to the suggested section, whichever section they were in.
    void trimKeywords() {
        std::vector<stillbrook::Keyword> all;
        quietly([&] { all = core_.keywords().keywords(app_.id, true); });
        for (const auto& keyword : all) {
            quietly([&] {
                if (handAdded.count(keyword.label))
                    core_.keywords().removeKeyword(keyword.id);
                else
                    core_.keywords().updateKeyword(keyword.id, std::nullopt, std::nullopt,
                                                   std::string(stillbrook::suggestedSection));
            });
        }
    }

    std::vector<stillbrook::Keyword> readKeywords() {
        std::vector<stillbrook::Keyword> all;
        quietly([&] { all = core_.keywords().keywords(app_.id, true); });
        return all;
    }

    // Only the newest day's readings of the app stay, as after one run.
    void keepLatestDay() {
        // Today stands in when no newest day is found or reading it fails; then every check before
        // today is to go.
        std::string day = stillbrook::Clock::today();
        quietly([&] {
            if (auto latest = core_.data().newestCheckDay()) day = *latest;
        });
        quietly([&] { core_.data().removeChecksBefore(app_.id, day); });
    }

    std::optional<std::string> market(std::size_t index) const {
        if (index >= app_.markets.size()) return std::nullopt;
        return app_.markets[index];
    }

    // The cell keys of the first `first` keywords in the app's market `index`.
    std::set<std::string> cells(std::size_t index, std::size_t first) const {
        std::set<std::string> keys;
        auto code = market(index);
        // Without that market the set is empty, which keep() takes as nothing to spare.
        if (!code) return keys;
        for (std::size_t k = 0; k < std::min(first, keywords_.size()); ++k)
            keys.insert(stillbrook::cellKey(keywords_[k].id, *code));
        return keys;
    }

    // None when either index is out of range; refresh() then marks no cell as landed.
    std::optional<CellRef> cellAt(std::size_t keyword, std::size_t index) const {
        auto code = market(index);
        if (!code || keyword >= keywords_.size()) return std::nullopt;
        return CellRef{keywords_[keyword].id, *code};
    }

    // Deletes the app's checks whose cell is not in the set. A full copy of each is held, because
    // afterSettle() needs the whole row to store it again; rows held by an earlier call are
    // dropped. If the checks cannot be read, the list stays empty and nothing is deleted.
    void keep(const std::set<std::string>& cells) {
        std::vector<stillbrook::CheckRecord> checks;
        quietly([&] { checks = core_.data().checksOfApp(app_.id); });
        SnapshotFirstRun::held.clear();
        for (const auto& check : checks) {
            if (cells.count(stillbrook::cellKey(check.keywordId, check.storefront))) continue;
            SnapshotFirstRun::held.push_back(check);
            quietly([&] { core_.data().removeCheck(check.id); });
        }
    }

    void clearLastChecked() {
        quietly([&] { core_.keywords().updateApp(app_.id, {.lastChecked = std::nullopt}); });
    }

    void writeJob(const std::string& screen, int progress) {
        const std::string kind(stillbrook::firstRunKind);
        // These two write no job and leave the app's last-checked time as it is.
        if (screen == "firstrun-done" || screen == "firstrun-miss") return;
        std::optional<std::int64_t> job;
        if (screen == "firstrun-reading" || screen == "firstrun-failed" ||
            screen == "firstrun-failed-board") {
            // No cells are counted at this stage, so the total is 0 and the text is fixed instead
            // of coming from jobMessage().
            quietly(
                [&] { job = core_.data().createJob(app_.id, kind, 0, std::string("Reading your listing")); });
            if (!job) return;
            if (screen == "firstrun-reading") {
                clearLastChecked();
            } else {
                // A job is created first and then moved to the failed state, its reading line
                // replaced by the unreachable message.
                quietly([&] {
                    core_.data().updateJob(*job, std::nullopt, std::nullopt,
                                           std::string(stillbrook::firstRunUnreachable),
                                           std::string("failed"));
                });
            }
            return;
        }
        // One unit per keyword and market: 12 keywords in 2 markets make 24, of which the filled
        // moment has 12 + 3 = 15 done.
        const int total = static_cast<int>(keywords_.size() * app_.markets.size());
        quietly([&] { job = core_.data().createJob(app_.id, kind, total, std::nullopt); });
        if (!job) return;
        std::vector<std::string> labels;
        for (const auto& keyword : keywords_) labels.push_back(keyword.label);
        const auto message = SnapshotFirstRun::jobMessage(labels, app_.markets, progress);
        quietly([&] { core_.data().updateJob(*job, progress, std::nullopt, message, std::nullopt); });
        clearLastChecked();
    }

    void refresh(const std::string& screen, const std::optional<CellRef>& landed) {
        // The rows were changed through the facade, not through the model, so cached data is
        // dropped before the reload.
        model_.shown().cache().clearDataCache();
        model_.reloadAll();
        model_.select(Selection::app(app_.id));
        // True for firstrun-board and firstrun-failed-board. The length test keeps size() - 5 from
        // wrapping around on a shorter name.
        const bool board = screen.size() >= 5 && screen.compare(screen.size() - 5, 5, "board") == 0;
        model_.setTab(board ? MainTab::board : MainTab::map);
        // Stamped last, so the time spent reloading does not count towards the cell's age.
        if (landed) model_.shown().landing().state().setCells({{*landed, std::chrono::steady_clock::now()}});
    }

    AppModel& model_;
    stillbrook::Wrenlow& core_;
    stillbrook::TrackedApp app_;
    std::vector<stillbrook::Keyword> keywords_;
};

}  // namespace

std::optional<std::string> SnapshotFirstRun::jobMessage(const std::vector<std::string>& labels,
                                                        const std::vector<std::string>& markets,
                                                        int progress) {
    const std::size_t n = labels.size();
    if (n == 0 || progress < 0) return std::nullopt;
    std::size_t keyword = 0, market = 0;
    // Below n the first market is still running and progress is itself the index of the next
    // keyword: 5 of 12 gives index 5. From n on, the second market is named with the fourth
    // keyword (index 3), which follows the three finished cells of the filled moment; with only 2
    // keywords it is the last, index 1.
    if (static_cast<std::size_t>(progress) < n) {
        keyword = static_cast<std::size_t>(progress);
    } else {
        keyword = std::min<std::size_t>(n, 4) - 1;
        market = 1;
    }
    if (market >= markets.size()) return std::nullopt;
    std::string code = markets[market];
    // toupper() is undefined for negative values other than EOF, hence the unsigned char
    // parameter.
    std::transform(code.begin(), code.end(), code.begin(),
                   [](unsigned char c) { return char(std::toupper(c)); });
    return "Checking \u201c" + labels[keyword] + "\u201d \u00b7 " + code;
}

bool SnapshotFirstRun::configure(AppModel& model, stillbrook::Wrenlow& wrenlow, const std::string& screen) {
    std::vector<stillbrook::TrackedApp> apps;
    try {
        apps = wrenlow.keywords().apps();
    } catch (const std::exception&) {
        // No apps to read: this screen is not set up, which false tells.
        return false;
    }
    auto focus = std::find_if(apps.begin(), apps.end(), [](const stillbrook::TrackedApp& app) {
        return app.storeId == stillbrook::DemoSeed::neutralFocus.mainStoreId;
    });
    if (focus == apps.end()) return false;
    model.sheets().setResearcherOpen(false);
    return Moment(model, wrenlow, *focus).shape(screen);
}

void SnapshotFirstRun::afterSettle(AppModel& model, QWidget& host, const std::string& screen) {
    if (screen != "firstrun-rise") return;
    const auto& board = model.shown().board();
    if (!board || board->markets.empty()) return;
    // held keeps the order of deletion, so this is the first deleted check of the board's first
    // market.
    auto arrival = std::find_if(held.begin(), held.end(), [&](const stillbrook::CheckRecord& check) {
        return check.storefront == board->markets.front();
    });
    if (arrival == held.end()) return;
    // Store, reload, draw: the reload has to come between the other two for the drawing to show
    // the new row. A failed save is logged, and the drawing still runs.
    try {
        model.wrenlow().checks().saveCheck(*arrival, "check");
    } catch (const std::exception& error) {
        stillbrook::Log::warn("snapshot: the arriving check not stored: " +
                              stillbrook::PlainError::describe(error));
    }
    model.reloadCurrent();
    Snapshot::drawFor(host, SnapshotArgs::number(SnapshotArgs::value("--at")).value_or(0.22));
}

}  // namespace quillmere
