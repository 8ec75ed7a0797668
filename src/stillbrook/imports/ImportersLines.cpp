// Files of JSON lines: Search Ads popularity charts, and the earlier tool's
// rank history and change logs.
#include <algorithm>
#include <climits>

#include <nlohmann/json.hpp>

#include "stillbrook/db/Database.h"
#include "stillbrook/db/RowStores.h"
#include "stillbrook/imports/Importers.h"
#include "stillbrook/imports/SafeFile.h"
#include "stillbrook/imports/private/ImportText.h"
#include "stillbrook/imports/private/ImportWrites.h"
#include "stillbrook/markets/Markets.h"
#include "stillbrook/model/ChangeEntry.h"
#include "stillbrook/model/CheckRecord.h"
#include "stillbrook/model/Clock.h"
#include "stillbrook/model/InstrumentAges.h"
#include "stillbrook/model/JSON.h"
#include "stillbrook/model/Keyword.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/model/TrackedApp.h"
#include "stillbrook/scoring/Scoring.h"
#include "stillbrook/store/SearchTerm.h"

namespace stillbrook::Importers {

using ImportText::integerMember;
using ImportText::stringMember;

namespace {

// Each line that is a JSON object, parsed; `tooLong` for each line too long to
// read (the lines hand such a line on as an empty one).
void eachObject(const Lines& lines, const std::function<void(const nlohmann::json&)>& visit,
                const std::function<void()>& tooLong = {}) {
    lines([&](std::string_view line) {
        if (line.empty()) {
            if (tooLong) tooLong();
            return;
        }
        auto value = JSON::parseOutside(line);
        if (value && value->is_object()) visit(*value);
    });
}

// The member when it is a list of objects only.
const nlohmann::json* objectList(const nlohmann::json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_array()) return nullptr;
    if (!std::all_of(it->begin(), it->end(), [](const auto& e) { return e.is_object(); })) return nullptr;
    return &*it;
}

// A score member on its scale: none when the member is absent or no whole
// number (stored empty, as before), the number when it lies on the scale,
// and no answer at all when it lies off it: such a row is left out.
std::optional<std::optional<int>> scaled(const nlohmann::json& object, const char* key, int lowest,
                                         int highest) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_number()) return std::optional<int>();
    if (it->is_number_float()) {
        const double value = it->get<double>();
        if (!(value >= lowest && value <= highest)) return std::nullopt;
        return std::optional<int>();
    }
    if (it->is_number_unsigned()) {
        const auto value = it->get<unsigned long long>();
        if (value < unsigned(lowest) || value > unsigned(highest)) return std::nullopt;
        return std::optional<int>(int(value));
    }
    const auto value = it->get<long long>();
    if (value < lowest || value > highest) return std::nullopt;
    return std::optional<int>(int(value));
}

// The extra text of a chart reading. The chart lookups find a genre by the
// exact text "genre":"<name>" at its start, so the shape stays fixed: no
// spaces, genre first; the name is encoded as a JSON string, so a quote in it
// cannot end the string early or add members.
std::string chartExtra(const std::string& genre, long long rankInGenre) {
    const std::string name =
        nlohmann::json(genre).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return "{\"genre\":" + name + ",\"rank_in_genre\":" + std::to_string(rankInGenre) + "}";
}

}  // namespace

Lines linesOf(std::string_view text) {
    return [text](const std::function<void(std::string_view)>& visit) { SafeFile::eachLineOf(text, visit); };
}

Lines linesOfFile(std::string path, std::int64_t maxBytes,
                  std::function<void(const std::string& resolvedPath)> judge) {
    return [path = std::move(path), maxBytes,
            judge = std::move(judge)](const std::function<void(std::string_view)>& visit) {
        SafeFile::eachLine(path, maxBytes, visit, judge);
    };
}

// ---- Search Ads popularity ------------------------------------------------------

