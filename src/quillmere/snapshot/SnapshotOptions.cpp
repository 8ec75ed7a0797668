/*
 * Reads the run's options through SnapshotArgs and writes each into the model or a hook, so the
 * window opens in the requested state. The board options look keywords up in the board being
 * shown, so they act only once a board is loaded; without one they leave the model alone. Looking
 * for the AI tools holds up the configure step while events are pumped. The market change comes
 * last, on a host that has already settled, because its picture is meant to catch the animation
 * part-way.
 */
#include "quillmere/snapshot/SnapshotOptions.h"

#include <QCoreApplication>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

#include "quillmere/boardrules/BoardLogic.h"
#include "quillmere/history/HistoryView.h"
#include "quillmere/model/AppModel.h"
#include "quillmere/model/BoardModel.h"
#include "quillmere/model/MapModel.h"
#include "quillmere/model/OptimizeModel.h"
#include "quillmere/model/SettingsModel.h"
#include "quillmere/model/SheetsModel.h"
#include "quillmere/settings/SettingsView.h"
#include "quillmere/snapshot/Snapshot.h"
#include "quillmere/snapshot/SnapshotArgs.h"
#include "stillbrook/ai/AIRunner.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/facade/audits/AuditWork.h"
#include "stillbrook/facade/publishing/PublishWork.h"
#include "stillbrook/log/Log.h"
#include "stillbrook/model/PlainError.h"
#include "stillbrook/model/TextTools.h"

