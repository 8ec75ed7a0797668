/*
 * Turns a report's rows into its figures: the change per row, the averages, and the short lists of
 * best ranks, climbs and falls. A row counts only when it has a day, and the lists and means apply
 * that test in two shared helpers. The lists hand the first helper a filter and an ordering, and
 * the orderings read optionals unchecked because the filter has already dropped rows without them.
 * Nothing is cached, so each call walks the rows again.
 */
#include "stillbrook/facade/reports/ReportData.h"

#include <algorithm>

#include "stillbrook/model/Hashing.h"

namespace stillbrook {

namespace {

constexpr int unranked = 201;

// The first n of the rows kept, in the order `before` gives and, among
// equals, in the rows' own order. Rows are ordered by reference and only the
// n chosen are copied: a report of thousands of rows shows fifteen.
template <typename Keep, typename Before>
std::vector<ReportRow> chosen(const std::vector<ReportRow>& rows, std::size_t n, Keep&& keep,
                              Before&& before) {
    // These pointers lead into the caller's vector, which must stay unchanged until the chosen
    // rows are copied out.
    std::vector<const ReportRow*> kept;
    for (const auto& row : rows) {
        if (row.day && keep(row)) kept.push_back(&row);
    }
    // partial_sort is not stable, so ties need a rule of their own. All pointers lead into one
    // vector, so comparing addresses compares row positions.
    const auto order = [&before](const ReportRow* a, const ReportRow* b) {
        if (before(*a, *b)) return true;
        if (before(*b, *a)) return false;
        return a < b;  // the rows' own order
    };
    // Asking for more rows than were kept gives all of them; without this bound the middle
    // iterator would pass the end.
    const std::size_t count = std::min(n, kept.size());
    std::partial_sort(kept.begin(), kept.begin() + std::ptrdiff_t(count), kept.end(), order);
    std::vector<ReportRow> out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) out.push_back(*kept[i]);
    return out;
}

template <typename Value>
std::optional<int> mean(const std::vector<ReportRow>& rows, Value&& value) {
    long long sum = 0;
    long long count = 0;
    for (const auto& row : rows) {
        if (!row.day) continue;
        // A row without the value is left out of sum and count alike, so it does not pull the mean
        // down as a zero would.
        if (auto v = value(row)) {
            sum += *v;
            ++count;
        }
    }
    if (count == 0) return std::nullopt;
    // The division drops the fraction: 40, 55 and 56 sum to 151 and give 50.
    return int(sum / count);
}

}  // namespace

std::optional<int> ReportRow::change() const {
    if (!hadReading || (!rank && !sinceRank)) return std::nullopt;
    // From 12 to 5 gives 7; from unranked to 12 gives 189; from 5 to unranked gives -196.
    return sinceRank.value_or(unranked) - rank.value_or(unranked);
}

std::string ReportRow::changeText() const {
    if (!day) return "";
    if (!hadReading) return "new";
    // With both readings unranked the text is empty, matching change(), which has no value then.
    if (!sinceRank) return rank ? "entered" : "";
    if (!rank) return "dropped out";
    const int difference = *sinceRank - *rank;
    if (difference > 0) return "+" + std::to_string(difference);
    // A negative number brings its own sign and no movement reads "0", so only climbs need one
    // added.
    return std::to_string(difference);
}

std::vector<ReportRow> ReportData::checked() const {
    std::vector<ReportRow> out;
    for (const auto& row : rows) {
        if (row.day) out.push_back(row);
    }
    return out;
}

int ReportData::top10() const {
    return int(std::count_if(rows.begin(), rows.end(),
                             [](const ReportRow& row) { return row.day && row.rank && *row.rank < 11; }));
}

std::optional<int> ReportData::avgDemand() const {
    return mean(rows, [](const ReportRow& row) { return row.demand; });
}

std::optional<int> ReportData::avgDifficulty() const {
    return mean(rows, [](const ReportRow& row) { return row.difficulty; });
}

std::vector<ReportRow> ReportData::topPhrases(std::size_t n) const {
    return chosen(
        rows, n, [](const ReportRow& row) { return row.rank.has_value(); },
        [](const ReportRow& a, const ReportRow& b) {
            if (*a.rank != *b.rank) return *a.rank < *b.rank;
            // A missing demand sorts below a demand of 0, since the higher demand comes first.
            const int demandA = a.demand.value_or(-1);
            const int demandB = b.demand.value_or(-1);
            if (demandA != demandB) return demandA > demandB;
            if (a.phrase != b.phrase) return a.phrase < b.phrase;
            return a.market < b.market;
        });
}

std::vector<ReportRow> ReportData::wins(std::size_t n) const {
    // An empty change compares as less than any number, so rows without one fail this test by
    // themselves.
    return chosen(
        rows, n, [](const ReportRow& row) { return row.change() > 0; },
        [](const ReportRow& a, const ReportRow& b) {
            if (*a.change() != *b.change()) return *a.change() > *b.change();
            return a.phrase < b.phrase;
        });
}

std::vector<ReportRow> ReportData::losses(std::size_t n) const {
    // Here the empty case must be ruled out first: an empty optional is less than 0 and would pass
    // as a loss, then be dereferenced in the ordering.
    return chosen(
        rows, n, [](const ReportRow& row) { return row.change() && *row.change() < 0; },
        [](const ReportRow& a, const ReportRow& b) {
            if (*a.change() != *b.change()) return *a.change() < *b.change();
            return a.phrase < b.phrase;
        });
}

}  // namespace stillbrook

std::size_t std::hash<stillbrook::ReportRow>::operator()(const stillbrook::ReportRow& row) const noexcept {
    using stillbrook::Hashing::hashFields;
    // Equality is defaulted over the row's fields while this list is kept by hand; hash nothing
    // that equality ignores, or equal rows could hash apart.
    return hashFields(row.keywordId, row.keyword, row.listing, row.market, row.phrase, row.rank,
                      row.sinceRank, row.hadReading, row.demand, int(row.demandSource), row.difficulty,
                      row.verdict ? int(*row.verdict) : -1, row.reason, row.day);
}

std::size_t std::hash<stillbrook::ReportData>::operator()(const stillbrook::ReportData& data) const noexcept {
    return stillbrook::Hashing::hashFields(data.app, data.store, data.markets, data.made, data.since,
                                           data.rows);
}
