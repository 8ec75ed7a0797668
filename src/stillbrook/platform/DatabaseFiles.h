#pragma once
// The files of the databases this process has open: the database file and its
// working files (-wal, -shm, -journal). SQLite's locks on them are POSIX
// locks, which belong to the process, not to a descriptor: closing any
// descriptor of one of these files, opened by anything other than SQLite's
// own connection, drops every lock the process holds on it, and another
// process may then check the database out from under the open connection.
// Whatever reads or writes a file that a user or an agent named asks here
// first.
#include <filesystem>
#include <string>
#include <vector>

namespace stillbrook::platform::DatabaseFiles {

// The suffixes of SQLite's working files beside a database file.
inline constexpr const char* workingSuffixes[] = {"-wal", "-shm", "-journal"};

// The files this program keeps beside a database: SQLite's working files and
// the shared pace of the store's requests.
inline constexpr const char* sideSuffixes[] = {"-wal", "-shm", "-journal", "-pace"};

// Called by the database when its connection opens and when it closes; the
// same path may be held more than once.
void hold(const std::string& databasePath);
void release(const std::string& databasePath);

// Whether the path names an open database's file or one of its side files
// (sideSuffixes), whatever its spelling (links, "..", another hard link). Looks at
// names and file identities only: nothing is opened. Never throws.
bool holds(const std::filesystem::path& path);

// Whether the file of that device and inode (as fstat gives them for an open
// descriptor) is an open database's file or one of its side files. Never
// throws.
bool holdsFile(unsigned long long device, unsigned long long inode);

// The sentence for a file chosen to be read or written that holds() refuses.
inline constexpr const char* refusal =
    "That file belongs to the database Tessarine has open, so it was left alone. Choose another file.";

// Whether writing the path would write over a database: the file it names,
// or the file its links lead to, is the database this process has open or
// one of its side files, any SQLite database file (another process may have
// it open, and a database of another name is a user's data all the same), or
// a side file's name beside such a file. Every road that writes a file a
// user, an agent or a command line named asks here first. Looks at names,
// file identities and the first bytes of a plain file only; never throws.
bool writtenOver(const std::filesystem::path& path);

// The one sentence that refuses such a write, naming the path.
std::string writeRefusal(const std::string& path);

// Throws FileError with writeRefusal when writtenOver(path).
void refuseWritingOver(const std::filesystem::path& path);

}  // namespace stillbrook::platform::DatabaseFiles
