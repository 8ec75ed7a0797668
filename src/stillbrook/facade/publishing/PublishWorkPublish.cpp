// Step 3 of the optimize workflow: planning the App Store Connect writes of
// the audit, writing them (never submitting anything for review) and
// recording what changed.
#include <algorithm>
#include <set>

#include "stillbrook/asc/ASCClient.h"
#include "stillbrook/asc/PublishPlan.h"
#include "stillbrook/asc/Publisher.h"
#include "stillbrook/audit/Audit.h"
#include "stillbrook/board/Competitors.h"
#include "stillbrook/db/Database.h"
#include "stillbrook/db/RowStores.h"
#include "stillbrook/facade/KnownCodes.h"
#include "stillbrook/facade/publishing/PublishRecords.h"
#include "stillbrook/facade/publishing/PublishWork.h"
#include "stillbrook/model/Clock.h"
#include "stillbrook/model/Error.h"
#include "stillbrook/model/JSON.h"
#include "stillbrook/model/Keyword.h"
#include "stillbrook/model/Listing.h"
#include "stillbrook/model/PlainError.h"
#include "stillbrook/model/TrackedApp.h"
#include "stillbrook/platform/Words.h"
#include "stillbrook/secrets/SecretStore.h"

namespace stillbrook {

namespace {

// One to three whole numbers of ASCII digits joined by dots ("1", "1.2", "10.0.3").
bool versionNumber(std::string_view text) {
    std::size_t parts = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = text.find('.', start);
        const std::string_view part =
            text.substr(start, dot == std::string_view::npos ? text.npos : dot - start);
        if (part.empty() || part.size() > 9 ||
            !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return false;
        if (++parts > 3) return false;
        if (dot == std::string_view::npos) return true;
        start = dot + 1;
    }
}

constexpr std::string_view connectFirst = "Connect App Store Connect first";

// The listings of the owner's other apps in their own primary locales, for
// the plan's look-alike checks.
std::map<std::string, ListingFields> otherListings(AppRows& apps, ListingRows& listingRows,
                                                   std::int64_t appId) {
    std::map<std::string, ListingFields> out;
    for (const auto& other : apps.apps(AppKind::mine)) {
        if (other.id == appId) continue;
        auto listings = listingRows.listings(other.id);
        auto it = listings.find(other.primaryLocale);
        if (it == listings.end()) continue;
        const Listing& l = it->second;
        out[other.name] = ListingFields{l.name.value_or(""), l.subtitle.value_or(""), l.keywords.value_or(""),
                                        std::nullopt, l.description};
    }
    return out;
}

// Every field written and every held-out locale, with the experiment when
// locales were held out, and the audit's log: all or nothing.
void record(Database& db, AuditRows& audits, std::int64_t appId, const PublishPlan& plan,
            const Publisher::Outcome& outcome) {
    db.transaction([&] {
        const std::string today = Clock::today();
        std::optional<std::int64_t> experiment;
        if (!plan.holdoutLocales.empty()) {
            std::set<std::string> treated;
            for (const auto& write : plan.writes)
                if (!write.heldOut) treated.insert(write.locale);
            experiment =
                audits.addExperiment(appId, today, "Listing change " + plan.versionString,
                                     plan.ascAppId + "-" + plan.versionString,
                                     JSON::encode(std::vector<std::string>(treated.begin(), treated.end())),
                                     JSON::encode(plan.holdoutLocales));
        }
        for (const auto& applied : outcome.applied) {
            const auto& change = applied.change;
            if (change.field == "supportUrl" || change.field == "privacyPolicyUrl") continue;
            audits.logChange(appId, today, "ios", applied.locale, change.field, change.old, change.new_,
                             "app", experiment, false);
        }
        for (const auto& locale : plan.holdoutLocales)
            audits.logChange(appId, today, "ios", locale, "held out", std::nullopt, std::nullopt, "app",
                             experiment, true);
        audits.updateAudit(appId, [&](Audit& audit) {
            audit.publishLog.insert(audit.publishLog.end(), outcome.log.begin(), outcome.log.end());
            if (outcome.attempted - outcome.failed >= 1) {
                audit.publishedVersion = outcome.versionString;
                audit.stage = Audit::Stage::published;
            }
        });
    });
}

}  // namespace

std::shared_ptr<ASCClient> PublishWork::ascClientChecked(const TrackedApp& app, bool allowWrites) {
    auto accounts = settingRows_.ascAccounts();
    const SettingRows::ASCAccount* account = nullptr;
    for (const auto& a : accounts) {
        if (!app.ascAccountId || a.id == *app.ascAccountId) {
            account = &a;
            break;
        }
    }
    if (!account)
        throw RefusalError(
            "Connect App Store Connect in Settings first (issuer id, key id and the .p8 key).");
    auto pem = secrets_->read("asc." + account->keyId);
    if (!pem)
        throw RefusalError(
            platform::localWords("The App Store Connect key " + account->keyId +
                                 " is missing from the Keychain. Connect the key again in Settings."));
    return std::make_shared<ASCClient>(account->issuerId, account->keyId, *pem, ascTransport_, allowWrites);
}

PublishPlan PublishWork::planPublish(std::int64_t appId, const std::optional<std::string>& versionString,
                                     std::stop_token stop) {
    // A version to create is one App Store Connect takes: one to three whole
    // numbers joined by dots. Any other would be planned, then refused by
    // Apple at the publish, or created under a number no build can carry.
    if (versionString && !versionString->empty() && !versionNumber(*versionString))
        throw RefusalError("The version " + KnownCodes::named(*versionString) +
                           " is no version number; App Store Connect takes one to three whole numbers "
                           "joined by dots, such as 1.2 or 1.2.3. Nothing was changed.");
    auto app = appRows_.app(appId);
    if (!app) throw RefusalError(std::string(connectFirst));
    auto client = ascClient(app->ascAccountId, false);
    if (!client) throw RefusalError(std::string(connectFirst));
    if (auto linked = linkedASC(*app, client, stop)) client = linked->client;
    app = appRows_.app(appId);
    if (!app) throw RefusalError("No app");
    Audit audit = auditRows_.audit(appId);
    const bool holdout = audit.holdout;
    Publisher::Context ctx{*app, std::move(audit),
                           Competitors::brandWords(appRows_, listingRows_, auditRows_, appId),
                           otherListings(appRows_, listingRows_, appId), holdout};
    return Publisher::plan(*client, ctx, versionString, stop);
}

Publisher::Outcome PublishWork::publish(std::int64_t appId, const PublishPlan& plan, bool viaMCP,
                                        std::stop_token stop) {
    auto app = appRows_.app(appId);
    if (!app) throw RefusalError("No app");
    if (viaMCP && !app->allowMCPPublish)
        throw RefusalError(
            "Publishing over MCP is off for this app. Turn on \"Allow agents to publish\" in Optimize.");
    // A plan is written only into the app it was made for: one without an
    // app id, or aimed at another App Store Connect app, is refused too.
    if (plan.appId != appId)
        throw RefusalError("This plan was made for " + plan.appName.value_or("another app") + ", not " +
                           app->name + ". Review it again.");
    if (app->ascAppId != plan.ascAppId)
        throw RefusalError("This plan targets another App Store Connect app than " + app->name +
                           ". Review it again.");
    auto client = ascClient(app->ascAccountId, true);
    if (!client) throw RefusalError(std::string(connectFirst));
    std::vector<std::string> labels;
    for (const auto& keyword : keywordRows_.keywords(appId, true)) labels.push_back(keyword.label);

    // App Store Connect is written with no database lock held.
    Publisher::Outcome outcome = Publisher::execute(*client, plan, labels, stop);
    try {
        record(db_, auditRows_, appId, plan, outcome);
    } catch (const std::exception& error) {
        throw PartlyWrittenError(PlainError::describeAfterPart(error),
                                 "App Store Connect version " + outcome.versionString +
                                     " was written, but it could not be recorded here.");
    }
    return outcome;
}

}  // namespace stillbrook
