#pragma once
// The user's stored revenue per market, as the board and the opportunities
// weigh markets by it.
#include <cstdint>
#include <map>
#include <string>

namespace stillbrook {

class Repo;

namespace Revenue {

// Storefront code -> the market's fraction of the app's stored revenue (0 to
// 1). Empty when the app has no revenue rows, the total is not positive or the
// read fails. Never throws.
std::map<std::string, double> share(Repo& repo, std::int64_t appId);

}  // namespace Revenue
}  // namespace stillbrook
