#pragma once
// The core facade: the one object that every process builds once and through
// which the window, the MCP server, the background agent and the command-line
// modes read and change data, reach the stores, run AI prompts and run
// background jobs. Member functions are defined feature by feature in the
// Wrenlow*.cpp files of this folder.
//
// Threads: every background job runs on a worker thread of its own with a stop
// token; the facade's destructor stops and joins them, so a facade always
// outlives its jobs. "Blocking" operations below run on the caller's thread;
// a stop of the given token ends them with CancellationError.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "stillbrook/alerts/AlertNote.h"
#include "stillbrook/alerts/AlertSettings.h"
#include "stillbrook/alerts/RankChange.h"
#include "stillbrook/db/Migrations.h"
#include "stillbrook/facade/Records.h"
#include "stillbrook/facade/ReportData.h"
#include "stillbrook/imports/ImportSummary.h"
#include "stillbrook/model/Clock.h"
#include "stillbrook/model/Enums.h"
#include "stillbrook/model/Error.h"
#include "stillbrook/model/Job.h"
#include "stillbrook/model/Keyword.h"
#include "stillbrook/model/StoreApp.h"
#include "stillbrook/scoring/DemandModel.h"
#include "stillbrook/searchads/AppleAdsWeb.h"
#include "stillbrook/starter/Starter.h"

namespace stillbrook {

class AIRunner;
class ASCClient;
class Database;
class Governor;
class HTTPTransport;
class Repo;
class RunMeter;
class SecretStore;
class StoreClient;
class TimeSource;
struct AIPolicy;
struct Audit;
struct AuditOption;
struct ChangeEntry;
struct ChatMessage;
struct Listing;
struct ListingFields;
struct PhraseMeasure;
struct ProbeReading;
struct ProposedAction;
struct PublishPlan;
namespace Publisher {
struct Outcome;
}
struct AppleAdsCredentials;
struct AppleAdsPull;
struct ASCApp;
struct ASCVersion;
struct Board;
struct BoardRow;
struct Gap;
struct LosingTo;
struct Opportunity;
struct CheckRecord;
struct TrackedApp;
struct WrenlowSettings;
struct ASCAccount;
struct ChangeEntry;
struct Folder;
struct Listing;
struct NeverTrack;
struct ShotSet;
namespace StorageThread {
class Forbidden;
}
namespace RevenueCat {
struct Reading;
}

class Wrenlow final {
public:
    // One check cell: a tracked keyword in one storefront with the phrase
    // searched there.
    struct CheckTarget {
        Keyword keyword;
        std::string storefront;
        std::string phrase;

        bool operator==(const CheckTarget&) const = default;
    };

    // The cells a run still has to check, and how many earlier runs of its
    // chain already checked.
    struct PendingTargets {
        std::vector<CheckTarget> targets;
        int skipped = 0;
    };

    // The tally of one check run, read by its ticker while the run counts.
    class RunProgress {
    public:
        RunProgress(int total, int skipped, std::shared_ptr<TimeSource> time);
        int total() const { return total_; }
        int skipped() const { return skipped_; }
        void cellDone();
        void cellFailed();
        int done() const;
        int failed() const;
        // The live detail without the meter's and governors' parts.
        JobDetail snapshot() const;

    private:
        mutable std::mutex lock_;
        const int total_;
        const int skipped_;
        std::shared_ptr<TimeSource> time_;
        const std::chrono::system_clock::time_point started_;
        int done_ = 0;
        int failed_ = 0;
    };

    // Ends a run that lost the network twice in a row; the job's message is
    // the sentence.
    class RunInterrupted : public Error {
    public:
        using Error::Error;
    };

    // A single check whose keyword was removed, or no longer holds the phrase
    // that was searched, while the store was asked: its reading is not stored.
    class ReadingDiscarded : public Error {
    public:
        ReadingDiscarded()
            : Error(
                  "That keyword was removed or changed while it was checked, so its reading was not "
                  "stored.") {}
    };

    // The work of a job: gets the job id and the job's stop token, returns the
    // final message (or none), throws to fail.
    using JobWork = std::function<std::optional<std::string>(std::int64_t jobId, std::stop_token stop)>;
    // Shows a rank-change note; answers whether it was shown.
    using AlertSink = std::function<bool(const AlertNote&)>;

    static constexpr int runHintBudget = 5000;
    static constexpr double stoppedRunQuietSeconds = 3600;
    static constexpr int playDetailReadsPerCell = 4;

    // Opens (or creates) the database at `dbPath`; `store` and `ai`, when
    // given, are used as they are. Throws only the error of opening the
    // database.
    // `upgrade`, when given, hears the stages of an update of an older file.
    Wrenlow(const std::string& dbPath, std::shared_ptr<StoreClient> store, std::shared_ptr<AIRunner> ai,
            std::shared_ptr<SecretStore> secrets, std::shared_ptr<HTTPTransport> ascTransport,
            const Migrations::ProgressWatch& upgrade = {});
    // The facade as every process of the program opens it: its own store
    // client and AI runner, and App Store Connect requests over a web
    // transport of `ascTimeout` seconds. Throws only the error of opening
    // the database.
    static std::unique_ptr<Wrenlow> open(const std::string& dbPath, std::shared_ptr<SecretStore> secrets,
                                         const Migrations::ProgressWatch& upgrade = {});
    static constexpr double ascTimeout = 45;
    // Stops this process's jobs and waits for their workers.
    ~Wrenlow();
    Wrenlow(const Wrenlow&) = delete;
    Wrenlow& operator=(const Wrenlow&) = delete;

    // ---- Owned services ------------------------------------------------------

