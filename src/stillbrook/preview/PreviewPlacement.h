#pragma once
// The app as the preview draws it, one row of the simulated result list, and
// the rule that picks which ranks become rows.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "stillbrook/model/StoreApp.h"

namespace stillbrook {

struct PreviewApp {
    std::string id;
    std::string name;
    std::optional<std::string> subtitle;
    std::optional<std::string> developer;
    int ratingCount = 0;
    std::optional<double> rating;
    std::optional<std::string> iconURL;
    std::vector<std::string> screenshots;

    bool operator==(const PreviewApp&) const = default;

    // A search result carries no screenshots; the lookup fills them in.
    static PreviewApp from(const StoreApp& app);
};

struct PreviewSlot {
    enum class Kind { app, me, gap };

    Kind kind = Kind::app;
    std::optional<int> rank;
    std::optional<std::string> appId;
    std::optional<std::pair<int, int>> skipped;  // closed range first..last

    bool operator==(const PreviewSlot&) const = default;

    static PreviewSlot app(std::string id, int rank);
    static PreviewSlot me(std::optional<std::string> id, std::optional<int> rank);
    static PreviewSlot gap(std::pair<int, int> range);

    // Stable identity in lists: "app-42-3", "me--0", "gap-4".
    std::string id() const;
};

std::string_view rawValue(PreviewSlot::Kind kind);
std::optional<PreviewSlot::Kind> previewSlotKind(std::string_view raw);

namespace PreviewPlacement {

inline constexpr int directDepth = 12;
inline constexpr int after = 2;

std::vector<PreviewSlot> rows(const std::vector<StoreApp>& order, const std::optional<std::string>& myId,
                              std::optional<int> myRank);
std::optional<int> above(std::optional<int> myRank, bool adSlot);

}  // namespace PreviewPlacement

}  // namespace stillbrook
