// Every text of the core that names a macOS mechanism of the platform word
// table ("this Mac", "Keychain", ...) passes through the table before anyone
// reads it: a string literal holding such a word must sit in a function that
// calls localWords() or platform::word(). Texts only an AI model reads and the
// table itself are the exceptions.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "stillbrook/platform/Words.h"

namespace fs = std::filesystem;
using stillbrook::platform::platformWords;

namespace {

struct Literal {
    std::size_t offset;
    std::string text;
};

// The string literals of a C++ source; comments, character literals and
// preprocessor lines skipped; raw strings included.
std::vector<Literal> literals(const std::string& source) {
    std::vector<Literal> out;
    std::size_t i = 0;
    while (i < source.size()) {
        if (source[i] == '#' && (i == 0 || source[i - 1] == '\n')) {  // #include "..."
            i = source.find('\n', i);
            if (i == std::string::npos) break;
        } else if (source.compare(i, 2, "//") == 0) {
            i = source.find('\n', i);
            if (i == std::string::npos) break;
        } else if (source.compare(i, 2, "/*") == 0) {
            i = source.find("*/", i + 2);
            if (i == std::string::npos) break;
            i += 2;
        } else if (source[i] == 'R' && source.compare(i, 2, "R\"") == 0) {
            std::size_t open = source.find('(', i + 2);
            std::string close = ")" + source.substr(i + 2, open - i - 2) + "\"";
            std::size_t end = source.find(close, open);
            out.push_back({i, source.substr(open + 1, end - open - 1)});
            i = end + close.size();
        } else if (source[i] == '"' || source[i] == '\'') {
            char quote = source[i];
            std::size_t start = i++;
            std::string text;
            while (i < source.size() && source[i] != quote) {
                if (source[i] == '\\') text += source[i++];
                text += source[i++];
            }
            ++i;
            if (quote == '"') out.push_back({start, text});
        } else {
            ++i;
        }
    }
    return out;
}

// The top-level function around an offset: functions in this code base open
// with a line that starts in column 0 and ends with "{", and close with a "}"
// in column 0.
std::string enclosingFunction(const std::string& source, std::size_t offset) {
    std::size_t begin = 0;
    for (std::size_t line = 0; line < offset;) {
        std::size_t end = source.find('\n', line);
        if (end == std::string::npos || end > offset) break;
        if (end > line && source[line] != ' ' && source[line] != '}' && source[line] != '/' &&
            source[end - 1] == '{')
            begin = line;
        line = end + 1;
    }
    std::size_t close = source.find("\n}", offset);
    return source.substr(begin, (close == std::string::npos ? source.size() : close) - begin);
}

}  // namespace

TEST(PlatformWords, EveryCoreTextNamingAMacMechanismGoesThroughTheTable) {
    const fs::path root = fs::path(TESSARINE_FIXTURES).parent_path().parent_path() / "src" / "stillbrook";
    std::vector<std::string> offenders;
    std::size_t checked = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const auto ext = entry.path().extension();
        if (ext != ".cpp" && ext != ".h") continue;
        const auto name = entry.path().filename();
        // The table itself, and the prompts, which only the AI model reads.
        if (name == "Words.cpp" || name == "Prompts.cpp") continue;
        std::ifstream in(entry.path());
        std::stringstream buffer;
        buffer << in.rdbuf();
        const std::string source = buffer.str();
        for (const auto& literal : literals(source)) {
            for (const auto& word : platformWords()) {
                if (literal.text.find(word.mac) == std::string::npos) continue;
                ++checked;
                const std::string function = enclosingFunction(source, literal.offset);
                if (function.find("localWords(") == std::string::npos &&
                    function.find("platform::word(") == std::string::npos)
                    offenders.push_back(entry.path().filename().string() + ": \"" + literal.text + "\"");
            }
        }
    }
    EXPECT_GT(checked, 0u);  // the scan sees the known texts
    EXPECT_EQ(offenders, std::vector<std::string>());
}
