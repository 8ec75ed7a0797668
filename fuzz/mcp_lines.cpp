// fuzz-areas: mcp
// The MCP server's reading of request lines: bytes split into bounded lines,
// each parsed and answered as the server would (tools that only echo); every
// reply must be JSON, the request's id echoed as it was written.
#include <cstdint>
#include <cstring>
#include <string>

#include "stillbrook/mcp/MCPLineReader.h"
#include "stillbrook/mcp/MCPServer.h"

using namespace stillbrook;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static MCPServer server(std::vector<MCPServer::MCPTool>{{"echo",
                                                             "Echo.",
                                                             {{"appId", MCPServer::i("App id")},
                                                              {"storefront", {{"type", "string"}}},
                                                              {"terms", {{"type", "object"}}},
                                                              {"ai", {{"type", "object"}}},
                                                              {"markets", MCPServer::arr("m")},
                                                              {"date", {{"type", "string"}}}},
                                                             {},
                                                             false,
                                                             [](const MCPServer::Args& a) -> nlohmann::json {
                                                                 return {{"args", a}};
                                                             }}},
                            [](const std::string&) {});
    std::size_t pos = 0;
    // Small reads and a small limit reach the reader's edges quickly.
    MCPLineReader reader(
        [&](char* buffer, std::size_t room) -> std::size_t {
            std::size_t n = std::min<std::size_t>({room, size - pos, 7});
            std::memcpy(buffer, data + pos, n);
            pos += n;
            return n;
        },
        256);
    while (auto line = reader.next()) {
        if (line->tooLong) continue;
        // Every reply is one JSON object, also where the id is echoed as sent.
        if (auto reply = server.handle(line->text))
            if (!nlohmann::json::accept(*reply)) __builtin_trap();
    }
    return 0;
}
