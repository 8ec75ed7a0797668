// The earlier tool's app file: the app, its markets, its store listing and
// its keywords with their phrases per storefront.
#include <algorithm>
#include <functional>
#include <optional>

#include <nlohmann/json.hpp>

#include "stillbrook/db/Database.h"
#include "stillbrook/db/Denylist.h"
#include "stillbrook/db/RowStores.h"
#include "stillbrook/imports/Importers.h"
#include "stillbrook/imports/SafeFile.h"
#include "stillbrook/imports/private/ImportText.h"
#include "stillbrook/imports/private/ImportWrites.h"
#include "stillbrook/markets/Markets.h"
#include "stillbrook/model/Clock.h"
#include "stillbrook/model/Error.h"
#include "stillbrook/model/JSON.h"
#include "stillbrook/model/Listing.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/model/TrackedApp.h"
#include "stillbrook/store/SearchTerm.h"

namespace stillbrook::Importers {

namespace {

using Json = nlohmann::ordered_json;

std::optional<std::string> text(const Json& file, const char* key) {
    auto it = file.find(key);
    if (it == file.end() || !it->is_string()) return std::nullopt;
    return ImportText::withoutNUL(it->get<std::string>());
}

// A list counts only when every element is text.
std::optional<std::vector<std::string>> texts(const Json& value) {
    if (!value.is_array()) return std::nullopt;
    std::vector<std::string> out;
    for (const auto& element : value) {
        if (!element.is_string()) return std::nullopt;
        out.push_back(ImportText::withoutNUL(element.get<std::string>()));
    }
    return out;
}

std::optional<std::vector<std::string>> texts(const Json& file, const char* key) {
    auto it = file.find(key);
    if (it == file.end()) return std::nullopt;
    return texts(*it);
}

std::optional<std::string> storeIdOf(const Json& file) {
    auto it = file.find("track_id");
    if (it == file.end()) return std::nullopt;
    if (it->is_string()) return ImportText::withoutNUL(it->get<std::string>());
    if (it->is_number_integer())
        return it->is_number_unsigned() ? std::to_string(it->get<unsigned long long>())
                                        : std::to_string(it->get<long long>());
    return std::nullopt;
}

// A list of phrases: its texts, each element of another type a phrase left
// out and counted in `skipped`; none when the value is no list.
std::optional<std::vector<std::string>> phrases(const Json& value, std::int64_t& skipped) {
    if (!value.is_array()) return std::nullopt;
    std::vector<std::string> out;
    for (const auto& element : value) {
        if (element.is_string())
            out.push_back(ImportText::withoutNUL(element.get<std::string>()));
        else
            ++skipped;
    }
    return out;
}

// Country members in the file's order; none when any value is not a list.
std::vector<std::pair<std::string, std::vector<std::string>>> byCountry(const Json& file,
                                                                        std::int64_t& skipped) {
    auto it = file.find("terms_by_country");
    if (it == file.end() || !it->is_object()) return {};
    std::vector<std::pair<std::string, std::vector<std::string>>> out;
    std::int64_t wrong = 0;
    for (const auto& [code, list] : it->items()) {
        auto listed = phrases(list, wrong);
        if (!listed) return {};
        out.emplace_back(code, std::move(*listed));
    }
    skipped += wrong;
    return out;
}

// Keywords and phrases written per transaction.
constexpr std::size_t keywordBatch = 5000;

}  // namespace

std::pair<std::int64_t, ImportSummary> asoKeywords(std::string_view fileText, const Stores& repo,
                                                   AppKind kind) {
    // Read at the import limit: the file was read whole at that size.
    auto parsed = JSON::parseOutsideOrdered(fileText, JSON::outsideMaxDepth, std::size_t(SafeFile::maxBytes));
    if (!parsed || !parsed->is_object()) throw RefusalError("Not a keywords JSON file");
    const Json& file = *parsed;

    const auto storeId = storeIdOf(file);
    // A title or subtitle of blanks or invisible characters is none: the app
    // is named by its file instead, as when the file gives no title.
    const auto shown = [](std::optional<std::string> value) {
        return value && TextTools::hasVisible(*value) ? value : std::nullopt;
    };
    const auto title = shown(text(file, "store_title"));
    const auto subtitle = shown(text(file, "store_subtitle"));
    const auto package = text(file, "play_package");
    const auto slug = text(file, "app");
    if (repo.apps.neverTrack().isDenied(title, storeId, package, slug)) Denylist::refuse();

    std::vector<std::string> markets;
    for (const auto& code : texts(file, "countries").value_or(std::vector<std::string>{"us"})) {
        std::string normalised = Markets::normalize(code);
        if (Markets::find(normalised)) markets.push_back(std::move(normalised));
    }
    // Codes of storefronts where the listing phrases are not searched, in the
    // form every other storefront code is stored in ("DE " is "de").
    // A code the program does not know is no storefront: no phrase is
    // filed under it, and the summary names it.
    ImportSummary summary;
    std::set<std::string> ownTermsOnly;
    std::set<std::string> unknownCodes;
    for (const auto& code : texts(file, "own_terms_only").value_or(std::vector<std::string>{})) {
        std::string normalised = Markets::normalize(code);
        if (Markets::find(normalised))
            ownTermsOnly.insert(std::move(normalised));
        else
            unknownCodes.insert(code);
    }
    for (const auto& code : unknownCodes)
        summary.notes.push_back("Skipped own_terms_only \"" + TextTools::firstCharacters(code, 20) +
                                "\": not a storefront code Tessarine knows.");

    // The look for the app and its insert, or the merge of its markets, are
    // one write transaction: another process importing the same app at the
    // same moment either commits first, and this import finds its row and
    // merges into it, or waits for this one.
    const std::int64_t appId = repo.db.transaction([&]() -> std::int64_t {
        std::optional<TrackedApp> existing = storeId ? repo.apps.app(*storeId) : std::nullopt;
        if (existing) {
            std::vector<std::string> merged = existing->markets;
            for (const auto& market : markets) {
                if (std::find(merged.begin(), merged.end(), market) == merged.end()) merged.push_back(market);
            }
            repo.apps.updateApp(existing->id, {.markets = merged});
            return existing->id;
        }
        const std::string name = title ? *title : shown(slug) ? *slug : "App";
        summary.apps = 1;
        return repo.apps.insertApp(name, storeId, kind, markets, "", std::nullopt, subtitle);
    });

    Listing listing;
    listing.locale = "en-US";
    listing.source = "store";
    listing.name = title;
    listing.subtitle = subtitle;
    listing.fetchedAt = Clock::nowISO();
    repo.listings.saveListing(appId, listing);

    // A phrase counts when it made a keyword: one the app already had is
    // handled (its phrases set) but not counted, so a second import of the
    // same file counts none. A phrase longer than a store search takes could
    // never be checked: it is left out.
    auto searchable = [&](const std::string& phrase) {
        if (!TextTools::hasVisible(TextTools::norm(phrase))) return ++summary.skipped, false;
        if (SearchTerm::fits(TextTools::norm(phrase))) return true;
        ++summary.skipped;
        summary.notes.push_back("Skipped: " + SearchTerm::tooLong(TextTools::norm(phrase)));
        return false;
    };
    // Each keyword and phrase is its own write, in batches: a file of many
    // phrases pays a disk sync per batch, finds labels in a map read once,
    // and a failure keeps what was written before it.
    std::optional<ImportWrites::AppKeywords> keywords;
    std::vector<std::function<void()>> writes;
    const auto terms = file.find("terms");
    std::vector<std::string> listingPhrases;
    if (terms != file.end()) listingPhrases = phrases(*terms, summary.skipped).value_or(listingPhrases);
    for (const auto& phrase : listingPhrases) {
        if (!searchable(phrase)) continue;
        writes.push_back([&, phrase] {
            const auto added = keywords->add(phrase, "all", "listing");
            const std::int64_t id = added.id;
            if (added.created) ++summary.keywords;
            for (const auto& code : ownTermsOnly) repo.keywords.setTerm(id, code, "-", "import");
        });
    }
    for (const auto& [member, listed] : byCountry(file, summary.skipped)) {
        const std::string code = Markets::normalize(member);
        const Storefront* known = Markets::find(code);
        // Phrases of a storefront the table does not hold would be keywords
        // no check ever searches for: each is skipped and counted.
        if (!known) {
            summary.skipped += std::int64_t(listed.size());
            continue;
        }
        const bool local = !known->isEnglish();
        for (const auto& phrase : listed) {
            if (!searchable(phrase)) continue;
            writes.push_back([&, phrase, code, local] {
                const auto added = keywords->add(phrase, local ? "local" : "english", "idea");
                const std::int64_t id = added.id;
                if (added.created) ++summary.keywords;
                if (local) repo.keywords.setTerm(id, code, phrase, "import");
            });
        }
    }
    ImportWrites::inBatches(repo.db, writes, keywordBatch, [&] {
        if (!keywords)
            keywords.emplace(repo.keywords, appId);
        else
            keywords->refresh();
    });
    return {appId, summary};
}

std::pair<std::int64_t, ImportSummary> asoKeywords(std::string_view fileText, RowStores& repo, AppKind kind) {
    return asoKeywords(fileText, storesOf(repo), kind);
}

}  // namespace stillbrook::Importers
