// Listings, researcher chat, the change log, the analytics funnel, indexing
// probes and App Store Connect accounts.
#include "stillbrook/db/Database.h"
#include "stillbrook/db/Repo.h"
#include "stillbrook/markets/ProbeReading.h"
#include "stillbrook/model/ChangeEntry.h"
#include "stillbrook/model/ChatMessage.h"
#include "stillbrook/model/Clock.h"
#include "stillbrook/model/JSON.h"
#include "stillbrook/model/Listing.h"
#include "stillbrook/scoring/Tactics.h"

namespace stillbrook {

// ---- Listings ----------------------------------------------------------------

std::map<std::string, Listing> Repo::listings(int64_t app) {
    // Store-page rows first, App Store Connect rows last, so that App Store
    // Connect's texts win wherever it gave one.
    std::map<std::string, Listing> out;
    for (const auto& row : db_.query("SELECT * FROM listings WHERE app_id=? ORDER BY source='asc'", {app})) {
        Listing listing;
        listing.locale = row.str("locale").value_or("");
        listing.source = row.str("source").value_or("");
        listing.name = row.str("name");
        listing.subtitle = row.str("subtitle");
        listing.keywords = row.str("keywords");
        listing.description = row.str("description");
        listing.promo = row.str("promo");
        listing.fetchedAt = row.str("fetched_at").value_or("");

        auto it = out.find(listing.locale);
        if (it == out.end()) {
            out.emplace(listing.locale, std::move(listing));
            continue;
        }
        Listing& merged = it->second;
        if (listing.name) merged.name = listing.name;
        if (listing.subtitle) merged.subtitle = listing.subtitle;
        if (listing.keywords) merged.keywords = listing.keywords;
        if (listing.description) merged.description = listing.description;
        if (listing.promo) merged.promo = listing.promo;
        merged.source = listing.source;
    }
    return out;
}

void Repo::saveListing(int64_t app, const Listing& listing) {
    db_.run(
        "INSERT INTO listings(app_id,locale,source,name,subtitle,keywords,description,promo,fetched_at) "
        "VALUES(?,?,?,?,?,?,?,?,?)\n"
        "ON CONFLICT(app_id,locale,source) DO UPDATE SET name=excluded.name, subtitle=excluded.subtitle,\n"
        "  keywords=COALESCE(excluded.keywords, listings.keywords), "
        "description=COALESCE(excluded.description, "
        "listings.description),\n"
        "  promo=COALESCE(excluded.promo, listings.promo), fetched_at=excluded.fetched_at",
        {app, listing.locale, listing.source, listing.name, listing.subtitle, listing.keywords,
         listing.description, listing.promo, listing.fetchedAt});
}

void Repo::replaceStoreListings(int64_t app, const std::vector<Listing>& listings) {
    db_.transaction([&] {
        db_.run("DELETE FROM listings WHERE app_id=? AND source='store'", {app});
        for (const auto& listing : listings) saveListing(app, listing);
    });
}

// ---- Chat --------------------------------------------------------------------

int64_t Repo::addChat(int64_t app, const std::string& scope, const std::string& role, const std::string& text,
                      const std::vector<ProposedAction>& actions) {
    return db_.run("INSERT INTO chat(app_id,scope,role,text,actions,created) VALUES(?,?,?,?,?,?)",
                   {app, scope, role, text, JSON::encode(actions), Clock::nowISO()});
}

std::vector<ChatMessage> Repo::chat(int64_t app, const std::optional<std::string>& scope) {
    std::string sql = "SELECT * FROM chat WHERE app_id=?";
    SQLArguments args{app};
    if (scope) {
        sql += " AND scope=?";
        args.emplace_back(*scope);
    }
    sql += " ORDER BY id";
    std::vector<ChatMessage> out;
    for (const auto& row : db_.query(sql, args)) {
        ChatMessage message;
        message.id = row.int_("id").value_or(0);
        message.appId = app;
        message.scope = row.str("scope").value_or("");
        message.role = row.str("role").value_or("");
        message.text = row.str("text").value_or("");
        message.actions = JSON::decode<std::vector<ProposedAction>>(row.str("actions"))
                              .value_or(std::vector<ProposedAction>{});
        message.created = row.str("created").value_or("");
        out.push_back(std::move(message));
    }
    return out;
}

void Repo::updateChatActions(int64_t id, const std::vector<ProposedAction>& actions) {
    db_.run("UPDATE chat SET actions=? WHERE id=?", {JSON::encode(actions), id});
}

void Repo::clearChat(int64_t app) {
    db_.run("DELETE FROM chat WHERE app_id=?", {app});
}

// ---- Change log --------------------------------------------------------------

int64_t Repo::logChange(int64_t app, const std::string& date, const std::string& store,
                        const std::optional<std::string>& locale, const std::string& field,
                        const std::optional<std::string>& old, const std::optional<std::string>& new_,
                        const std::string& source, std::optional<int64_t> experimentId, bool heldOut,
                        const std::optional<std::string>& cells) {
    std::optional<std::string_view> oldText;
    if (old) oldText = *old;
    return db_.run(
        "INSERT INTO "
        "changelog(app_id,date,store,locale,field,old,new,tactic,source,experiment_id,held_out,cells)\n"
        "VALUES(?,?,?,?,?,?,?,?,?,?,?,?)",
        {app, date, store, locale, field, old, new_, Tactics::of(field, oldText), source, experimentId,
         heldOut, cells});
}

namespace {

std::vector<ChangeEntry> entries(const std::vector<Row>& rows) {
    std::vector<ChangeEntry> out;
    out.reserve(rows.size());
    for (const auto& row : rows) out.push_back(ChangeEntry::fromRow(row));
    return out;
}

}  // namespace

std::vector<ChangeEntry> Repo::changes(int64_t app) {
    return entries(db_.query("SELECT * FROM changelog WHERE app_id=? ORDER BY date, id", {app}));
}

std::vector<ChangeEntry> Repo::allChanges() {
    return entries(db_.query("SELECT * FROM changelog ORDER BY date, id"));
}

void Repo::setVerdict(int64_t change, const std::string& verdict, const std::string& reason) {
    db_.run("UPDATE changelog SET verdict=?, verdict_reason=?, judged_at=? WHERE id=?",
            {verdict, reason, Clock::today(), change});
}

void Repo::clearVerdict(int64_t change) {
    db_.run("UPDATE changelog SET verdict=NULL, verdict_reason=NULL, judged_at=NULL WHERE id=?", {change});
}

int64_t Repo::addExperiment(int64_t app, const std::string& created, const std::string& hypothesis,
                            const std::string& seed, const std::string& treated, const std::string& control) {
    return db_.run(
        "INSERT INTO experiments(app_id,created,hypothesis,seed,treated,control) VALUES(?,?,?,?,?,?)",
        {app, created, hypothesis, seed, treated, control});
}

// ---- Funnel and probes ---------------------------------------------------------

void Repo::saveFunnel(int64_t app, const std::string& date, const std::string& territory,
                      const std::string& source, int64_t impressions, int64_t pageViews,
                      int64_t pageViewsAfterImpression, int64_t downloads) {
    db_.run(
        "INSERT INTO "
        "funnel(app_id,date,territory,source_type,impressions,page_views,page_views_after_impression,"
        "downloads)\n"
        "VALUES(?,?,?,?,?,?,?,?) ON CONFLICT(app_id,date,territory,source_type) DO UPDATE SET "
        "impressions=excluded.impressions,\n"
        "page_views=excluded.page_views, page_views_after_impression=excluded.page_views_after_impression, "
        "downloads=excluded.downloads",
        {app, date, territory, source, impressions, pageViews, pageViewsAfterImpression, downloads});
}

std::vector<Row> Repo::searchFunnelDownloads(int64_t app) {
    return db_.query(
        "SELECT date, territory, downloads FROM funnel WHERE app_id=? AND source_type='App Store search'",
        {app});
}

std::optional<std::string> Repo::latestFunnelDay(int64_t app) {
    return db_.scalar("SELECT MAX(date) FROM funnel WHERE app_id=?", {app}).string();
}

std::vector<Row> Repo::funnelTotalsBySource(int64_t app, const std::string& from,
                                            const std::optional<std::string>& territory) {
    std::string sql =
        "SELECT source_type, SUM(impressions) i, SUM(page_views) p, SUM(page_views_after_impression) pa, "
        "SUM(downloads) d FROM funnel WHERE app_id=? AND date>=?";
    SQLArguments args{app, from};
    if (territory) {
        sql += " AND territory=?";
        args.push_back(*territory);
    }
    sql += " GROUP BY source_type ORDER BY i DESC";
    return db_.query(sql, args);
}

std::optional<int64_t> Repo::funnelSourceCount(int64_t app) {
    return db_.scalar("SELECT COUNT(*) FROM funnel_src WHERE app_id=?", {app}).int_();
}

std::vector<ProbeReading> Repo::probes(int64_t app) {
    std::vector<ProbeReading> out;
    for (const auto& row : db_.query("SELECT * FROM probes WHERE app_id=?", {app})) {
        ProbeReading reading;
        reading.storefront = row.str("storefront").value_or("");
        reading.locale = row.str("locale").value_or("");
        reading.probe = row.str("probe").value_or("");
        if (auto rank = row.int_("rank")) reading.rank = int(*rank);
        reading.reads = row.bool_("reads");
        reading.measured = row.str("measured").value_or("");
        out.push_back(std::move(reading));
    }
    return out;
}

void Repo::saveProbe(int64_t app, const ProbeReading& reading) {
    db_.run(
        "INSERT INTO probes(app_id,storefront,locale,probe,rank,reads,measured) VALUES(?,?,?,?,?,?,?)\n"
        "ON CONFLICT(app_id,storefront,locale) DO UPDATE SET probe=excluded.probe, rank=excluded.rank, "
        "reads=excluded.reads, measured=excluded.measured",
        {app, reading.storefront, reading.locale, reading.probe, reading.rank, reading.reads,
         reading.measured});
}

void Repo::saveProbePlan(int64_t app, const std::string& data, const std::string& created) {
    db_.run(
        "INSERT INTO probe_plans(app_id,data,created) VALUES(?,?,?) ON CONFLICT(app_id) DO UPDATE SET "
        "data=excluded.data, created=excluded.created",
        {app, data, created});
}

std::optional<std::string> Repo::probePlanData(int64_t app) {
    return db_.scalar("SELECT data FROM probe_plans WHERE app_id=?", {app}).string();
}

// ---- App Store Connect accounts ------------------------------------------------

std::vector<Repo::ASCAccount> Repo::ascAccounts() {
    std::vector<ASCAccount> out;
    for (const auto& row : db_.query("SELECT * FROM asc_accounts ORDER BY id")) {
        out.push_back(ASCAccount{row.int_("id").value_or(0), row.str("name").value_or(""),
                                 row.str("issuer_id").value_or(""), row.str("key_id").value_or("")});
    }
    return out;
}

int64_t Repo::addASCAccount(const std::string& name, const std::string& issuerId, const std::string& keyId) {
    // The key id identifies an account: adding a known key renames it.
    if (auto existing = db_.one("SELECT id FROM asc_accounts WHERE key_id=?", {keyId})) {
        int64_t id = existing->int_("id").value_or(0);
        db_.run("UPDATE asc_accounts SET name=?, issuer_id=? WHERE id=?", {name, issuerId, id});
        return id;
    }
    return db_.run("INSERT INTO asc_accounts(name,issuer_id,key_id,created) VALUES(?,?,?,?)",
                   {name, issuerId, keyId, Clock::nowISO()});
}

void Repo::removeASCAccount(int64_t id) {
    db_.run("DELETE FROM asc_accounts WHERE id=?", {id});
}

void Repo::removeAllASCAccounts() {
    db_.run("DELETE FROM asc_accounts");
}

nlohmann::json Repo::ASCAccount::toJson() const {
    nlohmann::json json = nlohmann::json::object();
    json["id"] = id;
    json["name"] = name;
    json["issuerId"] = issuerId;
    json["keyId"] = keyId;
    return json;
}

std::optional<Repo::ASCAccount> Repo::ASCAccount::fromJson(const nlohmann::json& json) {
    JSON::ObjectReader reader(json);
    ASCAccount account;
    account.id = reader.required<int64_t>("id");
    account.name = reader.required<std::string>("name");
    account.issuerId = reader.required<std::string>("issuerId");
    account.keyId = reader.required<std::string>("keyId");
    if (!reader.ok()) return std::nullopt;
    return account;
}

}  // namespace stillbrook

std::size_t std::hash<stillbrook::Repo::ASCAccount>::operator()(
    const stillbrook::Repo::ASCAccount& account) const noexcept {
    std::size_t seed = std::hash<std::int64_t>{}(account.id);
    for (const std::string* field : {&account.name, &account.issuerId, &account.keyId}) {
        seed ^= std::hash<std::string>{}(*field) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    }
    return seed;
}
