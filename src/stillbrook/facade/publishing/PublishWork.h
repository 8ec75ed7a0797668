#pragma once
// The facade's part for App Store Connect and publishing: the accounts and their keys, the apps and listings
// there, the publish plan and publishing, the analytics reports and the store funnel (the
// files of this folder; values in PublishRecords.h).
// Reached as `core.publishing()` on the one Wrenlow of the process; the facade builds it from the parts
// below it that it calls and the services it uses (its private members).
// "Blocking" operations run on the caller's thread; a stop of the given token ends them
// with CancellationError.
#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "stillbrook/facade/Records.h"

namespace stillbrook {

class Wrenlow;
class BackgroundWork;
class HTTPTransport;
class KeywordWork;
class SecretStore;
class AppRows;
class Database;
struct RowStores;
class KeywordRows;
class JobRows;
class ListingRows;
class AuditRows;
class FunnelRows;
class SettingRows;
class ASCClient;
struct PublishPlan;
namespace Publisher {
struct Outcome;
}
struct TrackedApp;
struct ASCAccount;

struct ASCAppOfAccount;
struct NextVersion;
struct LinkedASC;
struct FunnelPull;
struct FunnelSummary;

class PublishWork final {
public:
    PublishWork(const PublishWork&) = delete;
    PublishWork& operator=(const PublishWork&) = delete;

    // ---- App Store Connect ----------------------------------------------------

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

    // Step 3: planning reads only; publishing writes the plan's fields and
    // never submits anything for review.
    PublishPlan planPublish(std::int64_t appId, const std::optional<std::string>& versionString,
                            std::stop_token stop = {});
    Publisher::Outcome publish(std::int64_t appId, const PublishPlan& plan, bool viaMCP,
                               std::stop_token stop = {});
    std::shared_ptr<ASCClient> ascClientChecked(const TrackedApp& app, bool allowWrites);
    // The plan of the audit against the stored listings, without App Store
    // Connect: reads only, always blocked by its preview gate
    // (PublishWorkPreviewPlan.cpp). RefusalError "No app" or "Choose a listing option
    // first"; database errors pass on.
    PublishPlan previewPlan(std::int64_t appId);

    // Analytics reports and the store funnel.
    std::string startAnalyticsReports(std::int64_t appId, std::stop_token stop = {});
    bool analyticsRequested(std::int64_t appId);
    std::int64_t startFunnelPull(std::int64_t appId);
    FunnelPull pullFunnel(std::int64_t appId, std::optional<std::int64_t> jobId, int maxInstances,
                          std::stop_token stop = {});
    std::vector<FunnelSummary> funnelSummary(std::int64_t appId, int days,
                                             const std::optional<std::string>& territory);
    std::pair<std::optional<std::string>, std::optional<std::string>> funnelFreshness(std::int64_t appId);

    void saveFunnel(std::int64_t appId, const std::string& date, const std::string& territory,
                    const std::string& source, std::int64_t impressions, std::int64_t pageViews,
                    std::int64_t pageViewsAfterImpression, std::int64_t downloads);
    std::vector<ASCAccount> ascAccounts();
    // The App Store Connect listings of an own app, when a client can be made
    // for its account; every failure is dropped.
    void fetchOwnASCListings(const TrackedApp& app, std::stop_token stop);

private:
    friend class Wrenlow;
    PublishWork(KeywordWork& keywords, BackgroundWork& background, AppRows& appRows, KeywordRows& keywordRows,
                JobRows& jobRows, ListingRows& listingRows, AuditRows& auditRows, FunnelRows& funnelRows,
                SettingRows& settingRows, Database& db, std::shared_ptr<SecretStore> secrets,
                std::shared_ptr<HTTPTransport> ascTransport)
        : keywords_(keywords),
          background_(background),
          appRows_(appRows),
          keywordRows_(keywordRows),
          jobRows_(jobRows),
          listingRows_(listingRows),
          auditRows_(auditRows),
          funnelRows_(funnelRows),
          settingRows_(settingRows),
          db_(db),
          secrets_(std::move(secrets)),
          ascTransport_(std::move(ascTransport)) {}

    // The parts below this one that it calls.
    KeywordWork& keywords_;
    BackgroundWork& background_;
    // The row stores it reads and writes.
    AppRows& appRows_;
    KeywordRows& keywordRows_;
    JobRows& jobRows_;
    ListingRows& listingRows_;
    AuditRows& auditRows_;
    FunnelRows& funnelRows_;
    SettingRows& settingRows_;
    // The database, for the transaction that records a publish.
    Database& db_;
    // The secret store (none in some tests).
    std::shared_ptr<SecretStore> secrets_;
    // The App Store Connect transport the facade was given (none without one).
    std::shared_ptr<HTTPTransport> ascTransport_;
};

}  // namespace stillbrook