ImportSummary appleAdsPopularity(const Lines& lines, const Stores& repo,
                                 const std::optional<std::set<std::string>>& onlyTerms) {
    ImportSummary summary;
    repo.db.transaction([&] {
        eachObject(
            lines,
            [&](const nlohmann::json& line) {
                ++summary.rows;
                auto term = stringMember(line, "term");
                auto country = stringMember(line, "country");
                auto week = stringMember(line, "week");
                if (!term || !country || !week) return ++summary.skipped, void();
                const std::string normalised = TextTools::norm(*term);
                // A term with nothing one can see was never searched for.
                if (!TextTools::hasVisible(normalised)) return ++summary.skipped, void();
                if (onlyTerms && !onlyTerms->count(normalised)) return ++summary.skipped, void();
                // A week that is no calendar day, or one before the stores
                // or after tomorrow, would sort among the real ones and could
                // stand as the newest reading for good.
                if (!Clock::isStoreDay(*week)) return ++summary.skipped, void();
                // A reading filed under a storefront the table does not hold
                // would be one no screen shows and no check reads.
                const std::string storefront = ImportText::storefrontCode(*country);
                if (!Markets::find(storefront)) return ++summary.skipped, void();
                const auto popularity =
                    scaled(line, "pop_1to100", ImportText::chartLowest, ImportText::scaleHighest);
                if (!popularity) return ++summary.skipped, void();
                const std::string extra = chartExtra(stringMember(line, "genre").value_or(""),
                                                     integerMember(line, "rank_in_genre").value_or(0));
                // A reading stored already, as it stands, is a line skipped.
                if (!repo.readings.saveInstrument(normalised, storefront, "appleads", *week, *popularity,
                                                  std::nullopt, extra))
                    return ++summary.skipped, void();
                ++summary.instruments;
            },
            [&] {
                // A line over the line limit is a row the reader will not take:
                // counted, so the summary adds up.
                ++summary.rows;
                ++summary.skipped;
            });
    });
    return summary;
}

ImportSummary appleAdsPopularity(std::string_view text, const Stores& repo,
                                 const std::optional<std::set<std::string>>& onlyTerms) {
    return appleAdsPopularity(linesOf(text), repo, onlyTerms);
}

// ---- Rank history -----------------------------------------------------------------

namespace {

StoreApp incumbent(const nlohmann::json& object) {
    StoreApp app;
    if (auto id = object.find("track_id"); id != object.end()) {
        if (id->is_string())
            app.id = id->get<std::string>();
        else if (id->is_number_integer())
            app.id = std::to_string(id->get<long long>());
        else if (id->is_number())
            app.id = id->dump();
    }
    app.name = stringMember(object, "name").value_or("");
    if (auto ratings = integerMember(object, "ratings"); ratings && *ratings >= 0 && *ratings <= INT_MAX)
        app.ratingCount = int(*ratings);
    if (auto rating = object.find("rating"); rating != object.end() && rating->is_number())
        app.rating = rating->get<double>();
    return app;
}

// The keywords of the app as loaded once, with their local phrases, indexed
// by label and by phrase, so that a line finds its keyword without walking
// the app's keywords: the first keyword in the app's order that searches for
// the term in the storefront.
class KeywordMatcher {
public:
    KeywordMatcher(KeywordRows& keywordRows, std::int64_t app) : keywords_(keywordRows.keywords(app, true)) {
        std::map<std::int64_t, std::map<std::string, std::string>> terms;
        try {
            terms = keywordRows.termsForApp(app);
        } catch (const std::exception&) {
            // An unreadable phrase list counts as none.
        }
        phrases_.resize(keywords_.size());
        for (std::size_t at = 0; at < keywords_.size(); ++at) {
            const Keyword& keyword = keywords_[at];
            position_.emplace(keyword.id, at);
            byLabel_[keyword.label].push_back(at);
            if (auto found = terms.find(keyword.id); found != terms.end())
                phrases_[at] = std::move(found->second);
            for (const auto& [storefront, phrase] : phrases_[at]) index(at, storefront, phrase);
        }
    }

