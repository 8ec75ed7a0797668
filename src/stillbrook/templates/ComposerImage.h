#pragma once
#include <cstdint>
#include <filesystem>
#include <string>

namespace stillbrook {

// An image file a composer page shows, with its pixel size.
struct ComposerImage {
    std::filesystem::path file;
    std::int64_t width = 0;
    std::int64_t height = 0;

    bool operator==(const ComposerImage&) const = default;

    // One URL path segment made only from the file's path: a fixed 64-bit
    // hash of the path in lower-case hex, ".", and the lower-cased extension
    // (letters and digits only, else "png").
    std::string token() const;
    // "tess-asset://img/" and the token: where a page finds the image.
    std::string address() const;
    // A tablet-shaped screen: height / width below 1.5 (false for a width
    // below 1).
    bool isTablet() const;
    // height / width; 2.168 (a phone screen) for a width below 1.
    double aspect() const;
};

}  // namespace stillbrook
