// Apps, folders, keywords and their local phrases.
#include <algorithm>
#include <array>
#include <stdexcept>
#include <string_view>

#include "stillbrook/db/AppChange.h"
#include "stillbrook/db/Database.h"
#include "stillbrook/db/Denylist.h"
#include "stillbrook/db/Repo.h"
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
    // Serves fields that are either given or absent: an absent one yields no column, so the stored
    // value stays. Columns filled this way can be given a new value by a change but not emptied.
    auto add = [&](std::string_view column, const auto& field) {
        if (field) columns.emplace_back(column, SQLValue(*field));
    };
    // Serves Clearable fields, where `set` says whether the column is touched and `value` what
    // goes in. A field that is set but holds no value still yields a column, which is how a change
    // empties one instead of leaving it alone.
    auto clear = [&](std::string_view column, const auto& field) {
        if (field.set) columns.emplace_back(column, SQLValue(field.value));
    };
    clear("store_id", c.storeId);
    add("name", c.name);
    clear("subtitle", c.subtitle);
    clear("developer", c.developer);
    clear("icon_url", c.iconURL);
    add("rating_count", c.ratingCount);
    clear("rating", c.rating);
    clear("category", c.category);
    clear("genre_id", c.genreId);
    // Kind and auto_check are stored as their raw texts and markets as JSON, the same forms
    // insertApp writes, so these three are converted by hand instead of going through `add`.
    if (c.kind) columns.emplace_back("kind", SQLValue(std::string(toRaw(*c.kind))));
    clear("folder_id", c.folderId);
    if (c.markets) columns.emplace_back("markets", SQLValue(JSON::encode(*c.markets)));
    add("brief", c.brief);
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
    // The callers ask for COALESCE(MAX(sort),0)+1, so an empty list starts at 1 and a list holding
    // 1, 2 and 5 continues at 6; gaps are not filled.
    return int(value.int_().value_or(0));
}

// A field left alone and a field being cleared both come out as nullopt: neither brings in a new
// text for the denylist to test.
std::optional<std::string> textOf(const Clearable<std::string>& field) {
    return field.set ? field.value : std::nullopt;
}

}  // namespace

Repo::Repo(Database& db) : db_(db) {
    // The first statement that fails ends the loop, so the ones after it are not tried, and the
    // constructor still completes.
    for (std::string_view statement : extraIndexes) {
        try {
            db_.exec(statement);
        } catch (const std::exception&) {
            break;  // like the schema's index set: a missing index only costs speed
        }
    }
}

int64_t Repo::rowCount(std::string_view table) {
    // Only names of this fixed list reach the statement.
    static constexpr std::string_view counted[] = {"apps",        "keywords",  "terms",       "checks",
                                                   "instruments", "changelog", "asc_accounts"};
    // A table name cannot be bound to a `?`, so it has to be joined into the text, and this test
    // must stay ahead of that. The match is exact, case included; counting a further table means
    // adding its name to the list.
    if (std::find(std::begin(counted), std::end(counted), table) == std::end(counted))
        throw std::invalid_argument("rowCount counts no table named " + std::string(table));
    return db_.scalar("SELECT COUNT(*) FROM " + std::string(table)).int_().value_or(0);
}

// ---- Apps ----------------------------------------------------------------

std::vector<TrackedApp> Repo::apps(std::optional<AppKind> kind) {
    // Without a kind the rows are grouped by kind first, so sort positions are compared within a
    // kind. In both forms the id settles equal sort positions and keeps the order stable.
    std::vector<Row> rows = kind ? db_.query("SELECT * FROM apps WHERE kind=? ORDER BY sort, id",
                                             {SQLValue(std::string(toRaw(*kind)))})
                                 : db_.query("SELECT * FROM apps ORDER BY kind, sort, id");
    std::vector<TrackedApp> out;
    out.reserve(rows.size());
    for (const auto& row : rows) out.push_back(TrackedApp::fromRow(row));
    return out;
}

