// Apple's daily analytics reports: the ongoing report request, the
// incremental pull of report instances into the funnel tables, and the funnel
// the History tab shows.
#include <algorithm>

#include "stillbrook/asc/ASCClient.h"
#include "stillbrook/db/Database.h"
#include "stillbrook/db/RowStores.h"
#include "stillbrook/facade/KnownCodes.h"
#include "stillbrook/facade/OutsideReadError.h"
#include "stillbrook/facade/background/BackgroundWork.h"
#include "stillbrook/facade/publishing/PublishRecords.h"
#include "stillbrook/facade/publishing/PublishWork.h"
#include "stillbrook/imports/FunnelImport.h"
#include "stillbrook/log/Log.h"
#include "stillbrook/markets/Markets.h"
#include "stillbrook/model/Clock.h"
#include "stillbrook/model/Error.h"
#include "stillbrook/model/PlainError.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/model/TrackedApp.h"

namespace stillbrook {

namespace {

// Reads analytics reports from App Store Connect into the funnel tables and answers queries from
// those tables. A report request has to exist first: startAnalyticsReports finds or creates it,
// and pullFunnel refuses to run without one. The steps share state through key-value settings: one
// key per app for the request, one for the last completed pull, and one for each report instance
// already read. These instance keys make a pull incremental, so a repeated run downloads only
// instances without a key. funnelSummary and funnelFreshness use stored data alone and make no
// network call.
std::string requestKey(std::int64_t appId) {
    return "analytics." + std::to_string(appId) + ".ongoing";
}
std::string pulledKey(std::int64_t appId) {
    return "funnel." + std::to_string(appId) + ".pulled";
}
std::string instanceKey(std::int64_t appId, const std::string& instance) {
    return "funnel." + std::to_string(appId) + "." + instance;
}

// The engagement and installation reports; the detailed variants repeat
// them at a finer grain and are left out.
bool readsReport(const std::string& name) {
    // The "detailed" test has to come first, because a detailed report's name can also contain one
    // of the phrases accepted below.
    const std::string n = TextTools::asciiLower(name);
    if (n.find("detailed") != std::string::npos) return false;
    return n.find("discovery and engagement") != std::string::npos ||
           n.find("app store engagement") != std::string::npos ||
           n.find("installation and deletion") != std::string::npos;
}

// Swallows a failed write, so a caller whose real work has succeeded does not report failure. Keys
// that later logic depends on, such as the instance keys, are written with setKV directly instead.
void setQuietly(SettingRows& settings, const std::string& key, const std::string& value) {
    try {
        settings.setKV(key, value);
    } catch (const std::exception&) {
        // Informational only.
    }
}

}  // namespace

// Skipped instances are mentioned only when nothing new was read. A pull stopped after 3 instances
// has no latest day, so its sentence ends in "data through ?".
std::string FunnelPull::text() const {
    if (instances > 0)
        return "Read " + counted(instances, "report day") + " (" + counted(rows, "row") + "), data through " +
               latestDay.value_or("?");
    return "Nothing new from App Store Connect (" + counted(skipped, "report day") + " already read)";
}

// No impressions gives no rate rather than zero or a division by zero. With 200 impressions and 30
// page views after an impression the result is 0.15, a fraction and not a percentage.
std::optional<double> FunnelSummary::viewRate() const {
    if (impressions < 1) return std::nullopt;
    return static_cast<double>(pageViewsAfterImpression) / static_cast<double>(impressions);
}

// The result is not capped at 1: 12 downloads over 10 page views give 1.2.
std::optional<double> FunnelSummary::conversion() const {
    if (pageViews < 1) return std::nullopt;
    return static_cast<double>(downloads) / static_cast<double>(pageViews);
}

std::string analyticsRequestSentence(const std::string& appName) {
    return "Create an analytics report request for " + appName + " in App Store Connect";
}

std::string PublishWork::startAnalyticsReports(std::int64_t appId, std::stop_token stop) {
    auto app = appRows_.app(appId);
    if (!app) throw RefusalError("No app");
    if (app->kind != AppKind::mine) throw RefusalError("Reports can be requested only for your own apps");
    auto reader = ascClientChecked(*app, false);
    auto linked = linkedASC(*app, reader, stop);
    if (!linked)
        throw RefusalError(app->name + " is not in the connected App Store Connect account. Link it first.");
    // The row is read again because the app may have changed or gone while linkedASC ran; the name
    // in the messages below comes from this fresh row.
    app = appRows_.app(appId);
    if (!app) throw RefusalError("No app");
    if (auto existing = linked->client->ongoingReportRequest(linked->id, stop)) {
        setQuietly(settingRows_, requestKey(appId), *existing);
        return "Apple's daily reports are already running for " + app->name + ".";
    }
    // A client that may write is made only once no ongoing request was found, so the lookup itself
    // runs with writes disallowed.
    auto writer = ascClientChecked(*app, true);
    writer->createOngoingReportRequest(linked->id, stop);
    // This placeholder stands in until pullFunnel stores the real request id under the same key.
    // analyticsRequested tests only that the key is present, so either value counts.
    setQuietly(settingRows_, requestKey(appId), "requested");
    return "Requested for " + app->name + ". Apple delivers the first reports in a day or two.";
}

// Either setting is enough. Without them, stored funnel sources still count as evidence, and a
// failed count is logged and answered as false.
bool PublishWork::analyticsRequested(std::int64_t appId) {
    if (settingRows_.kv(requestKey(appId)) || settingRows_.kv(pulledKey(appId))) return true;
    try {
        auto n = funnelRows_.funnelSourceCount(appId);
        return n && *n > 0;
    } catch (const std::exception&) {
        Log::warn("funnel: the imported sources not counted: " +
                  PlainError::describe(std::current_exception()));
        return false;
    }
}

// The job captures this, so the PublishWork object must outlive it. The limit of 60 applies to
// each report separately, not to the whole pull.
std::int64_t PublishWork::startFunnelPull(std::int64_t appId) {
    return background_.startJob(
        appId, "funnel", 0, std::string("Reading App Store Connect analytics"), std::nullopt,
        [this, appId](std::int64_t jobId, std::stop_token stop) -> std::optional<std::string> {
            return pullFunnel(appId, jobId, 60, stop).text();
        });
}

FunnelPull PublishWork::pullFunnel(std::int64_t appId, std::optional<std::int64_t> jobId, int maxInstances,
                                   std::stop_token stop) {
    auto app = appRows_.app(appId);
    if (!app) throw RefusalError("No such app");
    auto linked = linkedASC(*app, ascClientChecked(*app, false), stop);
    if (!linked)
        throw RefusalError("This App Store Connect key does not see " + app->name +
                           ". Link it in App details or use the key of its account.");
    const ASCClient& client = *linked->client;
    auto request = client.ongoingReportRequest(linked->id, stop);
    if (!request)
        throw RefusalError(
            app->name +
            " has no ongoing analytics report request in App Store Connect. Use \"Start Apple's daily "
            "reports\" in Settings once; Apple delivers the first reports a day or two later.");
    // A failed write here does not matter to the pull, which goes on with the id it already holds.
    setQuietly(settingRows_, requestKey(appId), *request);

    FunnelPull pull;
    std::vector<std::pair<std::string, std::string>> kept;
    for (auto& report : client.reports(*request, stop))
        if (readsReport(report.second)) kept.push_back(std::move(report));
    for (const auto& report : kept) pull.reports.push_back(report.second);
    if (jobId) {
        try {
            jobRows_.setJobMessage(*jobId,
                                   "Reading " + counted(static_cast<std::int64_t>(kept.size()), "report"));
        } catch (const std::exception& error) {
            Log::warn("App Store Connect analytics: job #" + std::to_string(*jobId) +
                      ": progress was not stored: " + PlainError::describe(error));
        }
    }

    for (const auto& [reportId, name] : kept) {
        const FunnelReport kind = TextTools::asciiLower(name).find("installation") != std::string::npos
                                      ? FunnelReport::installs
                                      : FunnelReport::discovery;
        auto instances = client.instances(reportId, stop);
        // Oldest first, so the trim below can cut from the front. The dates are compared as text,
        // which is chronological for ISO dates of one format.
        std::stable_sort(instances.begin(), instances.end(),
                         [](const auto& a, const auto& b) { return a.second < b.second; });
        const std::size_t keep = static_cast<std::size_t>(std::max(maxInstances, 0));
        // Keeps the newest instances: with 75 listed and a limit of 60, the first 15 are dropped.
        // Instances already read count towards the limit too, and a zero or negative limit keeps
        // none.
        if (instances.size() > keep)
            instances.erase(instances.begin(), instances.end() - static_cast<std::ptrdiff_t>(keep));
        for (const auto& [instanceId, processed] : instances) {
            // A stop returns before the pulled key is written, so the run does not count as
            // completed. Instances finished earlier keep their keys and are skipped next time.
            if (jobId && (jobRows_.stopRequested(*jobId) || stop.stop_requested())) {
                pull.latestDay.reset();
                return pull;
            }
            if (settingRows_.kv(instanceKey(appId, instanceId))) {
                ++pull.skipped;
                continue;
            }
            std::string text;
            for (const auto& link : client.segmentURLs(instanceId, stop)) {
                text = Importers::joinSegment(std::move(text), client.download(link, stop));
                // Checked after each segment, so an oversized report ends the pull before its
                // remaining segments are downloaded. The instance gets no key.
                if (text.size() > ASCClient::segmentMaxText)
                    throw OutsideReadError("An App Store Connect report of " + app->name +
                                           " is too large to read. Nothing more was read.");
            }
            auto summary = Importers::funnelInstance(text, kind, processed.substr(0, 10), funnelRows_, appId);
            pull.rows += summary.rows;
            ++pull.instances;
            // Marked only after the import returns: if it throws, the instance stays unmarked and
            // the next pull reads it again.
            settingRows_.setKV(instanceKey(appId, instanceId), Clock::nowISO());
            if (jobId) {
                try {
                    // Counts instances read across all reports; skipped ones do not advance it.
                    jobRows_.setJobProgress(*jobId, static_cast<int>(pull.instances));
                    jobRows_.setJobMessage(*jobId, name + ": " + processed);
                } catch (const std::exception& error) {
                    Log::warn("App Store Connect analytics: job #" + std::to_string(*jobId) +
                              ": progress was not stored: " + PlainError::describe(error));
                }
            }
        }
    }
    // Taken from the tables rather than from this run, so it can be set even when nothing new was
    // read.
    pull.latestDay = funnelRows_.latestFunnelDay(appId);
    settingRows_.setKV(pulledKey(appId), Clock::nowISO());
    return pull;
}

std::vector<FunnelSummary> PublishWork::funnelSummary(std::int64_t appId, int days,
                                                      const std::optional<std::string>& territory) {
    // A territory is a storefront, read in any case ("US" is "us", as the
    // reports are stored): any other would answer an empty funnel as if the
    // app had no visitors there.
    std::optional<std::string> code;
    if (territory) {
        KnownCodes::requireStorefront(*territory, "The territory");
        // The result of find is dereferenced directly, so requireStorefront must run first to turn
        // away unknown codes.
        code = Markets::find(*territory)->code;
    }
    const std::string from = Clock::addDays(Clock::day(Clock::now()), -static_cast<std::int64_t>(days));
    std::vector<FunnelSummary> out;
    for (auto& row : funnelRows_.funnelTotalsBySource(appId, from, code)) {
        // The values are matched by position, so their order must follow the fields of
        // FunnelSummary. Missing values become empty text or 0.
        out.push_back(FunnelSummary{row["source_type"].string().value_or(""), row["i"].int_().value_or(0),
                                    row["p"].int_().value_or(0), row["pa"].int_().value_or(0),
                                    row["d"].int_().value_or(0)});
    }
    return out;
}

// The two values differ: the first is the newest day in the stored data, the second the time a
// pull last ran to its end, even one that found nothing new. Only a failure to read the first is
// logged and left empty.
std::pair<std::optional<std::string>, std::optional<std::string>> PublishWork::funnelFreshness(
    std::int64_t appId) {
    std::optional<std::string> latest;
    try {
        latest = funnelRows_.latestFunnelDay(appId);
    } catch (const std::exception& error) {
        Log::warn("App Store Connect analytics: the newest day of app " + std::to_string(appId) +
                  " could not be read: " + PlainError::describe(error));
    }
    return {latest, settingRows_.kv(pulledKey(appId))};
}

}  // namespace stillbrook
