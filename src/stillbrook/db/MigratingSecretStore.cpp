#include "stillbrook/db/MigratingSecretStore.h"

#include "stillbrook/db/private/DBLog.h"
#include "stillbrook/secrets/KeychainStore.h"

namespace stillbrook {

MigratingSecretStore::MigratingSecretStore(std::shared_ptr<SecretStore> primary,
                                           std::shared_ptr<SecretStore> legacy)
    : primary_(std::move(primary)), legacy_(std::move(legacy)) {}

std::shared_ptr<MigratingSecretStore> MigratingSecretStore::keychain() {
    return std::make_shared<MigratingSecretStore>(
        std::make_shared<KeychainStore>(KeychainStore::defaultService),
        std::make_shared<KeychainStore>(KeychainStore::legacyService));
}

std::optional<std::string> MigratingSecretStore::read(const std::string& account) {
    if (auto current = primary_->read(account)) return current;
    auto former = legacy_->read(account);
    if (!former) return std::nullopt;
    try {
        primary_->set(account, former);
        auto check = primary_->read(account);
        if (check && *check == *former) {
            legacy_->set(account, std::nullopt);
            dblog::info("keychain item moved to the new name: " + account);
        }
    } catch (const std::exception& error) {
        // The old item stays, so the move is tried again on the next read.
        dblog::warn("keychain item not moved yet (" + account + "): " + error.what());
    }
    return former;
}

std::optional<std::string> MigratingSecretStore::get(const std::string& account) {
    // A keyring that cannot be read is said so, never read as "no item": a
    // caller told none would ask for the key again or replace it.
    return read(account);
}

void MigratingSecretStore::set(const std::string& account, const std::optional<std::string>& value) {
    primary_->set(account, value);
    if (!value) {
        try {
            legacy_->set(account, std::nullopt);
        } catch (...) {
            // the current store no longer has it; the old one is best effort
        }
    }
}

}  // namespace stillbrook
