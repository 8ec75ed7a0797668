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
// whole by an atomic rename. Reading, a file that cannot be read as a JSON
// object of strings counts as empty; writing, such a file is never replaced
// (its secrets would be lost). Processes sharing the file take turns through
// an advisory lock on its folder.
class FileSecretStore : public SecretStore {
public:
    explicit FileSecretStore(std::filesystem::path path);

    const std::filesystem::path& url() const { return url_; }

    std::optional<std::string> get(const std::string& account) override;
    // Throws SecretStoreError "Cannot write the secrets file at <path>", or a
    // sentence saying the existing file cannot be read and was left as it was.
    void set(const std::string& account, const std::optional<std::string>& value) override;

private:
    std::map<std::string, std::string> load() const;

    std::filesystem::path url_;
    std::mutex lock_;
};

}  // namespace stillbrook
