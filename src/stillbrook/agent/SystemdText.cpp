/*
 * Turns program paths, arguments and setting values into unit file text, and reads command lines
 * back into words. The writing side funnels through one quoting routine whose flag decides whether
 * "$" is doubled. The reading side undoes the same escapes word by word and tells the program from
 * the arguments by position, so a change to an escape on one side needs its counterpart on the
 * other. Setting values take a separate route without quotes, where text that cannot be expressed
 * throws instead of being escaped. Nothing here keeps state between calls.
 */
#include "stillbrook/agent/SystemdText.h"

#include <stdexcept>

#include "stillbrook/model/TextTools.h"
#include "stillbrook/model/UTF8.h"

namespace stillbrook {

namespace {

// Always writes two digits, so 0x07 becomes \x07; readEscape takes exactly two and would otherwise
// swallow the character that follows. The unsigned parameter keeps the shift from producing a
// negative index for bytes above 0x7f.
void appendHex(std::string& out, unsigned char u) {
    static const char* hex = "0123456789abcdef";
    out += "\\x";
    out += hex[u >> 4];
    out += hex[u & 15];
}

// The text of one quoted word; `doubleDollar` false for the program.
std::string quoted(std::string_view text, bool doubleDollar) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        std::size_t length = UTF8::sequenceLength(text, i);
        // Only the one offending byte is escaped, and scanning resumes at the next, so valid text
        // after a stray byte is still copied as it is.
        if (length == 0) {
            appendHex(out, static_cast<unsigned char>(text[i]));
            ++i;
            continue;
        }
        if (length > 1) {
            out.append(text.substr(i, length));
            i += length;
            continue;
        }
        char c = text[i++];
        // The `continue` in each case goes to the for loop, so a character already written as an
        // escape skips the plain append below.
        switch (c) {
            case '\\':
                out += "\\\\";
                continue;
            case '"':
                out += "\\\"";
                continue;
            case '\n':
                out += "\\n";
                continue;
            case '\t':
                out += "\\t";
                continue;
            case '\r':
                out += "\\r";
                continue;
            case '%':
                out += "%%";
                continue;
            case '$':
                out += doubleDollar ? "$$" : "$";
                continue;
            default:
                break;
        }
        auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f)
            appendHex(out, u);
        else
            out += c;
    }
    return out + "\"";
}

// One escape after a backslash inside quotes; answers the characters used.
std::size_t readEscape(std::string_view line, std::size_t at, std::string& word) {
    char c = line[at];
    switch (c) {
        case 'n':
            word += '\n';
            return 1;
        case 't':
            word += '\t';
            return 1;
        case 'r':
            word += '\r';
            return 1;
        case 'x':
            // Needs both digits inside the line: for \x41 this appends "A" and answers 3 (x, 4,
            // 1), to which the caller adds 1 for the backslash. Otherwise the x stands for itself
            // and what follows is read as ordinary text.
            if (at + 2 < line.size() && TextTools::hexDigit(line[at + 1]) >= 0 &&
                TextTools::hexDigit(line[at + 2]) >= 0) {
                word += char(TextTools::hexDigit(line[at + 1]) * 16 + TextTools::hexDigit(line[at + 2]));
                return 3;
            }
            word += 'x';
            return 1;
        default:
            word += c;
            return 1;
    }
}

}  // namespace

std::string SystemdText::quoteArgument(std::string_view argument) {
    return quoted(argument, true);
}

std::string SystemdText::quoteProgram(std::string_view path) {
    return quoted(path, false);
}

bool SystemdText::programPathIsWritable(std::string_view path) {
    return path.find_first_of("'\"\\") == std::string_view::npos;
}

std::string SystemdText::commandLine(const std::vector<std::string>& arguments) {
    std::string out;
    for (std::size_t i = 0; i < arguments.size(); ++i)
        out += (i ? " " : "") + (i ? quoteArgument(arguments[i]) : quoteProgram(arguments[i]));
    return out;
}

std::vector<std::string> SystemdText::splitCommandLine(std::string_view line) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (i >= line.size()) break;
        // The first word is the program, where "$$" stays two characters, matching quoteProgram.
        const bool program = out.empty();
        std::string word;
        bool quoted = line[i] == '"';
        if (quoted) ++i;
        while (i < line.size()) {
            char c = line[i];
            // A quote closes only a word that began with one; inside a plain word it is an
            // ordinary character.
            if (quoted && c == '"') {
                ++i;
                break;
            }
            if (!quoted && (c == ' ' || c == '\t')) break;
            if (c == '\\' && i + 1 < line.size()) {
                i += 1 + readEscape(line, i + 1, word);
                continue;
            }
            // Steps over the first of a doubled pair and appends the second, so "50%%" reads as
            // "50%". A single "%" or "$" is kept.
            bool doubled = c == '%' || (c == '$' && !program);
            if (doubled && i + 1 < line.size() && line[i + 1] == c) ++i;
            word += c;
            ++i;
        }
        // Pushed even when empty, so "" survives as an empty argument.
        out.push_back(std::move(word));
    }
    return out;
}

std::string SystemdText::pathValue(std::string_view path) {
    if (!UTF8::valid(path)) throw PathError("A path that is not UTF-8 text cannot go into a systemd unit.");
    std::string out;
    for (char c : path) {
        auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f)
            throw PathError("A path with a control character cannot go into a systemd unit.");
        if (c == '%')
            out += "%%";
        else
            out += c;
    }
    // At the end of a line a backslash would join the next line of the unit file to this value.
    if (!out.empty() && out.back() == '\\')
        throw PathError("A path that ends in a backslash cannot go into a systemd unit.");
    return out;
}

}  // namespace stillbrook