    // The first keyword that searches for `term` in the storefront: one whose
    // phrase there is the term, or, without a phrase there, one whose label
    // is the term and whose scope reaches that storefront.
    std::optional<std::int64_t> find(const std::string& term, const std::string& storefront) const {
        std::size_t best = std::string::npos;
        if (auto it = byPhrase_.find({storefront, term}); it != byPhrase_.end() && !it->second.empty())
            best = *it->second.begin();
        const Storefront* known = Markets::find(storefront);
        if (auto it = byLabel_.find(term); known && it != byLabel_.end()) {
            for (std::size_t at : it->second) {
                if (at >= best) break;
                const Keyword& keyword = keywords_[at];
                if (phrases_[at].count(storefront) || keyword.scope == "local") continue;
                if (known->isEnglish() || keyword.scope == "all") {
                    best = at;
                    break;
                }
            }
        }
        if (best == std::string::npos) return std::nullopt;
        return keywords_[best].id;
    }

    // The keyword's phrase in the storefront was set to `phrase`; a keyword
    // that was not loaded is not matched against, as before.
    void phraseSet(std::int64_t keyword, const std::string& storefront, const std::string& phrase) {
        auto found = position_.find(keyword);
        if (found == position_.end()) return;
        const std::size_t at = found->second;
        if (auto old = phrases_[at].find(storefront); old != phrases_[at].end()) {
            if (auto entry = byPhrase_.find({storefront, old->second}); entry != byPhrase_.end())
                entry->second.erase(at);
        }
        phrases_[at][storefront] = phrase;
        index(at, storefront, phrase);
    }

private:
    void index(std::size_t at, const std::string& storefront, const std::string& phrase) {
        // "-" means the keyword is not searched in that storefront.
        if (phrase != "-") byPhrase_[{storefront, phrase}].insert(at);
    }

    std::vector<Keyword> keywords_;                            // in the app's order
    std::vector<std::map<std::string, std::string>> phrases_;  // per keyword: storefront -> phrase
    std::map<std::int64_t, std::size_t> position_;
    std::map<std::string, std::vector<std::size_t>> byLabel_;
    std::map<std::pair<std::string, std::string>, std::set<std::size_t>> byPhrase_;
};

}  // namespace

