#pragma once
// The readers of other tools' files: each takes the file's text (or, for files
// of JSON lines, its lines as they are read) and the query layer, writes what
// it can use and returns one ImportSummary. Malformed rows and lines are
// skipped or counted, never an error; only database failures and the fixed
// refusals of the app file are errors.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "stillbrook/imports/ImportSummary.h"
#include "stillbrook/model/Enums.h"

namespace stillbrook {

struct RowStores;
class Database;
class AppRows;
class KeywordRows;
class ReadingRows;
class ListingRows;
class AuditRows;

namespace Importers {

// The stores the readers write: the apps and their keywords, the readings,
// the app file's listing and the change log, and the database for their
// transactions.
struct Stores {
    Database& db;
    AppRows& apps;
    KeywordRows& keywords;
    ReadingRows& readings;
    ListingRows& listings;
    AuditRows& audits;
};
// The same stores out of the whole set.
Stores storesOf(RowStores& rows);

// A source of lines: calls the visitor once per non-empty line, in order.
using Lines = std::function<void(const std::function<void(std::string_view)>&)>;
// The lines of a text in memory (the text must outlive the source).
Lines linesOf(std::string_view text);
// The lines of a file, streamed through SafeFile::eachLine with the limit and
// the judge of the file it opens (see SafeFile::Judge); its refusals are
// thrown when the lines are first asked for, each time they are.
Lines linesOfFile(std::string path, std::int64_t maxBytes,
                  std::function<void(const std::string& resolvedPath)> judge = {});

// ---- Spreadsheet exports ------------------------------------------------------

using CSVRow = std::map<std::string, std::string>;

// The most header cells a CSV text may have; cells past them are ignored.
inline constexpr std::size_t maxCSVColumns = 1024;

// One dictionary per data row, keyed by the header cells (trimmed,
// lower-cased, byte-order marks removed), handed to `visit` as it is read, so
// that only one row is held at a time; ";" separates when the first non-empty
// line holds more of them than ",". Empty cells make no entry (pick passes
// over them alike), so a row costs only its filled cells.
void eachCSVRow(std::string_view text, const std::function<void(const CSVRow&)>& visit);
// The value under the first name with a non-empty value, else the first
// non-empty column whose key contains one of the names.
std::optional<std::string> pick(const CSVRow& row, const std::vector<std::string>& names);
// The choices of pick for many rows, for several lists of names at once:
// made once for each shape of row (its keys with a non-empty value) and kept
// while the rows keep that shape, as the rows of one export do, so that a
// row costs one walk of its keys rather than a search per name.
class Picker {
public:
    explicit Picker(std::vector<std::vector<std::string>> lists);
    // Takes in the row; its values are then had by at(). The row must
    // outlive the calls of at() for it.
    void read(const CSVRow& row);
    // What pick(row, lists[list]) gives for the row read last: the row's
    // value itself, none when pick gives none.
    const std::string* at(std::size_t list) const;

private:
    std::vector<std::vector<std::string>> lists_;
    std::vector<std::string> keys_;           // the shape the choices were made for
    std::vector<std::size_t> chosen_;         // per list: an index into keys_, or keys_.size() for none
    std::vector<const std::string*> values_;  // the row's non-empty values, in key order
};

// A storefront code from a country column: a two-letter code the table
// knows, or an English country name (whole, then contained).
std::optional<std::string> storefront(const std::optional<std::string>& value);

// ---- Readers --------------------------------------------------------------

// Rows of a keyword export written per transaction. Each commit waits for the
// disk, and a larger batch writes each touched page of a large table once;
// a batch still takes well under a second, so another process waits for the
// database far less than its time-out.
inline constexpr std::size_t astroBatchRows = 20000;

// An Astro keyword export (CSV or JSON): one "astro" reading per usable row,
// dated `day`; with `addToApp`, each phrase also becomes a keyword of that app.
// Rows are written a batch at a time, each batch in its own transaction, with
// none around the file: a failure keeps the rows written before it and throws
// PartlyWrittenError, whose sentence counts them (the cause unchanged when
// nothing was written). A
// phrase longer than a store search takes is skipped with a note.
ImportSummary astro(std::string_view text, const Stores& repo, const std::string& defaultStorefront,
                    const std::string& day, std::optional<std::int64_t> addToApp, bool preview);

// Search Ads popularity charts as JSON lines: one "appleads" reading per line;
// only the terms of `onlyTerms` when it is given. One immediate transaction.
ImportSummary appleAdsPopularity(const Lines& lines, const Stores& repo,
                                 const std::optional<std::set<std::string>>& onlyTerms);
ImportSummary appleAdsPopularity(std::string_view text, const Stores& repo,
                                 const std::optional<std::set<std::string>>& onlyTerms);

// The earlier tool's app file: finds (by store id) or creates the app, merges
// its markets, stores its store listing and adds its keywords and phrases.
// The app's id and the summary. Throws RefusalError "Not a keywords JSON file" or
// the Never-track refusal before writing anything.
std::pair<std::int64_t, ImportSummary> asoKeywords(std::string_view text, const Stores& repo, AppKind kind);

// The earlier tool's rank lines of one app (by slug) as scored checks with
// source "import"; one immediate transaction. An unknown app id writes nothing.
ImportSummary asoRanks(const Lines& lines, const Stores& repo, std::int64_t appId,
                       const std::string& appSlug);
ImportSummary asoRanks(std::string_view text, const Stores& repo, std::int64_t appId,
                       const std::string& appSlug);

// The earlier tool's change-log lines of one app as change-log entries with
// source "import", leaving out those already stored and build or release
// events; one immediate transaction.
ImportSummary asoChangelog(const Lines& lines, const Stores& repo, std::int64_t appId,
                           const std::string& appSlug);
ImportSummary asoChangelog(std::string_view text, const Stores& repo, std::int64_t appId,
                           const std::string& appSlug);

// The same readers, with the stores out of the whole set.
ImportSummary astro(std::string_view text, RowStores& repo, const std::string& defaultStorefront,
                    const std::string& day, std::optional<std::int64_t> addToApp, bool preview);
ImportSummary appleAdsPopularity(const Lines& lines, RowStores& repo,
                                 const std::optional<std::set<std::string>>& onlyTerms);
ImportSummary appleAdsPopularity(std::string_view text, RowStores& repo,
                                 const std::optional<std::set<std::string>>& onlyTerms);
std::pair<std::int64_t, ImportSummary> asoKeywords(std::string_view text, RowStores& repo, AppKind kind);
ImportSummary asoRanks(std::string_view text, RowStores& repo, std::int64_t appId,
                       const std::string& appSlug);
ImportSummary asoChangelog(std::string_view text, RowStores& repo, std::int64_t appId,
                           const std::string& appSlug);

}  // namespace Importers

}  // namespace stillbrook
