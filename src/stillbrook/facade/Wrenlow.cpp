// Construction of the facade and the services it owns, and its end, which
// stops and joins this process's jobs.
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/facade/ads/AdsWork.h"
#include "stillbrook/facade/audits/AuditWork.h"
#include "stillbrook/facade/background/BackgroundWork.h"
#include "stillbrook/facade/checks/CheckWork.h"
#include "stillbrook/facade/composer/ComposerWork.h"
#include "stillbrook/facade/data/DataWork.h"
#include "stillbrook/facade/keywords/KeywordWork.h"
#include "stillbrook/facade/publishing/PublishWork.h"
#include "stillbrook/facade/reports/ReportWork.h"
#include "stillbrook/facade/setup/SettingsWork.h"

#include "stillbrook/facade/private/WrenlowState.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <thread>

#include "stillbrook/ai/AIKeys.h"
#include "stillbrook/ai/AILocator.h"
#include "stillbrook/ai/AIPolicy.h"
#include "stillbrook/ai/AIRunner.h"
#include "stillbrook/db/Database.h"
#include "stillbrook/db/DatabasePath.h"
#include "stillbrook/db/RowStores.h"
#include "stillbrook/db/SettingRows.h"
#include "stillbrook/db/WrenlowSettings.h"
#include "stillbrook/log/Log.h"
#include "stillbrook/model/Error.h"
#include "stillbrook/model/PlainError.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/searchads/AppleAdsWebTransport.h"
#include "stillbrook/secrets/SecretStore.h"
#include "stillbrook/store/DayCache.h"
#include "stillbrook/store/Governor.h"
#include "stillbrook/store/HTTP.h"
#include "stillbrook/store/Hosts.h"
#include "stillbrook/store/SharedPace.h"
#include "stillbrook/store/StoreClient.h"
#include "stillbrook/store/TimeSource.h"

