/*
 * Keeps one process-wide keyring behind a mutex; readers get a shared_ptr copy, so a keyring in
 * use outlives its replacement.
 */
#include "stillbrook/platform/Keyring.h"

#include <mutex>

namespace stillbrook::platform {

namespace {

std::mutex& keyringLock() {
    static std::mutex lock;
    return lock;
}

// Read or assign only with keyringLock() held.
std::shared_ptr<Keyring>& current() {
    static std::shared_ptr<Keyring> keyring;
    return keyring;
}

}  // namespace

std::shared_ptr<Keyring> systemKeyring() {
    std::lock_guard guard(keyringLock());
    return current();
}

void setSystemKeyring(std::shared_ptr<Keyring> keyring) {
    std::lock_guard guard(keyringLock());
    current() = std::move(keyring);
}

}  // namespace stillbrook::platform
