// The board's rules without a display: rank wording, filter and sort,
// summary, hints, keys, copy, hooks, menus, market heads, listing texts and
// the cell value's tooltip, spoken text and landing ring.
#include <gtest/gtest.h>

#include "quillmere/board/BoardCellView.h"
#include "quillmere/boardrules/BoardLogic.h"
#include "quillmere/parts/PlainText.h"

namespace {

using namespace quillmere;
using namespace quillmere::BoardRules;
using stillbrook::Board;
using stillbrook::BoardCell;
using stillbrook::BoardRow;
using stillbrook::CheckRecord;
using stillbrook::Verdict;

// Builds a reading with just the fields the rules under test look at. The default of 200 results
// seen makes a reading without rank mean a full list that lacks the app.
CheckRecord reading(std::optional<int> rank, std::optional<int> demand = std::nullopt,
                    std::optional<Verdict> verdict = std::nullopt, int seen = 200) {
    CheckRecord r;
    r.rank = rank;
    r.demand = demand;
    r.verdict = verdict;
    r.resultsSeen = seen;
    return r;
}

// The row starts with no cells, averages or verdict; a test sets those it needs before copying the
// row into the board.
BoardRow row(std::int64_t id, const std::string& label, const std::string& section = "idea") {
    BoardRow out;
    out.keyword.id = id;
    out.keyword.label = label;
    out.keyword.section = section;
    return out;
}

// Replaces whatever cell the market had. A null check stands for a phrase not yet read, and a null
// phrase for a market without one. The row is returned so that a caller can go on to the new cell
// in the same expression.
BoardRow& cell(BoardRow& r, const std::string& market, std::optional<CheckRecord> check,
               std::optional<std::string> phrase = std::string("p")) {
    BoardCell c;
    c.storefront = market;
    c.phrase = phrase;
    c.check = check;
    r.cells[market] = c;
    return r;
}

// Reduces the row pointers to keyword ids, so that an expectation states both which rows are shown
// and in what order.
std::vector<std::int64_t> ids(const Rows& rows) {
    std::vector<std::int64_t> out;
    for (const auto* r : rows) out.push_back(r->keyword.id);
    return out;
}

// A negative count means never checked, zero an empty answer, and 1 to 179 is quoted as it is.
// From 180 on the list counts as full and the words say top 200, even when 250 were seen.
TEST(RankWords, WordsAReadingWithoutRankByTheResultsSeen) {
    struct Case {
        int seen;
        bool play;
        const char* words;
    } cases[] = {
        {-1, false, "Not checked in this market yet"},
        {-1, true, "Not checked on Google Play yet"},
        {0, false, "Apple showed no results"},
        {0, true, "Google Play showed no results"},
        {1, false, "Not in the 1 results Apple showed"},
        {57, false, "Not in the 57 results Apple showed"},
        {179, true, "Not in the 179 results Google Play showed"},
        {180, false, "Not in the top 200"},
        {250, true, "Not in the top 200"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RankWords::detail(reading(std::nullopt, {}, {}, c.seen), c.play), c.words) << c.seen;
}

// Supplies a board of an own app with five markets and no rows. The order of the markets matters:
// the sort menu test finds Germany by its position.
class Rules : public ::testing::Test {
protected:
    void SetUp() override {
        board.markets = {"us", "de", "fr", "gb", "jp"};
        board.app.kind = stillbrook::AppKind::mine;
    }
    // Neither search nor verdict filter is set, so the result holds the board's rows and differs
    // in order only.
    Rows sorted(const std::string& sort) { return visibleRows(board, "", std::nullopt, sort); }
    Board board;
};

TEST_F(Rules, SortsStablyByEveryKey) {
    auto a = row(1, "zeta", "idea"), b = row(2, "alpha", "listing"), c = row(3, "Beta", "idea"),
         d = row(4, "gamma", "idea");
    // The dead row is the one in the listing, which sets its section against its verdict: the
    // section has to win.
    a.bestVerdict = Verdict::win, b.bestVerdict = Verdict::dead, c.bestVerdict = Verdict::push,
    d.bestVerdict = Verdict::swap;
    a.avgDemand = 0, c.avgDemand = 50;
    a.avgDifficulty = 100, d.avgDifficulty = 20;
    a.top10 = 1, b.top10 = 3, c.top10 = 1;
    cell(a, "de", reading(4, 30));
    cell(b, "de", reading(4, 55));
    cell(c, "de", reading(4));
    cell(d, "de", reading(150));
    // The board takes copies, so all changes to a, b, c and d have to be made above this line.
    board.rows = {a, b, c, d};
    // A listing keyword first whatever its verdict, then push, win, swap.
    EXPECT_EQ(ids(sorted("verdict")), (std::vector<std::int64_t>{2, 3, 1, 4}));
    // Keys that name no other order, the empty one included, fall back to the verdict order.
    for (const char* other : {"listing", "", "rank"})
        EXPECT_EQ(ids(sorted(other)), ids(sorted("verdict"))) << other;
    // Demand 0 before no demand; two rows without keep their order.
    EXPECT_EQ(ids(sorted("demand")), (std::vector<std::int64_t>{3, 1, 2, 4}));
    // The easiest comes first: 20, then 100. Rows without a difficulty follow in board order and
    // are not treated as zero.
    EXPECT_EQ(ids(sorted("difficulty")), (std::vector<std::int64_t>{4, 1, 2, 3}));
    // Three top-ten markets lead; rows 1 and 3 tie at one and stay in board order, and row 4,
    // which never had a count set, comes last.
    EXPECT_EQ(ids(sorted("top10")), (std::vector<std::int64_t>{2, 1, 3, 4}));
    // Case is ignored: Beta stands between alpha and gamma, where a plain byte comparison would
    // put it first.
    EXPECT_EQ(ids(sorted("name")), (std::vector<std::int64_t>{2, 3, 4, 1}));
    // Rank 4 ties fall to the market's demand (55, 30, none); 150 after.
    EXPECT_EQ(ids(sorted("rank:de")), (std::vector<std::int64_t>{2, 1, 3, 4}));
    // A market the board lacks leaves the board's order.
    EXPECT_EQ(ids(sorted("rank:xx")), (std::vector<std::int64_t>{1, 2, 3, 4}));
    // A rank key without a market is handled like one for an unknown market, not like the bare key
    // "rank" above.
    EXPECT_EQ(ids(sorted("rank:")), (std::vector<std::int64_t>{1, 2, 3, 4}));
}

TEST_F(Rules, FiltersBySearchAndVerdictOnly) {
    auto a = row(1, "photo editor"), b = row(2, "collage"), c = row(3, "filters");
    // The label "collage" does not hold the search text; only this local phrase does. The row can
    // therefore be found only if the search looks into the cells.
    cell(b, "de", reading(3, {}, Verdict::win), std::string("Photo Editor Pro"));
    cell(c, "us", reading(3, {}, Verdict::win), std::string("filters"));
    b.keyword.hidden = true;  // the reload decides about hidden rows, not the filter
    board.rows = {a, b, c};
    // The search is trimmed and compared without case, so it finds row 1 by its label and row 2 by
    // its German phrase.
    EXPECT_EQ(ids(visibleRows(board, " \t Photo  ", std::nullopt, "verdict")),
              (std::vector<std::int64_t>{1, 2}));
    // Blank text counts as no search, so all three rows stay, the hidden one too.
    EXPECT_EQ(ids(visibleRows(board, " \t ", std::nullopt, "verdict")).size(), 3u);
    // Both conditions must hold: row 1 matches the text but has no win, and row 3 has a win but
    // does not match.
    EXPECT_EQ(ids(visibleRows(board, "photo", Verdict::win, "verdict")), (std::vector<std::int64_t>{2}));
    EXPECT_TRUE(visibleRows(board, "", Verdict::dead, "verdict").empty());
}

TEST_F(Rules, SummaryReadsItsTwoLines) {
    // In order: 3 cells in the top ten, 40 checked, average demand 42, and no average difficulty,
    // which reads as a dash.
    Board::Summary s{3, 40, 42, std::nullopt};
    EXPECT_EQ(summaryLine(s, false), QStringLiteral("Top 10 in 3 of 40 checked cells"));
    EXPECT_EQ(summaryAverages(s), QStringLiteral("Avg demand 42 · difficulty —"));
    // With nothing checked the line says so instead of reading "0 of 0", and the flag picks the
    // store's wording.
    EXPECT_EQ(summaryLine({}, false), QStringLiteral("Not checked yet"));
    EXPECT_EQ(summaryLine({}, true), QStringLiteral("Not checked on Google Play yet"));
    EXPECT_EQ(summaryAverages({}), QStringLiteral("Avg demand — · difficulty —"));
}

TEST_F(Rules, NamesTheGridAndTheKeywordsHeading) {
    // Each count picks its own singular or plural, so the two calls cross one with many in both
    // directions.
    EXPECT_EQ(gridAccessibleName(1, 5), QStringLiteral("Keyword board, 1 keyword by 5 markets"));
    EXPECT_EQ(gridAccessibleName(12, 1), QStringLiteral("Keyword board, 12 keywords by 1 market"));
    EXPECT_EQ(keywordsHeading(12, 12), QStringLiteral("Keywords · 12"));
    // The total is named only when fewer keywords are shown than there are.
    EXPECT_EQ(keywordsHeading(5, 12), QStringLiteral("Keywords · 5 of 12"));
}

TEST_F(Rules, GroupsSuggestedRowsFirstWhateverTheSort) {
    auto a = row(1, "a", "listing"), b = row(2, "b", "suggested"), c = row(3, "c", "idea"),
         d = row(4, "d", "suggested");
    // A cell with a reason but no phrase is what marks Japan as a market with its own list.
    BoardCell own;
    own.storefront = "jp";
    own.emptyReason = "Not tracked in Japan: it keeps its own phrase list";
    c.cells["jp"] = own;
    board.rows = {a, b, c, d};
    auto grid = gridRows(board, "", std::nullopt, "name");
    // By name alone the order would be 1, 2, 3, 4. The suggested rows 2 and 4 move to the front,
    // and each group keeps the name order within itself.
    EXPECT_EQ(ids(grid.ordered), (std::vector<std::int64_t>{2, 4, 1, 3}));
    // The two suggested rows are not counted as tracked, which leaves rows 1 and 3.
    EXPECT_EQ(grid.trackedTotal, 2);
    EXPECT_EQ(grid.ownListMarkets, (std::set<std::string>{"jp"}));
    // The overview the model makes with the board is what the grid shows;
    // without one the grid walks the board to the same effect.
    EXPECT_EQ(board.overview(), (Board::Overview{grid.summary, grid.ownListMarkets}));
    // This overview contradicts the board on purpose, us instead of jp and 7 cells. Getting it
    // back unchanged shows that the grid takes it over and does not count again.
    Board::Overview given;
    given.ownListMarkets = {"us"};
    given.summary.cells = 7;
    const auto kept = gridRows(board, "", std::nullopt, "name", &given);
    EXPECT_EQ(kept.ownListMarkets, given.ownListMarkets);
    EXPECT_EQ(kept.summary, given.summary);
    // A given overview affects the summary and the own-list markets alone; the rows are still
    // filtered and sorted from the board.
    EXPECT_EQ(ids(kept.ordered), ids(grid.ordered));
}

TEST_F(Rules, NoRowsLineQuotesTheSearchWithoutAFullStop) {
    board.rows = {row(1, "photo")};
    // The board has a row, so an empty grid must come from the search or the filter, and the way
    // out is to show all.
    auto line = noRowsLine(board, "sleep", std::nullopt, std::nullopt);
    EXPECT_EQ(line.text, QStringLiteral("No keyword matches “sleep”"));
    EXPECT_EQ(line.action, HintAction::showAll);
    // With rows present and no search, the verdict line is the answer that remains, even though
    // the call passes no verdict.
    EXPECT_EQ(noRowsLine(board, "", std::nullopt, std::nullopt).text,
              QStringLiteral("No keyword has this verdict in any market."));
    // From here on the board has no keywords, and the first run and its problem decide the line.
    board.rows.clear();
    stillbrook::Job job;
    job.message = "Checking “photo editor” · US";
    // The job's message opens the sentence and the fixed text follows it, so the message must come
    // without a full stop of its own.
    auto running = noRowsLine(board, "", job, std::nullopt);
    EXPECT_TRUE(running.progressArc);
    EXPECT_EQ(
        running.text,
        QStringLiteral("Checking “photo editor” · US. They appear here and on the Map as they are checked."));
    EXPECT_EQ(noRowsLine(board, "", std::nullopt, std::string("It failed.")).action, HintAction::tryAgain);
    EXPECT_EQ(
        noRowsLine(board, "", std::nullopt, std::nullopt).text,
        QStringLiteral(
            "No keywords yet. Type one in the field above, or find starter phrases from your listing."));
    // A brainstorm has no listing: its line points at its own way to ideas.
    board.app.kind = stillbrook::AppKind::brainstorm;
    EXPECT_EQ(noRowsLine(board, "", std::nullopt, std::nullopt).action, HintAction::none);
    EXPECT_EQ(noRowsLine(board, "", std::nullopt, std::nullopt).text,
              QStringLiteral("No keywords yet. Type one in the field above, or press More ideas."));
}

// Keywords all hidden are keywords still: the grid with the no-rows line and
// "Show all", never "No keywords yet" with a first run beside them.
TEST_F(Rules, EveryKeywordHiddenIsNotNoKeywords) {
    board.rows.clear();
    // The rows are gone from the board but 16 are counted as hidden. That count alone keeps
    // hasKeywords and showsGrid true.
    board.hiddenRows = 16;
    EXPECT_TRUE(hasKeywords(board));
    EXPECT_TRUE(showsGrid(board));
    stillbrook::Job job;
    job.message = "Checking";
    // The two loops cross a running or absent job with a problem or none. In all four cases hidden
    // keywords outrank both, so neither a progress arc nor a retry may show.
    for (const auto& firstRun : {std::optional<stillbrook::Job>{}, std::optional(job)}) {
        for (const auto& problem : {std::optional<std::string>{}, std::optional<std::string>("It failed.")}) {
            const auto line = noRowsLine(board, "", firstRun, problem);
            EXPECT_EQ(line.text, QStringLiteral("No keyword has this verdict in any market."));
            EXPECT_EQ(line.action, HintAction::showAll);
            EXPECT_FALSE(line.progressArc);
        }
    }
    EXPECT_EQ(noRowsLine(board, "sleep", std::nullopt, std::nullopt).text,
              QStringLiteral("No keyword matches “sleep”"));
    // Truly none: the hint of a board without keywords.
    board.hiddenRows = 0;
    EXPECT_FALSE(hasKeywords(board));
    EXPECT_FALSE(showsGrid(board));
    EXPECT_EQ(noRowsLine(board, "", std::nullopt, std::nullopt).action, HintAction::findKeywords);
}

TEST_F(Rules, EmptyBoardHintFollowsTheJobs) {
    // This job carries no message, so the hint has to supply "Reading your listing" itself.
    stillbrook::Job quiet;
    // Job, problem and reading flag are all given here, and the running job wins. The calls below
    // take them away one at a time: the problem comes next, then the flag, then the plain hint.
    auto first = emptyBoardHint(board, quiet, std::string("problem"), true);
    EXPECT_EQ(first.title, QStringLiteral("Reading your listing"));
    EXPECT_EQ(
        first.text,
        QStringLiteral(
            "Reading your listing. Starter phrases come next and land on the Map as they are checked."));
    EXPECT_EQ(first.action, HintAction::watchMap);
    auto problem = emptyBoardHint(board, std::nullopt, std::string("It failed."), true);
    EXPECT_EQ(problem.title, QStringLiteral("No keywords yet"));
    EXPECT_EQ(problem.action, HintAction::tryAgain);
    EXPECT_EQ(emptyBoardHint(board, std::nullopt, std::nullopt, true).title,
              QStringLiteral("Reading the listing"));
    EXPECT_EQ(emptyBoardHint(board, std::nullopt, std::nullopt, false).action, HintAction::findKeywords);
    EXPECT_EQ(emptyBoardHint(board, std::nullopt, std::nullopt, false).text,
              QStringLiteral(
                  "Type a phrase people search for in the field above, or find starter phrases from your "
                  "listing and Apple's suggestions."));
    // Changing the kind is enough to change the text and drop the action, since a brainstorm has
    // no listing to find phrases in.
    board.app.kind = stillbrook::AppKind::brainstorm;
    EXPECT_EQ(emptyBoardHint(board, std::nullopt, std::nullopt, false).action, HintAction::none);
    EXPECT_EQ(emptyBoardHint(board, std::nullopt, std::nullopt, false).text,
              QStringLiteral(
                  "Type a phrase people search for in the field above, or press More ideas to have the AI "
                  "suggest phrases on this topic."));
    EXPECT_FALSE(
        emptyBoardHint(board, std::nullopt, std::nullopt, false).text.contains(QStringLiteral("listing")));
    // A listing name alone shows the grid.
    EXPECT_FALSE(showsGrid(board));
    stillbrook::ListingRow listing;
    listing.storefront = "us";
    listing.name = "Lumen";
    // The board still has no keyword rows, so the listing row is the one thing that turns the grid
    // on.
    board.listingRows = {listing};
    EXPECT_TRUE(showsGrid(board));
}

TEST_F(Rules, KeysMoveTheCursorAndStopAtTheEdges) {
    board.rows = {row(1, "a"), row(2, "b"), row(3, "c")};
    board.markets = {"us", "de", "fr", "gb"};
    // The three rows are alike in everything the verdict order looks at, so the stable sort keeps
    // them as 1, 2, 3 and the cases below can rely on it.
    Rows rows = sorted("verdict");
    using K = GridKey;
    // Each case starts from one cursor and names the one expected after the key. At an edge the
    // cursor stays where it is and does not wrap to the other side.
    struct Case {
        K key;
        std::optional<CellRef> from;
        std::optional<CellRef> to;
    } cases[] = {
        {K::down, std::nullopt, CellRef{1, "us"}},  // first press lands on the first cell
        {K::left, CellRef{1, "us"}, CellRef{1, "us"}},  {K::up, CellRef{1, "us"}, CellRef{1, "us"}},
        {K::right, CellRef{1, "gb"}, CellRef{1, "gb"}}, {K::down, CellRef{3, "de"}, CellRef{3, "de"}},
        {K::down, CellRef{1, "de"}, CellRef{2, "de"}},  {K::right, CellRef{2, "de"}, CellRef{2, "fr"}},
        {K::up, CellRef{9, "de"}, CellRef{1, "us"}},  // a hidden row starts again at the first cell
    };
    for (const auto& c : cases) {
        auto out = handleKey(c.key, rows, board.markets, c.from, std::nullopt, std::nullopt);
        // A key pressed at an edge still counts as handled, although the cursor does not move.
        EXPECT_TRUE(out.handled);
        EXPECT_EQ(out.cursor, c.to);
        // The target is also the cell to scroll to, even when it equals the starting cell, which
        // brings a cursor back into view.
        EXPECT_EQ(out.scrollTo, c.to);
        // No inspector was open, so moving the cursor must not open one.
        EXPECT_FALSE(out.selected);
    }
    // An open inspector follows the cursor.
    auto follow = handleKey(K::right, rows, board.markets, CellRef{1, "us"}, CellRef{1, "us"}, std::nullopt);
    EXPECT_EQ(follow.selected, (CellRef{1, "de"}));
    // Without rows there is no cell to land on, and the key is left unhandled. Enter without a
    // cursor, below, is left unhandled too.
    EXPECT_FALSE(handleKey(K::down, {}, board.markets, std::nullopt, std::nullopt, std::nullopt).handled);
    EXPECT_FALSE(handleKey(K::enter, rows, board.markets, std::nullopt, std::nullopt, std::nullopt).handled);
    // Enter puts the selection on the cursor's cell, which opens the inspector there.
    auto enter = handleKey(K::enter, rows, board.markets, CellRef{2, "fr"}, std::nullopt, std::nullopt);
    EXPECT_EQ(enter.selected, (CellRef{2, "fr"}));
    // Escape: the inspector, then the listing, then the cursor, then nothing.
    std::optional<CellRef> cursor = CellRef{1, "us"}, selected = cursor;
    std::optional<ListingRef> listing = ListingRef{"Name", "us"};
    // Each press is given the state the last one returned, so the four calls act as one sequence
    // and show that a press closes a single layer.
    auto e1 = handleKey(K::escape, rows, board.markets, cursor, selected, listing);
    EXPECT_TRUE(e1.handled && !e1.selected && e1.listing && e1.cursor);
    auto e2 = handleKey(K::escape, rows, board.markets, e1.cursor, e1.selected, e1.listing);
    EXPECT_TRUE(e2.handled && !e2.listing && e2.cursor);
    auto e3 = handleKey(K::escape, rows, board.markets, e2.cursor, e2.selected, e2.listing);
    EXPECT_TRUE(e3.handled && !e3.cursor);
    EXPECT_FALSE(handleKey(K::escape, rows, board.markets, e3.cursor, e3.selected, e3.listing).handled);
}

TEST_F(Rules, CopyTakesThePhraseElseTheLabel) {
    auto a = row(1, "photo editor");
    cell(a, "de", reading(4), std::string("Fotoeditor"));
    board.rows = {a};
    Rows rows = sorted("verdict");
    EXPECT_EQ(copyText(rows, CellRef{1, "de"}, std::nullopt), "Fotoeditor");
    // Row 1 has no cell for us, so the label is copied. Either of the two cell arguments is enough
    // on its own.
    EXPECT_EQ(copyText(rows, std::nullopt, CellRef{1, "us"}), "photo editor");
    // A cell whose row is not shown gives nothing to copy rather than the text of some other row.
    EXPECT_EQ(copyText(rows, CellRef{7, "us"}, std::nullopt), std::nullopt);
    EXPECT_EQ(copyText(rows, std::nullopt, std::nullopt), std::nullopt);
}

TEST_F(Rules, HooksNameACellOrAListingField) {
    // Two labels that differ only in case show that the keyword is matched exactly, while the
    // market code is lowered: "photo|DE" finds row 6 in de, and "PHOTO|de" finds neither.
    board.rows = {row(5, "Photo"), row(6, "photo")};
    EXPECT_EQ(hookCursor(board, std::string("photo|DE")), (CellRef{6, "de"}));
    EXPECT_EQ(hookCursor(board, std::string("PHOTO|de")), std::nullopt);
    // Empty parts at the front are skipped, and the field keeps its case while the market is
    // lowered.
    EXPECT_EQ(hookListing(std::string("||Subtitle|DE")), (ListingRef{"Subtitle", "de"}));
    // Both a field and a market are needed; a hook that lacks either names nothing.
    for (const char* bad : {"Subtitle", "Subtitle|", "|", ""})
        EXPECT_EQ(hookListing(std::string(bad)), std::nullopt) << bad;
    // Only the first bar splits. The rest stays whole, with its own bar, and is lowered.
    EXPECT_EQ(BoardHooks::parts(std::string("a|b|C")), (std::pair<std::string, std::string>{"a", "b|c"}));
}

// This order is not the one rows are sorted by: here Win stands before Push, while the verdict
// sort puts push first.
TEST_F(Rules, VerdictsFollowTheirDeclarationOrder) {
    std::vector<QString> titles;
    for (auto v : verdictOrder()) titles.push_back(verdictTitle(v));
    EXPECT_EQ(titles, (std::vector<QString>{"Win", "Push", "Maybe", "Hard", "Swap", "Dead"}));
}

TEST_F(Rules, SortMenuAndHeadsNameTheMarkets) {
    EXPECT_EQ(sortTitle("rank:fr"), QStringLiteral("Rank in FR"));
    EXPECT_EQ(sortTitle("difficulty"), QStringLiteral("Easiest"));
    EXPECT_EQ(sortTitle("whatever"), QStringLiteral("Sort"));
    auto items = sortItems("rank:de", &board);
    // Five fixed orders, one divider and the five markets make eleven. The divider is item 5 and
    // has no key, so the markets start at 6 and Germany, the second, is item 7.
    ASSERT_EQ(items.size(), 5u + 1 + 5);
    EXPECT_TRUE(items[5].key.empty());
    EXPECT_EQ(items[7].title, QStringLiteral("Rank in Germany"));
    EXPECT_TRUE(items[7].checked);
    // Exactly one item is checked, so a market sort must not leave a fixed order checked beside
    // it.
    EXPECT_EQ(std::count_if(items.begin(), items.end(), [](const SortItem& i) { return i.checked; }), 1);
    // A click on a head sorts by that market, a second click on the same head goes back to the
    // verdict order, and a click on another head switches straight to it.
    EXPECT_EQ(headClick("verdict", "de"), "rank:de");
    EXPECT_EQ(headClick("rank:de", "de"), "verdict");
    EXPECT_EQ(headClick("rank:de", "fr"), "rank:fr");
    // The share is a fraction and is shown as a whole percentage, rounded: 0.129 reads 13%.
    board.revenueShare["de"] = 0.129;
    auto head = marketHead(board, "de", "rank:de", true);
    EXPECT_TRUE(head.sizeLine.endsWith(QStringLiteral(" · 13% rev"))) << head.sizeLine.toStdString();
    EXPECT_TRUE(head.help.endsWith(QStringLiteral("Sorted by rank here. Click again to undo.")));
    EXPECT_TRUE(head.accessible.startsWith(QStringLiteral("Germany, size ")));
    EXPECT_TRUE(head.accessible.endsWith(QStringLiteral(", own phrase list. Sort by rank")));
    // A market unknown to the tables still gets a head, with its code in capitals as the name and
    // a size of 0.0.
    auto unknown = marketHead(board, "xx", "verdict", false);
    EXPECT_EQ(unknown.sizeLine, QStringLiteral("Size 0.0"));
    EXPECT_TRUE(unknown.help.startsWith(QStringLiteral("XX\n")));
}

TEST_F(Rules, KeywordMenusOfLabelAndCell) {
    auto a = row(1, "photo editor", "listing");
    cell(a, "de", reading(4), std::string("Fotoeditor"));
    // The fr cell has neither phrase nor reading, so its menu has nothing to copy or check.
    cell(a, "fr", std::nullopt, std::nullopt);
    // Dividers become "-", so the expectations also pin where the groups are separated.
    auto titles = [](const std::vector<MenuEntry>& menu) {
        std::vector<QString> out;
        for (const auto& e : menu)
            out.push_back(e.action == MenuAction::divider ? QStringLiteral("-") : e.title);
        return out;
    };
    EXPECT_EQ(titles(keywordMenu(a, std::nullopt, true)),
              (std::vector<QString>{"Copy “photo editor”", "Localize to missing markets", "Hide keyword",
                                    "Mark as idea", "-", "Remove keyword"}));
    EXPECT_EQ(titles(keywordMenu(a, std::string("de"), true)),
              (std::vector<QString>{"Show details", "Copy “Fotoeditor”", "Check DE now", "-",
                                    "Localize to missing markets", "Hide keyword", "Mark as idea", "-",
                                    "Remove keyword"}));
    // With the last argument false the check entry drops out, and the divider moves up to its
    // place at index 2.
    EXPECT_EQ(titles(keywordMenu(a, std::string("de"), false))[2], QStringLiteral("-"));
    // Copy and check are both missing without a phrase, so the divider directly follows "Show
    // details".
    EXPECT_EQ(titles(keywordMenu(a, std::string("fr"), true))[1], QStringLiteral("-"));
    a.keyword.hidden = true;
    a.keyword.section = "suggested";
    auto menu = titles(keywordMenu(a, std::nullopt, true));
    EXPECT_EQ(menu[2], QStringLiteral("Show keyword"));
    EXPECT_EQ(menu[3], QStringLiteral("Mark as listing"));
}

TEST_F(Rules, BadgesCountTheListingCells) {
    auto a = row(1, "photo");
    a.tracked = 8;
    for (int i = 0; i < 3; ++i)
        cell(a, "m" + std::to_string(i), std::nullopt).cells["m" + std::to_string(i)].inListing = true;
    EXPECT_EQ(badges(a)[0].text, QStringLiteral("In your listing in 3 of 8"));
    EXPECT_TRUE(badges(a)[0].push);
    // Now all 3 tracked markets have it, and the badge drops the count.
    a.tracked = 3;
    EXPECT_EQ(badges(a)[0].text, QStringLiteral("In your listing"));
    a.cells.clear();
    EXPECT_EQ(badges(a)[0].text, QStringLiteral("Not in your listing"));
    // For a keyword of the listing section the badge comes from the section and not from the
    // cells, which are empty at this point. Scope and hidden state follow in this order.
    a.keyword.section = "listing";
    a.keyword.scope = "english";
    a.keyword.hidden = true;
    auto all = badges(a);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].text, QStringLiteral("Listing"));
    EXPECT_EQ(all[1].text, QStringLiteral("English only"));
    EXPECT_EQ(all[2].text, QStringLiteral("Hidden"));
    // A brainstorm's board has no listing: its rows carry no listing badge.
    a.keyword.section = "keywords";
    // With the second argument false there is no listing badge whether or not a cell is in a
    // listing, and the other two badges stay.
    for (bool inListing : {false, true}) {
        cell(a, "us", std::nullopt).cells["us"].inListing = inListing;
        auto plain = badges(a, false);
        ASSERT_EQ(plain.size(), 2u);
        EXPECT_EQ(plain[0].text, QStringLiteral("English only"));
        EXPECT_EQ(plain[1].text, QStringLiteral("Hidden"));
    }
    // Neither average was set on this row. Each has its own sign for that, and the spoken text
    // uses words because a dash says nothing when read aloud.
    auto t = totals(a);
    EXPECT_EQ(t.demand, QStringLiteral("?"));
    EXPECT_EQ(t.difficulty, QStringLiteral("—"));
    EXPECT_EQ(t.difficultySpoken, QStringLiteral("Average difficulty not measured"));
}

