#pragma once
// The work of the Settings screen's accounts' and reach cards (App Store
// Connect keys and their test, the analytics requests, the Apple Ads account
// and its jobs, the never-track list) and of the imports of outside files:
// made here, where the facade's parts are named, and handed by each card to
// the pool, so a secret-store read, a key file and a network call never run
// on the GUI thread. It holds no state: the settings' own state is
// SettingsModel's.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "quillmere/model/ScreenWork.h"
#include "stillbrook/facade/Records.h"
#include "stillbrook/imports/ImportSummary.h"
#include "stillbrook/model/TrackedApp.h"
#include "stillbrook/searchads/AppleAdsAccount.h"
#include "stillbrook/searchads/AppleAdsWeb.h"

namespace quillmere {

class SettingsCardsWork {
public:
    SettingsCardsWork() = delete;

    // Each is handed by its card to the pool; a key file's text comes from
    // `keyText`, read on the worker.
    // The App Store Connect accounts, whether each key is in the secret
    // store, and whether analytics were requested for `ownApp`. A part that
    // cannot be read is logged: an unread list is said in `unread`, an
    // unread key counts as missing, an unread request as not made.
    struct ASCKeys {
        std::optional<std::vector<stillbrook::ASCAccount>> accounts;
        std::optional<std::string> unread;
        std::map<std::string, bool> stored;
        std::optional<std::int64_t> app;
        bool requested = false;
    };
    static ScreenWork<ASCKeys> ascKeys(std::optional<std::int64_t> ownApp);
    static ScreenWork<std::vector<stillbrook::ASCAccount>> ascAccounts();
    // Connects a key; gives the account's id.
    static ScreenWork<std::int64_t> connectASC(const std::string& name, const std::string& issuer,
                                               const std::string& keyId,
                                               std::function<std::string()> keyText);
    static ScreenWork<void> disconnectASC(std::int64_t accountId);
    // Tracks every app the keys see: "Tracking 3 apps".
    static ScreenWork<std::optional<std::string>> ascAddAll();
    // A test call with the account's key: the card's line, and whether App
    // Store Connect refused the key.
    struct ASCTest {
        std::string text;
        bool refused = false;
    };
    static ScreenWork<ASCTest> testASC(std::int64_t accountId);
    // Requests the analytics reports of the app; gives the sentence to show.
    static ScreenWork<std::string> startAnalyticsReports(std::int64_t appId);
    // The Apple Ads account as the card shows it.
    struct AppleAdsState {
        stillbrook::AppleAdsWebStatus web;
        std::optional<stillbrook::AppleAdsCredentials> credentials;
        bool keyUsable = false;
        std::string keyText;
        int chartReadings = 0;
        std::optional<std::string> pulled;
        bool operator==(const AppleAdsState&) const = default;
    };
    static ScreenWork<AppleAdsState> appleAdsState();
    static ScreenWork<bool> setAppleAdsAdamId(const std::string& text);
    static ScreenWork<stillbrook::AppleAdsCredentials> importAppleAdsConfig(const std::string& file);
    static ScreenWork<bool> saveAppleAds(const stillbrook::AppleAdsCredentials& credentials,
                                         std::function<std::string()> keyText);
    static ScreenWork<void> removeAppleAds();
    static ScreenWork<void> signOutAppleAdsWeb();
    // Keeps the session the web sign-in ended with, its cookies and the
    // account its last page named.
    static ScreenWork<stillbrook::AppleAdsWebSession> saveAppleAdsWebSession(
        std::vector<stillbrook::AppleAdsWebCookie> cookies, std::optional<std::string> orgId);
    // Starts the job that reads the account's popularity (for the app
    // shown, when there is one); gives its job id.
    static ScreenWork<std::int64_t> startAccountPopularityRead(std::optional<std::int64_t> appId);
    // Starts the pull of the latest week of Apple Ads charts.
    static ScreenWork<std::int64_t> startAppleAdsPull();
    // The never-track list as stored, as text; and its store.
    static ScreenWork<std::string> neverTrackText();
    static ScreenWork<bool> setNeverTrack(const stillbrook::NeverTrack& list);

    // ---- The imports' work ----
    // An Astro export's file, read as text within the import's bound, into
    // the app (or the apps it names); gives the summary's sentence.
    static ScreenWork<std::string> importAstro(const std::string& path, std::optional<std::int64_t> appId);
    // One app's file of an ASO folder.
    static ScreenWork<stillbrook::ImportSummary> importASO(const std::string& folder,
                                                           const std::string& slug);
    // The tracked apps, as the lists show them after an import.
    static ScreenWork<std::vector<stillbrook::TrackedApp>> trackedApps();
};

}  // namespace quillmere
