#pragma once
// The query layer: every ordinary read and write of the database, typed.
// One Repo per Database, shared by all threads of the process. Every value is
// bound; statement texts vary only by placeholder lists and by column names
// taken from fixed lists.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "stillbrook/db/AppChange.h"
#include "stillbrook/db/StoredRecords.h"
#include "stillbrook/model/Enums.h"
#include "stillbrook/values/Row.h"
#include "stillbrook/values/SQLValue.h"

namespace stillbrook {

class Database;
struct TrackedApp;
struct Folder;
struct Keyword;
struct CheckRecord;
struct Listing;
struct Job;
struct CellRunParams;
struct JobDetail;
struct ChatMessage;
struct ProposedAction;
struct ChangeEntry;
struct ProbeReading;
struct Audit;
struct WrenlowSettings;
struct NeverTrack;

class Repo {
public:
    // The records of StoredRecords.h, by their older names.
    using ASCAccount = stillbrook::ASCAccount;
    using InstrumentReading = stillbrook::InstrumentReading;

    // Newest readings of many terms, keyed by storefront + "|" + term.
    struct InstrumentsLatest {
        std::map<std::string, InstrumentReading> latest;
        std::map<std::string, std::set<std::string>> days;
    };

    // The newest weekly Apple Ads chart of a storefront and genre: its day and
    // the lowest popularity on it.
    struct ChartWeek {
        std::string week;
        int floor = 0;

        bool operator==(const ChartWeek&) const = default;
    };

    // Indexes of the query layer beyond the schema's own set, created (when
    // missing) as the query layer is made; a failure only costs speed.
    // checks_day holds a keyword's readings of one store day by day, the
    // markets of one day side by side: the readings of a keyword's newest day
    // (or of its newest day before a given one) are one short range however
    // many days are kept. A cell's own newest reading comes from the schema's
    // unique index, so the older checks_latest (the same columns in another
    // order) only cost every write and goes.
    static constexpr std::string_view extraIndexes[] = {
        "DROP INDEX IF EXISTS checks_latest",
        "CREATE INDEX IF NOT EXISTS checks_day ON checks(keyword_id, store, day, storefront, results_seen, "
        "rank)"};

    explicit Repo(Database& db);
    Repo(const Repo&) = delete;
    Repo& operator=(const Repo&) = delete;

    Database& db() const { return db_; }

    // ---- Apps, folders, keywords, terms ---------------------------------

    std::vector<TrackedApp> apps(std::optional<AppKind> kind = std::nullopt);
    std::optional<TrackedApp> app(int64_t id);
    std::optional<TrackedApp> app(const std::string& storeId);  // app(storeId:)
    // Refuses an app on the Never-track list with RefusalError(Denylist::refusal).
    int64_t insertApp(const std::string& name, const std::optional<std::string>& storeId, AppKind kind,
                      const std::vector<std::string>& markets, const std::string& brief,
                      std::optional<int64_t> folderId = std::nullopt,
                      const std::optional<std::string>& subtitle = std::nullopt,
                      const std::optional<std::string>& developer = std::nullopt,
                      const std::optional<std::string>& iconURL = std::nullopt, int ratingCount = 0,
                      std::optional<double> rating = std::nullopt,
                      const std::optional<std::string>& category = std::nullopt,
                      const std::optional<std::string>& bundleId = std::nullopt);
    // Writes the fields the change sets, in one statement; RefusalError when
    // a name, store id, bundle id or package it sets is on the never-track list.
    void updateApp(int64_t id, const AppChange& change);
    // Moves every app from that sort place on one place down.
    void shiftAppsFrom(int sort);
    // Removes the app with everything of it, and in the same commit asks its
    // queued and running jobs to stop.
    void deleteApp(int64_t id);
    // How many apps name the RevenueCat project (COUNT as read).
    std::optional<int64_t> appCountWithRevenueCatKey(const std::string& projectId);

    std::vector<Folder> folders();
    int64_t createFolder(const std::string& name, AppKind kind);
    // Both throw MissingRowError when there is no such folder.
    void renameFolder(int64_t id, const std::string& name);
    void deleteFolder(int64_t id);
    bool hasFolder(int64_t id);

