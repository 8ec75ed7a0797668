#include "stillbrook/secrets/RememberingSecretStore.h"

namespace stillbrook {

RememberingSecretStore::RememberingSecretStore(std::shared_ptr<SecretStore> inner)
    : inner_(std::move(inner)) {}

std::optional<std::string> RememberingSecretStore::read(const std::string& account) {
    std::lock_guard guard(lock_);
    if (auto found = known_.find(account); found != known_.end()) return found->second;
    auto value = inner_->read(account);
    known_[account] = value;
    return value;
}

std::optional<std::string> RememberingSecretStore::get(const std::string& account) {
    try {
        return read(account);
    } catch (...) {
        // get answers none for a secret that cannot be read; read is there for a caller that must know why.
        return std::nullopt;
    }
}

void RememberingSecretStore::set(const std::string& account, const std::optional<std::string>& value) {
    std::lock_guard guard(lock_);
    try {
        inner_->set(account, value);
    } catch (...) {
        // What the store holds now is not known: ask it next time.
        known_.erase(account);
        throw;
    }
    known_[account] = value;
}

}  // namespace stillbrook
