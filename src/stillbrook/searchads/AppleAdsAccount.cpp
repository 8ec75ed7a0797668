/*
 * Moves the four account identifiers between the struct and two JSON shapes: the stored one with
 * camel-case names and the account file with snake-case names. Stored text is read strictly, so
 * one missing member refuses the whole record. The account file is read leniently: a member it
 * lacks becomes an empty text and the caller still gets a struct.
 */
#include "stillbrook/searchads/AppleAdsAccount.h"

#include <cmath>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "stillbrook/model/JSON.h"

namespace stillbrook {

std::string AppleAdsCredentials::toJson() const {
    return JSON::write(nlohmann::json{
        {"clientId", clientId}, {"teamId", teamId}, {"keyId", keyId}, {"adAccountId", adAccountId}});
}

std::optional<AppleAdsCredentials> AppleAdsCredentials::fromJson(std::string_view text) {
    auto tree = JSON::object(text);
    if (!tree || !tree->is_object()) return std::nullopt;
    AppleAdsCredentials out;
    for (auto [key, field] : {std::pair{"clientId", &out.clientId}, std::pair{"teamId", &out.teamId},
                              std::pair{"keyId", &out.keyId}, std::pair{"adAccountId", &out.adAccountId}}) {
        auto it = tree->find(key);
        if (it == tree->end() || !it->is_string()) return std::nullopt;
        *field = it->get<std::string>();
    }
    return out;
}

std::string AppleAdsAccount::keyAccount(const std::string& keyId) {
    return "appleads." + keyId;
}

std::string AppleAdsAccount::configValue(const nlohmann::json& config, const std::string& name) {
    if (!config.is_object()) return "";
    auto it = config.find(name);
    if (it == config.end()) return "";
    if (it->is_string()) return it->get<std::string>();
    if (it->is_number_integer()) return it->dump();
    if (it->is_number_float()) {
        // A whole number written with a fraction or an exponent (12345.0,
        // 1e3) is still an account id; a number beyond 64 bits is not.
        double v = it->get<double>();
        // The bound stays below 2^63 (about 9.22e18), so the cast to long long is defined. 12345.0
        // gives "12345", while 12.5 fails the floor test and ends as the empty text.
        if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 9.2e18)
            return std::to_string(static_cast<long long>(v));
    }
    return "";
}

AppleAdsCredentials AppleAdsAccount::fromConfig(const nlohmann::json& config) {
    return {configValue(config, "client_id"), configValue(config, "team_id"), configValue(config, "key_id"),
            configValue(config, "ad_account_id")};
}

std::string AppleAdsAccount::keyPath(const std::string& configPath, const std::string& privateKey) {
    if (!privateKey.empty() && privateKey.front() == '/') return privateKey;
    // "/home/a/ads.json" with "key.p8" gives "/home/a/key.p8".
    return (std::filesystem::path(configPath).parent_path() / privateKey).string();
}

}  // namespace stillbrook
