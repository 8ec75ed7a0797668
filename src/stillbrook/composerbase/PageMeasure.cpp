/*
 * Turns a page's layout report into JSON and back, and tests boxes for overlap. Text enters
 * through decode(), which asks the JSON helper for a PageMeasure; the fromJson() methods of the
 * page, its slots and its rectangles read the nested objects. Each toJson() writes the same keys
 * its fromJson() reads, so a renamed or added key has to change in both. A reader takes its fields
 * first and asks once at the end whether the reads succeeded, giving none otherwise.
 */
#include "stillbrook/composerbase/PageMeasure.h"

#include <nlohmann/json.hpp>

#include "stillbrook/model/JSON.h"

namespace stillbrook {

bool PageMeasure::Rect::intersects(const Rect& o, double inset) const {
    // Compares each box's start plus the inset with the other's end, strictly, so edges that only
    // touch do not count. Boxes spanning x 0 to 10 and 8 to 18 pass the x test at inset 1 (9 < 10)
    // but not at inset 2 (10 < 10).
    return x + inset < o.maxX() && o.x + inset < maxX() && y + inset < o.maxY() && o.y + inset < maxY();
}

nlohmann::json PageMeasure::Rect::toJson() const {
    nlohmann::json j = nlohmann::json::object();
    JSON::put(j, "x", x);
    JSON::put(j, "y", y);
    JSON::put(j, "w", w);
    JSON::put(j, "h", h);
    return j;
}

std::optional<PageMeasure::Rect> PageMeasure::Rect::fromJson(const nlohmann::json& json) {
    JSON::ObjectReader r(json);
    Rect v{r.required<double>("x"), r.required<double>("y"), r.required<double>("w"),
           r.required<double>("h")};
    if (!r.ok()) return std::nullopt;
    return v;
}

nlohmann::json PageMeasure::Slot::toJson() const {
    nlohmann::json j = nlohmann::json::object();
    JSON::put(j, "slot", slot);
    JSON::put(j, "rect", rect);
    JSON::put(j, "lines", lines);
    JSON::put(j, "lineCount", lineCount);
    JSON::put(j, "overflowX", overflowX);
    JSON::put(j, "overflowY", overflowY);
    JSON::put(j, "fit", fit);
    JSON::put(j, "color", color);
    JSON::put(j, "accent", accent);
    JSON::put(j, "fontSize", fontSize);
    JSON::put(j, "empty", empty);
    return j;
}

std::optional<PageMeasure::Slot> PageMeasure::Slot::fromJson(const nlohmann::json& json) {
    JSON::ObjectReader r(json);
    Slot s;
    s.slot = r.required<std::string>("slot");
    s.rect = r.required<Rect>("rect");
    s.lines = r.required<std::vector<Rect>>("lines");
    s.lineCount = r.required<std::int64_t>("lineCount");
    s.overflowX = r.required<double>("overflowX");
    s.overflowY = r.required<double>("overflowY");
    s.fit = r.required<double>("fit");
    s.color = r.required<std::string>("color");
    // The one key read as optional; the others are required, so a default such as fit = 1 does not
    // stand in for a missing key.
    s.accent = r.optional<std::string>("accent");
    s.fontSize = r.required<double>("fontSize");
    s.empty = r.required<bool>("empty");
    if (!r.ok()) return std::nullopt;
    return s;
}

nlohmann::json PageMeasure::toJson() const {
    nlohmann::json j = nlohmann::json::object();
    JSON::put(j, "width", width);
    JSON::put(j, "height", height);
    JSON::put(j, "slots", slots);
    JSON::put(j, "solids", solids);
    JSON::put(j, "screenMissing", screenMissing);
    JSON::put(j, "outside", outside);
    JSON::put(j, "fontsFailed", fontsFailed);
    return j;
}

std::optional<PageMeasure> PageMeasure::fromJson(const nlohmann::json& json) {
    JSON::ObjectReader r(json);
    PageMeasure m;
    m.width = r.required<double>("width");
    m.height = r.required<double>("height");
    m.slots = r.required<std::vector<Slot>>("slots");
    m.solids = r.required<std::vector<Rect>>("solids");
    m.screenMissing = r.required<bool>("screenMissing");
    m.outside = r.required<std::vector<std::string>>("outside");
    m.fontsFailed = r.required<std::vector<std::string>>("fontsFailed");
    if (!r.ok()) return std::nullopt;
    return m;
}

std::optional<PageMeasure> PageMeasure::decode(std::string_view text) {
    return JSON::decode<PageMeasure>(text);
}

}  // namespace stillbrook