    std::vector<Keyword> keywords(int64_t app, bool includeHidden);
    std::optional<Keyword> keyword(int64_t id);
    // The ids of the app's keywords that are not hidden, in id order.
    std::vector<int64_t> visibleKeywordIds(int64_t app);
    // The id of the app's keyword of that label (normalised, compared without
    // ASCII letter case), added last when the app has none: one row per
    // phrase, however many writers add it at once. The row already there
    // keeps its scope, section and reason.
    int64_t addKeyword(int64_t app, const std::string& label, const std::string& scope = "all",
                       const std::string& section = "idea",
                       const std::optional<std::string>& why = std::nullopt);
    // The given fields, one statement each in the order of the arguments; the
    // first that fails stops the rest and leaves the earlier ones done. A
    // label another keyword of the app already has is refused (RefusalError)
    // before anything is written.
    void updateKeyword(int64_t id, const std::optional<std::string>& label = std::nullopt,
                       std::optional<bool> hidden = std::nullopt,
                       const std::optional<std::string>& section = std::nullopt,
                       const std::optional<std::string>& scope = std::nullopt);
    void removeKeyword(int64_t id);

    void setTerm(int64_t keyword, const std::string& storefront, const std::string& text,
                 const std::string& source, const std::optional<std::string>& note = std::nullopt);
    std::map<std::string, std::string> terms(int64_t keyword);
    std::map<std::string, std::string> termSources(int64_t keyword);
    std::map<int64_t, std::map<std::string, std::string>> termsForApp(int64_t app);
    // Every local phrase of the app's keywords, in no set order.
    std::vector<std::string> termTextsForApp(int64_t app);
    // The text a check searches for; nothing when the keyword is not searched
    // in that storefront. Without `terms` the keyword's local phrases are
    // read, and a failed read throws DBError.
    std::optional<std::string> phrase(const Keyword& keyword, const std::string& storefront,
                                      const std::map<std::string, std::string>* terms = nullptr);
    std::optional<std::string> phrase(const Keyword& keyword, const std::string& storefront,
                                      const std::optional<std::map<std::string, std::string>>& terms);

    // ---- Checks and outside readings ---------------------------------------

    // Upsert on keyword, storefront, store and day; replaces every value.
    void saveCheck(const CheckRecord& check, const std::string& source);
    std::map<int64_t, std::map<std::string, CheckRecord>> latestChecks(int64_t app, const std::string& store);
    // The same readings one at a time, in no set order, for readers that keep
    // only a little of each; with `keywords` only those keywords' readings.
    void eachLatestCheck(int64_t app, const std::string& store,
                         const std::function<void(CheckRecord&&)>& visit,
                         const std::optional<std::vector<int64_t>>& keywords = std::nullopt);
    std::optional<CheckRecord> previousCheck(int64_t keyword, const std::string& storefront,
                                             const std::string& before, const std::string& store);
    std::vector<CheckRecord> history(int64_t keyword, const std::optional<std::string>& storefront,
                                     const std::string& store);
    std::vector<CheckRecord> historyForApp(int64_t app, const std::string& store, bool topApps);
    // The columns of a reading from `checks` aliased as c, for CheckRecord::fromRow;
    // without top apps the largest column stays unread.
    static std::string_view checkColumns(bool topApps);

    // Every reading of the app's keywords in one store, by day, handed to the
    // visitor as it is read (history charts and exports keep what they need).
    void eachHistoryForApp(int64_t app, const std::string& store, bool topApps,
                           const std::function<void(CheckRecord&&)>& visit);
    // For each reading given, the latest reading of the same keyword,
    // storefront and store on an earlier day (none when there is none), in the
    // order given; one query whatever the number of readings. `topApps`
    // false leaves their top apps unread (empty).
    std::vector<std::optional<CheckRecord>> previousChecks(const std::vector<CheckRecord>& after,
                                                           const std::string& store, bool topApps = true);

