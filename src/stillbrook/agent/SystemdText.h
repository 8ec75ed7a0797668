#pragma once
// Texts of systemd unit files: how a command line and a path are written so
// that systemd reads back exactly the value meant.
#include <string>
#include <string_view>
#include <vector>

namespace stillbrook::SystemdText {

// One argument of an Exec line: in double quotes, with backslash and quote
// escaped, control characters as C escapes, and "%" and "$" doubled so that
// neither specifiers nor variables are expanded.
std::string quoteArgument(std::string_view argument);
// The whole command line, arguments quoted and separated by spaces.
std::string commandLine(const std::vector<std::string>& arguments);
// The arguments of a command line written by commandLine (or any line of
// quoted and plain words); "%%" and "$$" read back as one character.
std::vector<std::string> splitCommandLine(std::string_view line);
// A path as the value of a setting such as StandardOutput=append:: "%"
// doubled. Throws std::invalid_argument for a path that a unit file cannot
// hold (a control character, or a backslash at its end).
std::string pathValue(std::string_view path);

}  // namespace stillbrook::SystemdText
