#pragma once
#include <optional>
#include <string>

#include "stillbrook/model/Error.h"

namespace stillbrook {

// A store that cannot keep or read a secret: its text is the whole sentence.
class SecretStoreError : public Error {
public:
    explicit SecretStoreError(const std::string& description) : Error(description) {}
};

// Secret storage by account name. Stores: KeychainStore (the system's secret
// store: the desktop keyring here), FileSecretStore (a JSON file named by the
// SECRETS variable), MemorySecretStore (benchmark and snapshot runs),
// RememberingSecretStore (asks another store once per account) and the
// database layer's MigratingSecretStore around two keyring stores.
class SecretStore {
public:
    virtual ~SecretStore() = default;

    // The stored value, or none; never fails (every failure reads as none),
    // except in the database layer's MigratingSecretStore, which says why.
    virtual std::optional<std::string> get(const std::string& account) = 0;
    // Stores the value under the account; none deletes the entry (an absent
    // entry counts as deleted). Throws when the store refuses.
    virtual void set(const std::string& account, const std::optional<std::string>& value) = 0;
    // Like get, but a store that cannot be read throws instead of answering
    // none. By default it is get and never throws.
    virtual std::optional<std::string> read(const std::string& account) { return get(account); }
};

}  // namespace stillbrook
