#pragma once
// Files and folders that an agent names by path. An agent is outside input:
// it may be steered by text it read elsewhere, so the paths it names are held
// to what a tool can need. Nothing under /proc, /sys or /dev is read (they
// are not files, and some never end), nor anything in a hidden folder of the
// home folder (~/.ssh, ~/.gnupg, ~/.config ...), where keys and sign-ins
// live, nor a file of more than one name (a hard link), whose other name may
// lie in such a folder. The home folders are HOME's and every one the
// password database records (the account's own, whatever HOME says, and
// other accounts'). A key
// file must also have one of the extensions keys have; an import file may
// have any name, and the safe reader says why it cannot read one. A path is
// judged by name before anything is opened, with its links followed, and
// the file read is judged again as opened (its resolved path), so a link
// swapped between the two cannot lead around the rule.
//
// Text read from such a file is never quoted back whole: a wrong pick may
// hold anything, so an echoed piece is cut short.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "stillbrook/imports/SafeFile.h"

namespace stillbrook::MCPFiles {

// The extensions a key file may have (compared without case).
inline const std::vector<std::string> keyExtensions{".p8", ".pem"};

// The longest piece of a file's text that a reply may quote, in characters.
inline constexpr std::size_t echoCharacters = 60;

// Refuses, naming the argument, a path into a system or hidden folder. An
// empty path passes: the reader names it.
void check(const std::string& argument, std::string_view path);
// The same, and a file without one of `extensions`.
void check(const std::string& argument, std::string_view path, const std::vector<std::string>& extensions);

// The judge of a file as opened (SafeFile::Judge): the same refusals as
// check, on the path the opened file was reached at.
SafeFile::Judge opened(const std::string& argument);
SafeFile::Judge opened(const std::string& argument, const std::vector<std::string>& extensions);

// Reads the file that the argument `argument` names, up to `maxBytes`, once
// it passes the folder rule, judged again as opened; the rest (no path, nothing there, not a regular
// file, too large) is refused with the safe reader's sentences.
std::string readText(const std::string& argument, std::string_view path, std::int64_t maxBytes);

// Reads the file that the argument `argument` names, up to `maxBytes`.
// Refuses, naming the argument, a path into a system or hidden folder and a
// file without one of `extensions`; the rest (no path, nothing there, not a
// regular file, too large) is refused with the safe reader's sentences.
std::string readText(const std::string& argument, std::string_view path,
                     const std::vector<std::string>& extensions, std::int64_t maxBytes);

// The folder that `argument` names, with "~" expanded, once it passes the
// same folder rule. Whether it exists is the caller's business.
std::string folder(const std::string& argument, std::string_view path);

// Whether the path lies in a system folder or a hidden folder of the home
// folder, read as given (after "~" expansion, made absolute) and, when it
// exists, after following links. Never throws.
bool forbidden(std::string_view path);

// The rule itself: whether an absolute, normal path lies in a system folder
// or inside a hidden folder of one of `homes`.
bool forbiddenPath(const std::filesystem::path& path, const std::vector<std::filesystem::path>& homes);
// The home folders the rule holds: HOME's and the password database's, each
// also with its links resolved.
std::vector<std::filesystem::path> protectedHomes();

// The text cut to `echoCharacters` characters, with "…" when cut.
std::string echo(std::string_view text);

}  // namespace stillbrook::MCPFiles
