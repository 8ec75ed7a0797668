#include "stillbrook/imports/FunnelImport.h"

#include <algorithm>
#include <map>
#include <vector>

#include "stillbrook/asc/AnalyticsParser.h"
#include "stillbrook/db/Database.h"
#include "stillbrook/db/Repo.h"
#include "stillbrook/model/UTF8.h"

namespace stillbrook {

namespace FunnelReports {

std::string_view toRaw(FunnelReport report) { return report == FunnelReport::installs ? "installs" : "discovery"; }

std::optional<FunnelReport> of(std::string_view name) {
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (lower.find("installation") != std::string::npos) return FunnelReport::installs;
    if (lower.find("discovery") != std::string::npos || lower.find("engagement") != std::string::npos)
        return FunnelReport::discovery;
    return std::nullopt;
}

}  // namespace FunnelReports

namespace Importers {

namespace {

void writeDay(Database& db, const std::vector<FunnelRow>& rows, FunnelReport report, std::int64_t appId,
              FunnelImportSummary& summary) {
    for (const auto& row : rows) {
        if (report == FunnelReport::installs) {
            db.run("INSERT INTO funnel(app_id,date,territory,source_type,impressions,page_views,"
                   "page_views_after_impression,downloads) VALUES(?,?,?,?,0,0,0,?) "
                   "ON CONFLICT(app_id,date,territory,source_type) DO UPDATE SET downloads=excluded.downloads",
                   {appId, row.date, row.territory, row.source, row.downloads});
        } else {
            db.run("INSERT INTO funnel(app_id,date,territory,source_type,impressions,page_views,"
                   "page_views_after_impression,downloads) VALUES(?,?,?,?,?,?,?,0) "
                   "ON CONFLICT(app_id,date,territory,source_type) DO UPDATE SET impressions=excluded.impressions, "
                   "page_views=excluded.page_views, page_views_after_impression=excluded.page_views_after_impression",
                   {appId, row.date, row.territory, row.source, row.impressions, row.pageViews,
                    row.pageViewsAfterImpression()});
        }
        ++summary.instruments;
    }
}

}  // namespace

std::string joinSegment(std::string joined, std::string_view segment) {
    std::string text = UTF8::lossy(segment);
    if (joined.empty()) return text;
    joined += '\n';
    if (auto newline = text.find('\n'); newline != std::string::npos) joined.append(text, newline + 1);
    return joined;
}

FunnelImportSummary funnelInstance(std::string_view text, FunnelReport report, const std::string& processed,
                                   Repo& repo, std::int64_t appId) {
    const auto parsed = AnalyticsParser::rows(text);
    FunnelImportSummary summary;
    summary.rows = static_cast<std::int64_t>(parsed.size());
    std::map<std::string, std::vector<FunnelRow>> days;
    for (auto& row : AnalyticsParser::funnel(parsed)) days[row.date].push_back(std::move(row));
    const std::string kind(FunnelReports::toRaw(report));
    Database& db = repo.db();
    db.transaction([&] {
        for (const auto& [date, rows] : days) {
            if (date.empty()) continue;
            auto stamp = db.one("SELECT processed FROM funnel_src WHERE app_id=? AND date=? AND report=?",
                                {appId, date, kind});
            if (stamp) {
                // A stored number reads as its decimal text.
                auto stored = (*stamp)["processed"].string();
                if (stored && processed < *stored) {
                    ++summary.skipped;
                    continue;
                }
            }
            if (report == FunnelReport::installs)
                db.run("UPDATE funnel SET downloads=0 WHERE app_id=? AND date=?", {appId, date});
            else
                db.run("UPDATE funnel SET impressions=0, page_views=0, page_views_after_impression=0 WHERE app_id=? "
                       "AND date=?",
                       {appId, date});
            writeDay(db, rows, report, appId, summary);
            db.run("INSERT INTO funnel_src(app_id,date,report,processed) VALUES(?,?,?,?) "
                   "ON CONFLICT(app_id,date,report) DO UPDATE SET processed=excluded.processed",
                   {appId, date, kind, processed});
        }
        db.run("DELETE FROM funnel WHERE app_id=? AND impressions=0 AND page_views=0 AND downloads=0", {appId});
    });
    return summary;
}

FunnelImportSummary funnel(std::string_view text, Repo& repo, std::int64_t appId) {
    const auto parsed = AnalyticsParser::rows(text);
    FunnelImportSummary summary;
    summary.rows = static_cast<std::int64_t>(parsed.size());
    const auto rows = AnalyticsParser::funnel(parsed);
    Database& db = repo.db();
    db.transaction([&] {
        for (const auto& row : rows) {
            auto stored = db.one(
                "SELECT impressions, page_views, page_views_after_impression, downloads FROM funnel WHERE app_id=? "
                "AND date=? AND territory=? AND source_type=?",
                {appId, row.date, row.territory, row.source});
            std::int64_t imp = std::max<std::int64_t>(row.impressions, 0);
            std::int64_t pv = std::max<std::int64_t>(row.pageViews, 0);
            std::int64_t pva = row.pageViewsAfterImpression();
            std::int64_t dl = std::max<std::int64_t>(row.downloads, 0);
            if (stored) {
                imp = std::max(imp, (*stored)["impressions"].int_().value_or(0));
                pv = std::max(pv, (*stored)["page_views"].int_().value_or(0));
                pva = std::max(pva, (*stored)["page_views_after_impression"].int_().value_or(0));
                dl = std::max(dl, (*stored)["downloads"].int_().value_or(0));
            }
            db.run("INSERT INTO funnel(app_id,date,territory,source_type,impressions,page_views,"
                   "page_views_after_impression,downloads) VALUES(?,?,?,?,?,?,?,?) "
                   "ON CONFLICT(app_id,date,territory,source_type) DO UPDATE SET impressions=excluded.impressions, "
                   "page_views=excluded.page_views, page_views_after_impression=excluded.page_views_after_impression, "
                   "downloads=excluded.downloads",
                   {appId, row.date, row.territory, row.source, imp, pv, pva, dl});
            ++summary.instruments;
        }
    });
    return summary;
}

}  // namespace Importers
}  // namespace stillbrook
