#pragma once
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "stillbrook/secrets/SecretStore.h"

namespace stillbrook {

// Secrets in one JSON object file (account name to value), named by the
// SECRETS environment variable. The file is owner-only and always replaced
// whole by an atomic rename; an unreadable file counts as empty.
class FileSecretStore : public SecretStore {
public:
    explicit FileSecretStore(std::filesystem::path path);

    const std::filesystem::path& url() const { return url_; }

    std::optional<std::string> get(const std::string& account) override;
    // Throws SecretStoreError "Cannot write the secrets file at <path>".
    void set(const std::string& account, const std::optional<std::string>& value) override;

private:
    std::map<std::string, std::string> load() const;

    std::filesystem::path url_;
    std::mutex lock_;
};

}  // namespace stillbrook
