#include "stillbrook/secrets/FileSecretStore.h"

#include <sys/stat.h>
#include <cerrno>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

#include "stillbrook/model/JSON.h"
#include "stillbrook/model/UTF8.h"
#include "stillbrook/platform/Files.h"

namespace stillbrook {

namespace {

// The file's map, or none when it exists but cannot be read as a JSON object
// of strings. A missing or empty file is an empty map.
std::optional<std::map<std::string, std::string>> readMap(const std::filesystem::path& url) {
    std::map<std::string, std::string> values;
    std::ifstream in(url, std::ios::binary);
    if (!in) {
        std::error_code ignored;
        if (!std::filesystem::exists(url, ignored) && !ignored) return values;
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    // An empty file (made by `touch` or a script ahead of the first key) is
    // an empty store, not a broken one that may never be written.
    if (text.str().find_first_not_of(" \t\r\n") == std::string::npos) return values;
    auto json = JSON::object(text.str());
    if (!json || !json->is_object()) return std::nullopt;
    for (const auto& [key, value] : json->items()) {
        if (!value.is_string()) return std::nullopt;  // one bad value makes the whole file unreadable
        values[key] = value.get<std::string>();
    }
    return values;
}

}  // namespace

FileSecretStore::FileSecretStore(std::filesystem::path path) : url_(std::move(path)) {}

std::map<std::string, std::string> FileSecretStore::load() const {
    return readMap(url_).value_or(std::map<std::string, std::string>{});
}

std::optional<std::string> FileSecretStore::get(const std::string& account) {
    std::lock_guard guard(lock_);
    auto values = load();
    auto it = values.find(account);
    if (it == values.end()) return std::nullopt;
    return it->second;
}

void FileSecretStore::set(const std::string& account, const std::optional<std::string>& value) {
    std::lock_guard guard(lock_);
    // Other processes that share the file take turns for the whole
    // read-change-replace, so no one's change is lost.
    platform::FolderLock folderLock(url_.parent_path().empty() ? "." : url_.parent_path());
    auto values = readMap(url_);
    if (!values)
        throw SecretStoreError(
            "The secrets file at " + url_.string() +
            " cannot be read, so nothing was written to it. Repair or remove the file and try again.");
    if (value)
        (*values)[account] = *value;
    else
        values->erase(account);
    const std::string text = JSON::write(nlohmann::json(*values));
    try {
        // The writer would mend text that is not UTF-8 with replacement
        // characters; a secret so changed is no longer the secret, so it is
        // refused instead.
        if (!UTF8::valid(account) || (value && !UTF8::valid(*value)))
            throw SecretStoreError("Cannot write the secrets file at " + url_.string());
        platform::writeFileAtomically(url_, text);
    } catch (const std::exception&) {
        throw SecretStoreError("Cannot write the secrets file at " + url_.string());
    }
    ::chmod(url_.c_str(), 0600);
}

}  // namespace stillbrook