    // The readings that checks (not imports) made of the app's keywords in
    // one store at or after a moment (checked_at, ISO text), in no set order.
    std::vector<CheckRecord> checkedSince(int64_t app, const std::string& store, const std::string& since,
                                          bool topApps);
    // The keyword and storefront of each of those readings.
    void eachCellCheckedSince(
        int64_t app, const std::string& store, const std::string& since,
        const std::function<void(int64_t keyword, const std::string& storefront)>& visit);
    // The cell's reading of the day when a check (not an import) wrote it.
    std::optional<CheckRecord> checkOfDay(int64_t keyword, const std::string& storefront,
                                          const std::string& store, const std::string& day);
    // The newest checked_at of the app's readings made by checks, and the
    // newest day of any of its readings; null when there is none.
    SQLValue lastCheckTime(int64_t app);
    SQLValue lastReadingDay(int64_t app);
    // The stored top apps (JSON text) of every Google Play reading from the
    // day on, in no set order.
    void eachPlayTopApps(const std::string& fromDay, const std::function<void(std::string&& topApps)>& visit);

    // ---- Report reads (RepoChecks.cpp) --------------------------------------
    // Rows as read, each holding the checks columns of one reading: the
    // report maps them above.

    // For each visible keyword of the app (kw_kid), its App Store readings of
    // its newest App Store day; one row with a null id for a keyword without
    // any.
    void eachNewestDayReading(int64_t app, const std::function<void(Row&&)>& visit);
    // For each visible keyword (kw_kid), id, storefront, rank and
    // results_seen of its readings in the store on its newest day on or
    // before `since`; one row with a null id for a keyword without any.
    void eachSinceDayReading(int64_t app, const std::string& store, const std::string& since,
                             const std::function<void(Row&&)>& visit);
    // For each cell of the JSON list [[keyword, storefront], ...]
    // (cell_kid, cell_sf): its newest App Store reading (checks columns, id
    // null when none) and its newest counted reading of the store on or
    // before `since` (since_id, since_rank).
    void eachCellNewestAndSince(const std::string& cells, const std::string& store, const std::string& since,
                                const std::function<void(Row&&)>& visit);

    // ---- Board reads (RepoBoard.cpp) ----------------------------------------
    // The board reads what it shows: for every keyword of the app (hidden ones
    // only when asked) in every one of the markets given. Each cell is answered
    // from the unique index without visiting older rows, so the cost grows with
    // keywords times markets and never with the days kept.

    // The day and rank of one reading.
    struct RecentRank {
        std::string day;
        std::optional<int> rank;

        bool operator==(const RecentRank&) const = default;
    };
    // The newest reading of each cell, top apps included; without
    // `withTopApps` a reading keeps its top apps only when it has no ratings
    // proxy (the board then works the proxy out from them). With `keywords`
    // only the cells of those keywords are read.
    std::map<int64_t, std::map<std::string, CheckRecord>> latestInMarkets(
        int64_t app, const std::string& store, const std::vector<std::string>& markets, bool includeHidden,
        bool withTopApps = true, const std::optional<std::vector<int64_t>>& keywords = std::nullopt);
    // The last `perCell` readings of each cell, in no set order: sorting the
    // whole result cost more than reading it. With `keywords` only the cells
    // of those keywords are read.
    void recentRanks(
        int64_t app, const std::string& store, const std::vector<std::string>& markets, bool includeHidden,
        int perCell,
        const std::function<void(int64_t keyword, const std::string& storefront, RecentRank&&)>& visit,
        const std::optional<std::vector<int64_t>>& keywords = std::nullopt);
    // The cells of the board (narrowed to `keywords` when given) whose
    // reading of `day` was stored at or after the moment `since`, with that
    // moment: what a run read since. Each cell is one lookup in the unique
    // index, whatever the days kept.
    struct StoredCell {
        int64_t keyword = 0;
        std::string storefront;
        std::string checkedAt;

        bool operator==(const StoredCell&) const = default;
    };
    std::vector<StoredCell> cellsStoredSince(int64_t app, const std::string& store,
                                             const std::vector<std::string>& markets, bool includeHidden,
                                             const std::optional<std::vector<int64_t>>& keywords,
                                             const std::string& day, const std::string& since);
    // Storefronts in which at least one keyword of the app has a real phrase.
    std::set<std::string> phrasedStorefronts(int64_t app);

