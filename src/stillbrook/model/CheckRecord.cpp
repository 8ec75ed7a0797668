/*
 * Converts a keyword reading between a database row, the struct and JSON, and tells from the note
 * whether the search result was cut short. Rows are read leniently, so an unknown verdict or a
 * broken app list costs only that value, while JSON with any bad field is refused whole. Hash and
 * equality cover the same nineteen fields.
 */
#include "stillbrook/model/CheckRecord.h"

#include "stillbrook/model/RankedSearch.h"
#include "stillbrook/model/private/Codec.h"

namespace stillbrook {

using codec::intColumn;
using codec::json;
using codec::put;

// The marker counts wherever it stands in the note, so other remarks may surround it. Code that
// writes a note for a truncated search has to keep the marker's exact text, or the reading passes
// as complete.
bool CheckRecord::matchesComplete() const {
    return !note || note->find(RankedSearch::truncatedMarker) == std::string::npos;
}

// The app list has two routes: a column holding text is parsed straight from that text, and any
// other content goes through the general column decoder. Both end in an empty list on failure.
CheckRecord CheckRecord::fromRow(const Row& row) {
    CheckRecord record;
    record.id = row.int_("id").value_or(0);
    record.keywordId = row.int_("keyword_id").value_or(0);
    record.storefront = row.str("storefront").value_or("");
    record.store = row.str("store").value_or("ios");
    record.day = row.str("day").value_or("");
    record.term = row.str("term").value_or("");
    // Stays absent when the column is null, because 0 would look like a place above the first
    // result. `resultsSeen` is a plain count, so there null becomes 0.
    record.rank = intColumn<int>(row, "rank");
    record.resultsSeen = intColumn<int>(row, "results_seen").value_or(0);
    record.demand = intColumn<int>(row, "demand");
    // Two fallbacks are needed: the first turns a null column into the raw value "none", the
    // second catches text that is no known raw value. "appleads_web" gives appleAdsAccount, while
    // an unknown word gives none.
    record.demandSource =
        fromRaw<DemandSource>(row.str("demand_source").value_or("none")).value_or(DemandSource::none);
    record.autocomplete = intColumn<int>(row, "autocomplete");
    record.ratingsProxy = intColumn<int>(row, "ratings_proxy");
    record.difficulty = intColumn<int>(row, "difficulty");
    // Text outside the vocabulary leaves the verdict absent, just as a null column does.
    if (auto text = row.str("verdict")) record.verdict = fromRaw<Verdict>(*text);
    record.reason = row.str("reason");
    // Read whole or not at all: one bad element empties the list.
    if (const std::string* stored = row["top_apps"].textPayload())
        record.topApps = StoreApp::listFromText(*stored).value_or(std::vector<StoreApp>{});
    else
        record.topApps =
            codec::decodeColumn<std::vector<StoreApp>>(row, "top_apps").value_or(std::vector<StoreApp>{});
    // The column name is shortened here; the JSON key is "autocompleteEstimate".
    record.autocompleteEstimate = intColumn<int>(row, "autocomplete_est");
    record.autocompleteNote = row.str("autocomplete_note");
    record.note = row.str("note");
    return record;
}

json CheckRecord::toJson() const {
    json j = json::object();
    put(j, "id", id);
    put(j, "keywordId", keywordId);
    put(j, "storefront", storefront);
    put(j, "store", store);
    put(j, "day", day);
    put(j, "term", term);
    put(j, "rank", rank);
    put(j, "resultsSeen", resultsSeen);
    put(j, "demand", demand);
    put(j, "demandSource", demandSource);
    put(j, "autocomplete", autocomplete);
    put(j, "ratingsProxy", ratingsProxy);
    put(j, "difficulty", difficulty);
    put(j, "verdict", verdict);
    put(j, "reason", reason);
    put(j, "topApps", topApps);
    put(j, "autocompleteEstimate", autocompleteEstimate);
    put(j, "autocompleteNote", autocompleteNote);
    put(j, "note", note);
    return j;
}

// An unknown "demandSource" or "verdict" refuses the record here, where fromRow would carry on
// with none or no verdict.
std::optional<CheckRecord> CheckRecord::fromJson(const json& j) {
    codec::FieldReader r(j);
    CheckRecord record;
    r.required("id", record.id);
    r.required("keywordId", record.keywordId);
    r.required("storefront", record.storefront);
    r.required("store", record.store);
    r.required("day", record.day);
    r.required("term", record.term);
    r.optional("rank", record.rank);
    r.required("resultsSeen", record.resultsSeen);
    r.optional("demand", record.demand);
    r.required("demandSource", record.demandSource);
    r.optional("autocomplete", record.autocomplete);
    r.optional("ratingsProxy", record.ratingsProxy);
    r.optional("difficulty", record.difficulty);
    r.optional("verdict", record.verdict);
    r.optional("reason", record.reason);
    r.required("topApps", record.topApps);
    r.optional("autocompleteEstimate", record.autocompleteEstimate);
    r.optional("autocompleteNote", record.autocompleteNote);
    r.optional("note", record.note);
    if (!r.ok()) return std::nullopt;
    return record;
}

}  // namespace stillbrook

// The id takes part, as it does in equality: a reading built with id 0 and the same reading loaded
// with id 12 are different values.
std::size_t std::hash<stillbrook::CheckRecord>::operator()(const stillbrook::CheckRecord& c) const noexcept {
    return stillbrook::codec::hashFields(c.id, c.keywordId, c.storefront, c.store, c.day, c.term, c.rank,
                                         c.resultsSeen, c.demand, c.demandSource, c.autocomplete,
                                         c.ratingsProxy, c.difficulty, c.verdict, c.reason, c.topApps,
                                         c.autocompleteEstimate, c.autocompleteNote, c.note);
}
