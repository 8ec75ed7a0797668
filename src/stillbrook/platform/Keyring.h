#pragma once
#include <memory>
#include <optional>
#include <string>

namespace stillbrook::platform {

// The system's store of generic secrets, items keyed by service and account
// (the desktop keyring here, the Keychain on macOS). Operations answer a
// status in the Keychain's numbering, which the secret stores turn into their
// sentences: 0 success, keyringItemNotFound for no such item, anything else a
// failure.
inline constexpr int keyringSuccess = 0;
inline constexpr int keyringItemNotFound = -25300;
// No keyring service can be reached (no Secret Service on the session bus).
inline constexpr int keyringNotAvailable = -25291;
// The keyring runs but has no default collection to save in (none made
// yet, or it cannot be opened).
inline constexpr int keyringNoDefault = -25307;

struct KeyringLookup {
    int status = keyringItemNotFound;
    std::optional<std::string> value;  // set when status is success
};

class Keyring {
public:
    virtual ~Keyring() = default;
    virtual KeyringLookup find(const std::string& service, const std::string& account) = 0;
    // Replaces the item's value, or adds the item when there is none.
    virtual int store(const std::string& service, const std::string& account, const std::string& value) = 0;
    // Deletes the item; no such item is keyringItemNotFound.
    virtual int remove(const std::string& service, const std::string& account) = 0;
};

// The keyring chosen for this process, or none: the keyring secret store then
// uses the desktop keyring (the Secret Service client of the secrets area).
std::shared_ptr<Keyring> systemKeyring();
// Chooses the keyring of this process (tests, or a store chosen at start-up);
// none goes back to the desktop keyring.
void setSystemKeyring(std::shared_ptr<Keyring> keyring);

}  // namespace stillbrook::platform
