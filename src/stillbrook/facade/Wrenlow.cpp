// Construction of the facade and the services it owns.
#include "stillbrook/facade/Wrenlow.h"

#include <algorithm>
#include <atomic>

#include "stillbrook/ai/AIKeys.h"
#include "stillbrook/ai/AILocator.h"
#include "stillbrook/ai/AIPolicy.h"
#include "stillbrook/ai/AIRunner.h"
#include "stillbrook/db/Database.h"
#include "stillbrook/db/Repo.h"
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
    : appleAdsWebTransport(std::make_shared<AppleAdsWebTransport>()) {
    db_ = std::make_shared<Database>(dbPath, upgrade);
    repo_ = std::make_unique<Repo>(*db_);
    dataDir_ = std::filesystem::path(dbPath).parent_path();

    auto cache = std::make_shared<DayCache>(dataDir_ / "cache");
    cache->prune(cacheKeepDays);
    store_ = store ? std::move(store)
                   : std::make_shared<StoreClient>(std::make_shared<URLSessionTransport>(storeTimeout), cache,
                                                   storeRetries, std::make_shared<RealTime>(),
                                                   std::make_shared<SharedPace>(db_));
    if (ai) {
        ai_ = std::move(ai);
    } else {
        // The limiter asks for the limit at every start and end of a run,
        // where a failure has nowhere to go: settings that cannot be read
        // keep the limit last read (at first the default), and every
        // process still opens.
        auto lastParallel = std::make_shared<std::atomic<int>>(WrenlowSettings().aiParallel);
        auto parallelNow = [this, lastParallel] {
            try {
                lastParallel->store(repo_->settings().aiParallel);
            } catch (const std::exception& error) {
                Log::warn(std::string("ai: the parallel runs setting not read, ") +
                          std::to_string(lastParallel->load()) + " kept: " + PlainError::describe(error));
            }
            return lastParallel->load();
        };
        ai_ = std::make_shared<AIRunner>(std::make_shared<URLSessionTransport>(aiTimeout),
                                         std::max(1, parallelNow()), parallelNow, AILocator::shared());
    }
    secrets_ = std::move(secrets);

    // Both hooks read the database at every call, so a changed setting or
    // policy applies to the next AI run.
    ai_->apiKey = AIKeys::hook(
        secrets_, [this](const std::string& provider) { return repo_->settings().usesAPIKey(provider); });
    ai_->blocked = [this](const std::string& provider) { return aiPolicy().offMessage(provider); };

    ascTransport = std::move(ascTransport_);
    appleAdsWebGovernor = searchAdsWebGovernor(db_);
    try {
        repo_->reapOrphanJobs();
    } catch (const std::exception&) {
        // The orphans stay until a later reap; the facade is usable.
    }
}

std::unique_ptr<Wrenlow> Wrenlow::open(const std::string& dbPath, std::shared_ptr<SecretStore> secrets,
                                       const Migrations::ProgressWatch& upgrade) {
    return std::make_unique<Wrenlow>(dbPath, nullptr, nullptr, std::move(secrets),
                                     std::make_shared<URLSessionTransport>(ascTimeout), upgrade);
}

WrenlowSettings Wrenlow::settings() {
    return repo_->settings();
}

WrenlowSettings Wrenlow::settingsOrDefaults() {
    return repo_->settingsOrDefaults();
}

std::optional<std::string> Wrenlow::takeSettingsNotice() {
    return repo_->takeSettingsNotice();
}

WrenlowSettings Wrenlow::updateSettings(const std::function<void(WrenlowSettings&)>& change) {
    return repo_->updateSettings(change);
}

const std::vector<std::string>& Wrenlow::boardMetricNames() {
    static const std::vector<std::string> names{"rank", "demand", "difficulty", "verdict"};
    return names;
}

std::vector<std::string> Wrenlow::boardMetrics(const std::vector<std::string>& names) {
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

AIPolicy Wrenlow::aiPolicy() {
    return AIPolicy::fromStored(repo_->kv(AIPolicy::settingsKey));
}

AIPolicy Wrenlow::refreshAIPolicy(HTTPTransport& transport) {
    return AIPolicy::refresh(
        transport, [this] { return repo_->kv(AIPolicy::settingsKey); },
        [this](const std::string& text) { repo_->setKV(std::string(AIPolicy::settingsKey), text); });
}

std::string Wrenlow::aiKeyAccount(const std::string& provider) {
    return AIKeys::account(provider);
}

void Wrenlow::saveAIKey(const std::string& provider, const std::optional<std::string>& key) {
    AIKeys::save(*secrets_, provider, key);
}

bool Wrenlow::hasAIKey(const std::string& provider) {
    return AIKeys::has(*secrets_, provider);
}

}  // namespace stillbrook
