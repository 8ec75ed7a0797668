/*
 * Reads a key file into memory under a size cap, refusing paths that belong to the database files
 * before opening a stream.
 */
#include "stillbrook/asc/KeyFile.h"

#include <fstream>

#include "stillbrook/model/UTF8.h"
#include "stillbrook/platform/DatabaseFiles.h"

namespace stillbrook::KeyFile {

std::string read(const std::string& path) {
    if (platform::DatabaseFiles::holds(path)) throw KeyFileError(platform::DatabaseFiles::refusal);
    std::ifstream in(path, std::ios::binary);
    if (!in) throw KeyFileError("Cannot read the key file at " + path + ".");
    // One byte past the cap tells a file of exactly the cap from a larger one.
    std::string text(maxBytes + 1, '\0');
    // A file shorter than the buffer sets eofbit and failbit, which is the normal case, so only
    // bad() counts as an error and gcount() gives the real size.
    in.read(text.data(), static_cast<std::streamsize>(maxBytes + 1));
    if (in.bad()) throw KeyFileError("Cannot read the key file at " + path + ".");
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (text.size() > maxBytes)
        throw KeyFileError("The file at " + path + " is too large to be an App Store Connect key.");
    if (!UTF8::valid(text)) throw KeyFileError("The key file at " + path + " is not UTF-8 text.");
    return text;
}

}  // namespace stillbrook::KeyFile
