// Listings, indexing probes and probe plans.
#include "stillbrook/db/ListingRows.h"
#include "stillbrook/db/Database.h"
#include "stillbrook/markets/ProbeReading.h"
#include "stillbrook/model/Clock.h"
#include "stillbrook/model/JSON.h"
#include "stillbrook/model/Listing.h"

namespace stillbrook {

// Reads and writes an app's listing texts, probe readings and probe plan through the shared
// Database. Store and App Store Connect texts are kept as separate rows per locale and merged only
// on reading, so saving one source leaves the other's row alone. Saves are upserts on each table's
// key, so a repeated save updates the row in place. Replacing the store listings goes through the
// same single-listing save, inside one transaction.
ListingRows::ListingRows(Database& db) : db_(db) {}

// ---- Listings ----------------------------------------------------------------

std::map<std::string, Listing> ListingRows::listings(int64_t app) {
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
        // The locale's first row is taken whole; a later row of the same locale only fills in or
        // overrides it.
        if (it == out.end()) {
            out.emplace(listing.locale, std::move(listing));
            continue;
        }
        Listing& merged = it->second;
        // Only a text the later row has replaces the earlier one: store name A and subtitle B,
        // then App Store Connect name C without a subtitle, give C and B.
        if (listing.name) merged.name = listing.name;
        if (listing.subtitle) merged.subtitle = listing.subtitle;
        if (listing.keywords) merged.keywords = listing.keywords;
        if (listing.description) merged.description = listing.description;
        if (listing.promo) merged.promo = listing.promo;
        // The source becomes the later row's even where some texts remain from the earlier one;
        // fetchedAt stays the first row's.
        merged.source = listing.source;
    }
    return out;
}

void ListingRows::saveListing(int64_t app, const Listing& listing) {
    // On a conflict, name and subtitle are overwritten even with null, while null keywords,
    // description or promo keep the stored value. A save with name X and no promo over a row with
    // promo P leaves X and P.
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

void ListingRows::replaceStoreListings(int64_t app, const std::vector<Listing>& listings) {
    // Deleting first drops locales absent from the new list, and leaves saveListing no old store
    // text to carry over. An empty list just clears the store rows.
    db_.transaction([&] {
        db_.run("DELETE FROM listings WHERE app_id=? AND source='store'", {app});
        for (const auto& listing : listings) saveListing(app, listing);
    });
}

// ---- Probes ------------------------------------------------------------------

std::vector<ProbeReading> ListingRows::probes(int64_t app) {
    std::vector<ProbeReading> out;
    for (const auto& row : db_.query("SELECT * FROM probes WHERE app_id=?", {app})) {
        ProbeReading reading;
        reading.storefront = row.str("storefront").value_or("");
        reading.locale = row.str("locale").value_or("");
        reading.probe = row.str("probe").value_or("");
        // A null rank leaves the field at its default instead of becoming 0.
        if (auto rank = row.int_("rank")) reading.rank = int(*rank);
        reading.reads = row.bool_("reads");
        reading.measured = row.str("measured").value_or("");
        out.push_back(std::move(reading));
    }
    return out;
}

void ListingRows::saveProbe(int64_t app, const ProbeReading& reading) {
    // One reading is kept per app, storefront and locale; a new one replaces all its values, a
    // null rank included.
    db_.run(
        "INSERT INTO probes(app_id,storefront,locale,probe,rank,reads,measured) VALUES(?,?,?,?,?,?,?)\n"
        "ON CONFLICT(app_id,storefront,locale) DO UPDATE SET probe=excluded.probe, rank=excluded.rank, "
        "reads=excluded.reads, measured=excluded.measured",
        {app, reading.storefront, reading.locale, reading.probe, reading.rank, reading.reads,
         reading.measured});
}

void ListingRows::saveProbePlan(int64_t app, const std::string& data, const std::string& created) {
    // A second save replaces both the plan and its creation time.
    db_.run(
        "INSERT INTO probe_plans(app_id,data,created) VALUES(?,?,?) ON CONFLICT(app_id) DO UPDATE SET "
        "data=excluded.data, created=excluded.created",
        {app, data, created});
}

std::optional<std::string> ListingRows::probePlanData(int64_t app) {
    return db_.scalar("SELECT data FROM probe_plans WHERE app_id=?", {app}).string();
}

}  // namespace stillbrook
