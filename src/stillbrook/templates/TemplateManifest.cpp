/*
 * Converts a manifest and its colour entries to JSON and back, and answers lookups by scanning the
 * manifest's vectors from the front. Writing and reading use the same key names, so a renamed key
 * has to change on both sides. Reading passes the fields through one ObjectReader and asks it at
 * the end whether all went well, so the caller gets a whole manifest or nothing.
 */
#include "stillbrook/templates/TemplateManifest.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "stillbrook/model/JSON.h"

namespace stillbrook {

nlohmann::json TemplateManifest::ColorVar::toJson() const {
    nlohmann::json j = nlohmann::json::object();
    JSON::put(j, "name", name);
    JSON::put(j, "label", label);
    JSON::put(j, "value", value);
    JSON::put(j, "role", role);
    return j;
}

std::optional<TemplateManifest::ColorVar> TemplateManifest::ColorVar::fromJson(const nlohmann::json& json) {
    JSON::ObjectReader r(json);
    // The initialisers run from left to right and fill the struct in the order its members are
    // declared. All four are strings, so swapping two of them would still compile and would mix up
    // the fields.
    ColorVar v{r.required<std::string>("name"), r.required<std::string>("label"),
               r.required<std::string>("value"), r.required<std::string>("role")};
    if (!r.ok()) return std::nullopt;
    return v;
}

std::optional<TemplateManifest::ColorVar> TemplateManifest::color(std::string_view role) const {
    for (const auto& c : colors)
        if (c.role == role) return c;
    return std::nullopt;
}

bool TemplateManifest::hasSlot(std::string_view slot) const {
    return std::find(slots.begin(), slots.end(), slot) != slots.end();
}

bool TemplateManifest::supports(const ComposerSize& size) const {
    // The missing list is tested first, so it is not dereferenced. A list that is present but
    // empty supports no size.
    return !sizes || std::find(sizes->begin(), sizes->end(), size.id) != sizes->end();
}

nlohmann::json TemplateManifest::toJson() const {
    nlohmann::json j = nlohmann::json::object();
    JSON::put(j, "id", id);
    JSON::put(j, "name", name);
    JSON::put(j, "summary", summary);
    JSON::put(j, "version", version);
    JSON::put(j, "slots", slots);
    JSON::put(j, "colors", colors);
    JSON::put(j, "fonts", fonts);
    // Left out when absent, so that reading the result gives an absent list again and not an empty
    // one.
    if (sizes) JSON::put(j, "sizes", *sizes);
    JSON::put(j, "safe", safe);
    if (maxLines) JSON::put(j, "maxLines", *maxLines);
    JSON::put(j, "author", author);
    return j;
}

std::optional<TemplateManifest> TemplateManifest::fromJson(const nlohmann::json& json) {
    JSON::ObjectReader r(json);
    TemplateManifest m;
    m.id = r.required<std::string>("id");
    m.name = r.required<std::string>("name");
    m.summary = r.required<std::string>("summary");
    m.version = r.required<std::int64_t>("version");
    m.slots = r.required<std::vector<std::string>>("slots");
    m.colors = r.required<std::vector<ColorVar>>("colors");
    m.fonts = r.required<std::vector<std::string>>("fonts");
    m.sizes = r.optional<std::vector<std::string>>("sizes");
    m.safe = r.required<std::map<std::string, std::vector<double>>>("safe");
    m.maxLines = r.optional<std::map<std::string, std::int64_t>>("maxLines");
    m.author = r.required<std::string>("author");
    if (!r.ok()) return std::nullopt;
    return m;
}

}  // namespace stillbrook
