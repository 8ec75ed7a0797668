#pragma once
// Texts of systemd unit files: how a command line and a path are written so
// that systemd reads back exactly the value meant.
#include <string>
#include <string_view>
#include <vector>

#include "stillbrook/model/Error.h"

namespace stillbrook::SystemdText {

// A path that a setting of a unit file cannot hold; its sentence says why.
class PathError : public Error {
public:
    explicit PathError(const std::string& sentence) : Error(sentence) {}
};

// One argument of an Exec line: in double quotes, with backslash and quote
// escaped, control characters and bytes that are not UTF-8 as C escapes
// (systemd drops a line that is not UTF-8), and "%" and "$" doubled so that
// neither specifiers nor variables are expanded.
std::string quoteArgument(std::string_view argument);
// The program of an Exec line: quoted as an argument, except that "$" stays
// single (systemd expands no variable there, and would not undo "$$"). A
// program path holding "'", '"' or a backslash is refused by systemd however
// it is written: see programPathIsWritable.
std::string quoteProgram(std::string_view path);
bool programPathIsWritable(std::string_view path);
// The whole command line: the program, then the arguments, each quoted, and
// separated by spaces.
std::string commandLine(const std::vector<std::string>& arguments);
// The words of a command line as systemd reads them (the program first, then
// the arguments): quoted and plain words, C escapes inside quotes, "%%" read
// as one "%", and "$$" as one "$" in the arguments only.
std::vector<std::string> splitCommandLine(std::string_view line);
// A path as the value of a setting such as StandardOutput=append:, which
// systemd reads without quotes or escapes: "%" doubled. Throws PathError for
// a path that such a setting cannot hold (a control character, a byte that is
// not UTF-8, a backslash at its end).
std::string pathValue(std::string_view path);

}  // namespace stillbrook::SystemdText
