// Astro keyword exports: popularity and difficulty per phrase and market.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>
#include <limits>

#include <nlohmann/json.hpp>

#include "stillbrook/db/Database.h"
#include "stillbrook/db/RowStores.h"
#include "stillbrook/imports/Importers.h"
#include "stillbrook/imports/SafeFile.h"
#include "stillbrook/imports/private/ImportText.h"
#include "stillbrook/imports/private/ImportWrites.h"
#include "stillbrook/markets/Markets.h"
#include "stillbrook/model/Error.h"
#include "stillbrook/model/JSON.h"
#include "stillbrook/model/MissingRow.h"
#include "stillbrook/model/PlainError.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/model/TrackedApp.h"
#include "stillbrook/store/SearchTerm.h"

namespace stillbrook::Importers {

namespace {

const std::vector<std::string> phraseNames{"keyword", "term", "search term", "keywords"};
const std::vector<std::string> popularityNames{"popularity", "pop", "volume", "search popularity"};
const std::vector<std::string> difficultyNames{"difficulty", "diff", "competition"};
const std::vector<std::string> countryNames{"country", "storefront", "store", "region", "market"};

// A JSON value as text: strings as they are, everything else as written.
std::optional<std::string> valueText(const nlohmann::json& value) {
    if (value.is_null()) return std::nullopt;
    if (value.is_string()) return ImportText::withoutNUL(value.get<std::string>());
    return value.dump();
}

// Hands each row object of a JSON export to `visit` as a row keyed by the
// lower-cased keys; nothing for any other shape.
void eachJSONRow(std::string_view trimmed, const std::function<void(const CSVRow&)>& visit) {
    auto document = JSON::parseOutside(trimmed, JSON::outsideMaxDepth, std::size_t(SafeFile::maxBytes));
    if (!document) return;
    auto objects = [](const nlohmann::json& list) {
        return list.is_array() &&
               std::all_of(list.begin(), list.end(), [](const auto& e) { return e.is_object(); });
    };
    const nlohmann::json* list = nullptr;
    if (document->is_array()) {
        if (objects(*document)) list = &*document;
    } else if (document->is_object()) {
        for (const char* key : {"keywords", "data", "results"}) {
            auto it = document->find(key);
            if (it != document->end() && objects(*it)) {
                list = &*it;
                break;
            }
        }
    }
    if (!list) return;
    for (const auto& object : *list) {
        CSVRow row;
        for (const auto& [key, value] : object.items()) {
            if (auto text = valueText(value)) row[TextTools::unicodeLower(key)] = *text;
        }
        visit(row);
    }
}

// A score cell: a decimal number cut toward zero, on Astro's scale of 0 to
// 100. A cell that is empty or no number (or not finite) is stored empty; a
// number off the scale is no reading Astro gives, and leaves the row out.
struct Score {
    std::optional<int> value;
    bool offScale = false;
};

Score score(const std::string* cell) {
    if (!cell) return {};
    std::string_view text = *cell;
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    // Most cells are a whole number of one to three digits: read as the
    // decimal reading below would read them, without it.
    if (!text.empty() && text.size() <= 3 &&
        std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        int whole = 0;
        for (char c : text) whole = whole * 10 + (c - '0');
        if (whole < ImportText::scaleLowest || whole > ImportText::scaleHighest) return {{}, true};
        return {whole, false};
    }
    double number = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error == std::errc::result_out_of_range && end == text.data() + text.size()) return {{}, true};
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return {};
    if (!std::isfinite(number)) return {};
    const double cut = std::trunc(number);
    if (cut < ImportText::scaleLowest || cut > ImportText::scaleHighest) return {{}, true};
    return {int(cut), false};
}

// The counts of rows left out before a usable row waiting for its batch, so
// that a failure can count only the rows it reached.
struct Before {
    std::int64_t skipped = 0;
    std::size_t notes = 0;
};

}  // namespace

