#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "stillbrook/model/Error.h"
#include "stillbrook/secrets/SecretStore.h"

namespace stillbrook {

namespace platform {
class Keyring;
}

// The error of the keyring store: the status code and the action ("read",
// "save" or "remove"); its text is the sentence the user sees.
class KeychainError : public Error {
public:
    KeychainError(std::int32_t status, std::string action);

    std::int32_t status() const { return status_; }
    const std::string& action() const { return action_; }

    static std::string describe(std::int32_t status, const std::string& action);

private:
    std::int32_t status_;
    std::string action_;
};

// Secrets as items of the system keyring, identified by the service and the
// account name, the value stored as UTF-8.
class KeychainStore : public SecretStore {
public:
    static constexpr const char* defaultService = "app.tessarine";
    static constexpr const char* legacyService = "com.hollisfen.quillmere";

    // Uses the given keyring, else the one chosen for the process, else the
    // desktop keyring through the Secret Service.
    explicit KeychainStore(std::string service, std::shared_ptr<platform::Keyring> keyring = nullptr);

    const std::string& service() const { return service_; }

    std::optional<std::string> get(const std::string& account) override;
    void set(const std::string& account, const std::optional<std::string>& value) override;
    // None when the item does not exist; throws KeychainError on any other failure.
    std::optional<std::string> read(const std::string& account) override;

private:
    std::string service_;
    std::shared_ptr<platform::Keyring> keyring_;
};

}  // namespace stillbrook
