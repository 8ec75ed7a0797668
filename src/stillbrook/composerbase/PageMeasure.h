#pragma once
// What a rendered composer page reports about itself: where its texts and
// their lines landed, clipping, auto-fit, colours, solid boxes, a missing
// screen, outside references and failed fonts. Read strictly: a partial
// report is never used.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace stillbrook {

struct PageMeasure {
    struct Rect {
        double x = 0;
        double y = 0;
        double w = 0;
        double h = 0;

        bool operator==(const Rect&) const = default;
        double maxX() const { return x + w; }
        double maxY() const { return y + h; }
        // Overlap by more than `inset` on both axes.
        bool intersects(const Rect& other, double inset) const;

        nlohmann::json toJson() const;
        static std::optional<Rect> fromJson(const nlohmann::json& json);
    };

    struct Slot {
        std::string slot;
        Rect rect;
        std::vector<Rect> lines;
        std::int64_t lineCount = 0;
        double overflowX = 0;
        double overflowY = 0;
        double fit = 1;
        std::string color;
        std::optional<std::string> accent;
        double fontSize = 0;
        bool empty = false;

        bool operator==(const Slot&) const = default;
        nlohmann::json toJson() const;
        static std::optional<Slot> fromJson(const nlohmann::json& json);
    };

    double width = 0;
    double height = 0;
    std::vector<Slot> slots;
    std::vector<Rect> solids;
    bool screenMissing = false;
    std::vector<std::string> outside;
    std::vector<std::string> fontsFailed;

    bool operator==(const PageMeasure&) const = default;
    nlohmann::json toJson() const;
    static std::optional<PageMeasure> fromJson(const nlohmann::json& json);
    // The measuring script's answer text; absent when it does not decode.
    static std::optional<PageMeasure> decode(std::string_view text);
};

}  // namespace stillbrook
