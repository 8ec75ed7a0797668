#pragma once
// Caption ideas written by the user's AI: the one prompt for every shot of a
// set, and the lenient reading of its JSON answer. Pure and thread-safe.
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "stillbrook/captions/CaptionRules.h"

namespace stillbrook::CaptionAI {

struct ShotBrief {
    int index = 0;
    std::string label;
    std::string current;  // caption markup, possibly empty
    std::optional<std::string> phrase;
    bool operator==(const ShotBrief&) const = default;
};

// The longest caption an answer may carry, in characters.
inline constexpr std::size_t maxCaption = 80;

std::string prompt(const std::string& appName, const std::string& brief, const std::string& locale,
                   const std::vector<ShotBrief>& shots, const std::vector<CaptionPhrase>& phrases, bool play);

// 0-based shot index -> at most three ideas (source ai). Never throws:
// whatever cannot be used is skipped.
std::map<int, std::vector<CaptionIdea>> parse(const nlohmann::json& answer,
                                              const std::vector<std::string>& phrases,
                                              const std::string& locale, int shots);

}  // namespace stillbrook::CaptionAI
