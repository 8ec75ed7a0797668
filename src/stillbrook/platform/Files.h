#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace stillbrook::platform {

// Creates the folder and every missing parent with permissions 0700 (owner
// only), so that a data folder made by the system is private from the start.
// Existing folders keep their permissions. Throws FileError.
void makePrivateFolders(const std::filesystem::path& folder);

// Creates an empty file with permissions 0600 when nothing exists at the path
// (never replaces anything). Answers whether this call created it.
bool createPrivateFile(const std::filesystem::path& file);

// Who may read a file the program writes: its owner alone (0600), for what
// holds the user's data, settings or secrets; or whoever may read the user's
// other files (0666 less the umask, as every program makes them), for what
// is made to be shared: exported reports, listings and screenshots.
enum class FileMode { ownerOnly, shared };

// The sentence that refuses writing a file at the path when what stands
// there (a link followed) is no plain file: a folder, a device, a pipe or a
// socket; none for a plain file or nothing yet. Opens nothing.
std::optional<std::string> notAFile(const std::filesystem::path& file);

// Writes the content to a temporary file in the same folder and renames it
// onto the path, so a reader sees the old or the new whole file. The file
// has the given mode from its first byte. A path that is (or leads to) a
// database or one of its side files is refused with nothing written
// (DatabaseFiles::writtenOver), and so is what notAFile refuses. Throws
// FileError.
void writeFileAtomically(const std::filesystem::path& file, std::string_view content,
                         FileMode mode = FileMode::ownerOnly);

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

// A lock file held for as long as a write runs (a copy made under a
// temporary name): the lock ends with its process, so another process that
// finds the file and can take its lock knows at once that the writer is gone,
// however recent the file. An flock on a file of its own, never on SQLite's
// files, whose POSIX locks any close of a descriptor of theirs would drop.
class WriterLock {
public:
    // Creates the file (0600, never through a link) and locks it; a file
    // that cannot be made leaves the lock unheld, and the write goes on.
    explicit WriterLock(std::filesystem::path file);
    // Removes the file, then lets the lock go.
    ~WriterLock();
    WriterLock(const WriterLock&) = delete;
    WriterLock& operator=(const WriterLock&) = delete;

    bool held() const { return fd_ >= 0; }

    // What the lock file tells of its writer.
    enum class Writer { none, alive, gone };
    // none: no lock file there (or not a plain file); alive: a process holds
    // its lock; gone: nobody does. For `gone`, `whileGone` runs while this
    // call holds the lock (so no writer can come back meanwhile), then the
    // lock file is removed.
    static Writer check(const std::filesystem::path& file, const std::function<void()>& whileGone = {});

private:
    std::filesystem::path file_;
    int fd_ = -1;
};

// Eight upper-case hexadecimal characters, random: the short tag of
// temporary file names.
std::string randomTag();

}  // namespace stillbrook::platform
