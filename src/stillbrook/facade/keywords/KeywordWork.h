#pragma once
// The facade's part for apps, folders, listings and keywords: adding apps and sessions, reading store
// listings, keywords and their local phrases, brainstorms and the first run of a new app with its starter
// phrases (the files of this folder).
// Reached as `core.keywords()` on the one Wrenlow of the process; the facade builds it from the parts
// below it that it calls and the services it uses (its private members).
// "Blocking" operations run on the caller's thread; a stop of the given token ends them
// with CancellationError.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "stillbrook/facade/Records.h"
#include "stillbrook/facade/keywords/KeywordRecords.h"
#include "stillbrook/model/Enums.h"
#include "stillbrook/model/Keyword.h"
#include "stillbrook/starter/Starter.h"

namespace stillbrook {

class Wrenlow;
class AIRunner;
class BackgroundWork;
class CheckWork;
class Database;
class SettingsWork;
class StoreClient;
class AppRows;
class KeywordRows;
class ReadingRows;
class JobRows;
class ListingRows;
class SettingRows;
struct RowStores;
struct Listing;
struct TrackedApp;
struct Folder;
struct NeverTrack;

class KeywordWork final {
public:
    KeywordWork(const KeywordWork&) = delete;
    KeywordWork& operator=(const KeywordWork&) = delete;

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
    // The keyword of that label (KeywordRows::addKeyword: the one already there, or a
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

    // ---- First run of a new app (KeywordWorkFirstRun.cpp) --------------------------

    // Its kind and sentences are in KeywordRecords.h.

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

    std::vector<std::int64_t> buildStarters(std::int64_t appId, std::optional<std::int64_t> jobId,
                                            std::stop_token stop = {});

    // Starts the job that finds the keyword's local phrases and then checks
    // each of its cells; the job id. RefusalError "No keyword" when there is
    // none; a failed phrase search fails the job.
    std::int64_t startLocalize(std::int64_t keywordId);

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
    bool hasFolder(std::int64_t id);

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

    void saveListing(std::int64_t appId, const Listing& listing);

    std::optional<TrackedApp> appWithStoreId(const std::string& storeId);
    std::vector<Folder> folders();
    // Keeps a backup, then deletes the app with its keywords, readings and
    // chat; nothing is deleted when the backup fails.
    void removeApp(std::int64_t appId);

    void setKeywordHidden(std::int64_t keywordId, bool hidden);
    void setKeywordSection(std::int64_t keywordId, const std::string& section);
    // RefusalError when another keyword of the app has that label (in its
    // normal form), since one phrase would be checked twice; nothing is
    // changed then.
    void renameKeyword(std::int64_t appId, std::int64_t keywordId, const std::string& label);
    // The keyword's own phrase per storefront; an empty text removes it.
    std::map<std::string, std::string> localPhrases(std::int64_t keywordId);
    void setLocalPhrase(std::int64_t keywordId, const std::string& storefront, const std::string& text);

    std::map<std::string, Listing> listings(std::int64_t appId);
    NeverTrack storedNeverTrack();
    void setNeverTrack(const NeverTrack& list);

private:
    friend class Wrenlow;
    KeywordWork(CheckWork& checks, SettingsWork& setup, BackgroundWork& background, AppRows& appRows,
                KeywordRows& keywordRows, ReadingRows& readingRows, JobRows& jobRows,
                ListingRows& listingRows, SettingRows& settingRows, std::shared_ptr<Database> db,
                std::shared_ptr<StoreClient> store, std::shared_ptr<AIRunner> ai)
        : checks_(checks),
          setup_(setup),
          background_(background),
          appRows_(appRows),
          keywordRows_(keywordRows),
          readingRows_(readingRows),
          jobRows_(jobRows),
          listingRows_(listingRows),
          settingRows_(settingRows),
          db_(std::move(db)),
          store_(std::move(store)),
          ai_(std::move(ai)) {}

    // Follow-ups this part asks of the parts above it, wired by the facade
    // when it makes its parts, so this part never names them: the App Store
    // Connect listings of an own app (every failure dropped) and the judging
    // of rank changes after a first run.
    std::function<void(const TrackedApp& app, std::stop_token stop)> fetchOwnASCListings_;
    std::function<void(std::int64_t appId)> judgeChanges_;

    // The parts below this one that it calls.
    CheckWork& checks_;
    SettingsWork& setup_;
    BackgroundWork& background_;
    // The row stores it reads and writes.
    AppRows& appRows_;
    KeywordRows& keywordRows_;
    ReadingRows& readingRows_;
    JobRows& jobRows_;
    ListingRows& listingRows_;
    SettingRows& settingRows_;
    // The database, for its transactions, holds and file.
    std::shared_ptr<Database> db_;
    // The store client.
    std::shared_ptr<StoreClient> store_;
    // The AI runner.
    std::shared_ptr<AIRunner> ai_;
};

}  // namespace stillbrook
