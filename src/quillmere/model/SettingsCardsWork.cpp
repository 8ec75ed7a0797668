// The work of the accounts' and reach cards: App Store Connect keys and
// their test, the analytics requests and pulls, the Apple Ads account and
// its jobs, the never-track list. Each runs on a worker of the pool its
// card hands it to; a secret-store read, a key file and a network call
// never run on the GUI thread. The imports of outside files go here too.
#include <utility>

#include "quillmere/model/SettingsCardsWork.h"
#include "stillbrook/asc/ASCClient.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/facade/ads/AdsWork.h"
#include "stillbrook/facade/checks/CheckWork.h"
#include "stillbrook/facade/keywords/KeywordWork.h"
#include "stillbrook/facade/publishing/PublishWork.h"
#include "stillbrook/facade/reports/ReportWork.h"
#include "stillbrook/facade/setup/SettingsWork.h"
#include "stillbrook/imports/SafeFile.h"
#include "stillbrook/log/Log.h"
#include "stillbrook/model/Clock.h"
#include "stillbrook/model/PlainError.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/platform/Words.h"
#include "stillbrook/secrets/SecretStore.h"

namespace quillmere {

using stillbrook::Wrenlow;

// The returned work reads three things in turn: the account list, a key lookup per account, then
// the analytics request of `ownApp`. Failures are recorded in the result as each part goes, so one
// unreadable part doesn't cost the card the others. Nothing is read when this is called; the
// lambda does it all once it is run with a core.
ScreenWork<SettingsCardsWork::ASCKeys> SettingsCardsWork::ascKeys(std::optional<std::int64_t> ownApp) {
    return [ownApp](Wrenlow& core) {
        ASCKeys read;
        // The answer carries the app it was asked for, so `requested` can be matched to that app
        // even if the selection has moved on by the time it arrives.
        read.app = ownApp;
        try {
            read.accounts = core.publishing().ascAccounts();
        } catch (...) {
            // The card says the list is unread rather than that it is empty.
            read.unread = stillbrook::PlainError::describe(std::current_exception());
            stillbrook::Log::warn("settings: the App Store Connect accounts not read: " + *read.unread);
        }
        // An unread list leaves `accounts` unset, and the empty fallback makes the loop run zero
        // times, so `stored` stays empty. With a list read, each account gets an entry in
        // `stored`, keyed by its key ID.
        for (const auto& account : read.accounts.value_or(std::vector<stillbrook::ASCAccount>{})) {
            try {
                // Only whether the entry exists is kept; the key's text isn't put in the result.
                // The try sits inside the loop so that one failing lookup doesn't stop the
                // accounts after it.
                read.stored[account.keyId] = core.secrets().read("asc." + account.keyId).has_value();
            } catch (...) {
                stillbrook::Log::warn("settings: the key of an App Store Connect account not read: " +
                                      stillbrook::PlainError::describe(std::current_exception()));
                read.stored[account.keyId] = false;
            }
        }
        // Without an own app there is nothing to ask about, and `requested` keeps its default of
        // false.
        if (ownApp) {
            try {
                read.requested = core.publishing().analyticsRequested(*ownApp);
            } catch (const std::exception& e) {
                // The request stays offered; asking again is what the user would do.
                stillbrook::Log::warn("settings: whether analytics were requested not read: " +
                                      stillbrook::PlainError::describe(e));
            }
        }
        return read;
    };
}

// Unlike ascKeys, this catches nothing: a failed read leaves the work as an exception instead of
// an `unread` sentence.
ScreenWork<std::vector<stillbrook::ASCAccount>> SettingsCardsWork::ascAccounts() {
    return [](Wrenlow& core) { return core.publishing().ascAccounts(); };
}

ScreenWork<std::int64_t> SettingsCardsWork::connectASC(const std::string& name, const std::string& issuer,
                                                       const std::string& keyId,
                                                       std::function<std::string()> keyText) {
    // The strings are copied into the closure because the references may be gone when the worker
    // runs it. `keyText` is moved in uncalled, which is what puts off reading the key file until
    // then.
    return [name, issuer, keyId, keyText = std::move(keyText)](Wrenlow& core) {
        // `keyText()` is evaluated before connectASC is entered, so if reading the key throws, no
        // account is connected.
        return core.publishing().connectASC(name, issuer, keyId, keyText(), true);
    };
}

ScreenWork<void> SettingsCardsWork::disconnectASC(std::int64_t accountId) {
    return [accountId](Wrenlow& core) { core.publishing().disconnectASC(accountId); };
}

ScreenWork<std::optional<std::string>> SettingsCardsWork::ascAddAll() {
    return [](Wrenlow& core) -> std::optional<std::string> {
        // The number is the size of the list ascAddAll returns. The optional is always filled
        // here; a failure travels as an exception, not as an empty result.
        return "Tracking " + stillbrook::counted(std::int64_t(core.publishing().ascAddAll().size()), "app");
    };
}

// Failures of the test call itself come back as the card's line, not as exceptions. `refused` is
// true only for HTTP 401; a missing key, another status or a transport failure leaves it false.
ScreenWork<SettingsCardsWork::ASCTest> SettingsCardsWork::testASC(std::int64_t accountId) {
    return [accountId](Wrenlow& core) -> ASCTest {
        auto client = core.publishing().ascClient(accountId, false);
        // Without a client there is nothing to call with, so the test ends before any request for
        // the apps.
        if (!client) return {stillbrook::platform::localWords("Key missing from the Keychain")};
        std::vector<stillbrook::ASCApp> apps;
        try {
            apps = client->apps();
        } catch (const stillbrook::HTTPError& error) {
            // Said in Settings, where the key is: what to check in it, not
            // to go to Settings.
            if (error.status() == 401)
                return {
                    "Failed: App Store Connect refused this key (HTTP 401). Check its issuer ID, key ID "
                    "and .p8 file, or remove it and connect the key again.",
                    true};
            // Other statuses, such as 403 or 500, land here with `refused` left false, since they
            // don't show that the key itself was turned down.
            return {"Failed: " + stillbrook::PlainError::describe(error)};
        } catch (...) {
            // The failure in its plain sentence, as the card's other
            // failures are, never the transport's or the answer's own words.
            return {"Failed: " + stillbrook::PlainError::describe(std::current_exception())};
        }
        std::string names;
        // At most six names are listed, while the count below is of all apps: with 8 apps the line
        // says 8 and names the first 6. The separator goes before every name but the first.
        for (std::size_t i = 0; i < apps.size() && i < 6; ++i) names += (i ? ", " : "") + apps[i].name;
        return {"OK \u2014 sees " + std::to_string(apps.size()) + " apps: " + names};
    };
}

ScreenWork<std::string> SettingsCardsWork::startAnalyticsReports(std::int64_t appId) {
    return [appId](Wrenlow& core) { return core.publishing().startAnalyticsReports(appId); };
}

// Only the key lookup has its own catch. If the web status, the credentials, the readings count or
// the stored pull value can't be read, the whole work fails and no partial state is returned.
ScreenWork<SettingsCardsWork::AppleAdsState> SettingsCardsWork::appleAdsState() {
    return [](Wrenlow& core) {
        AppleAdsState state;
        state.web = core.ads().appleAdsWebStatus();
        state.credentials = core.ads().appleAdsCredentials();
        // With no credentials stored the secret store isn't asked, and `keyUsable` stays false
        // with an empty `keyText`.
        if (state.credentials) {
            try {
                state.keyUsable = core.secrets().read("appleads." + state.credentials->keyId).has_value();
                state.keyText = stillbrook::platform::localWords(
                    state.keyUsable ? "Key in Keychain" : "Key missing from the Keychain");
            } catch (...) {
                // A lookup that throws leaves `keyUsable` false, as a missing key does, but the
                // text gives the failure, so the two cases can be told apart.
                state.keyText = stillbrook::PlainError::describe(std::current_exception());
            }
        }
        state.chartReadings = core.checks().instrumentCount("appleads");
        state.pulled = core.setup().kv("appleads.pulled");
        return state;
    };
}

ScreenWork<bool> SettingsCardsWork::setAppleAdsAdamId(const std::string& text) {
    return [text](Wrenlow& core) {
        core.ads().setAppleAdsAdamId(text);
        // True means only that the call returned without throwing; this work never gives false.
        // The same holds for saveAppleAds and setNeverTrack.
        return true;
    };
}

ScreenWork<stillbrook::AppleAdsCredentials> SettingsCardsWork::importAppleAdsConfig(const std::string& file) {
    return [file](Wrenlow& core) { return core.ads().importAppleAdsConfig(file); };
}

ScreenWork<bool> SettingsCardsWork::saveAppleAds(const stillbrook::AppleAdsCredentials& credentials,
                                                 std::function<std::string()> keyText) {
    return [credentials, keyText = std::move(keyText)](Wrenlow& core) {
        // As in connectASC, the key text is read first, so a key file that can't be read leaves
        // the stored account as it was.
        core.ads().saveAppleAds(credentials, keyText());
        return true;
    };
}

ScreenWork<void> SettingsCardsWork::removeAppleAds() {
    return [](Wrenlow& core) { core.ads().removeAppleAds(); };
}

ScreenWork<void> SettingsCardsWork::signOutAppleAdsWeb() {
    return [](Wrenlow& core) { core.ads().signOutAppleAdsWeb(); };
}

ScreenWork<stillbrook::AppleAdsWebSession> SettingsCardsWork::saveAppleAdsWebSession(
    std::vector<stillbrook::AppleAdsWebCookie> cookies, std::optional<std::string> orgId) {
    return [cookies = std::move(cookies), orgId = std::move(orgId)](Wrenlow& core) {
        return core.ads().saveAppleAdsWebSession(cookies, orgId);
    };
}

ScreenWork<std::int64_t> SettingsCardsWork::startAccountPopularityRead(std::optional<std::int64_t> appId) {
    // An unset `appId` is passed on as it is.
    return [appId](Wrenlow& core) { return core.ads().startAccountPopularityRead(appId, false); };
}

ScreenWork<std::int64_t> SettingsCardsWork::startAppleAdsPull() {
    return [](Wrenlow& core) { return core.ads().startAppleAdsPull(std::nullopt, std::nullopt, 1); };
}

ScreenWork<std::string> SettingsCardsWork::neverTrackText() {
    // The list is turned into text on the worker, so the card receives a plain string to show.
    return [](Wrenlow& core) { return core.keywords().storedNeverTrack().text(); };
}

ScreenWork<bool> SettingsCardsWork::setNeverTrack(const stillbrook::NeverTrack& list) {
    return [list](Wrenlow& core) {
        core.keywords().setNeverTrack(list);
        return true;
    };
}

ScreenWork<std::string> SettingsCardsWork::importAstro(const std::string& path,
                                                       std::optional<std::int64_t> appId) {
    return [path, appId](Wrenlow& core) {
        // The whole file is read before the import begins, so a read that throws imports nothing.
        const std::string text = stillbrook::SafeFile::readText(path, stillbrook::SafeFile::maxBytes);
        // The day is taken when the work runs, not when it was queued: an import queued just
        // before midnight and run after it carries the new day.
        return core.reports().importAstro(text, "us", stillbrook::Clock::today(), appId, false).text();
    };
}

ScreenWork<stillbrook::ImportSummary> SettingsCardsWork::importASO(const std::string& folder,
                                                                   const std::string& slug) {
    // One call imports one slug, so a folder with three apps takes three of these works, each with
    // its own summary.
    return [folder, slug](Wrenlow& core) { return core.reports().importASO(folder, slug); };
}

ScreenWork<std::vector<stillbrook::TrackedApp>> SettingsCardsWork::trackedApps() {
    // This only reads. Publishing the list is left to SelectionState, whose setApps and
    // adoptImportedApps take this type and which lives on the GUI thread.
    return [](Wrenlow& core) { return core.keywords().apps(); };
}

}  // namespace quillmere
