// markets_list: the storefront table as agents read it.
#include "stillbrook/markets/Markets.h"
#include "stillbrook/mcp/MCPHandlers.h"

namespace stillbrook {

// Registers a tool that ignores its arguments and turns each storefront of the markets table into
// one JSON row, keeping the table's order. It takes no facade, so a reply needs no database, and
// an absent payments note becomes an empty string.
void MCPHandlers::addMarkets(Table& table) {
    table["markets_list"] = [](const MCPServer::Args&) -> nlohmann::json {
        nlohmann::json list = nlohmann::json::array();
        for (const Storefront& s : Markets::all()) {
            list.push_back({{"code", s.code},
                            {"name", s.name},
                            {"storefrontId", s.storefrontId},
                            {"locales", s.locales},
                            {"language", s.languageName()},
                            {"size", s.sizeScore()},
                            {"paymentsWork", s.paymentsWork},
                            {"note", s.paymentsNote.value_or("")}});
        }
        return {{"markets", list}};
    };
}

}  // namespace stillbrook
