#pragma once
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "stillbrook/secrets/SecretStore.h"

namespace stillbrook {

// A store in front of another that asks it once per account for the life of
// the process and remembers the answer, present or absent; its own writes
// update what it remembers. The desktop keyring may prompt (unlock, or make
// a keyring on a fresh profile) on every request, so a program asks it only
// when a feature needs a secret, and then only once. A read that fails is
// not remembered: the next request asks again.
class RememberingSecretStore : public SecretStore {
public:
    explicit RememberingSecretStore(std::shared_ptr<SecretStore> inner);

    std::optional<std::string> get(const std::string& account) override;
    void set(const std::string& account, const std::optional<std::string>& value) override;
    std::optional<std::string> read(const std::string& account) override;

    SecretStore& inner() const { return *inner_; }

private:
    std::shared_ptr<SecretStore> inner_;
    // One request of the inner store at a time, so two threads asking for
    // the same account cause one prompt at most.
    std::mutex lock_;
    std::map<std::string, std::optional<std::string>> known_;
};

}  // namespace stillbrook
