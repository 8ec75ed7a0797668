// JSON forms of the board types: keys are the field names, optional fields
// are written only when present, every other key is required.
#include <nlohmann/json.hpp>

#include "stillbrook/board/Board.h"
#include "stillbrook/model/Hashing.h"
#include "stillbrook/model/JSON.h"

namespace stillbrook {

// The reading is nested under check. Whether the cell is green is not written, so a consumer of
// the JSON has to work it out as isGreen() does: a demand of 25 or more, from a source other than
// none or ratings, and no hard or dead verdict. nlohmann::json keeps the keys of an object sorted,
// so the order of these puts does not affect the text.
nlohmann::json BoardCell::toJson() const {
    nlohmann::json j = nlohmann::json::object();
    JSON::put(j, "storefront", storefront);
    JSON::put(j, "phrase", phrase);
    JSON::put(j, "check", check);
    JSON::put(j, "previousRank", previousRank);
    JSON::put(j, "delta", delta);
    JSON::put(j, "entered", entered);
    JSON::put(j, "inListing", inListing);
    JSON::put(j, "wholeIn", wholeIn);
    JSON::put(j, "appleAds", appleAds);
    JSON::put(j, "appleAdsAccount", appleAdsAccount);
    JSON::put(j, "astro", astro);
    JSON::put(j, "astroDifficulty", astroDifficulty);
    // Each entry is an optional rank, so a reading without one still holds its place in the line.
    // The list is written even when empty, as playView() leaves it, because fromJson() requires
    // the key.
    JSON::put(j, "sparkline", sparkline);
    JSON::put(j, "demandBelow", demandBelow);
    // The wording matters beyond display: overview() finds the markets with their own keyword list
    // by testing whether this text starts with "Not tracked in". It has to survive the round trip
    // unchanged.
    JSON::put(j, "emptyReason", emptyReason);
    return j;
}

// All fields are read first and the reader is asked once, at the end, whether they were good.
// Until then c may hold placeholder values, so it must not be used or returned before the r.ok()
// test.
std::optional<BoardCell> BoardCell::fromJson(const nlohmann::json& json) {
    JSON::ObjectReader r(json);
    BoardCell c;
    c.storefront = r.required<std::string>("storefront");
    c.phrase = r.optional<std::string>("phrase");
    c.check = r.optional<CheckRecord>("check");
    c.previousRank = r.optional<int>("previousRank");
    c.delta = r.optional<int>("delta");
    c.entered = r.required<bool>("entered");
    c.inListing = r.required<bool>("inListing");
    c.wholeIn = r.optional<std::string>("wholeIn");
    c.appleAds = r.optional<int>("appleAds");
    c.appleAdsAccount = r.optional<int>("appleAdsAccount");
    c.astro = r.optional<int>("astro");
    c.astroDifficulty = r.optional<int>("astroDifficulty");
    c.sparkline = r.required<std::vector<std::optional<int>>>("sparkline");
    c.demandBelow = r.optional<int>("demandBelow");
    c.emptyReason = r.optional<std::string>("emptyReason");
    if (!r.ok()) return std::nullopt;
    return c;
}

nlohmann::json BoardRow::toJson() const {
    nlohmann::json j = nlohmann::json::object();
    JSON::put(j, "keyword", keyword);
    JSON::put(j, "cells", cells);
    // The counts from here on are written as the row holds them, not derived from the cells.
    // Whoever changes a cell has to bring them up to date before the row is written.
    JSON::put(j, "top10", top10);
    JSON::put(j, "tracked", tracked);
    JSON::put(j, "avgDemand", avgDemand);
    JSON::put(j, "avgDifficulty", avgDifficulty);
    JSON::put(j, "bestVerdict", bestVerdict);
    return j;
}

std::optional<BoardRow> BoardRow::fromJson(const nlohmann::json& json) {
    JSON::ObjectReader r(json);
    BoardRow row;
    row.keyword = r.required<Keyword>("keyword");
    // The tallies find a cell by its key in this map, not by the storefront inside the cell. They
    // also rely on std::map's sorted order to walk the cells beside the sorted markets.
    row.cells = r.required<std::map<std::string, BoardCell>>("cells");
    row.top10 = r.required<int>("top10");
    row.tracked = r.required<int>("tracked");
    row.avgDemand = r.optional<int>("avgDemand");
    row.avgDifficulty = r.optional<int>("avgDifficulty");
    row.bestVerdict = r.optional<Verdict>("bestVerdict");
    if (!r.ok()) return std::nullopt;
    return row;
}

nlohmann::json ListingRow::toJson() const {
    nlohmann::json j = nlohmann::json::object();
    JSON::put(j, "storefront", storefront);
    JSON::put(j, "locale", locale);
    JSON::put(j, "name", name);
    JSON::put(j, "subtitle", subtitle);
    JSON::put(j, "keywords", keywords);
    JSON::put(j, "reads", reads);
    return j;
}

// Only the storefront and the reads are needed for a row. A text that is absent stays nullopt,
// which is distinct from one that is present but empty.
std::optional<ListingRow> ListingRow::fromJson(const nlohmann::json& json) {
    JSON::ObjectReader r(json);
    ListingRow row;
    row.storefront = r.required<std::string>("storefront");
    row.locale = r.optional<std::string>("locale");
    row.name = r.optional<std::string>("name");
    row.subtitle = r.optional<std::string>("subtitle");
    row.keywords = r.optional<std::string>("keywords");
    row.reads = r.required<std::vector<IndexClaim>>("reads");
    if (!r.ok()) return std::nullopt;
    return row;
}

// The summary, the top-10 totals and the overview are not written: they are computed from rows and
// markets, so a board read back yields them again. Without its rows a board still writes an empty
// list there, and its summary then counts 0 cells.
nlohmann::json Board::toJson() const {
    nlohmann::json j = nlohmann::json::object();
    JSON::put(j, "app", app);
    JSON::put(j, "markets", markets);
    JSON::put(j, "listingRows", listingRows);
    JSON::put(j, "rows", rows);
    JSON::put(j, "hiddenRows", hiddenRows);
    JSON::put(j, "lastChecked", lastChecked);
    JSON::put(j, "waste", waste);
    JSON::put(j, "revenueShare", revenueShare);
    return j;
}

std::optional<Board> Board::fromJson(const nlohmann::json& json) {
    JSON::ObjectReader r(json);
    Board b;
    b.app = r.required<TrackedApp>("app");
    b.markets = r.required<std::vector<std::string>>("markets");
    b.listingRows = r.required<std::vector<ListingRow>>("listingRows");
    b.rows = r.required<std::vector<BoardRow>>("rows");
    // The one plain field that may be missing: JSON without this key still gives a board, with 0
    // hidden rows, where a missing rows or waste key gives none.
    b.hiddenRows = r.optional<int>("hiddenRows").value_or(0);
    b.lastChecked = r.optional<std::string>("lastChecked");
    b.waste = r.required<std::vector<Coverage::Waste>>("waste");
    b.revenueShare = r.required<std::map<std::string, double>>("revenueShare");
    if (!r.ok()) return std::nullopt;
    return b;
}

nlohmann::json Opportunity::toJson() const {
    nlohmann::json j = nlohmann::json::object();
    JSON::put(j, "keywordId", keywordId);
    JSON::put(j, "phrase", phrase);
    JSON::put(j, "storefront", storefront);
    JSON::put(j, "demand", demand);
    JSON::put(j, "demandSource", demandSource);
    JSON::put(j, "difficulty", difficulty);
    JSON::put(j, "strongIncumbents", strongIncumbents);
    JSON::put(j, "score", score);
    JSON::put(j, "why", why);
    return j;
}

// An opportunity without a demand figure is valid, but its demandSource, difficulty and score must
// be there.
std::optional<Opportunity> Opportunity::fromJson(const nlohmann::json& json) {
    JSON::ObjectReader r(json);
    Opportunity o;
    o.keywordId = r.required<std::int64_t>("keywordId");
    o.phrase = r.required<std::string>("phrase");
    o.storefront = r.required<std::string>("storefront");
    o.demand = r.optional<int>("demand");
    o.demandSource = r.required<DemandSource>("demandSource");
    o.difficulty = r.required<int>("difficulty");
    o.strongIncumbents = r.required<int>("strongIncumbents");
    o.score = r.required<double>("score");
    o.why = r.required<std::string>("why");
    if (!r.ok()) return std::nullopt;
    return o;
}

nlohmann::json LosingTo::toJson() const {
    nlohmann::json j = nlohmann::json::object();
    JSON::put(j, "app", app);
    JSON::put(j, "beatsUsOn", beatsUsOn);
    JSON::put(j, "markets", markets);
    JSON::put(j, "phrases", phrases);
    JSON::put(j, "tracked", tracked);
    return j;
}

std::optional<LosingTo> LosingTo::fromJson(const nlohmann::json& json) {
    JSON::ObjectReader r(json);
    LosingTo l;
    l.app = r.required<StoreApp>("app");
    l.beatsUsOn = r.required<int>("beatsUsOn");
    l.markets = r.required<std::vector<std::string>>("markets");
    l.phrases = r.required<std::vector<std::string>>("phrases");
    l.tracked = r.required<bool>("tracked");
    if (!r.ok()) return std::nullopt;
    return l;
}

}  // namespace stillbrook

