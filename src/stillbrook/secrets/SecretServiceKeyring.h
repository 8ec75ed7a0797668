#pragma once
// The desktop keyring through the freedesktop Secret Service (libsecret):
// generic secrets keyed by the attributes "service" and "account", the same
// names the Keychain items have on macOS. Every call is bounded in time
// until the keyring puts up a prompt of its own (to unlock or make a
// keyring): then it waits for the person, so calls run off the window's
// thread, and a prompt they cancel on a save answers keyringNoDefault. With
// no session bus or no Secret Service on it, calls answer
// keyringNotAvailable at once instead of hanging or starting anything. An
// item in a locked collection reads as locked, never as missing. libsecret is
// loaded at the first call that reaches a session bus; a system without it
// has no keyring available.
#include <chrono>
#include <mutex>
#include <string>

#include "stillbrook/platform/Keyring.h"

namespace stillbrook {

class SecretServiceKeyring final : public platform::Keyring {
public:
    // How long a call waits for the service to answer or prompt.
    static constexpr std::chrono::milliseconds defaultTimeout{10000};

    explicit SecretServiceKeyring(std::chrono::milliseconds timeout = defaultTimeout);

    platform::KeyringLookup find(const std::string& service, const std::string& account) override;
    int store(const std::string& service, const std::string& account, const std::string& value) override;
    int remove(const std::string& service, const std::string& account) override;

    // Whether a session bus address can be found without starting a bus.
    static bool sessionBusReachable();

private:
    // Whether an item of these names exists in a locked collection (called
    // with lock_ held).
    bool lockedItemExists(const std::string& service, const std::string& account);

    std::chrono::milliseconds timeout_;
    std::mutex lock_;  // one call at a time: libsecret's service object is shared
};

}  // namespace stillbrook