    // The stored settings; throws when they cannot be read.
    WrenlowSettings settings();
    // For reads that only show a setting or take one as a default: the
    // defaults in place of a damaged record (Repo::settingsOrDefaults).
    WrenlowSettings settingsOrDefaults();
    // Once after the defaults stood in for a damaged record: the sentence
    // that says so, for the reply or the output the user or agent reads.
    std::optional<std::string> takeSettingsNotice();
    // Changes only what `change` changes, over the record stored at this
    // moment, in one transaction; the stored result (Repo::updateSettings).
    WrenlowSettings updateSettings(const std::function<void(WrenlowSettings&)>& change);
    // The metric names a board can be told to show, in their order.
    static const std::vector<std::string>& boardMetricNames();
    // The list to store as the board's metrics: each name once, in the order
    // given; RefusalError naming the first that is no metric.
    static std::vector<std::string> boardMetrics(const std::vector<std::string>& names);
    StoreClient& store() const { return *store_; }
    AIRunner& ai() const { return *ai_; }
    SecretStore& secrets() const { return *secrets_; }
    const std::filesystem::path& dataDir() const { return dataDir_; }

    // Set during start-up, before work that reads them begins.
    std::shared_ptr<HTTPTransport> ascTransport;
    std::shared_ptr<HTTPTransport> appleAdsWebTransport;
    std::shared_ptr<Governor> appleAdsWebGovernor;
    AlertSink alertSink;

    // ---- Background jobs -----------------------------------------------------

    // Inserts the running row, starts the work on its own worker and returns
    // the job id at once. Throws the insert's error (nothing started then).
    std::int64_t startJob(std::optional<std::int64_t> app, const std::string& kind, int total,
                          const std::optional<std::string>& message,
                          const std::optional<CellRunParams>& params, JobWork work);
    // Flags every active job (of one app, of one kind, or all) and cancels the
    // flagged ones this process runs; returns the number flagged. When the
    // flags cannot be written, this process's own jobs are still cancelled
    // and counted; the write's error is thrown only when that leaves a job
    // of another process unasked.
    int stopJobs(std::optional<std::int64_t> app, const std::optional<std::string>& kind);
    // Flags this process's jobs, waits up to `seconds` for them, cancels the rest.
    void stopOwnJobs(double seconds);
    // Waits until the active jobs change or the time runs out (1-50 s); the
    // newest 10 jobs.
    std::vector<Job> waitForJobs(std::optional<std::int64_t> app, int seconds);
    bool hasActiveTasks();
    // Whether this process still runs the job's worker.
    bool runsJob(std::int64_t jobId);
    // The job rows as this process knows them: a job of this process whose
    // final write failed (a full disk) shows the end its worker reached
    // until a later write mends the row. Throws the read's errors.
    std::vector<Job> jobs(std::optional<std::int64_t> app, bool active, int limit);
    std::optional<Job> job(std::int64_t id);

    // ---- Check cells ---------------------------------------------------------

    std::vector<CheckTarget> checkTargets(std::int64_t appId,
                                          const std::optional<std::vector<std::string>>& storefronts,
                                          const std::optional<std::vector<std::int64_t>>& keywordIds);
    bool hasCheckTargets(std::int64_t appId);
    PendingTargets pendingTargets(std::int64_t appId, const CellRunParams& params);

    // ---- Single checks -------------------------------------------------------

    // A fresh reading is stored in one commit together with `alongside`, run
    // after it (a run's progress for the cell); a reading of today reused
    // without `force` stores nothing and does not run it.
    CheckRecord checkOne(std::int64_t appId, const CheckTarget& target, bool force, std::stop_token stop = {},
                         const std::function<void()>& alongside = {});
    // Never throws: absent when a hint request fails or the walk is stopped.
    std::optional<AutocompleteWalk> autocomplete(const std::string& phrase, const std::string& storefront,
                                                 std::stop_token stop = {});
    DemandCalibration::Estimate autocompleteEstimate(const AutocompleteWalk& walk,
                                                     const std::string& storefront,
                                                     std::int64_t top10Ratings);
    CheckRecord checkPlayOne(std::int64_t appId, const CheckTarget& target, const std::string& package,
                             bool force, std::stop_token stop = {},
                             const std::function<void()>& alongside = {});
    // Never throws (a stop ends the filling early).
    std::vector<StoreApp> fillPlayRatings(std::vector<StoreApp> apps, const std::string& country, bool force,
                                          std::stop_token stop = {});

    // ---- Check runs ----------------------------------------------------------

    // Each returns the job id as soon as the row exists. Asking for a run of
    // an app whose run of the same store and markets is still going returns
    // that run's id; a run of other cells is refused (RefusalError naming the
    // going run) until it ends. A check of chosen keywords always starts.
    std::int64_t runCheck(std::int64_t appId, const std::optional<std::vector<std::string>>& storefronts,
                          const std::optional<std::vector<std::int64_t>>& keywordIds, bool force);
    std::int64_t runPlayCheck(std::int64_t appId, const std::optional<std::vector<std::string>>& storefronts,
                              bool force);
    std::int64_t resumeCheck(std::int64_t jobId);
    std::int64_t startCellRun(std::int64_t appId, const CellRunParams& params);
    void writeDetail(std::int64_t jobId, const RunProgress& progress, const RunMeter& meter);

    // ---- Automatic checks ----------------------------------------------------

    std::vector<TrackedApp> dueApps(Moment now);
    std::optional<std::string> autoCheckHold(std::int64_t appId, Moment now);
    std::optional<std::int64_t> startNextDueCheck(Moment now);
    // Runs the due apps one after another, waiting for each run; the number
    // of runs this process started (a run of another process that a start
    // found going is neither waited for nor counted). `started`, when given,
    // receives those runs' job ids in order.
    int runDue(Moment now, std::stop_token stop = {}, std::vector<std::int64_t>* started = nullptr);

    // ---- Apps, listings, keywords --------------------------------------------