    // None when the source has no reading young enough. A failed read throws
    // DBError (as do the chart reads below): a reading scored without a
    // source must never be stored as if the source had nothing.
    std::optional<InstrumentReading> instrument(const std::string& term, const std::string& storefront,
                                                const std::string& source, int maxAgeDays);
    InstrumentsLatest instrumentsLatest(const std::set<std::string>& terms,
                                        const std::set<std::string>& storefronts, const std::string& source,
                                        int maxAgeDays);
    void saveInstrument(const std::string& term, const std::string& storefront, const std::string& source,
                        const std::string& day, std::optional<int> popularity, std::optional<int> difficulty,
                        const std::optional<std::string>& extra);
    int instrumentCount(const std::string& source);
    std::vector<std::pair<std::string, std::optional<int>>> instrumentHistory(const std::string& term,
                                                                              const std::string& storefront,
                                                                              const std::string& source);

    // The newest day of the storefront's Apple Ads readings; none without any.
    std::optional<std::string> newestAppleAdsDay(const std::string& storefront);
    // term and popularity (the highest of the term) of the storefront's Apple
    // Ads readings of that day, lowest popularity first, then by term.
    std::vector<Row> appleAdsPopularitiesOfDay(const std::string& storefront, const std::string& day);
    // term and popularity of each term's newest Astro reading in the
    // storefront, lowest popularity first, then by term.
    std::vector<Row> newestAstroPopularities(const std::string& storefront);

    std::optional<ChartWeek> appleChart(const std::string& storefront, const std::string& genre);
    std::optional<int> appleChartFloor(const std::string& term, const std::string& storefront,
                                       const std::optional<std::string>& genre);
    bool hasAppleChart(const std::string& storefront);
    // Number of remembered chart answers (diagnostics and tests).
    std::size_t chartMemoCount() const;

    // ---- Jobs -------------------------------------------------------------

    int64_t createJob(std::optional<int64_t> app, const std::string& kind, int total,
                      const std::optional<std::string>& message = std::nullopt,
                      const CellRunParams* params = nullptr);
    int64_t createJob(std::optional<int64_t> app, const std::string& kind, int total,
                      const std::optional<std::string>& message, const std::optional<CellRunParams>& params);
    // Writes each given field; every write is tried, and the first failure is
    // thrown after the others.
    void updateJob(int64_t id, std::optional<int> progress = std::nullopt,
                   std::optional<int> total = std::nullopt,
                   const std::optional<std::string>& message = std::nullopt,
                   const std::optional<std::string>& status = std::nullopt);
    // One field of the row, in a statement of its own (no transaction).
    void setJobProgress(int64_t id, int progress);
    void setJobTotal(int64_t id, int total);
    void setJobMessage(int64_t id, const std::string& message);
    void setJobDetail(int64_t id, const JobDetail& detail);
    std::optional<Job> job(int64_t id);
    std::vector<Job> jobs(std::optional<int64_t> app, bool active, int limit);
    int requestStop(std::optional<int64_t> app = std::nullopt,
                    const std::optional<std::string>& kind = std::nullopt);
    // Whether the job's row asks it to stop (false when there is no row).
    // Throws database errors.
    bool stopRequested(int64_t id);
    // Asks the one job to stop when it is still queued or running.
    void requestJobStop(int64_t id);
    // The app's queued and running check jobs, newest first.
    std::vector<Job> activeCheckJobs(int64_t app);
    // The app's newest check run with its cells (of any status); a check of
    // chosen keywords is no run and is passed over.
    std::optional<Job> newestCheckRun(int64_t app);
    // The app's newest job of kind check of any sort: a run, a check of
    // chosen keywords or an index read.
    std::optional<Job> newestCheckJob(int64_t app);
    // The app's newest check run when it can be resumed; a check of chosen
    // keywords is no run and is passed over.
    std::optional<Job> resumableJob(int64_t app, const std::optional<std::string>& store, int days);
    // A condition on a jobs row: it is not a check of chosen keywords (a
    // keyword just added), which runs beside the app's runs and never stands
    // for one.
    static constexpr const char* notKeywordCheck =
        "CASE WHEN json_valid(params) THEN json_extract(params,'$.keywordIds') IS NULL ELSE 1 END";
    // Marks active jobs of vanished processes failed ("Interrupted (...)"); a
    // job of a process that still runs is never touched. A row with the
    // caller's own process id is reaped too when its start stamp is another
    // process's.
    void reapOrphanJobs();
    // Whether the job's row was written by this very process: its process id
    // and that process's start stamp are this process's. A run that another
    // process started, or one left by an earlier process that had the same
    // id, is not. Throws database errors.
    bool jobOfThisProcess(int64_t id);

