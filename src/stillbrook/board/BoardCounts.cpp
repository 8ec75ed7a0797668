// What a finished board tells without the database: its green cells, its
// counted readings, its summary and its Google Play view.
#include "stillbrook/board/Board.h"

#include <algorithm>

namespace stillbrook {

namespace {

// Fixed: the green glow does not follow the push threshold setting.
constexpr int greenDemand = 25;

const char* const playNote =
    "Demand and difficulty come from the App Store; on Google Play only a top-3 rank gets a verdict.";
const char* const playNotChecked =
    "Not checked on Google Play yet. Demand and difficulty come from the App Store; on Google Play only a "
    "top-3 rank gets a verdict.";

// The markets listed, sorted, each as often as listed.
std::vector<const std::string*> sortedMarkets(const std::vector<std::string>& markets) {
    std::vector<const std::string*> sorted;
    sorted.reserve(markets.size());
    for (const auto& market : markets) sorted.push_back(&market);
    std::sort(sorted.begin(), sorted.end(),
              [](const std::string* a, const std::string* b) { return *a < *b; });
    return sorted;
}

// Visits the counted reading of a visible row in each market of `sorted` (a
// market listed twice twice), in no particular order. The row's cells are
// walked beside the sorted list instead of looked up one by one: a 500 x 52
// board is 26,000 lookups otherwise, each a handful of text comparisons.
template <typename Visit>
void eachCounted(const BoardRow& row, const std::vector<const std::string*>& sorted, Visit&& visit) {
    if (row.keyword.hidden) return;
    auto cell = row.cells.begin();
    for (const std::string* market : sorted) {
        while (cell != row.cells.end() && cell->first < *market) ++cell;
        if (cell == row.cells.end()) break;
        if (cell->first != *market) continue;
        if (const CheckRecord* check = cell->second.countedCheck()) visit(*check);
    }
}

bool inTopTen(const CheckRecord* check) {
    return check && check->rank && *check->rank <= 10;
}

// The Google Play reading joins the App Store reading of the cell.
void takePlayReading(BoardCell& cell, const CheckRecord& play) {
    if (!cell.check) {
        cell.check = play;
    } else {
        CheckRecord& c = *cell.check;
        c.rank = play.rank;
        c.topApps = play.topApps;
        c.resultsSeen = play.resultsSeen;
        c.day = play.day;
        c.note = play.note;
    }
    // A reading without a reason of its own gets the note alone, never a
    // sentence that starts with a full stop.
    cell.check->reason =
        play.reason && !play.reason->empty() ? *play.reason + ". " + playNote : std::string(playNote);
    cell.check->verdict = play.rank && *play.rank <= 3 ? std::optional(Verdict::win) : std::nullopt;
}

void blank(CheckRecord& c) {
    c.rank.reset();
    c.resultsSeen = -1;
    c.topApps.clear();
    c.reason = playNotChecked;
    c.verdict.reset();
}

}  // namespace

bool BoardCell::isGreen() const {
    if (!check || !check->demand) return false;
    if (check->demandSource == DemandSource::none || check->demandSource == DemandSource::ratings)
        return false;
    if (*check->demand < greenDemand) return false;
    return check->verdict != Verdict::hard && check->verdict != Verdict::dead;
}

const CheckRecord* BoardCell::countedCheck() const {
    if (!phrase || !check || check->resultsSeen < 0) return nullptr;
    return &*check;
}

std::optional<Verdict> BoardVerdicts::best(const std::optional<Verdict>& a, const std::optional<Verdict>& b) {
    if (!a) return b;
    if (!b) return a;
    return priority(*b) < priority(*a) ? b : a;
}

Board::TopTen Board::topTen(const std::optional<std::vector<std::string>>& list) const {
    TopTen out;
    const auto sorted = sortedMarkets(list ? *list : markets);
    for (const auto& row : rows) {
        eachCounted(row, sorted, [&out](const CheckRecord& c) {
            ++out.checked;
            if (inTopTen(&c)) ++out.top10;
        });
    }
    return out;
}

Board::SummaryTally::SummaryTally(const std::vector<std::string>& markets)
    : sorted_(sortedMarkets(markets)) {}

void Board::SummaryTally::add(const BoardRow& row) {
    // One pass: the top-10 count is the same walk as topTen()'s over every market.
    eachCounted(row, sorted_, [this](const CheckRecord& c) {
        ++cells_;
        if (inTopTen(&c)) ++top10_;
        if (c.demand) demandSum_ += *c.demand, ++demandCount_;
        if (c.difficulty) difficultySum_ += *c.difficulty, ++difficultyCount_;
    });
}

Board::Summary Board::SummaryTally::result() const {
    Summary out;
    out.top10 = top10_;
    out.cells = cells_;
    if (demandCount_) out.avgDemand = int(demandSum_ / demandCount_);
    if (difficultyCount_) out.avgDifficulty = int(difficultySum_ / difficultyCount_);
    return out;
}

Board::Summary Board::summary() const {
    SummaryTally tally(markets);
    for (const auto& row : rows) tally.add(row);
    return tally.result();
}

Board::Overview Board::overview() const {
    return overviewReplacing({});
}

Board::Overview Board::overviewReplacing(const std::map<std::size_t, const BoardRow*>& replaced) const {
    Overview out;
    const std::set<std::string> shown(markets.begin(), markets.end());
    SummaryTally tally(markets);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        auto instead = replaced.find(i);
        const BoardRow& row = instead == replaced.end() ? rows[i] : *instead->second;
        tally.add(row);
        for (const auto& [market, cell] : row.cells) {
            if (cell.phrase || !cell.emptyReason || cell.emptyReason->rfind("Not tracked in", 0) != 0)
                continue;
            if (shown.count(market)) out.ownListMarkets.insert(market);
        }
    }
    out.summary = tally.result();
    return out;
}

