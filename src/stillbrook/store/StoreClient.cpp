// The store client's construction, pacing presets, the paced `fetch` on which
// every reader rests, and the guarded read (serve a cached answer only when it
// parses, store a fresh one only after it parses).
#include "stillbrook/store/StoreClient.h"

#include "stillbrook/model/Clock.h"
#include "stillbrook/store/DayCache.h"
#include "stillbrook/store/HTTP.h"
#include "stillbrook/store/RunMeter.h"
#include "stillbrook/store/StoreError.h"
#include "stillbrook/store/TimeSource.h"

namespace stillbrook {

namespace {

// Pacing of the four services: interval, ceiling after throttling, window,
// budget per window, first and longest back-off (seconds).
struct Pacing {
    double interval;
    double maxInterval;
    double windowSeconds;
    std::optional<int> windowBudget;
    double backoffFirst;
    double backoffCap;
};
constexpr Pacing kApiPacing{3.5, 15, 900, std::nullopt, 20, 300};
constexpr Pacing kWebPacing{1.5, 10, 900, std::nullopt, 20, 300};
constexpr Pacing kHintPacing{1.2, 8, 900, StoreClient::hintWindowBudget, 20, 300};
constexpr Pacing kPlayPacing{4.0, 12, 900, std::nullopt, 20, 300};

std::unique_ptr<Governor> makeGovernor(const std::string& base, const Pacing& p,
                                       const std::shared_ptr<TimeSource>& time,
                                       const std::shared_ptr<SharedPace>& shared) {
    return std::make_unique<Governor>(Hosts::hostOf(base), p.interval, p.maxInterval, p.windowSeconds,
                                      p.windowBudget, p.backoffFirst, p.backoffCap, time, shared);
}

void throwIfStopped(const std::stop_token& stop) {
    if (stop.stop_requested()) throw CancellationError();
}

}  // namespace

StoreClient::StoreClient(std::shared_ptr<HTTPTransport> transport, std::shared_ptr<DayCache> cache,
                         int retries, std::shared_ptr<TimeSource> time, std::shared_ptr<SharedPace> shared)
    : transport_(std::move(transport)),
      cache_(std::move(cache)),
      // Without a clock of its own the client paces by the real one (the
      // governors do the same), never by a missing one.
      time_(time ? std::move(time) : std::make_shared<RealTime>()),
      shared_(std::move(shared)),
      retries_(retries),
      hosts_(Hosts::current()) {
    apiGov_ = makeGovernor(hosts_.searchAPI, kApiPacing, time_, shared_);
    webGov_ = makeGovernor(hosts_.appStoreWeb, kWebPacing, time_, shared_);
    hintGov_ = makeGovernor(hosts_.searchHints, kHintPacing, time_, shared_);
    playGov_ = makeGovernor(hosts_.googlePlay, kPlayPacing, time_, shared_);
}

StoreClient::~StoreClient() = default;

void StoreClient::setSpeed(CheckSpeed speed) {
    {
        std::lock_guard guard(speedLock_);
        appliedSpeed_ = speed;
    }
    apiGov_->setBase(CheckSpeeds::apiInterval(speed));
    webGov_->setBase(CheckSpeeds::webInterval(speed));
    hintGov_->setBase(CheckSpeeds::hintInterval(speed));
    playGov_->setBase(CheckSpeeds::playInterval(speed));
}

void StoreClient::followSpeed(std::function<std::optional<CheckSpeed>()> speedNow) {
    std::lock_guard guard(speedLock_);
    speedNow_ = std::move(speedNow);
}

void StoreClient::applySpeedNow() {
    std::function<std::optional<CheckSpeed>()> source;
    {
        std::lock_guard guard(speedLock_);
        source = speedNow_;
    }
    if (!source) return;
    const std::optional<CheckSpeed> speed = source();
    if (!speed) return;  // the pace last applied stands
    {
        std::lock_guard guard(speedLock_);
        if (appliedSpeed_ == speed) return;
    }
    setSpeed(*speed);
}

std::vector<GovernorState> StoreClient::governorStates() const {
    return {hintGov_->state(), apiGov_->state(), webGov_->state(), playGov_->state()};
}

std::optional<std::string> StoreClient::throttleLine() const {
    for (const GovernorState& state : governorStates())
        if (state.line) return state.line;
    return std::nullopt;
}

size_t StoreClient::hintMemoSize() const {
    std::lock_guard lock(memoLock_);
    return hintMemo_.size();
}

std::optional<std::string> StoreClient::memoGet(const std::string& memoKey) const {
    std::lock_guard lock(memoLock_);
    auto it = hintMemo_.find(memoKey);
    if (it == hintMemo_.end()) return std::nullopt;
    return it->second.body;
}

std::optional<std::vector<std::string>> StoreClient::memoHints(const std::string& memoKey) const {
    std::string body;
    {
        std::lock_guard lock(memoLock_);
        auto it = hintMemo_.find(memoKey);
        if (it == hintMemo_.end()) return std::nullopt;
        if (it->second.terms) return it->second.terms;
        body = it->second.body;
    }
    return Parsers::hintsDocument(body);
}

namespace {

// What an entry of the hint memo holds, as the memo counts it.
size_t memoEntryBytes(const std::string& key, const std::string& body,
                      const std::optional<std::vector<std::string>>& terms) {
    size_t bytes = key.size() + body.size();
    if (terms)
        for (const auto& term : *terms) bytes += term.size();
    return bytes;
}

}  // namespace

size_t StoreClient::hintMemoBytes() const {
    std::lock_guard lock(memoLock_);
    return hintMemoBytes_;
}

void StoreClient::memoPut(const std::string& memoKey, const std::string& body, bool sizeCheck,
                          std::optional<std::vector<std::string>> terms) {
    std::lock_guard lock(memoLock_);
    const size_t bytes = memoEntryBytes(memoKey, body, terms);
    auto [it, added] = hintMemo_.try_emplace(memoKey);
    if (!added) hintMemoBytes_ -= memoEntryBytes(memoKey, it->second.body, it->second.terms);
    it->second = HintMemoEntry{body, std::move(terms)};
    hintMemoBytes_ += bytes;
    // Entries are keyed by day and never expire on their own; emptying the
    // memo whole at its limits bounds its memory for a long-lived process.
    // The byte limit holds for every write, a copy of a disk hit too.
    if ((sizeCheck && hintMemo_.size() >= hintMemoLimit) || hintMemoBytes_ >= hintMemoByteLimit) {
        hintMemo_.clear();
        hintMemoBytes_ = 0;
    }
}

std::string StoreClient::fetch(const std::string& url, const Headers& headers, Governor& gov,
                               const std::optional<std::string>& cacheKey, bool force,
                               std::optional<double> timeout, bool isHint, bool store, std::stop_token stop,
                               std::size_t maxBytes) {
    const std::string key = cacheKey.value_or(url);
    const std::string day = Clock::day(Clock::now());
    const std::string memoKey = day + "|" + key;
    std::shared_ptr<RunMeter> meter = RunMeter::current();

    if (!force) {
        if (isHint) {
            if (auto hit = memoGet(memoKey)) {
                if (meter) meter->hintCacheHit();
                return *hit;
            }
        }
        if (cache_) {
            if (auto hit = cache_->get(key, day)) {
                if (isHint) {
                    if (meter) meter->hintCacheHit();
                    memoPut(memoKey, *hit, false);
                }
                return *hit;
            }
        }
    }

    // One network call counted per fetch, however many sends it takes.
    if (isHint) {
        if (meter && !meter->takeHint()) throw StoreError::budgetSpent(meter->hintBudget().value_or(0));
    } else if (meter) {
        meter->searchCall();
    }

    const std::string host = Hosts::hostOf(url);
    Headers sent = headers;
    if (!sent.count("User-Agent")) sent["User-Agent"] = std::string(userAgent);
    const HTTPRequest request{"GET", url, sent, std::nullopt, timeout, maxBytes};

    // Paced as the setting stands now, whichever process changed it.
    applySpeedNow();
    int attempt = 0;
    while (true) {
        throwIfStopped(stop);
        gov.wait(stop);

        std::optional<StoreError> err;
        int status = 0;
        try {
            HTTPResponse response = transport_->send(request, stop);
            // Held here too, whatever transport answered: neither the cache
            // nor the memo keeps more than the limit.
            if (response.body.size() > maxBytes) throw TransportError::bodyTooLarge(url, maxBytes);
            if (response.status == 200) {
                gov.success();
                if (store) {
                    if (cache_) cache_->put(key, day, response.body);
                    if (isHint) memoPut(memoKey, response.body, true);
                }
                return std::move(response.body);
            }
            status = response.status;
            if (isThrottleCode(status)) {
                err = StoreError::throttled(host, status);
            } else if (isServerCode(status)) {
                err = StoreError::server(host, status);
            } else {
                throw StoreError::http(host, status);
            }
        } catch (const StoreError&) {
            throw;
        } catch (const CancellationError&) {
            throw;
        } catch (const std::exception& e) {
            throwIfStopped(stop);
            if (auto* te = dynamic_cast<const TransportError*>(&e);
                te && te->code() == TransportError::Code::dataLengthExceedsMaximum)
                throw;  // the same answer again would be as large
            std::optional<StoreError> classified = StoreError::from(e, host);
            if (!classified) {
                // An unclassified failure gets one quiet resend, only as the
                // very first retry of this fetch.
                if (retries_ >= 1 && attempt == 0) {
                    time_->sleep(3.0, stop);
                    throwIfStopped(stop);
                    attempt = 1;
                    continue;
                }
                throw;
            }
            if (classified->isConnectivity()) throw *classified;
            err = std::move(classified);
            status = 0;
        }

        // Throttling, server errors and time-outs: slow the governor down,
        // back off and resend while retries are left.
        double wait = gov.throttled(status);
        if (meter) meter->throttle();
        if (attempt >= retries_) throw *err;
        std::string reason = status != 0 ? "HTTP " + std::to_string(status) : "no answer in time";
        gov.backoff(wait, reason, stop);
        throwIfStopped(stop);
        ++attempt;
    }
}

void StoreClient::guardedRead(const Read& read, const Parse& parse, std::stop_token stop) {
    const std::string key = read.key.value_or(read.url);
    const std::string day = Clock::day(Clock::now());
    if (!read.force && cache_) {
        if (auto cached = cache_->get(key, day); cached && cached->size() <= read.maxBytes) {
            bool accepted = false;
            try {
                accepted = parse(*cached);
            } catch (const std::exception&) {
                accepted = false;  // a cached copy the reader refuses is passed over
            }
            if (accepted) return;
        }
    }

    std::string body =
        fetch(read.url, read.headers, *read.gov, key, true, read.timeout, false, false, stop, read.maxBytes);
    bool accepted = false;
    try {
        accepted = parse(body);
    } catch (...) {
        if (cache_) cache_->remove(key, day);
        throw;
    }
    if (!accepted) {
        if (cache_) cache_->remove(key, day);
        throw StoreError::pageChanged(read.what);
    }
    if (cache_) cache_->put(key, day, body);
}

std::string StoreClient::q(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    static constexpr std::string_view kept = "!$'()*,-./:;@_~";
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (alnum || kept.find(ch) != std::string_view::npos) {
            out.push_back(ch);
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 0x0F]);
        }
    }
    return out;
}

}  // namespace stillbrook
