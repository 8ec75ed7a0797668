#pragma once
// The handlers of the tool table, grouped as the files that define them. Each
// group adds its handlers by tool name; a tool of the catalogue without a
// handler answers that it is not available in this build yet.
#include <map>
#include <string>

#include "stillbrook/mcp/MCPServer.h"

namespace stillbrook::MCPHandlers {

using Table = std::map<std::string, MCPServer::Handler>;
using FacadeSource = MCPServer::FacadeSource;

// markets_list: needs no facade.
void addMarkets(Table& table);

// The failed answer of a tool whose work is not part of this build.
MCPServer::Handler notAvailable(const std::string& tool);

}  // namespace stillbrook::MCPHandlers