    // An app already tracked keeps its row and takes the kind asked for,
    // except that one of the user's own apps is never made a competitor.
    std::int64_t addApp(const std::string& input, AppKind kind,
                        const std::optional<std::vector<std::string>>& markets, const std::string& brief,
                        std::optional<std::int64_t> folderId, bool fetch, std::stop_token stop = {});
    std::int64_t createSession(const std::string& brief,
                               const std::optional<std::vector<std::string>>& markets,
                               const std::optional<std::string>& name, std::stop_token stop = {});
    std::vector<std::int64_t> rebuildFromListing(std::int64_t appId, std::optional<std::int64_t> jobId,
                                                 std::stop_token stop = {});
    // Reads the app's store listing in each market. With `jobId`, the job's
    // row is watched before each request: its stop flag (a Stop, or the app
    // removed in any process) ends the read with a CancellationError.
    void fetchListing(std::int64_t appId, std::stop_token stop = {},
                      std::optional<std::int64_t> jobId = std::nullopt);
    // The keyword of that label (Repo::addKeyword: the one already there, or a
    // new one) with the given local phrases, in one transaction. A phrase the
    // first run had only suggested takes the given section when that is
    // another one: adding it keeps it.
    std::int64_t addKeyword(std::int64_t appId, const std::string& label, const std::string& scope,
                            const std::string& section, const std::map<std::string, std::string>& terms,
                            const std::optional<std::string>& why);
    std::map<std::string, std::string> localize(std::int64_t keywordId, std::optional<std::int64_t> jobId,
                                                std::stop_token stop = {});
    // Starts the entry's brainstorm job, or returns the id of the one that
    // is queued or running.
    std::int64_t brainstorm(std::int64_t appId, int count);
    // The most ideas one brainstorm answer stores.
    static constexpr std::size_t brainstormIdeaCap = 300;

    // ---- First run of a new app (WrenlowFirstRun.cpp) --------------------------

    static constexpr std::string_view firstRunKind = "firstrun";
    static constexpr std::string_view suggestedSection = "suggested";
    static constexpr std::string_view firstRunNothingFound =
        "No phrases found in your listing or in Apple's suggestions for it. Type a phrase people search for "
        "in the "
        "field above, or try again.";
    static constexpr std::string_view firstRunUnreachable =
        "Apple's store did not answer, so your listing could not be read. Check the connection and try "
        "again.";

    // What one expansion of the starter candidates found.
    struct StarterReport {
        std::vector<Starter::Candidate> candidates;
        std::set<std::string> competitorBrands;
        int hintCalls = 0;
        int searches = 0;
        int aiKept = 0;
        int aiDropped = 0;
        bool operator==(const StarterReport&) const = default;
    };
    // How long an expansion waits for the AI's phrase ideas after its own
    // store requests (a job's stop ends the wait sooner).
    std::chrono::milliseconds starterIdeasWait{45000};

    // The listing text the starter engine mines: the stored listing of the
    // primary locale, else an English one, else any; the app's own name and
    // subtitle without one. None for a missing app or an empty name.
    std::optional<Starter::ListingText> starterListing(std::int64_t appId);
    // Stores the first 12 candidates as suggested keywords in one immediate
    // transaction; the keyword ids in candidate order (an existing keyword's
    // id where the label is already tracked).
    std::vector<std::int64_t> insertSuggested(std::int64_t appId,
                                              const std::vector<Starter::Candidate>& candidates);
    // Widens the mined candidates with the store's hints, one rival search,
    // the AI's ideas that the store confirms and rank probes. Never throws.
    StarterReport expandStarters(std::int64_t appId, const Starter::ListingText& listing,
                                 const std::vector<Starter::Candidate>& candidates, const std::string& market,
                                 const std::vector<std::string>& skip, int probes,
                                 std::optional<std::int64_t> jobId, std::stop_token stop = {});

    // One value that two threads share: every read and write takes its lock.
    template <typename T>
    class Shared {
    public:
        explicit Shared(T value) : v_(std::move(value)) {}
        T get() const {
            std::lock_guard guard(lock_);
            return v_;
        }
        void set(T value) {
            std::lock_guard guard(lock_);
            v_ = std::move(value);
        }
        template <typename Change>
        void change(Change&& body) {
            std::lock_guard guard(lock_);
            body(v_);
        }

    private:
        mutable std::mutex lock_;
        T v_;
    };

    static constexpr std::string_view firstRunNoApp =
        "That app is no longer in your list. Nothing was started.";
    // How long the check stage waits before it looks again for phrases that
    // the expansion may still add.
    std::chrono::milliseconds firstRunWavePause{300};

    // Starts the job that finds the app's starter phrases and checks them; an
    // app whose first run or check is queued or running gets that job's id
    // (the test and the insert share one immediate transaction). Throws for a
    // missing app, a brainstorm entry and when the job cannot be recorded; an
    // app with nothing to read fails in its job, as an unreachable listing.
    std::int64_t startFirstRun(std::int64_t appId);
    // The job's body: stores a first pick from the listing and checks it in
    // the first market while the expansion adds more; the closing sentence.
    std::string runFirstRun(std::int64_t appId, std::int64_t jobId, std::stop_token stop);
    // The first run's message while it checks one cell:
    // Checking “phrase” · US.
    static std::string firstRunCheckingLine(const std::string& phrase, const std::string& storefront);

    // ---- App Store Connect ----------------------------------------------------

    struct ASCAppOfAccount;
    struct NextVersion;
    struct LinkedASC;

    // Validates the key, keeps it in the secret store and adds or updates the
    // account; with `replace` false a connected key id is refused.
    std::int64_t connectASC(const std::string& name, const std::string& issuerId, const std::string& keyId,
                            const std::string& pem, bool replace);
    // Removes one account and its key.
    void disconnectASC(std::int64_t accountId);
    // A client for the account (the first one when absent); none when no
    // account or no key is there. Never throws.
    std::shared_ptr<ASCClient> ascClient(std::optional<std::int64_t> accountId, bool allowWrites);
    std::vector<ASCAppOfAccount> ascApps(std::stop_token stop = {});
    std::optional<std::string> ensureASCLink(const TrackedApp& app, std::shared_ptr<ASCClient> client,
                                             std::stop_token stop = {});
    std::optional<LinkedASC> linkedASC(const TrackedApp& app, std::shared_ptr<ASCClient> client,
                                       std::stop_token stop = {});
    NextVersion nextVersion(std::int64_t appId, std::stop_token stop = {});
    void fetchASCListings(std::int64_t appId, std::shared_ptr<ASCClient> client, std::stop_token stop = {});
    // Adds every app of every account as an own app and reads their listings
    // in one job; the app ids.
    std::vector<std::int64_t> ascAddAll(std::stop_token stop = {});

