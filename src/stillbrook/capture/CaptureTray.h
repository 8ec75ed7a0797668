#pragma once
// The captured screens of a session: a stored screen file name per language
// and shot index, written into the screenshot set at the end.
#include <map>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "stillbrook/composer/ScreenFiles.h"
#include "stillbrook/composer/ShotSet.h"

namespace stillbrook {

struct CaptureTray {
    std::map<std::string, std::map<int, std::string>> shots;

    bool operator==(const CaptureTray&) const = default;

    int count(const std::string& locale) const;
    int total() const;
    std::optional<std::string> name(const std::string& locale, int shot) const;
    void put(const std::string& locale, int shot, const std::string& name);
    // The next shot index without a file for the language after `after`,
    // wrapping around over `shots` indexes; none when all are filled or
    // there are none.
    std::optional<int> next(const std::string& locale, int shots, int after) const;
    // Writes every held file into the set's shots (a picture wider than
    // 1 : 1.5 as the iPad screen, anything else as the phone screen) and
    // answers how many were written. The tray stays as it is.
    int apply(ShotSet& set, const ScreenFiles& files) const;

    nlohmann::json toJson() const;
    static std::optional<CaptureTray> fromJson(const nlohmann::json& json);
};

}  // namespace stillbrook
