// Apple Search Ads through the API: the user's account with its private key,
// the scope of a chart pull, the pull and its job; and the user's revenue per
// market from their RevenueCat project (the web session's pre-read of check
// runs lives with the session, in AdsWorkAppleAdsWeb.cpp). Every operation blocks the calling
// thread (key files, the secret store, curl and RevenueCat included), so the
// window calls them from a worker, never from its own thread.
#include <algorithm>
#include <set>

#include "stillbrook/db/Database.h"
#include "stillbrook/db/RowStores.h"
#include "stillbrook/facade/KnownCodes.h"
#include "stillbrook/facade/P256Check.h"
#include "stillbrook/facade/ShownText.h"
#include "stillbrook/facade/ads/AdsWork.h"
#include "stillbrook/facade/background/BackgroundWork.h"
#include "stillbrook/facade/private/Presence.h"
#include "stillbrook/imports/SafeFile.h"
#include "stillbrook/markets/Markets.h"
#include "stillbrook/model/Error.h"
#include "stillbrook/model/JSON.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/model/TrackedApp.h"
#include "stillbrook/platform/Words.h"
#include "stillbrook/searchads/AppleAds.h"
#include "stillbrook/searchads/AppleAdsAccount.h"
#include "stillbrook/searchads/ChartPull.h"
#include "stillbrook/searchads/Revenue.h"
#include "stillbrook/secrets/SecretStore.h"
#include "stillbrook/store/StoreClient.h"
#include "stillbrook/store/TimeSource.h"

namespace stillbrook {

namespace {

constexpr const char* noAccount = "Add your Apple Ads account in Settings first";
constexpr const char* notAccountFile = "Not an Apple Ads JSON file";
constexpr const char* noProjectId = "Add the app's RevenueCat project id first";

// Blanks and tabs, not line breaks: what counts as an empty identifier.
bool blankOnly(const std::string& text) {
    return text.find_first_not_of(" \t") == std::string::npos;
}

// Printable ASCII, blanks and tabs included (an id is trimmed of those where
// it is used).
bool appleIdText(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return c == '\t' || (byte >= 0x20 && byte < 0x7f);
    });
}

// Each genre of a pull is one Apple's charts have, named once: any other is
// a chart request Apple refuses, and a repeated one reads the same charts
// again against the user's account.
void requireGenres(const std::vector<std::string>& genres) {
    std::set<std::string_view> seen;
    for (const auto& genre : genres) {
        if (std::find(AppleAds::genres.begin(), AppleAds::genres.end(), genre) == AppleAds::genres.end()) {
            std::vector<std::string> names(AppleAds::genres.begin(), AppleAds::genres.end());
            throw RefusalError("The genre " + KnownCodes::named(genre) +
                               " is not an Apple Ads genre; use one of " + TextTools::joined(names, ", ") +
                               ". Nothing was started.");
        }
        if (!seen.insert(genre).second)
            throw RefusalError("The genre " + KnownCodes::named(genre) +
                               " is named more than once; name each genre once. Nothing was started.");
    }
}

template <typename Sorted>
std::vector<std::string> listOf(const Sorted& set) {
    return {set.begin(), set.end()};
}

}  // namespace

// ---- The API account -------------------------------------------------------

std::optional<AppleAdsCredentials> AdsWork::appleAdsCredentials() {
    auto value = settingRows_.kv(std::string(AppleAdsAccount::settingsKey));
    if (!value) return std::nullopt;
    return AppleAdsCredentials::fromJson(*value);
}

std::pair<AppleAdsCredentials, std::string> AdsWork::appleAdsKey() {
    auto credentials = appleAdsCredentials();
    if (!credentials) throw RefusalError(noAccount);
    auto pem = secrets_->read(AppleAdsAccount::keyAccount(credentials->keyId));
    if (!pem)
        throw RefusalError(
            platform::localWords("The Apple Ads private key is missing from the Keychain. Choose the key "
                                 "file again in Settings."));
    return {std::move(*credentials), std::move(*pem)};
}