    // ---- AI policy and keys --------------------------------------------------

    AIPolicy aiPolicy();
    // Never throws; the policy in force afterwards.
    AIPolicy refreshAIPolicy(HTTPTransport& transport);
    void saveAIKey(const std::string& provider, const std::optional<std::string>& key);
    bool hasAIKey(const std::string& provider);
    static std::string aiKeyAccount(const std::string& provider);

    // ---- Board, opportunities and competitors (WrenlowBoard.cpp) --------------

    // Throws RefusalError "No app <id>" for an unknown app; storage errors pass on.
    // Without `withTopApps` the cells' readings carry no top apps (those who
    // only show ranks and scores need not hold them).
    Board board(std::int64_t appId, const std::string& store, bool includeHidden, bool withTopApps = true);
    // The same board read and built a few keywords at a time: each row goes
    // to `visit` in board order as soon as it is built and is not kept, so a
    // large board's rows and readings are never held together; the visitor
    // also gets the board as far as it is made (its app and markets). The
    // board returned has everything but its rows.
    Board boardRows(std::int64_t appId, const std::string& store, bool includeHidden, bool withTopApps,
                    const std::function<void(const Board& head, BoardRow&& row)>& visit);
    // What a check run stored for the board since a moment: the rows of the
    // keywords with a reading of today stored at or after `since` in the
    // run's cells (its keywords and markets when given, else the board's),
    // built as board() builds them, and the newest such moment (none when
    // nothing was stored). Reads only those cells and rows, not the board.
    struct BoardReadings {
        std::vector<BoardRow> rows;
        std::optional<std::string> newest;
    };
    BoardReadings boardReadingsSince(std::int64_t appId, const std::string& store, bool includeHidden,
                                     const std::string& since,
                                     const std::optional<std::vector<std::int64_t>>& keywords,
                                     const std::optional<std::vector<std::string>>& storefronts);
    std::vector<Opportunity> opportunities(const Board& board);
    std::vector<Opportunity> opportunities(std::int64_t appId);
    std::vector<LosingTo> losingTo(std::int64_t appId, const std::string& store);
    std::vector<Gap> gaps(const std::string& competitorStoreId, std::int64_t mine, const std::string& store);
    std::vector<std::string> brandWords(std::optional<std::int64_t> excluding);
    std::string boardContext(std::int64_t appId);
    // Storefront -> share of the app's stored revenue; empty without data.
    std::map<std::string, double> revenueShare(std::int64_t appId);

    // ---- Search Ads API account, chart pull and revenue (WrenlowSearchAds.cpp) --

    using AppleAdsPull = stillbrook::AppleAdsPull;  // searchads/ChartPull.h

    // The stored identifiers; none when there are none or they do not decode.
    std::optional<AppleAdsCredentials> appleAdsCredentials();
    // The identifiers and the private key; RefusalError naming what to set up.
    std::pair<AppleAdsCredentials, std::string> appleAdsKey();
    void removeAppleAds();
    // The storefronts and genres of the tracked apps (brainstorms left out),
    // each sorted. Never throws.
    std::pair<std::vector<std::string>, std::vector<std::string>> appleAdsScope();
    // Validates and stores the account: the key in the secret store, then the
    // identifiers; the key of an earlier key id is deleted.
    void saveAppleAds(const AppleAdsCredentials& credentials, const std::string& pem);
    // Reads the account file and the key file it names, and saves them.
    // `admitFile` and `admitKey`, when given, judge each file by name before
    // it is opened and again as opened (its resolved path); they throw to
    // refuse it, which ends the import with nothing saved.
    AppleAdsCredentials importAppleAdsConfig(const std::string& path,
                                             const std::function<void(const std::string&)>& admitFile = {},
                                             const std::function<void(const std::string&)>& admitKey = {});
    // Starts the "appleads" job; throws before any job when no account or key.
    std::int64_t startAppleAdsPull(const std::optional<std::vector<std::string>>& countries,
                                   const std::optional<std::vector<std::string>>& genres, int weeks);
    AppleAdsPull pullAppleAds(const std::vector<std::string>& countries,
                              const std::vector<std::string>& genres, int weeks,
                              std::optional<std::int64_t> jobId, std::stop_token stop = {});

    void setRevenueCat(std::int64_t appId, const std::optional<std::string>& projectId,
                       const std::optional<std::string>& secret);
    RevenueCat::Reading pullRevenue(std::int64_t appId, HTTPTransport& transport, std::stop_token stop = {});
    void saveRevenue(std::int64_t appId, const RevenueCat::Reading& reading);

    // ---- Rank alerts (WrenlowAlerts.cpp) ----------------------------------------

    static constexpr std::string_view alertSettingsKey = "alerts.settings";
    static constexpr std::string_view notifiedKey = "alerts.notified";
    static std::string lastChangesKey(std::int64_t appId, const std::string& store);
    static std::string seenChangesKey(std::int64_t appId, const std::string& store);
    AlertSettings alertSettings();
    void saveAlertSettings(const AlertSettings& settings);
    // Changes only what `change` changes, over the alert settings stored at
    // this moment, in one transaction; the stored result.
    AlertSettings updateAlertSettings(const std::function<void(AlertSettings&)>& change);
    std::map<std::string, std::string> competitorIds(const std::string& store);
    std::optional<ChangeDigest> changeDigest(std::int64_t appId, const std::string& store,
                                             const std::optional<std::string>& since,
                                             const std::optional<std::set<RankChange::Kind>>& kinds);
    std::optional<ChangeDigest> lastChanges(std::int64_t appId, const std::string& store);
    void keepChanges(const ChangeDigest& digest);
    void markChangesSeen(std::int64_t appId, const std::string& store, const std::string& checkedAt);
    bool changesSeen(std::int64_t appId, const std::string& store, const std::string& checkedAt);

    // ---- Search Ads web session (WrenlowAppleAdsWeb.cpp) ------------------------

