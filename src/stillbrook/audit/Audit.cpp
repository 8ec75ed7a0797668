/*
 * Converts the audit and the records nested in it to JSON and back. Writing puts each member under
 * a fixed key; reading pulls the same keys through an ObjectReader and looks at its verdict once,
 * after the last field. A failed reader yields no value, so callers never see a half-filled
 * record. A new member has to be added to both directions, and read as optional if documents
 * stored before it are to stay readable.
 */
#include "stillbrook/audit/Audit.h"

#include "stillbrook/model/JSON.h"

namespace stillbrook {

namespace {

// Free functions stand in for member converters here, as a map of measures is written and read
// only by the audit below.
nlohmann::json measureToJson(const PhraseMeasure& m) {
    nlohmann::json json = nlohmann::json::object();
    JSON::put(json, "phrase", m.phrase);
    JSON::put(json, "storefront", m.storefront);
    JSON::put(json, "rank", m.rank);
    JSON::put(json, "demand", m.demand);
    JSON::put(json, "demandSource", m.demandSource);
    JSON::put(json, "difficulty", m.difficulty);
    JSON::put(json, "measured", m.measured);
    return json;
}

// Rank and demand may be absent, which is kept apart from zero: the report prints a mark for an
// absent value, while the reach sums count an absent demand as 0.
std::optional<PhraseMeasure> measureFromJson(const nlohmann::json& json) {
    JSON::ObjectReader r(json);
    PhraseMeasure m;
    m.phrase = r.required<std::string>("phrase");
    m.storefront = r.required<std::string>("storefront");
    m.rank = r.optional<int>("rank");
    m.demand = r.optional<int>("demand");
    m.demandSource = r.required<std::string>("demandSource");
    m.difficulty = r.required<int>("difficulty");
    m.measured = r.required<std::string>("measured");
    if (!r.ok()) return std::nullopt;
    return m;
}

// All or nothing: one unreadable measure makes the whole map unreadable, and through the required
// "measures" key the audit too.
std::optional<std::map<std::string, PhraseMeasure>> measuresFromJson(const nlohmann::json& json) {
    if (!json.is_object()) return std::nullopt;
    std::map<std::string, PhraseMeasure> out;
    for (const auto& [key, value] : json.items()) {
        auto m = measureFromJson(value);
        if (!m) return std::nullopt;
        // The map key and the phrase inside the measure are separate texts. Reach is worked out
        // from the key, while the report's table prints the phrase inside, so code that adds
        // measures has to set both.
        out.emplace(key, std::move(*m));
    }
    return out;
}

}  // namespace

nlohmann::json AuditOption::toJson() const {
    nlohmann::json json = nlohmann::json::object();
    JSON::put(json, "id", id);
    JSON::put(json, "title", title);
    JSON::put(json, "why", why);
    JSON::put(json, "explain", explain);
    JSON::put(json, "fields", fields);
    JSON::put(json, "source", source);
    // Reach and covered are stored results of Audit::reach for these fields. Changing the fields
    // does not refresh them; whoever edits an option has to compute them again or clear them.
    JSON::put(json, "reach", reach);
    JSON::put(json, "covered", covered);
    return json;
}

std::optional<AuditOption> AuditOption::fromJson(const nlohmann::json& json) {
    JSON::ObjectReader r(json);
    AuditOption o;
    o.id = r.required<std::string>("id");
    o.title = r.required<std::string>("title");
    o.why = r.required<std::string>("why");
    o.explain = r.optional<std::string>("explain");
    o.fields = r.required<ListingFields>("fields");
    o.source = r.required<std::string>("source");
    o.reach = r.optional<std::int64_t>("reach");
    o.covered = r.optional<std::vector<std::string>>("covered");
    // The verdict covers all reads above, so it must stay after the last of them; a field read
    // below it would go unchecked.
    if (!r.ok()) return std::nullopt;
    return o;
}

nlohmann::json LocaleProposal::toJson() const {
    nlohmann::json json = nlohmann::json::object();
    JSON::put(json, "locale", locale);
    JSON::put(json, "fields", fields);
    JSON::put(json, "picks", picks);
    JSON::put(json, "notes", notes);
    JSON::put(json, "current", current);
    JSON::put(json, "heldOut", heldOut);
    return json;
}

// The locale is stored inside the proposal as well as being its key in the audit's map, and
// nothing here compares the two.
std::optional<LocaleProposal> LocaleProposal::fromJson(const nlohmann::json& json) {
    JSON::ObjectReader r(json);
    LocaleProposal p;
    p.locale = r.required<std::string>("locale");
    p.fields = r.required<ListingFields>("fields");
    p.picks = r.required<std::vector<std::string>>("picks");
    p.notes = r.optional<std::string>("notes");
    p.current = r.optional<ListingFields>("current");
    // Kept optional so that "not decided" survives a round trip instead of turning into false; the
    // report treats both as not held out.
    p.heldOut = r.optional<bool>("heldOut");
    if (!r.ok()) return std::nullopt;
    return p;
}

nlohmann::json Audit::toJson() const {
    nlohmann::json json = nlohmann::json::object();
    JSON::put(json, "stage", stage);
    JSON::put(json, "mainLocale", mainLocale);
    JSON::put(json, "request", request);
    JSON::put(json, "options", options);
    // Starting from an object matters for an audit without measures: it writes {} where a default
    // JSON value would be null, which measuresFromJson refuses on the way back.
    nlohmann::json measureTree = nlohmann::json::object();
    for (const auto& [key, m] : measures) measureTree[key] = measureToJson(m);
    json["measures"] = std::move(measureTree);
    JSON::put(json, "chosen", chosen);
    JSON::put(json, "chosenOptionId", chosenOptionId);
    JSON::put(json, "core", core);
    JSON::put(json, "locales", locales);
    JSON::put(json, "allocation", allocation);
    JSON::put(json, "publishLog", publishLog);
    JSON::put(json, "publishedVersion", publishedVersion);
    JSON::put(json, "holdout", holdout);
    JSON::put(json, "localizeFailed", localizeFailed);
    return json;
}

std::optional<Audit> Audit::fromJson(const nlohmann::json& json) {
    JSON::ObjectReader r(json);
    // The member defaults, such as "en-US" for the main locale, do not fill gaps in a stored
    // document, because those keys are read as required.
    Audit a;
    a.stage = r.required<Stage>("stage");
    a.mainLocale = r.required<std::string>("mainLocale");
    a.request = r.optional<std::string>("request");
    a.options = r.required<std::vector<AuditOption>>("options");
    // The converter is passed by hand because PhraseMeasure is turned into JSON by the local
    // functions above.
    a.measures = r.required<std::map<std::string, PhraseMeasure>>("measures", measuresFromJson);
    a.chosen = r.optional<ListingFields>("chosen");
    a.chosenOptionId = r.optional<std::string>("chosenOptionId");
    a.core = r.required<std::vector<std::string>>("core");
    a.locales = r.required<std::map<std::string, LocaleProposal>>("locales");
    a.allocation = r.optional<std::map<std::string, std::vector<std::string>>>("allocation");
    a.publishLog = r.required<std::vector<std::string>>("publishLog");
    a.publishedVersion = r.optional<std::string>("publishedVersion");
    a.holdout = r.required<bool>("holdout");
    a.localizeFailed = r.optional<std::vector<std::string>>("localizeFailed");
    if (!r.ok()) return std::nullopt;
    return a;
}

}  // namespace stillbrook