void AdsWork::removeAppleAds() {
    if (auto credentials = appleAdsCredentials())
        secrets_->set(AppleAdsAccount::keyAccount(credentials->keyId), std::nullopt);
    settingRows_.setKV(std::string(AppleAdsAccount::settingsKey), std::nullopt);
}

std::pair<std::vector<std::string>, std::vector<std::string>> AdsWork::appleAdsScope() {
    std::vector<TrackedApp> apps;
    try {
        apps = appRows_.apps();
    } catch (const std::exception&) {
        // No apps to read means no scope: the caller asks for none.
        return {};
    }
    std::set<std::string> countries;
    std::set<std::string> genres;
    for (const auto& app : apps) {
        if (app.kind == AppKind::brainstorm) continue;
        countries.insert(app.markets.begin(), app.markets.end());
        genres.insert(AppleAds::genre(app.category));
    }
    return {listOf(countries), listOf(genres)};
}

void AdsWork::saveAppleAds(const AppleAdsCredentials& credentials, const std::string& pem) {
    for (auto [value, label] :
         {std::pair{&credentials.clientId, "client id"}, std::pair{&credentials.teamId, "team id"},
          std::pair{&credentials.keyId, "key id"}, std::pair{&credentials.adAccountId, "ad account id"}}) {
        if (blankOnly(*value)) throw RefusalError(std::string("Apple Ads ") + label + " is empty");
        // Each id goes to Apple in every request: one of invisible
        // characters alone could never name the account.
        if (!TextTools::hasVisible(*value))
            throw RefusalError(std::string("Apple Ads ") + label +
                               " holds no character one can see. Nothing was changed.");
        // Apple's ids are ASCII letters, digits and signs: one holding an
        // invisible or other character (a zero-width space pasted with it)
        // names no account, and every request with it would be refused.
        if (!appleIdText(*value))
            throw RefusalError(std::string("Apple Ads ") + label + " " + KnownCodes::named(*value) +
                               " holds a character no Apple id has; Apple's ids are ASCII letters, digits "
                               "and signs. Nothing was changed.");
    }
    P256Check::validate(pem);
    // A key stored under another key id stays: the account it signs for may
    // be the one the user switches back to, with its key file long gone.
    secrets_->set(AppleAdsAccount::keyAccount(credentials.keyId), pem);
    settingRows_.setKV(std::string(AppleAdsAccount::settingsKey), credentials.toJson());
}

AppleAdsCredentials AdsWork::importAppleAdsConfig(const std::string& path,
                                                  const std::function<void(const std::string&)>& admitFile,
                                                  const std::function<void(const std::string&)>& admitKey) {
    // Trimmed as the reader trims it, so the key file is looked for beside the
    // file that was read.
    const std::string file = SafeFile::expand(TextTools::trimAsciiWhitespace(path));
    if (admitFile && !file.empty()) admitFile(file);
    const std::string text = SafeFile::readText(file, AppleAdsAccount::configMaxBytes, admitFile);
    // The file's text is never quoted back: a wrong pick may hold anything.
    auto config = JSON::parseOutside(text);
    if (!config || !config->is_object()) throw RefusalError(notAccountFile);
    const std::string keyFile =
        AppleAdsAccount::keyPath(file, AppleAdsAccount::configValue(*config, "private_key"));
    if (admitKey && !keyFile.empty()) admitKey(keyFile);
    const std::string pem = SafeFile::readText(keyFile, AppleAdsAccount::keyMaxBytes, admitKey);
    AppleAdsCredentials credentials = AppleAdsAccount::fromConfig(*config);
    saveAppleAds(credentials, pem);
    return credentials;
}

std::int64_t AdsWork::startAppleAdsPull(const std::optional<std::vector<std::string>>& countries,
                                        const std::optional<std::vector<std::string>>& genres, int weeks) {
    auto scope = appleAdsScope();
    std::vector<std::string> chosenCountries;
    for (const auto& code : countries && !countries->empty() ? *countries : scope.first)
        chosenCountries.push_back(Markets::normalize(code));
    const std::vector<std::string> chosenGenres = genres && !genres->empty() ? *genres : scope.second;
    if (genres) requireGenres(*genres);
    appleAdsKey();  // no job without an account and its key
    const int total = int(chosenCountries.size()) * int(chosenGenres.size()) * std::max(weeks, 1);
    return background_.startJob(
        std::nullopt, "appleads", total, std::string("Reading Apple Ads popularity"), std::nullopt,
        [this, chosenCountries, chosenGenres, weeks](std::int64_t jobId, std::stop_token stop) {
            return std::optional<std::string>(
                pullAppleAds(chosenCountries, chosenGenres, weeks, jobId, stop).text());
        });
}

