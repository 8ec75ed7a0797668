#pragma once
// The user's Search Ads API account: its four identifiers (never the key),
// how they are stored, and how the account file that the user picks names
// them.
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace stillbrook {

struct AppleAdsCredentials {
    std::string clientId;
    std::string teamId;
    std::string keyId;
    std::string adAccountId;

    bool operator==(const AppleAdsCredentials&) const = default;

    // {"adAccountId":…,"clientId":…,"keyId":…,"teamId":…}
    std::string toJson() const;
    // All four members must be there as text; absent otherwise.
    static std::optional<AppleAdsCredentials> fromJson(std::string_view text);
};

namespace AppleAdsAccount {

inline constexpr std::string_view settingsKey = "appleads.credentials";
inline constexpr std::string_view pulledKey = "appleads.pulled";
// Limits of the account file and of the key file it names.
inline constexpr long long configMaxBytes = 1000000;
inline constexpr long long keyMaxBytes = 100000;

// The secret-store account of the private key: "appleads." + the key id as
// stored.
std::string keyAccount(const std::string& keyId);

// One member of the account file as text: a text unchanged, a whole number
// as its digits, anything else (missing, null, a fraction, an array, an
// object) as the empty text. Never throws.
std::string configValue(const nlohmann::json& config, const std::string& name);

// The identifiers named by the account file.
AppleAdsCredentials fromConfig(const nlohmann::json& config);

// The key file named by the account file's "private_key": a value starting
// with "/" is its own path; any other (the empty one too) lies in the account
// file's folder. No "~" expansion here.
std::string keyPath(const std::string& configPath, const std::string& privateKey);

}  // namespace AppleAdsAccount
}  // namespace stillbrook
