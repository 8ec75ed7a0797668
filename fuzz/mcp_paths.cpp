// fuzz-areas: mcp
// Paths an agent names: the folder and kind rules over any bytes (never
// reading a file), and the cut of echoed text.
#include <cstdint>
#include <exception>
#include <string>

#include "stillbrook/mcp/MCPFiles.h"

using namespace stillbrook;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path(reinterpret_cast<const char*>(data), size);
    (void)MCPFiles::forbidden(path);
    for (int rule = 0; rule < 3; ++rule) {
        try {
            if (rule == 0) MCPFiles::check("file", path);
            if (rule == 1) MCPFiles::check("file", path, MCPFiles::keyExtensions);
            if (rule == 2) (void)MCPFiles::folder("folder", path);
        } catch (const std::exception&) {
            // a refusal is an answer
        }
    }
    (void)MCPFiles::echo(path);
    return 0;
}
