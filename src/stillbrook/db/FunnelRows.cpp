// The funnel table as App Store Connect's funnel reports fill it, with the
// processing stamp of each report's days (funnel_src).
#include <algorithm>

#include "stillbrook/db/Database.h"
#include "stillbrook/db/FunnelRows.h"

namespace stillbrook {

namespace {

// Writes funnel counts keyed by app, date, territory and source, and reads them back as rows,
// totals or the newest day. A report's days go through replaceFunnelDays, which checks the day's
// stamp in funnel_src, zeroes the report's own columns, has writeDay upsert the rows and then
// stamps the day. Because a conflict updates just the columns of that report, discovery and
// installs reports can fill the same row in either order. mergeFunnel and saveFunnel write all
// four counts and leave funnel_src alone: the first keeps the larger count, the second overwrites.
void writeDay(Database& db, const std::vector<FunnelRows::FunnelCounts>& rows,
              FunnelRows::FunnelColumns columns, int64_t app) {
    for (const auto& row : rows) {
        // A new row starts with zero views, while an existing row keeps its stored views: 50
        // impressions already there and 3 downloads given end as 50 and 3.
        if (columns == FunnelRows::FunnelColumns::installs) {
            db.run(
                "INSERT INTO funnel(app_id,date,territory,source_type,impressions,page_views,"
                "page_views_after_impression,downloads) VALUES(?,?,?,?,0,0,0,?) "
                "ON CONFLICT(app_id,date,territory,source_type) DO UPDATE SET downloads=excluded.downloads",
                {app, row.date, row.territory, row.source, row.downloads});
        } else {
            // The 0 for downloads serves a new row alone; the update list leaves that column out,
            // so stored downloads survive.
            db.run(
                "INSERT INTO funnel(app_id,date,territory,source_type,impressions,page_views,"
                "page_views_after_impression,downloads) VALUES(?,?,?,?,?,?,?,0) "
                "ON CONFLICT(app_id,date,territory,source_type) DO UPDATE SET "
                "impressions=excluded.impressions, "
                "page_views=excluded.page_views, "
                "page_views_after_impression=excluded.page_views_after_impression",
                {app, row.date, row.territory, row.source, row.impressions, row.pageViews,
                 row.pageViewsAfterImpression});
        }
    }
}

}  // namespace

// The reference is kept, so the database must outlive this object.
FunnelRows::FunnelRows(Database& db) : db_(db) {}

FunnelRows::FunnelDaysWritten FunnelRows::replaceFunnelDays(
    int64_t app, FunnelColumns columns, const std::string& report, const std::string& processed,
    const std::map<std::string, std::vector<FunnelCounts>>& days) {
    FunnelDaysWritten written;
    // One transaction spans all the days, so zeroed columns, new rows and stamps are committed
    // together.
    db_.transaction([&] {
        for (const auto& [date, rows] : days) {
            if (date.empty()) continue;
            // Stamps are held per app, date and report, so one report's stamp does not hold back
            // another report of the same day.
            auto stamp = db_.one("SELECT processed FROM funnel_src WHERE app_id=? AND date=? AND report=?",
                                 {app, date, report});
            if (stamp) {
                // A stored number reads as its decimal text.
                auto stored = (*stamp)["processed"].string();
                // The stamps are compared as text, which relies on their text order being their
                // time order. An equal stamp passes, so the same instance can be written again.
                if (stored && processed < *stored) {
                    ++written.skipped;
                    continue;
                }
            }
            // Zeroing before the upserts clears the count of a territory or source that the report
            // no longer lists. A day with an empty row list thus loses this report's numbers and
            // is still stamped.
            if (columns == FunnelColumns::installs)
                db_.run("UPDATE funnel SET downloads=0 WHERE app_id=? AND date=?", {app, date});
            else
                db_.run(
                    "UPDATE funnel SET impressions=0, page_views=0, page_views_after_impression=0 WHERE "
                    "app_id=? "
                    "AND date=?",
                    {app, date});
            // Rows are stored under their own date, while the zeroing and the stamp use the map
            // key, so the two must agree.
            writeDay(db_, rows, columns, app);
            written.rows += static_cast<int64_t>(rows.size());
            db_.run(
                "INSERT INTO funnel_src(app_id,date,report,processed) VALUES(?,?,?,?) "
                "ON CONFLICT(app_id,date,report) DO UPDATE SET processed=excluded.processed",
                {app, date, report, processed});
        }
        // This waits until the days are written, since a zeroed row may have been filled again by
        // then. It covers all dates of the app, not just those given.
        db_.run("DELETE FROM funnel WHERE app_id=? AND impressions=0 AND page_views=0 AND downloads=0",
                {app});
    });
    return written;
}

int64_t FunnelRows::mergeFunnel(int64_t app, const std::vector<FunnelCounts>& rows) {
    int64_t written = 0;
    db_.transaction([&] {
        for (const auto& row : rows) {
            auto stored = db_.one(
                "SELECT impressions, page_views, page_views_after_impression, downloads FROM funnel WHERE "
                "app_id=? "
                "AND date=? AND territory=? AND source_type=?",
                {app, row.date, row.territory, row.source});
            int64_t imp = row.impressions;
            int64_t pv = row.pageViews;
            int64_t pva = row.pageViewsAfterImpression;
            int64_t dl = row.downloads;
            // Each count is compared on its own: 10 impressions and 4 downloads stored, 7 and 6
            // given, become 10 and 6. A stored value that cannot be read as an integer counts as
            // 0.
            if (stored) {
                imp = std::max(imp, (*stored)["impressions"].int_().value_or(0));
                pv = std::max(pv, (*stored)["page_views"].int_().value_or(0));
                pva = std::max(pva, (*stored)["page_views_after_impression"].int_().value_or(0));
                dl = std::max(dl, (*stored)["downloads"].int_().value_or(0));
            }
            db_.run(
                "INSERT INTO funnel(app_id,date,territory,source_type,impressions,page_views,"
                "page_views_after_impression,downloads) VALUES(?,?,?,?,?,?,?,?) "
                "ON CONFLICT(app_id,date,territory,source_type) DO UPDATE SET "
                "impressions=excluded.impressions, "
                "page_views=excluded.page_views, "
                "page_views_after_impression=excluded.page_views_after_impression, "
                "downloads=excluded.downloads",
                {app, row.date, row.territory, row.source, imp, pv, pva, dl});
            ++written;
        }
    });
    return written;
}

// ---- Funnel rows of other sources ---------------------------------------------

void FunnelRows::saveFunnel(int64_t app, const std::string& date, const std::string& territory,
                            const std::string& source, int64_t impressions, int64_t pageViews,
                            int64_t pageViewsAfterImpression, int64_t downloads) {
    db_.run(
        "INSERT INTO "
        "funnel(app_id,date,territory,source_type,impressions,page_views,page_views_after_impression,"
        "downloads)\n"
        "VALUES(?,?,?,?,?,?,?,?) ON CONFLICT(app_id,date,territory,source_type) DO UPDATE SET "
        "impressions=excluded.impressions,\n"
        "page_views=excluded.page_views, page_views_after_impression=excluded.page_views_after_impression, "
        "downloads=excluded.downloads",
        {app, date, territory, source, impressions, pageViews, pageViewsAfterImpression, downloads});
}

std::vector<Row> FunnelRows::searchFunnelDownloads(int64_t app) {
    return db_.query(
        "SELECT date, territory, downloads FROM funnel WHERE app_id=? AND source_type='App Store search'",
        {app});
}

std::optional<std::string> FunnelRows::latestFunnelDay(int64_t app) {
    // MAX over no rows yields NULL, which is how an app without rows gets no date.
    return db_.scalar("SELECT MAX(date) FROM funnel WHERE app_id=?", {app}).string();
}

std::vector<Row> FunnelRows::funnelTotalsBySource(int64_t app, const std::string& from,
                                                  const std::optional<std::string>& territory) {
    std::string sql =
        "SELECT source_type, SUM(impressions) i, SUM(page_views) p, SUM(page_views_after_impression) pa, "
        "SUM(downloads) d FROM funnel WHERE app_id=? AND date>=?";
    // The arguments are bound by position, so the territory is appended to the text and to the
    // list together, after the app and the date.
    SQLArguments args{app, from};
    if (territory) {
        sql += " AND territory=?";
        args.push_back(*territory);
    }
    sql += " GROUP BY source_type ORDER BY i DESC";
    return db_.query(sql, args);
}

std::optional<int64_t> FunnelRows::funnelSourceCount(int64_t app) {
    return db_.scalar("SELECT COUNT(*) FROM funnel_src WHERE app_id=?", {app}).int_();
}

}  // namespace stillbrook
