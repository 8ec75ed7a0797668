// Apps, folders and the never-track list whose rule refuses an app.
#include <algorithm>
#include <array>
#include <stdexcept>
#include <string_view>

#include "stillbrook/db/AppChange.h"
#include "stillbrook/db/AppRows.h"
#include "stillbrook/db/Database.h"
#include "stillbrook/db/Denylist.h"
#include "stillbrook/db/JobRows.h"
#include "stillbrook/db/SettingRows.h"
#include "stillbrook/db/WrenlowSettings.h"
#include "stillbrook/markets/Markets.h"
#include "stillbrook/model/Clock.h"
#include "stillbrook/model/Folder.h"
#include "stillbrook/model/JSON.h"
#include "stillbrook/model/Keyword.h"
#include "stillbrook/model/MissingRow.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/model/TrackedApp.h"

namespace stillbrook {

namespace {

// The columns a change sets, by name, in the table's order. The names are
// fixed texts: only they ever reach a statement text.
std::vector<std::pair<std::string_view, SQLValue>> changedColumns(const AppChange& c) {
    std::vector<std::pair<std::string_view, SQLValue>> columns;
    auto add = [&](std::string_view column, const auto& field) {
        if (field) columns.emplace_back(column, SQLValue(*field));
    };
    auto clear = [&](std::string_view column, const auto& field) {
        if (field.set) columns.emplace_back(column, SQLValue(field.value));
    };
    // Names and a brief are stored in the form every stored text takes.
    auto text = [&](std::string_view column, const std::optional<std::string>& field, bool multiline) {
        if (field) columns.emplace_back(column, SQLValue(TextTools::cleanText(*field, multiline)));
    };
    clear("store_id", c.storeId);
    text("name", c.name, false);
    if (c.subtitle.set)
        columns.emplace_back("subtitle", c.subtitle.value ? SQLValue(TextTools::cleanText(*c.subtitle.value))
                                                          : SQLValue(c.subtitle.value));
    clear("developer", c.developer);
    clear("icon_url", c.iconURL);
    add("rating_count", c.ratingCount);
    clear("rating", c.rating);
    clear("category", c.category);
    clear("genre_id", c.genreId);
    if (c.kind) columns.emplace_back("kind", SQLValue(std::string(toRaw(*c.kind))));
    clear("folder_id", c.folderId);
    if (c.markets) columns.emplace_back("markets", SQLValue(JSON::encode(*c.markets)));
    text("brief", c.brief, true);
    if (c.autoCheck) columns.emplace_back("auto_check", SQLValue(std::string(toRaw(*c.autoCheck))));
    add("sort", c.sort);
    clear("last_checked", c.lastChecked);
    clear("last_fetched", c.lastFetched);
    clear("bundle_id", c.bundleId);
    clear("play_package", c.playPackage);
    clear("asc_account_id", c.ascAccountId);
    clear("asc_app_id", c.ascAppId);
    add("allow_mcp_publish", c.allowMCPPublish);
    clear("revenuecat_key", c.revenueCatKey);
    add("primary_locale", c.primaryLocale);
    clear("support_url", c.supportURL);
    clear("privacy_url", c.privacyURL);
    clear("terms_url", c.termsURL);
    return columns;
}

// The next sort position of a list: the single value read as an integer,
// 0 when it cannot be read.
int nextSort(const SQLValue& value) {
    return int(value.int_().value_or(0));
}

std::optional<std::string> textOf(const Clearable<std::string>& field) {
    return field.set ? field.value : std::nullopt;
}

}  // namespace

AppRows::AppRows(Database& db, SettingRows& settings, JobRows& jobs)
    : db_(db), settings_(settings), jobs_(jobs) {}

// ---- Apps ----------------------------------------------------------------

std::vector<TrackedApp> AppRows::apps(std::optional<AppKind> kind) {
    std::vector<Row> rows = kind ? db_.query("SELECT * FROM apps WHERE kind=? ORDER BY sort, id",
                                             {SQLValue(std::string(toRaw(*kind)))})
                                 : db_.query("SELECT * FROM apps ORDER BY kind, sort, id");
    std::vector<TrackedApp> out;
    out.reserve(rows.size());
    for (const auto& row : rows) out.push_back(TrackedApp::fromRow(row));
    return out;
}

std::optional<TrackedApp> AppRows::app(int64_t id) {
    auto row = db_.one("SELECT * FROM apps WHERE id=?", {id});
    if (!row) return std::nullopt;
    return TrackedApp::fromRow(*row);
}

std::optional<TrackedApp> AppRows::app(const std::string& storeId) {
    // The oldest row of the id: a file of an older build may hold two.
    auto row = db_.one("SELECT * FROM apps WHERE store_id=? ORDER BY id LIMIT 1", {storeId});
    if (!row) return std::nullopt;
    return TrackedApp::fromRow(*row);
}

int64_t AppRows::insertApp(const std::string& name, const std::optional<std::string>& storeId, AppKind kind,
                           const std::vector<std::string>& markets, const std::string& brief,
                           std::optional<int64_t> folderId, const std::optional<std::string>& subtitle,
                           const std::optional<std::string>& developer,
                           const std::optional<std::string>& iconURL, int ratingCount,
                           std::optional<double> rating, const std::optional<std::string>& category,
                           const std::optional<std::string>& bundleId) {
    std::optional<std::string> testedName;
    if (kind != AppKind::brainstorm) testedName = name;
    if (neverTrack().isDenied(testedName, storeId, bundleId, std::nullopt)) Denylist::refuse();

    // One store app is one row, whichever road adds it and however many
    // processes add it at once: the look for its store id and the insert
    // share one write transaction, so a second adder waits for the first's
    // commit and then finds its row. A look before the transaction would
    // miss a row another process is about to commit.
    return db_.transaction([&]() -> int64_t {
        if (storeId) {
            auto held = db_.scalar("SELECT id FROM apps WHERE store_id=? ORDER BY id LIMIT 1", {*storeId});
            if (auto id = held.int_()) return *id;
        }
        int sort = nextSort(db_.scalar("SELECT COALESCE(MAX(sort),0)+1 FROM apps"));
        return db_.run(
            "INSERT INTO "
            "apps(store_id,name,subtitle,developer,icon_url,rating_count,rating,category,kind,folder_id,"
            "markets,brief,sort,created,bundle_id)\n"
            "VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
            {storeId, TextTools::cleanText(name),
             subtitle ? std::optional<std::string>(TextTools::cleanText(*subtitle)) : std::nullopt, developer,
             iconURL, ratingCount, rating, category, std::string(toRaw(kind)), folderId,
             JSON::encode(markets), TextTools::cleanText(brief, true), sort, Clock::nowISO(), bundleId});
    });
}

bool AppChange::empty() const {
    return changedColumns(*this).empty();
}

void AppRows::updateApp(int64_t id, const AppChange& change) {
    const auto columns = changedColumns(change);
    if (columns.empty()) return;

    auto name = change.name;
    if (name) {
        // The stored kind decides: a brainstorm entry's name is no app's name.
        auto stored = app(id);
        if (stored && stored->kind == AppKind::brainstorm) name.reset();
    }
    NeverTrack list = neverTrack();
    if (list.isDenied(name, textOf(change.storeId), textOf(change.bundleId), std::nullopt) ||
        list.isDenied(std::nullopt, std::nullopt, textOf(change.playPackage), std::nullopt)) {
        Denylist::refuse();
    }

    std::string sql = "UPDATE apps SET ";
    SQLArguments args;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i) sql += ",";
        sql += std::string(columns[i].first) + "=?";
        args.push_back(columns[i].second);
    }
    sql += " WHERE id=?";
    args.push_back(id);
    db_.run(sql, args);
}