TEST_F(Rules, ListingCellsCountWasteButNotFreeRoom) {
    board.waste = {{"de-DE", "Duplicate in keyword field", "foto", 5},
                   {"de-DE", "Plural Apple already folds", "bilder", 7},
                   {"de-DE", "Unused keyword characters", "20 left", 20},
                   {"fr-FR", "Duplicate in keyword field", "photo", 6}};
    // The two German wastes add up, 5 + 7 = 12. The 20 unused characters are free room and stay
    // out, and the 6 belong to another locale.
    EXPECT_EQ(waste(board, std::string("de-DE")), 12);
    EXPECT_EQ(waste(board, std::nullopt), std::nullopt);
    board.waste.erase(board.waste.begin(), board.waste.begin() + 2);
    // With only free room left the answer is no value, not zero, so a cell has no waste to show.
    EXPECT_EQ(waste(board, std::string("de-DE")), std::nullopt);
    stillbrook::ListingRow listing;
    listing.storefront = "de";
    listing.locale = "de-DE";
    // The free room that the sum leaves out is still named in the help, below the reason why the
    // field could not be read.
    EXPECT_EQ(listingHelp(board, listing, "Keyword field", std::nullopt),
              QStringLiteral("German\nApple keeps the keyword field private. Connect App Store Connect in "
                             "Settings to read it.\n"
                             "Unused keyword characters: 20 left"));
    // A missing text and an empty one are different states: without a value the field was not
    // read, and the flag tells whether an account is needed, while an empty string was read and is
    // blank.
    EXPECT_EQ(listingCellText(std::nullopt, true), QStringLiteral("Needs App Store Connect"));
    EXPECT_EQ(listingCellText(std::nullopt, false), QStringLiteral("Not read"));
    EXPECT_EQ(listingCellText(std::string(), false), QStringLiteral("Empty"));
    EXPECT_EQ(listingCopiedToast("Subtitle", "de"), QStringLiteral("Copied the subtitle for DE"));
    // Each of these emoji takes two UTF-16 units, so the count below is 4 and not 2.
    listing.subtitle = "😀😀";
    EXPECT_EQ(listingAccessible(listing, listingFields()[1]),
              QStringLiteral("Subtitle, Germany: 😀😀, 4 of 30 characters"));
    stillbrook::IndexClaim own{"de", "de-DE", stillbrook::IndexClaim::Status::own, {}, "Yours"};
    stillbrook::IndexClaim refuted{"de", "en-GB", stillbrook::IndexClaim::Status::refuted, {}, "Not read"};
    listing.reads = {own, refuted};
    // The refuted claim gets no chip, but the help below still lists it with its reason.
    EXPECT_EQ(claimChips(listing).size(), 1u);
    EXPECT_EQ(claimsHelp(listing), QStringLiteral("de-DE: Yours\nen-GB: Not read"));
    std::vector<std::pair<QString, bool>> five{
        {"a", true}, {"b", false}, {"c", false}, {"d", false}, {"e", false}};
    // The label names all the chips in their order, whatever the flag beside each one says.
    EXPECT_EQ(flowChipsLabel(five), QStringLiteral("Searched listings: a, b, c, d, e"));
    EXPECT_EQ(flowChipsLabel({}), QStringLiteral("Searched listings: "));
}