std::optional<TrackedApp> Repo::app(int64_t id) {
    auto row = db_.one("SELECT * FROM apps WHERE id=?", {id});
    if (!row) return std::nullopt;
    return TrackedApp::fromRow(*row);
}

// An entry stored without a store id cannot be found here, since NULL equals no bound text in SQL.
std::optional<TrackedApp> Repo::app(const std::string& storeId) {
    auto row = db_.one("SELECT * FROM apps WHERE store_id=?", {storeId});
    if (!row) return std::nullopt;
    return TrackedApp::fromRow(*row);
}

int64_t Repo::insertApp(const std::string& name, const std::optional<std::string>& storeId, AppKind kind,
                        const std::vector<std::string>& markets, const std::string& brief,
                        std::optional<int64_t> folderId, const std::optional<std::string>& subtitle,
                        const std::optional<std::string>& developer,
                        const std::optional<std::string>& iconURL, int ratingCount,
                        std::optional<double> rating, const std::optional<std::string>& category,
                        const std::optional<std::string>& bundleId) {
    // A brainstorm entry's name is an idea and not an existing app's name, so it is kept out of
    // the denylist test; its store id and bundle id, if given, are still tested. The test stands
    // before the insert so that a denied app gets no row.
    std::optional<std::string> testedName;
    if (kind != AppKind::brainstorm) testedName = name;
    if (neverTrack().isDenied(testedName, storeId, bundleId, std::nullopt)) Denylist::refuse();

    // The maximum is taken over the whole table and not per kind: if the highest position of any
    // app is 7, the new one gets 8 whatever its kind.
    int sort = nextSort(db_.scalar("SELECT COALESCE(MAX(sort),0)+1 FROM apps"));
    // The fifteen values are matched to the columns by position alone, so a column added to the
    // list needs its `?` and its argument at the same place.
    return db_.run(
        "INSERT INTO "
        "apps(store_id,name,subtitle,developer,icon_url,rating_count,rating,category,kind,folder_id,"
        "markets,brief,sort,created,bundle_id)\n"
        "VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
        {storeId, name, subtitle, developer, iconURL, ratingCount, rating, category, std::string(toRaw(kind)),
         folderId, JSON::encode(markets), brief, sort, Clock::nowISO(), bundleId});
}

// Asks the same function updateApp builds its statement from, so the two agree on what counts as a
// change. Clearing a field counts as one.
bool AppChange::empty() const {
    return changedColumns(*this).empty();
}

void Repo::updateApp(int64_t id, const AppChange& change) {
    const auto columns = changedColumns(change);
    // An UPDATE with nothing after SET is not valid SQL, so an empty change ends here, before the
    // denylist is read.
    if (columns.empty()) return;

    // This copy is only for the denylist test. Resetting it below does not touch `columns`, so a
    // brainstorm entry's new name is still written. If no app has the id, the name stays in the
    // test.
    auto name = change.name;
    if (name) {
        // The stored kind decides: a brainstorm entry's name is no app's name.
        auto stored = app(id);
        if (stored && stored->kind == AppKind::brainstorm) name.reset();
    }
    NeverTrack list = neverTrack();
    // Two calls are needed because the bundle id and the Play package go into the same argument of
    // isDenied, and one change may carry both.
    if (list.isDenied(name, textOf(change.storeId), textOf(change.bundleId), std::nullopt) ||
        list.isDenied(std::nullopt, std::nullopt, textOf(change.playPackage), std::nullopt)) {
        Denylist::refuse();
    }

    std::string sql = "UPDATE apps SET ";
    SQLArguments args;
    // Text and arguments grow in the same pass, so the nth `?` belongs to the nth column. A change
    // of name and brief gives "UPDATE apps SET name=?,brief=? WHERE id=?" with three arguments;
    // the id must be pushed last because its `?` comes last.
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i) sql += ",";
        sql += std::string(columns[i].first) + "=?";
        args.push_back(columns[i].second);
    }
    sql += " WHERE id=?";
    args.push_back(id);
    db_.run(sql, args);
}

