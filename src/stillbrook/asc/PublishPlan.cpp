/*
 * Converts a publish plan, its writes and their field changes to and from JSON, and hashes them
 * for use in unordered containers. The types nest, a plan holding writes and gates and a write
 * holding changes, so each conversion and hash builds on the one of the type inside it. Reading is
 * all or nothing: a reader goes through the fields, and one check at the end decides between a
 * full value and none.
 */
#include "stillbrook/asc/PublishPlan.h"

#include "stillbrook/model/Hashing.h"
#include "stillbrook/model/JSON.h"

namespace stillbrook {

nlohmann::json FieldChange::toJson() const {
    nlohmann::json j = nlohmann::json::object();
    JSON::put(j, "field", field);
    JSON::put(j, "old", old);
    // The member has a trailing underscore because new is a C++ keyword; the JSON name has none
    // and must match the one in fromJson.
    JSON::put(j, "new", new_);
    return j;
}

std::optional<FieldChange> FieldChange::fromJson(const nlohmann::json& json) {
    JSON::ObjectReader r(json);
    FieldChange c;
    c.field = r.required<std::string>("field");
    c.old = r.optional<std::string>("old");
    c.new_ = r.required<std::string>("new");
    // Reads above are not checked one by one, so this test has to stay after the last of them; c
    // may be only partly filled until then.
    if (!r.ok()) return std::nullopt;
    return c;
}

// Made of target and locale alone, so two writes for the same pair share an id even when their
// changes differ.
std::string PlannedWrite::id() const {
    return std::string(toRaw(target)) + "|" + locale;
}

nlohmann::json PlannedWrite::toJson() const {
    nlohmann::json j = nlohmann::json::object();
    JSON::put(j, "target", target);
    JSON::put(j, "locale", locale);
    JSON::put(j, "existingId", existingId);
    JSON::put(j, "changes", changes);
    JSON::put(j, "heldOut", heldOut);
    return j;
}

std::optional<PlannedWrite> PlannedWrite::fromJson(const nlohmann::json& json) {
    JSON::ObjectReader r(json);
    PlannedWrite w;
    w.target = r.required<Target>("target");
    w.locale = r.required<std::string>("locale");
    w.existingId = r.optional<std::string>("existingId");
    w.changes = r.required<std::vector<FieldChange>>("changes");
    w.heldOut = r.required<bool>("heldOut");
    if (!r.ok()) return std::nullopt;
    return w;
}

// appId, appName and preview are not parameters and have to be assigned after construction. Inside
// each initializer's parentheses the name means the parameter, not the member.
PublishPlan::PublishPlan(std::string ascAppId, std::optional<std::string> versionId,
                         std::string versionString, bool createVersion, std::optional<std::string> appInfoId,
                         std::vector<PlannedWrite> writes, std::vector<Gate> gates,
                         std::vector<std::string> holdoutLocales)
    : ascAppId(std::move(ascAppId)),
      versionId(std::move(versionId)),
      versionString(std::move(versionString)),
      createVersion(createVersion),
      appInfoId(std::move(appInfoId)),
      writes(std::move(writes)),
      gates(std::move(gates)),
      holdoutLocales(std::move(holdoutLocales)) {}

// Only the exact level "block" stops a plan; other levels pass, and a plan without gates is not
// blocked.
bool PublishPlan::blocked() const {
    for (const auto& gate : gates)
        if (gate.level == "block") return true;
    return false;
}

// Held-out writes stay in the plan but add nothing: writes with 3, 2 (held out) and 1 changes
// count as 4.
std::int64_t PublishPlan::changeCount() const {
    std::int64_t count = 0;
    for (const auto& write : writes)
        if (!write.heldOut) count += static_cast<std::int64_t>(write.changes.size());
    return count;
}

nlohmann::json PublishPlan::toJson() const {
    nlohmann::json j = nlohmann::json::object();
    JSON::put(j, "ascAppId", ascAppId);
    JSON::put(j, "versionId", versionId);
    JSON::put(j, "versionString", versionString);
    JSON::put(j, "createVersion", createVersion);
    JSON::put(j, "appInfoId", appInfoId);
    JSON::put(j, "writes", writes);
    JSON::put(j, "gates", gates);
    JSON::put(j, "holdoutLocales", holdoutLocales);
    JSON::put(j, "appId", appId);
    JSON::put(j, "appName", appName);
    JSON::put(j, "preview", preview);
    return j;
}

std::optional<PublishPlan> PublishPlan::fromJson(const nlohmann::json& json) {
    JSON::ObjectReader r(json);
    PublishPlan p;
    p.ascAppId = r.required<std::string>("ascAppId");
    p.versionId = r.optional<std::string>("versionId");
    p.versionString = r.required<std::string>("versionString");
    p.createVersion = r.required<bool>("createVersion");
    p.appInfoId = r.optional<std::string>("appInfoId");
    p.writes = r.required<std::vector<PlannedWrite>>("writes");
    p.gates = r.required<std::vector<Gate>>("gates");
    p.holdoutLocales = r.required<std::vector<std::string>>("holdoutLocales");
    p.appId = r.optional<std::int64_t>("appId");
    p.appName = r.optional<std::string>("appName");
    // Unlike appId and appName, preview is required, so JSON without it yields no plan at all.
    p.preview = r.required<bool>("preview");
    if (!r.ok()) return std::nullopt;
    return p;
}

}  // namespace stillbrook

std::size_t std::hash<stillbrook::FieldChange>::operator()(const stillbrook::FieldChange& c) const noexcept {
    return stillbrook::Hashing::hashFields(c.field, c.old, c.new_);
}

std::size_t std::hash<stillbrook::PlannedWrite>::operator()(
    const stillbrook::PlannedWrite& w) const noexcept {
    // The list is folded into one number, starting from its length. Multiplication binds tighter
    // than ^, so each step multiplies first and then mixes in the next change, which makes the
    // result depend on order.
    std::size_t changes = w.changes.size();
    for (const auto& c : w.changes)
        changes = changes * 1099511628211ull ^ std::hash<stillbrook::FieldChange>{}(c);
    return stillbrook::Hashing::hashFields(static_cast<int>(w.target), w.locale, w.existingId, changes,
                                           w.heldOut);
}

std::size_t std::hash<stillbrook::PublishPlan>::operator()(const stillbrook::PublishPlan& p) const noexcept {
    // Writes and then gates run through one accumulator: two writes hashing to a and b give a,
    // then a * 31 ^ b, and the gates continue from there.
    std::size_t parts = 0;
    for (const auto& w : p.writes) parts = parts * 31 ^ std::hash<stillbrook::PlannedWrite>{}(w);
    for (const auto& g : p.gates) parts = parts * 31 ^ std::hash<stillbrook::Gate>{}(g);
    return stillbrook::Hashing::hashFields(p.ascAppId, p.versionId, p.versionString, p.createVersion,
                                           p.appInfoId, parts, p.holdoutLocales, p.appId, p.appName,
                                           p.preview);
}
