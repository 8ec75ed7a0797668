#pragma once
#include <memory>
#include <optional>
#include <string>

#include "stillbrook/secrets/SecretStore.h"

namespace stillbrook {

// The secret store of normal use: reads the current service first and moves
// an item found only under the former product's service, one item at a time
// on its first read.
class MigratingSecretStore : public SecretStore {
public:
    MigratingSecretStore(std::shared_ptr<SecretStore> primary, std::shared_ptr<SecretStore> legacy);

    // The two keyring stores: "app.tessarine" and "com.hollisfen.quillmere".
    static std::shared_ptr<MigratingSecretStore> keychain();

    // The stored value, or none when neither service holds the item; a
    // service that cannot be read throws (KeychainError), as read does. In
    // normal use this store sits behind RememberingSecretStore, whose get is
    // the one that answers none.
    std::optional<std::string> get(const std::string& account) override;
    // Writes to the current store; a deletion also deletes the former item,
    // so a deleted secret cannot come back from the old service.
    void set(const std::string& account, const std::optional<std::string>& value) override;
    std::optional<std::string> read(const std::string& account) override;

    SecretStore& primary() const { return *primary_; }
    SecretStore& legacy() const { return *legacy_; }

private:
    std::shared_ptr<SecretStore> primary_;
    std::shared_ptr<SecretStore> legacy_;
};

}  // namespace stillbrook