ImportSummary asoRanks(const Lines& lines, const Stores& repo, std::int64_t appId,
                       const std::string& appSlug) {
    ImportSummary summary;
    const auto app = repo.apps.app(appId);
    if (!app) return summary;
    KeywordMatcher matcher(repo.keywords, appId);
    repo.db.transaction([&] {
        ImportWrites::AppKeywords keywords(repo.keywords, appId);
        eachObject(lines, [&](const nlohmann::json& line) {
            if (stringMember(line, "app") != appSlug) return;
            ++summary.rows;
            auto rawTerm = stringMember(line, "term");
            auto country = stringMember(line, "country");
            auto date = stringMember(line, "date");
            if (!rawTerm || !country || !date) return ++summary.skipped, void();
            if (!Clock::isStoreDay(*date)) return ++summary.skipped, void();
            const std::string term = TextTools::norm(*rawTerm);
            if (!TextTools::hasVisible(term)) return ++summary.skipped, void();
            const std::string storefront = ImportText::storefrontCode(*country);
            if (!Markets::find(storefront)) return ++summary.skipped, void();
            // A term longer than a store search takes was never searched.
            if (!SearchTerm::fits(term)) return ++summary.skipped, void();
            // Left out before anything is written for it, its keyword too:
            // a rank is a place in a result list, a whole number from 1, and
            // a count of results seen a whole number from 0. Left out or
            // null, the term was not ranked, or no results were counted.
            const auto rankMember = ImportText::wholeOrNone(line, "rank", 1);
            const auto seenMember = ImportText::wholeOrNone(line, "results_seen", 0);
            if (!rankMember || !seenMember) return ++summary.skipped, void();
            const std::optional<int> rank = *rankMember;
            const int resultsSeen = seenMember->value_or(0);
            const auto scaledPopularity =
                scaled(line, "popularity", ImportText::scaleLowest, ImportText::scaleHighest);
            const auto scaledDifficulty =
                scaled(line, "difficulty", ImportText::scaleLowest, ImportText::scaleHighest);
            if (!scaledPopularity || !scaledDifficulty) return ++summary.skipped, void();
            const std::optional<int> popularity = *scaledPopularity;
            const std::optional<int> astroDifficulty = *scaledDifficulty;

            const std::int64_t countedBefore = summary.keywords + summary.instruments;
            std::optional<std::int64_t> keyword = matcher.find(term, storefront);
            if (!keyword) {
                const Storefront* known = Markets::find(storefront);
                const bool local = known && !known->isEnglish();
                const auto added = keywords.add(term, local ? "local" : "english", "idea");
                if (local) {
                    repo.keywords.setTerm(added.id, storefront, term, "import");
                    matcher.phraseSet(added.id, storefront, TextTools::norm(term));
                }
                // Counted when it made a keyword: the app may already have
                // one of that label that does not search in this storefront.
                if (added.created) ++summary.keywords;
                keyword = added.id;
            }

            if ((popularity || astroDifficulty) &&
                repo.readings.saveInstrument(term, storefront, "astro", *date, popularity, astroDifficulty,
                                             std::nullopt))
                ++summary.instruments;

            std::vector<StoreApp> top;
            if (const auto* list = objectList(line, "incumbents")) {
                for (const auto& object : *list) top.push_back(incumbent(object));
            }

            Scoring::Instruments instruments;
            if (auto chart =
                    repo.readings.instrument(term, storefront, "appleads", InstrumentAges::evidenceDays))
                instruments.appleAds = chart->popularity;
            instruments.astro = popularity;
            instruments.astroDifficulty = astroDifficulty;
            const auto demand = Scoring::demand(instruments, resultsSeen, true);
            const std::int64_t difficulty =
                astroDifficulty ? *astroDifficulty : (top.empty() ? 0 : Scoring::difficulty(top, term));
            Scoring::VerdictInput input;
            input.rank = rank;
            input.demand = demand;
            input.difficulty = difficulty;
            input.ourRatings = app->ratingCount;
            input.inListing = false;
            input.resultsSeen = resultsSeen;
            input.instruments = instruments;
            input.pushThreshold = 25;
            input.matchesComplete = true;
            auto [verdict, reason] = Scoring::verdict(input);

            CheckRecord check;
            check.keywordId = *keyword;
            check.storefront = storefront;
            check.store = "ios";
            check.day = *date;
            check.term = term;
            check.rank = rank;
            check.resultsSeen = resultsSeen;
            if (demand.value) check.demand = int(*demand.value);
            check.demandSource = demand.source;
            check.difficulty = int(difficulty);
            check.verdict = verdict;
            check.reason = reason;
            check.topApps = std::move(top);
            // A line that finds its keyword, its reading and its check
            // stored already, as they stand, stored nothing: it is skipped,
            // so that a second import of the same lines counts nothing.
            bool written = false;
            repo.readings.saveCheck(check, "import", written);
            if (written)
                ++summary.checks;
            else if (summary.keywords + summary.instruments == countedBefore)
                ++summary.skipped;
        });
    });
    return summary;
}

ImportSummary asoRanks(std::string_view text, const Stores& repo, std::int64_t appId,
                       const std::string& appSlug) {
    return asoRanks(linesOf(text), repo, appId, appSlug);
}

// ---- Change log ---------------------------------------------------------------------

namespace {

std::vector<std::string> wordsAtSpaces(const std::string& text) {
    std::vector<std::string> words;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) words.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return words;
}

std::string changeKey(const std::string& date, const std::string& store,
                      const std::optional<std::string>& locale, const std::string& field) {
    return date + "|" + store + "|" + locale.value_or("") + "|" + field;
}

}  // namespace