void AppRows::deleteApp(int64_t id) {
    // Work still running for the app (in this process or another) is asked
    // to stop in the same commit: it stops at its next look at the row
    // instead of going on for an app that is gone.
    db_.transaction([&] {
        jobs_.requestStop(id);
        db_.run("DELETE FROM apps WHERE id=?", {id});
    });
}

void AppRows::shiftAppsFrom(int sort) {
    db_.run("UPDATE apps SET sort=sort+1 WHERE sort>=?", {sort});
}

std::optional<int64_t> AppRows::appCountWithRevenueCatKey(const std::string& projectId) {
    return db_.scalar("SELECT COUNT(*) FROM apps WHERE revenuecat_key=?", {projectId}).int_();
}

// ---- Folders ---------------------------------------------------------------

std::vector<Folder> AppRows::folders() {
    std::vector<Folder> out;
    for (const auto& row : db_.query("SELECT * FROM folders ORDER BY kind, sort, id")) {
        Folder folder;
        folder.id = row.int_("id").value_or(0);
        folder.name = row.str("name").value_or("");
        folder.kind = fromRaw<AppKind>(row.str("kind").value_or("")).value_or(AppKind::mine);
        folder.sort = int(row.int_("sort").value_or(0));
        out.push_back(std::move(folder));
    }
    return out;
}

int64_t AppRows::createFolder(const std::string& name, AppKind kind) {
    // The place at the end and the insert share one write transaction, as
    // an app's do: two processes making a folder at once never read the same
    // last place and give both folders one.
    return db_.transaction([&]() -> int64_t {
        int sort = nextSort(db_.scalar("SELECT COALESCE(MAX(sort),0)+1 FROM folders"));
        return db_.run("INSERT INTO folders(name,kind,sort) VALUES(?,?,?)",
                       {TextTools::cleanText(name), std::string(toRaw(kind)), sort});
    });
}

void AppRows::renameFolder(int64_t id, const std::string& name) {
    db_.run("UPDATE folders SET name=? WHERE id=?", {TextTools::cleanText(name), id});
}

void AppRows::deleteFolder(int64_t id) {
    db_.run("DELETE FROM folders WHERE id=?", {id});
}

bool AppRows::hasFolder(int64_t id) {
    return !db_.scalar("SELECT 1 FROM folders WHERE id=?", {id}).isNull();
}

// ---- The never-track list --------------------------------------------------

NeverTrack AppRows::neverTrack() {
    auto strings = JSON::decode<std::vector<std::string>>(settings_.kv("never_track"));
    if (!strings) return NeverTrack();
    return NeverTrack(*strings);
}

void AppRows::setNeverTrack(const NeverTrack& list) {
    settings_.setKV("never_track", JSON::encode(list.entries));
}

bool AppRows::isDenied(const std::optional<std::string>& name, const std::optional<std::string>& storeId,
                       const std::optional<std::string>& bundleId, const std::optional<std::string>& slug) {
    return neverTrack().isDenied(name, storeId, bundleId, slug);
}

NeverTrack AppRows::storedNeverTrack() {
    auto strings = JSON::decode<std::vector<std::string>>(settings_.kv("never_track"));
    if (!strings) return NeverTrack();
    return NeverTrack(*strings);
}

}  // namespace stillbrook
