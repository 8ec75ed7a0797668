#pragma once
// The closed vocabularies the whole system shares. Each is stored and
// exchanged by its raw value (see RawEnum.h for toRaw / fromRaw / allCases);
// in JSON each is a bare string holding the raw value.
#include <array>
#include <optional>
#include <string_view>
#include <utility>

#include "stillbrook/model/RawEnum.h"

namespace stillbrook {

// Which list a tracked entry or a sidebar folder belongs to.
enum class AppKind { mine, competitor, brainstorm };

// How often an app is re-checked automatically. `default_` follows the
// program-wide frequency of the settings; `off` means never.
enum class AutoCheck { default_, off, daily, weekly, biweekly, monthly };

// The one-word judgement of a keyword in a storefront.
enum class Verdict { win, push, maybe, hard, swap, dead };

// Where the demand figure of a reading came from.
enum class DemandSource { appleAdsAccount, appleAds, astro, autocomplete, ratings, none, appleChartCap };

template <>
struct RawCases<AppKind> {
    static constexpr std::array<std::pair<AppKind, std::string_view>, 3> list{{
        {AppKind::mine, "mine"},
        {AppKind::competitor, "competitor"},
        {AppKind::brainstorm, "brainstorm"},
    }};
};

template <>
struct RawCases<AutoCheck> {
    static constexpr std::array<std::pair<AutoCheck, std::string_view>, 6> list{{
        {AutoCheck::default_, "default"},
        {AutoCheck::off, "off"},
        {AutoCheck::daily, "daily"},
        {AutoCheck::weekly, "weekly"},
        {AutoCheck::biweekly, "biweekly"},
        {AutoCheck::monthly, "monthly"},
    }};
};

template <>
struct RawCases<Verdict> {
    static constexpr std::array<std::pair<Verdict, std::string_view>, 6> list{{
        {Verdict::win, "win"},
        {Verdict::push, "push"},
        {Verdict::maybe, "maybe"},
        {Verdict::hard, "hard"},
        {Verdict::swap, "swap"},
        {Verdict::dead, "dead"},
    }};
};

template <>
struct RawCases<DemandSource> {
    static constexpr std::array<std::pair<DemandSource, std::string_view>, 7> list{{
        {DemandSource::appleAdsAccount, "appleads_web"},
        {DemandSource::appleAds, "appleads"},
        {DemandSource::astro, "astro"},
        {DemandSource::autocomplete, "autocomplete"},
        {DemandSource::ratings, "ratings"},
        {DemandSource::none, "none"},
        {DemandSource::appleChartCap, "applechart_cap"},
    }};
};

// "Default", "Off", "Daily", "Weekly", "Every two weeks", "Monthly".
constexpr std::string_view label(AutoCheck value) {
    switch (value) {
        case AutoCheck::default_:
            return "Default";
        case AutoCheck::off:
            return "Off";
        case AutoCheck::daily:
            return "Daily";
        case AutoCheck::weekly:
            return "Weekly";
        case AutoCheck::biweekly:
            return "Every two weeks";
        case AutoCheck::monthly:
            return "Monthly";
    }
    return {};
}

// The nominal interval in whole days; none for `default_` and `off`.
constexpr std::optional<int> days(AutoCheck value) {
    switch (value) {
        case AutoCheck::daily:
            return 1;
        case AutoCheck::weekly:
            return 7;
        case AutoCheck::biweekly:
            return 14;
        case AutoCheck::monthly:
            return 30;
        case AutoCheck::default_:
        case AutoCheck::off:
            break;
    }
    return std::nullopt;
}

// The raw value with its first letter in upper case: "Win", "Push" ...
constexpr std::string_view label(Verdict value) {
    switch (value) {
        case Verdict::win:
            return "Win";
        case Verdict::push:
            return "Push";
        case Verdict::maybe:
            return "Maybe";
        case Verdict::hard:
            return "Hard";
        case Verdict::swap:
            return "Swap";
        case Verdict::dead:
            return "Dead";
    }
    return {};
}

// Sort key of verdicts, deliberately not the declaration order:
// push 0, win 1, maybe 2, swap 3, hard 4, dead 5.
constexpr int priority(Verdict value) {
    switch (value) {
        case Verdict::push:
            return 0;
        case Verdict::win:
            return 1;
        case Verdict::maybe:
            return 2;
        case Verdict::swap:
            return 3;
        case Verdict::hard:
            return 4;
        case Verdict::dead:
            return 5;
    }
    return 0;
}

constexpr std::string_view label(DemandSource value) {
    switch (value) {
        case DemandSource::appleAdsAccount:
            return "Apple Ads (account)";
        case DemandSource::appleAds:
            return "Apple Ads weekly chart";
        case DemandSource::astro:
            return "Astro popularity (calibrated \u22123)";
        case DemandSource::autocomplete:
            return "App Store autocomplete";
        case DemandSource::ratings:
            return "Ratings proxy";
        case DemandSource::none:
            return "Not measured";
        case DemandSource::appleChartCap:
            return "at most: under Apple's weekly chart";
    }
    return {};
}

// One character (UTF-8) shown beside a demand figure.
constexpr std::string_view glyph(DemandSource value) {
    switch (value) {
        case DemandSource::appleAdsAccount:
        case DemandSource::appleAds:
            return "A";
        case DemandSource::astro:
            return "S";
        case DemandSource::autocomplete:
            return "H";
        case DemandSource::ratings:
            return "R";
        case DemandSource::none:
            return "?";
        case DemandSource::appleChartCap:
            return "\u2264";
    }
    return {};
}

// How far a source is trusted: higher is stronger; the chart cap ties with
// the weekly chart.
constexpr int strength(DemandSource value) {
    switch (value) {
        case DemandSource::appleAdsAccount:
            return 5;
        case DemandSource::appleAds:
            return 4;
        case DemandSource::astro:
            return 3;
        case DemandSource::autocomplete:
            return 2;
        case DemandSource::ratings:
            return 1;
        case DemandSource::none:
            return 0;
        case DemandSource::appleChartCap:
            return 4;
    }
    return 0;
}

}  // namespace stillbrook
