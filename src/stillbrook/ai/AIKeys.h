#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace stillbrook {

class SecretStore;

// Per-provider API keys in the secret store. The settings record only says,
// per provider, whether the key is used (key mode).
namespace AIKeys {

// "ai.apikey." + provider
std::string account(const std::string& provider);
// Stores the trimmed key, or removes it when the key is absent or blank.
// Refuses providers the system does not know (AIError); throws the store's
// error when it cannot write.
void save(SecretStore& store, const std::string& provider, const std::optional<std::string>& key);
// A non-empty key is stored.
bool has(SecretStore& store, const std::string& provider);
// The runner's apiKey hook: the stored key when `usesAPIKey(provider)` (read
// afresh on every call), else nothing.
std::function<std::optional<std::string>(const std::string&)> hook(
    std::shared_ptr<SecretStore> store, std::function<bool(const std::string&)> usesAPIKey);

}  // namespace AIKeys
}  // namespace stillbrook
