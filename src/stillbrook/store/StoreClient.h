#pragma once
// The one paced client of the public stores of a process: App Store web pages,
// the store Search API (search and lookup), App Store search hints and the
// Google Play web pages. Every request goes through `fetch`: the per-day disk
// cache, the host's governor (with the shared pace of all processes), the
// transport, back-off and retries on throttling. Readers serve today's cached
// answer only when its parser accepts it and store an answer only after it
// parses.
//
// Blocking: every reader and `fetch` block the calling thread; a stop request
// on the given token ends any wait at once with CancellationError.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "stillbrook/markets/CheckSpeed.h"
#include "stillbrook/model/RankedSearch.h"
#include "stillbrook/model/StoreApp.h"
#include "stillbrook/store/BodyLimit.h"
#include "stillbrook/store/Governor.h"
#include "stillbrook/store/Hosts.h"
#include "stillbrook/store/Parsers.h"

namespace stillbrook {

class HTTPTransport;
class DayCache;
class SharedPace;
class TimeSource;

class StoreClient {
public:
    using Headers = std::map<std::string, std::string>;

    // Safari's agent: sent on every App Store, Search API and hint request.
    static constexpr std::string_view userAgent =
        "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) "
        "Version/17.0 Safari/605.1.15";
    // Chrome's agent: the Google Play readers pass it themselves.
    static constexpr std::string_view chromeAgent =
        "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, like Gecko) "
        "Chrome/128.0.0.0 Safari/537.36";
    static constexpr int hintWindowBudget = 1500;
    // Statuses that slow the governor down and are retried after a back-off:
    // throttling answers, then server errors.
    static inline const std::set<int> throttleCodes{403, 429};
    static inline const std::set<int> serverCodes{500, 502, 503, 504};
    static bool isThrottleCode(int status) { return throttleCodes.count(status) > 0; }
    static bool isServerCode(int status) { return serverCodes.count(status) > 0; }
    // The in-memory hint memo is emptied whole when a write brings it to this size.
    static constexpr size_t hintMemoLimit = 20001;
    // ... or when any write brings the bytes it holds (keys, answers and
    // their hints) to this many: a long-lived process's check runs add
    // entries all day, and answers vary in size, so the count alone bounds
    // its memory only loosely (tens of megabytes).
    static constexpr size_t hintMemoByteLimit = 4 * 1024 * 1024;

    // The four governors are named after the hosts of the table in force now
    // (Hosts::current()); the client keeps using that table for its URLs.
    StoreClient(std::shared_ptr<HTTPTransport> transport, std::shared_ptr<DayCache> cache, int retries,
                std::shared_ptr<TimeSource> time, std::shared_ptr<SharedPace> shared);
    StoreClient(const StoreClient&) = delete;
    StoreClient& operator=(const StoreClient&) = delete;
    ~StoreClient();

    Governor& apiGov() { return *apiGov_; }
    Governor& webGov() { return *webGov_; }
    Governor& hintGov() { return *hintGov_; }
    Governor& playGov() { return *playGov_; }
    int retries() const { return retries_; }
    // The clock and sleeper of the governors (check runs time themselves by it).
    const std::shared_ptr<TimeSource>& time() const { return time_; }
    const Hosts& hosts() const { return hosts_; }
    // The day cache the client reads and writes (may be null).
    const std::shared_ptr<DayCache>& dayCache() const { return cache_; }
    // The pace the governors share with the other processes (may be null).
    const std::shared_ptr<SharedPace>& sharedPace() const { return shared_; }

    // Re-paces the four governors to the preset's base intervals.
    void setSpeed(CheckSpeed speed);
    // The check speed as it stands (absent when it cannot be read now), asked
    // before each request that goes out: the governors follow a change of the
    // setting made in any process from the next request on, so every process
    // keeps the pace the setting asks for, not only one running a check.
    void followSpeed(std::function<std::optional<CheckSpeed>()> speedNow);
    // One snapshot per governor, in the order hint, API, web, Play.
    std::vector<GovernorState> governorStates() const;
    // The first status line of those snapshots; absent when none has one.
    std::optional<std::string> throttleLine() const;

    // One paced GET (see the class comment). `cacheKey` defaults to the URL;
    // `force` skips the memo and the disk cache; `store` keeps a 200 answer in
    // them. Throws StoreError for throttling, server, other statuses,
    // time-outs and connectivity; the transport's own error for anything else
    // (TransportError::bodyTooLarge, never retried, for a body past
    // `maxBytes`, whatever the transport); CancellationError on a stop request.
    std::string fetch(const std::string& url, const Headers& headers, Governor& gov,
                      const std::optional<std::string>& cacheKey, bool force, std::optional<double> timeout,
                      bool isHint, bool store, std::stop_token stop = {},
                      std::size_t maxBytes = BodyLimit::storePage);

