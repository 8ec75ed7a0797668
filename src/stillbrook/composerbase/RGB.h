#pragma once
// A colour as the composer speaks of it: CSS text in, WCAG luminance and
// contrast out.
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace stillbrook {

struct RGB {
    double r = 0;
    double g = 0;
    double b = 0;
    double a = 1;

    RGB() = default;
    RGB(double r, double g, double b, double a) : r(r), g(g), b(b), a(a) {}

    bool operator==(const RGB&) const = default;

    static const RGB white;
    static const RGB black;

    // "#rgb", "#rrggbb", "#rrggbbaa" and any functional notation read as
    // rgb(...): the first three numbers / 255, the fourth as the alpha.
    static std::optional<RGB> css(std::string_view text);

    // "#RRGGBB"; channels that are not finite or far outside 0...1 are
    // clamped first, so the text always has six digits.
    std::string hex() const;
    double luminance() const;
    RGB over(const RGB& background) const;
    RGB mixed(const RGB& other, double t) const;
    static double contrast(const RGB& x, const RGB& y);

    nlohmann::json toJson() const;
    static std::optional<RGB> fromJson(const nlohmann::json& json);
};

}  // namespace stillbrook
