#pragma once
// One search-result preview: today's order (or the last check's), the rows
// around the user's app and the apps they name. Building never fails.
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "stillbrook/preview/PreviewImages.h"
#include "stillbrook/preview/PreviewPlacement.h"

namespace stillbrook {

struct SearchPreviewResult {
    std::string phrase;
    std::string country;
    std::vector<PreviewSlot> slots;
    std::map<std::string, PreviewApp> apps;
    std::optional<int> myRank;
    std::vector<std::string> notes;
    bool liveOrder = false;

    bool operator==(const SearchPreviewResult&) const = default;

    const PreviewApp* app(const PreviewSlot& slot) const;
    // The apps two and one rows above the user's row and one and two below.
    std::vector<PreviewApp> neighbours() const;
};

namespace SearchPreviewBuilder {

SearchPreviewResult build(SearchPreviewSource& source, const std::string& phrase, const std::string& country,
                          const PreviewApp& me, std::optional<int> checkRank,
                          const std::vector<StoreApp>& checkTop, const std::optional<std::string>& checkDay,
                          std::stop_token stop = {});

}  // namespace SearchPreviewBuilder

}  // namespace stillbrook
