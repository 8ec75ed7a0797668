/*
 * Turns the stored keywords, readings, listings and outside demand figures of one tracked app into
 * board rows and the lists beside them. The work runs in a fixed order: the bounded readings and
 * the shared context are loaded, then the instruments for the phrases found in both, then one row
 * per keyword, and the listing, waste and revenue parts last. A single Context carries all of this
 * between the helpers, and building a cell takes its readings out of it, so a cell can be built
 * only once per load. Whole boards, sliced walks, chosen rows and partly refreshed rows share the
 * same cell builder; withReading alone works without the stores, from a row already built.
 */
#include "stillbrook/board/BoardAssembly.h"

#include <algorithm>
#include <optional>
#include <set>
#include <tuple>
#include <unordered_set>

#include "stillbrook/board/Competitors.h"
#include "stillbrook/db/WrenlowSettings.h"
#include "stillbrook/log/Log.h"
#include "stillbrook/markets/Markets.h"
#include "stillbrook/markets/ProbeReading.h"
#include "stillbrook/model/Error.h"
#include "stillbrook/model/InstrumentAges.h"
#include "stillbrook/model/PlainError.h"
#include "stillbrook/model/Records.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/scoring/Scoring.h"
#include "stillbrook/searchads/AppleAds.h"
#include "stillbrook/searchads/Revenue.h"

