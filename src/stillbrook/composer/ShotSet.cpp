/*
 * Turns shot texts and options to and from JSON, and answers two questions about a set: which id a
 * new shot gets and which colours apply to a shot. The toJson and fromJson of a type must keep the
 * same keys.
 */
#include "stillbrook/composer/ShotSet.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "stillbrook/model/JSON.h"

namespace stillbrook {

nlohmann::json ShotText::toJson() const {
    nlohmann::json j = nlohmann::json::object();
    JSON::put(j, "caption", caption);
    JSON::put(j, "subcaption", subcaption);
    JSON::put(j, "figure", figure);
    JSON::put(j, "figureLabel", figureLabel);
    JSON::put(j, "tag", tag);
    JSON::put(j, "screen", screen);
    JSON::put(j, "screenIpad", screenIpad);
    JSON::put(j, "label", label);
    return j;
}

std::optional<ShotText> ShotText::fromJson(const nlohmann::json& json) {
    JSON::ObjectReader r(json);
    ShotText t;
    t.caption = r.required<std::string>("caption");
    t.subcaption = r.required<std::string>("subcaption");
    t.figure = r.required<std::string>("figure");
    t.figureLabel = r.required<std::string>("figureLabel");
    t.tag = r.required<std::string>("tag");
    t.screen = r.optional<std::string>("screen");
    t.screenIpad = r.optional<std::string>("screenIpad");
    t.label = r.optional<std::string>("label");
    // The reader is asked once, after the last field, so a record that fails gives none rather
    // than a half-filled text.
    if (!r.ok()) return std::nullopt;
    return t;
}

nlohmann::json ShotOptions::toJson() const {
    nlohmann::json j = nlohmann::json::object();
    JSON::put(j, "colors", colors);
    JSON::put(j, "crop", crop);
    return j;
}

std::optional<ShotOptions> ShotOptions::fromJson(const nlohmann::json& json) {
    JSON::ObjectReader r(json);
    ShotOptions o;
    o.colors = r.required<std::map<std::string, std::string>>("colors");
    o.crop = r.optional<std::vector<double>>("crop");
    if (!r.ok()) return std::nullopt;
    return o;
}

std::int64_t ShotSet::newShotId() const {
    // Starting at 0 keeps the result at -1 or lower: ids 5 and 7 give -1, and ids 5 and -1 give
    // -2.
    std::int64_t lowest = 0;
    for (const auto& shot : shots) lowest = std::min(lowest, shot.id);
    return lowest - 1;
}

std::map<std::string, std::string> ShotSet::overrides(const Shot& shot) const {
    // Works on a copy of the set's colours; the shot's values go in second and win where both name
    // the same colour.
    auto merged = options.colors;
    for (const auto& [name, value] : shot.options.colors) merged[name] = value;
    return merged;
}

}  // namespace stillbrook