    // The outcome of an account popularity read.
    struct AccountRead {
        std::map<std::string, int> values;  // "gb|photo editor" -> popularity
        int read = 0;
        int cached = 0;
        int absent = 0;
        int calls = 0;

        bool operator==(const AccountRead&) const = default;
        // "Read Apple Ads popularity for 12 terms (4 from today's readings);
        // Apple returned nothing for 3"
        std::string text() const;
    };

    // The account's popularity beside Apple's chart and Astro readings.
    struct AccountCalibration {
        struct Pair {
            std::string storefront;
            std::string term;
            int account = 0;
            std::optional<int> chart;
            std::optional<int> astro;

            bool operator==(const Pair&) const = default;
        };
        enum class Reference { chart, astro };
        struct Stats {
            int n = 0;
            std::optional<double> rho;
            std::optional<double> mae;
        };

        std::vector<Pair> pairs;
        int asked = 0;
        int calls = 0;

        Stats stats(Reference reference, const std::optional<std::string>& storefront, bool aboveFloor) const;
        std::string markdown() const;
    };

    // How long the pre-read of a check run may take before the run goes on
    // with the popularity already stored.
    double appleAdsPrereadSeconds = 90;

    // Never throws; absent when no session is stored or it does not read.
    std::optional<AppleAdsWebSession> appleAdsWebSession();
    // Keeps the sign-in window's cookies of the web host as the new session.
    AppleAdsWebSession saveAppleAdsWebSession(const std::vector<AppleAdsWebCookie>& cookies,
                                              const std::optional<std::string>& orgId);
    void signOutAppleAdsWeb();
    // Stamps the first time the web application turned the session away.
    void markAppleAdsWebExpired();
    AppleAdsWebStatus appleAdsWebStatus();
    // The app id web reads go through, and that app's name.
    std::pair<std::string, std::optional<std::string>> appleAdsAdamId();
    void setAppleAdsAdamId(const std::optional<std::string>& id);
    // Reads and stores the popularity of storefront -> terms; `force` asks
    // again terms already read today; a job id gets progress and may stop it.
    AccountRead readAccountPopularity(const std::map<std::string, std::vector<std::string>>& targets,
                                      bool force, std::optional<std::int64_t> jobId,
                                      std::stop_token stop = {});
    std::map<std::string, std::vector<std::string>> accountPopularityTargets(
        std::optional<std::int64_t> appId);
    std::int64_t startAccountPopularityRead(std::optional<std::int64_t> appId, bool force);
    AccountCalibration calibrateAppleAdsAccount(const std::vector<std::string>& storefronts,
                                                int chartPerStorefront, int astroPerStorefront,
                                                std::stop_token stop = {});

    // ---- Imports and the keyword report (WrenlowImports.cpp, WrenlowReport.cpp) --

    // Imports everything the earlier tool's folder holds about the app of that
    // slug: the app file (whose reading error ends the import), the Google
    // Play package, popularity, rank history and change logs (each skipped
    // when its file is missing or unreadable); sets the last check time and
    // queues a listing read for an app with a store id. RefusalError for a bad slug.
    // `admit`, when given, sees every folder and file the import would read
    // before anything is read or written, and again just before each read;
    // it throws to refuse one (an agent's import may not be led through a
    // link into a folder it may not read), which ends the import.
    ImportSummary importASO(const std::string& folder, const std::string& slug,
                            const std::function<void(const std::string& path)>& admit = {});
    // The keyword report of the app in "ios" or "play" since a yyyy-MM-dd day.
    // Reads only; database errors pass on.
    ReportData reportData(std::int64_t appId, const std::string& store, const std::string& since);

    // ---- Listing audit (WrenlowAudit*.cpp; values in WrenlowAudit.h) -----------
    // Every change to an audit re-reads it inside one immediate transaction;
    // no AI, store or App Store Connect call runs while the database lock is
    // held. A job id ties AI runs to the job (stopJobs ends them) and lets the
    // job row's stop request end loops between items.

    struct FunnelPull;
    struct FunnelSummary;
    struct ProbePlan;

    // Step 1: AI options (count clamped to 1-5), merged into the audit read
    // again after the AI answered. `ai` may name "provider" and "model".
    Audit auditEnglish(std::int64_t appId, const std::optional<std::string>& locale,
                       const std::optional<std::string>& request, int count,
                       const std::optional<nlohmann::json>& ai, std::optional<std::int64_t> jobId,
                       bool keepExisting, std::stop_token stop = {});
    Audit auditOptionAdd(std::int64_t appId, const std::string& title, const std::string& why,
                         const std::optional<std::string>& explain, const ListingFields& fields);
    Audit auditOptionUpdate(std::int64_t appId, const std::string& optionId,
                            const std::optional<std::string>& title, const std::optional<std::string>& why,
                            const std::optional<std::string>& explain,
                            const std::optional<ListingFields>& fields);
    Audit auditOptionRemove(std::int64_t appId, const std::string& optionId);
    Audit auditChoose(std::int64_t appId, const ListingFields& fields, const std::vector<std::string>& core,
                      const std::optional<std::string>& optionId);
    std::vector<std::string> candidatePhrases(const AuditOption& option, std::int64_t appId);
    Audit auditMeasure(std::int64_t appId, const std::vector<std::string>& phrases,
                       std::optional<std::int64_t> jobId, std::stop_token stop = {});
    static void recomputeReach(Audit& audit);
    std::vector<PhraseMeasure> measuredForAudit(std::int64_t appId, const Audit& audit);

    // Step 2 and its edits.
    Audit auditLocalize(std::int64_t appId, const std::optional<std::vector<std::string>>& locales,
                        const std::optional<std::string>& request, const std::optional<nlohmann::json>& ai,
                        std::optional<std::int64_t> jobId, std::stop_token stop = {});
    Audit auditLocaleSet(std::int64_t appId, const std::string& locale, const ListingFields& fields);
    Audit auditLocalePick(std::int64_t appId, const std::string& locale, const std::string& keyword,
                          const std::string& text, std::stop_token stop = {});