void Repo::deleteApp(int64_t id) {
    // Work still running for the app (in this process or another) is asked
    // to stop in the same commit: it stops at its next look at the row
    // instead of going on for an app that is gone.
    db_.transaction([&] {
        db_.run("UPDATE jobs SET stop_requested=1 WHERE app_id=? AND status IN ('queued','running')", {id});
        db_.run("DELETE FROM apps WHERE id=?", {id});
    });
}

// Opens a gap in the order for an app to be placed in: with positions 1, 2 and 3, a call with 2
// leaves 1, 3 and 4. Apps of every kind are moved, as they share one numbering.
void Repo::shiftAppsFrom(int sort) {
    db_.run("UPDATE apps SET sort=sort+1 WHERE sort>=?", {sort});
}

// No matching app gives 0; nullopt means the count itself could not be read as an integer.
std::optional<int64_t> Repo::appCountWithRevenueCatKey(const std::string& projectId) {
    return db_.scalar("SELECT COUNT(*) FROM apps WHERE revenuecat_key=?", {projectId}).int_();
}

// ---- Folders ---------------------------------------------------------------

std::vector<Folder> Repo::folders() {
    std::vector<Folder> out;
    for (const auto& row : db_.query("SELECT * FROM folders ORDER BY kind, sort, id")) {
        Folder folder;
        folder.id = row.int_("id").value_or(0);
        folder.name = row.str("name").value_or("");
        // A kind that is missing or not recognised falls back to `mine`, so the folder still shows
        // up in the list instead of being dropped.
        folder.kind = fromRaw<AppKind>(row.str("kind").value_or("")).value_or(AppKind::mine);
        folder.sort = int(row.int_("sort").value_or(0));
        out.push_back(std::move(folder));
    }
    return out;
}

int64_t Repo::createFolder(const std::string& name, AppKind kind) {
    int sort = nextSort(db_.scalar("SELECT COALESCE(MAX(sort),0)+1 FROM folders"));
    return db_.run("INSERT INTO folders(name,kind,sort) VALUES(?,?,?)",
                   {name, std::string(toRaw(kind)), sort});
}

void Repo::renameFolder(int64_t id, const std::string& name) {
    db_.run("UPDATE folders SET name=? WHERE id=?", {name, id});
}

void Repo::deleteFolder(int64_t id) {
    db_.run("DELETE FROM folders WHERE id=?", {id});
}

bool Repo::hasFolder(int64_t id) {
    // The selected constant 1 is not null, so a null answer can only mean that no row matched.
    return !db_.scalar("SELECT 1 FROM folders WHERE id=?", {id}).isNull();
}

// ---- Keywords --------------------------------------------------------------

std::vector<Keyword> Repo::keywords(int64_t app, bool includeHidden) {
    std::string sql = "SELECT * FROM keywords WHERE app_id=? ";
    if (!includeHidden) sql += "AND hidden=0";
    // In SQLite the comparison yields 1 or 0, so DESC puts the listing section ahead of all
    // others. The leading space keeps ORDER BY apart from "hidden=0" when that condition was
    // added.
    sql += " ORDER BY section='listing' DESC, sort, id";
    std::vector<Keyword> out;
    for (const auto& row : db_.query(sql, {app})) out.push_back(Keyword::fromRow(row));
    return out;
}

std::vector<int64_t> Repo::visibleKeywordIds(int64_t app) {
    std::vector<int64_t> out;
    // Ordered by id, unlike keywords(), which follows the section and the sort position.
    db_.each("SELECT id FROM keywords WHERE app_id=? AND hidden=0 ORDER BY id", {app},
             [&out](Row&& row) { out.push_back(row.int_("id").value_or(0)); });
    return out;
}

std::optional<Keyword> Repo::keyword(int64_t id) {
    auto row = db_.one("SELECT * FROM keywords WHERE id=?", {id});
    if (!row) return std::nullopt;
    return Keyword::fromRow(*row);
}