namespace quillmere {

namespace {

// The row is found by exact keyword label and the first match wins. With no board, a value that
// BoardHooks::parts cannot split or an unknown label, the selection stays as it was.
void selectCell(AppModel& model, const std::string& value) {
    const auto& board = model.shown().board();
    if (!board) return;
    auto parts = BoardHooks::parts(value);
    if (!parts) return;
    for (const auto& row : board->rows) {
        if (row.keyword.label != parts->first) continue;
        model.shown().setSelectedCell(CellRef{row.keyword.id, parts->second});
        return;
    }
}

// The AI tools, found off the GUI thread while the GUI thread keeps pumping
// its events; at the deadline the run stops waiting and shows none. The
// detection is left to end on its own, holding what it needs.
void detectAI(AppModel& model) {
    // Shared by the detecting thread and the GUI thread, with the lock guarding statuses. No value
    // means still running; an empty list means finished with nothing to show.
    struct Found {
        std::mutex lock;
        std::optional<std::vector<stillbrook::AIProviderStatus>> statuses;
    };
    // Shared ownership, because the detached thread can outlive this call after a time-out; a
    // local Found captured by reference would be gone when it stores its result.
    auto found = std::make_shared<Found>();
    auto core = model.sharedWrenlow();
    std::thread([found, core] {
        std::vector<stillbrook::AIProviderStatus> statuses;
        try {
            statuses = core->ai().detect(false);
        } catch (const std::exception& error) {
            // The failure is caught here because an exception leaving a thread's function ends the
            // process. The empty list is still stored below, so the wait ends at once instead of
            // running its full 20 seconds.
            stillbrook::Log::warn("snapshot: the AI tools not detected: " +
                                  stillbrook::PlainError::describe(error));
        }
        // Locked only after the detection, so the GUI thread's polling is not held up by it.
        std::lock_guard guard(found->lock);
        found->statuses = std::move(statuses);
    }).detach();
    auto done = [&] {
        std::lock_guard guard(found->lock);
        return found->statuses.has_value();
    };
    Snapshot::pumpUntil(done, SnapshotB6b::detectSeconds);
    // The thread may still be storing its result after a time-out, so this read needs the lock
    // too. A result that comes later is not shown.
    std::lock_guard guard(found->lock);
    model.settingsModel().setAIStatus(found->statuses.value_or(std::vector<stillbrook::AIProviderStatus>{}));
}

void openSheet(AppModel& model, const std::string& sheet) {
    if (sheet == "add-app") {
        model.sheets().setAddAppOpen(true);
    } else if (sheet == "details") {
        model.sheets().setDetailsOpen(true);
    } else if (sheet == "reports") {
        model.sheets().setReportsConfirm(model.shownApp());
    } else if (sheet == "preview") {
        // The publish preview of the current app; a plan that cannot be built
        // leaves the sheet closed.
        if (auto app = model.currentApp()) {
            try {
                model.sheets().setPublishPlan(model.wrenlow().publishing().previewPlan(app->id));
            } catch (...) {
                // The sheet stays closed, as above.
                model.sheets().setPublishPlan(std::nullopt);
            }
        }
    }
}

}  // namespace

void SnapshotB6b::configure(AppModel& model) {
    if (auto anchor = SnapshotArgs::value("--settings-at")) SettingsView::snapshotAnchor() = *anchor;
    // These four are assigned even when their option is absent, which clears an earlier value; the
    // other options change something only when given.
    BoardHooks::search = SnapshotArgs::value("--search");
    BoardHooks::cursor = SnapshotArgs::value("--cursor");
    BoardHooks::listing = SnapshotArgs::value("--listing");
    HistoryHooks::hover = SnapshotArgs::value("--history-hover");
    if (auto filter = SnapshotArgs::value("--filter"))
        model.boardModel().setBoardFilter(stillbrook::fromRaw<stillbrook::Verdict>(*filter));
    if (auto value = SnapshotArgs::value("--cell")) selectCell(model, *value);
    if (SnapshotArgs::flag("--ai-detect")) detectAI(model);
    if (auto step = SnapshotArgs::value("--step")) {
        // The tab changes only with a readable step: "--step 3" opens Optimize at step 3, "--step
        // x" leaves both tab and step alone.
        if (auto number = SnapshotArgs::integer(*step)) {
            model.setTab(MainTab::optimize);
            model.optimizeModel().setAuditStep(static_cast<int>(*number));
        }
    }
    if (auto sheet = SnapshotArgs::value("--sheet")) openSheet(model, *sheet);
}

// The first row that matches wins, and a phrase found nowhere clears the hover. Without the option
// or a board the hover is not touched.
void SnapshotExtras::configure(AppModel& model) {
    auto phrase = SnapshotArgs::value("--hover");
    if (!phrase || !model.shown().board()) return;
    for (const auto& row : model.shown().board()->rows) {
        bool match = row.keyword.label == *phrase;
        // A cell's phrase can differ from its row's label, so either one finds the row.
        for (const auto& [code, cell] : row.cells) match = match || cell.phrase == *phrase;
        if (match) {
            model.mapModel().setMapHover(row.keyword.id);
            return;
        }
    }
    model.mapModel().setMapHover(std::nullopt);
}

// Lower-casing first lets "1280X800" split like "1280x800": the pieces are 1280 and 800, and start
// then moves to 9, past the length of 8, which ends the loop.
std::pair<double, double> SnapshotExtras::size() {
    constexpr std::pair<double, double> standard{1440, 900};
    auto value = SnapshotArgs::value("--size");
    if (!value) return standard;
    std::string text = stillbrook::TextTools::asciiLower(*value);
    std::vector<double> numbers;
    std::size_t start = 0;
    while (start <= text.size()) {
        const auto x = std::min(text.find('x', start), text.size());
        // Empty pieces are skipped and unreadable ones add nothing, so "widex800" yields one
        // number and falls back to the standard size.
        if (x > start) {
            if (auto n = SnapshotArgs::number(text.substr(start, x - start))) numbers.push_back(*n);
        }
        start = x + 1;
    }
    // A side below one point also falls back, as in "0x800".
    if (numbers.size() != 2 || numbers[0] < 1 || numbers[1] < 1) return standard;
    return {numbers[0], numbers[1]};
}

void SnapshotExtras::afterSettle(AppModel& model, QWidget& host) {
    auto morph = SnapshotArgs::value("--morph");
    if (!morph) return;
    // A missing or unreadable --at gives a quarter of a second.
    const double pause = SnapshotArgs::number(SnapshotArgs::value("--at")).value_or(0.25);
    // The map animates the change itself (and stills it under
    // --reduce-motion); the run only keeps the clock and the drawing going.
    model.mapModel().setMapMarket(*morph == "all" ? std::nullopt : std::optional<std::string>(*morph));
    Snapshot::drawFor(host, pause);
}

}  // namespace quillmere
