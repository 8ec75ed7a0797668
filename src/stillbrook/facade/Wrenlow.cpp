// Construction of the facade and the services it owns.
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/facade/AdsWork.h"
#include "stillbrook/facade/AuditWork.h"
#include "stillbrook/facade/BackgroundWork.h"
#include "stillbrook/facade/CheckWork.h"
#include "stillbrook/facade/ComposerWork.h"
#include "stillbrook/facade/DataWork.h"
#include "stillbrook/facade/KeywordWork.h"
#include "stillbrook/facade/PublishWork.h"
#include "stillbrook/facade/ReportWork.h"
#include "stillbrook/facade/SettingsWork.h"

#include "stillbrook/facade/private/WrenlowState.h"

#include <algorithm>
#include <atomic>

#include "stillbrook/ai/AIKeys.h"
#include "stillbrook/ai/AILocator.h"
#include "stillbrook/ai/AIPolicy.h"
#include "stillbrook/ai/AIRunner.h"
#include "stillbrook/db/Database.h"
#include "stillbrook/db/RowStores.h"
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

std::shared_ptr<Governor> searchAdsWebGovernor(std::shared_ptr<Database> db) {
    return std::make_shared<Governor>(Hosts::hostOf(Hosts::current().searchAdsWeb), 2.0, 40, 360, 18, 30, 300,
                                      std::make_shared<RealTime>(),
                                      std::make_shared<SharedPace>(std::move(db)));
}

}  // namespace

Wrenlow::Wrenlow(const std::string& dbPath, std::shared_ptr<StoreClient> store, std::shared_ptr<AIRunner> ai,
                 std::shared_ptr<SecretStore> secrets, std::shared_ptr<HTTPTransport> ascTransport_,
                 const Migrations::ProgressWatch& upgrade)
    : appleAdsWebTransport(std::make_shared<AppleAdsWebTransport>()),
      shared_(std::make_unique<facade::WrenlowState>(std::make_shared<Database>(dbPath, upgrade))) {
    auto& s = *shared_;
    keywords_.reset(new KeywordWork(*this, s));
    checks_.reset(new CheckWork(*this, s));
    background_.reset(new BackgroundWork(*this, s));
    audits_.reset(new AuditWork(*this, s));
    publishing_.reset(new PublishWork(*this, s));
    ads_.reset(new AdsWork(*this, s));
    reports_.reset(new ReportWork(*this, s));
    setup_.reset(new SettingsWork(*this, s));
    composer_.reset(new ComposerWork(*this, s));
    data_.reset(new DataWork(*this, s));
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
    s.dataDir = std::filesystem::path(dbPath).parent_path();

    auto cache = std::make_shared<DayCache>(s.dataDir / "cache");
    cache->prune(cacheKeepDays);
    s.store = store ? std::move(store)
                    : std::make_shared<StoreClient>(std::make_shared<URLSessionTransport>(storeTimeout),
                                                    cache, storeRetries, std::make_shared<RealTime>(),
                                                    std::make_shared<SharedPace>(s.db));
    if (ai) {
        s.ai = std::move(ai);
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
    s.secrets = std::move(secrets);

    // Both hooks read the database at every call, so a changed setting or
    // policy applies to the next AI run.
    s.ai->apiKey = AIKeys::hook(s.secrets, [&s](const std::string& provider) {
        return s.rows.settings.settings().usesAPIKey(provider);
    });
    s.ai->blocked = [this](const std::string& provider) { return setup_->aiPolicy().offMessage(provider); };

    ascTransport = std::move(ascTransport_);
    appleAdsWebGovernor = searchAdsWebGovernor(s.db);
    try {
        s.rows.jobs.reapOrphanJobs();
    } catch (const std::exception&) {
        // The orphans stay until a later reap; the facade is usable.
    }
}

std::unique_ptr<Wrenlow> Wrenlow::open(const std::string& dbPath, std::shared_ptr<SecretStore> secrets,
                                       const Migrations::ProgressWatch& upgrade) {
    return std::make_unique<Wrenlow>(dbPath, nullptr, nullptr, std::move(secrets),
                                     std::make_shared<URLSessionTransport>(ascTimeout), upgrade);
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

const std::filesystem::path& Wrenlow::dataDir() const {
    return shared_->dataDir;
}

RowStores& Wrenlow::rows() const {
    return shared_->rows;
}

Database& Wrenlow::db() const {
    return *shared_->db;
}

WrenlowSettings SettingsWork::settings() {
    return shared_.rows.settings.settings();
}

WrenlowSettings SettingsWork::settingsOrDefaults() {
    return shared_.rows.settings.settingsOrDefaults();
}

std::optional<std::string> SettingsWork::takeSettingsNotice() {
    return shared_.rows.settings.takeSettingsNotice();
}

WrenlowSettings SettingsWork::updateSettings(const std::function<void(WrenlowSettings&)>& change) {
    return shared_.rows.settings.updateSettings(change);
}

const std::vector<std::string>& SettingsWork::boardMetricNames() {
    static const std::vector<std::string> names{"rank", "demand", "difficulty", "verdict"};
    return names;
}

std::vector<std::string> SettingsWork::boardMetrics(const std::vector<std::string>& names) {
    const auto& known = boardMetricNames();
    std::vector<std::string> out;
    for (const auto& name : names) {
        if (std::find(known.begin(), known.end(), name) == known.end())
            throw RefusalError("\u201C" + TextTools::nameInSentence(name, 40) +
                               "\u201D is no board metric; the metrics are " +
                               TextTools::joined(known, ", ") + ". Nothing was changed.");
        // A name given twice is shown once, and one press of its chip hides it.
        if (std::find(out.begin(), out.end(), name) == out.end()) out.push_back(name);
    }
    return out;
}

// ---- AI policy and keys ----------------------------------------------------

AIPolicy SettingsWork::aiPolicy() {
    return AIPolicy::fromStored(shared_.rows.settings.kv(AIPolicy::settingsKey));
}

AIPolicy SettingsWork::refreshAIPolicy(HTTPTransport& transport) {
    return AIPolicy::refresh(
        transport, [this] { return shared_.rows.settings.kv(AIPolicy::settingsKey); },
        [this](const std::string& text) {
            shared_.rows.settings.setKV(std::string(AIPolicy::settingsKey), text);
        });
}

std::string SettingsWork::aiKeyAccount(const std::string& provider) {
    return AIKeys::account(provider);
}

void SettingsWork::saveAIKey(const std::string& provider, const std::optional<std::string>& key) {
    AIKeys::save(*shared_.secrets, provider, key);
}

bool SettingsWork::hasAIKey(const std::string& provider) {
    return AIKeys::has(*shared_.secrets, provider);
}

}  // namespace stillbrook