    // Step 3: planning reads only; publishing writes the plan's fields and
    // never submits anything for review.
    PublishPlan planPublish(std::int64_t appId, const std::optional<std::string>& versionString,
                            std::stop_token stop = {});
    Publisher::Outcome publish(std::int64_t appId, const PublishPlan& plan, bool viaMCP,
                               std::stop_token stop = {});
    std::shared_ptr<ASCClient> ascClientChecked(const TrackedApp& app, bool allowWrites);
    // The plan of the audit against the stored listings, without App Store
    // Connect: reads only, always blocked by its preview gate
    // (WrenlowPreviewPlan.cpp). RefusalError "No app" or "Choose a listing option
    // first"; database errors pass on.
    PublishPlan previewPlan(std::int64_t appId);

    // Verdicts on logged changes.
    std::optional<std::pair<std::int64_t, std::int64_t>> searchInstalls(
        std::int64_t appId, const std::vector<std::string>& territories, const std::string& around);

    // Analytics reports and the store funnel.
    static std::string analyticsRequestSentence(const std::string& appName);
    std::string startAnalyticsReports(std::int64_t appId, std::stop_token stop = {});
    bool analyticsRequested(std::int64_t appId);
    std::int64_t startFunnelPull(std::int64_t appId);
    FunnelPull pullFunnel(std::int64_t appId, std::optional<std::int64_t> jobId, int maxInstances,
                          std::stop_token stop = {});
    std::vector<FunnelSummary> funnelSummary(std::int64_t appId, int days,
                                             const std::optional<std::string>& territory);
    std::pair<std::optional<std::string>, std::optional<std::string>> funnelFreshness(std::int64_t appId);

    // The researcher chat and its proposed actions.
    ChatMessage ask(std::int64_t appId, const std::string& text, const std::string& scope,
                    const std::optional<nlohmann::json>& ai, std::optional<std::int64_t> jobId,
                    std::stop_token stop = {});
    std::string apply(const ProposedAction& action, std::int64_t appId, std::stop_token stop = {});

    // Indexing probes.
    ProbePlan planProbe(std::int64_t appId, const std::vector<std::string>& locales);
    std::optional<ProbePlan> probePlan(std::int64_t appId);
    std::vector<ProbeReading> runProbe(std::int64_t appId, std::optional<std::int64_t> jobId,
                                       std::stop_token stop = {});

    // ---- Neighbours' services used by the runs -------------------------------

    // After a check run: stores the change digest and hands the rank-change
    // note (if any) to alertSink; a note it could not show is made again,
    // with the next run's changes, after the next run. Never throws.
    std::optional<AlertNote> finishRunAlerts(std::int64_t appId, const CellRunParams& params);
    // Never throws: none, or one sentence when the read failed.
    std::optional<std::string> prereadAccountPopularity(const std::vector<CheckTarget>& cells,
                                                        std::stop_token stop = {});
    void judgeChanges(std::int64_t appId);
    std::vector<std::int64_t> buildStarters(std::int64_t appId, std::optional<std::int64_t> jobId,
                                            std::stop_token stop = {});

    // ---- Cells checked one by one, and the localise job (WrenlowCellChecks.cpp) --

    // What one pass over a few cells came to.
    struct CellsChecked {
        int checked = 0;
        int failed = 0;     // logged; the next check run tries them again
        int discarded = 0;  // the keyword went or changed while it was searched

        bool operator==(const CellsChecked&) const = default;
    };
    // Checks the cells one after another, reusing a reading of today, with
    // the job's total and progress following. Before each cell, a stop of
    // the token or of the job's row (a Stop in any process, the app removed)
    // ends the pass with CancellationError, as a stop inside a check does;
    // a cell whose check fails costs the others nothing.
    CellsChecked checkCells(std::int64_t appId, std::int64_t jobId, const std::vector<CheckTarget>& cells,
                            std::stop_token stop);
    // Starts the job that finds the keyword's local phrases and then checks
    // each of its cells; the job id. RefusalError "No keyword" when there is
    // none; a failed phrase search fails the job.
    std::int64_t startLocalize(std::int64_t keywordId);

    // ---- Stored rows for the areas above the facade (WrenlowStorage.cpp) ------
    // The MCP server, the demo and the support modes read and write rows only
    // through these; each does what the query layer's call of that name does
    // and passes its errors on.

    std::vector<TrackedApp> apps(std::optional<AppKind> kind = std::nullopt);
    std::optional<TrackedApp> app(std::int64_t id);
    std::int64_t insertApp(const std::string& name, const std::optional<std::string>& storeId, AppKind kind,
                           const std::vector<std::string>& markets, const std::string& brief,
                           std::optional<std::int64_t> folderId = std::nullopt,
                           const std::optional<std::string>& subtitle = std::nullopt,
                           const std::optional<std::string>& developer = std::nullopt,
                           const std::optional<std::string>& iconURL = std::nullopt, int ratingCount = 0,
                           std::optional<double> rating = std::nullopt,
                           const std::optional<std::string>& category = std::nullopt,
                           const std::optional<std::string>& bundleId = std::nullopt);
    void updateApp(std::int64_t id, const AppChange& change);
    // Files the app in the folder (none: out of every folder); with `before`,
    // it takes that entry's place and everything from there moves down.
    void moveApp(std::int64_t id, std::optional<std::int64_t> folderId, std::optional<std::int64_t> before);
    void deleteApp(std::int64_t id);
    std::int64_t createFolder(const std::string& name, AppKind kind);
    void renameFolder(std::int64_t id, const std::string& name);
    void deleteFolder(std::int64_t id);

    std::vector<Keyword> keywords(std::int64_t appId, bool includeHidden);
    std::optional<Keyword> keyword(std::int64_t id);
    void updateKeyword(std::int64_t id, const std::optional<std::string>& label,
                       std::optional<bool> hidden = std::nullopt,
                       const std::optional<std::string>& section = std::nullopt);
    void removeKeyword(std::int64_t id);
    void setTerm(std::int64_t keywordId, const std::string& storefront, const std::string& text,
                 const std::string& source, const std::optional<std::string>& note = std::nullopt);
    std::map<std::string, std::string> terms(std::int64_t keywordId);
    // The phrase searched for the keyword there; `terms`, when given, are the
    // keyword's stored phrases already read.
    std::optional<std::string> phrase(const Keyword& keyword, const std::string& storefront,
                                      const std::map<std::string, std::string>* terms = nullptr);

