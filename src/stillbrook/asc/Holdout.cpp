/*
 * Picks a repeatable control group of locales by sorting the candidates, shuffling them from a
 * seed and keeping the first few.
 */
#include "stillbrook/asc/Holdout.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "stillbrook/model/TextTools.h"

namespace stillbrook::Holdout {

std::vector<std::string> draw(const std::vector<std::string>& locales, const std::string& base,
                              const std::string& seed, double share) {
    std::vector<std::string> candidates;
    for (const auto& locale : locales)
        if (locale != base) candidates.push_back(locale);
    // The shuffle must start from a fixed order, or the caller's order of locales would change the
    // draw.
    std::sort(candidates.begin(), candidates.end());
    if (candidates.size() < 5) return {};
    // Ten candidates at share 0.25 give round(2.5) = 3; share 0 gives 1, and share 2 is capped at
    // ten.
    const double wanted = std::round(share * static_cast<double>(candidates.size()));
    // A share that is not a finite number holds out the least, one locale.
    const std::size_t count = std::isfinite(wanted) && wanted > 1
                                  ? std::min(static_cast<std::size_t>(wanted), candidates.size())
                                  : 1;
    TextTools::SeededRandom random(seed);
    random.shuffle(candidates);
    candidates.resize(count);
    std::sort(candidates.begin(), candidates.end());
    return candidates;
}

}  // namespace stillbrook::Holdout
