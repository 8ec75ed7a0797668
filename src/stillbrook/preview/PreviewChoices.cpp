/*
 * Makes the preview's decisions as plain functions of their arguments, with no state kept between
 * calls. The phrase rows are filtered and sorted first, and the opening phrase is then picked from
 * that order. For a search result, the load order drives the list of picture addresses, while the
 * wall cuts its own window from the same slots. The remaining functions settle the language, the
 * user's app details and the phone's scale.
 */
#include "stillbrook/preview/PreviewChoices.h"

#include <algorithm>
#include <cstdlib>

#include "stillbrook/markets/Markets.h"
#include "stillbrook/preview/PreviewLookup.h"

namespace stillbrook::PreviewChoices {

namespace {

constexpr int unrankedOrder = 999;
constexpr int topRankForStart = 15;
constexpr std::size_t picturesPerApp = 3;
constexpr std::size_t wallSize = 6;
constexpr int thumbWidth = 300;
// The phone's store screen with its bezel, in points: 18392 / 21.
constexpr double phoneUnitHeight = 875.8095238095239;
constexpr double largestScale = 0.84;

}  // namespace

std::vector<PhraseRow> phraseRows(const Board* board, const std::string& country) {
    std::vector<PhraseRow> rows;
    if (!board) return rows;
    for (const auto& row : board->rows) {
        if (row.keyword.hidden) continue;
        auto cell = row.cells.find(country);
        if (cell == row.cells.end() || !cell->second.phrase) continue;
        const auto& check = cell->second.check;
        // A reading with zero results still counts; only a missing check or a negative count drops
        // the row.
        if (!check || check->resultsSeen < 0) continue;
        rows.push_back({row.keyword.id, *cell->second.phrase, check->rank, check->demand, check});
    }
    // Rows ranked 3 with demand 10, unranked with demand 90 and 3 with demand 40 come out as 3/40,
    // 3/10, unranked. Rows equal in both keep the board's order.
    std::stable_sort(rows.begin(), rows.end(), [](const PhraseRow& a, const PhraseRow& b) {
        const int ra = a.rank.value_or(unrankedOrder), rb = b.rank.value_or(unrankedOrder);
        if (ra != rb) return ra < rb;
        return a.demand.value_or(0) > b.demand.value_or(0);
    });
    return rows;
}

// The index is a position in the sorted rows, not a keyword id. With demands 20 at rank 2, 55 at
// rank 9 and 90 at rank 16, and no index, the row at rank 9 opens, because rank 16 is past the
// limit.
std::optional<std::int64_t> startPhrase(const std::vector<PhraseRow>& rows, std::optional<int> index) {
    if (index && *index >= 0 && static_cast<std::size_t>(*index) < rows.size()) return rows[*index].keywordId;
    const PhraseRow* best = nullptr;
    for (const auto& row : rows) {
        if (!row.rank || *row.rank > topRankForStart) continue;
        // The strict comparison keeps the earlier row on a tie. Counting no demand as -1 lets a
        // measured demand of 0 win over none, unlike in the sorting above.
        if (!best || row.demand.value_or(-1) > best->demand.value_or(-1)) best = &row;
    }
    if (best) return best->keywordId;
    if (!rows.empty()) return rows.front().keywordId;
    return std::nullopt;
}

std::string startCountry(const std::vector<std::string>& markets, const std::optional<std::string>& wanted) {
    if (wanted && std::find(markets.begin(), markets.end(), *wanted) != markets.end()) return *wanted;
    if (!markets.empty()) return markets.front();
    return "us";
}

std::string thumbAddress(const std::string& address) {
    return address.starts_with("https://") ? PreviewLookup::thumb(address, thumbWidth) : address;
}

std::vector<std::size_t> loadOrder(const std::vector<PreviewSlot>& slots) {
    std::size_t me = 0;
    for (std::size_t i = 0; i < slots.size(); ++i)
        if (slots[i].kind == PreviewSlot::Kind::me) {
            me = i;
            break;
        }
    std::vector<std::size_t> order(slots.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Subtracts the smaller position from the larger, since an unsigned difference below zero
    // would wrap to a huge distance.
    const auto distance = [me](std::size_t i) { return i > me ? i - me : me - i; };
    // With five slots and the user's at position 2, the distances 2, 1, 0, 1, 2 give the order 2,
    // 1, 3, 0, 4. Stability is what puts the upper slot first at equal distance.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return distance(a) < distance(b); });
    return order;
}

std::vector<std::string> pictureAddresses(const SearchPreviewResult& result) {
    std::vector<std::string> out;
    for (std::size_t i : loadOrder(result.slots)) {
        const PreviewSlot& slot = result.slots[i];
        if (slot.kind == PreviewSlot::Kind::gap) continue;
        const PreviewApp* app = result.app(slot);
        if (!app) continue;
        for (std::size_t k = 0; k < std::min(picturesPerApp, app->screenshots.size()); ++k)
            out.push_back(thumbAddress(app->screenshots[k]));
        // Icons keep their address as given, without the thumbnail step, so a loader must ask for
        // exactly this text.
        if (slot.kind != PreviewSlot::Kind::me && app->iconURL) out.push_back(*app->iconURL);
    }
    return out;
}

std::vector<PreviewSlot> wallWindow(const std::vector<PreviewSlot>* slots) {
    std::vector<PreviewSlot> shown;
    if (!slots) return shown;
    for (const auto& slot : *slots)
        if (slot.kind != PreviewSlot::Kind::gap) shown.push_back(slot);
    // Signed, because n less the wall size goes below zero when fewer than six slots remain.
    const auto n = static_cast<long>(shown.size());
    auto me = std::find_if(shown.begin(), shown.end(),
                           [](const PreviewSlot& s) { return s.kind == PreviewSlot::Kind::me; });
    long start = 0;
    // Of ten slots with the user's at index 5, min(4, 3) starts the window at 3 and the user
    // stands third. At index 8, min(4, 6) starts it at 4, so the wall stays full and the user
    // stands fifth. A short list starts at 0.
    if (me != shown.end())
        start = std::max(0L, std::min(n - static_cast<long>(wallSize), (me - shown.begin()) - 2));
    const long end = std::min(start + static_cast<long>(wallSize), n);
    return {shown.begin() + start, shown.begin() + end};
}

std::optional<std::string> setLocale(const std::vector<std::string>& setLocales, const std::string& country) {
    const Storefront* market = Markets::find(country);
    if (!market) return std::nullopt;
    // The set's order decides between several shared languages, not the storefront's.
    for (const auto& locale : setLocales)
        if (std::find(market->locales.begin(), market->locales.end(), locale) != market->locales.end())
            return locale;
    return std::nullopt;
}

std::string displayLocale(const std::optional<std::string>& locale,
                          const std::vector<std::string>& setLocales, const std::string& primaryLocale) {
    if (locale) return *locale;
    if (!setLocales.empty()) return setLocales.front();
    return primaryLocale;
}

// The pointer leads into the board's own rows, so it must not be used after the board is gone or
// its rows change.
const ListingRow* listingFor(const Board* board, const std::string& country) {
    if (!board) return nullptr;
    for (const auto& row : board->listingRows)
        if (row.storefront == country) return &row;
    return nullptr;
}

PreviewApp myApp(const TrackedApp& app, const ListingRow* listing, std::vector<std::string> screenshots) {
    PreviewApp me;
    me.id = app.storeId.value_or("");
    // A listing text that is present but empty still wins over the app's own; only an absent one
    // gives way.
    me.name = listing && listing->name ? *listing->name : app.name;
    me.subtitle = listing && listing->subtitle ? listing->subtitle : app.subtitle;
    me.developer = app.developer;
    me.ratingCount = app.ratingCount;
    me.rating = app.rating;
    me.iconURL = app.iconURL;
    me.screenshots = std::move(screenshots);
    return me;
}

double phoneScale(double pageHeight) {
    const double h = pageHeight - 20;
    return std::min((h - 4) / phoneUnitHeight, largestScale);
}

}  // namespace stillbrook::PreviewChoices
