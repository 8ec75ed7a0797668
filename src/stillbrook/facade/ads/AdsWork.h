#pragma once
// The facade's part for Apple Ads and revenue: the Search Ads API account and chart pull, the Search Ads web
// session and account popularity, and RevenueCat revenue (the files of this folder).
// Reached as `core.ads()` on the one Wrenlow of the process; the facade builds it from the parts
// below it that it calls and the services it uses (its private members).
// "Blocking" operations run on the caller's thread; a stop of the given token ends them
// with CancellationError.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "stillbrook/facade/Records.h"
#include "stillbrook/facade/checks/CheckWork.h"
#include "stillbrook/searchads/AppleAdsWeb.h"

namespace stillbrook {

class Wrenlow;
class BackgroundWork;
class CheckWork;
class Database;
struct RowStores;
class Governor;
class SecretStore;
class StoreClient;
class AppRows;
class ReadingRows;
class JobRows;
class FunnelRows;
class SettingRows;
class HTTPTransport;
struct AppleAdsCredentials;
struct AppleAdsPull;
namespace RevenueCat {
struct Reading;
}

class AdsWork final {
public:
    AdsWork(const AdsWork&) = delete;
    AdsWork& operator=(const AdsWork&) = delete;

    // Storefront -> share of the app's stored revenue; empty without data.
    std::map<std::string, double> revenueShare(std::int64_t appId);

    // ---- Search Ads API account, chart pull and revenue (AdsWorkSearchAds.cpp) --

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

    // ---- Search Ads web session (AdsWorkAppleAdsWeb.cpp) ------------------------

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

    // Never throws: none, or one sentence when the read failed.
    std::optional<std::string> prereadAccountPopularity(const std::vector<CheckWork::CheckTarget>& cells,
                                                        std::stop_token stop = {});

private:
    friend class Wrenlow;
    AdsWork(CheckWork& checks, BackgroundWork& background, AppRows& appRows, ReadingRows& readingRows,
            JobRows& jobRows, FunnelRows& funnelRows, SettingRows& settingRows, std::shared_ptr<Database> db,
            std::shared_ptr<StoreClient> store, std::shared_ptr<SecretStore> secrets,
            std::shared_ptr<HTTPTransport> appleAdsWebTransport,
            std::shared_ptr<Governor> appleAdsWebGovernor)
        : checks_(checks),
          background_(background),
          appRows_(appRows),
          readingRows_(readingRows),
          jobRows_(jobRows),
          funnelRows_(funnelRows),
          settingRows_(settingRows),
          db_(std::move(db)),
          store_(std::move(store)),
          secrets_(std::move(secrets)),
          appleAdsWebTransport_(std::move(appleAdsWebTransport)),
          appleAdsWebGovernor_(std::move(appleAdsWebGovernor)) {}

    // The parts below this one that it calls.
    CheckWork& checks_;
    BackgroundWork& background_;
    // The row stores it reads and writes.
    AppRows& appRows_;
    ReadingRows& readingRows_;
    JobRows& jobRows_;
    FunnelRows& funnelRows_;
    SettingRows& settingRows_;
    // The database, for its transactions, holds and file.
    std::shared_ptr<Database> db_;
    // The store client.
    std::shared_ptr<StoreClient> store_;
    // The secret store (none in some tests).
    std::shared_ptr<SecretStore> secrets_;
    // The Apple Ads web session's transport.
    std::shared_ptr<HTTPTransport> appleAdsWebTransport_;
    // The pace of the Apple Ads web requests.
    std::shared_ptr<Governor> appleAdsWebGovernor_;
};

}  // namespace stillbrook
