/*
 * Keeps secrets in a map, with one lock around each lookup and change.
 */
#include "stillbrook/secrets/MemorySecretStore.h"

namespace stillbrook {

std::optional<std::string> MemorySecretStore::get(const std::string& account) {
    std::lock_guard guard(lock_);
    auto it = values_.find(account);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

void MemorySecretStore::set(const std::string& account, const std::optional<std::string>& value) {
    std::lock_guard guard(lock_);
    // No value erases the entry, harmlessly if absent; an empty string is stored.
    if (value)
        values_[account] = *value;
    else
        values_.erase(account);
}

}  // namespace stillbrook
