#pragma once
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "stillbrook/model/RawEnum.h"

namespace stillbrook {

// How an AI provider is signed in, as the provider's tool (or server) says.
enum class AISignIn { plan, apiKey, signedOut, unknown, notInstalled };

template <>
struct RawCases<AISignIn> {
    static constexpr std::array<std::pair<AISignIn, std::string_view>, 5> list{{
        {AISignIn::plan, "plan"},
        {AISignIn::apiKey, "apiKey"},
        {AISignIn::signedOut, "signedOut"},
        {AISignIn::unknown, "unknown"},
        {AISignIn::notInstalled, "notInstalled"},
    }};
};

// The detected state of one provider.
struct AIProviderStatus {
    std::string provider;
    bool installed = false;
    std::optional<std::string> path{};
    std::optional<std::string> version{};
    std::vector<std::string> models{};
    std::optional<std::string> note{};
    AISignIn signIn = AISignIn::notInstalled;
    std::optional<std::string> plan{};

    bool operator==(const AIProviderStatus&) const = default;

    // Without a sign-in state: unknown when installed, notInstalled otherwise.
    static AIProviderStatus make(std::string provider, bool installed, std::optional<std::string> path = {},
                                 std::optional<std::string> version = {},
                                 std::vector<std::string> models = {}, std::optional<std::string> note = {},
                                 std::optional<AISignIn> signIn = {}, std::optional<std::string> plan = {});

    // Usable now: Ollama when it answers; a tool when installed and not signed out.
    bool ready() const;

    nlohmann::json toJson() const;
    // Strict: "provider", "installed", "models" and "signIn" are required.
    static std::optional<AIProviderStatus> fromJson(const nlohmann::json& json);
};

// The outcome of a route test.
struct AITestResult {
    bool ok = false;
    double seconds = 0;
    std::string text;

    bool operator==(const AITestResult&) const = default;

    // The failure asks the user to sign in (missing or expired sign-in).
    bool needsSignIn() const;
    // "Answered in 3.2 s" on success, else the failure sentence.
    std::string line() const;
};

}  // namespace stillbrook
