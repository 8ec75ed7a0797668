#pragma once
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>

#include "stillbrook/platform/ErrorBase.h"

namespace stillbrook {

// A file or a folder that could not be made, read, written or moved: one
// sentence in the user's words that names the place and the reason, with the
// place and the system's reason kept for a caller that words it for its own
// case (the window's "cannot use the database's folder").
class FileError : public Error {
public:
    FileError(const std::string& sentence, std::filesystem::path path, std::error_code code)
        : Error(sentence), path_(std::move(path)), code_(code) {}

    // "Tessarine cannot <doing> <path> (<reason>)." — `doing` as "create the
    // folder", "write", "read".
    static FileError cannot(const std::string& doing, const std::filesystem::path& path,
                            std::error_code code) {
        return FileError("Tessarine cannot " + doing + " " + path.string() + " (" + reason(code) + ").", path,
                         code);
    }

    // A failure of the standard library's file calls, worded the same way.
    static FileError from(const std::filesystem::filesystem_error& error) {
        return cannot("use", error.path1().empty() ? std::filesystem::path("a file") : error.path1(),
                      error.code());
    }

    // The system's reason in a user's words: "permission denied", "not a
    // folder", "the disk is full".
    static std::string reason(std::error_code code) {
        if (code.category() == std::generic_category() || code.category() == std::system_category()) {
            switch (code.value()) {
                case ENOTDIR:
                    return "a file stands where a folder should be";
                case EISDIR:
                    return "it is a folder";
                case ENOENT:
                    return "it does not exist";
                case ENOSPC:
                    return "the disk is full";
                case EROFS:
                    return "the disk is read-only";
                default:
                    break;
            }
        }
        std::string text = code.message();
        if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
        return text.empty() ? std::string("unknown reason") : text;
    }

    const std::filesystem::path& path() const { return path_; }
    std::error_code code() const { return code_; }

private:
    std::filesystem::path path_;
    std::error_code code_;
};

}  // namespace stillbrook
