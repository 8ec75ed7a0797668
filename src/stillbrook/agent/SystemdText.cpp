#include "stillbrook/agent/SystemdText.h"

#include <stdexcept>

namespace stillbrook {

namespace {

void appendEscaped(std::string& out, char c) {
    switch (c) {
        case '\\': out += "\\\\"; return;
        case '"': out += "\\\""; return;
        case '\n': out += "\\n"; return;
        case '\t': out += "\\t"; return;
        case '\r': out += "\\r"; return;
        case '%': out += "%%"; return;
        case '$': out += "$$"; return;
        default: break;
    }
    auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) {
        static const char* hex = "0123456789abcdef";
        out += "\\x";
        out += hex[u >> 4];
        out += hex[u & 15];
        return;
    }
    out += c;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// One escape after a backslash inside quotes; answers the characters used.
std::size_t readEscape(std::string_view line, std::size_t at, std::string& word) {
    char c = line[at];
    switch (c) {
        case 'n': word += '\n'; return 1;
        case 't': word += '\t'; return 1;
        case 'r': word += '\r'; return 1;
        case 'x':
            if (at + 2 < line.size() && hexValue(line[at + 1]) >= 0 && hexValue(line[at + 2]) >= 0) {
                word += char(hexValue(line[at + 1]) * 16 + hexValue(line[at + 2]));
                return 3;
            }
            word += 'x';
            return 1;
        default: word += c; return 1;
    }
}

}  // namespace

std::string SystemdText::quoteArgument(std::string_view argument) {
    std::string out = "\"";
    for (char c : argument) appendEscaped(out, c);
    return out + "\"";
}

std::string SystemdText::commandLine(const std::vector<std::string>& arguments) {
    std::string out;
    for (std::size_t i = 0; i < arguments.size(); ++i) out += (i ? " " : "") + quoteArgument(arguments[i]);
    return out;
}

std::vector<std::string> SystemdText::splitCommandLine(std::string_view line) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (i >= line.size()) break;
        std::string word;
        bool quoted = line[i] == '"';
        if (quoted) ++i;
        while (i < line.size()) {
            char c = line[i];
            if (quoted && c == '"') {
                ++i;
                break;
            }
            if (!quoted && (c == ' ' || c == '\t')) break;
            if (c == '\\' && i + 1 < line.size()) {
                i += 1 + readEscape(line, i + 1, word);
                continue;
            }
            if ((c == '%' || c == '$') && i + 1 < line.size() && line[i + 1] == c) ++i;
            word += c;
            ++i;
        }
        out.push_back(std::move(word));
    }
    return out;
}

std::string SystemdText::pathValue(std::string_view path) {
    std::string out;
    for (char c : path) {
        auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) throw std::invalid_argument("control character in path");
        if (c == '%') out += "%%";
        else out += c;
    }
    if (!out.empty() && out.back() == '\\') throw std::invalid_argument("backslash at the end of a path");
    return out;
}

}  // namespace stillbrook
