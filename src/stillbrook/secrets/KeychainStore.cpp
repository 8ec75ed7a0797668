/*
 * Stores secrets through a keyring picked at construction and turns its status codes into
 * sentences for the user. Lookups come in two strengths: get treats every failure as no value,
 * while read separates a missing item from a keyring that failed. Writes and removals throw on
 * failure, with the action's name carried into the message.
 */
#include "stillbrook/secrets/KeychainStore.h"

#include "stillbrook/platform/Keyring.h"
#include "stillbrook/platform/Words.h"
#include "stillbrook/secrets/SecretServiceKeyring.h"

namespace stillbrook {

// The base class is initialized first, so describe reads the action before it is moved into the
// member.
KeychainError::KeychainError(std::int32_t status, std::string action)
    : Error(describe(status, action)), status_(status), action_(std::move(action)) {}

// The action must be a bare verb such as "read" or "save", because it is placed straight into the
// sentence.
std::string KeychainError::describe(std::int32_t status, const std::string& action) {
    std::string text;
    if (status == -128 || status == -25293)
        text = "The Keychain did not allow Tessarine to " + action +
               " the key (access was denied). Allow it when macOS asks, or enter the key again in Settings.";
    else if (status == -25308)
        text = std::string("The Keychain is locked, so the key can't be ") +
               (action == "read" ? "read" : "saved") + ". Unlock the Mac and try again.";
    else if (status == platform::keyringNotAvailable)
        // Whatever was asked: a save reads the key it replaces first, and
        // the cause is the same either way.
        text =
            "No Keychain is available, so Tessarine can't save or read keys. Start the system's keyring "
            "service and try again.";
    else if (status == platform::keyringNoDefault)
        text =
            "There is no default Keychain, or it is locked, so Tessarine can't save the key; create or "
            "unlock a default Keychain and try again.";
    else if (status == -34018 || status == -25243)
        text = "This build of Tessarine may not use that Keychain item. Enter the key again in Settings.";
    else
        text = "The Keychain refused to " + action + " the key (error " + std::to_string(status) + ").";
    return platform::localWords(text);
}

namespace {

// The keyring chosen for the process, else the desktop keyring.
std::shared_ptr<platform::Keyring> sessionKeyring() {
    // A chosen keyring is looked up on each call; the fallback is created on first need and then
    // shared.
    if (auto chosen = platform::systemKeyring()) return chosen;
    static const auto desktop = std::make_shared<SecretServiceKeyring>();
    return desktop;
}

}  // namespace

// The choice is made once, so a keyring chosen for the process later does not affect this store.
KeychainStore::KeychainStore(std::string service, std::shared_ptr<platform::Keyring> keyring)
    : service_(std::move(service)), keyring_(keyring ? std::move(keyring) : sessionKeyring()) {}

std::optional<std::string> KeychainStore::get(const std::string& account) {
    auto found = keyring_->find(service_, account);
    if (found.status != platform::keyringSuccess) return std::nullopt;
    return found.value;
}

std::optional<std::string> KeychainStore::read(const std::string& account) {
    auto found = keyring_->find(service_, account);
    if (found.status == platform::keyringItemNotFound) return std::nullopt;
    if (found.status == platform::keyringSuccess && found.value) return found.value;
    // A success that carries no value also lands here, since none is reserved for an item that
    // does not exist.
    throw KeychainError(found.status, "read");
}

void KeychainStore::set(const std::string& account, const std::optional<std::string>& value) {
    if (value) {
        int status = keyring_->store(service_, account, *value);
        if (status != platform::keyringSuccess) throw KeychainError(status, "save");
        return;
    }
    int status = keyring_->remove(service_, account);
    // Removing an item that is already gone counts as done, so a removal can be repeated.
    if (status != platform::keyringSuccess && status != platform::keyringItemNotFound)
        throw KeychainError(status, "remove");
}

}  // namespace stillbrook
