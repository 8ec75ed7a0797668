// board_get: the whole keyword board of one app in the App Store, optionally
// narrowed to one market. Only reads (the parts of the whole board a
// one-market answer tells are kept in memory between calls, never stored).
#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "stillbrook/board/Board.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/facade/audits/AuditWork.h"
#include "stillbrook/facade/data/DataWork.h"
#include "stillbrook/facade/reports/ReportWork.h"
#include "stillbrook/markets/Markets.h"
#include "stillbrook/mcp/MCPHandlers.h"
#include "stillbrook/model/ChatMessage.h"
#include "stillbrook/model/Clock.h"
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

// What a one-market answer tells of the whole board: the summary, each
// row's counts and the rivals ahead. An agent reads the board market after
// market; while the data stays as it was (the same change stamp, the same
// day, since the readings' ages count in days), the next market's answer
// takes these as they are and reads its own market's cells alone.
struct WholeBoardParts {
    const Wrenlow* facade = nullptr;
    std::string database;
    struct RowCounts {
        int top10 = 0;
        int tracked = 0;
        std::optional<int> avgDemand;
        std::optional<int> avgDifficulty;
    };
    std::int64_t appId = 0;
    std::int64_t stamp = 0;
    std::string today;
    Board::Summary summary;
    std::map<std::int64_t, RowCounts> rows;
    json losing;
};

// The last board's parts of one server (one board: an agent reads one app's
// markets in turn).
struct KeptParts {
    std::mutex lock;
    std::optional<WholeBoardParts> parts;
};

json losingJSON(Wrenlow& w, std::int64_t appId) {
    json losing = json::array();
    auto competitors = w.reports().losingTo(appId, "ios");
    for (std::size_t k = 0; k < competitors.size() && k < shownCompetitors; ++k) {
        const LosingTo& l = competitors[k];
        losing.push_back({{"storeId", l.app.id},
                          {"name", l.app.name},
                          {"ratings", l.app.ratingCount},
                          {"beatsUsOn", l.beatsUsOn},
                          {"markets", l.markets}});
    }
    return losing;
}

// The answer is written as text row by row, in the order and form its tree
// would be written (keys in order), as the board is built a few keywords at a
// time: each row is written and let go before the next slice is read, so
// neither the board's rows nor a tree of them are held beside the text, and
// a one-market answer holds little more than its own text.
std::string boardGet(Wrenlow& w, const MCPHandlers::Args& args, KeptParts& kept) {
    std::int64_t appId = MCPServer::appId(args, "appId");
    std::optional<std::string> asked;
    if (auto storefront = MCPHandlers::text(args, "storefront")) asked = Markets::normalize(*storefront);

    // Taken before anything is read: a change made meanwhile gives the next
    // call another stamp, so parts read across it are never taken again.
    // A whole board's answer keeps them too, for the markets read after it.
    std::optional<WholeBoardParts> parts;
    WholeBoardParts made;
    made.facade = &w;
    made.database = w.data().databasePath();
    made.appId = appId;
    made.stamp = w.data().changeStamp();
    made.today = Clock::today();
    if (asked) {
        std::lock_guard guard(kept.lock);
        const auto& k = kept.parts;
        if (k && k->facade == made.facade && k->database == made.database && k->appId == appId &&
            k->stamp == made.stamp && k->today == made.today)
            parts = k;
    }

    // The reply shows no top apps. The summary and each row's counts stay
    // those of the whole board; the cells written are those of the markets
    // answered.
    std::string rows;
    std::vector<std::string> markets;
    // The tally reads the markets it was made with, kept here.
    std::vector<std::string> boardMarkets;
    std::optional<Board::SummaryTally> tally;
    bool firstRow = true;
    bool partsHeld = true;
    std::size_t visited = 0;
    // For one market only its cells are built whole: the others carry just
    // what the counts read, or are not built when the counts are kept.
    const auto shown = asked ? std::optional(std::vector<std::string>{*asked}) : std::nullopt;
    auto walk = [&](bool countOthers) {
        rows.clear();
        firstRow = true;
        tally.reset();
        visited = 0;
        return w.reports().boardRows(
            appId, "ios", false, false,
            [&](const Board& head, BoardRow&& row) {
                ++visited;
                if (!tally) {
                    boardMarkets = head.markets;
                    markets = asked ? std::vector<std::string>{*asked} : boardMarkets;
                    tally.emplace(boardMarkets);
                }
                if (countOthers) {
                    tally->add(row);
                    made.rows[row.id()] = {row.top10, row.tracked, row.avgDemand, row.avgDifficulty};
                } else if (auto kept = parts->rows.find(row.id()); kept != parts->rows.end()) {
                    row.top10 = kept->second.top10;
                    row.tracked = kept->second.tracked;
                    row.avgDemand = kept->second.avgDemand;
                    row.avgDifficulty = kept->second.avgDifficulty;
                } else {
                    partsHeld = false;  // a row the kept parts do not know: they are of other data
                    return;
                }
                if (!firstRow) rows += ',';
                firstRow = false;
                rows += JSON::string(keywordRow(row, markets), false);
            },
            shown, countOthers);
    };
    Board board = walk(!parts);
    // Kept parts of other rows than these (which their stamp should already
    // have told) are read again.
    if (parts && (!partsHeld || visited != parts->rows.size())) {
        parts.reset();
        board = walk(true);
    }
    if (!tally) {
        boardMarkets = board.markets;
        markets = asked ? std::vector<std::string>{*asked} : boardMarkets;
        tally.emplace(boardMarkets);
    }
    const Board::Summary summary = parts ? parts->summary : tally->result();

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
    json losing = parts ? parts->losing : losingJSON(w, appId);
    if (!parts) {
        made.summary = summary;
        made.losing = losing;
        std::lock_guard guard(kept.lock);
        kept.parts = std::move(made);
    }
    json chat = json::array();
    auto messages = w.audits().chat(appId);
    std::size_t first = messages.size() > shownChat ? messages.size() - shownChat : 0;
    for (std::size_t k = first; k < messages.size(); ++k)
        chat.push_back({{"role", messages[k].role}, {"text", messages[k].text}});
    json summaryJSON = {{"top10", summary.top10},
                        {"cells", summary.cells},
                        {"avgDemand", nz(summary.avgDemand)},
                        {"avgDifficulty", nz(summary.avgDifficulty)}};

    std::string text;
    text.reserve(rows.size() + 4096);
    auto field = [&](std::string_view key, const json& value) {
        text += text.empty() ? "{\"" : ",\"";
        text += key;
        text += "\":";
        text += JSON::string(value, false);
    };
    field("app", MCPServer::appJSON(board.app));
    field("chat", chat);
    // The keywords left out for being hidden: an agent tells a board whose
    // every keyword is hidden from one with none.
    field("hiddenKeywords", board.hiddenRows);
    text += ",\"keywords\":[";
    text += rows;
    std::string().swap(rows);
    text += ']';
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
    table["board_get"] = [facade, kept = std::make_shared<KeptParts>()](const Args& a) {
        return MCPServer::Answer::writtenObject(boardGet(facade(), a, *kept));
    };
}

}  // namespace stillbrook