TEST(BoardCellViewRules, TooltipAndSpokenText) {
    // A view without a cell is a state of its own: it speaks as not tracked and has no tooltip.
    BoardCellView view;
    view.label = "meditation app";
    view.market = "us";
    EXPECT_EQ(view.accessibilityText(), QStringLiteral("meditation app, United States: not tracked"));
    EXPECT_EQ(view.helpText(), QString());
    BoardCell own;
    // For this reason the tooltip is not the stored text but a longer sentence that also says what
    // a click does.
    own.emptyReason = "Not tracked in Japan";
    view.cell = own;
    view.market = "jp";
    EXPECT_TRUE(view.untracked());
    EXPECT_EQ(
        view.helpText(),
        QStringLiteral("Japan tracks its own phrase list, so this keyword is not checked there. Click to "
                       "give it a local phrase."));
    EXPECT_EQ(view.accessibilityText(),
              QStringLiteral("meditation app, Japan: not tracked, own phrase list"));
    // A phrase for other markets: the same look, the reason itself as words.
    view.cell->emptyReason = "A phrase for Germany only";
    EXPECT_TRUE(view.untracked());
    EXPECT_EQ(view.helpText(), QStringLiteral("A phrase for Germany only"));
    BoardCell ranked;
    ranked.phrase = "meditation app";
    ranked.check = reading(4, 63, Verdict::push);
    ranked.check->difficulty = 41;
    ranked.check->reason = "Room to climb";
    ranked.delta = 2;
    view.cell = ranked;
    view.market = "us";
    // The spoken parts come in a fixed order: rank, change, demand, difficulty, verdict. The delta
    // of 2 is read as "up 2", so a positive change means a better rank.
    EXPECT_EQ(view.accessibilityText(),
              QStringLiteral("meditation app, United States, rank 4, up 2, demand 63, difficulty 41, Push"));
    EXPECT_EQ(view.helpText(), QStringLiteral("Room to climb"));
    // Without a rank the text falls back to the words for the results seen, the same ones the
    // RankWords table pins.
    view.cell->check->rank.reset();
    view.cell->check->resultsSeen = 57;
    EXPECT_TRUE(view.accessibilityText().contains(QStringLiteral("Not in the 57 results Apple showed")));
    view.play = true;
    view.cell->check->resultsSeen = 0;
    EXPECT_TRUE(view.accessibilityText().contains(QStringLiteral("Google Play showed no results")));
}