    // ---- Listings, audits, chat, change log, funnel, probes, accounts ------

    std::map<std::string, Listing> listings(int64_t app);
    void saveListing(int64_t app, const Listing& listing);
    // Replaces every listing read from the store with these, in one commit.
    void replaceStoreListings(int64_t app, const std::vector<Listing>& listings);

    void saveAudit(int64_t app, const Audit& audit);
    // A stored audit that does not decode reads as a new one, after a WARN
    // line and a copy of its text under unreadableAuditKey (kept there until
    // the owner deals with it).
    Audit audit(int64_t app);
    static std::string unreadableAuditKey(int64_t app);
    // Reads, lets the body change and stores the audit in one immediate
    // transaction; nothing is stored when the body throws.
    template <class Body>
    auto updateAudit(int64_t app, Body&& body) -> std::invoke_result_t<Body&, Audit&>;
    void clearAudit(int64_t app);

    int64_t addChat(int64_t app, const std::string& scope, const std::string& role, const std::string& text,
                    const std::vector<ProposedAction>& actions);
    std::vector<ChatMessage> chat(int64_t app, const std::optional<std::string>& scope = std::nullopt);
    void updateChatActions(int64_t id, const std::vector<ProposedAction>& actions);
    void clearChat(int64_t app);

    int64_t logChange(int64_t app, const std::string& date, const std::string& store,
                      const std::optional<std::string>& locale, const std::string& field,
                      const std::optional<std::string>& old, const std::optional<std::string>& new_,
                      const std::string& source, std::optional<int64_t> experimentId = std::nullopt,
                      bool heldOut = false, const std::optional<std::string>& cells = std::nullopt);
    std::vector<ChangeEntry> changes(int64_t app);
    std::vector<ChangeEntry> allChanges();
    void setVerdict(int64_t change, const std::string& verdict, const std::string& reason);
    void clearVerdict(int64_t change);
    // A held-out experiment; its id. `treated` and `control` are JSON lists
    // of locales.
    int64_t addExperiment(int64_t app, const std::string& created, const std::string& hypothesis,
                          const std::string& seed, const std::string& treated, const std::string& control);

    void saveFunnel(int64_t app, const std::string& date, const std::string& territory,
                    const std::string& source, int64_t impressions, int64_t pageViews,
                    int64_t pageViewsAfterImpression, int64_t downloads);
    // The date, territory and downloads of the app's App Store search rows.
    std::vector<Row> searchFunnelDownloads(int64_t app);
    // The newest funnel date of the app; none without rows.
    std::optional<std::string> latestFunnelDay(int64_t app);
    // Per source_type from the date on (in one territory when given), the sums
    // i, p, pa and d of impressions, page views, page views after an
    // impression and downloads, most impressions first.
    std::vector<Row> funnelTotalsBySource(int64_t app, const std::string& from,
                                          const std::optional<std::string>& territory);
    // How many funnel source rows the app has (COUNT as read).
    std::optional<int64_t> funnelSourceCount(int64_t app);
    std::vector<ProbeReading> probes(int64_t app);
    void saveProbe(int64_t app, const ProbeReading& reading);
    // The app's probe plan as stored (JSON text), one per app.
    void saveProbePlan(int64_t app, const std::string& data, const std::string& created);
    std::optional<std::string> probePlanData(int64_t app);

    std::vector<ASCAccount> ascAccounts();
    int64_t addASCAccount(const std::string& name, const std::string& issuerId, const std::string& keyId);
    // Removes the one account; an id that matches none removes nothing.
    void removeASCAccount(int64_t id);
    // Removes every account: only on this explicit call.
    void removeAllASCAccounts();

    // ---- Revenue by market (RepoRevenue.cpp) ---------------------------------

    // One market of a stored revenue reading.
    struct RevenueMarket {
        std::string storefront;
        double revenue = 0;
        std::optional<double> transactions;

