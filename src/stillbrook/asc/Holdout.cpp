#include "stillbrook/asc/Holdout.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "stillbrook/model/TextTools.h"

namespace stillbrook::Holdout {

namespace {

// An unbiased value below m from 64-bit draws (multiply and reject).
std::uint64_t below(TextTools::SeededRandom& random, std::uint64_t m) {
    const std::uint64_t threshold = (0 - m) % m;  // (2^64 - m) mod m
    while (true) {
        const unsigned __int128 product = static_cast<unsigned __int128>(random.next()) * m;
        if (static_cast<std::uint64_t>(product) >= threshold) return static_cast<std::uint64_t>(product >> 64);
    }
}

}  // namespace

std::vector<std::string> draw(const std::vector<std::string>& locales, const std::string& base,
                              const std::string& seed, double share) {
    std::vector<std::string> candidates;
    for (const auto& locale : locales)
        if (locale != base) candidates.push_back(locale);
    std::sort(candidates.begin(), candidates.end());
    if (candidates.size() < 5) return {};
    const double wanted = std::round(share * static_cast<double>(candidates.size()));
    // A share that is not a finite number holds out the least, one locale.
    const std::size_t count =
        std::isfinite(wanted) && wanted > 1 ? std::min(static_cast<std::size_t>(wanted), candidates.size()) : 1;
    TextTools::SeededRandom random(seed);
    for (std::size_t i = 0; i + 1 < candidates.size(); ++i) {
        const std::uint64_t r = below(random, candidates.size() - i);
        if (r != 0) std::swap(candidates[i], candidates[i + r]);
    }
    candidates.resize(count);
    std::sort(candidates.begin(), candidates.end());
    return candidates;
}

}  // namespace stillbrook::Holdout
