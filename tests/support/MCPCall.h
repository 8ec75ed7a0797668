#pragma once
// A request to an MCP server's tool, as one JSON-RPC line, for the tests
// that drive a server process over its pipes.
#include <string>

#include <nlohmann/json.hpp>

namespace testsupport {

inline nlohmann::json toolCall(int id, const std::string& tool, const nlohmann::json& args) {
    return {{"jsonrpc", "2.0"},
            {"id", id},
            {"method", "tools/call"},
            {"params", {{"name", tool}, {"arguments", args}}}};
}

}  // namespace testsupport