        bool operator==(const RevenueMarket&) const = default;
    };
    // Each stored market of the app: its storefront (empty when unreadable)
    // and revenue (none when unreadable), in no set order.
    void eachRevenue(
        int64_t app,
        const std::function<void(std::string&& storefront, std::optional<double> revenue)>& visit);
    // Replaces the app's stored reading with these markets, in one commit.
    void replaceRevenue(int64_t app, const std::vector<RevenueMarket>& markets, const std::string& currency,
                        const std::optional<std::string>& periodStart,
                        const std::optional<std::string>& periodEnd, const std::string& fetched);

    // ---- Settings and the never-track list -----------------------------------

    // The stored value; none when the key is not stored. A failed read throws.
    std::optional<std::string> kv(const std::string& key);
    void setKV(const std::string& key, const std::optional<std::string>& value);
    // The stored settings record, the defaults when none is stored yet. A
    // failed read throws DBError; a stored record that does not read throws
    // SettingsDamaged (a DBError whose sentence is about the settings).
    WrenlowSettings settings();
    // For what only shows a setting or takes one as a default (a board's
    // threshold, the provider a status names, the markets of a new app, the
    // frequency of automatic checks): the stored record, or the defaults in
    // place of a damaged one, which stays as it is. The damage is logged and
    // kept for takeSettingsNotice once until a read works again. Other
    // failures of the read throw as in settings().
    WrenlowSettings settingsOrDefaults();
    // The sentence that the stored settings could not be read and the
    // defaults stood in, once after settingsOrDefaults met a damaged record;
    // none otherwise. Whoever answers a user or an agent says it there.
    std::optional<std::string> takeSettingsNotice();
    // Writes the record; keys this build does not know (a newer build's)
    // stay as stored. A change of some fields goes through updateSettings,
    // so that it keeps what another process stored meanwhile.
    void saveSettings(const WrenlowSettings& settings);
    // Applies the change to the record stored at this moment and stores the
    // result, in one immediate transaction; the stored result. The stored
    // record's keys this build does not know stay as they are. Nothing is
    // written when the read fails or the change throws.
    WrenlowSettings updateSettings(const std::function<void(WrenlowSettings&)>& change);

    // A failed read throws, so that no list is taken for empty.
    NeverTrack neverTrack();
    void setNeverTrack(const NeverTrack& list);
    bool isDenied(const std::optional<std::string>& name, const std::optional<std::string>& storeId,
                  const std::optional<std::string>& bundleId, const std::optional<std::string>& slug);

    // ---- Diagnostics -----------------------------------------------------------

    // The number of rows of one of the tables a diagnostics report counts
    // (apps, keywords, terms, checks, instruments, changelog, asc_accounts).
    // Throws DBError when the count cannot be read, std::invalid_argument for
    // any other name.
    int64_t rowCount(std::string_view table);

    // ---- Request pacing (RepoPace.cpp) -----------------------------------------
    // The pace table is shared by every process that asks the same host. Its
    // one user holds only the Database, so these take it directly.

    // A host's next free moment (seconds) and its window text ("start:count").
    struct PaceSlot {
        std::optional<double> nextAt;
        std::optional<std::string> window;

        bool operator==(const PaceSlot&) const = default;
    };
    static std::optional<PaceSlot> paceSlot(Database& db, const std::string& host);
    static void savePaceSlot(Database& db, const std::string& host, double nextAt,
                             const std::optional<std::string>& window);

private:
    void updateAuditWith(int64_t app, const std::function<void(Audit&)>& body);
    std::optional<ChartWeek> readAppleChart(const std::string& storefront, const std::string& genre);
    void setJobStatus(int64_t id, const std::string& status);

    Database& db_;
    // A damaged settings record met by settingsOrDefaults: logged once, and
    // its notice not yet taken.
    std::atomic<bool> settingsDamageMet_{false};
    std::atomic<bool> settingsNoticeDue_{false};
    mutable std::mutex chartLock_;
    std::map<std::string, std::optional<ChartWeek>> chartMemo_;

