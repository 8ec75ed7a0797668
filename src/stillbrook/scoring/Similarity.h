#pragma once
// How much two App Store listings look alike: long word runs their
// descriptions share, the same shape of name, section headings that line up,
// and overlapping keyword fields.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace stillbrook {

struct ListingFields;

namespace Similarity {

struct Report {
    std::vector<std::string> longestRun;
    std::int64_t sharedRuns = 0;
    std::optional<std::pair<std::string, std::string>> nameMould;
    bool sameMould = false;
    double skeletonOverlap = 0;
    double keywordOverlap = 0;

    bool alarming() const;
    std::string summary() const;

    // Reports are the same when their summaries are.
    bool operator==(const Report& other) const { return summary() == other.summary(); }
};

// Words and marks that keep their own place in a name shape.
const std::set<std::string, std::less<>>& joiners();

Report compare(const ListingFields& a, const ListingFields& b);
// Maximal word runs common to both texts with at least `floor` words,
// longest first, each once. Memory grows with the second text only.
std::vector<std::vector<std::string>> sharedRuns(std::string_view a, std::string_view b, std::int64_t floor);
std::string mould(std::string_view name);
std::vector<std::string> skeleton(std::string_view description);

}  // namespace Similarity
}  // namespace stillbrook

template <>
struct std::hash<stillbrook::Similarity::Report> {
    std::size_t operator()(const stillbrook::Similarity::Report& r) const noexcept {
        return std::hash<std::string>{}(r.summary());
    }
};
