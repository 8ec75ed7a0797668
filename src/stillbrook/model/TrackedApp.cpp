/*
 * Converts a TrackedApp to and from its stored forms: fromRow builds one from a database row,
 * toJson and fromJson carry it through a JSON object, and the hash lets it serve as a key in
 * unordered containers. Reading a row is lenient and fills gaps with fallbacks, while reading JSON
 * gives either a complete value or none. Each of the four functions lists the fields by hand, so a
 * new member has to be added to each of them; the compiler does not notice one left out.
 */
#include "stillbrook/model/TrackedApp.h"

#include "stillbrook/model/private/Codec.h"

namespace stillbrook {

using codec::intColumn;
using codec::json;
using codec::put;

TrackedApp TrackedApp::fromRow(const Row& row) {
    TrackedApp app;
    app.id = row.int_("id").value_or(0);
    app.storeId = row.str("store_id");
    app.name = row.str("name").value_or("");
    app.subtitle = row.str("subtitle");
    app.developer = row.str("developer");
    app.iconURL = row.str("icon_url");
    // A missing count becomes 0 and so looks the same as a real zero, whereas rating below stays
    // empty when the column has no value.
    app.ratingCount = intColumn<int>(row, "rating_count").value_or(0);
    app.rating = row.dbl("rating");
    app.category = row.str("category");
    app.genreId = intColumn<int>(row, "genre_id");
    // Two fallbacks are chained: the inner one supplies "mine" when the column has no text, the
    // outer one catches text that fromRaw does not recognise. auto_check below works the same way.
    app.kind = fromRaw<AppKind>(row.str("kind").value_or("mine")).value_or(AppKind::mine);
    app.folderId = row.int_("folder_id");
    // The fallback applies only when decodeColumn yields no value; an empty list that it does
    // yield is kept, so markets can be empty.
    app.markets = codec::decodeColumn<std::vector<std::string>>(row, "markets")
                      .value_or(std::vector<std::string>{"us"});
    app.brief = row.str("brief").value_or("");
    app.autoCheck =
        fromRaw<AutoCheck>(row.str("auto_check").value_or("default")).value_or(AutoCheck::default_);
    app.sort = intColumn<int>(row, "sort").value_or(0);
    app.created = row.str("created").value_or("");
    app.lastChecked = row.str("last_checked");
    app.lastFetched = row.str("last_fetched");
    app.bundleId = row.str("bundle_id");
    app.playPackage = row.str("play_package");
    app.ascAccountId = row.int_("asc_account_id");
    app.ascAppId = row.str("asc_app_id");
    app.allowMCPPublish = row.bool_("allow_mcp_publish");
    // This assignment overwrites the member's initialiser, so the default locale stands both here
    // and in the struct; change the two together.
    app.primaryLocale = row.str("primary_locale").value_or("en-US");
    app.supportURL = row.str("support_url");
    app.privacyURL = row.str("privacy_url");
    app.termsURL = row.str("terms_url");
    app.revenueCatKey = row.str("revenuecat_key");
    return app;
}

// The keys must stay spelled exactly as fromJson reads them; they differ from the column names in
// fromRow ("storeId" here, "store_id" there).
json TrackedApp::toJson() const {
    json j = json::object();
    put(j, "id", id);
    put(j, "storeId", storeId);
    put(j, "name", name);
    put(j, "subtitle", subtitle);
    put(j, "developer", developer);
    put(j, "iconURL", iconURL);
    put(j, "ratingCount", ratingCount);
    put(j, "rating", rating);
    put(j, "category", category);
    put(j, "genreId", genreId);
    put(j, "kind", kind);
    put(j, "folderId", folderId);
    put(j, "markets", markets);
    put(j, "brief", brief);
    put(j, "autoCheck", autoCheck);
    put(j, "sort", sort);
    put(j, "created", created);
    put(j, "lastChecked", lastChecked);
    put(j, "lastFetched", lastFetched);
    put(j, "bundleId", bundleId);
    put(j, "playPackage", playPackage);
    put(j, "ascAccountId", ascAccountId);
    put(j, "ascAppId", ascAppId);
    put(j, "allowMCPPublish", allowMCPPublish);
    put(j, "primaryLocale", primaryLocale);
    put(j, "supportURL", supportURL);
    put(j, "privacyURL", privacyURL);
    put(j, "termsURL", termsURL);
    put(j, "revenueCatKey", revenueCatKey);
    return j;
}

// Plain members are read with required() and std::optional members with optional(), so the row
// fallbacks do not apply: an object without "markets" is rejected, not given {"us"}.
std::optional<TrackedApp> TrackedApp::fromJson(const json& j) {
    codec::FieldReader r(j);
    TrackedApp app;
    r.required("id", app.id);
    r.optional("storeId", app.storeId);
    r.required("name", app.name);
    r.optional("subtitle", app.subtitle);
    r.optional("developer", app.developer);
    r.optional("iconURL", app.iconURL);
    r.required("ratingCount", app.ratingCount);
    r.optional("rating", app.rating);
    r.optional("category", app.category);
    r.optional("genreId", app.genreId);
    r.required("kind", app.kind);
    r.optional("folderId", app.folderId);
    r.required("markets", app.markets);
    r.required("brief", app.brief);
    r.required("autoCheck", app.autoCheck);
    r.required("sort", app.sort);
    r.required("created", app.created);
    r.optional("lastChecked", app.lastChecked);
    r.optional("lastFetched", app.lastFetched);
    r.optional("bundleId", app.bundleId);
    r.optional("playPackage", app.playPackage);
    r.optional("ascAccountId", app.ascAccountId);
    r.optional("ascAppId", app.ascAppId);
    r.required("allowMCPPublish", app.allowMCPPublish);
    r.required("primaryLocale", app.primaryLocale);
    r.optional("supportURL", app.supportURL);
    r.optional("privacyURL", app.privacyURL);
    r.optional("termsURL", app.termsURL);
    r.optional("revenueCatKey", app.revenueCatKey);
    // The reader is asked once, after the last field; until then app may be only partly filled and
    // must not be used.
    if (!r.ok()) return std::nullopt;
    return app;
}

}  // namespace stillbrook

// Covers the same members that the defaulted operator== compares, so equal values hash alike.
// Changing any field of a key already in an unordered container would break its lookup.
std::size_t std::hash<stillbrook::TrackedApp>::operator()(const stillbrook::TrackedApp& a) const noexcept {
    return stillbrook::codec::hashFields(
        a.id, a.storeId, a.name, a.subtitle, a.developer, a.iconURL, a.ratingCount, a.rating, a.category,
        a.genreId, a.kind, a.folderId, a.markets, a.brief, a.autoCheck, a.sort, a.created, a.lastChecked,
        a.lastFetched, a.bundleId, a.playPackage, a.ascAccountId, a.ascAppId, a.allowMCPPublish,
        a.primaryLocale, a.supportURL, a.privacyURL, a.termsURL, a.revenueCatKey);
}
