/*
 * Ends a check run for one app and store: it compares the run's readings with earlier ones, stores
 * the changes found and passes at most one note to a sink. finishRunAlerts drives this. It calls
 * basis for the data, digest and digestToStore for what is kept, then claimFresh, the sink and, if
 * nothing was shown, releaseUnshown. State lives between runs as JSON or plain text in the
 * settings rows, under keys for the last digest, the seen stamp, the waiting changes and the
 * notified ids. The claim has to come before the sink is called, and the release after it.
 */
#include "stillbrook/alerts/RankAlerts.h"

#include <algorithm>
#include <set>

#include "stillbrook/db/Database.h"
#include "stillbrook/db/RowStores.h"
#include "stillbrook/log/Log.h"
#include "stillbrook/model/Clock.h"
#include "stillbrook/model/JSON.h"
#include "stillbrook/model/PlainError.h"
#include "stillbrook/model/Records.h"

namespace stillbrook {

namespace {

// Leaves out kind and day on purpose: keyword 12 in "us" gives "12|us" whatever happened to it, so
// a newer change replaces each older one of that phrase and market.
std::string changeKey(const RankChange& c) {
    return std::to_string(c.keywordId) + "|" + c.storefront;
}

// Being given is what counts: a list that is present but empty still makes the run partial.
bool partial(const CellRunParams& params) {
    return params.storefronts.has_value() || params.keywordIds.has_value();
}

void warn(std::int64_t appId, const std::exception& error) {
    Log::warn("alerts after the check of app " + std::to_string(appId) + ": " + PlainError::describe(error));
}

}  // namespace

RankAlerts::RankAlerts(RowStores& rows)
    : RankAlerts(rows.db(), rows.apps, rows.keywords, rows.readings, rows.settings) {}

// App 7 in "ios" gives "alerts.last.7.ios". These keys name rows already stored, so a changed
// format would lose sight of them.
std::string RankAlerts::lastChangesKey(std::int64_t appId, const std::string& store) {
    return "alerts.last." + std::to_string(appId) + "." + store;
}

std::string RankAlerts::seenChangesKey(std::int64_t appId, const std::string& store) {
    return "alerts.seen." + std::to_string(appId) + "." + store;
}

std::string RankAlerts::pendingChangesKey(std::int64_t appId, const std::string& store) {
    return "alerts.pending." + std::to_string(appId) + "." + store;
}

void RankAlerts::put(const std::string& key, const std::string& value) {
    rows_.settings.setKV(key, value);
}

AlertSettings RankAlerts::alertSettings() {
    return JSON::decode<AlertSettings>(rows_.settings.kv(std::string(alertSettingsKey)))
        .value_or(AlertSettings());
}

void RankAlerts::saveAlertSettings(const AlertSettings& settings) {
    put(std::string(alertSettingsKey), JSON::encode(settings));
}

// A failed read gives an empty map instead of an exception: the run goes on, only without finding
// competitors that overtook.
std::map<std::string, std::string> RankAlerts::competitorIds(const std::string& store) {
    std::vector<TrackedApp> apps;
    try {
        apps = rows_.apps.apps(AppKind::competitor);
    } catch (const std::exception&) {
        Log::warn("alerts: the competitors not read: " + PlainError::describe(std::current_exception()));
        return {};
    }
    std::map<std::string, std::string> out;
    for (const auto& app : apps) {
        const auto& id = store == "play" ? app.playPackage : app.storeId;
        // Competitors without an id in this store are left out; of two with the same id the later
        // one gives the name.
        if (id && !id->empty()) out.insert_or_assign(*id, Alerts::shortName(app.name));
    }
    return out;
}

// Readings of keywords the app does not have are dropped first, so that the lookup by id further
// down cannot fail.
std::vector<Alerts::Pair> RankAlerts::alertPairs(std::int64_t appId, const std::string& store,
                                                 const std::vector<CheckRecord>& after, bool topApps) {
    std::map<std::int64_t, Keyword> keywords;
    for (auto& k : rows_.keywords.keywords(appId, true)) keywords.emplace(k.id, std::move(k));
    std::vector<CheckRecord> own;
    for (const auto& r : after)
        if (keywords.count(r.keywordId)) own.push_back(r);
    // The result is used by position: before[i] has to belong to own[i], so own must keep its
    // order and length from here to the loop.
    auto before = rows_.readings.previousChecks(own, store, topApps);
    std::vector<Alerts::Pair> pairs;
    pairs.reserve(own.size());
    // The keyword is copied, not moved, because one keyword can have readings in several markets.
    // The readings are moved, as each is used once.
    for (std::size_t i = 0; i < own.size(); ++i)
        pairs.push_back(Alerts::Pair{keywords.at(own[i].keywordId), std::move(before[i]), std::move(own[i])});
    return pairs;
}

std::vector<CheckRecord> RankAlerts::checkedReadings(std::int64_t appId, const std::string& store,
                                                     const std::optional<std::string>& since, bool topApps) {
    std::vector<CheckRecord> out;
    if (since) return rows_.readings.checkedSince(appId, store, *since, topApps);
    // Without a start time the newest day found in any market decides. A market last read on an
    // earlier day adds nothing, and with no readings at all the result is empty.
    auto latest = rows_.readings.latestChecks(appId, store);
    std::string newest;
    for (const auto& [id, byMarket] : latest)
        for (const auto& [market, check] : byMarket) newest = std::max(newest, check.day);
    for (auto& [id, byMarket] : latest)
        for (auto& [market, check] : byMarket)
            if (check.day == newest) out.push_back(std::move(check));
    return out;
}

// None for an unknown app or a competitor, which is how changeDigest and finishRunAlerts come to
// do nothing for those.
std::optional<RankAlerts::Basis> RankAlerts::basis(std::int64_t appId, const std::string& store,
                                                   const std::optional<std::string>& since) {
    auto app = rows_.apps.app(appId);
    if (!app || app->kind != AppKind::mine) return std::nullopt;
    Basis b;
    b.appId = appId;
    b.appName = app->name;
    b.markets = app->markets;
    b.competitors = competitorIds(store);
    // Top apps serve only to find competitors overtaking; a run's readings
    // carry them in their largest column, read only when there are any.
    bool topApps = !b.competitors.empty();
    b.pairs = alertPairs(appId, store, checkedReadings(appId, store, since, topApps), topApps);
    // Decoded here without falling back to default settings: when none can be read, the threshold
    // keeps the value that Basis starts with, 10.
    auto settings = JSON::decode<AlertSettings>(rows_.settings.kv(std::string(alertSettingsKey)));
    if (settings) b.threshold = settings->moveThreshold;
    return b;
}

// Works from the basis alone and reads no rows, so a run can make two digests with different kinds
// from one set of readings. No kinds given means all of them; an empty set means none.
ChangeDigest RankAlerts::digest(const Basis& b, const std::string& store,
                                const std::optional<std::set<RankChange::Kind>>& kinds) {
    std::set<RankChange::Kind> selected;
    if (kinds)
        selected = *kinds;
    else
        for (auto k : allCases<RankChange::Kind>()) selected.insert(k);

    ChangeDigest d;
    d.appId = b.appId;
    d.appName = b.appName;
    d.store = store;
    d.checkedAt = Clock::nowISO();
    // Counts only pairs with an earlier reading: of 5 pairs where 2 are first readings, 3 were
    // compared.
    d.compared = int(std::count_if(b.pairs.begin(), b.pairs.end(),
                                   [](const Alerts::Pair& p) { return p.before.has_value(); }));
    d.changes = Alerts::diff(b.pairs, b.competitors, b.threshold, selected, b.markets);
    return d;
}

// Only computes: unlike finishRunAlerts it stores no digest and claims no change.
std::optional<ChangeDigest> RankAlerts::changeDigest(std::int64_t appId, const std::string& store,
                                                     const std::optional<std::string>& since,
                                                     const std::optional<std::set<RankChange::Kind>>& kinds) {
    auto b = basis(appId, store, since);
    if (!b) return std::nullopt;
    return digest(*b, store, kinds);
}

std::optional<ChangeDigest> RankAlerts::lastChanges(std::int64_t appId, const std::string& store) {
    return JSON::decode<ChangeDigest>(rows_.settings.kv(lastChangesKey(appId, store)));
}

// One digest is kept for each app and store; the new one overwrites it.
void RankAlerts::keepChanges(const ChangeDigest& digest) {
    put(lastChangesKey(digest.appId, digest.store), JSON::encode(digest));
}

// The stamp of the dismissed digest is stored, not a flag, so a later digest with another stamp
// shows up again without any reset.
void RankAlerts::markChangesSeen(std::int64_t appId, const std::string& store, const std::string& checkedAt) {
    try {
        put(seenChangesKey(appId, store), checkedAt);
    } catch (const std::exception&) {
        // Dismissing is a convenience: the strip shows the digest once more.
    }
}

bool RankAlerts::changesSeen(std::int64_t appId, const std::string& store, const std::string& checkedAt) {
    return rows_.settings.kv(seenChangesKey(appId, store)) == checkedAt;
}

// The digest a run leaves: a full run's own, or a partial run's changes merged
// into the stored digest phrase-market by phrase-market.
std::optional<ChangeDigest> RankAlerts::digestToStore(std::int64_t appId, const CellRunParams& params,
                                                      ChangeDigest d) {
    // A full run covers everything, so its digest replaces the stored one, even with no changes in
    // it.
    if (!partial(params)) return d;
    // None means the stored digest stays as it is; finishRunAlerts then stops before any note.
    if (d.changes.empty()) return std::nullopt;
    auto previous = lastChanges(appId, params.store);
    if (!previous) return d;
    std::set<std::string> changedNow;
    // With "12|us" and "12|de" stored and a new change for "12|us", the stored "us" entries go and
    // "de" stays. Several new changes of one key are all kept, since only the stored ones are
    // filtered.
    for (const auto& c : d.changes) changedNow.insert(changeKey(c));
    std::vector<RankChange> merged;
    for (const auto& c : previous->changes)
        if (!changedNow.count(changeKey(c))) merged.push_back(c);
    merged.insert(merged.end(), d.changes.begin(), d.changes.end());
    auto app = rows_.apps.app(appId);
    // The merged list is old entries followed by new ones, so it is sorted again by the app's
    // markets; an app gone by now gives an empty market list.
    d.changes = Alerts::sort(std::move(merged), app ? app->markets : std::vector<std::string>{});
    d.compared += previous->compared;
    return d;
}

// Claims the note of the changes never notified before: their ids join the
// notified list in one immediate transaction, so the window, the agent and
// the MCP server never post one change twice. Changes of an earlier note that
// was not shown come first; the claim empties their list.
std::optional<RankAlerts::Claim> RankAlerts::claimFresh(const ChangeDigest& digest,
                                                        const AlertSettings& settings) {
    const std::string pendingKey = pendingChangesKey(digest.appId, digest.store);
    // Reading the lists and writing them back must stay in one transaction: between the two,
    // another process could claim the same ids.
    return rows_.db.transaction([&]() -> std::optional<Claim> {
        auto notified = JSON::decode<std::vector<std::string>>(rows_.settings.kv(std::string(notifiedKey)))
                            .value_or(std::vector<std::string>{});
        auto pending = JSON::decode<std::vector<RankChange>>(rows_.settings.kv(pendingKey))
                           .value_or(std::vector<RankChange>{});
        std::set<std::string> known(notified.begin(), notified.end());
        auto kinds = settings.kinds();
        std::vector<RankChange> fresh;
        const std::vector<RankChange>* lists[] = {&pending, &digest.changes};
        for (const auto* list : lists) {
            for (const auto& c : *list) {
                // Waiting changes were picked under earlier settings, so their kind is checked
                // again. The digest's own changes were already selected by kind when it was made.
                if (list == &pending && !kinds.count(c.kind)) continue;
                // Inserting both tests and records the id, so a change that is in both lists, or
                // twice in one, is taken once, from the waiting list first.
                if (known.insert(c.id()).second) fresh.push_back(c);
            }
        }
        // Clears the whole list, including changes just skipped for their kind: those do not come
        // back if the kind is turned on again.
        if (!pending.empty()) rows_.settings.setKV(pendingKey, std::nullopt);
        if (fresh.empty()) return std::nullopt;
        for (const auto& c : fresh) notified.push_back(c.id());
        // New ids are added at the end, so the oldest leave from the front: 2003 ids lose the
        // first 3.
        if (notified.size() > notifiedLimit)
            notified.erase(notified.begin(),
                           notified.begin() + std::ptrdiff_t(notified.size() - notifiedLimit));
        put(std::string(notifiedKey), JSON::encode(notified));
        auto note = Alerts::note(digest.appId, digest.appName, digest.store, fresh, settings.moveThreshold);
        if (!note) return std::nullopt;
        // The changes travel with the note because releaseUnshown needs their ids and contents to
        // put them back.
        return Claim{std::move(*note), std::move(fresh)};
    });
}

// A note that was not shown gives its changes back: they leave the notified
// list and wait, with any that wait already, for the next run's note.
void RankAlerts::releaseUnshown(const Claim& claim) {
    const std::string pendingKey = pendingChangesKey(claim.note.appId, claim.note.store);
    rows_.db.transaction([&] {
        std::set<std::string> ids;
        for (const auto& c : claim.changes) ids.insert(c.id());
        auto notified = JSON::decode<std::vector<std::string>>(rows_.settings.kv(std::string(notifiedKey)))
                            .value_or(std::vector<std::string>{});
        // Without this the next claimFresh would take these ids as known and skip the waiting
        // changes.
        std::erase_if(notified, [&](const std::string& id) { return ids.count(id) > 0; });
        put(std::string(notifiedKey), JSON::encode(notified));
        auto pending = JSON::decode<std::vector<RankChange>>(rows_.settings.kv(pendingKey))
                           .value_or(std::vector<RankChange>{});
        // Any waiting copy goes before the changes are added, so each id is in the list once.
        std::erase_if(pending, [&](const RankChange& c) { return ids.count(c.id()) > 0; });
        pending.insert(pending.end(), claim.changes.begin(), claim.changes.end());
        if (pending.size() > notifiedLimit)
            pending.erase(pending.begin(), pending.begin() + std::ptrdiff_t(pending.size() - notifiedLimit));
        put(pendingKey, JSON::encode(pending));
    });
}

// Works in two stages: the digest is stored first, whatever the alert settings are, and only then
// is a note considered. An exception while the digest is made or stored ends the run without a
// note.
std::optional<AlertNote> RankAlerts::finishRunAlerts(std::int64_t appId, const CellRunParams& params,
                                                     const Sink& sink) {
    std::optional<Basis> b;
    try {
        b = basis(appId, params.store, params.since);
        if (!b) return std::nullopt;
        auto d = digest(*b, params.store, std::nullopt);
        // Nothing to compare with, as after an app's first check, leaves an earlier stored digest
        // in place.
        if (d.compared == 0 && d.changes.empty()) return std::nullopt;
        auto stored = digestToStore(appId, params, d);
        if (!stored) return std::nullopt;
        keepChanges(*stored);
    } catch (const std::exception& error) {
        warn(appId, error);
        return std::nullopt;
    }
    auto settings = JSON::decode<AlertSettings>(rows_.settings.kv(std::string(alertSettingsKey)));
    // The digest is already stored here, so turning alerts off silences only the notes.
    if (!settings || !settings->enabled || !sink) return std::nullopt;
    std::optional<Claim> claim;
    try {
        // A second digest from the same basis, limited to the kinds chosen in the settings; the
        // stored one holds every kind.
        claim = claimFresh(digest(*b, params.store, settings->kinds()), *settings);
    } catch (const std::exception& error) {
        warn(appId, error);
        return std::nullopt;
    }
    if (!claim) return std::nullopt;
    bool shown = false;
    try {
        // Called after the claim's transaction has ended, so a slow notification service does not
        // hold it open. A sink that throws leaves shown false and counts as not shown.
        shown = sink(claim->note);
    } catch (const std::exception& error) {
        warn(appId, error);
    }
    if (!shown) {
        try {
            releaseUnshown(*claim);
        } catch (const std::exception& error) {
            warn(appId, error);
        }
    }
    // The note is returned even when it was not shown, so a value here does not prove that the
    // user saw it.
    return claim->note;
}

}  // namespace stillbrook
