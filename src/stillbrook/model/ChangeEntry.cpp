/*
 * Converts a changelog entry between its three forms: a database row, the struct and a JSON
 * object. Reading a row is lenient and replaces missing values with defaults, while reading JSON
 * is strict and gives the whole entry or nothing. The hash at the end covers the same fields as
 * the defaulted equality.
 */
#include "stillbrook/model/ChangeEntry.h"

#include "stillbrook/model/private/Codec.h"

namespace stillbrook {

using codec::json;
using codec::put;

// Columns are named in snake_case and JSON keys in camelCase, so a new field needs both spellings.
// The fallbacks repeat the member initialisers of the struct: a null `store` gives "ios" and a
// null `source` gives "app". Change both places together.
ChangeEntry ChangeEntry::fromRow(const Row& row) {
    ChangeEntry entry;
    entry.id = row.int_("id").value_or(0);
    entry.appId = row.int_("app_id").value_or(0);
    entry.date = row.str("date").value_or("");
    entry.store = row.str("store").value_or("ios");
    entry.locale = row.str("locale");
    entry.field = row.str("field").value_or("");
    entry.old = row.str("old");
    entry.new_ = row.str("new");
    entry.tactic = row.str("tactic");
    entry.source = row.str("source").value_or("app");
    entry.experimentId = row.int_("experiment_id");
    entry.heldOut = row.bool_("held_out");
    entry.verdict = row.str("verdict");
    entry.verdictReason = row.str("verdict_reason");
    entry.judgedAt = row.str("judged_at");
    return entry;
}

json ChangeEntry::toJson() const {
    json j = json::object();
    put(j, "id", id);
    put(j, "appId", appId);
    put(j, "date", date);
    put(j, "store", store);
    put(j, "locale", locale);
    put(j, "field", field);
    put(j, "old", old);
    put(j, "new", new_);
    put(j, "tactic", tactic);
    put(j, "source", source);
    put(j, "experimentId", experimentId);
    put(j, "heldOut", heldOut);
    put(j, "verdict", verdict);
    put(j, "verdictReason", verdictReason);
    put(j, "judgedAt", judgedAt);
    return j;
}

// The reader is asked once, after the last field, so a half-filled entry never leaves this
// function. A missing "store" fails here, although fromRow would fill in "ios".
std::optional<ChangeEntry> ChangeEntry::fromJson(const json& j) {
    codec::FieldReader r(j);
    ChangeEntry entry;
    r.required("id", entry.id);
    r.required("appId", entry.appId);
    r.required("date", entry.date);
    r.required("store", entry.store);
    r.optional("locale", entry.locale);
    r.required("field", entry.field);
    r.optional("old", entry.old);
    r.optional("new", entry.new_);
    r.optional("tactic", entry.tactic);
    r.required("source", entry.source);
    r.optional("experimentId", entry.experimentId);
    r.required("heldOut", entry.heldOut);
    r.optional("verdict", entry.verdict);
    r.optional("verdictReason", entry.verdictReason);
    r.optional("judgedAt", entry.judgedAt);
    if (!r.ok()) return std::nullopt;
    return entry;
}

}  // namespace stillbrook

// Equality picks up a new member by itself; this list has to be extended by hand.
std::size_t std::hash<stillbrook::ChangeEntry>::operator()(const stillbrook::ChangeEntry& e) const noexcept {
    return stillbrook::codec::hashFields(e.id, e.appId, e.date, e.store, e.locale, e.field, e.old, e.new_,
                                         e.tactic, e.source, e.experimentId, e.heldOut, e.verdict,
                                         e.verdictReason, e.judgedAt);
}
