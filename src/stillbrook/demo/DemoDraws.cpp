/*
 * Turns one seeded generator into the numbers of a demo seed. The methods share its state, and
 * some draw only for certain arguments, so an added, dropped or moved call shifts the draws after
 * it.
 */
#include "stillbrook/demo/DemoDraws.h"

#include <algorithm>

namespace stillbrook {

int DemoDraws::r(int n) {
    const auto bound = static_cast<std::uint64_t>(std::max(n, 1));
    return static_cast<int>(next() % bound);
}

int DemoDraws::jitter(int base, std::string_view market) {
    if (market == "us") return base;
    return std::max(1, base + r(14) - 3);
}

std::uint64_t DemoDraws::bounded(std::uint64_t n) {
    // (2^64 - n) mod n, computed in 64 bits as (0 - n) % n.
    const std::uint64_t threshold = (0 - n) % n;
    // For n = 10 the threshold is 6 (2^64 mod 10), so a product whose low half is below 6 is drawn
    // again.
    for (;;) {
        const unsigned __int128 product = static_cast<unsigned __int128>(next()) * n;
        if (static_cast<std::uint64_t>(product) >= threshold)
            return static_cast<std::uint64_t>(product >> 64);
    }
}

int DemoDraws::randomIn(int a, int b) {
    return a + static_cast<int>(bounded(static_cast<std::uint64_t>(b - a + 1)));
}

std::optional<int> DemoDraws::olderRank(std::optional<int> rank, int step) {
    constexpr int rankLimit = 200;
    if (rank) {
        // With step 2, rank 50 becomes 54 to 60, and rank 10 becomes 9 to 15.
        const int older = *rank + r(7) - step + (*rank > 40 ? 6 : 1);
        if (older > rankLimit) return std::nullopt;
        return std::max(1, older);
    }
    if (r(4) == 0) return 120 + r(70);
    return std::nullopt;
}

void DemoDraws::noisySort(std::vector<StoreApp>& apps) {
    for (std::size_t i = 1; i < apps.size(); ++i) {
        std::size_t at = i;
        while (at > 0 && apps[at].ratingCount > apps[at - 1].ratingCount + r(20000)) {
            std::swap(apps[at], apps[at - 1]);
            --at;
        }
    }
}

}  // namespace stillbrook
