#pragma once
// Reading an App Store Connect key file that the user points at. A private
// key in PEM form is a few hundred bytes; a file far larger is not one and is
// never read whole, so a wrong pick (a video, a disk image) costs nothing.
#include <cstddef>
#include <string>

#include "stillbrook/model/Error.h"

namespace stillbrook {

class KeyFileError : public Error {
public:
    using Error::Error;
};

namespace KeyFile {

inline constexpr std::size_t maxBytes = 64 * 1024;

// The whole file as UTF-8 text. Throws KeyFileError when it cannot be read,
// is larger than maxBytes or is not UTF-8 text.
std::string read(const std::string& path);

}  // namespace KeyFile

}  // namespace stillbrook
