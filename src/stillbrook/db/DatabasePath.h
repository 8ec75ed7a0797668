#pragma once
// What stands at a database path before SQLite is asked to open it: a folder,
// a named pipe, a device, a file that holds something else (an image, text),
// a file that cannot be read, a link to nothing, an empty path or a folder
// that cannot be written is not a place for the database, and each is told
// by what it is. SQLite would call a pipe a failing disk, a folder a file
// that cannot be written, and an empty path a throw-away database. The
// start-up asks before it makes anything beside the path (the log's folder),
// and the database asks again as it opens, so every road meets the same
// sentence.
#include <optional>
#include <string>

#include "stillbrook/db/DBError.h"

namespace stillbrook::DatabasePath {

// Why the path cannot hold the database, as an error of the database layer
// whose sentence names the path and what it is; none when it can (an
// existing database file or an empty file, or no file yet in a folder that
// can be written or made). The special names (":memory:", "file:" addresses)
// are never refused.
std::optional<DBError> refusal(const std::string& path);

}  // namespace stillbrook::DatabasePath
