#include "stillbrook/mcp/MCPFiles.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "stillbrook/ai/AIText.h"
#include "stillbrook/imports/SafeFile.h"
#include "stillbrook/model/Error.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/platform/DatabaseFiles.h"
#include "stillbrook/platform/Paths.h"

namespace stillbrook::MCPFiles {

namespace fs = std::filesystem;

namespace {

// The path made absolute and normal ("a/../b" -> "b"), without touching the
// file system beyond the working folder.
fs::path lexical(const std::string& path) {
    std::error_code error;
    fs::path absolute = fs::absolute(fs::path(path), error);
    if (error) absolute = fs::path(path);
    return absolute.lexically_normal();
}

bool systemFolder(const fs::path& path) {
    auto it = path.begin();
    if (it == path.end() || *it != "/") return false;
    if (++it == path.end()) return false;
    const std::string first = it->string();
    return first == "proc" || first == "sys" || first == "dev";
}

// Whether `path` lies inside a folder of `home` whose name starts with ".".
bool hiddenInHome(const fs::path& path, const fs::path& home) {
    if (home.empty()) return false;
    auto p = path.begin();
    for (auto h = home.begin(); h != home.end(); ++h, ++p)
        if (p == path.end() || *p != *h) return false;
    if (p == path.end()) return false;
    const std::string name = p->string();
    // The hidden entry itself counts too: "~/.ssh" names the folder.
    return name.size() > 1 && name[0] == '.' && name != "..";
}

// "/home/u/" -> "/home/u", so its parts compare with a path's.
fs::path withoutTrailingSeparator(fs::path path) {
    path = path.lexically_normal();
    if (path.filename().empty() && path != path.root_path()) path = path.parent_path();
    return path;
}

std::vector<fs::path> homes() {
    // HOME first (what "~" means here), then the homes of the password
    // database: an agent host may start the server with HOME set elsewhere,
    // and the account's own keys stay where its record says; other accounts'
    // homes are held alike, for a server run with the rights to read them.
    std::vector<fs::path> given;
    if (const fs::path home = platform::userHome(); !home.empty()) given.push_back(home);
    for (auto& home : platform::accountHomes()) given.push_back(std::move(home));
    std::vector<fs::path> out;
    const auto add = [&](fs::path home) {
        if (std::find(out.begin(), out.end(), home) == out.end()) out.push_back(std::move(home));
    };
    for (const auto& home : given) {
        add(withoutTrailingSeparator(home));
        std::error_code error;
        fs::path real = fs::canonical(home, error);
        if (!error) add(std::move(real));
    }
    return out;
}

bool hasExtension(const fs::path& path, const std::vector<std::string>& extensions) {
    const std::string ext = TextTools::asciiLower(path.extension().string());
    return std::find(extensions.begin(), extensions.end(), ext) != extensions.end();
}

std::string listed(const std::vector<std::string>& extensions) {
    std::string out;
    for (std::size_t i = 0; i < extensions.size(); ++i) {
        if (i > 0) out += i + 1 == extensions.size() ? " or " : ", ";
        out += extensions[i];
    }
    return out;
}

void refuseForbidden(const std::string& argument, const std::string& expanded) {
    if (platform::DatabaseFiles::holds(expanded))
        throw RefusalError(
            argument + " names a file of the database Tessarine has open, which tools never read or write.");
    if (forbidden(expanded))
        throw RefusalError(
            argument +
            " names a system folder or a hidden folder of the home folder, which tools never read.");
    // A second name of a file says nothing of where its first one lies (a
    // hard link outside ~/.ssh to a key inside it): such a file is refused
    // as the database of two names is.
    struct stat info {};
    if (::stat(expanded.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink > 1)
        throw RefusalError(argument +
                           " names a file of more than one name (a hard link), which tools never " +
                           "read: its other name may lie in a folder they never read.");
}

}  // namespace

bool forbiddenPath(const fs::path& path, const std::vector<fs::path>& homes) {
    if (systemFolder(path)) return true;
    return std::any_of(homes.begin(), homes.end(), [&](const fs::path& home) {
        return hiddenInHome(path, withoutTrailingSeparator(home));
    });
}

std::vector<fs::path> protectedHomes() {
    return homes();
}

bool forbidden(std::string_view path) {
    const std::string expanded = SafeFile::expand(TextTools::trimAsciiWhitespace(path));
    if (expanded.empty()) return false;
    const auto knownHomes = homes();
    // As given first, so that nothing inside such a folder is even looked at.
    if (forbiddenPath(lexical(expanded), knownHomes)) return true;
    std::error_code error;
    fs::path real = fs::weakly_canonical(fs::path(expanded), error);
    return !error && forbiddenPath(real, knownHomes);
}

void check(const std::string& argument, std::string_view path) {
    const std::string expanded = SafeFile::expand(TextTools::trimAsciiWhitespace(path));
    if (!expanded.empty()) refuseForbidden(argument, expanded);
}

void check(const std::string& argument, std::string_view path, const std::vector<std::string>& extensions) {
    const std::string expanded = SafeFile::expand(TextTools::trimAsciiWhitespace(path));
    if (expanded.empty()) return;
    refuseForbidden(argument, expanded);
    std::error_code error;
    const fs::path real = fs::weakly_canonical(fs::path(expanded), error);
    // The name as given and the file a link leads to must both be of the
    // tool's kind.
    if (!hasExtension(fs::path(expanded), extensions) || (!error && !hasExtension(real, extensions)))
        throw RefusalError(argument + " must name a " + listed(extensions) + " file.");
}

SafeFile::Judge opened(const std::string& argument) {
    return [argument](const std::string& resolved) { check(argument, resolved); };
}

SafeFile::Judge opened(const std::string& argument, const std::vector<std::string>& extensions) {
    return [argument, extensions](const std::string& resolved) { check(argument, resolved, extensions); };
}

std::string readText(const std::string& argument, std::string_view path,
                     const std::vector<std::string>& extensions, std::int64_t maxBytes) {
    check(argument, path, extensions);
    return SafeFile::readText(path, maxBytes, opened(argument, extensions));
}

std::string readText(const std::string& argument, std::string_view path, std::int64_t maxBytes) {
    check(argument, path);
    return SafeFile::readText(path, maxBytes, opened(argument));
}

std::string folder(const std::string& argument, std::string_view path) {
    const std::string expanded = SafeFile::expand(TextTools::trimAsciiWhitespace(path));
    if (!expanded.empty()) refuseForbidden(argument, expanded);
    return expanded;
}

std::string echo(std::string_view text) {
    std::string cut = AIText::prefixCharacters(text, echoCharacters);
    if (cut.size() < text.size()) cut += "\u2026";
    return cut;
}

}  // namespace stillbrook::MCPFiles