Board::OverviewTally::OverviewTally(const Board& board)
    : markets_(board.markets), shown_(board.markets.begin(), board.markets.end()) {
    for (const auto& row : board.rows) add(row);
}

void Board::OverviewTally::count(const BoardRow& row, int sign) {
    // The walk of overviewReplacing, for one row.
    eachCounted(row, sortedMarkets(markets_), [&](const CheckRecord& c) {
        cells_ += sign;
        if (inTopTen(&c)) top10_ += sign;
        if (c.demand) demandSum_ += sign * std::int64_t(*c.demand), demandCount_ += sign;
        if (c.difficulty) difficultySum_ += sign * std::int64_t(*c.difficulty), difficultyCount_ += sign;
    });
    for (const auto& [market, cell] : row.cells) {
        if (cell.phrase || !cell.emptyReason || cell.emptyReason->rfind("Not tracked in", 0) != 0) continue;
        if (!shown_.count(market)) continue;
        if ((ownList_[market] += sign) == 0) ownList_.erase(market);
    }
}

Board::Overview Board::OverviewTally::overview() const {
    Overview out;
    out.summary.top10 = int(top10_);
    out.summary.cells = int(cells_);
    if (demandCount_) out.summary.avgDemand = int(demandSum_ / demandCount_);
    if (difficultyCount_) out.summary.avgDifficulty = int(difficultySum_ / difficultyCount_);
    for (const auto& [market, rows] : ownList_) out.ownListMarkets.insert(market);
    return out;
}

Board Board::playView(const std::map<std::int64_t, std::map<std::string, CheckRecord>>& play) const {
    Board view = *this;
    for (auto& row : view.rows) {
        auto readings = play.find(row.keyword.id);
        for (const auto& market : markets) {
            auto it = row.cells.find(market);
            if (it == row.cells.end()) continue;
            BoardCell& cell = it->second;
            const CheckRecord* reading = nullptr;
            if (readings != play.end()) {
                auto r = readings->second.find(market);
                if (r != readings->second.end()) reading = &r->second;
            }
            if (reading) {
                takePlayReading(cell, *reading);
            } else if (cell.check) {
                blank(*cell.check);
            }
            cell.previousRank.reset();
            cell.delta.reset();
            cell.entered = false;
            cell.sparkline.clear();
        }
        row.top10 = 0;
        row.bestVerdict.reset();
        for (const auto& [code, cell] : row.cells) {
            if (inTopTen(cell.countedCheck())) ++row.top10;
            if (cell.check) row.bestVerdict = BoardVerdicts::best(row.bestVerdict, cell.check->verdict);
        }
    }
    return view;
}

}  // namespace stillbrook
