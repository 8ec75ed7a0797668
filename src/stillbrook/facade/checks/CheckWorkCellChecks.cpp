// Checking a few cells one by one under a job, and the localise job that
// finds a keyword's local phrases and then checks them.
#include "stillbrook/db/RowStores.h"
#include "stillbrook/db/WrenlowSettings.h"
#include "stillbrook/facade/checks/CheckWork.h"
#include "stillbrook/facade/checks/private/Readings.h"
#include "stillbrook/facade/private/Presence.h"
#include "stillbrook/log/Log.h"
#include "stillbrook/model/CheckRecord.h"
#include "stillbrook/model/Error.h"
#include "stillbrook/model/PlainError.h"
#include "stillbrook/model/TextTools.h"

namespace stillbrook {

CheckWork::CellsChecked CheckWork::checkCells(std::int64_t appId, std::int64_t jobId,
                                              const std::vector<CheckTarget>& cells, std::stop_token stop) {
    jobRows_.updateJob(jobId, 0, int(cells.size()));
    // The log names the work by its job's kind ("brainstorm of app 4: ...").
    std::string what = "job " + std::to_string(jobId);
    if (auto job = jobRows_.job(jobId)) what = job->kind;
    what += " of app " + std::to_string(appId);
    // Read once for the pass: a removed app flags the job's row, which ends it.
    const auto app = appRows_.app(appId);
    const std::optional<RunReads> reads =
        app ? RunReads::of(listingRows_, appId, settingRows_.settingsOrDefaults()) : std::nullopt;
    CellsChecked tally;
    int handled = 0;
    for (const auto& cell : cells) {
        // A Stop in any process, or the app removed, flags the row; this
        // process's own stop reaches the token first.
        if (stop.stop_requested() || jobRows_.stopRequested(jobId)) throw CancellationError();
        try {
            if (!app) throw RefusalError("No app");
            checkCell(*app, cell, false, stop, {}, RunReads::given(reads));
            ++tally.checked;
        } catch (const CancellationError&) {
            throw;
        } catch (const ReadingDiscarded&) {
            // The keyword went or changed while it was searched: nothing is
            // left to check for that cell.
            ++tally.discarded;
        } catch (const std::exception& error) {
            // One failed cell costs the others nothing; the next check run
            // tries it again.
            ++tally.failed;
            Log::warn(what + ": \"" + cell.phrase + "\" (" + cell.storefront +
                      ") was not checked: " + PlainError::describe(error));
        }
        jobRows_.updateJob(jobId, ++handled);
    }
    return tally;
}

std::function<void(const CheckWork::CheckTarget&)> CheckWork::cellCheck(const TrackedApp& app,
                                                                        std::stop_token stop) {
    auto reads = std::make_shared<const std::optional<RunReads>>(
        RunReads::of(listingRows_, app.id, settingRows_.settingsOrDefaults()));
    return [this, &app, stop, reads](const CheckTarget& target) {
        checkCell(app, target, false, stop, {}, RunReads::given(*reads));
    };
}

}  // namespace stillbrook