AdsWork::AppleAdsPull AdsWork::pullAppleAds(const std::vector<std::string>& countries,
                                            const std::vector<std::string>& genres, int weeks,
                                            std::optional<std::int64_t> jobId, std::stop_token stop) {
    // Named pair members, not structured bindings: a lambda below uses them.
    const auto account = appleAdsKey();
    const auto& credentials = account.first;
    const std::string token = AppleAds::accessToken(credentials, account.second, stop);
    TimeSource& time = *store_->time();
    auto read = [&](const std::string& week, const std::string& country, const std::string& genre,
                    std::stop_token readStop) {
        return AppleAds::chart(credentials, token, week, country, genre, time, readStop);
    };
    return ChartPull::run({*db_, jobRows_, readingRows_, settingRows_}, read, countries, genres, weeks, jobId,
                          time, Clock::now(), stop);
}

// ---- Revenue ---------------------------------------------------------------

void AdsWork::setRevenueCat(std::int64_t appId, const std::optional<std::string>& projectId,
                            const std::optional<std::string>& secret) {
    const std::string given = TextTools::trimAsciiWhitespace(projectId.value_or(""));
    // Empty clears the project; blanks of any other kind are no project id,
    // and a key filed under one could never be asked for.
    ShownText::requireOrEmpty(given, ShownText::projectId);
    const std::string id = TextTools::cleanText(given);
    // Empty leaves the key as it is; blanks alone are no key, and one kept
    // would only fail each pull as a key RevenueCat does not know.
    ShownText::requireOrEmpty(secret.value_or(""), ShownText::secretKey);
    const std::optional<std::string> previous = db_->transaction([&] {
        const TrackedApp app = facade::appThere(appRows_, appId);
        appRows_.updateApp(appId,
                           {.revenueCatKey = id.empty() ? std::nullopt : std::optional<std::string>(id)});
        return app.revenueCatKey;
    });
    if (!id.empty() && secret && !secret->empty()) {
        secrets_->set(RevenueCat::keyAccount(id), *secret);
        // The app may have been removed by another process since: a key no
        // app names is a secret nobody can see or remove, so it goes again.
        if (appRows_.appCountWithRevenueCatKey(id).value_or(1) == 0) {
            secrets_->set(RevenueCat::keyAccount(id), std::nullopt);
            throw facade::noApp(appId, "The key was not kept.");
        }
    }
    // A key whose project no app names any more is a secret nobody can see or
    // remove: it goes with the last app that used it.
    if (previous && !previous->empty() && *previous != id) {
        const auto users = appRows_.appCountWithRevenueCatKey(*previous);
        if (users.value_or(1) == 0) secrets_->set(RevenueCat::keyAccount(*previous), std::nullopt);
    }
}

RevenueCat::Reading AdsWork::pullRevenue(std::int64_t appId, HTTPTransport& transport, std::stop_token stop) {
    auto app = appRows_.app(appId);
    if (!app || !app->revenueCatKey || app->revenueCatKey->empty()) throw RefusalError(noProjectId);
    // A keyring that cannot be read says so: read as none, the key would be
    // called missing and the user asked to enter it again.
    auto secret = secrets_->read(RevenueCat::keyAccount(*app->revenueCatKey));
    if (!secret)
        throw RefusalError(platform::localWords("The RevenueCat secret key is missing from the Keychain"));
    RevenueCat::Reading reading = RevenueCat::fetch(*app->revenueCatKey, *secret, transport, stop);
    Revenue::save(funnelRows_, appId, reading);
    return reading;
}

}  // namespace stillbrook
