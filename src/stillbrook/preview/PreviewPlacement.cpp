/*
 * Decides which ranks of a result list become rows and where the `me` row and the gaps stand
 * between them. rows first takes the `me` app out of the order, then settles its rank, picks the
 * wanted ranks and walks them upwards, putting a gap wherever ranks were passed over. The slot
 * factories fill only the fields their kind uses, and id builds a list identity from those fields.
 */
#include "stillbrook/preview/PreviewPlacement.h"

#include <algorithm>
#include <climits>

namespace stillbrook {

PreviewApp PreviewApp::from(const StoreApp& app) {
    return PreviewApp{app.id,          app.name,   app.subtitle, app.developer,
                      app.ratingCount, app.rating, app.iconURL,  {}};
}

PreviewSlot PreviewSlot::app(std::string id, int rank) {
    return PreviewSlot{Kind::app, rank, std::move(id), std::nullopt};
}

PreviewSlot PreviewSlot::me(std::optional<std::string> id, std::optional<int> rank) {
    return PreviewSlot{Kind::me, rank, std::move(id), std::nullopt};
}

PreviewSlot PreviewSlot::gap(std::pair<int, int> range) {
    return PreviewSlot{Kind::gap, std::nullopt, std::nullopt, range};
}

std::string_view rawValue(PreviewSlot::Kind kind) {
    switch (kind) {
        case PreviewSlot::Kind::app:
            return "app";
        case PreviewSlot::Kind::me:
            return "me";
        case PreviewSlot::Kind::gap:
            return "gap";
    }
    return "app";
}

// Goes through rawValue, so the two directions cannot drift apart; a new kind must be added to
// this list as well.
std::optional<PreviewSlot::Kind> previewSlotKind(std::string_view raw) {
    for (auto k : {PreviewSlot::Kind::app, PreviewSlot::Kind::me, PreviewSlot::Kind::gap})
        if (rawValue(k) == raw) return k;
    return std::nullopt;
}

std::string PreviewSlot::id() const {
    if (kind == Kind::gap) return "gap-" + std::to_string(skipped ? skipped->first : 0);
    return std::string(rawValue(kind)) + "-" + appId.value_or("") + "-" + std::to_string(rank.value_or(0));
}

namespace PreviewPlacement {

std::vector<PreviewSlot> rows(const std::vector<StoreApp>& order, const std::optional<std::string>& myId,
                              std::optional<int> myRank) {
    std::vector<const StoreApp*> others;
    for (const auto& a : order)
        if (!myId || a.id != *myId) others.push_back(&a);
    const int count = static_cast<int>(others.size());

    // A given rank wins over the position in the order, which is searched only when no rank came
    // in.
    std::optional<int> R = myRank;
    if (!R && myId) {
        for (std::size_t i = 0; i < order.size(); ++i)
            if (order[i].id == *myId) {
                R = static_cast<int>(i) + 1;
                break;
            }
    }

    std::vector<PreviewSlot> out;
    // Without a usable rank the list shows up to five apps, a gap for the rest and an unranked
    // `me` row. Eight others give ranks 1 to 5, gap 6 to 8, then `me`.
    if (!R || *R < 1) {
        const int n = std::min(5, count);
        for (int r = 1; r <= n; ++r) out.push_back(PreviewSlot::app(others[r - 1]->id, r));
        if (count > n) out.push_back(PreviewSlot::gap({n + 1, count}));
        out.push_back(PreviewSlot::me(myId, std::nullopt));
        return out;
    }

    const int rank = *R;
    std::vector<int> wanted;
    if (rank <= directDepth) {
        // A rank near the top shows everything above it; an absurd rank
        // cannot reach here, so the list stays small.
        for (int r = 1; r <= std::max(rank, 3) + after; ++r) wanted.push_back(r);
    } else {
        // Rank 13 is the first to come here and gives 1, 2, 3, 11, 12, 13, 14, 15, so the two
        // groups never overlap.
        wanted = {1, 2, 3};
        for (int d = -2; d <= after; ++d)
            if (static_cast<long long>(rank) + d <= INT_MAX) wanted.push_back(rank + d);
    }

    // Wider than int, because the rank after INT_MAX must still fit.
    long long next = 1;
    for (int r : wanted) {
        PreviewSlot slot;
        if (r == rank) {
            slot = PreviewSlot::me(myId, rank);
        } else {
            // `others` lacks the `me` app, so ranks below it sit one place earlier. With `me` at
            // 4, rank 3 is index 2 and rank 5 is index 3.
            const long index = r < rank ? long(r) - 1 : long(r) - 2;
            if (index < 0 || index >= count) continue;
            slot = PreviewSlot::app(others[static_cast<std::size_t>(index)]->id, r);
        }
        // A rank with no app leaves `next` alone, so the following gap covers it too.
        if (next < r) out.push_back(PreviewSlot::gap({static_cast<int>(next), r - 1}));
        out.push_back(std::move(slot));
        next = static_cast<long long>(r) + 1;
    }
    return out;
}

std::optional<int> above(std::optional<int> myRank, bool adSlot) {
    if (!myRank) return std::nullopt;
    return *myRank - 1 + (adSlot ? 1 : 0);
}

}  // namespace PreviewPlacement

}  // namespace stillbrook
