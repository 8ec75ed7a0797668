// The job that finds a keyword's local phrases and then checks its cells.
#include "stillbrook/db/RowStores.h"
#include "stillbrook/db/WrenlowSettings.h"
#include "stillbrook/facade/background/BackgroundWork.h"
#include "stillbrook/facade/checks/CheckWork.h"
#include "stillbrook/facade/keywords/KeywordWork.h"
#include "stillbrook/facade/private/Presence.h"
#include "stillbrook/log/Log.h"
#include "stillbrook/model/CheckRecord.h"
#include "stillbrook/model/Error.h"
#include "stillbrook/model/PlainError.h"
#include "stillbrook/model/TextTools.h"

namespace stillbrook {

// Checks that the keyword exists before any job is created, so a missing one is refused to the
// caller with nothing started. The job then writes the local phrases and checks the cells of this
// one keyword under the same stop token.
std::int64_t KeywordWork::startLocalize(std::int64_t keywordId) {
    auto keyword =
        std::optional<Keyword>(facade::keywordThere(keywordRows_, keywordId, "Nothing was started."));
    const std::int64_t appId = keyword->appId;
    return background_.startJob(
        appId, "localize", 0, "Localizing " + keyword->label, std::nullopt,
        [this, appId, keywordId](std::int64_t jobId, std::stop_token stop) -> std::optional<std::string> {
            auto written = localize(keywordId, jobId, stop);
            // The targets are built only after localize returns, so they are drawn up once its
            // phrases are written.
            checks_.checkCells(
                appId, jobId, checks_.checkTargets(appId, std::nullopt, std::vector<std::int64_t>{keywordId}),
                stop);
            return "Localized " + counted(std::int64_t(written.size()), "market");
        });
}

}  // namespace stillbrook
