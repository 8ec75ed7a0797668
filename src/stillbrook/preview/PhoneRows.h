#pragma once
// What the phone mock-up shows and says, from the preview's switches and its
// last result.
#include <optional>
#include <string>
#include <vector>

#include "stillbrook/preview/PreviewPlacement.h"

namespace stillbrook::PhoneStage {

// The rows of the store screen: an empty entry (the ad row) first when the ad
// switch is on, then every slot of the result as it stands. Null `slots`: no
// result yet.
std::vector<std::optional<PreviewSlot>> rows(bool adSlot, const std::vector<PreviewSlot>* slots);

// What the phone's result describes, for the spoken summary.
struct Shown {
    std::string phrase;
    std::string country;
    std::optional<int> myRank;
};

// The one line that screen readers say for the whole phone.
std::string accessibility(const std::optional<Shown>& shown);

}  // namespace stillbrook::PhoneStage
