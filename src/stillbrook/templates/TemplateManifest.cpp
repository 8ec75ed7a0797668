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
    ColorVar v{r.required<std::string>("name"), r.value<std::string>("label", ""), r.required<std::string>("value"),
               r.value<std::string>("role", "other")};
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

nlohmann::json TemplateManifest::toJson() const {
    nlohmann::json j = nlohmann::json::object();
    JSON::put(j, "name", name);
    JSON::put(j, "slots", slots);
    JSON::put(j, "colors", colors);
    JSON::put(j, "safe", safe);
    JSON::put(j, "maxLines", maxLines);
    return j;
}

std::optional<TemplateManifest> TemplateManifest::fromJson(const nlohmann::json& json) {
    JSON::ObjectReader r(json);
    TemplateManifest m;
    m.name = r.value<std::string>("name", "");
    m.slots = r.required<std::vector<std::string>>("slots");
    m.colors = r.value<std::vector<ColorVar>>("colors", {});
    m.safe = r.value<std::map<std::string, std::vector<double>>>("safe", {});
    m.maxLines = r.optional<std::map<std::string, std::int64_t>>("maxLines");
    if (!r.ok()) return std::nullopt;
    return m;
}

}  // namespace stillbrook
