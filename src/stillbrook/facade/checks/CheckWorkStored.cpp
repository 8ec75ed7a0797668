// The stored readings, instruments and resumable runs, read and written for
// callers that never hold the query layer.
#include "stillbrook/facade/checks/CheckWork.h"

#include "stillbrook/db/JobRows.h"
#include "stillbrook/db/ReadingRows.h"
#include "stillbrook/db/StoredRecords.h"
#include "stillbrook/model/CheckRecord.h"
#include "stillbrook/model/Job.h"

namespace stillbrook {

// The result is returned by value, so a caller can sort or trim the list without touching what is
// stored. The store and topApps choices go to the row query unchanged.
std::vector<CheckRecord> CheckWork::historyForApp(std::int64_t appId, const std::string& store,
                                                  bool topApps) {
    return readingRows_.historyForApp(appId, store, topApps);
}

std::vector<CheckRecord> CheckWork::checkedSince(std::int64_t appId, const std::string& store,
                                                 const std::string& since) {
    // The last argument is fixed at false here, so callers of this method cannot choose it.
    return readingRows_.checkedSince(appId, store, since, false);
}

// An empty result is distinct from a floor of 0, so test the optional before using the number.
std::optional<int> CheckWork::appleChartFloor(const std::string& term, const std::string& storefront,
                                              const std::optional<std::string>& genre) {
    return readingRows_.appleChartFloor(term, storefront, genre);
}

int CheckWork::instrumentCount(const std::string& source) {
    return readingRows_.instrumentCount(source);
}

void CheckWork::saveCheck(const CheckRecord& check, const std::string& source) {
    // Unlike saveInstrument, this write goes through storeReading instead of straight to the
    // reading rows, with a null second argument.
    storeReading(check, nullptr, source);
}

std::map<std::int64_t, std::map<std::string, CheckRecord>> CheckWork::latestChecks(std::int64_t appId,
                                                                                   const std::string& store) {
    // Look entries up with find: operator[] on either map level would insert an empty entry for a
    // missing key.
    return readingRows_.latestChecks(appId, store);
}

std::vector<CheckRecord> CheckWork::history(std::int64_t keywordId,
                                            const std::optional<std::string>& storefront,
                                            const std::string& store) {
    return readingRows_.history(keywordId, storefront, store);
}

std::optional<InstrumentReading> CheckWork::instrument(const std::string& term, const std::string& storefront,
                                                       const std::string& source, int days) {
    return readingRows_.instrument(term, storefront, source, days);
}

// Popularity and difficulty are each optional, so a missing figure stays distinct from 0. They
// share one type, as do the four leading strings, so swapped arguments still compile.
void CheckWork::saveInstrument(const std::string& term, const std::string& storefront,
                               const std::string& source, const std::string& day,
                               std::optional<int> popularity, std::optional<int> difficulty,
                               const std::optional<std::string>& extra) {
    readingRows_.saveInstrument(term, storefront, source, day, popularity, difficulty, extra);
}

std::optional<Job> CheckWork::resumableJob(std::int64_t appId, const std::optional<std::string>& store,
                                           int days) {
    // This only finds the run; resumeCheck continues it. startDueRun makes the same query with
    // "ios" and 3 days, and starts a new run when it comes back empty.
    return jobRows_.resumableJob(appId, store, days);
}

}  // namespace stillbrook
