#pragma once
// Stand-ins the preview's tests and its benchmark share: a board whose one
// phrase ("habit tracker", App Store, United States) was last checked at a
// rank, and a store's order of other apps.
#include <string>
#include <vector>

#include "stillbrook/board/Board.h"
#include "stillbrook/model/StoreApp.h"

namespace previewstandin {

inline stillbrook::Board boardRankedAt(int rank, int resultsSeen) {
    stillbrook::Board board;
    stillbrook::BoardRow row;
    row.keyword.id = 1;
    stillbrook::BoardCell cell;
    cell.storefront = "us";
    cell.phrase = "habit tracker";
    stillbrook::CheckRecord check;
    check.keywordId = 1;
    check.rank = rank;
    check.resultsSeen = resultsSeen;
    cell.check = check;
    row.cells["us"] = cell;
    board.rows.push_back(row);
    return board;
}

// `count` apps with ids from "101", named `name` and their place.
inline std::vector<stillbrook::StoreApp> rivalOrder(int count, const std::string& name) {
    std::vector<stillbrook::StoreApp> out;
    for (int i = 1; i <= count; ++i) {
        stillbrook::StoreApp a;
        a.id = std::to_string(100 + i);
        a.name = name + " " + std::to_string(i);
        a.ratingCount = 1200 * i;
        a.rating = 4.4;
        out.push_back(a);
    }
    return out;
}

}  // namespace previewstandin
