/*
 * Turns board data into the rows, texts and menus of the keyword grid and decides what its keys
 * do, without drawing or changing the board. visibleRows filters and sorts pointers into the
 * board's rows, gridRows splits them into suggested and tracked, and handleKey and copyText work
 * on such a list, so the board must outlive it and keep its rows in place. One string names the
 * sort throughout: a fixed word, or "rank:" followed by a market code. Sorting, the sort menu, its
 * title and the market heads must agree on that form.
 */
#include "quillmere/boardrules/BoardLogic.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <QLocale>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <memory>
#include <set>

#include "quillmere/theme/Fields.h"
#include "quillmere/theme/Text.h"
#include "stillbrook/markets/Markets.h"
#include "stillbrook/model/TextTools.h"

namespace quillmere {

// All three start unset, and parts() answers an unset hook with nullopt.
std::optional<std::string> BoardHooks::search;
std::optional<std::string> BoardHooks::cursor;
std::optional<std::string> BoardHooks::listing;

// Splits a hook at the first bar that follows its text, after dropping leading bars: "|habit
// app|US" gives "habit app" and "us". Only the second part is lowercased, as the first may be a
// label that must match exactly. Later bars stay in the second part.
std::optional<std::pair<std::string, std::string>> BoardHooks::parts(const std::optional<std::string>& hook) {
    if (!hook) return std::nullopt;
    std::string text = *hook;
    const auto start = text.find_first_not_of('|');
    // Text made of bars alone becomes empty here, finds no bar below and ends as nullopt.
    text = start == std::string::npos ? std::string() : text.substr(start);
    const auto bar = text.find('|');
    if (bar == std::string::npos) return std::nullopt;
    std::string first = text.substr(0, bar);
    std::string second = stillbrook::TextTools::asciiLower(text.substr(bar + 1));
    if (first.empty() || second.empty()) return std::nullopt;
    return std::pair{first, second};
}

// The count decides the wording, and the order of the tests matters: a negative count means no
// check was made, while zero means a check that found nothing. From 180 results on, the text
// speaks of the top 200; 179 still gives "Not in the 179 results Apple showed".
std::string RankWords::detail(const stillbrook::CheckRecord& reading, bool play) {
    const std::string store = play ? "Google Play" : "Apple";
    const int n = reading.resultsSeen;
    if (n < 0) return play ? "Not checked on Google Play yet" : "Not checked in this market yet";
    if (n == 0) return store + " showed no results";
    if (n >= 180) return "Not in the top 200";
    return "Not in the " + std::to_string(n) + " results " + store + " showed";
}

namespace BoardRules {

using stillbrook::Board;
using stillbrook::BoardRow;
using stillbrook::Verdict;

// Each entry holds a pointer to a ListingRow member, so one piece of code can read any of the
// three fields from a row. The order is part of the contract for callers that address a field by
// its index. The table is static, so references to it stay valid.
const std::vector<ListingField>& listingFields() {
    static const std::vector<ListingField> fields{
        {"Name", 30, &stillbrook::ListingRow::name},
        {"Subtitle", 30, &stillbrook::ListingRow::subtitle},
        {"Keyword field", 100, &stillbrook::ListingRow::keywords},
    };
    return fields;
}

namespace {

// True when at least one market's check has this verdict. Cells without a check are passed over,
// so an unchecked row matches no verdict.
bool hasVerdict(const BoardRow& row, Verdict verdict) {
    return std::any_of(row.cells.begin(), row.cells.end(), [verdict](const auto& entry) {
        const auto& check = entry.second.check;
        return check && check->verdict == verdict;
    });
}

// Expects a query that visibleRows has already trimmed and normalised; a raw one could miss, since
// label and phrases are normalised before the search. A hit in one market's local phrase is
// enough, even when the label differs.
bool matches(const BoardRow& row, const std::string& query) {
    if (query.empty()) return true;
    if (stillbrook::TextTools::norm(row.keyword.label).find(query) != std::string::npos) return true;
    return std::any_of(row.cells.begin(), row.cells.end(), [&query](const auto& entry) {
        const auto& phrase = entry.second.phrase;
        return phrase && stillbrook::TextTools::norm(*phrase).find(query) != std::string::npos;
    });
}

// Null covers both a market without a cell and a cell without a check. Otherwise the pointer leads
// into the row itself and is good only while that row's cells stay unchanged.
const stillbrook::CheckRecord* reading(const BoardRow& row, const std::string& market) {
    auto it = row.cells.find(market);
    if (it == row.cells.end() || !it->second.check) return nullptr;
    return &*it->second.check;
}

// The user's locale's collation at its default strength.
const icu::Collator* collator() {
    // Made on first use and kept for the whole run, so a later change of ICU's default locale does
    // not alter the order.
    static const std::unique_ptr<icu::Collator> made = [] {
        UErrorCode status = U_ZERO_ERROR;
        // The "C" locale names no language: its collation is the root one,
        // not the code-point order ICU gives the POSIX variant.
        icu::Locale locale = icu::Locale::getDefault();
        if (std::string(locale.getVariant()) == "POSIX" || std::string(locale.getLanguage()).empty())
            locale = icu::Locale::getRoot();
        std::unique_ptr<icu::Collator> c(icu::Collator::createInstance(locale, status));
        // A failed creation leaves null, which nameBefore takes as the sign to compare plainly.
        if (U_FAILURE(status)) c.reset();
        return c;
    }();
    return made.get();
}

// Compares by the rules of the user's language, and falls back to byte order when there is no
// collator or the comparison reports an error. In byte order "Zoo" comes before "apple".
bool nameBefore(const std::string& a, const std::string& b) {
    if (const icu::Collator* c = collator()) {
        UErrorCode status = U_ZERO_ERROR;
        auto order = c->compareUTF8(a, b, status);
        if (U_SUCCESS(status)) return order == UCOL_LESS;
    }
    return a < b;
}

}  // namespace

// Lower ranks sort first. A row without a verdict gets 9 in place of a priority.
int verdictRank(std::optional<Verdict> verdict) {
    return verdict ? stillbrook::priority(*verdict) : 9;
}

// The sort is stable, so rows that tie keep the order they came in, which from visibleRows is the
// board's own. A key that no branch knows, "verdict" among them, gets the verdict order at the
// end.
void sortRows(Rows& rows, const std::string& sort) {
    auto by = [&rows](auto before) { std::stable_sort(rows.begin(), rows.end(), before); };
    if (sort.rfind("rank:", 0) == 0) {
        // Skips the five characters of "rank:", so "rank:us" leaves "us".
        const std::string market = sort.substr(5);
        // A market with no check or no rank counts as 999, which puts it behind the found ranks.
        auto rank = [&market](const BoardRow* row) {
            const auto* r = reading(*row, market);
            return r && r->rank ? *r->rank : 999;
        };
        // Breaks ties in rank, the larger demand first: two rows at rank 4 with demand 30 and 55
        // come out as 55, then 30. Unranked rows all tie at 999, so demand orders them too, with
        // unmeasured ones (-1) last.
        auto demand = [&market](const BoardRow* row) {
            const auto* r = reading(*row, market);
            return r && r->demand ? *r->demand : -1;
        };
        by([&](const BoardRow* a, const BoardRow* b) {
            const int ra = rank(a), rb = rank(b);
            if (ra != rb) return ra < rb;
            return demand(a) > demand(b);
        });
    } else if (sort == "demand") {
        by([](const BoardRow* a, const BoardRow* b) {
            // Demand sorts downwards, so a missing average must be lower than real ones to end up
            // last.
            return a->avgDemand.value_or(-1) > b->avgDemand.value_or(-1);
        });
    } else if (sort == "difficulty") {
        by([](const BoardRow* a, const BoardRow* b) {
            // Difficulty sorts upwards, so here a missing average must be high to end up last.
            return a->avgDifficulty.value_or(999) < b->avgDifficulty.value_or(999);
        });
    } else if (sort == "top10") {
        by([](const BoardRow* a, const BoardRow* b) { return a->top10 > b->top10; });
    } else if (sort == "name") {
        by([](const BoardRow* a, const BoardRow* b) {
            return nameBefore(a->keyword.label, b->keyword.label);
        });
    } else {
        by([](const BoardRow* a, const BoardRow* b) {
            // The section outweighs the verdict: a listing keyword with the worst verdict still
            // stands above an idea with the best one.
            const int la = a->keyword.section == "listing" ? 0 : 1;
            const int lb = b->keyword.section == "listing" ? 0 : 1;
            if (la != lb) return la < lb;
            return verdictRank(a->bestVerdict) < verdictRank(b->bestVerdict);
        });
    }
}

// A row must pass both the filter and the search. The filter looks at the verdict of every market,
// not at the row's best one, so a row can show under several filters. The result points into the
// board's rows, so a temporary board must not be passed.
Rows visibleRows(const Board& board, const std::string& search, std::optional<Verdict> filter,
                 const std::string& sort) {
    // Blanks go first, so a search of spaces alone becomes an empty query and matches every row.
    const std::string query = stillbrook::TextTools::norm(stillbrook::TextTools::trimBlanks(search));
    Rows rows;
    for (const auto& row : board.rows) {
        if (filter && !hasVerdict(row, *filter)) continue;
        if (!matches(row, query)) continue;
        rows.push_back(&row);
    }
    sortRows(rows, sort);
    return rows;
}

GridRows gridRows(const Board& board, const std::string& search, std::optional<Verdict> filter,
                  const std::string& sort, const Board::Overview* overview) {
    GridRows out;
    // Splitting after the sort keeps the chosen order inside both groups.
    for (const BoardRow* row : visibleRows(board, search, filter, sort))
        (row->keyword.section == suggestedSection ? out.suggested : out.tracked).push_back(row);
    // The suggested rows come first here whatever the sort, and the tracked ones follow. Code that
    // needs both groups as one list must use this order rather than sort again.
    out.ordered = out.suggested;
    out.ordered.insert(out.ordered.end(), out.tracked.begin(), out.tracked.end());
    // A caller that already holds the overview passes it in, which saves working it out again. It
    // describes the whole board, so search and filter do not change the summary.
    const Board::Overview whole = overview ? *overview : board.overview();
    out.summary = whole.summary;
    out.ownListMarkets = whole.ownListMarkets;
    // Counts over the whole board, not over the visible rows, so a heading can set the shown
    // number against it. Suggested phrases are left out until they change section.
    out.trackedTotal = int(std::count_if(board.rows.begin(), board.rows.end(), [](const BoardRow& row) {
        return row.keyword.section != suggestedSection;
    }));
    return out;
}

// The numbers follow the user's locale, so a count of 1234 may show a group separator.
QString summaryLine(const Board::Summary& summary, bool play) {
    if (summary.cells <= 0)
        return play ? QStringLiteral("Not checked on Google Play yet") : QStringLiteral("Not checked yet");
    QLocale locale;
    return QStringLiteral("Top 10 in %1 of %2 checked cells")
        .arg(locale.toString(summary.top10), locale.toString(summary.cells));
}

// An average that was not measured shows as a dash, which keeps it apart from a real 0.
QString summaryAverages(const Board::Summary& summary) {
    auto figure = [](std::optional<int> v) { return v ? QString::number(*v) : QStringLiteral("—"); };
    return QStringLiteral("Avg demand %1 · difficulty %2")
        .arg(figure(summary.avgDemand), figure(summary.avgDifficulty));
}

QString summaryHelp(bool play) {
    return play ? QStringLiteral(
                      "Google Play cells checked so far. Demand and difficulty come from the App Store.")
                : QStringLiteral("Cells checked so far, across every market");
}

// With 12 of 12 shown it reads "Keywords · 12"; with a search that leaves 3 it reads "Keywords · 3
// of 12".
QString keywordsHeading(int shown, int total) {
    if (shown == total) return QStringLiteral("Keywords · %1").arg(total);
    return QStringLiteral("Keywords · %1 of %2").arg(shown).arg(total);
}

QString gridAccessibleName(std::size_t rows, std::size_t markets) {
    return QStringLiteral("Keyword board, ") + qs(stillbrook::counted(std::int64_t(rows), "keyword")) +
           QStringLiteral(" by ") + qs(stillbrook::counted(std::int64_t(markets), "market"));
}

// Rows kept off the board by hiding still count. Without that, a board whose keywords are all
// hidden would look like a new one and be offered a first run.
bool hasKeywords(const Board& board) {
    return !board.rows.empty() || board.hiddenRows > 0;
}

// Without keywords the grid still shows once one market's listing name has been read. An empty
// name counts as read; only an unset one does not.
bool showsGrid(const Board& board) {
    if (hasKeywords(board)) return true;
    return std::any_of(board.listingRows.begin(), board.listingRows.end(),
                       [](const stillbrook::ListingRow& row) { return row.name.has_value(); });
}

// There is no default case, so a compiler that warns about unhandled enum values can point here
// when an action is added. The action none gives an empty title.
QString actionTitle(HintAction action) {
    switch (action) {
        case HintAction::watchMap:
            return QStringLiteral("Watch on the Map");
        case HintAction::tryAgain:
            return QStringLiteral("Try again");
        case HintAction::findKeywords:
            return QStringLiteral("Find keywords");
        case HintAction::showAll:
            return QStringLiteral("Show all");
        case HintAction::none:
            break;
    }
    return {};
}

// Show all has a title but no icon, so an empty result here does not mean there is no action.
QString actionIcon(HintAction action) {
    switch (action) {
        case HintAction::watchMap:
            return QStringLiteral("scope");
        case HintAction::tryAgain:
            return QStringLiteral("arrow.clockwise");
        case HintAction::findKeywords:
            return QStringLiteral("wand.and.stars");
        case HintAction::showAll:
        case HintAction::none:
            break;
    }
    return {};
}

// The cases are tried in order of urgency and the first that holds wins: a running first run, then
// a problem, then a listing job. A problem left from before is thus not shown while a new run is
// at work.
Hint emptyBoardHint(const Board& board, const std::optional<stillbrook::Job>& firstRun,
                    const std::optional<std::string>& problem, bool listingJob) {
    if (firstRun) {
        // The job's message is followed by a full stop and a second sentence, so it must come
        // without a stop of its own.
        const QString message =
            firstRun->message ? qs(*firstRun->message) : QStringLiteral("Reading your listing");
        return {
            QStringLiteral("arrow.down.circle"), QStringLiteral("Reading your listing"),
            message + QStringLiteral(". Starter phrases come next and land on the Map as they are checked."),
            HintAction::watchMap};
    }
    if (problem)
        return {QStringLiteral("exclamationmark.circle"), QStringLiteral("No keywords yet"), qs(*problem),
                HintAction::tryAgain};
    if (listingJob)
        return {QStringLiteral("arrow.down.circle"), QStringLiteral("Reading the listing"),
                QStringLiteral("Name, subtitle and ratings in every market. Keywords come next."),
                HintAction::none};
    // A brainstorm has no listing to start from; its ideas come from More ideas.
    if (board.app.kind == stillbrook::AppKind::brainstorm)
        return {QStringLiteral("text.magnifyingglass"), QStringLiteral("No keywords yet"),
                QStringLiteral(
                    "Type a phrase people search for in the field above, or press More ideas to have the "
                    "AI suggest phrases on this topic."),
                HintAction::none};
    // Reached when nothing runs, nothing failed and the app is not a brainstorm, so there is a
    // listing to find phrases from.
    return {QStringLiteral("text.magnifyingglass"), QStringLiteral("No keywords yet"),
            QStringLiteral(
                "Type a phrase people search for in the field above, or find starter phrases from your "
                "listing and Apple's suggestions."),
            HintAction::findKeywords};
}

// The one-line counterpart of emptyBoardHint, for a grid that is shown but has no rows. Existing
// keywords are tested first, because then the search, the filter or hiding is what empties the
// grid, and a running job or a problem would not explain it.
Hint noRowsLine(const Board& board, const std::string& search, const std::optional<stillbrook::Job>& firstRun,
                const std::optional<std::string>& problem) {
    Hint line;
    // Keywords all hidden by the switch are still keywords: the line says no
    // row shows, and offers no first run beside them.
    if (hasKeywords(board)) {
        // When a search and a verdict filter are both set, the text below names the search.
        line.action = HintAction::showAll;
        // The typed text as it stands, in curly quotes, without a full stop.
        line.text = search.empty()
                        ? QStringLiteral("No keyword has this verdict in any market.")
                        : QStringLiteral("No keyword matches “") + qs(search) + QStringLiteral("”");
    } else if (firstRun) {
        // Only this case turns the progress arc on, since it is the only one where work is known
        // to be under way.
        line.progressArc = true;
        line.text = (firstRun->message ? qs(*firstRun->message) : QStringLiteral("Finding starter phrases")) +
                    QStringLiteral(". They appear here and on the Map as they are checked.");
        line.action = HintAction::watchMap;
    } else if (problem) {
        line.text = qs(*problem);
        line.action = HintAction::tryAgain;
    } else {
        const bool brainstorm = board.app.kind == stillbrook::AppKind::brainstorm;
        line.text = brainstorm
                        ? QStringLiteral("No keywords yet. Type one in the field above, or press More ideas.")
                        : QStringLiteral(
                              "No keywords yet. Type one in the field above, or find starter phrases "
                              "from your listing.");
        line.action = brainstorm ? HintAction::none : HintAction::findKeywords;
    }
    return line;
}

// Works out the state after a key and returns it; the caller applies it. Cursor, selection and
// open listing go in as they are and come back changed or unchanged, and handled tells whether the
// key was used, so an unused one can go elsewhere.
KeyOutcome handleKey(GridKey key, const Rows& rows, const std::vector<std::string>& markets,
                     const std::optional<CellRef>& cursor, const std::optional<CellRef>& selected,
                     const std::optional<ListingRef>& listing) {
    // Starts from the current state with nothing handled, so each early return below leaves the
    // unmentioned parts as they were.
    KeyOutcome out{false, cursor, selected, false, listing, std::nullopt};
    // Each press undoes one layer: first the selection, then the open listing, then the cursor.
    // With all three set it takes three presses, and a fourth is reported as not handled.
    if (key == GridKey::escape) {
        if (selected) {
            out.selected.reset();
            out.selectionAnimated = true;
        } else if (listing) {
            out.listing.reset();
        } else if (cursor) {
            out.cursor.reset();
        } else {
            return out;
        }
        out.handled = true;
        return out;
    }
    if (key == GridKey::enter) {
        // Enter opens the cell under the cursor, so without a cursor there is nothing to open.
        if (!cursor) return out;
        out.selected = cursor;
        out.selectionAnimated = true;
        out.handled = true;
        return out;
    }
    // Must come before the indexing below, which needs at least one row and one market. Escape and
    // Enter are dealt with earlier and so still work on an empty grid.
    if (rows.empty() || markets.empty()) return out;
    // Without a cursor, or with one whose row or market is no longer shown, an arrow key lands on
    // the first cell and does not move on from it.
    std::size_t r = 0, c = 0;
    bool found = false;
    if (cursor) {
        auto row = std::find_if(rows.begin(), rows.end(),
                                [&](const BoardRow* each) { return each->keyword.id == cursor->keywordId; });
        auto market = std::find(markets.begin(), markets.end(), cursor->storefront);
        if (row != rows.end() && market != markets.end()) {
            found = true;
            r = std::size_t(row - rows.begin());
            c = std::size_t(market - markets.begin());
        }
    }
    if (found) {
        switch (key) {
            case GridKey::up:
                // The index is unsigned, so subtracting at 0 would wrap round to a huge number. At
                // an edge the cursor stays where it is and the key still counts as handled.
                r = r > 0 ? r - 1 : 0;
                break;
            case GridKey::down:
                // With three rows, Down on index 2 gives min(3, 2), which stays at 2.
                r = std::min(r + 1, rows.size() - 1);
                break;
            case GridKey::left:
                c = c > 0 ? c - 1 : 0;
                break;
            case GridKey::right:
                c = std::min(c + 1, markets.size() - 1);
                break;
            default:
                break;
        }
    }
    out.cursor = CellRef{rows[r]->keyword.id, markets[c]};
    // An existing selection follows the cursor, without the animation that Enter asks for. Arrows
    // alone never open one.
    if (selected) out.selected = out.cursor;
    out.scrollTo = out.cursor;
    out.handled = true;
    return out;
}

// Copies the phrase used in the cell's market, or the keyword's label when that market has none.
// Nullopt means there is nothing to copy.
std::optional<std::string> copyText(const Rows& rows, const std::optional<CellRef>& cursor,
                                    const std::optional<CellRef>& selected) {
    // The cursor goes before the selection. If its row is not among the shown ones the result is
    // nullopt; the selection is not tried instead.
    const std::optional<CellRef>& ref = cursor ? cursor : selected;
    if (!ref) return std::nullopt;
    auto row = std::find_if(rows.begin(), rows.end(),
                            [&](const BoardRow* each) { return each->keyword.id == ref->keywordId; });
    if (row == rows.end()) return std::nullopt;
    auto cell = (*row)->cells.find(ref->storefront);
    if (cell != (*row)->cells.end() && cell->second.phrase) return *cell->second.phrase;
    return (*row)->keyword.label;
}

// Finds the first row whose label equals the first part exactly, case included. The market is not
// looked up, so the cell may name one the board lacks; handleKey then starts from the first cell
// at the next arrow key.
std::optional<CellRef> hookCursor(const Board& board, const std::optional<std::string>& hook) {
    auto parts = BoardHooks::parts(hook);
    if (!parts) return std::nullopt;
    for (const auto& row : board.rows)
        if (row.keyword.label == parts->first) return CellRef{row.keyword.id, parts->second};
    return std::nullopt;
}

// Only the form is checked: both parts must be there, but whether such a listing exists is left to
// the caller.
std::optional<ListingRef> hookListing(const std::optional<std::string>& hook) {
    auto parts = BoardHooks::parts(hook);
    if (!parts) return std::nullopt;
    return ListingRef{parts->first, parts->second};
}

namespace {

// key is the sort string, item the wording in the menu and title the shorter wording for the
// current sort.
struct FixedSort {
    const char* key;
    const char* item;
    const char* title;
};
// The keys must match the strings sortRows compares with, and the order is the menu's. "verdict"
// has no branch of its own there and relies on the last one.
constexpr FixedSort fixedSorts[] = {
    {"verdict", "Verdict, listing first", "Verdict"},
    {"demand", "Demand, highest first", "Demand"},
    {"difficulty", "Difficulty, easiest first", "Easiest"},
    {"top10", "Top 10 count", "Top 10"},
    {"name", "Name, A to Z", "Name"},
};

}  // namespace

// "rank:us" reads "Rank in US". An unknown key reads "Sort", while sortRows would use the verdict
// order for it.
QString sortTitle(const std::string& sort) {
    if (sort.rfind("rank:", 0) == 0) return QStringLiteral("Rank in ") + qs(sort.substr(5)).toUpper();
    for (const auto& fixed : fixedSorts)
        if (sort == fixed.key) return QString::fromUtf8(fixed.title);
    return QStringLiteral("Sort");
}

// Lists the fixed sorts, then one rank sort for each market of the board. Without a board there
// are no markets, so the list ends after the fixed ones.
std::vector<SortItem> sortItems(const std::string& sort, const Board* board) {
    std::vector<SortItem> items;
    for (const auto& fixed : fixedSorts)
        items.push_back({fixed.key, QString::fromUtf8(fixed.item), sort == fixed.key});
    if (!board) return items;
    // An entry with an empty key and text parts the fixed sorts from the markets; a caller must
    // not take its key as a sort.
    items.push_back({{}, {}, false});
    for (const auto& market : board->markets) {
        const auto* front = stillbrook::Markets::find(market);
        // Built the same way as in headClick and marketHead, so the check mark and the sorted head
        // agree.
        items.push_back({"rank:" + market,
                         QStringLiteral("Rank in ") + (front ? qs(front->name) : qs(market).toUpper()),
                         sort == "rank:" + market});
    }
    return items;
}

// A click on the head that is already sorted goes back to "verdict", not to whatever sort was in
// use before.
std::string headClick(const std::string& sort, const std::string& market) {
    return sort == "rank:" + market ? std::string("verdict") : "rank:" + market;
}

QString verdictTitle(Verdict verdict) {
    QString raw = qs(std::string(stillbrook::toRaw(verdict)));
    return raw.left(1).toUpper() + raw.mid(1);
}

const std::vector<Verdict>& verdictOrder() {
    static const std::vector<Verdict> order{Verdict::win,  Verdict::push, Verdict::maybe,
                                            Verdict::hard, Verdict::swap, Verdict::dead};
    return order;
}

// A market the catalogue does not know still gets a head: no flag, its code in place of the name,
// and size 0.0. Each use of front below is guarded for that reason.
MarketHead marketHead(const Board& board, const std::string& market, const std::string& sort, bool ownList) {
    MarketHead head;
    const auto* front = stillbrook::Markets::find(market);
    head.flag = front ? qs(front->flag()) : QString();
    head.code = qs(market).toUpper();
    head.sorted = sort == "rank:" + market;
    head.ownList = ownList;
    const double score = front ? front->sizeScore() : 0.0;
    head.sizeLine = QStringLiteral("Size ") + QString::number(score, 'f', 1);
    if (front && !front->paymentsWork) {
        head.sizeLine += QStringLiteral(" · no payments");
        // Amber marks a market where payments do not work. An unknown market is not marked, as
        // nothing is known about its payments.
        head.amber = true;
    }
    // The share is a fraction, rounded to whole percent: 0.237 shows as 24% rev. A market without
    // an entry gets no figure, rather than 0%.
    if (auto share = board.revenueShare.find(market); share != board.revenueShare.end())
        head.sizeLine +=
            QStringLiteral(" · %1% rev").arg(static_cast<long long>(std::round(share->second * 100)));
    QStringList help{front ? qs(front->name) : qs(market).toUpper()};
    if (ownList)
        help << (front ? qs(front->name) : qs(market)) +
                    QStringLiteral(
                        " tracks its own phrase list. Shared keywords are not checked there; give one a "
                        "local phrase in the inspector to track it.");
    if (front && front->paymentsNote) help << qs(*front->paymentsNote);
    help << (head.sorted ? QStringLiteral("Sorted by rank here. Click again to undo.")
                         : QStringLiteral("Click to sort by rank here."));
    // One reason per line: name, own list, payment note, and last what a click does.
    head.help = help.join('\n');
    head.accessible =
        (front ? qs(front->name) : qs(market)) + QStringLiteral(", size ") + QString::number(score, 'f', 1) +
        (ownList ? QStringLiteral(", own phrase list") : QString()) + QStringLiteral(". Sort by rank");
    return head;
}

namespace {

// Chooses the wording by how many cells are found in the listing. With 5 tracked markets, 3 hits
// give "In your listing in 3 of 5" and 5 hits give "In your listing".
void listingBadge(const BoardRow& row, std::vector<Badge>& out) {
    const int inListing = int(std::count_if(row.cells.begin(), row.cells.end(),
                                            [](const auto& entry) { return entry.second.inListing; }));
    // Zero is tested first, so a row with no tracked markets does not pass as fully listed because
    // 0 equals 0. A keyword filed under the listing section then gets the neutral "Listing"
    // instead of a denial.
    if (inListing == 0) {
        out.push_back({row.keyword.section == "listing" ? QStringLiteral("Listing")
                                                        : QStringLiteral("Not in your listing"),
                       true, false});
    } else if (inListing == row.tracked) {
        out.push_back({QStringLiteral("In your listing"), true, true});
    } else {
        out.push_back(
            {QStringLiteral("In your listing in %1 of %2").arg(inListing).arg(row.tracked), true, true});
    }
}

}  // namespace

// Without a listing to compare with, "Not in your listing" would mislead, so that badge is left
// out. The others depend on the keyword alone.
std::vector<Badge> badges(const BoardRow& row, bool hasListing) {
    std::vector<Badge> out;
    if (hasListing) listingBadge(row, out);
    if (row.keyword.scope == "english") out.push_back({QStringLiteral("English only")});
    if (row.keyword.scope == "local") out.push_back({QStringLiteral("Local")});
    if (row.keyword.hidden) out.push_back({QStringLiteral("Hidden")});
    return out;
}

QString keywordTooltip(const BoardRow& row) {
    QString tip = qs(row.keyword.label);
    if (row.keyword.why) tip += '\n' + qs(*row.keyword.why);
    return tip;
}

// Pairs each short figure with a spoken one, because "?" or a dash tells a screen reader user
// little. A missing demand shows as "?", a missing difficulty as a dash, and both are spoken as
// "not measured".
Totals totals(const BoardRow& row) {
    Totals t;
    t.top10 = QStringLiteral("%1/%2").arg(row.top10).arg(row.tracked);
    // One market in the top 10 is enough to light the figure.
    t.top10Lit = row.top10 >= 1;
    t.top10Spoken = QStringLiteral("Top 10 in %1 of %2 markets").arg(row.top10).arg(row.tracked);
    t.demand = row.avgDemand ? QString::number(*row.avgDemand) : QStringLiteral("?");
    t.demandSpoken = QStringLiteral("Average demand ") +
                     (row.avgDemand ? QString::number(*row.avgDemand) : QStringLiteral("not measured"));
    t.difficulty = row.avgDifficulty ? QString::number(*row.avgDifficulty) : QStringLiteral("—");
    t.difficultySpoken =
        QStringLiteral("Average difficulty ") +
        (row.avgDifficulty ? QString::number(*row.avgDifficulty) : QStringLiteral("not measured"));
    return t;
}

// A market means the menu belongs to one cell and begins with that cell's actions; without one it
// belongs to the keyword and offers its label to copy. The entries after that are the same in both
// cases.
std::vector<MenuEntry> keywordMenu(const BoardRow& row, const std::optional<std::string>& market,
                                   bool hasApp) {
    std::vector<MenuEntry> menu;
    if (market) {
        menu.push_back({MenuAction::showDetails, QStringLiteral("Show details")});
        auto cell = row.cells.find(*market);
        // Tests the cell before its phrase, so the phrase is read below only when both exist.
        const bool phrase = cell != row.cells.end() && cell->second.phrase;
        if (phrase) {
            menu.push_back({MenuAction::copyPhrase,
                            QStringLiteral("Copy “") + qs(*cell->second.phrase) + QStringLiteral("”")});
            // A market without a phrase has nothing to check.
            if (hasApp)
                menu.push_back({MenuAction::checkNow,
                                QStringLiteral("Check ") + qs(*market).toUpper() + QStringLiteral(" now")});
        }
        menu.push_back({MenuAction::divider, {}});
    } else {
        menu.push_back(
            {MenuAction::copyLabel, QStringLiteral("Copy “") + qs(row.keyword.label) + QStringLiteral("”")});
    }
    menu.push_back({MenuAction::localize, QStringLiteral("Localize to missing markets")});
    // The title names what the click will do, not the present state: a hidden keyword offers "Show
    // keyword". The section entry below works the same way.
    menu.push_back({MenuAction::toggleHidden,
                    row.keyword.hidden ? QStringLiteral("Show keyword") : QStringLiteral("Hide keyword")});
    menu.push_back({MenuAction::toggleSection, row.keyword.section == "listing"
                                                   ? QStringLiteral("Mark as idea")
                                                   : QStringLiteral("Mark as listing")});
    // Sets the removal apart from the entries that can be switched back.
    menu.push_back({MenuAction::divider, {}});
    menu.push_back({MenuAction::remove, QStringLiteral("Remove keyword")});
    return menu;
}

// Unset and empty are different answers: unset was never read, empty was read and holds nothing.
// For the keyword field the unset text names the connection it needs.
QString listingCellText(const std::optional<std::string>& value, bool keywordField) {
    if (!value) return keywordField ? QStringLiteral("Needs App Store Connect") : QStringLiteral("Not read");
    if (value->empty()) return QStringLiteral("Empty");
    return qs(*value);
}

// Adds up the wasted characters of one locale. Nullopt means no locale or no entry that counts,
// which is not the same as a sum of 0.
std::optional<std::int64_t> waste(const Board& board, const std::optional<std::string>& locale) {
    if (!locale) return std::nullopt;
    std::optional<std::int64_t> sum;
    for (const auto& entry : board.waste) {
        // Unused characters are left out of the sum: entries of 12 and 5 beside 20 unused give 17.
        if (entry.locale != *locale || entry.kind == "Unused keyword characters") continue;
        sum = sum.value_or(0) + entry.chars;
    }
    return sum;
}

// Unlike the sum in waste, this lists the unused characters too, so its lines can name more than
// the figure covers.
QString wasteDetail(const Board& board, const std::optional<std::string>& locale) {
    if (!locale) return {};
    QStringList lines;
    for (const auto& entry : board.waste)
        if (entry.locale == *locale) lines << qs(entry.kind) + QStringLiteral(": ") + qs(entry.detail);
    return lines.join('\n');
}

// Gives the full value first, then the locale's language. Only the keyword field adds more: how to
// read it when it is unset, and the details of its waste.
QString listingHelp(const Board& board, const stillbrook::ListingRow& row, const std::string& title,
                    const std::optional<std::string>& value) {
    QStringList lines;
    if (value && !value->empty()) lines << qs(*value);
    if (row.locale) lines << qs(stillbrook::Locales::languageName(*row.locale));
    if (title == keywordFieldTitle) {
        if (!value)
            lines << QStringLiteral(
                "Apple keeps the keyword field private. Connect App Store Connect in Settings to read it.");
        QString detail = wasteDetail(board, row.locale);
        if (!detail.isEmpty()) lines << detail;
    }
    return lines.join('\n');
}

// Reads the field through its member pointer, so one function serves all three. An unread value
// gets no count; a name counted as 24 ends in ", 24 of 30 characters".
QString listingAccessible(const stillbrook::ListingRow& row, const ListingField& field) {
    const auto& value = row.*(field.value);
    const auto* front = stillbrook::Markets::find(row.storefront);
    QString text = QString::fromUtf8(field.title) + QStringLiteral(", ") +
                   (front ? qs(front->name) : qs(row.storefront)) + QStringLiteral(": ") +
                   (value ? qs(*value) : QStringLiteral("not read"));
    if (value)
        text += QStringLiteral(", %1 of %2 characters").arg(countedLength(qs(*value))).arg(field.limit);
    return text;
}

QString listingCopiedToast(const std::string& title, const std::string& storefront) {
    return QStringLiteral("Copied the ") + qs(title).toLower() + QStringLiteral(" for ") +
           qs(storefront).toUpper();
}

// Includes refuted claims with their notes, which claimChips leaves out, so the help can explain a
// locale that has no chip.
QString claimsHelp(const stillbrook::ListingRow& row) {
    QStringList lines;
    for (const auto& claim : row.reads) lines << qs(claim.locale) + QStringLiteral(": ") + qs(claim.note);
    return lines.join('\n');
}

// Keeps the order of the claims. The flag is true for a market's own or fallback listing; other
// claims that were not refuted still get a chip, with false.
std::vector<std::pair<QString, bool>> claimChips(const stillbrook::ListingRow& row) {
    using Status = stillbrook::IndexClaim::Status;
    std::vector<std::pair<QString, bool>> chips;
    for (const auto& claim : row.reads) {
        if (claim.status == Status::refuted) continue;
        chips.emplace_back(qs(claim.locale), claim.status == Status::own || claim.status == Status::fallback);
    }
    return chips;
}

// Speaks the locale names alone; the flag of each chip is not part of the text.
QString flowChipsLabel(const std::vector<std::pair<QString, bool>>& items) {
    QStringList texts;
    for (const auto& item : items) texts << item.first;
    return QStringLiteral("Searched listings: ") + texts.join(QStringLiteral(", "));
}

}  // namespace BoardRules

}  // namespace quillmere
