#pragma once
// The draws of a demo seed, all on one seeded generator and bit-exact on
// every machine: the bounded draw, the shuffle and the noisy sort are written
// out here rather than taken from <random> or <algorithm>, whose results the
// standard leaves to each library.
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "stillbrook/model/StoreApp.h"
#include "stillbrook/model/TextTools.h"

namespace stillbrook {

class DemoDraws {
public:
    explicit DemoDraws(std::string_view marker) : random_(marker) {}

    std::uint64_t next() { return random_.next(); }
    // next modulo n, n taken as 1 below 1: 0 ... n - 1.
    int r(int n);
    // The value itself in "us" (no draw); elsewhere max(1, b + r(14) - 3).
    int jitter(int base, std::string_view market);
    // Uniform 0 ... n - 1 by multiply-high with rejection; n > 0.
    std::uint64_t bounded(std::uint64_t n);
    // a + bounded(b - a + 1).
    int randomIn(int a, int b);

    // A rank one week earlier: rank + r(7) - step + (6 beyond place 40, else
    // 1), none beyond place 200; an absent rank comes back at 120 + r(70)
    // when r(4) is 0. A rank walking below the first place stays first (the
    // draws are the same), since no top list has a place before the first.
    std::optional<int> olderRank(std::optional<int> rank, int step);

    // Fisher-Yates from the front: count - 1 draws.
    template <typename T>
    void shuffle(std::vector<T>& list) {
        if (list.size() < 2) return;
        for (std::size_t p = 0; p + 1 < list.size(); ++p) {
            auto q = p + static_cast<std::size_t>(bounded(list.size() - p));
            std::swap(list[p], list[q]);
        }
    }

    // A stable insertion sort in which the app being placed moves ahead of its
    // left neighbour while its rating count beats the neighbour's plus r(20000):
    // one draw per comparison, so bigger apps tend to the top.
    void noisySort(std::vector<StoreApp>& apps);

private:
    TextTools::SeededRandom random_;
};

}  // namespace stillbrook
