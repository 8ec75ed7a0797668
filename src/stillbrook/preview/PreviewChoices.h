#pragma once
// The preview's choices that need no screen: which phrases a storefront
// offers, which one opens, which storefront opens, in what order the pictures
// load, which six results the wall shows, the languages of the new set and
// the user's own app as the preview draws it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "stillbrook/board/Board.h"
#include "stillbrook/model/CheckRecord.h"
#include "stillbrook/preview/PreviewPlacement.h"
#include "stillbrook/preview/SearchPreview.h"

namespace stillbrook {

// One phrase that can be previewed in a storefront.
struct PhraseRow {
    std::int64_t keywordId = 0;
    std::string phrase;
    std::optional<int> rank;
    std::optional<int> demand;
    std::optional<CheckRecord> check;

    bool operator==(const PhraseRow&) const = default;
};

namespace PreviewChoices {

// Visible keywords whose cell in `country` has a phrase and a counted reading,
// by rank (unranked as 999), then demand high to low (none as 0), stably.
std::vector<PhraseRow> phraseRows(const Board* board, const std::string& country);

// The opening phrase: the row at `index` when it lies inside the rows; else
// the most demanded row ranked 15 or better (none counted as -1, the earlier
// row on a tie); else the first row; none without rows.
std::optional<std::int64_t> startPhrase(const std::vector<PhraseRow>& rows, std::optional<int> index);

// The opening storefront: `wanted` when the app's markets hold it, else the
// first market, else "us".
std::string startCountry(const std::vector<std::string>& markets, const std::optional<std::string>& wanted);

// The address a picture is loaded under: the 300-pixel thumbnail of an https
// address, any other text as it is.
std::string thumbAddress(const std::string& address);

// Slot positions nearest the user's slot first (the upper one first at equal
// distance); from the top when there is no user's slot.
std::vector<std::size_t> loadOrder(const std::vector<PreviewSlot>& slots);

// Every picture a result draws, in loading order: per slot (gaps and unknown
// apps skipped) the thumbnails of its first three screenshots, then the icon
// of every app but the user's.
std::vector<std::string> pictureAddresses(const SearchPreviewResult& result);

// The wall's six results around the user's: gaps dropped, the user's slot
// third where the list allows. Null `slots`: no result.
std::vector<PreviewSlot> wallWindow(const std::vector<PreviewSlot>* slots);

// The first language of the set that the storefront lists; none for an
// unknown storefront or no shared language.
std::optional<std::string> setLocale(const std::vector<std::string>& setLocales, const std::string& country);
// That language, else the set's first, else the app's primary one.
std::string displayLocale(const std::optional<std::string>& locale,
                          const std::vector<std::string>& setLocales, const std::string& primaryLocale);

// The board's listing row of a storefront; null without one.
const ListingRow* listingFor(const Board* board, const std::string& country);

// The user's app as the preview draws it: the listing's name and subtitle
// before the app's own; `screenshots` as given.
PreviewApp myApp(const TrackedApp& app, const ListingRow* listing, std::vector<std::string> screenshots);

// The phone's scale on a page of `pageHeight` points: the phone fills the
// page less 20 points, at most 0.84 of its own size.
double phoneScale(double pageHeight);

}  // namespace PreviewChoices

}  // namespace stillbrook