    // The text percent-encoded as one query value: letters, digits and
    // !$'()*,-./:;@_~ stay, everything else becomes %XX of its UTF-8 bytes.
    static std::string q(std::string_view text);

    // ---- Ranked App Store search ----

    // Web page order first, then what only the Search API (to 200) found.
    RankedSearch rankedSearch(const std::string& term, const std::string& country, bool force,
                              std::stop_token stop = {});
    std::vector<StoreApp> webSearch(const std::string& term, const std::string& country, bool force,
                                    std::stop_token stop = {});
    std::vector<StoreApp> apiSearch(const std::string& term, const std::string& country, int limit,
                                    bool force, std::stop_token stop = {});

    // ---- Lookups ----

    // At most 8 apps for a name, a store link or an id.
    std::vector<StoreApp> storeSearch(const std::string& term, const std::string& country,
                                      std::stop_token stop = {});
    // Search API records of the ids, read in chunks of 100.
    std::vector<LookupInfo> lookup(const std::vector<std::string>& ids, const std::string& country,
                                   std::stop_token stop = {});
    // The store's search suggestions for a prefix; empty for a storefront
    // code the table does not hold.
    std::vector<std::string> hints(const std::string& term, const std::string& country,
                                   std::stop_token stop = {});
    std::optional<AppPageInfo> appPage(const std::string& id, const std::string& country,
                                       const std::optional<std::string>& lang, std::stop_token stop = {});
    // App Store page language of a listing locale ("de-DE" -> "de").
    static std::string webLanguage(const std::string& locale);

    // ---- Google Play ----

    static std::string playLanguage(const std::string& country);
    PlayApps playSearchApps(const std::string& term, const std::string& country,
                            const std::optional<std::string>& lang, bool force, std::stop_token stop = {});
    PlayPackages playSearch(const std::string& term, const std::string& country,
                            const std::optional<std::string>& lang, bool force, std::stop_token stop = {});
    // Absent for a package name of the wrong form (no request then).
    std::optional<StoreApp> playDetails(const std::string& package, const std::string& country, bool force,
                                        std::stop_token stop = {});

    // Number of entries in the in-memory hint memo (tests, diagnostics).
    size_t hintMemoSize() const;
    // The bytes those entries hold, as counted against hintMemoByteLimit.
    size_t hintMemoBytes() const;

private:
    // How one guarded reader reads: its URL, key, headers, governor, time-out,
    // whether `force` applies, and the name of its page for pageChanged.
    struct Read {
        std::string url;
        std::optional<std::string> key;  // the URL when absent
        Headers headers;
        Governor* gov = nullptr;
        double timeout = 30;
        bool force = false;
        std::string what;
        std::size_t maxBytes = BodyLimit::storePage;
    };
    // `parse` returns true when it accepted the body (and kept its result),
    // false when it gives nothing (a page change), or throws its own error.
    using Parse = std::function<bool(const std::string& body)>;
    void guardedRead(const Read& read, const Parse& parse, std::stop_token stop);

    // `terms` are the body's hints when the caller has already read them, so
    // that a memo hit needs no second reading of the body.
    void memoPut(const std::string& memoKey, const std::string& body, bool sizeCheck,
                 std::optional<std::vector<std::string>> terms = std::nullopt);
    std::optional<std::string> memoGet(const std::string& memoKey) const;
    // The hints of the memo's body; none without an entry or when the body is
    // no hints document.
    std::optional<std::vector<std::string>> memoHints(const std::string& memoKey) const;

    std::shared_ptr<HTTPTransport> transport_;
    std::shared_ptr<DayCache> cache_;
    std::shared_ptr<TimeSource> time_;
    std::shared_ptr<SharedPace> shared_;
    std::unique_ptr<Governor> apiGov_;
    std::unique_ptr<Governor> webGov_;
    std::unique_ptr<Governor> hintGov_;
    std::unique_ptr<Governor> playGov_;
    int retries_;
    Hosts hosts_;
    mutable std::mutex memoLock_;
    // The speed source and the speed last applied (under speedLock_).
    void applySpeedNow();
    std::mutex speedLock_;
    std::function<std::optional<CheckSpeed>()> speedNow_;
    std::optional<CheckSpeed> appliedSpeed_;
    struct HintMemoEntry {
        std::string body;
        std::optional<std::vector<std::string>> terms;
    };
    std::unordered_map<std::string, HintMemoEntry> hintMemo_;
    size_t hintMemoBytes_ = 0;
};

}  // namespace stillbrook