namespace stillbrook {

namespace {

using Boards::Stores;

// Stands for "not ranked" where ranks are subtracted.
constexpr int unranked = 201;

using TermMap = std::map<std::string, std::string>;

// Everything the rows are built from, read once per board.
struct Context {
    // Held by reference, so the app must outlive the context. It may be a narrowed copy: its
    // markets decide which cells are built and which charts, instruments and listing rows are
    // read. The entry points fill this struct by position, so a field added or moved here must be
    // matched in each of those initialisers.
    const TrackedApp& app;
    // Only the value "ios" has demand and verdicts scored afresh; for another store the readings
    // stay as they were stored.
    const std::string& store;
    // Each cell's newest reading is moved into its cell.
    Boards::Readings* readings;
    // Keyed by locale, not by market; a market finds its listing through the index claims.
    std::map<std::string, Listing> listings;
    std::vector<ProbeReading> probes;
    std::map<std::string, ReadingRows::ChartWeek> charts;
    // The storefronts that already have phrases of their own, read only to word the reason in an
    // empty cell.
    std::set<std::string> phrased;
    // Keyword id to market to term. The term "-" is a marker, not a phrase: the market has its own
    // phrase list and leaves this keyword out.
    std::map<std::int64_t, TermMap> terms;
    // Filled by readInstruments from the sources "appleads", "astro" and "appleads_web", in that
    // order, and keyed as instrumentKey builds it.
    ReadingRows::InstrumentsLatest a, s, w;
    // A starting value only: readBoardContext puts the threshold from the settings over it before
    // any row is built.
    int pushThreshold = 25;
    // The markets whose cells are built whole; none means every market. The
    // other cells carry only what the row's counts and the summary read: the
    // phrase and the newest reading with its demand scored afresh.
    const std::set<std::string>* shown = nullptr;
};

// The market code stays as given and only the phrase is normalised, as phraseSet normalises the
// phrases it asks for. A lookup with the raw phrase would miss readings whose spelling differs
// only in what norm evens out.
std::string instrumentKey(const std::string& market, const std::string& phrase) {
    return market + "|" + TextTools::norm(phrase);
}

// Narrows a score to the int the records hold and keeps an absent value absent, so that "no
// figure" never turns into 0.
std::optional<int> small(const std::optional<std::int64_t>& v) {
    return v ? std::optional<int>(int(*v)) : std::nullopt;
}

// The pointer looks into the map itself and holds only until the instruments are read again, which
// a sliced walk does for each slice.
const ReadingRows::InstrumentReading* reading(const ReadingRows::InstrumentsLatest& m,
                                              const std::string& key) {
    auto it = m.latest.find(key);
    return it == m.latest.end() ? nullptr : &it->second;
}

// Null means the keyword has no terms at all. Callers of the phrase rule pass an empty map in its
// place; emptyReason takes the null as it is.
const TermMap* termsOf(const Context& c, std::int64_t keywordId) {
    auto it = c.terms.find(keywordId);
    return it == c.terms.end() ? nullptr : &it->second;
}

// The cell's readings, oldest first; none when it has none.
std::vector<ReadingRows::RecentRank>* historyOf(Context& c, std::int64_t keywordId,
                                                const std::string& market) {
    auto it = c.readings->history.find(Boards::cellKey(keywordId, market));
    return it == c.readings->history.end() ? nullptr : &it->second;
}

// Compares the cell's reading with the newest one of an earlier day. It needs cell.check to be set
// and the history to be oldest first, since it walks back from the end and stops at the first day
// before the check's.
void fillMovement(BoardCell& cell, const std::vector<ReadingRows::RecentRank>& history) {
    const CheckRecord& check = *cell.check;
    const ReadingRows::RecentRank* previous = nullptr;
    for (auto it = history.rbegin(); it != history.rend(); ++it) {
        // Strictly earlier: the history normally holds the check's own day too, and comparing with
        // that would always show no movement.
        if (it->day < check.day) {
            previous = &*it;
            break;
        }
    }
    if (!previous) return;
    cell.previousRank = previous->rank;
    // Unranked on both days is no movement, so neither the delta nor the entered mark is set.
    if (!previous->rank && !check.rank) return;
    // Coming from unranked is told by the mark alone. A subtraction would report a climb from 201,
    // such as 189 places for a new rank of 12.
    if (!previous->rank) {
        cell.entered = true;
        return;
    }
    // The previous rank is known here, so only the current one can fall back to 201. From 12 to 8
    // gives 4, a climb; from 12 to unranked gives 12 - 201 = -189.
    cell.delta = previous->rank.value_or(unranked) - check.rank.value_or(unranked);
}

// Needs cell.phrase to be set. A source without a reading for the phrase leaves its fields absent,
// which the scoring takes as not measured. It must run before rescore, which reads these fields
// from the cell.
void fillInstruments(BoardCell& cell, const Context& c, const std::string& market) {
    std::string key = instrumentKey(market, *cell.phrase);
    if (auto r = reading(c.a, key)) cell.appleAds = r->popularity;
    if (auto r = reading(c.s, key)) {
        cell.astro = r->popularity;
        cell.astroDifficulty = r->difficulty;
    }
    if (auto r = reading(c.w, key)) cell.appleAdsAccount = r->popularity;
}

// The lowest popularity on the market's chart, given only where it says something about this
// phrase. A figure of the phrase's own makes it needless, and it is also withheld when the phrase
// has a reading in the chart's very week.
std::optional<std::int64_t> chartFloor(const BoardCell& cell, const Context& c, const std::string& market) {
    if (cell.appleAds) return std::nullopt;
    auto chart = c.charts.find(market);
    if (chart == c.charts.end()) return std::nullopt;
    // Looked up by the term the check was made with, which can differ from the phrase the cell has
    // now. For this reason phraseSet collects the terms of the readings as well as the current
    // phrases.
    auto days = c.a.days.find(instrumentKey(market, cell.check->term));
    if (days != c.a.days.end() && days->second.count(chart->second.week)) return std::nullopt;
    return chart->second.floor;
}

// The App Store demand of a reading, read afresh from the newest outside
// readings; the verdict is recomputed only when the demand changed.
void rescore(BoardCell& cell, const Context& c, const std::string& market) {
    CheckRecord& check = *cell.check;
    auto floor = chartFloor(cell, c, market);
    // The stored proxy comes first. It is worked out from the result list only when none is stored
    // and the list was loaded, so a read without top apps may have no proxy at all.
    std::optional<std::int64_t> proxy = check.ratingsProxy;
    if (!proxy && !check.topApps.empty()) proxy = Scoring::ratingsProxy(check.topApps, check.term);

    Scoring::Instruments in;
    in.appleAdsAccount = cell.appleAdsAccount;
    in.appleAds = cell.appleAds;
    in.astro = cell.astro;
    in.astroDifficulty = cell.astroDifficulty;
    in.autocomplete = check.autocomplete;
    in.ratingsProxy = proxy;
    in.autocompleteEstimate = check.autocompleteEstimate;
    in.appleChartFloor = floor;
    bool complete = check.matchesComplete();
    Scoring::DemandReading demand = Scoring::demand(in, check.resultsSeen, complete);

    std::optional<std::int64_t> stored = check.demand;
    // The source counts as well as the number: 30 from one source and 30 from another are not the
    // same evidence, and the verdict may differ. When both are unchanged the stored verdict and
    // reason are kept.
    if (demand.value != stored || demand.source != check.demandSource) {
        Scoring::VerdictInput v;
        v.rank = check.rank;
        v.demand = demand;
        // The check's own difficulty wins, then the outside one, then 0 when neither is known.
        v.difficulty = check.difficulty ? *check.difficulty : cell.astroDifficulty.value_or(0);
        v.ourRatings = c.app.ratingCount;
        v.inListing = cell.inListing;
        v.resultsSeen = check.resultsSeen;
        v.instruments = in;
        v.pushThreshold = c.pushThreshold;
        v.matchesComplete = complete;
        auto [verdict, reason] = Scoring::verdict(v);
        check.demand = small(demand.value);
        check.demandSource = demand.source;
        check.ratingsProxy = small(proxy);
        check.verdict = verdict;
        check.reason = std::move(reason);
    }
    // Outside the branch above on purpose of the data: a blind demand can match the stored one and
    // still need its bound. The floor itself is on the chart, so a phrase missing from it lies
    // lower: a floor of 26 gives 25.
    if (floor && demand.blind) cell.demandBelow = int(*floor - 1);
}

// Picks one text for a cell without a phrase. The order of the cases matters: the "-" marker
// explains the gap for a keyword of any scope, so it is tested before the scope is.
std::string emptyReason(const Keyword& keyword, const std::string& market, const TermMap* terms,
                        const Context& c) {
    // A market missing from the table still gets a readable text, with its display code for the
    // name and "local" for the language.
    const Storefront* front = Markets::find(market);
    std::string name = front ? front->name : Markets::displayCode(market);
    std::string language = front ? front->languageName() : "local";
    if (terms) {
        auto own = terms->find(market);
        if (own != terms->end() && own->second == "-")
            return "Not tracked in " + name + ": it has its own phrase list";
    }
    std::string text;
    if (keyword.scope == "local") {
        std::vector<std::string> others;
        if (terms)
            for (const auto& [code, term] : *terms)
                if (code != market && term != "-") others.push_back(Markets::displayCode(code));
        // The terms run in order of market code; sorting again puts the list in order of the
        // display codes the reader sees.
        std::sort(others.begin(), others.end());
        text = "A phrase for ";
        for (std::size_t i = 0; i < others.size(); ++i) text += (i ? ", " : "") + others[i];
        return text + " only";
    }
    text =
        keyword.scope == "english" ? "English-only keyword" : "No " + language + " phrase yet. Localize it";
    // Replaces either text above: when a non-English market has no phrases whatever, that says
    // more than the state of this one keyword.
    if (!c.phrased.count(market) && front && !front->isEnglish())
        text = "No " + language + " phrases tracked in " + name + " yet";
    return text;
}

// A cell of a market not shown: the phrase, the newest reading and its
// demand, each as the whole cell has them, and nothing else.
BoardCell countedCell(const Stores& repo, const Keyword& keyword, const std::string& market, Context& c) {
    BoardCell cell;
    cell.storefront = market;
    const TermMap* terms = termsOf(c, keyword.id);
    static const TermMap noTerms;
    cell.phrase = repo.keywords.phrase(keyword, market, terms ? terms : &noTerms);
    if (auto byKeyword = c.readings->latest.find(keyword.id); byKeyword != c.readings->latest.end()) {
        if (auto it = byKeyword->second.find(market); it != byKeyword->second.end()) {
            cell.check = std::move(it->second);
            // Erased as well as moved from, so that no emptied record stays in the map looking
            // like a reading.
            byKeyword->second.erase(it);
        }
    }
    // The instruments go in before rescore reads them, as in the whole cell; otherwise the demand
    // here would differ from the one the board shows.
    if (cell.phrase) fillInstruments(cell, c, market);
    // The verdict this gives may differ from the whole cell's (it does not
    // know whether the phrase is in the listing); neither the counts nor the
    // summary read it.
    if (cell.check && c.store == "ios") rescore(cell, c, market);
    return cell;
}

// Builds one cell and uses up its readings. The steps depend on each other: the movement needs the
// check, the coverage needs the phrase, and the scoring needs the check, the instruments and the
// listing mark. A second call for the same keyword and market would find no reading left.
BoardCell buildCell(const Stores& repo, const Keyword& keyword, const std::string& market, Context& c) {
    if (c.shown && !c.shown->count(market)) return countedCell(repo, keyword, market, c);
    BoardCell cell;
    cell.storefront = market;
    const TermMap* terms = termsOf(c, keyword.id);
    static const TermMap noTerms;  // never let the phrase rule read the terms again
    cell.phrase = repo.keywords.phrase(keyword, market, terms ? terms : &noTerms);
    // The readings move into the cell or are let go once it is built, so the
    // board never holds them twice.
    if (auto byKeyword = c.readings->latest.find(keyword.id); byKeyword != c.readings->latest.end()) {
        if (auto it = byKeyword->second.find(market); it != byKeyword->second.end()) {
            cell.check = std::move(it->second);
            byKeyword->second.erase(it);
        }
    }
    static const std::vector<ReadingRows::RecentRank> noHistory;
    std::vector<ReadingRows::RecentRank>* cellHistory = historyOf(c, keyword.id, market);
    // A reference to the list inside the readings, not a copy, so it must not be read after the
    // list is emptied at the end.
    const auto& history = cellHistory ? *cellHistory : noHistory;
    if (cell.check) fillMovement(cell, history);
    if (cell.phrase) {
        auto coverage = Coverage::phrase(*cell.phrase, market, c.listings, c.app.primaryLocale, c.probes);
        cell.wholeIn = coverage.wholeIn;
        // Set before rescore, because the verdict takes into account whether the phrase is in the
        // listing.
        cell.inListing = cell.wholeIn.has_value();
        fillInstruments(cell, c, market);
    }
    if (cell.check && c.store == "ios") rescore(cell, c, market);
    if (!cell.phrase) cell.emptyReason = emptyReason(keyword, market, terms, c);
    // Keeps the newest readings: with three more than the sparkline holds, it starts at index 3. A
    // shorter history starts at 0, and testing the size first keeps the unsigned subtraction from
    // wrapping round.
    std::size_t from = history.size() > std::size_t(Boards::sparklineLength)
                           ? history.size() - std::size_t(Boards::sparklineLength)
                           : 0;
    cell.sparkline.reserve(history.size() - from);
    for (std::size_t i = from; i < history.size(); ++i) cell.sparkline.push_back(history[i].rank);
    // Swapping with a new vector gives the memory back, where clear() would keep the capacity.
    // Over thousands of cells that is what keeps the peak down.
    if (cellHistory) std::vector<ReadingRows::RecentRank>().swap(*cellHistory);
    return cell;
}

// Adds up a row from its cells. The counts are added to, not set, so the row must come in with
// them at zero; callers build a new BoardRow for this rather than reuse the old one.
void summarise(BoardRow& row) {
    std::int64_t demandSum = 0, demandCount = 0, difficultySum = 0, difficultyCount = 0;
    for (const auto& [market, cell] : row.cells) {
        if (cell.phrase) ++row.tracked;
        // The top ten takes only a reading that counts, while the averages and the best verdict
        // below take whatever the check holds.
        const CheckRecord* counted = cell.countedCheck();
        if (counted && counted->rank && *counted->rank <= 10) ++row.top10;
        if (!cell.check) continue;
        if (cell.check->demand) demandSum += *cell.check->demand, ++demandCount;
        if (cell.check->difficulty) difficultySum += *cell.check->difficulty, ++difficultyCount;
        row.bestVerdict = BoardVerdicts::best(row.bestVerdict, cell.check->verdict);
    }
    // Without a single figure the average stays absent, which also avoids dividing by zero. The
    // division drops the fraction: demands of 10, 15 and 16 give 41 / 3 = 13.
    if (demandCount) row.avgDemand = int(demandSum / demandCount);
    if (difficultyCount) row.avgDifficulty = int(difficultySum / difficultyCount);
}

// Gives one row per entry in the app's markets, in their order. All claims are kept in reads, but
// the texts come from one locale alone.
std::vector<ListingRow> listingRows(const Context& c) {
    std::vector<std::string> locales;
    for (const auto& [locale, listing] : c.listings) locales.push_back(locale);
    std::vector<ListingRow> rows;
    for (const auto& market : c.app.markets) {
        ListingRow row;
        row.storefront = market;
        row.reads = StorefrontIndexMap::reads(market, locales, c.app.primaryLocale, c.probes);
        for (const auto& claim : row.reads) {
            // The first claim that is the market's own or its fallback decides the locale; claims
            // of another status are passed over. The locale is set even when no listing is stored
            // for it, and then the texts stay absent.
            if (claim.status != IndexClaim::Status::own && claim.status != IndexClaim::Status::fallback)
                continue;
            row.locale = claim.locale;
            if (auto it = c.listings.find(claim.locale); it != c.listings.end()) {
                row.name = it->second.name;
                row.subtitle = it->second.subtitle;
                row.keywords = it->second.keywords;
            }
            break;
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<Coverage::Waste> waste(const Stores& repo, const Context& c) {
    std::vector<std::string> brands;
    try {
        brands = Competitors::brandWords(repo.apps, repo.listings, repo.audits, c.app.id);
    } catch (const std::exception& error) {
        brands.clear();  // the waste check goes on without other brands
        Log::warn("board of app " + std::to_string(c.app.id) +
                  ": the brand words were not read, so the waste check counts other brands' words as "
                  "waste too: " +
                  PlainError::describe(error));
    }
    std::vector<Coverage::Waste> out;
    // Each locale is judged by itself and the findings are joined in locale order.
    for (const auto& [locale, listing] : c.listings) {
        auto found = Coverage::waste(locale, listing, c.app.category, brands);
        out.insert(out.end(), found.begin(), found.end());
    }
    return out;
}

// Collects the normalised phrases to ask the instruments for. It must run while the readings are
// still in the context: once rows are built their checks have moved away, and the terms would be
// missing here.
std::set<std::string> phraseSet(const Stores& repo, const std::vector<Keyword>& keywords, const Context& c) {
    std::set<std::string> set;
    // A phrase mostly reads the same in every market: each text is
    // normalised once, however many cells carry it.
    std::unordered_set<std::string> seen;
    auto add = [&](const std::string& text) {
        if (seen.insert(text).second) set.insert(TextTools::norm(text));
    };
    for (const auto& keyword : keywords) {
        const TermMap* terms = termsOf(c, keyword.id);
        static const TermMap noTerms;
        for (const auto& market : c.app.markets)
            if (auto p = repo.keywords.phrase(keyword, market, terms ? terms : &noTerms)) add(*p);
        // A reading can carry an older term than the phrase tracked now, and chartFloor looks up
        // by that term.
        if (auto it = c.readings->latest.find(keyword.id); it != c.readings->latest.end())
            for (const auto& [market, check] : it->second) add(check.term);
    }
    return set;
}

}  // namespace

// Loads the newest reading of each cell and its recent ranks. The history can be limited to fewer
// markets than the newest readings, which serves a walk where some cells are only counted and need
// no sparkline.
Boards::Readings Boards::boundedReadings(const Stores& repo, const TrackedApp& app, const std::string& store,
                                         bool includeHidden, bool withTopApps,
                                         const std::optional<std::vector<std::int64_t>>& keywords,
                                         const std::optional<std::vector<std::string>>& historyMarkets) {
    Readings r;
    r.latest =
        repo.readings.latestInMarkets(app.id, store, app.markets, includeHidden, withTopApps, keywords);
    // A cell's readings mostly come one after another: its list is looked up
    // once for the run of them, not once per reading.
    std::int64_t lastKeyword = 0;
    std::string lastStorefront;
    std::vector<ReadingRows::RecentRank>* ranks = nullptr;
    repo.readings.recentRanks(
        app.id, store, historyMarkets ? *historyMarkets : app.markets, includeHidden, sparklineLength,
        [&](int64_t keyword, const std::string& storefront, ReadingRows::RecentRank&& rank) {
            // The null test covers the first reading, so the starting id of 0 is never taken for a
            // real match. After that the list is looked up again only when the keyword or the
            // storefront changes.
            if (!ranks || keyword != lastKeyword || storefront != lastStorefront) {
                ranks = &r.history[cellKey(keyword, storefront)];
                ranks->reserve(sparklineLength);
                lastKeyword = keyword;
                lastStorefront = storefront;
            }
            ranks->push_back(std::move(rank));
        },
        keywords);
    // The reads come in no set order; the board keeps cells oldest first (a
    // cell has one reading a day).
    // They mostly come in the order they were written, already oldest first.
    auto byDay = [](const ReadingRows::RecentRank& a, const ReadingRows::RecentRank& b) {
        return a.day < b.day;
    };
    for (auto& [key, cellRanks] : r.history)
        if (!std::is_sorted(cellRanks.begin(), cellRanks.end(), byDay))
            std::sort(cellRanks.begin(), cellRanks.end(), byDay);
    return r;
}

namespace {

// What every row of the board reads alike, read once per board; with
// `keywords`, the terms of those keywords alone (the rows built are theirs).
void readBoardContext(const Stores& repo, Context& c, const std::vector<std::int64_t>* keywords = nullptr) {
    c.listings = repo.listings.listings(c.app.id);
    c.probes = repo.listings.probes(c.app.id);
    // Charts are kept by genre, so the app's category is translated before they are read.
    std::string genre = AppleAds::genre(c.app.category);
    c.charts = repo.readings.appleCharts(c.app.markets, genre);
    c.phrased = repo.keywords.phrasedStorefronts(c.app.id);
    c.terms =
        keywords ? repo.keywords.termsForKeywords(c.app.id, *keywords) : repo.keywords.termsForApp(c.app.id);
    c.pushThreshold = repo.settings.settingsOrDefaults().pushThreshold;
}

// The outside readings of the phrases of these keywords and of their readings.
void readInstruments(const Stores& repo, const std::vector<Keyword>& keywords, Context& c) {
    // Needs the terms and the readings in the context, so it comes after readBoardContext and the
    // loading of the readings, and before the first row is built.
    std::set<std::string> phrases = phraseSet(repo, keywords, c);
    std::set<std::string> markets(c.app.markets.begin(), c.app.markets.end());
    // Each source has its own age limit. The three results replace what the context held, so after
    // a slice only that slice's phrases can be looked up.
    c.a = repo.readings.instrumentsLatest(phrases, markets, "appleads", InstrumentAges::appleAdsDays);
    c.s = repo.readings.instrumentsLatest(phrases, markets, "astro", InstrumentAges::astroDays);
    c.w = repo.readings.instrumentsLatest(phrases, markets, "appleads_web",
                                          InstrumentAges::appleAdsAccountDays);
}

BoardRow buildRow(const Stores& repo, const Keyword& keyword, Context& c) {
    BoardRow row;
    row.keyword = keyword;
    // A market listed twice is one cell, built once: its reading has moved
    // into it.
    for (const auto& market : c.app.markets)
        if (!row.cells.contains(market)) row.cells.emplace(market, buildCell(repo, keyword, market, c));
    summarise(row);
    return row;
}

// The app's keywords the rows leave out for being hidden.
int hiddenRows(const Stores& repo, const TrackedApp& app, bool includeHidden) {
    return includeHidden ? 0 : repo.keywords.hiddenKeywordCount(app.id);
}

// Everything of the board but its rows.
void finish(const Stores& repo, const Context& c, Board& board) {
    // Reads only the app and what readBoardContext loaded, not the readings or the instruments.
    // That is why head can call it without building a row.
    board.listingRows = listingRows(c);
    board.lastChecked = c.app.lastChecked;
    board.waste = waste(repo, c);
    board.revenueShare = Revenue::share(repo.funnel, c.app.id);
}

}  // namespace

// Takes the readings by value because building the rows empties them; a caller that moves them in
// avoids a second copy in memory. No shown set is given, so every cell is built whole.
Board Boards::assemble(const Stores& repo, const TrackedApp& app, const std::string& store,
                       bool includeHidden, Readings readings) {
    Context c{app, store, &readings, {}, {}, {}, {}, {}, {}, {}, {}, 25};
    std::vector<Keyword> keywords = repo.keywords.keywords(app.id, includeHidden);
    readBoardContext(repo, c);
    readInstruments(repo, keywords, c);

    Board board;
    board.app = app;
    board.markets = app.markets;
    board.rows.reserve(keywords.size());
    for (const auto& keyword : keywords) board.rows.push_back(buildRow(repo, keyword, c));
    board.hiddenRows = hiddenRows(repo, app, includeHidden);
    finish(repo, c, board);
    return board;
}

Board Boards::board(const Stores& repo, std::int64_t appId, const std::string& store, bool includeHidden,
                    bool withTopApps) {
    auto app = repo.apps.app(appId);
    // An unknown app is refused by an exception, not answered with an empty board that would look
    // like an app without keywords.
    if (!app) throw RefusalError("No app " + std::to_string(appId));
    return assemble(repo, *app, store, includeHidden,
                    boundedReadings(repo, *app, store, includeHidden, withTopApps));
}

Board Boards::head(const Stores& repo, std::int64_t appId, const std::string& store) {
    auto app = repo.apps.app(appId);
    if (!app) throw RefusalError("No app " + std::to_string(appId));
    // Left empty: it is here only because the context needs something to point to, and no cell is
    // built from it.
    Readings readings;
    Context c{*app, store, &readings, {}, {}, {}, {}, {}, {}, {}, {}, 25};
    readBoardContext(repo, c);
    Board board;
    board.app = *app;
    board.markets = app->markets;
    // As the board read without the hidden keywords counts them.
    board.hiddenRows = hiddenRows(repo, *app, false);
    finish(repo, c, board);
    return board;
}

// Builds the rows of the given keywords alone. Ids that are unknown, belong to another app or are
// hidden when hidden ones are not wanted are left out silently, so the result can be shorter than
// the list given.
std::vector<BoardRow> Boards::rowsOf(const Stores& repo, const TrackedApp& app, const std::string& store,
                                     bool includeHidden, const std::vector<std::int64_t>& keywordIds,
                                     bool withTopApps) {
    // A set, so an id given twice makes one row and the size compared with the limit counts
    // different ids.
    const std::set<std::int64_t> wanted(keywordIds.begin(), keywordIds.end());
    std::vector<Keyword> keywords;
    if (wanted.size() <= rowsByIdLimit) {
        // A check's few new readings: their keywords alone, not the app's
        // hundreds read to find them.
        for (std::int64_t id : wanted) {
            auto keyword = repo.keywords.keyword(id);
            if (keyword && keyword->appId == app.id && (includeHidden || !keyword->hidden))
                keywords.push_back(std::move(*keyword));
        }
        // Read one by one, the keywords come in id order and must be put in board order: the
        // "listing" section first, as false sorts before true, then the sort value, with the id to
        // settle ties.
        std::sort(keywords.begin(), keywords.end(), [](const Keyword& a, const Keyword& b) {
            return std::make_tuple(a.section != "listing", a.sort, a.id) <
                   std::make_tuple(b.section != "listing", b.sort, b.id);
        });
    } else {
        for (auto& keyword : repo.keywords.keywords(app.id, includeHidden))
            if (wanted.count(keyword.id)) keywords.push_back(std::move(keyword));
    }
    std::vector<BoardRow> rows;
    // Leaves before the readings, context and instruments are loaded, since there is no row to
    // build from them.
    if (keywords.empty()) return rows;
    std::vector<std::int64_t> ids;
    for (const auto& keyword : keywords) ids.push_back(keyword.id);
    Readings readings = boundedReadings(repo, app, store, includeHidden, withTopApps, ids);
    Context c{app, store, &readings, {}, {}, {}, {}, {}, {}, {}, {}, 25};
    // A few rows read their own keywords' terms; many read the app's at once.
    readBoardContext(repo, c, ids.size() <= rowsByIdLimit ? &ids : nullptr);
    readInstruments(repo, keywords, c);
    rows.reserve(keywords.size());
    for (const auto& keyword : keywords) rows.push_back(buildRow(repo, keyword, c));
    return rows;
}

std::optional<BoardRow> Boards::withCellsRead(const Stores& repo, const TrackedApp& app,
                                              const std::string& store, bool includeHidden,
                                              const BoardRow& row, const std::vector<std::string>& markets,
                                              bool withTopApps) {
    // The keyword is read again and compared whole with the row's. The cells that are kept were
    // built from the old keyword, so after an edit they could not stand beside new ones; the empty
    // result tells the caller that this row cannot be patched.
    auto keyword = repo.keywords.keyword(row.keyword.id);
    if (!keyword || !(*keyword == row.keyword) || keyword->appId != app.id ||
        (!includeHidden && keyword->hidden))
        return {};
    for (const auto& market : markets)
        if (std::find(app.markets.begin(), app.markets.end(), market) == app.markets.end() ||
            !row.cells.contains(market))
            return {};
    // The app as if it tracked those markets alone, in its own order: every
    // read below (readings, charts, instruments) is of their cells only.
    TrackedApp narrowed = app;
    narrowed.markets.clear();
    // Walking the app's list, not the caller's, gives the app's order, and the second search drops
    // a market listed twice, whose cell would otherwise be built again from readings already
    // taken.
    for (const auto& market : app.markets)
        if (std::find(markets.begin(), markets.end(), market) != markets.end() &&
            std::find(narrowed.markets.begin(), narrowed.markets.end(), market) == narrowed.markets.end())
            narrowed.markets.push_back(market);
    const std::vector<std::int64_t> ids{keyword->id};
    Readings readings = boundedReadings(repo, narrowed, store, includeHidden, withTopApps, ids);
    Context c{narrowed, store, &readings, {}, {}, {}, {}, {}, {}, {}, {}, 25};
    readBoardContext(repo, c, &ids);
    readInstruments(repo, {*keyword}, c);
    BoardRow out;
    out.keyword = std::move(*keyword);
    // Starts from all the old cells and puts the fresh ones over them. The counts are then added
    // up over the whole mixed row, since a row's totals cannot be mended from the changed cells
    // alone.
    out.cells = row.cells;
    for (const auto& market : narrowed.markets) out.cells[market] = buildCell(repo, out.keyword, market, c);
    summarise(out);
    return out;
}

// Hands over the rows one at a time and returns the board without them, so a large board is never
// held whole. The board passed to visit has its app, markets and hidden count, but its listing
// rows, waste and revenue are filled only after the last row.
Board Boards::eachRow(const Stores& repo, std::int64_t appId, const std::string& store, bool includeHidden,
                      bool withTopApps, const std::function<void(const Board&, BoardRow&&)>& visit,
                      const std::optional<std::vector<std::string>>& shownMarkets, bool countOthers) {
    auto app = repo.apps.app(appId);
    if (!app) throw RefusalError("No app " + std::to_string(appId));
    // Without the other markets' cells the rows are built over the app as
    // if it tracked the shown markets alone.
    TrackedApp built = *app;
    if (shownMarkets && !countOthers)
        std::erase_if(built.markets, [&](const std::string& market) {
            return std::find(shownMarkets->begin(), shownMarkets->end(), market) == shownMarkets->end();
        });
    Readings readings;
    // Refers to the copy, so built must have its final markets by now and live until the end of
    // the walk.
    Context c{built, store, &readings, {}, {}, {}, {}, {}, {}, {}, {}, 25};
    std::set<std::string> shown;
    if (shownMarkets) {
        shown.insert(shownMarkets->begin(), shownMarkets->end());
        // Matters when the other markets are counted too: their cells take the short way through
        // countedCell. Otherwise the markets left are all shown ones.
        c.shown = &shown;
    }
    const std::vector<Keyword> keywords = repo.keywords.keywords(app->id, includeHidden);
    readBoardContext(repo, c);
    Board board;
    board.app = *app;
    // The app's full list even when the rows carry fewer markets, so a visitor must not expect a
    // cell for each market named here.
    board.markets = app->markets;
    board.hiddenRows = hiddenRows(repo, *app, includeHidden);
    // The last slice may be short: with slices of 50, 120 keywords go as 0 to 50, 50 to 100 and
    // 100 to 120. No keywords means no visit, and the board is still finished.
    for (std::size_t first = 0; first < keywords.size(); first += rowsPerSlice) {
        const std::size_t end = std::min(keywords.size(), first + rowsPerSlice);
        const std::vector<Keyword> slice(keywords.begin() + std::ptrdiff_t(first),
                                         keywords.begin() + std::ptrdiff_t(end));
        std::vector<std::int64_t> ids;
        ids.reserve(slice.size());
        for (const auto& keyword : slice) ids.push_back(keyword.id);
        // Assigned to the same object the context points to, so the rows see the new slice and
        // what was left of the last one is let go.
        readings = boundedReadings(repo, built, store, includeHidden, withTopApps, ids, shownMarkets);
        readInstruments(repo, slice, c);
        for (const auto& keyword : slice) visit(board, buildRow(repo, keyword, c));
    }
    // The last slice's readings are freed first, as finish has no use for them.
    readings = {};
    finish(repo, c, board);
    return board;
}

// Puts one new reading into a built row without touching the stores. It gives nothing when the row
// cannot tell what a full read would show, and the caller must then read the cell. Instruments and
// listing marks are kept as the held cell has them.
std::optional<BoardRow> Boards::withReading(const BoardRow& row, const CheckRecord& reading) {
    auto at = row.cells.find(reading.storefront);
    if (reading.keywordId != row.keyword.id || reading.store != "ios" || at == row.cells.end()) return {};
    const BoardCell& held = at->second;
    // The reading must be for exactly the phrase the cell shows; one made with an older term needs
    // the full scoring.
    if (!held.phrase || *held.phrase != reading.term) return {};
    // Refuses a reading older than the newest one, and a cell whose check and sparkline disagree
    // about there being any reading, because the steps below take the last sparkline entry for the
    // newest check.
    const std::optional<CheckRecord>& newest = held.check;
    // The cell's readings are one a day, its newest the sparkline's last.
    if (newest ? newest->day > reading.day || held.sparkline.empty() : !held.sparkline.empty()) return {};
    std::optional<int> demandBelow;
    if (!reading.demand) {
        // Blind: the demand lies under the chart floor, which a blind newest
        // reading of the same phrase shows; without one it cannot be told.
        if (!newest || newest->demand || newest->term != reading.term) return {};
        demandBelow = held.demandBelow;
    }
    BoardCell cell = held;
    const bool sameDay = newest && newest->day == reading.day;
    // The rank of the day before the reading's, when there is one.
    std::optional<std::optional<int>> previous;
    // A second reading on one day replaces the last entry, and the day before is then the entry
    // ahead of it. With ranks 14, 9 and a new 7 the line becomes 14, 7 and the comparison is with
    // 14.
    if (sameDay) {
        cell.sparkline.back() = reading.rank;
        if (cell.sparkline.size() >= 2) previous = cell.sparkline[cell.sparkline.size() - 2];
    } else {
        // On a later day the reading held so far becomes the previous one. With no reading held,
        // previous stays absent, which is different from a previous day that was unranked.
        if (newest) previous = newest->rank;
        cell.sparkline.push_back(reading.rank);
        // One entry was added, so dropping the oldest one is enough to keep the length within the
        // limit.
        if (cell.sparkline.size() > std::size_t(sparklineLength))
            cell.sparkline.erase(cell.sparkline.begin());
    }
    cell.check = reading;
    cell.demandBelow = demandBelow;
    // The cell is a copy, so the old movement must be cleared first; an entered mark from
    // yesterday would otherwise stay beside today's delta.
    cell.previousRank.reset();
    cell.delta.reset();
    cell.entered = false;
    // As fillMovement gives it.
    if (previous) {
        cell.previousRank = *previous;
        // An unranked day before leads to the mark or, when still unranked, to nothing. From 14 to
        // 7 the delta is 7; from 14 to unranked it is 14 - 201 = -187.
        if (!*previous && reading.rank)
            cell.entered = true;
        else if (*previous)
            cell.delta = **previous - reading.rank.value_or(unranked);
    }
    BoardRow out;
    // Keyword and cells are copied but not the counts, which summarise adds up from zero.
    out.keyword = row.keyword;
    out.cells = row.cells;
    out.cells[reading.storefront] = std::move(cell);
    summarise(out);
    return out;
}

// This overload and those below only wrap the row stores with storesOf and pass their arguments
// on, so a change of behaviour belongs in the versions that take Stores.
Boards::Readings Boards::boundedReadings(RowStores& repo, const TrackedApp& app, const std::string& store,
                                         bool includeHidden, bool withTopApps,
                                         const std::optional<std::vector<std::int64_t>>& keywords,
                                         const std::optional<std::vector<std::string>>& historyMarkets) {
    return boundedReadings(storesOf(repo), app, store, includeHidden, withTopApps, keywords, historyMarkets);
}

Board Boards::assemble(RowStores& repo, const TrackedApp& app, const std::string& store, bool includeHidden,
                       Readings readings) {
    // Moved on, since the inner assemble takes the readings by value and a copy would hold them
    // twice.
    return assemble(storesOf(repo), app, store, includeHidden, std::move(readings));
}

Board Boards::board(RowStores& repo, std::int64_t appId, const std::string& store, bool includeHidden,
                    bool withTopApps) {
    return board(storesOf(repo), appId, store, includeHidden, withTopApps);
}

std::vector<BoardRow> Boards::rowsOf(RowStores& repo, const TrackedApp& app, const std::string& store,
                                     bool includeHidden, const std::vector<std::int64_t>& keywordIds,
                                     bool withTopApps) {
    return rowsOf(storesOf(repo), app, store, includeHidden, keywordIds, withTopApps);
}

std::optional<BoardRow> Boards::withCellsRead(RowStores& repo, const TrackedApp& app,
                                              const std::string& store, bool includeHidden,
                                              const BoardRow& row, const std::vector<std::string>& markets,
                                              bool withTopApps) {
    return withCellsRead(storesOf(repo), app, store, includeHidden, row, markets, withTopApps);
}

Board Boards::head(RowStores& repo, std::int64_t appId, const std::string& store) {
    return head(storesOf(repo), appId, store);
}

Board Boards::eachRow(RowStores& repo, std::int64_t appId, const std::string& store, bool includeHidden,
                      bool withTopApps, const std::function<void(const Board& head, BoardRow&& row)>& visit,
                      const std::optional<std::vector<std::string>>& shownMarkets, bool countOthers) {
    return eachRow(storesOf(repo), appId, store, includeHidden, withTopApps, visit, shownMarkets,
                   countOthers);
}

}  // namespace stillbrook
