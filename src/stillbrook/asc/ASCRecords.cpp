/*
 * Turns the listing records into JSON and back, hashes them, and answers whether a version's state
 * is editable or live. Each toJson() writes the keys that the matching fromJson() reads, so the
 * two have to change together. Reading goes through one ObjectReader per record, whose verdict is
 * asked once at the end, and yields either a complete record or nothing. The state tests rely on
 * the sets kept by ASCClient, so no state names are repeated here.
 */
#include "stillbrook/asc/ASCRecords.h"

#include "stillbrook/asc/ASCClient.h"
#include "stillbrook/model/Hashing.h"
#include "stillbrook/model/JSON.h"

namespace stillbrook {

bool ASCVersion::editable() const {
    return ASCClient::editableStates().contains(state);
}

// Tested against a separate set, so this is not computed as the opposite of editable(); a state in
// neither set makes both false.
bool ASCVersion::live() const {
    return ASCClient::liveStates().contains(state);
}

nlohmann::json ASCApp::toJson() const {
    nlohmann::json j = nlohmann::json::object();
    JSON::put(j, "id", id);
    JSON::put(j, "name", name);
    JSON::put(j, "bundleId", bundleId);
    JSON::put(j, "primaryLocale", primaryLocale);
    JSON::put(j, "sku", sku);
    return j;
}

// The "en-US" default of the struct does not help here, because primaryLocale is required. This is
// stricter than reading an answer of the service, where a missing locale is filled in.
std::optional<ASCApp> ASCApp::fromJson(const nlohmann::json& json) {
    JSON::ObjectReader r(json);
    ASCApp a;
    a.id = r.required<std::string>("id");
    a.name = r.required<std::string>("name");
    a.bundleId = r.required<std::string>("bundleId");
    a.primaryLocale = r.required<std::string>("primaryLocale");
    a.sku = r.optional<std::string>("sku");
    // Checked after all the reads, so the half-filled record never leaves the function when a
    // required field failed.
    if (!r.ok()) return std::nullopt;
    return a;
}

nlohmann::json ASCVersion::toJson() const {
    nlohmann::json j = nlohmann::json::object();
    JSON::put(j, "id", id);
    JSON::put(j, "versionString", versionString);
    JSON::put(j, "state", state);
    JSON::put(j, "platform", platform);
    JSON::put(j, "createdDate", createdDate);
    return j;
}

std::optional<ASCVersion> ASCVersion::fromJson(const nlohmann::json& json) {
    JSON::ObjectReader r(json);
    ASCVersion v;
    v.id = r.required<std::string>("id");
    v.versionString = r.required<std::string>("versionString");
    v.state = r.required<std::string>("state");
    // Required as well, so the struct's "IOS" default does not stand in for a missing platform;
    // only the creation date may be absent.
    v.platform = r.required<std::string>("platform");
    v.createdDate = r.optional<std::string>("createdDate");
    if (!r.ok()) return std::nullopt;
    return v;
}

namespace {

using Field = std::optional<std::string> ASCLocalization::*;
// Pairs each JSON key with a pointer to its member, and both toJson() and fromJson() loop over it.
// A new optional text added here is written and read at once, but the hash below names its fields
// itself and needs its own entry.
constexpr std::pair<const char*, Field> optionalFields[] = {
    {"name", &ASCLocalization::name},
    {"subtitle", &ASCLocalization::subtitle},
    {"privacyPolicyUrl", &ASCLocalization::privacyPolicyUrl},
    {"keywords", &ASCLocalization::keywords},
    {"description", &ASCLocalization::description},
    {"promotionalText", &ASCLocalization::promotionalText},
    {"supportUrl", &ASCLocalization::supportUrl},
    {"whatsNew", &ASCLocalization::whatsNew},
};

}  // namespace

nlohmann::json ASCLocalization::toJson() const {
    nlohmann::json j = nlohmann::json::object();
    JSON::put(j, "id", id);
    JSON::put(j, "locale", locale);
    for (const auto& [key, field] : optionalFields) JSON::put(j, key, this->*field);
    return j;
}

std::optional<ASCLocalization> ASCLocalization::fromJson(const nlohmann::json& json) {
    JSON::ObjectReader r(json);
    ASCLocalization l;
    l.id = r.required<std::string>("id");
    l.locale = r.required<std::string>("locale");
    // Here l.*field picks the member of this record that the table entry points to, so each key
    // fills its own field.
    for (const auto& [key, field] : optionalFields) l.*field = r.optional<std::string>(key);
    if (!r.ok()) return std::nullopt;
    return l;
}

}  // namespace stillbrook

// Covers the same fields as the defaulted equality, so equal records hash alike, as unordered
// containers require.
std::size_t std::hash<stillbrook::ASCApp>::operator()(const stillbrook::ASCApp& a) const noexcept {
    return stillbrook::Hashing::hashFields(a.id, a.name, a.bundleId, a.primaryLocale, a.sku);
}

std::size_t std::hash<stillbrook::ASCVersion>::operator()(const stillbrook::ASCVersion& v) const noexcept {
    return stillbrook::Hashing::hashFields(v.id, v.versionString, v.state, v.platform, v.createdDate);
}

// Both kinds of localization share this hash; the fields that the other kind leaves absent take
// part too, as they do in equality.
std::size_t std::hash<stillbrook::ASCLocalization>::operator()(
    const stillbrook::ASCLocalization& l) const noexcept {
    return stillbrook::Hashing::hashFields(l.id, l.locale, l.name, l.subtitle, l.privacyPolicyUrl, l.keywords,
                                           l.description, l.promotionalText, l.supportUrl, l.whatsNew);
}
