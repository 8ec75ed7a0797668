/*
 * Answers a URL with the bytes and MIME type of a bundled resource or a registered picture.
 * Registrations are counted for each token, so a picture used in several places stays reachable
 * until its last user unregisters it. lock_ guards the token map and is held for the lookup, not
 * while the file is read.
 */
#include "stillbrook/composer/AssetSchemeHandler.h"

#include <fstream>
#include <sstream>

#include "stillbrook/composer/ComposerRenderer.h"
#include "stillbrook/composerbase/ComposerAssets.h"
#include "stillbrook/model/TextTools.h"

namespace stillbrook {

namespace fs = std::filesystem;

void AssetSchemeHandler::registerImages(const std::vector<ComposerImage>& images) {
    std::lock_guard guard(lock_);
    for (const auto& image : images) {
        // A new token starts at 0 and becomes 1; a known one counts up and takes the newer file
        // path.
        auto& entry = images_[image.token()];
        entry.first = image.file;
        entry.second += 1;
    }
}

void AssetSchemeHandler::unregisterImages(const std::vector<ComposerImage>& images) {
    std::lock_guard guard(lock_);
    for (const auto& image : images) {
        auto it = images_.find(image.token());
        if (it == images_.end()) continue;
        // The last use removes the entry, so no count of zero stays in the map. Unknown tokens are
        // ignored.
        if (it->second.second >= 2)
            it->second.second -= 1;
        else
            images_.erase(it);
    }
}

std::string AssetSchemeHandler::mimeType(const fs::path& file) {
    static const std::map<std::string, std::string> types{
        {".css", "text/css"},          {".html", "text/html"},    {".txt", "text/plain"},
        {".json", "application/json"}, {".svg", "image/svg+xml"}, {".png", "image/png"},
        {".jpg", "image/jpeg"},        {".jpeg", "image/jpeg"},   {".gif", "image/gif"},
        {".webp", "image/webp"},       {".ttf", "font/ttf"},      {".otf", "font/otf"},
        {".woff", "font/woff"},        {".woff2", "font/woff2"},
    };
    // Lower-cased so that "shot.PNG" is found as ".png".
    const std::string ext = TextTools::asciiLower(file.extension().string());
    auto it = types.find(ext);
    return it != types.end() ? it->second : "application/octet-stream";
}

std::optional<AssetSchemeHandler::Answer> AssetSchemeHandler::answer(std::string_view url) const {
    std::string_view rest;
    const std::string privateScheme = std::string(ComposerRenderer::scheme) + "://";
    if (url.rfind(privateScheme, 0) == 0)
        rest = url.substr(privateScheme.size());
    else if (url.rfind(ComposerRenderer::origin, 0) == 0)
        rest = url.substr(ComposerRenderer::origin.size());
    else
        return std::nullopt;
    // A query or fragment is no part of a file's name.
    rest = rest.substr(0, rest.find_first_of("?#"));
    // After the prefix, "img/abc?v=2" has become "img/abc": host "img", key "abc". Without a slash
    // after the host there is no answer.
    const auto slash = rest.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const std::string_view host = rest.substr(0, slash);
    std::string_view key = rest.substr(slash);
    while (!key.empty() && key.front() == '/') key.remove_prefix(1);
    std::optional<fs::path> file;
    if (host == "res") {
        file = ComposerAssets::url(key);
    } else if (host == "img") {
        std::lock_guard guard(lock_);
        // The path is copied under the lock, so unregistering the picture afterwards does not
        // disturb the read.
        if (auto it = images_.find(key); it != images_.end()) file = it->second.first;
    }
    if (!file) return std::nullopt;
    std::error_code ec;
    if (!fs::is_regular_file(*file, ec)) return std::nullopt;
    std::ifstream in(*file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream body;
    body << in.rdbuf();
    // Only a real read error counts. An empty file sets the fail state of body, not of in, and
    // gives an empty answer.
    if (in.bad()) return std::nullopt;
    return Answer{body.str(), mimeType(*file)};
}

}  // namespace stillbrook
