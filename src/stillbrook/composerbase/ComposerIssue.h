#pragma once
// One finding about a composed page: a failure or a warning with a stable
// code, one sentence, and the slot it concerns.
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "stillbrook/model/RawEnum.h"

namespace stillbrook {

enum class ComposerIssueLevel { fail, warn };

template <>
struct RawCases<ComposerIssueLevel> {
    static constexpr std::array<std::pair<ComposerIssueLevel, std::string_view>, 2> list{{
        {ComposerIssueLevel::fail, "fail"},
        {ComposerIssueLevel::warn, "warn"},
    }};
};

struct ComposerIssue {
    using Level = ComposerIssueLevel;

    Level level = Level::fail;
    std::string code;
    std::string message;
    std::optional<std::string> slot;

    ComposerIssue() = default;
    ComposerIssue(Level level, std::string code, std::string message,
                  std::optional<std::string> slot = std::nullopt)
        : level(level), code(std::move(code)), message(std::move(message)), slot(std::move(slot)) {}

    bool operator==(const ComposerIssue&) const = default;
    nlohmann::json toJson() const;
    static std::optional<ComposerIssue> fromJson(const nlohmann::json& json);
};

}  // namespace stillbrook
