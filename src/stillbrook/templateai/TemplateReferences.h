#pragma once
// Reference pictures that go with a template request: up to three of the
// user's pictures (PNG, JPEG, WebP or HEIC), turned upright, made at most
// 1400 pixels on their longest side by averaging and written as opaque JPEG
// files.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "stillbrook/composer/ComposerImageIO.h"

namespace stillbrook::TemplateReferences {

inline constexpr std::size_t maxCount = 3;
inline constexpr std::int64_t maxSide = 1400;
// Pictures are refused before decoding when the file is larger than this or
// a side is longer than 8000 pixels.
inline constexpr std::int64_t maxFileBytes = 41943040;
inline constexpr std::int64_t maxSourceSide = 8000;

// The pixels of one picture, upright, flattened onto white and at most
// maxSide pixels on its longest side (made smaller while it is read, so a
// large picture is never held whole); none when it is no picture of a known
// kind, too large, or cannot be read.
std::optional<Bitmap> decode(std::string_view bytes);
// As decode, reading at most maxFileBytes + 1 bytes of a regular file.
std::optional<Bitmap> load(const std::filesystem::path& file);

// The prepared files "reference-<n>.jpg" in the folder (made when missing),
// numbered over the files written; pictures that fail are skipped.
std::vector<std::filesystem::path> prepare(const std::vector<std::filesystem::path>& pictures,
                                           const std::filesystem::path& folder);

// A private folder "tess-refs-XXXXXX" (mode 0700) under the temporary folder
// for one request's prepared pictures, removed with its files when the object
// goes away, whichever way the request ends.
class Folder {
public:
    Folder();  // throws Error when no folder can be made
    ~Folder();
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace stillbrook::TemplateReferences
