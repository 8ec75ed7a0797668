// Starter keywords of a newly added app: the listing text to mine, storing
// the suggested set, and the one-call build that ties the engine together.
#include "stillbrook/db/Database.h"
#include "stillbrook/db/RowStores.h"
#include "stillbrook/facade/OutsideReadError.h"
#include "stillbrook/facade/keywords/KeywordWork.h"
#include "stillbrook/model/Error.h"
#include "stillbrook/model/Listing.h"
#include "stillbrook/model/PlainError.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/model/TrackedApp.h"

namespace stillbrook {

namespace {

// Chooses the text a new app's starter keywords are mined from, ranks the candidates and stores
// the best as suggested keywords. buildStarters drives the chain: it fetches a listing if none is
// stored, has starterListing pick the text, lets the Starter functions extract and pick, and hands
// the result to insertSuggested. The fetch must come before the choice of text, which reads stored
// rows only.
constexpr double starterMinScore = 0.12;
constexpr int starterMaxSingleWords = 2;

}  // namespace

// Prefers the listing of the primary locale, then the first "en" locale in key order, then the
// first of all. With primary "de-DE" not stored but "en-GB" and "en-US" there, "en-GB" is chosen.
// None comes back for an unknown app or an empty name.
std::optional<Starter::ListingText> KeywordWork::starterListing(std::int64_t appId) {
    auto app = appRows_.app(appId);
    if (!app) return std::nullopt;
    auto listings = listingRows_.listings(appId);
    const Listing* chosen = nullptr;
    if (auto it = listings.find(app->primaryLocale); it != listings.end()) chosen = &it->second;
    for (const auto& [locale, listing] : listings)
        if (!chosen && locale.starts_with("en")) chosen = &listing;
    if (!chosen && !listings.empty()) chosen = &listings.begin()->second;

    // Without a stored listing the app's own name and subtitle still give something to mine.
    if (!chosen) {
        if (app->name.empty()) return std::nullopt;
        return Starter::ListingText{app->name, app->subtitle, std::nullopt, std::nullopt, app->primaryLocale};
    }
    std::string name = chosen->name.value_or(app->name);
    if (name.empty()) return std::nullopt;
    std::optional<std::string> description = chosen->description;
    // The description may come from another locale than the name; the locale returned stays that
    // of the chosen listing.
    for (const auto& [locale, listing] : listings)
        if (!description && listing.description) description = listing.description;
    return Starter::ListingText{name, chosen->subtitle ? chosen->subtitle : app->subtitle, chosen->keywords,
                                description, chosen->locale};
}

std::vector<std::int64_t> KeywordWork::insertSuggested(std::int64_t appId,
                                                       const std::vector<Starter::Candidate>& candidates) {
    // Each row is written on its own: a failure on one keeps the rows stored
    // before it, and the error says how many those are.
    std::vector<std::int64_t> ids;
    // Takes the candidates in the order given and stops at suggestedCount, even if more are
    // passed.
    for (std::size_t i = 0; i < candidates.size() && i < std::size_t(Starter::suggestedCount); ++i) {
        try {
            ids.push_back(keywordRows_.addKeyword(appId, candidates[i].phrase, "all",
                                                  std::string(suggestedSection), candidates[i].why()));
        } catch (const std::exception& error) {
            // With nothing stored yet the first error passes on unchanged. If the fourth row
            // fails, the new error tells of the 3 before it.
            if (ids.empty()) throw;
            throw PartlyWrittenError(PlainError::describeAfterPart(error),
                                     counted(std::int64_t(ids.size()), "suggested keyword") +
                                         (ids.size() == 1 ? " was" : " were") +
                                         " stored before the failure; they stay.");
        }
    }
    return ids;
}

std::vector<std::int64_t> KeywordWork::buildStarters(std::int64_t appId, std::optional<std::int64_t> jobId,
                                                     std::stop_token stop) {
    auto app = appRows_.app(appId);
    if (!app) return {};
    if (listingRows_.listings(appId).empty() && app->storeId) fetchListing(appId, stop, jobId);
    auto listing = starterListing(appId);
    if (!listing) throw OutsideReadError(std::string(firstRunUnreachable));

    std::vector<std::string> existing;
    // Hidden keywords are listed too, so pick also knows the labels the user no longer sees.
    for (const auto& keyword : keywordRows_.keywords(appId, true)) existing.push_back(keyword.label);
    Starter::Profile profile = Starter::profile(*listing);
    auto candidates = Starter::extract(*listing);
    std::string market = app->markets.empty() ? std::string("us") : app->markets.front();

    auto report =
        expandStarters(appId, *listing, candidates, market, existing, Starter::rankProbes, jobId, stop);
    // Picks from the report's candidates, not from the list extracted above, which was only the
    // input of expandStarters.
    auto picked = Starter::pick(report.candidates, Starter::suggestedCount, existing, profile.english,
                                profile.stop, starterMinScore, starterMaxSingleWords);
    return insertSuggested(appId, picked);
}

}  // namespace stillbrook