    // ---- Funnel reports, the imports' keyword lookups, the never-track list
    // as stored and reshaping a demo database (RepoFunnel.cpp,
    // RepoImportKeywords.cpp, RepoNeverTrack.cpp, RepoSeed.cpp) ----
public:
    // One funnel row of a report: its key and counts, as they are written.
    struct FunnelCounts {
        std::string date;
        std::string territory;
        std::string source;
        int64_t impressions = 0;
        int64_t pageViews = 0;
        int64_t pageViewsAfterImpression = 0;
        int64_t downloads = 0;

        bool operator==(const FunnelCounts&) const = default;
    };
    // The columns a report fills: discovery the views, installs the downloads.
    enum class FunnelColumns { discovery, installs };
    struct FunnelDaysWritten {
        int64_t rows = 0;     // funnel rows written
        int64_t skipped = 0;  // days left alone: a newer instance wrote them

        bool operator==(const FunnelDaysWritten&) const = default;
    };
    // Replaces the report's columns of each day (keyed by date; an empty date
    // is passed over) with the rows given, unless funnel_src says a report
    // processed after `processed` wrote that day, then stamps the day, drops
    // the app's rows left without numbers, all in one immediate transaction.
    FunnelDaysWritten replaceFunnelDays(int64_t app, FunnelColumns columns, const std::string& report,
                                        const std::string& processed,
                                        const std::map<std::string, std::vector<FunnelCounts>>& days);
    // Writes each row keeping the larger of its stored and given counts, in
    // one immediate transaction; the number of rows written.
    int64_t mergeFunnel(int64_t app, const std::vector<FunnelCounts>& rows);

    // A keyword's id, its label without letter case (as SQLite's lower() has
    // it) and its sort position.
    struct KeywordLabel {
        int64_t id = 0;
        std::optional<std::string> folded;
        int64_t sort = 0;

        bool operator==(const KeywordLabel&) const = default;
    };
    // The app's keywords with an id past `afterId`, by id.
    void eachKeywordLabel(int64_t app, int64_t afterId, const std::function<void(KeywordLabel&&)>& visit);
    // Whether keyword `id` is still the app's and has that folded label.
    bool keywordHasLabel(int64_t id, int64_t app, const std::string& folded);
    // The app's first keyword of that folded label.
    std::optional<int64_t> keywordWithLabel(int64_t app, const std::string& folded);
    // The row addKeyword writes, at the sort position given; its id.
    int64_t insertKeyword(int64_t app, const std::string& label, const std::string& scope,
                          const std::string& section, int sort);

    // The never-track list as stored, for a screen that edits it: unlike
    // neverTrack(), a failed read throws its database error instead of
    // reading as an empty list that a save would then store.
    NeverTrack storedNeverTrack();

    // The snapshot mode's reshaping of a seeded demo database.
    // The newest day of any reading.
    std::optional<std::string> newestCheckDay();
    void removeChecksBefore(int64_t app, const std::string& day);
    // Every reading of the app's keywords, in the keywords' order.
    std::vector<CheckRecord> checksOfApp(int64_t app);
    void removeCheck(int64_t id);
    // The top apps (JSON text) of the newest United States reading of the
    // keyword with that label.
    std::optional<std::string> newestUSTopApps(const std::string& label);
    // Every reading's id with its top apps (JSON text).
    std::vector<std::pair<int64_t, std::optional<std::string>>> allTopApps();
    void setTopApps(int64_t check, const std::string& topApps);
};

// The start of a process, read so that a job row names one particular process
// even after the system has handed the same process id to another program.
namespace ProcStart {

// The start stamp of the process with that id: a positive number that is the
// same at every reading of the same process and differs for a later process
// that reuses the id. Nothing when there is no such process or it cannot be
// read. This is the value jobs.pid_started holds.
std::optional<int64_t> of(int32_t pid);

}  // namespace ProcStart

template <class Body>
auto Repo::updateAudit(int64_t app, Body&& body) -> std::invoke_result_t<Body&, Audit&> {
    using Result = std::invoke_result_t<Body&, Audit&>;
    if constexpr (std::is_void_v<Result>) {
        updateAuditWith(app, [&](Audit& audit) { body(audit); });
    } else {
        std::optional<Result> result;
        updateAuditWith(app, [&](Audit& audit) { result.emplace(body(audit)); });
        return std::move(*result);
    }
}

}  // namespace stillbrook
