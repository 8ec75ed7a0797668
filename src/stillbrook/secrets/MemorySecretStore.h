#pragma once
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "stillbrook/secrets/SecretStore.h"

namespace stillbrook {

// Secrets in memory only, for benchmark and snapshot runs; nothing reaches
// the keyring or the disk.
class MemorySecretStore : public SecretStore {
public:
    MemorySecretStore() = default;

    std::optional<std::string> get(const std::string& account) override;
    void set(const std::string& account, const std::optional<std::string>& value) override;

private:
    std::mutex lock_;
    std::map<std::string, std::string> values_;
};

}  // namespace stillbrook