namespace stillbrook {

namespace {

// Store answers older than this many days leave the day cache at start.
constexpr int cacheKeepDays = 14;
constexpr double storeTimeout = 45;
constexpr int storeRetries = 4;
constexpr double aiTimeout = 300;
// How often a stop of this process's jobs looks whether they have ended.
constexpr auto ownStopPause = std::chrono::milliseconds(200);

std::shared_ptr<Governor> searchAdsWebGovernor(std::shared_ptr<Database> db) {
    return std::make_shared<Governor>(Hosts::hostOf(Hosts::current().searchAdsWeb), 2.0, 40, 360, 18, 30, 300,
                                      std::make_shared<RealTime>(),
                                      std::make_shared<SharedPace>(std::move(db)));
}

}  // namespace

Wrenlow::Wrenlow(const std::string& dbPath, std::shared_ptr<StoreClient> store, std::shared_ptr<AIRunner> ai,
                 std::shared_ptr<SecretStore> secrets, std::shared_ptr<HTTPTransport> ascTransport,
                 const Migrations::ProgressWatch& upgrade)
    : Wrenlow(dbPath,
              Services{.store = std::move(store),
                       .ai = std::move(ai),
                       .secrets = std::move(secrets),
                       .ascTransport = std::move(ascTransport)},
              upgrade) {}

Wrenlow::Wrenlow(const std::string& dbPath, Services services, const Migrations::ProgressWatch& upgrade)
    : shared_(std::make_unique<facade::WrenlowState>(std::make_shared<Database>(dbPath, upgrade))) {
    auto& s = *shared_;
    s.dataDir = std::filesystem::path(dbPath).parent_path();

    // The cache of the database file itself, whatever spelling opened it.
    auto cache = std::make_shared<DayCache>(DatabasePath::realFolder(dbPath) / "cache");
    cache->prune(cacheKeepDays);
    s.store = services.store ? std::move(services.store)
                             : std::make_shared<StoreClient>(
                                   std::make_shared<URLSessionTransport>(storeTimeout), cache, storeRetries,
                                   std::make_shared<RealTime>(), std::make_shared<SharedPace>(s.db));
    // The governors follow the check speed as it stands, set in this process
    // or another: every process over the database keeps the pace it asks for,
    // whether or not it runs a check. A setting that cannot be read now keeps
    // the pace last applied.
    s.store->followSpeed([db = s.db]() -> std::optional<CheckSpeed> {
        try {
            return SettingRows(*db).settings().checkSpeed;
        } catch (const std::exception&) {
            // Dropped without a word: the pace last applied stands, and the
            // next request asks again (a warning each request would flood the log).
            return std::nullopt;
        }
    });
    if (services.ai) {
        s.ai = std::move(services.ai);
    } else {
        // The limiter asks for the limit at every start and end of a run,
        // where a failure has nowhere to go: settings that cannot be read
        // keep the limit last read (at first the default), and every
        // process still opens.
        auto lastParallel = std::make_shared<std::atomic<int>>(WrenlowSettings().aiParallel);
        auto parallelNow = [&s, lastParallel] {
            try {
                lastParallel->store(s.rows.settings.settings().aiParallel);
            } catch (const std::exception& error) {
                Log::warn(std::string("ai: the parallel runs setting not read, ") +
                          std::to_string(lastParallel->load()) + " kept: " + PlainError::describe(error));
            }
            return lastParallel->load();
        };
        s.ai = std::make_shared<AIRunner>(std::make_shared<URLSessionTransport>(aiTimeout),
                                          std::max(1, parallelNow()), parallelNow, AILocator::shared());
    }
    s.secrets = std::move(services.secrets);
    s.ascTransport = std::move(services.ascTransport);
    s.appleAdsWebTransport = services.appleAdsWebTransport ? std::move(services.appleAdsWebTransport)
                                                           : std::make_shared<AppleAdsWebTransport>();
    s.appleAdsWebGovernor =
        services.appleAdsWebGovernor ? std::move(services.appleAdsWebGovernor) : searchAdsWebGovernor(s.db);
    s.alertSink = std::move(services.alertSink);

    // The parts, lowest first: each is built from the parts below it that it
    // calls and the services it uses.
    auto& r = s.rows;
    setup_.reset(new SettingsWork(r.apps, r.keywords, r.readings, r.settings, s.db, s.secrets));
    background_.reset(new BackgroundWork(r.apps, r.jobs, s.db, s.ai, s.jobs));
    checks_.reset(new CheckWork(*background_, r.apps, r.keywords, r.readings, r.jobs, r.listings, r.settings,
                                s.db, s.store, s.alertSink));
    keywords_.reset(new KeywordWork(*checks_, *setup_, *background_, r.apps, r.keywords, r.readings, r.jobs,
                                    r.listings, r.settings, s.db, s.store, s.ai));
    data_.reset(new DataWork(*background_, r.readings, r.jobs, r.settings, s.db));
    composer_.reset(new ComposerWork(s.db));
    ads_.reset(new AdsWork(*checks_, *background_, r.apps, r.readings, r.jobs, r.funnel, r.settings, s.db,
                           s.store, s.secrets, s.appleAdsWebTransport, s.appleAdsWebGovernor));
    reports_.reset(new ReportWork(*keywords_, *background_, r.apps, r.keywords, r.readings, r.listings,
                                  r.audits, r.funnel, r.settings, *s.db));
    audits_.reset(new AuditWork(*keywords_, *checks_, *reports_, r.apps, r.keywords, r.readings, r.jobs,
                                r.listings, r.audits, r.funnel, r.settings, s.db, s.store, s.ai));
    publishing_.reset(new PublishWork(*keywords_, *background_, r.apps, r.keywords, r.jobs, r.listings,
                                      r.audits, r.funnel, r.settings, *s.db, s.secrets, s.ascTransport));
    // The follow-ups a lower part asks of a higher one go through hooks wired
    // here, so the parts call each other in one direction only.
    checks_->prereadPopularity_ = [this](const std::vector<CheckWork::CheckTarget>& cells,
                                         std::stop_token stop) {
        return ads_->prereadAccountPopularity(cells, stop);
    };
    checks_->judgeChanges_ = [this](std::int64_t appId) { audits_->judgeChanges(appId); };
    keywords_->fetchOwnASCListings_ = [this](const TrackedApp& app, std::stop_token stop) {
        publishing_->fetchOwnASCListings(app, stop);
    };
    keywords_->judgeChanges_ = [this](std::int64_t appId) { audits_->judgeChanges(appId); };

    // Both hooks read the database at every call, so a changed setting or
    // policy applies to the next AI run.
    s.ai->apiKey = AIKeys::hook(s.secrets, [&s](const std::string& provider) {
        return s.rows.settings.settings().usesAPIKey(provider);
    });
    s.ai->blocked = [this](const std::string& provider) { return setup_->aiPolicy().offMessage(provider); };

    try {
        s.rows.jobs.reapOrphanJobs();
    } catch (const std::exception&) {
        // The orphans stay until a later reap; the facade is usable.
    }
}

std::unique_ptr<Wrenlow> Wrenlow::open(const std::string& dbPath, std::shared_ptr<SecretStore> secrets,
                                       const Migrations::ProgressWatch& upgrade, AlertSink alertSink) {
    return std::make_unique<Wrenlow>(
        dbPath,
        Services{.secrets = std::move(secrets),
                 .ascTransport = std::make_shared<URLSessionTransport>(ascTimeout),
                 .alertSink = std::move(alertSink)},
        upgrade);
}

facade::WrenlowState::WrenlowState(std::shared_ptr<Database> database) : db(std::move(database)), rows(*db) {}
facade::WrenlowState::~WrenlowState() = default;

StoreClient& Wrenlow::store() const {
    return *shared_->store;
}

AIRunner& Wrenlow::ai() const {
    return *shared_->ai;
}

SecretStore& Wrenlow::secrets() const {
    return *shared_->secrets;
}

const std::shared_ptr<HTTPTransport>& Wrenlow::ascTransport() const {
    return shared_->ascTransport;
}

const std::filesystem::path& Wrenlow::dataDir() const {
    return shared_->dataDir;
}

RowStores& Wrenlow::rows() const {
    return shared_->rows;
}

Database& Wrenlow::db() const {
    return *shared_->db;
}

Wrenlow::~Wrenlow() {
    std::map<std::int64_t, std::jthread> workers;
    {
        std::lock_guard guard(shared_->jobs.lock);
        for (auto& [id, task] : shared_->jobs.tasks) task.stop.request_stop();
        shared_->jobs.closing = true;
        workers.swap(shared_->jobs.workers);
    }
    shared_->jobs.mendWake.notify_all();
    for (auto& [id, worker] : workers) shared_->ai->cancel(id);
    workers.clear();  // joins every worker: each writes its own final row first
}

void Wrenlow::stopOwnJobs(double seconds) {
    std::vector<std::int64_t> ids;
    {
        std::lock_guard guard(shared_->jobs.lock);
        for (const auto& entry : shared_->jobs.tasks) ids.push_back(entry.first);
    }
    for (auto id : ids) {
        try {
            shared_->rows.jobs.requestJobStop(id);
        } catch (const std::exception& error) {
            // The stop source below still ends the work; only another process
            // reading the row misses the request.
            Log::warn("job #" + std::to_string(id) +
                      " stop request not written: " + PlainError::describe(error));
        }
        shared_->ai->cancel(id);
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (hasActiveTasks() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(ownStopPause);
    std::lock_guard guard(shared_->jobs.lock);
    for (auto& entry : shared_->jobs.tasks) entry.second.stop.request_stop();
}

bool Wrenlow::hasActiveTasks() {
    std::lock_guard guard(shared_->jobs.lock);
    return !shared_->jobs.tasks.empty();
}

}  // namespace stillbrook
