// App Store Connect: connected accounts, the link of an own app to its App
// Store Connect app, its versions and listings, and importing every app.
#include "stillbrook/db/RowStores.h"
#include "stillbrook/facade/P256Check.h"
#include "stillbrook/facade/ShownText.h"
#include "stillbrook/facade/background/BackgroundWork.h"
#include "stillbrook/facade/keywords/KeywordWork.h"
#include "stillbrook/facade/publishing/PublishRecords.h"
#include "stillbrook/facade/publishing/PublishWork.h"

#include "stillbrook/asc/ASCClient.h"
#include "stillbrook/asc/Publisher.h"
#include "stillbrook/asc/VersionMath.h"
#include "stillbrook/db/Denylist.h"
#include "stillbrook/log/Log.h"
#include "stillbrook/model/Clock.h"
#include "stillbrook/model/Error.h"
#include "stillbrook/model/Listing.h"
#include "stillbrook/model/PlainError.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/model/TrackedApp.h"
#include "stillbrook/secrets/SecretStore.h"

namespace stillbrook {

namespace {

// Keeps App Store Connect accounts, with their rows in the settings and their private keys in the
// secret store, and builds clients from the two on demand. An own app must be linked to its App
// Store Connect app before its versions or listings are read, so nextVersion and fetchASCListings
// both go through linkedASC, which finds and stores a missing link. ascAddAll lists the apps of
// the accounts, adds them with the link already filled in and leaves reading their listings to one
// background job. The clients made here for reading do not allow writes.
constexpr const char* linkFirst = "Connect App Store Connect and link this app first";

// Connecting, disconnecting and making a client must agree on this name: the key id "ABC123" is
// kept under "asc.ABC123".
std::string keyAccount(const std::string& keyId) {
    return "asc." + keyId;
}

// The first of the apps, in API order, that carries the app's store id or
// bundle id.
std::optional<ASCApp> match(const TrackedApp& app, const std::vector<ASCApp>& apps) {
    for (const auto& candidate : apps) {
        // Both ids are tried on one candidate before the next is looked at, so an earlier match by
        // bundle id wins over a later one by store id. An id the app lacks is skipped.
        if (app.storeId && *app.storeId == candidate.id) return candidate;
        if (app.bundleId && *app.bundleId == candidate.bundleId) return candidate;
    }
    return std::nullopt;
}

// The highest version string in API order; an equal later one keeps the earlier.
std::optional<std::string> highest(const std::vector<ASCVersion>& versions, bool onlyNotEditable) {
    std::optional<std::string> kept;
    for (const auto& version : versions) {
        if (onlyNotEditable && ASCClient::editableStates().count(version.state)) continue;
        // compare is used as "less than": after "2.0", a "1.5" changes nothing and a "2.1" takes
        // its place.
        if (!kept || VersionMath::compare(*kept, version.versionString)) kept = version.versionString;
    }
    return kept;
}

// The result points into the list, so it is valid only while that list lives unchanged; null means
// that the locale has no entry.
template <typename Localization>
const Localization* firstOf(const std::vector<Localization>& list, const std::string& locale) {
    for (const auto& item : list)
        if (item.locale == locale) return &item;
    return nullptr;
}

}  // namespace

// Cleans and checks every value before the secret store is touched, then writes the key and after
// it the account row. A refusal therefore leaves both stores as they were, and a failed row write
// is followed by an attempt to put the old key back.
std::int64_t PublishWork::connectASC(const std::string& givenName, const std::string& givenIssuerId,
                                     const std::string& givenKeyId, const std::string& pem, bool replace) {
    // Stored, listed and signed with in the form every stored text takes.
    const std::string name = TextTools::cleanText(givenName);
    // Cleaned before the checks below, so text that cleaning empties is refused as empty.
    const std::string issuerId = TextTools::cleanText(givenIssuerId);
    const std::string keyId = TextTools::cleanText(givenKeyId);
    // The account is told apart by its name wherever it is listed.
    ShownText::require(name, ShownText::accountName);
    // The issuer and key ids sign every request to Apple.
    ShownText::require(issuerId, "An issuer id");
    ShownText::require(keyId, "A key id");
    if (!replace) {
        // Compares the cleaned key id, so stray characters that cleaning removes do not hide a key
        // that is already connected.
        for (const auto& account : settingRows_.ascAccounts())
            if (account.keyId == keyId)
                throw RefusalError("The key " + keyId +
                                   " is already connected. Replace it in Settings, not over MCP.");
    }
    P256Check::validate(pem);
    // What the store holds now is put back if the account fails to save; a
    // store that cannot be read stops the connect before anything changed,
    // since putting back "none" would delete a key that was there.
    auto previous = secrets_->read(keyAccount(keyId));
    // The key goes in first, so a new account row never appears before its key is kept.
    secrets_->set(keyAccount(keyId), pem);
    try {
        return settingRows_.addASCAccount(name, issuerId, keyId);
    } catch (...) {
        // A key without its account row would be a secret nobody can see or
        // remove; the store goes back to what it held.
        try {
            // For a key id that was new, previous is none and this takes the key out again; for a
            // replaced key it brings back the old one.
            secrets_->set(keyAccount(keyId), previous);
        } catch (...) {
            // Only logged: throwing here would hide the error that made the account fail.
            Log::error("App Store Connect: the key " + keyId +
                       " was not put back as it was after its account failed to save: " +
                       PlainError::describe(std::current_exception()));
        }
        // The inner handler has ended by now, so this rethrows the error from saving the account.
        throw;
    }
}

// The keys are removed before the row, since the row is what tells which key id belongs to the
// account.
void PublishWork::disconnectASC(std::int64_t accountId) {
    for (const auto& account : settingRows_.ascAccounts())
        if (account.id == accountId) secrets_->set(keyAccount(account.keyId), std::nullopt);
    settingRows_.removeASCAccount(accountId);
}

// Takes the first account when no id is given, but an id that matches no account gives null, not
// the first one. Each successful call builds a new client from the key stored at that moment, so a
// replaced key counts from the next call on.
std::shared_ptr<ASCClient> PublishWork::ascClient(std::optional<std::int64_t> accountId, bool allowWrites) {
    try {
        auto accounts = settingRows_.ascAccounts();
        // Points into accounts, which must stay alive and unchanged until the client is built.
        const SettingRows::ASCAccount* chosen = nullptr;
        for (const auto& account : accounts) {
            if (!accountId || account.id == *accountId) {
                chosen = &account;
                break;
            }
        }
        if (!chosen) return nullptr;
        auto pem = secrets_->get(keyAccount(chosen->keyId));
        if (!pem) return nullptr;
        return std::make_shared<ASCClient>(chosen->issuerId, chosen->keyId, *pem, ascTransport_, allowWrites);
    } catch (const std::exception&) {
        // An account that cannot be read has no client: the callers say that no account is connected.
        return nullptr;
    }
}

// An account without a client is left out, but an error while listing the apps of one ends the
// whole call. ensureASCLink instead passes over such an account.
std::vector<ASCAppOfAccount> PublishWork::ascApps(std::stop_token stop) {
    std::vector<ASCAppOfAccount> pairs;
    for (const auto& account : settingRows_.ascAccounts()) {
        auto client = ascClient(account.id, false);
        if (!client) continue;
        for (auto& app : client->apps(stop)) pairs.push_back({account, std::move(app)});
    }
    return pairs;
}

// Returns a stored link at once without any request; otherwise it searches for the app and stores
// what it finds. With fewer than two accounts it asks the given client, which must not be null
// then. With two or more it asks each account through a client of its own. None means that no
// match was found.
std::optional<std::string> PublishWork::ensureASCLink(const TrackedApp& app,
                                                      std::shared_ptr<ASCClient> client,
                                                      std::stop_token stop) {
    if (app.ascAppId) return app.ascAppId;
    auto accounts = settingRows_.ascAccounts();
    if (accounts.size() < 2) {
        auto found = match(app, client->apps(stop));
        if (!found) return std::nullopt;
        // The primary locale is stored along with the link, so it follows App Store Connect from
        // then on.
        AppChange link{.ascAppId = found->id, .primaryLocale = found->primaryLocale};
        // The account is filled in only if the app names none and exactly one exists, as only then
        // is it clear which one it must be.
        if (!app.ascAccountId && accounts.size() == 1) link.ascAccountId = accounts[0].id;
        appRows_.updateApp(app.id, link);
        return found->id;
    }
    for (const auto& account : accounts) {
        auto own = ascClient(account.id, false);
        if (!own) continue;
        std::vector<ASCApp> apps;
        try {
            apps = own->apps(stop);
        } catch (const CancellationError&) {
            // Caught ahead of the general handler, which would take a stop for an unreadable
            // account and go on to the next.
            throw;
        } catch (const std::exception&) {
            // An account whose apps cannot be listed is passed over: the next one may hold the app.
            continue;
        }
        // The first account with a match wins and the later ones are not asked.
        if (auto found = match(app, apps)) {
            appRows_.updateApp(
                app.id,
                {.ascAccountId = account.id, .ascAppId = found->id, .primaryLocale = found->primaryLocale});
            return found->id;
        }
    }
    return std::nullopt;
}

// Returns the app's id together with a client of the account that holds it, which may differ from
// the client passed in.
std::optional<LinkedASC> PublishWork::linkedASC(const TrackedApp& app, std::shared_ptr<ASCClient> client,
                                                std::stop_token stop) {
    auto id = ensureASCLink(app, client, stop);
    if (!id) return std::nullopt;
    // Read again because ensureASCLink may just have stored an account, while app is still the
    // caller's earlier copy.
    auto row = appRows_.app(app.id);
    if (row && row->ascAccountId != app.ascAccountId) {
        // If the app named no account, the caller's client may belong to account 1 while the match
        // was found in account 2; later requests then need the client of account 2. Without such a
        // client the given one stays.
        if (auto own = ascClient(row->ascAccountId, false)) client = own;
    }
    return LinkedASC{*id, client};
}

// Unknown app, no client and no link all end in the same refusal, since the user's next step is
// the same for each.
NextVersion PublishWork::nextVersion(std::int64_t appId, std::stop_token stop) {
    auto app = appRows_.app(appId);
    if (!app) throw RefusalError(linkFirst);
    auto client = ascClient(app->ascAccountId, false);
    if (!client) throw RefusalError(linkFirst);
    auto linked = linkedASC(*app, client, stop);
    if (!linked) throw RefusalError(linkFirst);
    auto versions = linked->client->versions(linked->id, stop);
    NextVersion result;
    // Only versions that are not editable count as live, while the next number starts from the
    // highest of all. With 2.0 not editable and 2.1 editable, live is 2.0 and the next is worked
    // out from 2.1; without any version it starts from "1.0".
    result.live = highest(versions, true);
    result.next = VersionMath::next(highest(versions, false).value_or("1.0"));
    result.editable = Publisher::editableVersion(versions);
    return result;
}

// Joins two sources into one listing per locale: keywords, description and promotional text come
// from a version, name and subtitle from the app info. It returns quietly when the app, its link
// or any version is absent.
void PublishWork::fetchASCListings(std::int64_t appId, std::shared_ptr<ASCClient> client,
                                   std::stop_token stop) {
    auto app = appRows_.app(appId);
    if (!app) return;
    auto linked = linkedASC(*app, client, stop);
    if (!linked) return;
    auto versions = linked->client->versions(linked->id, stop);
    // The editable version is preferred, then the live one, then the newest, so an app without an
    // editable version still gets its texts read.
    auto version = Publisher::editableVersion(versions);
    if (!version) version = Publisher::liveVersion(versions);
    if (!version) version = Publisher::newest(versions);
    if (!version) return;
    auto texts = linked->client->versionLocalizations(version->id, stop);
    std::vector<ASCLocalization> infoTexts;
    auto infos = linked->client->appInfos(linked->id, stop);
    if (!infos.empty()) {
        // Starts with the first info and moves to the first editable one, if there is one.
        const ASCClient::AppInfo* info = &infos.front();
        for (const auto& candidate : infos)
            if (ASCClient::appInfoEditableStates().count(candidate.state)) {
                info = &candidate;
                break;
            }
        infoTexts = linked->client->appInfoLocalizations(info->id, stop);
    }
    // A locale found in only one source still gets a listing. Version texts in en-US and de-DE
    // with info texts in en-US and fr-FR make three listings, and fr-FR has only a name and a
    // subtitle.
    std::set<std::string> locales;
    for (const auto& text : texts) locales.insert(text.locale);
    for (const auto& text : infoTexts) locales.insert(text.locale);
    for (const auto& locale : locales) {
        auto text = firstOf(texts, locale);
        auto info = firstOf(infoTexts, locale);
        // Filled by position, so the order must follow the fields of Listing; the five absent
        // values are set below where a source has them.
        Listing listing{locale,       "asc",        std::nullopt, std::nullopt,
                        std::nullopt, std::nullopt, std::nullopt, Clock::nowISO()};
        if (info) {
            listing.name = info->name;
            listing.subtitle = info->subtitle;
        }
        if (text) {
            listing.keywords = text->keywords;
            listing.description = text->description;
            listing.promo = text->promotionalText;
        }
        listingRows_.saveListing(appId, listing);
    }
    // Support and privacy addresses only fill gaps: one the app already has is not overwritten.
    auto text = firstOf(texts, app->primaryLocale);
    if (text && text->supportUrl && !app->supportURL)
        appRows_.updateApp(appId, {.supportURL = *text->supportUrl});
    auto info = firstOf(infoTexts, app->primaryLocale);
    if (info && info->privacyPolicyUrl && !app->privacyURL)
        appRows_.updateApp(appId, {.privacyURL = *info->privacyPolicyUrl});
}

// Meant for use beside another read: a missing client or a failed request is dropped, and only a
// stop passes on.
void PublishWork::fetchOwnASCListings(const TrackedApp& app, std::stop_token stop) {
    auto client = ascClient(app.ascAccountId, false);
    if (!client) return;
    try {
        fetchASCListings(app.id, client, stop);
    } catch (const CancellationError&) {
        throw;
    } catch (const std::exception&) {
        // The public listing is read; App Store Connect can be read later.
    }
}

std::vector<std::int64_t> PublishWork::ascAddAll(std::stop_token stop) {
    std::vector<std::int64_t> ids;
    // The whole list is read before the first app is added, so an account that fails to list
    // leaves nothing half imported.
    for (const auto& [account, app] : ascApps(stop)) {
        if (appRows_.neverTrack().isDenied(app.name, app.id, app.bundleId, std::nullopt)) continue;
        std::int64_t id =
            keywords_.addApp(app.id, AppKind::mine, std::nullopt, "", std::nullopt, false, stop);
        // Storing the link here lets later calls of ensureASCLink return at once, without
        // searching the accounts.
        appRows_.updateApp(id, {.bundleId = app.bundleId,
                                .ascAccountId = account.id,
                                .ascAppId = app.id,
                                .primaryLocale = app.primaryLocale});
        ids.push_back(id);
    }
    // With nothing added, no empty job is started.
    if (ids.empty()) return ids;
    // One job covers all the apps and belongs to none of them. It holds its own copy of the ids,
    // as this call returns its list without waiting for the reads.
    background_.startJob(
        std::nullopt, "fetch", int(ids.size()), std::string("Reading listings"), std::nullopt,
        [this, ids](std::int64_t jobId, std::stop_token token) -> std::optional<std::string> {
            int read = 0;
            for (auto id : ids) {
                keywords_.fetchListing(id, token, jobId);
                // Counted after each read, so with three apps the progress goes 1, 2, 3 and ends
                // at the total given to startJob.
                jobRows_.updateJob(jobId, ++read);
            }
            return "Read " + counted(std::int64_t(ids.size()), "listing");
        });
    return ids;
}

}  // namespace stillbrook
