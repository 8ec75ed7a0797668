#pragma once
// The seeded choice of localizations held out unchanged as a control.
#include <string>
#include <vector>

namespace stillbrook::Holdout {

// Of the locales other than `base` (sorted), none when fewer than 5; else
// round(share x count), at least 1, drawn by a seeded shuffle, sorted. The
// same arguments always give the same result.
std::vector<std::string> draw(const std::vector<std::string>& locales, const std::string& base,
                              const std::string& seed, double share);

}  // namespace stillbrook::Holdout
