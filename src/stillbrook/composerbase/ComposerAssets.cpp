/*
 * Locates the resource folder once, resolves relative paths inside it and reads the files found.
 * Both text lookups pass through url, and so through the path rules of urlIn; readAtMost takes its
 * path as given and applies none of them. Failures come back as an empty optional, so a caller
 * cannot tell a refused path from a missing file.
 */
#include "stillbrook/composerbase/ComposerAssets.h"

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <system_error>

namespace stillbrook::ComposerAssets {

namespace fs = std::filesystem;

namespace {

bool holdsBaseSheet(const fs::path& folder) {
    std::error_code ec;
    return fs::is_regular_file(folder / "base.css", ec);
}

std::optional<fs::path> findRoot() {
    std::error_code ec;
    // The link names the running executable, so the installed folders are looked for beside it,
    // not in the working directory. If it cannot be read, only the source tree is tried.
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const fs::path dir = exe.parent_path();
        for (const fs::path& candidate : {dir / "../share/tessarine/Composer", dir / "resources/Composer"}) {
            if (holdsBaseSheet(candidate)) return candidate.lexically_normal();
        }
    }
    // Runs from the source tree (tests, development builds).
    const fs::path source = fs::path(TESSARINE_SOURCE_RESOURCES) / "Composer";
    if (holdsBaseSheet(source)) return source;
    return std::nullopt;
}

}  // namespace

const std::optional<fs::path>& root() {
    static const std::optional<fs::path> folder = findRoot();
    return folder;
}

std::optional<fs::path> urlIn(const std::optional<fs::path>& base, std::string_view path) {
    if (!base) return std::nullopt;
    // Appending an absolute path would replace the base altogether. Any ".." is refused, even
    // inside a name such as "a..b".
    if (path.find("..") != std::string_view::npos || (!path.empty() && path.front() == '/'))
        return std::nullopt;
    const fs::path candidate = (*base / fs::path(std::string(path))).lexically_normal();
    std::string prefix = base->lexically_normal().string();
    // The closing slash keeps a sibling folder such as "Composer2" from matching the prefix
    // "Composer".
    if (prefix.empty() || prefix.back() != '/') prefix += '/';
    if (candidate.string().rfind(prefix, 0) != 0) return std::nullopt;
    std::error_code ec;
    if (!fs::is_regular_file(candidate, ec)) return std::nullopt;
    return candidate;
}

std::optional<fs::path> url(std::string_view path) {
    return urlIn(root(), path);
}

std::optional<std::string> text(std::string_view path) {
    auto file = url(path);
    if (!file) return std::nullopt;
    std::ifstream in(*file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream out;
    out << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return out.str();
}

std::optional<std::string> text(std::string_view path, std::size_t limit) {
    auto file = url(path);
    if (!file) return std::nullopt;
    return readAtMost(*file, limit);
}

std::optional<std::string> readAtMost(const fs::path& file, std::size_t limit) {
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    // Read in slices: a generous limit (the template library's is 32 MiB)
    // must not cost that much memory for every small file.
    std::string data;
    std::string slice(std::min<std::size_t>(limit + 1, 64 * 1024), '\0');
    while (data.size() <= limit) {
        // Reading stops one byte past the limit, which tells a file of just that size from a
        // larger one: with a limit of 100000 the reads ask for 65536 and then at most 34465 bytes.
        in.read(slice.data(), static_cast<std::streamsize>(std::min(slice.size(), limit + 1 - data.size())));
        if (in.bad()) return std::nullopt;
        data.append(slice.data(), static_cast<std::size_t>(in.gcount()));
        // A short last read sets the fail flag, so its bytes are appended before the stream is
        // tested.
        if (!in) break;
    }
    if (data.size() > limit) return std::nullopt;
    return data;
}

}  // namespace stillbrook::ComposerAssets
