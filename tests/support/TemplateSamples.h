#pragma once
// A small template manifest as the template maker's answers carry it: one
// caption slot and one background colour, named as given.
#include <nlohmann/json.hpp>
#include <string>

namespace testsupport {

inline nlohmann::json sampleManifest(const std::string& name) {
    return {{"id", "glow"},
            {"name", name},
            {"summary", "A soft glow"},
            {"version", 1},
            {"slots", {"caption"}},
            {"colors",
             {{{"name", "--bg"}, {"label", "Background"}, {"value", "#101010"}, {"role", "background"}}}},
            {"fonts", nlohmann::json::array()},
            {"safe", nlohmann::json::object()},
            {"author", "ai"}};
}

}  // namespace testsupport
