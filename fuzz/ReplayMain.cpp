// Replays a fuzz target's corpus outside libFuzzer: every file of the folder
// given (recursively) is fed to LLVMFuzzerTestOneInput once, and then a fixed
// set of malformed inputs, each alone and after each of the first bytes
// 0..63 and 255 (many targets read the first byte as the choice of reader
// or a few flags). A crash, a sanitizer report or an
// exception that escapes the target fails the run: under libFuzzer any of
// them ends the fuzzing at once. So does an empty or missing corpus, since a
// target that replays nothing protects nothing.
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

// Inputs no reader accepts: empty, cut short, not text, the wrong shape.
const std::vector<std::string>& malformed() {
    static const std::vector<std::string> inputs = {
        "",
        "{",
        "[",
        "\"",
        "{}",
        "[]",
        "null",
        "0",
        "not json at all",
        "{\"a\":",
        "[1,2,",
        "\xff\xfe\xfd",
        std::string("\0\0\0\0", 4),
        "\x1f\x8b\x08\x00",
        "\x89PNG\r\n\x1a\n",
        "<html><body>",
        "a,b\n1",
        ",,,\n;;;\n",
        "\r\n\r\n",
        std::string(300, '{'),
        std::string(300, '['),
    };
    return inputs;
}

const std::vector<int>& firstBytes() {
    static const std::vector<int> bytes = [] {
        std::vector<int> out;
        for (int b = 0; b < 64; ++b) out.push_back(b);
        out.push_back(255);
        return out;
    }();
    return bytes;
}

bool feed(const std::string& bytes, const std::string& what) {
    try {
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        return true;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: an exception escaped the target: %s\n", what.c_str(), e.what());
    } catch (...) {
        std::fprintf(stderr, "%s: an exception escaped the target\n", what.c_str());
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS_FOLDER\n", argv[0]);
        return 2;
    }
    std::error_code ec;
    if (!std::filesystem::is_directory(argv[1], ec)) {
        std::fprintf(stderr, "no corpus folder at %s\n", argv[1]);
        return 1;
    }
    std::size_t count = 0;
    std::size_t escaped = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(argv[1])) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!feed(bytes, entry.path().string())) ++escaped;
        ++count;
    }
    if (count == 0) {
        std::printf("replayed 0 inputs\n");
        return 1;
    }
    std::size_t made = 0;
    for (const auto& input : malformed()) {
        if (!feed(input, "malformed input " + std::to_string(made))) ++escaped;
        ++made;
        for (int first : firstBytes()) {
            if (!feed(std::string(1, char(first)) + input,
                      "malformed input " + std::to_string(made) + " after byte " + std::to_string(first)))
                ++escaped;
        }
    }
    std::printf("replayed %zu inputs and %zu malformed ones; %zu escaped\n", count,
                made * (1 + firstBytes().size()), escaped);
    return escaped == 0 ? 0 : 1;
}
