// The marks of the cells a reading just landed in, each dropped once its
// hold is over.
#include "quillmere/model/LandedCells.h"

#include <algorithm>
#include <set>
#include <utility>

namespace quillmere {

LandedCells::LandedCells() {
    // A coarse timer may fire early, and the hold is a promise to the eye.
    landedTimer_.setSingleShot(true);
    landedTimer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&landedTimer_, &QTimer::timeout, &landedTimer_,
                     [this] { publishLanded(landed_.cells()); });
}

void LandedCells::detect(const std::optional<stillbrook::Board>& board,
                         const std::vector<std::int64_t>* only) {
    if (!board) return;
    const auto now = std::chrono::steady_clock::now();
    auto signature = [](const stillbrook::CheckRecord& check) {
        return check.day + "|" + std::to_string(check.rank.value_or(-1)) + "|" + std::to_string(check.id);
    };
    LandedState::Cells cells = landed_.cells();
    if (only) {
        // The other rows are as they were: their readings and marks stand.
        const std::set<std::int64_t> ids(only->begin(), only->end());
        const bool first = lastSeenChecks_.empty();
        for (const auto& row : board->rows) {
            if (!ids.contains(row.keyword.id)) continue;
            for (const auto& [storefront, cell] : row.cells) {
                const CellRef ref{row.keyword.id, storefront};
                if (!cell.check) {
                    lastSeenChecks_.erase(ref);
                    continue;
                }
                std::string seen = signature(*cell.check);
                auto before = lastSeenChecks_.find(ref);
                if (!first && (before == lastSeenChecks_.end() || before->second != seen)) cells[ref] = now;
                lastSeenChecks_[ref] = std::move(seen);
            }
        }
        publishLanded(std::move(cells));
        return;
    }
    std::map<CellRef, std::string> seen;
    for (const auto& row : board->rows) {
        for (const auto& [storefront, cell] : row.cells) {
            if (!cell.check) continue;
            seen[CellRef{row.keyword.id, storefront}] = signature(*cell.check);
        }
    }
    // The first readings after a selection are what was there, not news.
    if (!lastSeenChecks_.empty()) {
        for (const auto& [cell, signature] : seen) {
            auto before = lastSeenChecks_.find(cell);
            if (before == lastSeenChecks_.end() || before->second != signature) cells[cell] = now;
        }
    }
    lastSeenChecks_ = std::move(seen);
    publishLanded(std::move(cells));
}

// Without a later apply the marks would stay: each is dropped once its hold
// is over, by one timer set for the oldest.
void LandedCells::publishLanded(LandedState::Cells cells) {
    const auto now = std::chrono::steady_clock::now();
    std::erase_if(cells, [&](const auto& entry) { return now - entry.second >= landedHold; });
    landed_.setCells(cells);
    if (cells.empty()) {
        landedTimer_.stop();
        return;
    }
    auto oldest = std::min_element(cells.begin(), cells.end(),
                                   [](const auto& a, const auto& b) { return a.second < b.second; });
    landedTimer_.start(std::chrono::ceil<std::chrono::milliseconds>(oldest->second + landedHold - now));
}

}  // namespace quillmere
