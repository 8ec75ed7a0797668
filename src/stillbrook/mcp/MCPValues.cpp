// The schema builders of the catalogue and the reply objects that several
// tools share: a reading, a tracked app, a background job, a failed result.
#include <cmath>
#include <utility>

#include "stillbrook/mcp/MCPServer.h"
#include "stillbrook/model/CheckRecord.h"
#include "stillbrook/model/Error.h"
#include "stillbrook/model/Job.h"
#include "stillbrook/model/TrackedApp.h"

namespace stillbrook {

using nlohmann::json;

// Builds the JSON that tools have in common, in two groups. The schema builders make a property's
// schema, and further functions wrap it to add markers under private keys, which matching readers
// later turn back into enum values; writer and reader must therefore agree on the marker texts.
// The reply builders turn model records into objects with fixed keys, where a missing value
// becomes null or an empty string, and shape a failure as a result. Nothing here touches the
// facade or keeps state.
json MCPServer::e(const std::string& description, const std::vector<std::string>& values) {
    return {{"type", "string"}, {"enum", values}, {"description", description}};
}

// Each bound is written only when given, so a schema can have a minimum, a maximum, both or
// neither.
json MCPServer::i(const std::string& description, std::optional<std::int64_t> min,
                  std::optional<std::int64_t> max) {
    json schema = {{"type", "integer"}, {"description", description}};
    if (min) schema["minimum"] = *min;
    if (max) schema["maximum"] = *max;
    return schema;
}

// Marks a range whose out-of-range numbers are pulled to the nearest bound instead of being
// refused. The schema is taken by value, so the caller's own copy stays unmarked.
json MCPServer::clamped(json schema) {
    schema[rangeUseKey] = "clamped";
    return schema;
}

// A missing marker reads as not clamped. No type test is needed, because comparing a JSON value of
// another type with a string is simply false.
bool MCPServer::isClamped(const json& schema) {
    auto it = schema.find(rangeUseKey);
    return it != schema.end() && *it == "clamped";
}

json MCPServer::arr(const std::string& description) {
    return {{"type", "array"}, {"items", {{"type", "string"}}}, {"description", description}};
}

// Writes the marker that textKind reads back. A new kind needs a case here and a line there:
// without the case it would be stored as free, and without the line it would read as no kind.
json MCPServer::withKind(json schema, TextKind kind) {
    const char* name = "free";
    switch (kind) {
        case TextKind::shown:
            name = "shown";
            break;
        case TextKind::shownOrNone:
            name = "shownOrNone";
            break;
        case TextKind::code:
            name = "code";
            break;
        case TextKind::free:
            break;
    }
    schema[textKindKey] = name;
    return schema;
}

// Returns nothing for a schema with no marker, a marker that is not a string or an unknown text.
// That differs from free, which is a kind set on purpose.
std::optional<MCPServer::TextKind> MCPServer::textKind(const json& schema) {
    auto it = schema.find(textKindKey);
    if (it == schema.end() || !it->is_string()) return std::nullopt;
    if (*it == "shown") return TextKind::shown;
    if (*it == "shownOrNone") return TextKind::shownOrNone;
    if (*it == "code") return TextKind::code;
    if (*it == "free") return TextKind::free;
    return std::nullopt;
}

namespace {

// One table serves both directions, writing in withRow and reading in rowKind, so the two cannot
// drift apart. A new row kind needs an entry here.
constexpr std::pair<MCPServer::RowKind, const char*> rowKindNames[] = {
    {MCPServer::RowKind::app, "app"},
    {MCPServer::RowKind::keyword, "keyword"},
    {MCPServer::RowKind::folder, "folder"},
    {MCPServer::RowKind::job, "job"}};

}  // namespace

// A kind absent from the table leaves the schema unmarked, and rowKind then finds nothing.
json MCPServer::withRow(json schema, RowKind kind) {
    for (const auto& [known, name] : rowKindNames)
        if (known == kind) schema[rowKindKey] = name;
    return schema;
}

// The search is linear over the short table; a missing, non-string or unknown marker gives an
// empty result.
std::optional<MCPServer::RowKind> MCPServer::rowKind(const json& schema) {
    auto it = schema.find(rowKindKey);
    if (it == schema.end() || !it->is_string()) return std::nullopt;
    for (const auto& [kind, name] : rowKindNames)
        if (*it == name) return kind;
    return std::nullopt;
}

// Shapes the failure as an ordinary tool result with isError set, so the agent can read the reason
// as text. It returns the object and throws nothing.
json MCPServer::toolError(const std::string& sentence) {
    // Every refusal of every tool passes here: none can lack its stop.
    return {{"content", json::array({{{"type", "text"}, {"text", asSentence(sentence)}}})},
            {"isError", true}};
}

// With no reading the whole object is null, so a caller can pass its optional straight in, as
// term_get does with the latest check.
json MCPServer::checkJSON(const std::optional<CheckRecord>& reading) {
    if (!reading) return nullptr;
    const CheckRecord& r = *reading;
    // Both branches are wrapped in json because the conditional needs one common type.
    json verdict = r.verdict ? json(std::string(toRaw(*r.verdict))) : json(nullptr);
    return {{"phrase", r.term},
            {"rank", nz(r.rank)},
            {"demand", nz(r.demand)},
            {"demandSource", std::string(toRaw(r.demandSource))},
            {"autocomplete", nz(r.autocomplete)},
            {"autocompleteEstimate", nz(r.autocompleteEstimate)},
            {"autocompleteNote", nz(r.autocompleteNote)},
            {"ratingsProxy", nz(r.ratingsProxy)},
            {"difficulty", nz(r.difficulty)},
            {"verdict", verdict},
            {"reason", r.reason.value_or("")},
            {"checked", r.day},
            {"resultsSeen", r.resultsSeen}};
}

// Ids and dates that are not set become null, while missing texts become empty strings. Readers
// can thus tell an app without a store id from one whose id is known.
json MCPServer::appJSON(const TrackedApp& app) {
    return {{"appId", app.id},
            {"storeId", nz(app.storeId)},
            {"name", app.name},
            {"subtitle", app.subtitle.value_or("")},
            {"kind", std::string(toRaw(app.kind))},
            {"markets", app.markets},
            {"ratings", app.ratingCount},
            {"autoCheck", std::string(toRaw(app.autoCheck))},
            {"folderId", nz(app.folderId)},
            {"lastChecked", nz(app.lastChecked)},
            {"brief", app.brief},
            {"category", app.category.value_or("")}};
}

// The base fields are present for every job, whatever its kind or state.
json MCPServer::jobJSON(const Job& job) {
    json out = {{"jobId", job.id},
                {"appId", nz(job.appId)},
                {"kind", job.kind},
                {"status", job.status},
                {"progress", job.progress},
                {"total", job.total},
                {"message", job.message.value_or("")},
                {"resumable", job.isResumable()}};
    // The detail key is added only when the job carries a detail, so its absence means there is
    // none, not that the counts are zero.
    if (job.detail) {
        const JobDetail& d = *job.detail;
        json pace = nullptr;
        // Rounds to one decimal: 12.34 becomes 123.4, then 123, then 12.3. The pace stays null
        // when it is missing, infinite or not a number, since JSON has no way to write the last
        // two.
        if (d.perMinute && std::isfinite(*d.perMinute)) pace = std::round(*d.perMinute * 10) / 10;
        out["detail"] = {{"done", d.done},
                         {"left", d.left},
                         {"failed", d.failed},
                         {"skipped", d.skipped},
                         {"etaSeconds", nz(d.etaSeconds)},
                         {"cellsPerMinute", pace},
                         {"hintCalls", d.hintCalls},
                         {"hintCacheHits", d.hintCacheHits},
                         {"hintsLast15min", d.hintsLast15},
                         {"throttles", d.throttles},
                         {"slowDown", nz(d.throttleLine)},
                         {"warnings", d.warnings}};
    }
    return out;
}

}  // namespace stillbrook
