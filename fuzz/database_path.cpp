// fuzz-areas: db platform model
// The judge of a database path reads the first bytes of whatever file stands
// there and, when they start as an SQLite database, its schema: a file any
// program (or anyone) may have written. Whatever the file holds, the judge
// answers without throwing, changes none of its bytes and makes nothing
// beside it (no journal, no working file).
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "stillbrook/db/DatabasePath.h"

using namespace stillbrook;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::string folder = (std::filesystem::temp_directory_path() / "database-path-XXXXXX").string();
    if (!::mkdtemp(folder.data())) return 0;
    const std::filesystem::path file = std::filesystem::path(folder) / "w.sqlite";
    std::ofstream(file, std::ios::binary) << bytes;
    (void)DatabasePath::refusal(file.string());
    (void)DatabasePath::refusal(file.string(), DatabasePath::Use::read);
    std::ifstream in(file, std::ios::binary);
    const std::string after((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        (void)entry;
        ++entries;
    }
    std::filesystem::remove_all(folder);
    if (after != bytes || entries != 1) std::abort();
    return 0;
}
