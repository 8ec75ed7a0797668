#pragma once
// The board of one tracked app (keywords down, markets across) and the two
// lists shown beside it. Plain values, built on request and never stored.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "stillbrook/markets/StorefrontIndex.h"
#include "stillbrook/model/CheckRecord.h"
#include "stillbrook/model/Keyword.h"
#include "stillbrook/model/StoreApp.h"
#include "stillbrook/model/TrackedApp.h"
#include "stillbrook/scoring/Coverage.h"

namespace stillbrook {

struct BoardCell {
    std::string storefront;
    std::optional<std::string> phrase;
    std::optional<CheckRecord> check;
    std::optional<int> previousRank;
    std::optional<int> delta;  // previous minus current: positive is a climb
    bool entered = false;
    bool inListing = false;
    std::optional<std::string> wholeIn;
    std::optional<int> appleAds;
    std::optional<int> appleAdsAccount;
    std::optional<int> astro;
    std::optional<int> astroDifficulty;
    std::vector<std::optional<int>> sparkline;  // oldest first; absent = unranked
    std::optional<int> demandBelow;
    std::optional<std::string> emptyReason;

    bool operator==(const BoardCell&) const = default;

    // Worth the green glow: measured demand of 25 or more from a source other
    // than the ratings proxy, and a verdict that is neither hard nor dead.
    bool isGreen() const;
    // The reading that counts: a phrase, a check and resultsSeen of 0 or more
    // (the Google Play view marks a blanked reading with -1).
    const CheckRecord* countedCheck() const;

    nlohmann::json toJson() const;
    static std::optional<BoardCell> fromJson(const nlohmann::json& json);
};

struct BoardRow {
    Keyword keyword;
    std::map<std::string, BoardCell> cells;
    int top10 = 0;
    int tracked = 0;
    std::optional<int> avgDemand;
    std::optional<int> avgDifficulty;
    std::optional<Verdict> bestVerdict;

    std::int64_t id() const { return keyword.id; }
    bool operator==(const BoardRow&) const = default;

    nlohmann::json toJson() const;
    static std::optional<BoardRow> fromJson(const nlohmann::json& json);
};

struct ListingRow {
    std::string storefront;
    std::optional<std::string> locale;
    std::optional<std::string> name;
    std::optional<std::string> subtitle;
    std::optional<std::string> keywords;
    std::vector<IndexClaim> reads;

    bool operator==(const ListingRow&) const = default;

    nlohmann::json toJson() const;
    static std::optional<ListingRow> fromJson(const nlohmann::json& json);
};

struct Board {
    TrackedApp app;
    std::vector<std::string> markets;
    std::vector<ListingRow> listingRows;
    std::vector<BoardRow> rows;
    // How many of the app's keywords are hidden and so not among the rows (0
    // when the hidden ones were read too): a board whose every keyword is
    // hidden is not a board without keywords.
    int hiddenRows = 0;
    std::optional<std::string> lastChecked;
    std::vector<Coverage::Waste> waste;
    std::map<std::string, double> revenueShare;

    struct TopTen {
        int top10 = 0;
        int checked = 0;
        bool operator==(const TopTen&) const = default;
    };
    struct Summary {
        int top10 = 0;
        int cells = 0;
        std::optional<int> avgDemand;
        std::optional<int> avgDifficulty;
        bool operator==(const Summary&) const = default;
    };

    bool operator==(const Board&) const = default;

    // The summary gathered row by row, for a walk that sees each row once
    // (also rows handed on as they are built and never held together). The
    // markets given must outlive it.
    class SummaryTally {
    public:
        explicit SummaryTally(const std::vector<std::string>& markets);
        void add(const BoardRow& row);
        Summary result() const;

    private:
        std::vector<const std::string*> sorted_;
        int top10_ = 0, cells_ = 0;
        std::int64_t demandSum_ = 0, demandCount_ = 0, difficultySum_ = 0, difficultyCount_ = 0;
    };

