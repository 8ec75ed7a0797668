#pragma once
// The App Store's own interface words that the mock store screen prints, in
// the storefront's language.
#include <array>
#include <string>
#include <string_view>

namespace stillbrook {

struct StoreWords {
    std::string get;
    std::string ad;
    std::array<std::string, 5> tabs;  // Today, Games, Apps, Arcade, Search (lit)
    std::string cancel;

    bool operator==(const StoreWords&) const = default;

    // Exact code match; every other code, upper case included, reads English.
    static StoreWords of(std::string_view storefront);
};

}  // namespace stillbrook
