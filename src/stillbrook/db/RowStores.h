#pragma once
// The row stores of one Database, each the only owner of its tables'
// statements and rules, made in the order their rules need one another: the
// app rows ask the settings rows for the never-track list and the job rows to
// stop an app's jobs; the audit rows keep an unreadable audit aside as a
// setting and ask the app rows whether the app is still there. One set per
// Database, shared by all threads of the process.

#include "stillbrook/db/AppRows.h"
#include "stillbrook/db/AuditRows.h"
#include "stillbrook/db/FunnelRows.h"
#include "stillbrook/db/JobRows.h"
#include "stillbrook/db/KeywordRows.h"
#include "stillbrook/db/ListingRows.h"
#include "stillbrook/db/ReadingRows.h"
#include "stillbrook/db/SettingRows.h"

namespace stillbrook {

class Database;

struct RowStores {
    explicit RowStores(Database& db)
        : db_(db),
          settings(db),
          jobs(db),
          apps(db, settings, jobs),
          keywords(db),
          readings(db),
          listings(db),
          audits(db, settings, apps),
          funnel(db) {}
    RowStores(const RowStores&) = delete;
    RowStores& operator=(const RowStores&) = delete;

    Database& db() const { return db_; }

private:
    Database& db_;

public:
    SettingRows settings;
    JobRows jobs;
    AppRows apps;
    KeywordRows keywords;
    ReadingRows readings;
    ListingRows listings;
    AuditRows audits;
    FunnelRows funnel;
};

}  // namespace stillbrook