ImportSummary astro(std::string_view text, const Stores& repo, const std::string& defaultStorefront,
                    const std::string& day, std::optional<std::int64_t> addToApp, bool preview) {
    const auto first = text.find_first_not_of(" \t\r\n\v\f");
    const std::string_view trimmed =
        first == std::string_view::npos
            ? std::string_view()
            : text.substr(first, text.find_last_not_of(" \t\r\n\v\f") - first + 1);

    if (addToApp && !repo.apps.app(*addToApp)) throw MissingRowError("app", *addToApp);
    ImportSummary summary;
    // The batch's readings (phrases already in their stored form) and, row by
    // row, what was left out before each.
    std::vector<ReadingRows::InstrumentRow> batch;
    std::vector<Before> before;
    std::optional<ImportWrites::AppKeywords> keywords;

    // The batch's readings; `reached` ends at the row that failed, or at the
    // end. Without an app the readings go many to a statement; with one, each
    // row's keyword follows its reading.
    auto write = [&](std::size_t& reached) {
        if (!addToApp) {
            std::size_t written = 0;
            try {
                repo.readings.saveInstruments(batch, "astro", day, written);
            } catch (...) {
                summary.instruments += std::int64_t(written);
                reached = written;
                throw;
            }
            summary.instruments += std::int64_t(written);
            reached = written;
            return;
        }
        for (reached = 0; reached < batch.size(); ++reached) {
            const auto& reading = batch[reached];
            std::size_t written = 0;
            repo.readings.saveInstruments({reading}, "astro", day, written);
            ++summary.instruments;
            const Storefront* known = Markets::find(reading.storefront);
            const bool english = known && known->isEnglish();
            auto added = keywords->add(reading.term, english ? "english" : "local", "idea");
            if (added.created) ++summary.keywords;
            if (known && !english)
                repo.keywords.setTerm(added.id, reading.storefront, reading.term, "import");
        }
    };

    // One transaction per batch, so a sync to disk is paid per batch rather
    // than per row. A row that fails ends the import, and the rows before it
    // (in earlier batches and in its own) are committed and stay; only when
    // the batch cannot commit at all are its rows lost, and the counts then
    // say so.
    auto flush = [&] {
        if (batch.empty()) return;
        const std::int64_t instrumentsBefore = summary.instruments;
        const std::int64_t keywordsBefore = summary.keywords;
        std::exception_ptr failure;
        std::size_t reached = batch.size();
        bool committed = true;
        try {
            repo.db.transaction([&] {
                if (addToApp) {
                    // Checked inside the batch's transaction: an app removed
                    // by another process since the last batch takes none of
                    // this one, not even the readings.
                    if (!repo.apps.app(*addToApp)) throw MissingRowError("app", *addToApp);
                    if (!keywords)
                        keywords.emplace(repo.keywords, *addToApp);
                    else
                        keywords->refresh();
                }
                try {
                    write(reached);
                } catch (...) {
                    failure = std::current_exception();
                }
            });
        } catch (...) {
            committed = false;
            if (!failure) failure = std::current_exception();
            summary.instruments = instrumentsBefore;
            summary.keywords = keywordsBefore;
        }
        if (failure) {
            // The rows read past the point the import ended at are not counted.
            const Before& end = committed ? before[reached] : before.front();
            summary.skipped = end.skipped;
            summary.notes.resize(end.notes);
            batch.clear();
            before.clear();
            std::rethrow_exception(failure);
        }
        batch.clear();
        before.clear();
    };

    // The export's rows share their shape: the columns are chosen once.
    enum { phraseList, popularityList, difficultyList, countryList };
    Picker picker({phraseNames, popularityNames, difficultyNames, countryNames});
    auto importRow = [&](const CSVRow& row) {
        ++summary.rows;
        picker.read(row);
        const std::string* picked = picker.at(phraseList);
        if (!picked) return ++summary.skipped, void();
        const std::string phrase = TextTools::norm(*picked);
        if (!TextTools::hasVisible(phrase)) return ++summary.skipped, void();
        if (phrase.find(':') != std::string::npos) {
            ++summary.skipped;
            summary.notes.push_back("Skipped \"" + phrase + "\": a colon poisons Astro batches");
            return;
        }
        if (!SearchTerm::fits(phrase)) {
            ++summary.skipped;
            summary.notes.push_back("Skipped: " + SearchTerm::tooLong(phrase));
            return;
        }
        const Score popularity = score(picker.at(popularityList));
        const Score difficulty = score(picker.at(difficultyList));
        if (popularity.offScale || difficulty.offScale) return ++summary.skipped, void();
        const std::string* country = picker.at(countryList);
        std::string market = (country ? storefront(*country) : std::nullopt).value_or(defaultStorefront);
        if (preview) return ++summary.instruments, void();
        batch.push_back({phrase, std::move(market), popularity.value, difficulty.value});
        before.push_back({summary.skipped, summary.notes.size()});
        if (batch.size() >= astroBatchRows) flush();
    };
    // Rows are read one at a time and written a batch at a time: a large
    // export is never held as rows, and a failure keeps what was written
    // before it, which the error then counts.
    try {
        if (!trimmed.empty() && (trimmed.front() == '[' || trimmed.front() == '{'))
            eachJSONRow(trimmed, importRow);
        else
            eachCSVRow(text, importRow);
        flush();
    } catch (const MissingRowError& error) {
        // The app went between two batches, taking with it every keyword the
        // import had added to it; the readings are the market's, not the
        // app's, and stay. Only a batch that found the app wrote anything.
        if (preview || !addToApp || error.noun() != "app" || error.id() != *addToApp) throw;
        if (summary.instruments == 0) throw;
        ImportSummary kept = summary;
        kept.keywords = 0;
        throw PartlyWrittenError(MissingRowError::sentence("app", *addToApp, ""),
                                 kept.text() +
                                     " before it was removed; those readings stay, and the keywords "
                                     "added to it went with the app.");
    } catch (const std::exception& error) {
        if (preview || (summary.instruments == 0 && summary.keywords == 0)) throw;
        throw PartlyWrittenError(PlainError::describeAfterPart(error),
                                 summary.text() + " before the failure; those rows stay.");
    }
    return summary;
}

ImportSummary astro(std::string_view text, RowStores& repo, const std::string& defaultStorefront,
                    const std::string& day, std::optional<std::int64_t> addToApp, bool preview) {
    return astro(text, storesOf(repo), defaultStorefront, day, addToApp, preview);
}

}  // namespace stillbrook::Importers
