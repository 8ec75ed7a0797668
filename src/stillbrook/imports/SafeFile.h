#pragma once
// Reading a file that the user or an AI agent named by path: a leading "~"
// stands for the home folder, only a regular file within a byte limit is
// read (checked before reading and again while reading, so a file that grows
// meanwhile cannot push more into memory), and the bytes come back as UTF-8
// text with bad sequences replaced. The file judged is the file read: it is
// opened once, and every refusal looks at what was opened.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "stillbrook/model/Error.h"

namespace stillbrook::SafeFile {

// A file that passed every check but could not be opened or read (no
// permission, a failing disk): the sentence names the path and the system's
// reason. Nothing of the file is used.
class ReadError : public Error {
public:
    explicit ReadError(const std::string& description) : Error(description) {}
};

// The limit of import files: 256 MB. Files of lines are streamed, so this much
// never sits in memory at once; a file read whole is held once, at its size.
inline constexpr std::int64_t maxBytes = 268435456;
// A longer line of a streamed file is not read: no JSON line of the files read
// this way comes near it.
inline constexpr std::size_t maxLineBytes = 1048576;

// "~" alone -> the home folder; "~/x" -> the home folder followed by "/x";
// any other path unchanged.
std::string expand(std::string_view path);

// Judges the file that was opened, by the path it was reached at with every
// link resolved; throws to refuse it before anything is read.
using Judge = std::function<void(const std::string& resolvedPath)>;

// The whole file as text, held once at the file's size. The file is opened
// once and everything is judged on what was opened: `judge` (when given) on
// its resolved path, then whether it is a regular file, not a file of the
// open database (by name and by device and inode) and within the limit; the
// bytes are read from that same file, so a link swapped meanwhile changes
// nothing. Throws RefusalError with a sentence naming the path for no path,
// nothing there, not a regular file, a file over the limit and a file that
// grew past it; the judge's refusal; ReadError when opening or reading
// fails.
std::string readText(std::string_view path, std::int64_t maxBytes, const Judge& judge = {});

// The file's lines, one at a time, as text (bad sequences replaced), without
// holding the file whole: the same refusals as readText, checked before the
// first line. Lines end at LF, CR, CR LF, VT, FF, NEL, LS and PS; empty lines
// are not handed on, and a line over maxLineBytes is handed on as an empty
// view, unread, so that a reader can count it. A visitor's error ends the
// reading and passes on.
void eachLine(std::string_view path, std::int64_t maxBytes,
              const std::function<void(std::string_view)>& visit, const Judge& judge = {});

// The same cutting of a text already in memory.
void eachLineOf(std::string_view text, const std::function<void(std::string_view)>& visit);

// Whether readText's refusals (without a judge) would let the file through;
// nothing is read.
bool readable(std::string_view path, std::int64_t maxBytes);

// 1 to 64 characters, each a-z, 0-9, "_" or "-".
bool validSlug(std::string_view slug);

}  // namespace stillbrook::SafeFile
