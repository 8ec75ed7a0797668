#include "stillbrook/secrets/FileSecretStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "stillbrook/platform/Files.h"

namespace stillbrook {

FileSecretStore::FileSecretStore(std::filesystem::path path) : url_(std::move(path)) {}

std::map<std::string, std::string> FileSecretStore::load() const {
    std::map<std::string, std::string> values;
    std::ifstream in(url_, std::ios::binary);
    if (!in) return values;
    std::ostringstream text;
    text << in.rdbuf();
    auto json = nlohmann::json::parse(text.str(), nullptr, false);
    if (json.is_discarded() || !json.is_object()) return values;
    for (auto it = json.begin(); it != json.end(); ++it) {
        if (!it.value().is_string()) return {};  // one bad value makes the whole file unreadable
        values[it.key()] = it.value().get<std::string>();
    }
    return values;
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
    auto values = load();
    if (value)
        values[account] = *value;
    else
        values.erase(account);
    std::string text = nlohmann::json(values).dump();
    const std::string failure = "Cannot write the secrets file at " + url_.string();

    std::filesystem::path temp =
        url_.parent_path() / ("." + url_.filename().string() + "." + platform::randomTag());
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) throw SecretStoreError(failure);
    bool written = true;
    const char* data = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        ssize_t n = ::write(fd, data, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            written = false;
            break;
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0) written = false;
    if (!written) {
        ::unlink(temp.c_str());
        throw SecretStoreError(failure);
    }
    if (::rename(temp.c_str(), url_.c_str()) != 0) {
        ::unlink(temp.c_str());
        throw SecretStoreError(failure);
    }
    ::chmod(url_.c_str(), 0600);
}

}  // namespace stillbrook