int64_t Repo::addKeyword(int64_t app, const std::string& label, const std::string& scope,
                         const std::string& section, const std::optional<std::string>& why) {
    const std::string normalised = Keyword::storedLabel(label);
    // The lookup and the insert share one write transaction, so no other
    // writer adds the phrase in between; the unique key on the app and the
    // folded label makes the insert do nothing should a row be there all the
    // same, and either way the phrase's one row answers.
    return db_.transaction([&]() -> int64_t {
        // An existing row is answered as it stands: the scope, section and reason passed in are
        // not written to it.
        if (auto existing = keywordWithLabel(app, normalised)) return *existing;
        // Positions are numbered per app here, so each app's first keyword gets 1.
        int sort = nextSort(db_.scalar("SELECT COALESCE(MAX(sort),0)+1 FROM keywords WHERE app_id=?", {app}));
        db_.run(
            "INSERT INTO keywords(app_id,label,scope,section,why,created,sort) VALUES(?,?,?,?,?,?,?) "
            "ON CONFLICT DO NOTHING",
            {app, normalised, scope, section, why, Clock::nowISO(), sort});
        // The id is looked up again because an insert that did nothing has no new row id to give.
        // ON CONFLICT names no key, so it passes over any uniqueness conflict, and the phrase may
        // then still be missing.
        if (auto stored = keywordWithLabel(app, normalised)) return *stored;
        throw DBError("The keyword \u201C" + normalised +
                      "\u201D could be neither stored nor found, so nothing was added.");
    });
}

void Repo::updateKeyword(int64_t id, const std::optional<std::string>& label, std::optional<bool> hidden,
                         const std::optional<std::string>& section, const std::optional<std::string>& scope) {
    // The fields are written one statement after another, and a failing one
    // leaves those before it done. A new label is tested against the app's
    // other keywords in the transaction that writes it: the unique key would
    // refuse it anyway, in SQLite's words.
    if (label) {
        const std::string normalised = Keyword::storedLabel(*label);
        db_.transaction([&] {
            // `k` is the keyword being changed and `o` another one of the same app. Leaving out
            // the keyword's own row lets it be given the label it already has.
            if (db_.one("SELECT 1 FROM keywords k JOIN keywords o ON o.app_id=k.app_id AND o.id<>k.id "
                        "WHERE k.id=? AND lower(o.label)=?",
                        {id, normalised}))
                throw RefusalError("\u201C" + normalised +
                                   "\u201D is already a keyword of this app. Nothing was changed.");
            db_.run("UPDATE keywords SET label=? WHERE id=?", {normalised, id});
        });
    }
    // This tests whether a value was given, not whether it is true: `false` passes and makes the
    // keyword visible again. The label is handled before these writes, so a refused label leaves
    // the other fields unchanged too.
    if (hidden) db_.run("UPDATE keywords SET hidden=? WHERE id=?", {*hidden, id});
    if (section) db_.run("UPDATE keywords SET section=? WHERE id=?", {*section, id});
    if (scope) db_.run("UPDATE keywords SET scope=? WHERE id=?", {*scope, id});
}

void Repo::removeKeyword(int64_t id) {
    db_.run("DELETE FROM keywords WHERE id=?", {id});
}

// ---- Local phrases ---------------------------------------------------------

void Repo::setTerm(int64_t keyword, const std::string& storefront, const std::string& text,
                   const std::string& source, const std::optional<std::string>& note) {
    // A phrase with nothing one can see in it (none, blanks, invisible
    // characters) is no phrase: the market searches the keyword's label again.
    auto phrase = TextTools::phrase(text);
    if (!phrase) {
        // The row is deleted and not blanked, because phrase() takes any stored text as the answer
        // and would return an empty one.
        db_.run("DELETE FROM terms WHERE keyword_id=? AND storefront=?", {keyword, storefront});
        return;
    }
    const std::string normalised = std::move(*phrase);
    // A keyword has one row per storefront, so a second call replaces the first. All three fields
    // are overwritten: leaving out the note removes an earlier note.
    db_.run(
        "INSERT INTO terms(keyword_id,storefront,text,source,note) VALUES(?,?,?,?,?)\n"
        "ON CONFLICT(keyword_id,storefront) DO UPDATE SET text=excluded.text, source=excluded.source, "
        "note=excluded.note",
        {keyword, storefront, normalised, source, note});
}