TEST(BoardCellViewRules, EqualityLeavesNothingOutButHover) {
    BoardCellView a;
    a.label = "x";
    BoardCellView b = a;
    EXPECT_EQ(a, b);
    b.cursor = true;
    EXPECT_NE(a, b);
    // b goes back to a before each change, so a single field is behind each inequality.
    b = a;
    b.landed = BoardCellView::Clock::now();
    EXPECT_NE(a, b);
    b = a;
    BoardCell c;
    c.check = CheckRecord{};
    b.cell = c;
    BoardCellView d = b;
    // The two differ only in a text deep inside the check, so the comparison must reach through
    // the cell and cannot stop at whether a check exists.
    d.cell->check->reason = "other";
    EXPECT_NE(b, d);
}

TEST(BoardCellViewRules, LandingRingGrowsAndFades) {
    // 0.8 is half of the 1.6 after which the ring is gone, so these are its values midway.
    auto at = pingRing(0.8, false);
    EXPECT_DOUBLE_EQ(at.outset, 3);
    EXPECT_DOUBLE_EQ(at.radius, 12);
    EXPECT_NEAR(at.opacity, 0.45, 1e-12);
    EXPECT_DOUBLE_EQ(pingRing(1.6, false).opacity, 0);
    // Long after the end the opacity stays at zero and does not run on below it.
    EXPECT_DOUBLE_EQ(pingRing(9, false).opacity, 0);
    // With the flag set the ring does not move or fade: at 9, where the moving one has vanished,
    // it still shows at 0.7 without growing.
    auto still = pingRing(9, true);
    EXPECT_DOUBLE_EQ(still.opacity, 0.7);
    EXPECT_DOUBLE_EQ(still.outset, 0);
}

TEST(PlainTextRules, TooltipsShowMarkupLiterally) {
    const QString tip = plainTooltip(QStringLiteral("<b>photo</b> & more"));
    // The markup characters must arrive escaped, otherwise Qt could take the tooltip for rich text
    // and show a bold word.
    EXPECT_TRUE(tip.contains(QStringLiteral("&lt;b&gt;photo&lt;/b&gt; &amp; more")));
    // A text over the limit is cut and ends in the single ellipsis character, not in three dots.
    EXPECT_TRUE(elidePlain(QString(400, QLatin1Char('w')), 100).endsWith(QChar(0x2026)));
}

}  // namespace
