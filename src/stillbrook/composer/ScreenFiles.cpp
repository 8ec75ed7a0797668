/*
 * Stores pictures under names derived from their bytes and finds them again by name. The path
 * overload of add reads a file into memory and hands it to the byte overload, which hashes, writes
 * and then checks the picture. On the way back, image goes through url, which turns away names
 * that isStoredName refuses. The name format ties both directions together, so a change to what
 * add builds needs the same change in isStoredName.
 */
#include "stillbrook/composer/ScreenFiles.h"

#include <fstream>
#include <sstream>

#include <fmt/format.h>
#include <openssl/evp.h>

#include "stillbrook/composer/ComposerError.h"
#include "stillbrook/composer/ComposerImageIO.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/platform/CryptoLibrary.h"
#include "stillbrook/platform/DatabaseFiles.h"
#include "stillbrook/platform/FileError.h"
#include "stillbrook/platform/Files.h"

namespace stillbrook {

namespace fs = std::filesystem;

namespace {

std::string digestName(std::string_view data) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // A file is named by its content; without a digest there is no name.
    if (EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr) != 1 || length < 12) {
        const std::string why = CryptoLibrary::problem();
        throw ComposerError(why.empty() ? "Tessarine could not name the image from its content." : why);
    }
    // Twelve bytes at two digits each give 24 characters. The padding matters: byte 10 must become
    // "0a", or the name would be too short for isStoredName.
    std::string hex;
    for (unsigned int i = 0; i < 12 && i < length; ++i) hex += fmt::format("{:02x}", digest[i]);
    return hex;
}

}  // namespace

bool ScreenFiles::isStoredName(std::string_view name) {
    // 24 digits and a four-character extension make 28.
    if (name.size() != 28) return false;
    for (std::size_t i = 0; i < 24; ++i) {
        const char c = name[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    const std::string_view ext = name.substr(24);
    return ext == ".png" || ext == ".jpg";
}

std::string ScreenFiles::add(std::string_view data, std::string_view extension) const {
    if (static_cast<std::int64_t>(data.size()) > maxBytes)
        throw ComposerError("That image is larger than 40 MB.");
    std::string ext = TextTools::asciiLower(extension);
    if (ext == "jpeg") ext = "jpg";
    if (ext != "png" && ext != "jpg") throw ComposerError("Use PNG or JPEG images.");
    const std::string name = digestName(data) + "." + ext;
    fs::create_directories(dir);
    // Equal bytes with the same extension lead to the same path, so adding a picture twice keeps
    // one file.
    const fs::path file = dir / name;
    if (!fs::exists(file)) platform::writeFileAtomically(file, data);
    // The check reads from a path, so it runs after the write, and a refused picture is removed
    // again. 100 by 8000 passes; 99 by 500 does not.
    const auto info = ComposerImageIO::info(file);
    if (!info || info->width < 100 || info->height < 100 || std::max(info->width, info->height) > 8000) {
        std::error_code ec;
        fs::remove(file, ec);
        throw ComposerError(
            "That file is not an image Tessarine can use (PNG or JPEG, 100 to 8000 pixels a side).");
    }
    return name;
}

std::string ScreenFiles::add(const fs::path& file) const {
    std::string ext = file.extension().string();
    if (!ext.empty()) ext.erase(0, 1);
    if (ext.empty()) ext = "png";
    if (platform::DatabaseFiles::holds(file)) throw ComposerError(platform::DatabaseFiles::refusal);
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw FileError::cannot("read", file, std::make_error_code(std::errc::no_such_file_or_directory));
    // Read at most one byte past the limit: a larger file is refused unread.
    std::string data(static_cast<std::size_t>(maxBytes) + 1, '\0');
    in.read(data.data(), static_cast<std::streamsize>(data.size()));
    if (in.bad()) throw FileError::cannot("read", file, std::make_error_code(std::errc::io_error));
    // Cuts the buffer to what was read. A file over the limit still holds maxBytes + 1 bytes here,
    // which makes the other overload throw.
    data.resize(static_cast<std::size_t>(in.gcount()));
    return add(data, ext);
}

std::optional<fs::path> ScreenFiles::url(std::string_view name) const {
    // The name is checked before it is joined to dir, so one with a slash or ".." does not reach
    // the file system.
    if (!isStoredName(name)) return std::nullopt;
    const fs::path file = dir / std::string(name);
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return std::nullopt;
    return file;
}

std::optional<ComposerImage> ScreenFiles::image(const std::optional<std::string>& name) const {
    if (!name) return std::nullopt;
    auto file = url(*name);
    if (!file) return std::nullopt;
    auto info = ComposerImageIO::info(*file);
    if (!info) return std::nullopt;
    return ComposerImage{*file, info->width, info->height};
}

}  // namespace stillbrook
