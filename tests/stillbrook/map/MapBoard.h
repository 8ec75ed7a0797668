/*
 * Assembles a Board step by step: BoardMaker sets the app and its markets, row appends a keyword,
 * and cell puts a market's phrase and optional Reading on that row, with record turning the
 * Reading into a CheckRecord.
 */
#pragma once
// Small boards built by hand for the map's tests: rows of keywords with
// cells that hold a reading or not.
#include <optional>
#include <string>
#include <vector>

#include "stillbrook/board/Board.h"

namespace maptest {

using namespace stillbrook;

// Tests fill this by position, so the field order matters: Reading{50, 20} is demand 50 and
// difficulty 20.
struct Reading {
    std::optional<int> demand{};
    std::optional<int> difficulty{};
    std::optional<int> rank{};
    std::optional<Verdict> verdict{};
    std::string day = "2026-12-10";
    std::optional<std::string> reason{};
    int resultsSeen = 25;
};

inline CheckRecord record(std::int64_t keyword, const std::string& storefront, const Reading& r) {
    CheckRecord c;
    c.keywordId = keyword;
    c.storefront = storefront;
    c.day = r.day;
    c.demand = r.demand;
    c.difficulty = r.difficulty;
    c.rank = r.rank;
    c.verdict = r.verdict;
    c.reason = r.reason;
    c.resultsSeen = r.resultsSeen;
    return c;
}

struct BoardMaker {
    Board board;
    explicit BoardMaker(std::vector<std::string> markets, std::int64_t ratings = 1500) {
        board.app.id = 1;
        board.app.name = "Lumen";
        board.app.ratingCount = int(ratings);
        board.markets = std::move(markets);
    }
    // The reference points into board.rows, and adding another row may move them, so fill a row's
    // cells before calling row again.
    BoardRow& row(std::int64_t id, const std::string& label, bool hidden = false) {
        BoardRow r;
        r.keyword.id = id;
        r.keyword.label = label;
        r.keyword.hidden = hidden;
        board.rows.push_back(r);
        return board.rows.back();
    }
    static void cell(BoardRow& row, const std::string& market, std::optional<Reading> reading,
                     std::optional<std::string> phrase = std::nullopt) {
        BoardCell c;
        c.storefront = market;
        c.phrase = phrase ? phrase : std::optional<std::string>(row.keyword.label);
        // Without a reading the cell is still stored but its check stays unset.
        if (reading) c.check = record(row.keyword.id, market, *reading);
        row.cells[market] = c;
    }
};

}  // namespace maptest
