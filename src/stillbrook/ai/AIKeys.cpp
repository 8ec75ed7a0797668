/*
 * Keeps one API key per provider in the secret store and hands it out only while that provider is
 * in key mode. Saving, checking and the runner's hook derive the same account name, so they meet
 * at the same entry.
 */
#include "stillbrook/ai/AIKeys.h"

#include <algorithm>

#include "stillbrook/ai/AIError.h"
#include "stillbrook/ai/AIRunner.h"
#include "stillbrook/ai/AIText.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/secrets/SecretStore.h"

namespace stillbrook::AIKeys {

// Changing this text would leave keys already stored out of reach.
std::string account(const std::string& provider) {
    return "ai.apikey." + provider;
}

void save(SecretStore& store, const std::string& provider, const std::optional<std::string>& key) {
    // The provider id names a store account: only ids the system knows.
    const auto& known = AIRunner::providers();
    if (std::find(known.begin(), known.end(), provider) == known.end()) {
        throw AIError("Unknown AI provider " + provider + ". Nothing was changed.");
    }
    std::optional<std::string> value;
    if (key) {
        std::string trimmed = TextTools::trimWhitespace(*key);
        // A blank key leaves `value` empty, which removes the entry.
        if (!trimmed.empty()) value = trimmed;
    }
    store.set(account(provider), value);
}

bool has(SecretStore& store, const std::string& provider) {
    auto value = store.get(account(provider));
    return value && !value->empty();
}

std::function<std::optional<std::string>(const std::string&)> hook(
    std::shared_ptr<SecretStore> store, std::function<bool(const std::string&)> usesAPIKey) {
    return [store = std::move(store),
            usesAPIKey = std::move(usesAPIKey)](const std::string& provider) -> std::optional<std::string> {
        // Without a callback no key is given out; the store is read only in key mode.
        if (!usesAPIKey || !usesAPIKey(provider)) return std::nullopt;
        return store->get(account(provider));
    };
}

}  // namespace stillbrook::AIKeys
