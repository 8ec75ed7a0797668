#pragma once
// What the board screen shows, worked out without drawing: which rows pass
// the search and the verdict filter and in which order, the summary, the
// groups of the grid, the hints of an empty board, the keyboard's moves, the
// copy text, the sort menu, the market heads, the keyword badges and menus,
// and the texts of the listing cells. Plain functions over the core's board
// value, so that tests run them without a display.
#include <QString>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "quillmere/model/Navigation.h"
#include "quillmere/theme/Text.h"
#include "stillbrook/board/Board.h"
#include "stillbrook/model/Job.h"

namespace quillmere {

// One field of the listing section in one market: the field's title and the
// market code.
struct ListingRef {
    std::string field;
    std::string storefront;
    bool operator==(const ListingRef&) const = default;
    auto operator<=>(const ListingRef&) const = default;
};

// Start-up presets for documentation images; absent in normal use.
struct BoardHooks {
    static std::optional<std::string> search;
    static std::optional<std::string> cursor;   // keyword label "|" market
    static std::optional<std::string> listing;  // field title "|" market
    // The two parts of a hook (leading "|" dropped, cut at the first "|",
    // the second part lower-cased); nothing unless both parts are non-empty.
    static std::optional<std::pair<std::string, std::string>> parts(const std::optional<std::string>& hook);
};

namespace RankWords {
// The wording of a reading without a rank, by the results the store showed.
std::string detail(const stillbrook::CheckRecord& reading, bool play);
}  // namespace RankWords

namespace BoardRules {

using Rows = std::vector<const stillbrook::BoardRow*>;

inline constexpr std::string_view suggestedSection = "suggested";
inline constexpr std::string_view firstRunKind = "firstrun";

// ---- Listing fields ----------------------------------------------------------
struct ListingField {
    const char* title;
    int limit;
    std::optional<std::string> stillbrook::ListingRow::*value;
};
// Name 30, Subtitle 30, Keyword field 100.
const std::vector<ListingField>& listingFields();
inline constexpr std::string_view keywordFieldTitle = "Keyword field";

// ---- Rows ----------------------------------------------------------------------
// The rows that pass the verdict filter and the search, in the sort's order.
Rows visibleRows(const stillbrook::Board& board, const std::string& search,
                 std::optional<stillbrook::Verdict> filter, const std::string& sort);
// Stable sort by the key; any unknown key sorts as "verdict".
void sortRows(Rows& rows, const std::string& sort);
// The verdict's place in the default order: push 0 ... dead 5, none 9.
int verdictRank(std::optional<stillbrook::Verdict> verdict);

// The grid's row groups and figures of one redraw.
struct GridRows {
    Rows suggested;
    Rows tracked;
    Rows ordered;  // suggested, then tracked
    stillbrook::Board::Summary summary;
    std::set<std::string> ownListMarkets;
    int trackedTotal = 0;
};
// `overview`, when given, is the board's own, made with it.
GridRows gridRows(const stillbrook::Board& board, const std::string& search,
                  std::optional<stillbrook::Verdict> filter, const std::string& sort,
                  const stillbrook::Board::Overview* overview = nullptr);

// "Top 10 in 3 of 40 checked cells" (numbers grouped for the locale), or
// "Not checked yet" / "Not checked on Google Play yet".
QString summaryLine(const stillbrook::Board::Summary& summary, bool play);
// "Avg demand 42 · difficulty —".
QString summaryAverages(const stillbrook::Board::Summary& summary);
QString summaryHelp(bool play);
// "Keywords · 12" or "Keywords · 5 of 12".
QString keywordsHeading(int shown, int total);
// "Keyword board, 1 keyword by 5 markets".
QString gridAccessibleName(std::size_t rows, std::size_t markets);
// The app has keywords: rows, or keywords hidden and so left out of them.
bool hasKeywords(const stillbrook::Board& board);
// The grid shows its content (not the empty hint): keywords, or a listing name.
bool showsGrid(const stillbrook::Board& board);

// ---- Empty board and no-rows line -----------------------------------------------
enum class HintAction { none, watchMap, tryAgain, findKeywords, showAll };
struct Hint {
    QString icon;
    QString title;  // empty for the no-rows line
    QString text;
    HintAction action = HintAction::none;
    bool progressArc = false;  // the no-rows line while the first run works
};
QString actionTitle(HintAction action);
QString actionIcon(HintAction action);
// The hint of a board without rows and listing names.
Hint emptyBoardHint(const stillbrook::Board& board, const std::optional<stillbrook::Job>& firstRun,
                    const std::optional<std::string>& problem, bool listingJob);
// The line that stands for the rows when none is visible.
Hint noRowsLine(const stillbrook::Board& board, const std::string& search,
                const std::optional<stillbrook::Job>& firstRun, const std::optional<std::string>& problem);

// ---- Keyboard and copy ----------------------------------------------------------
enum class GridKey { up, down, left, right, enter, escape };
struct KeyOutcome {
    bool handled = false;
    std::optional<CellRef> cursor;
    std::optional<CellRef> selected;
    bool selectionAnimated = false;
    std::optional<ListingRef> listing;
    std::optional<CellRef> scrollTo;
};
// The state after the key, given the state before it.
KeyOutcome handleKey(GridKey key, const Rows& rows, const std::vector<std::string>& markets,
                     const std::optional<CellRef>& cursor, const std::optional<CellRef>& selected,
                     const std::optional<ListingRef>& listing);
// The text Copy puts on the clipboard: the cell's phrase, else the label;
// nothing without a reference cell or its row.
std::optional<std::string> copyText(const Rows& rows, const std::optional<CellRef>& cursor,
                                    const std::optional<CellRef>& selected);
// The cursor a hook names: the first row with exactly that label.
std::optional<CellRef> hookCursor(const stillbrook::Board& board, const std::optional<std::string>& hook);
std::optional<ListingRef> hookListing(const std::optional<std::string>& hook);

// ---- Sort ------------------------------------------------------------------------
struct SortItem {
    std::string key;  // empty for a divider
    QString title;
    bool checked = false;
};
QString sortTitle(const std::string& sort);
std::vector<SortItem> sortItems(const std::string& sort, const stillbrook::Board* board);
// The key after a click on the market's head.
std::string headClick(const std::string& sort, const std::string& market);
// "Win" ... "Dead".
QString verdictTitle(stillbrook::Verdict verdict);
// The chips' and the filter menu's order: the declaration order.
const std::vector<stillbrook::Verdict>& verdictOrder();

// ---- Market heads ----------------------------------------------------------------
struct MarketHead {
    QString flag;
    QString code;      // upper case
    QString sizeLine;  // "Size 6.3 · no payments · 13% rev"
    bool amber = false;
    bool ownList = false;
    bool sorted = false;
    QString help;
    QString accessible;
};
MarketHead marketHead(const stillbrook::Board& board, const std::string& market, const std::string& sort,
                      bool ownList);

// ---- Keyword rows -------------------------------------------------------------------
struct Badge {
    QString text;
    bool listing = false;  // the listing badge (semibold)
    bool push = false;     // drawn in the push colour
};
// `hasListing` false (a brainstorm's board): no listing badge, since there
// is no listing for a phrase to be in.
std::vector<Badge> badges(const stillbrook::BoardRow& row, bool hasListing = true);
QString keywordTooltip(const stillbrook::BoardRow& row);
struct Totals {
    QString top10, demand, difficulty;
    bool top10Lit = false;
    QString top10Spoken, demandSpoken, difficultySpoken;
};
Totals totals(const stillbrook::BoardRow& row);

enum class MenuAction {
    showDetails,
    copyPhrase,
    checkNow,
    divider,
    copyLabel,
    localize,
    toggleHidden,
    toggleSection,
    remove
};
struct MenuEntry {
    MenuAction action;
    QString title;
};
std::vector<MenuEntry> keywordMenu(const stillbrook::BoardRow& row, const std::optional<std::string>& market,
                                   bool hasApp);

// ---- Listing section ---------------------------------------------------------------
// The text a listing cell shows: "Needs App Store Connect", "Not read",
// "Empty" or the value.
QString listingCellText(const std::optional<std::string>& value, bool keywordField);
// Wasted keyword-field characters of the locale, free room not counted.
std::optional<std::int64_t> waste(const stillbrook::Board& board, const std::optional<std::string>& locale);
QString wasteDetail(const stillbrook::Board& board, const std::optional<std::string>& locale);
QString listingHelp(const stillbrook::Board& board, const stillbrook::ListingRow& row,
                    const std::string& title, const std::optional<std::string>& value);
QString listingAccessible(const stillbrook::ListingRow& row, const ListingField& field);
// "Copied the subtitle for DE".
QString listingCopiedToast(const std::string& title, const std::string& storefront);
// One line per claim: "en-US: note".
QString claimsHelp(const stillbrook::ListingRow& row);
// The chips of the searched listings: (locale, lit) of claims not refuted.
std::vector<std::pair<QString, bool>> claimChips(const stillbrook::ListingRow& row);
QString flowChipsLabel(const std::vector<std::pair<QString, bool>>& items);

}  // namespace BoardRules

}  // namespace quillmere