    void saveCheck(const CheckRecord& check, const std::string& source);
    std::map<std::int64_t, std::map<std::string, CheckRecord>> latestChecks(std::int64_t appId,
                                                                            const std::string& store);
    std::vector<CheckRecord> history(std::int64_t keywordId, const std::optional<std::string>& storefront,
                                     const std::string& store);
    std::optional<InstrumentReading> instrument(const std::string& term, const std::string& storefront,
                                                const std::string& source, int days);
    void saveInstrument(const std::string& term, const std::string& storefront, const std::string& source,
                        const std::string& day, std::optional<int> popularity, std::optional<int> difficulty,
                        const std::optional<std::string>& extra);
    std::optional<Job> resumableJob(std::int64_t appId, const std::optional<std::string>& store, int days);

    void saveListing(std::int64_t appId, const Listing& listing);
    Audit audit(std::int64_t appId);
    void saveAudit(std::int64_t appId, const Audit& audit);
    void clearAudit(std::int64_t appId);
    std::vector<ChatMessage> chat(std::int64_t appId);
    std::int64_t addChat(std::int64_t appId, const std::string& scope, const std::string& role,
                         const std::string& text, const std::vector<ProposedAction>& actions);
    void clearChat(std::int64_t appId);
    void saveProbe(std::int64_t appId, const ProbeReading& reading);
    void saveFunnel(std::int64_t appId, const std::string& date, const std::string& territory,
                    const std::string& source, std::int64_t impressions, std::int64_t pageViews,
                    std::int64_t pageViewsAfterImpression, std::int64_t downloads);
    std::int64_t logChange(std::int64_t appId, const std::string& date, const std::string& store,
                           const std::optional<std::string>& locale, const std::string& field,
                           const std::optional<std::string>& old, const std::optional<std::string>& new_,
                           const std::string& source);
    std::vector<ChangeEntry> changes(std::int64_t appId);
    std::vector<ChangeEntry> allChanges();
    void setVerdict(std::int64_t changeId, const std::string& verdict, const std::string& reason);
    std::vector<ASCAccount> ascAccounts();

    // Outside popularity files (Importers::astro, Importers::appleAdsPopularity).
    ImportSummary importAstro(std::string_view text, const std::string& defaultStorefront,
                              const std::string& day, std::optional<std::int64_t> addToApp, bool preview);
    ImportSummary importAppleAdsPopularity(
        const std::function<void(const std::function<void(std::string_view)>&)>& lines);

    // The database's schema version and the rows of one table (the names
    // Repo::rowCount takes), for the support report; databasePath() below
    // names its file.
    int schemaVersion();
    std::int64_t rowCount(std::string_view table);
    // A copy of the database file at `from`, read without a change to it, at
    // `to`, before any facade opens it (DataSafety::copyReadOnly).
    static void copyDatabase(const std::string& from, const std::string& to);

    // ---- What the window's model asks of storage ------------------------------

    // Installs (on) or removes the background check's timer through `runner`
    // (systemctl's arguments in, its exit status out) and stores the switch
    // only when that worked; a refused install stores it off and throws.
    void applyBackgroundChecks(bool on, const std::string& executable, const std::filesystem::path& home,
                               const std::function<int(const std::vector<std::string>&)>& runner);
    // Marks the action `actionId` of the stored chat message applied.
    void markActionApplied(std::int64_t appId, std::int64_t messageId, const std::string& actionId);

    // ---- Stored records for the window and the tool modes (WrenlowStored.cpp) --
    // Plain reads and writes of what the database keeps, for callers that
    // never hold the query layer. Blocking: the window calls them on a worker.

    static std::string defaultDatabasePath();
    const std::string& databasePath() const;
    // Moves whenever any process commits a change to the database.
    std::int64_t changeStamp();
    // Keeps the calling thread from running statements on this database
    // while the answer lives (StorageThread::Forbidden).
    std::unique_ptr<StorageThread::Forbidden> keepThisThreadOffStorage() const;

    std::optional<TrackedApp> appWithStoreId(const std::string& storeId);
    std::vector<Folder> folders();
    // Keeps a backup, then deletes the app with its keywords, readings and
    // chat; nothing is deleted when the backup fails.
    void removeApp(std::int64_t appId);

    std::optional<std::string> kv(const std::string& key);
    void setKV(const std::string& key, const std::optional<std::string>& value);

    void reapOrphanJobs();

    void setKeywordHidden(std::int64_t keywordId, bool hidden);
    void setKeywordSection(std::int64_t keywordId, const std::string& section);
    // RefusalError when another keyword of the app has that label (in its
    // normal form), since one phrase would be checked twice; nothing is
    // changed then.
    void renameKeyword(std::int64_t appId, std::int64_t keywordId, const std::string& label);
    // The keyword's own phrase per storefront; an empty text removes it.
    std::map<std::string, std::string> localPhrases(std::int64_t keywordId);
    void setLocalPhrase(std::int64_t keywordId, const std::string& storefront, const std::string& text);

    // Re-reads the audit, changes it and stores it in one transaction.
    void updateAudit(std::int64_t appId, const std::function<void(Audit&)>& change);
    std::map<std::string, Listing> listings(std::int64_t appId);
    std::vector<ProbeReading> probes(std::int64_t appId);
    // A change the user made themselves, in the change log.
    void logUserChange(std::int64_t appId, const std::string& date, const std::string& store,
                       const std::string& locale, const std::string& field, const std::string& typed);
    // The app's readings of one store; with `topApps` they carry their top
    // apps.
    std::vector<CheckRecord> historyForApp(std::int64_t appId, const std::string& store, bool topApps);
    std::optional<int> appleChartFloor(const std::string& term, const std::string& storefront,
                                       const std::optional<std::string>& genre);
    int instrumentCount(const std::string& source);
    NeverTrack storedNeverTrack();
    void setNeverTrack(const NeverTrack& list);

