// board_get: the whole keyword board of one app in the App Store, optionally
// narrowed to one market. Only reads.
#include <algorithm>

#include "stillbrook/board/Board.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/markets/Markets.h"
#include "stillbrook/mcp/MCPHandlers.h"
#include "stillbrook/model/ChatMessage.h"
#include "stillbrook/model/JSON.h"

namespace stillbrook {

using nlohmann::json;

namespace {

constexpr std::size_t shownCompetitors = 10;
constexpr std::size_t shownChat = 10;

json listingRow(const ListingRow& row) {
    json reads = json::array();
    for (const auto& claim : row.reads)
        reads.push_back(claim.locale + " (" + std::string(toRaw(claim.status)) + ")");
    return {{"storefront", row.storefront},          {"locale", row.locale.value_or("")},
            {"name", row.name.value_or("")},         {"subtitle", row.subtitle.value_or("")},
            {"keywords", row.keywords.value_or("")}, {"reads", reads}};
}

json cell(const BoardCell& c) {
    json out = MCPServer::checkJSON(c.check);
    if (!out.is_object()) out = json::object();
    out["phrase"] = nz(c.phrase);
    out["delta"] = nz(c.delta);
    out["entered"] = c.entered;
    out["inListing"] = c.inListing;
    return out;
}

json keywordRow(const BoardRow& row, const std::vector<std::string>& markets) {
    json cells = json::object();
    for (const auto& market : markets)
        if (auto it = row.cells.find(market); it != row.cells.end()) cells[market] = cell(it->second);
    return {{"keywordId", row.keyword.id},
            {"label", row.keyword.label},
            {"section", row.keyword.section},
            {"hidden", row.keyword.hidden},
            {"top10", std::to_string(row.top10) + "/" + std::to_string(row.tracked)},
            {"avgDemand", nz(row.avgDemand)},
            {"avgDifficulty", nz(row.avgDifficulty)},
            {"cells", cells}};
}

// The answer is written as text row by row, in the order and form its tree
// would be written (keys in order): the board's rows are let go as they are
// written, and no tree of a 2,000-keyword board in every market is held
// beside its text.
std::string boardGet(Wrenlow& w, const MCPHandlers::Args& args) {
    std::int64_t appId = MCPServer::appId(args, "appId");
    // The reply shows no top apps.
    Board board = w.board(appId, "ios", false, false);
    Board::Summary summary = board.summary();
    std::vector<std::string> markets = board.markets;
    if (auto storefront = MCPHandlers::text(args, "storefront")) markets = {Markets::normalize(*storefront)};

    json listing = json::array();
    for (const auto& row : board.listingRows)
        if (std::find(markets.begin(), markets.end(), row.storefront) != markets.end())
            listing.push_back(listingRow(row));
    json wasted = json::array();
    for (const auto& waste : board.waste)
        wasted.push_back({{"locale", waste.locale},
                          {"kind", waste.kind},
                          {"detail", waste.detail},
                          {"chars", waste.chars}});
    json losing = json::array();
    auto competitors = w.losingTo(appId, "ios");
    for (std::size_t k = 0; k < competitors.size() && k < shownCompetitors; ++k) {
        const LosingTo& l = competitors[k];
        losing.push_back({{"storeId", l.app.id},
                          {"name", l.app.name},
                          {"ratings", l.app.ratingCount},
                          {"beatsUsOn", l.beatsUsOn},
                          {"markets", l.markets}});
    }
    json chat = json::array();
    auto messages = w.chat(appId);
    std::size_t first = messages.size() > shownChat ? messages.size() - shownChat : 0;
    for (std::size_t k = first; k < messages.size(); ++k)
        chat.push_back({{"role", messages[k].role}, {"text", messages[k].text}});
    json summaryJSON = {{"top10", summary.top10},
                        {"cells", summary.cells},
                        {"avgDemand", nz(summary.avgDemand)},
                        {"avgDifficulty", nz(summary.avgDifficulty)}};

    std::string text;
    auto field = [&](std::string_view key, const json& value) {
        text += text.empty() ? "{\"" : ",\"";
        text += key;
        text += "\":";
        text += JSON::string(value, false);
    };
    field("app", MCPServer::appJSON(board.app));
    field("chat", chat);
    text += ",\"keywords\":[";
    for (std::size_t k = 0; k < board.rows.size(); ++k) {
        if (k > 0) text += ',';
        text += JSON::string(keywordRow(board.rows[k], markets), false);
        board.rows[k] = BoardRow();
    }
    text += ']';
    board.rows = {};
    field("listing", listing);
    field("losingTo", losing);
    field("markets", markets);
    field("summary", summaryJSON);
    field("wasted", wasted);
    text += '}';
    return text;
}

}  // namespace

void MCPHandlers::addBoard(Table& table, const FacadeSource& facade) {
    table["board_get"] = [facade](const Args& a) {
        return MCPServer::Answer::writtenObject(boardGet(facade(), a));
    };
}

}  // namespace stillbrook