ImportSummary asoChangelog(const Lines& lines, const Stores& repo, std::int64_t appId,
                           const std::string& appSlug) {
    ImportSummary summary;
    std::set<std::string> stored;
    repo.db.transaction([&] {
        // Read under the write lock the inserts are made under: another
        // process importing the same lines at once either committed them
        // before, and they are found here, or waits for this import.
        for (const auto& entry : repo.audits.changes(appId))
            stored.insert(changeKey(entry.date, entry.store, entry.locale, entry.field));
        eachObject(lines, [&](const nlohmann::json& line) {
            if (stringMember(line, "app") != appSlug) return;
            ++summary.rows;
            auto rawDate = stringMember(line, "date");
            auto field = stringMember(line, "field");
            if (!rawDate || !field) return ++summary.skipped, void();
            // Each text member that may be left out is a string when given:
            // a number there names no locale, and is no text a listing held.
            const auto localeMember = ImportText::stringOrNone(line, "locale");
            const auto oldMember = ImportText::stringOrNone(line, "old");
            const auto newMember = ImportText::stringOrNone(line, "new");
            if (!localeMember || !oldMember || !newMember) return ++summary.skipped, void();
            std::optional<std::string> locale = *localeMember;
            const auto words = wordsAtSpaces(*field);
            if (words.size() == 2 &&
                (words[0].find('-') != std::string::npos || ImportText::characters(words[0]) == 2)) {
                field = words[1];
                if (!locale) locale = words[0];
            }
            if (locale == "all") locale.reset();
            // A change is made in one of the two stores; any other would be
            // measured for ever. A field with nothing one can see names none.
            const auto storeMember = ImportText::stringOrNone(line, "store");
            if (!storeMember) return ++summary.skipped, void();
            const std::string store = storeMember->value_or("ios");
            if (store != "ios" && store != "play") return ++summary.skipped, void();
            if (!TextTools::hasVisible(*field)) return ++summary.skipped, void();
            field = TextTools::cleanText(*field);
            const std::string date = ImportText::prefix(*rawDate, 10);
            const std::string key = changeKey(date, store, locale, *field);
            if (stored.count(key)) return ++summary.skipped, void();
            if (*field == "build" || *field == "production release") return ++summary.skipped, void();
            // Held to what a change recorded by hand is held to: a day a store
            // listing could change on, a locale the program knows, and a new
            // text one can see (an old one may be empty, never blanks alone).
            // Any other would be listed as measuring for ever, or judged
            // against a day that never was.
            const std::optional<std::string>& oldText = *oldMember;
            const std::optional<std::string>& newText = *newMember;
            if (!Clock::isStoreDay(date) || (locale && !Locales::isKnown(*locale)) ||
                (newText && !TextTools::hasVisible(*newText)) ||
                (oldText && !oldText->empty() && !TextTools::hasVisible(*oldText)))
                return ++summary.skipped, void();
            std::optional<std::string> cells;
            if (const auto* list = objectList(line, "cells")) cells = JSON::string(*list, false);
            repo.audits.logChange(appId, date, store, locale, *field, oldText, newText, "import",
                                  std::nullopt, false, cells);
            // A line given twice is one change.
            stored.insert(key);
            ++summary.changes;
        });
    });
    return summary;
}

ImportSummary asoChangelog(std::string_view text, const Stores& repo, std::int64_t appId,
                           const std::string& appSlug) {
    return asoChangelog(linesOf(text), repo, appId, appSlug);
}

Stores storesOf(RowStores& rows) {
    return {rows.db(), rows.apps, rows.keywords, rows.readings, rows.listings, rows.audits};
}

ImportSummary appleAdsPopularity(const Lines& lines, RowStores& repo,
                                 const std::optional<std::set<std::string>>& onlyTerms) {
    return appleAdsPopularity(lines, storesOf(repo), onlyTerms);
}

ImportSummary appleAdsPopularity(std::string_view text, RowStores& repo,
                                 const std::optional<std::set<std::string>>& onlyTerms) {
    return appleAdsPopularity(text, storesOf(repo), onlyTerms);
}

ImportSummary asoRanks(std::string_view text, RowStores& repo, std::int64_t appId,
                       const std::string& appSlug) {
    return asoRanks(text, storesOf(repo), appId, appSlug);
}

ImportSummary asoChangelog(std::string_view text, RowStores& repo, std::int64_t appId,
                           const std::string& appSlug) {
    return asoChangelog(text, storesOf(repo), appId, appSlug);
}

}  // namespace stillbrook::Importers
