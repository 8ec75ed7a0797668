#pragma once
#include <filesystem>
#include <string_view>

namespace stillbrook::platform {

// Creates the folder and every missing parent with permissions 0700 (owner
// only), so that a data folder made by the system is private from the start.
// Existing folders keep their permissions. Throws FileError.
void makePrivateFolders(const std::filesystem::path& folder);

// Creates an empty file with permissions 0600 when nothing exists at the path
// (never replaces anything). Answers whether this call created it.
bool createPrivateFile(const std::filesystem::path& file);

// Writes the content to a temporary file (0600) in the same folder and renames
// it onto the path, so a reader sees the old or the new whole file. Throws
// FileError.
void writeFileAtomically(const std::filesystem::path& file, std::string_view content);

// Holds an exclusive advisory lock (flock) on a folder for the life of the
// object, so processes that share the folder take turns; a folder that cannot
// be opened is not locked.
class FolderLock {
public:
    explicit FolderLock(const std::filesystem::path& folder);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int fd_ = -1;
};

// Eight upper-case hexadecimal characters, random: the short tag of
// temporary file names.
std::string randomTag();

}  // namespace stillbrook::platform