using stillbrook::Hashing::hashFields;

// These definitions stand outside namespace stillbrook because a member of a std::hash
// specialization has to be defined in a namespace that encloses std. Equal values must hash alike,
// so a field belongs in the list only if equality compares it. As the operator is noexcept, an
// exception while hashing would end the program.
std::size_t std::hash<stillbrook::BoardCell>::operator()(const stillbrook::BoardCell& c) const noexcept {
    return hashFields(c.storefront, c.phrase, c.check, c.previousRank, c.delta, c.entered, c.inListing,
                      c.wholeIn, c.appleAds, c.appleAdsAccount, c.astro, c.astroDifficulty, c.sparkline,
                      c.demandBelow, c.emptyReason);
}

std::size_t std::hash<stillbrook::BoardRow>::operator()(const stillbrook::BoardRow& r) const noexcept {
    return hashFields(r.keyword, r.cells, r.top10, r.tracked, r.avgDemand, r.avgDifficulty, r.bestVerdict);
}

std::size_t std::hash<stillbrook::ListingRow>::operator()(const stillbrook::ListingRow& r) const noexcept {
    return hashFields(r.storefront, r.locale, r.name, r.subtitle, r.keywords, r.reads);
}

// Each call goes through the whole board, which for 500 keywords in 52 markets means 26,000 cells,
// and the result is not kept. Boards that differ only in hiddenRows hash alike, so an equal hash
// alone does not prove two boards equal.
std::size_t std::hash<stillbrook::Board>::operator()(const stillbrook::Board& b) const noexcept {
    return hashFields(b.app, b.markets, b.listingRows, b.rows, b.lastChecked, b.waste, b.revenueShare);
}

std::size_t std::hash<stillbrook::Opportunity>::operator()(const stillbrook::Opportunity& o) const noexcept {
    return hashFields(o.keywordId, o.phrase, o.storefront, o.demand, o.demandSource, o.difficulty,
                      o.strongIncumbents, o.score, o.why);
}

std::size_t std::hash<stillbrook::LosingTo>::operator()(const stillbrook::LosingTo& l) const noexcept {
    return hashFields(l.app, l.beatsUsOn, l.markets, l.phrases, l.tracked);
}