namespace {

// Rows missing the storefront or the value are left out, so a storefront absent from the map has
// nothing readable stored. `valueColumn` must be one of the columns the query selects.
std::map<std::string, std::string> columnMap(const std::vector<Row>& rows, std::string_view valueColumn) {
    std::map<std::string, std::string> out;
    for (const auto& row : rows) {
        auto storefront = row.str("storefront");
        auto value = row.str(valueColumn);
        if (storefront && value) out[*storefront] = *value;
    }
    return out;
}

}  // namespace

std::map<std::string, std::string> Repo::terms(int64_t keyword) {
    return columnMap(db_.query("SELECT storefront,text FROM terms WHERE keyword_id=?", {keyword}), "text");
}

std::map<std::string, std::string> Repo::termSources(int64_t keyword) {
    return columnMap(db_.query("SELECT storefront,source FROM terms WHERE keyword_id=?", {keyword}),
                     "source");
}

std::map<int64_t, std::map<std::string, std::string>> Repo::termsForApp(int64_t app) {
    // One query serves all keywords of the app, hidden ones included. A keyword without local
    // phrases has no entry, so look it up with find instead of expecting every id.
    std::map<int64_t, std::map<std::string, std::string>> out;
    auto rows = db_.query(
        "SELECT t.keyword_id, t.storefront, t.text FROM terms t JOIN keywords k ON k.id=t.keyword_id "
        "WHERE k.app_id=?",
        {app});
    for (const auto& row : rows) {
        auto keywordId = row.int_("keyword_id");
        auto storefront = row.str("storefront");
        if (!keywordId || !storefront) continue;
        out[*keywordId][*storefront] = row.str("text").value_or("");
    }
    return out;
}

std::vector<std::string> Repo::termTextsForApp(int64_t app) {
    // The texts come in no set order and may repeat, and the "-" markers that phrase() understands
    // are among them.
    std::vector<std::string> out;
    for (const auto& row : db_.query(
             "SELECT t.text FROM terms t JOIN keywords k ON k.id=t.keyword_id WHERE k.app_id=?", {app})) {
        if (auto text = row.str("text")) out.push_back(std::move(*text));
    }
    return out;
}

std::optional<std::string> Repo::phrase(const Keyword& keyword, const std::string& storefront,
                                        const std::map<std::string, std::string>* terms) {
    // Phrases that cannot be read are no answer: the label in their place
    // would search, and store readings for, a phrase the keyword may not have.
    std::map<std::string, std::string> read;
    // A null pointer means the caller has no phrases at hand, so they are read here. `read` is
    // declared outside this block because `terms` points to it until the lookup below is done.
    if (!terms) {
        read = this->terms(keyword.id);
        terms = &read;
    }
    // A stored phrase comes before every other rule, even for a storefront Markets does not know.
    // The text "-" marks a storefront where the keyword is not searched at all, and it overrides
    // the scope "all" too.
    if (auto it = terms->find(storefront); it != terms->end()) {
        if (it->second == "-") return std::nullopt;
        return it->second;
    }
    const Storefront* front = Markets::find(storefront);
    if (!front) return std::nullopt;
    // With nothing stored, the scope decides. "local" searches only where a phrase is stored,
    // "all" uses the label in every known storefront, and any other scope uses it in English ones.
    // So the label "tide chart" with scope "all" is searched as it is in a non-English storefront,
    // unless a phrase or "-" is stored there.
    if (keyword.scope == "local") return std::nullopt;
    if (front->isEnglish() || keyword.scope == "all") return keyword.label;
    return std::nullopt;
}

std::optional<std::string> Repo::phrase(const Keyword& keyword, const std::string& storefront,
                                        const std::optional<std::map<std::string, std::string>>& terms) {
    // An absent map and an empty one differ: the absent one makes the other overload read the
    // database, while the empty one says there are no local phrases and goes straight to the scope
    // rules.
    return phrase(keyword, storefront, terms ? &*terms : nullptr);
}

}  // namespace stillbrook
