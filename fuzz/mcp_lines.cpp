// fuzz-areas: mcp
// The MCP server's reading of request lines: bytes split into bounded lines,
// each parsed and answered as the server would (tools that only echo); every
// reply must be JSON, the request's id echoed as it was written.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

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
    // Small reads and a small limit reach the reader's edges quickly; a
    // second reader with no limit sees each line whole, to compare with.
    const auto reading = [&](std::size_t limit) {
        MCPLineReader reader(
            [&, pos = std::size_t(0)](char* buffer, std::size_t room) mutable -> std::size_t {
                std::size_t n = std::min<std::size_t>({room, size - pos, 7});
                std::memcpy(buffer, data + pos, n);
                pos += n;
                return n;
            },
            limit);
        std::vector<MCPLineReader::Line> lines;
        while (auto line = reader.next()) lines.push_back(std::move(*line));
        return lines;
    };
    const auto bounded = reading(256);
    const auto whole = reading(SIZE_MAX);
    if (bounded.size() != whole.size()) __builtin_trap();
    for (std::size_t k = 0; k < bounded.size(); ++k) {
        const auto& line = bounded[k];
        if (!line.tooLong) {
            if (line.text != whole[k].text) __builtin_trap();
            // Every reply is one JSON object, also where the id is echoed as sent.
            if (auto reply = server.handle(line.text))
                if (!nlohmann::json::accept(*reply)) __builtin_trap();
            continue;
        }
        const std::string refusal = MCPServer::tooLongReply(line.id);
        if (!nlohmann::json::accept(refusal)) __builtin_trap();
        // The id read in passing is the one the whole line's parse keeps.
        if (!line.id) continue;
        auto reply = server.handle(whole[k].text);
        if (!reply) continue;  // the parse found no id: a notification
        const auto parsed = nlohmann::json::parse(*reply);
        if (parsed.contains("error") && parsed["error"]["code"] == -32700) continue;  // not JSON
        if (parsed["id"] != nlohmann::json::parse(refusal)["id"]) __builtin_trap();
    }
    return 0;
}
