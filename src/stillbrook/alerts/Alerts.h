#pragma once
// Rank-change detection, ordering and texts: pure functions, no storage and
// no clock.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "stillbrook/alerts/AlertNote.h"
#include "stillbrook/alerts/RankChange.h"
#include "stillbrook/model/CheckRecord.h"
#include "stillbrook/model/Keyword.h"

namespace stillbrook::Alerts {

// The rank that stands for "not ranked" wherever ranks are compared.
inline constexpr int unranked = 201;

// A newer reading and the latest earlier reading of the same keyword, market
// and store.
struct Pair {
    Keyword keyword;
    std::optional<CheckRecord> before;
    CheckRecord after;

    bool operator==(const Pair&) const = default;
};

// Top-10 crossings, moves of listing keywords of at least `threshold` places
// and tracked competitors (store id -> short name) that passed the app, in
// the order of sort().
std::vector<RankChange> diff(const std::vector<Pair>& pairs,
                             const std::map<std::string, std::string>& competitors, int threshold,
                             const std::set<RankChange::Kind>& kinds,
                             const std::vector<std::string>& markets);

// Stable: by kind, the market's place in `markets`, market, phrase, competitor.
std::vector<RankChange> sort(std::vector<RankChange> changes, const std::vector<std::string>& markets);

// At most one line per kind, in kind order.
std::vector<std::string> lines(const std::vector<RankChange>& changes, int threshold);

// None without changes.
std::optional<AlertNote> note(std::int64_t appId, const std::string& appName, const std::string& store,
                              const std::vector<RankChange>& changes, int threshold);

// For example "2 entered the top 10 · 3 big moves · a competitor passed you".
std::string summary(const std::vector<RankChange>& changes);

// The part of an app name before its first separator (":", " – ", " — ",
// " - ", " | "), trimmed; the whole name trimmed when none gives text.
std::string shortName(const std::string& name);

// Distinct markets in order of first appearance, capitals, at most four and
// " +N" for the rest.
std::string marketList(const std::vector<RankChange>& changes);

}  // namespace stillbrook::Alerts
