/*
 * Turns the preview's state into the phone's row list and its spoken sentence, both built afresh
 * from the arguments.
 */
#include "stillbrook/preview/PhoneRows.h"

#include "stillbrook/markets/Markets.h"

namespace stillbrook::PhoneStage {

std::vector<std::optional<PreviewSlot>> rows(bool adSlot, const std::vector<PreviewSlot>* slots) {
    std::vector<std::optional<PreviewSlot>> out;
    if (adSlot) out.emplace_back(std::nullopt);
    if (slots)
        for (const auto& s : *slots) out.emplace_back(s);
    return out;
}

std::string accessibility(const std::optional<Shown>& shown) {
    if (!shown) return "Loading the search results";
    const Storefront* market = Markets::find(shown->country);
    // A country that Markets does not know is spoken as its code.
    const std::string place = market ? market->name : shown->country;
    // Only an absent rank reads as "not in the results"; a present number is spoken unchanged.
    const std::string rank =
        shown->myRank ? "at rank " + std::to_string(*shown->myRank) : "not in the results";
    return "App Store search for " + shown->phrase + " in " + place + ". Your app is " + rank + ".";
}

}  // namespace stillbrook::PhoneStage