    // Counted readings of visible keywords over the markets given (the
    // board's own when absent), taken literally: a code listed twice counts twice.
    TopTen topTen(const std::optional<std::vector<std::string>>& markets = std::nullopt) const;
    Summary summary() const;
    // What the board's head reads whatever rows a filter shows: the summary
    // over every row, and the board's markets where a phrase is not tracked
    // because the market has its own phrase list. One walk over the cells (a
    // 500 x 52 board has 26,000), so it is made with the board, off the GUI
    // thread.
    struct Overview {
        Summary summary;
        std::set<std::string> ownListMarkets;
        bool operator==(const Overview&) const = default;
    };
    Overview overview() const;
    // The overview's counts, kept beside a board so that rows replaced move
    // it by those rows alone (its overview is the board's overview()).
    class OverviewTally {
    public:
        OverviewTally() = default;
        explicit OverviewTally(const Board& board);
        // A row taken out of the counts, or into them.
        void remove(const BoardRow& row) { count(row, -1); }
        void add(const BoardRow& row) { count(row, 1); }
        Overview overview() const;
        bool operator==(const OverviewTally&) const = default;

    private:
        void count(const BoardRow& row, int sign);
        std::vector<std::string> markets_;
        std::set<std::string> shown_;
        std::int64_t top10_ = 0, cells_ = 0;
        std::int64_t demandSum_ = 0, demandCount_ = 0, difficultySum_ = 0, difficultyCount_ = 0;
        std::map<std::string, int> ownList_;
    };
    // The overview the board would have with some rows (by index) replaced,
    // without a copy of the board.
    Overview overviewReplacing(const std::map<std::size_t, const BoardRow*>& replaced) const;
    // The Google Play view: App Store demand and difficulty, Google Play ranks,
    // result lists and verdicts (only a top-3 rank is judged), no history.
    Board playView(const std::map<std::int64_t, std::map<std::string, CheckRecord>>& play) const;

    nlohmann::json toJson() const;
    static std::optional<Board> fromJson(const nlohmann::json& json);
};

struct Opportunity {
    std::int64_t keywordId = 0;
    std::string phrase;
    std::string storefront;
    std::optional<int> demand{};
    DemandSource demandSource = DemandSource::none;
    int difficulty = 0;
    int strongIncumbents = 0;
    double score = 0;
    std::string why{};

    std::string id() const { return std::to_string(keywordId) + "|" + storefront; }
    bool operator==(const Opportunity&) const = default;

    nlohmann::json toJson() const;
    static std::optional<Opportunity> fromJson(const nlohmann::json& json);
};

struct LosingTo {
    StoreApp app;
    int beatsUsOn = 0;
    std::vector<std::string> markets;
    std::vector<std::string> phrases;
    bool tracked = false;

    const std::string& id() const { return app.id; }
    bool operator==(const LosingTo&) const = default;

    nlohmann::json toJson() const;
    static std::optional<LosingTo> fromJson(const nlohmann::json& json);
};

namespace BoardVerdicts {
// The best of the verdicts by the board's priority (push, win, maybe, swap,
// hard, dead); absent when none is given.
std::optional<Verdict> best(const std::optional<Verdict>& a, const std::optional<Verdict>& b);
}  // namespace BoardVerdicts

}  // namespace stillbrook

template <>
struct std::hash<stillbrook::BoardCell> {
    std::size_t operator()(const stillbrook::BoardCell& value) const noexcept;
};
template <>
struct std::hash<stillbrook::BoardRow> {
    std::size_t operator()(const stillbrook::BoardRow& value) const noexcept;
};
template <>
struct std::hash<stillbrook::ListingRow> {
    std::size_t operator()(const stillbrook::ListingRow& value) const noexcept;
};
template <>
struct std::hash<stillbrook::Board> {
    std::size_t operator()(const stillbrook::Board& value) const noexcept;
};
template <>
struct std::hash<stillbrook::Opportunity> {
    std::size_t operator()(const stillbrook::Opportunity& value) const noexcept;
};
template <>
struct std::hash<stillbrook::LosingTo> {
    std::size_t operator()(const stillbrook::LosingTo& value) const noexcept;
};