    // A copy in the Backups folder beside the database; its file.
    std::filesystem::path backupDatabase(const std::string& reason);
    // Replaces the data with the backup at `path` unless a job is active (the
    // look and the copy in one immediate transaction): the file that keeps
    // the replaced data, or none when a job kept it from running.
    std::optional<std::filesystem::path> restoreDatabaseWhenIdle(const std::string& path);
    void exportDatabase(const std::string& path);

    // The composer's screenshot sets (composer/ShotSetRepo.h).
    std::vector<ShotSet> shotSets(std::int64_t appId);
    std::optional<ShotSet> shotSet(std::int64_t setId);
    std::int64_t createShotSet(std::int64_t appId, const std::string& name, const std::string& templateId,
                               const std::vector<std::string>& locales, const std::vector<std::string>& sizes,
                               int shots);
    // The whole set in one transaction, as stored; throws when its row is gone.
    ShotSet saveShotSet(const ShotSet& set);

    // ---- The snapshot mode's staging of a seeded demo database --------------
    // (WrenlowSnapshotStaging.cpp). Each does what the query layer's call of
    // that name does and passes its errors on.

    std::int64_t createJob(std::optional<std::int64_t> app, const std::string& kind, int total,
                           const std::optional<std::string>& message = std::nullopt);
    void updateJob(std::int64_t id, std::optional<int> progress, std::optional<int> total,
                   const std::optional<std::string>& message, const std::optional<std::string>& status);
    // The newest day of any reading.
    std::optional<std::string> newestCheckDay();
    void removeChecksBefore(std::int64_t appId, const std::string& day);
    // Every reading of the app's keywords, in the keywords' order.
    std::vector<CheckRecord> checksOfApp(std::int64_t appId);
    void removeCheck(std::int64_t checkId);
    // The top apps (JSON text) of the newest United States reading of the
    // keyword with that label.
    std::optional<std::string> newestUSTopApps(const std::string& label);
    // Every reading's id with its top apps (JSON text).
    std::vector<std::pair<std::int64_t, std::optional<std::string>>> allTopApps();
    void setTopApps(std::int64_t checkId, const std::string& topApps);

private:
    // The query layer and the database stay behind the facade: every area
    // above it asks the facade. The tests alone reach them, through
    // FacadeStorage (tests/support/FacadeStorage.h), which no source names.
    friend struct FacadeStorage;
    Repo& repo() const { return *repo_; }
    Database& db() const { return *db_; }

    void runJobBody(std::int64_t id, const std::string& kind, std::optional<std::int64_t> app,
                    const JobWork& work, std::stop_token stop);
    // Writes the row's end; when that fails, keeps the end in memory (under
    // lock_) for jobs() and the mending. Answers whether the row took it.
    bool finishJob(std::int64_t id, const std::string& message, const std::string& status);
    // Writes a kept end again, every little while, until the row takes it or
    // the facade closes. Called by the job's worker with lock_ held.
    void mendJobRow(std::int64_t id, std::unique_lock<std::mutex>& guard);
    // The row with this process's kept end over it, when it has one.
    std::optional<Job> ownView(std::optional<Job> job);
    void joinFinishedWorkers();
    // startJob without its test of the app, for a caller that has just read
    // the app's row itself.
    std::int64_t launchJob(std::optional<std::int64_t> app, const std::string& kind, int total,
                           const std::optional<std::string>& message,
                           const std::optional<CellRunParams>& params, JobWork work);
    std::vector<CheckTarget> checkTargetsOf(const TrackedApp& app,
                                            const std::optional<std::vector<std::string>>& storefronts,
                                            const std::optional<std::vector<std::int64_t>>& keywordIds);
    PendingTargets pendingTargetsOf(const TrackedApp& app, const CellRunParams& params);
    // checkOne of a cell of `app` as read at the start of the work that
    // checks it. A run reads the settings once and gives them; without them
    // they are read in the transaction that stores the reading.
    CheckRecord checkCell(const TrackedApp& app, const CheckTarget& target, bool force, std::stop_token stop,
                          const std::function<void()>& alongside, const WrenlowSettings* settings);
    std::optional<std::string> runCells(std::int64_t jobId, const TrackedApp& app,
                                        const CellRunParams& params, const PendingTargets& pending,
                                        std::stop_token stop);
    // Stores a fresh reading, with `alongside` (when given) in the same
    // commit, while its keyword still holds the phrase searched; throws
    // ReadingDiscarded otherwise.
    void storeReading(const CheckRecord& record, const std::function<void()>& alongside);
    std::int64_t startDueRun(const TrackedApp& app);
    // The App Store Connect listings of an own app, when a client can be made
    // for its account; every failure is dropped.
    void fetchOwnASCListings(const TrackedApp& app, std::stop_token stop);
    std::pair<std::string, std::optional<std::string>> aiRoute();
    // The provider and model of an audit AI step: the override's texts first,
    // then the settings.
    std::pair<std::string, std::optional<std::string>> aiConfig(const std::optional<nlohmann::json>& ai);

    std::shared_ptr<Database> db_;
    std::unique_ptr<Repo> repo_;
    std::filesystem::path dataDir_;
    std::shared_ptr<StoreClient> store_;
    std::shared_ptr<AIRunner> ai_;
    std::shared_ptr<SecretStore> secrets_;

    // A job whose work has not ended: its stop source, and what Stop matches.
    struct Task {
        std::stop_source stop;
        std::optional<std::int64_t> app;
        std::string kind;
    };
    // The end of a job whose final write failed.
    struct JobEnd {
        std::string message;
        std::string status;
        std::string finished;
    };
    std::mutex lock_;  // guards tasks_, workers_, unwrittenEnds_ and closing_
    std::map<std::int64_t, Task> tasks_;
    std::map<std::int64_t, std::jthread> workers_;  // joined once their job left tasks_ and is written
    std::map<std::int64_t, JobEnd> unwrittenEnds_;
    std::condition_variable mendWake_;
    bool closing_ = false;
};

}  // namespace stillbrook
