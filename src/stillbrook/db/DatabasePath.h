#pragma once
// What stands at a database path before SQLite is asked to open it: a folder,
// a named pipe, a device, a file that holds something else (an image, text),
// a damaged database, another program's database, one of a newer build, a
// file that cannot be read or written, a file of two names (a hard link), a
// link to nothing, a path that goes back out of a folder that is not there,
// an empty path or a folder that cannot be written is not a place for the
// database, and each is told by what it is. SQLite would call a pipe a
// failing disk, a folder a file that cannot be written, and an empty path a
// throw-away database, and it would make its tables in another program's
// file. The start-up asks before it makes anything beside the path (the
// log's folder, a backup), and the database asks again as it opens, so every
// road meets the same sentence.
#include <filesystem>
#include <optional>
#include <string>

#include "stillbrook/db/DBError.h"

namespace stillbrook::DatabasePath {

// What the path is wanted for: a database to open and write (the file and
// the folder beside it must take writes, and the file must have one name), or
// one only read to be copied (it must be there).
enum class Use { open, read };

// Why the path cannot hold the database, as an error of the database layer
// whose sentence names the path and what it is; none when it can (an
// existing database file of this program or an empty file, or no file yet in
// a folder that can be written or made). The special names (":memory:",
// "file:" addresses) are never refused. Nothing is made or changed: a file
// that starts as a database is read through SQLite as immutable (read-only
// the ordinary way when a journal stands beside it), and a file this process
// has open already is never opened again beside its connection.
std::optional<DBError> refusal(const std::string& path, Use use = Use::open);

// The first folder of the path that is not there and that the path then
// goes back out of with "..": the system finds no file at such a path (as
// the shell says), where a reading of the words alone would drop the pair
// and make the file in the folder before it. None when every such folder
// is there.
std::optional<std::filesystem::path> missingFolderLeftByDots(const std::filesystem::path& path);

// The folder that holds the database file itself: the folder of the file
// its links lead to, with that folder's own links resolved, so that every
// spelling of one database (a link in another folder among them) names one
// folder for what is kept beside it (the log, the cache). The path's own
// folder for the special names and a path that cannot be resolved.
std::filesystem::path realFolder(const std::string& path);

// The sentence that refuses a database file of more than one name.
std::string hardLinkSentence(const std::string& path);

// The path as an SQLite URI read-only: with no journal beside the file it is
// complete, and reading it as immutable creates no working files next to it;
// a journal that exists already is read the ordinary read-only way.
std::string readOnlyURI(const std::string& path);

}  // namespace stillbrook::DatabasePath
