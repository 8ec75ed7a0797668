#include "stillbrook/platform/Keyring.h"

#include <mutex>

namespace stillbrook::platform {

namespace {

// Stands in while no Secret Service client is built into this platform layer.
class UnavailableKeyring final : public Keyring {
public:
    KeyringLookup find(const std::string&, const std::string&) override { return {keyringNotAvailable, {}}; }
    int store(const std::string&, const std::string&, const std::string&) override {
        return keyringNotAvailable;
    }
    int remove(const std::string&, const std::string&) override { return keyringNotAvailable; }
};

std::mutex& keyringLock() {
    static std::mutex lock;
    return lock;
}

std::shared_ptr<Keyring>& current() {
    static std::shared_ptr<Keyring> keyring = std::make_shared<UnavailableKeyring>();
    return keyring;
}

}  // namespace

std::shared_ptr<Keyring> systemKeyring() {
    std::lock_guard guard(keyringLock());
    return current();
}

void setSystemKeyring(std::shared_ptr<Keyring> keyring) {
    std::lock_guard guard(keyringLock());
    current() = keyring ? std::move(keyring) : std::make_shared<UnavailableKeyring>();
}

}  // namespace stillbrook::platform
