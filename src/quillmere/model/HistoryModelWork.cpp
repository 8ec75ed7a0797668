// The History screen's work: its reads once per reload, a competitor's
// gaps, tracking a competitor, a change recorded by hand and the funnel's
// pull. Each runs on a worker of the pool the screen hands it to.
#include <utility>

#include "quillmere/model/HistoryModel.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/facade/audits/AuditWork.h"
#include "stillbrook/facade/keywords/KeywordWork.h"
#include "stillbrook/facade/publishing/PublishWork.h"
#include "stillbrook/facade/reports/ReportWork.h"
#include "stillbrook/telemetry/Telemetry.h"
#include "stillbrook/telemetry/TelemetryEvent.h"

namespace quillmere {

using stillbrook::Wrenlow;

ScreenWork<HistoryModel::Reads> HistoryModel::reads(std::optional<stillbrook::TrackedApp> app,
                                                    const std::string& store) {
    return [app = std::move(app), store](Wrenlow& core) {
        Reads reads;
        reads.all = attempt([&] {
            std::vector<stillbrook::ChangeEntry> all;
            for (auto& change : core.audits().allChanges()) {
                if (change.store == store) all.push_back(std::move(change));
            }
            return all;
        });
        if (app) reads.freshness = attempt([&] { return core.publishing().funnelFreshness(app->id); });
        reads.connected = attempt([&] { return !core.publishing().ascAccounts().empty(); });
        return reads;
    };
}

ScreenWork<std::vector<stillbrook::Gap>> HistoryModel::gaps(const std::string& competitorStoreId,
                                                            std::int64_t mine, const std::string& store) {
    return [competitorStoreId, mine, store](Wrenlow& core) {
        return core.reports().gaps(competitorStoreId, mine, store);
    };
}

ScreenWork<std::optional<std::string>> HistoryModel::trackCompetitor(const std::vector<std::string>& markets,
                                                                     const std::string& storeId,
                                                                     const std::string& name) {
    return [markets, storeId, name](Wrenlow& core) -> std::optional<std::string> {
        // The list may predate the app's becoming one of the user's own: a
        // click on a rival's row never turns the user's app into a rival
        // (adding an app already tracked gives it the kind asked for).
        if (auto own = core.keywords().appWithStoreId(storeId); own && own->kind == stillbrook::AppKind::mine)
            return name + " is one of your apps, so it stays in My Apps.";
        core.keywords().addApp(storeId, stillbrook::AppKind::competitor, markets, "", std::nullopt, true);
        stillbrook::Telemetry::send(stillbrook::TelemetryEvent::appAdded(stillbrook::AppKind::competitor));
        return "Tracking " + name + " as a competitor";
    };
}

ScreenWork<bool> HistoryModel::logUserChange(std::int64_t appId, const std::string& date,
                                             const std::string& store, const std::string& locale,
                                             const std::string& field, const std::string& text) {
    return [appId, date, store, locale, field, text](Wrenlow& core) {
        core.audits().logUserChange(appId, date, store, locale, field, text);
        return true;
    };
}

ScreenWork<std::int64_t> HistoryModel::startFunnelPull(std::int64_t appId) {
    return [appId](Wrenlow& core) { return core.publishing().startFunnelPull(appId); };
}

ScreenWork<stillbrook::ReportData> HistoryModel::reportData(std::int64_t appId, const std::string& store,
                                                            const std::string& since) {
    return [appId, store, since](Wrenlow& core) { return core.reports().reportData(appId, store, since); };
}

}  // namespace quillmere
