// How much of the measured demand a listing reaches, and through which field.
#include <algorithm>
#include <cmath>
#include <limits>

#include "stillbrook/audit/Audit.h"
#include "stillbrook/model/TextTools.h"

namespace stillbrook {

namespace {

// Halves away from zero; a value no integer can hold (only a hand-edited
// demand far outside 0-100 gets there) is held at the nearest bound.
std::int64_t rounded(double value) {
    // NaN has to be caught first: it fails both bound tests below and would reach llround, whose
    // result for it is unspecified.
    if (std::isnan(value)) return 0;
    // A little under the 64-bit maximum of about 9.223e18, so whatever passes both tests fits the
    // integer type.
    constexpr double top = 9.2e18;
    if (value >= top) return std::numeric_limits<std::int64_t>::max();
    if (value <= -top) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(std::llround(value));
}

}  // namespace

// A phrase with demand 50 earns 50 in the name, 40 in the subtitle, 30 across both and 20 through
// the keyword field.
double Audit::weight(Placement placement) {
    switch (placement) {
        case Placement::name:
            return 1.0;
        case Placement::subtitle:
            return 0.8;
        case Placement::combined:
            return 0.6;
        case Placement::keywordField:
            return 0.4;
    }
    // Reached only by a value outside the enum. With no default case in the switch, compilers can
    // warn when a new placement is not handled.
    return 0;
}

std::string_view Audit::label(Placement placement) {
    switch (placement) {
        case Placement::name:
            return "Name";
        case Placement::subtitle:
            return "Subtitle";
        case Placement::combined:
            return "Name + subtitle";
        case Placement::keywordField:
            return "Keyword field";
    }
    return "";
}

std::vector<std::string> Audit::ReachSplit::covered() const {
    std::vector<std::string> out;
    out.reserve(phrases.size());
    for (const auto& p : phrases) out.push_back(p.phrase);
    return out;
}

std::int64_t Audit::ReachSplit::points(Placement placement) const {
    switch (placement) {
        case Placement::name:
            return name;
        case Placement::subtitle:
            return subtitle;
        case Placement::combined:
            return combined;
        case Placement::keywordField:
            return keywordField;
    }
    return 0;
}

bool Audit::ReachSplit::operator==(const ReachSplit& other) const {
    // The covered lists are compared in order, so the same phrases ranked differently make two
    // splits unequal.
    return name == other.name && subtitle == other.subtitle && combined == other.combined &&
           keywordField == other.keywordField && covered() == other.covered();
}

// Tries the best-paid placement first and stops at the first that covers the phrase, so a phrase
// found in both name and subtitle counts for the name alone. With the name "Budget Planner" and
// the subtitle "Daily Money", "money planner" fails on each by itself and lands in combined.
std::optional<Audit::Placement> Audit::placement(std::string_view phrase, const ListingFields& fields,
                                                 bool english) {
    const auto nameWords = TextTools::words(fields.name);
    if (TextTools::covers(nameWords, phrase, english)) return Placement::name;
    const auto subtitleWords = TextTools::words(fields.subtitle);
    if (TextTools::covers(subtitleWords, phrase, english)) return Placement::subtitle;
    auto both = nameWords;
    both.insert(both.end(), subtitleWords.begin(), subtitleWords.end());
    if (TextTools::covers(both, phrase, english)) return Placement::combined;
    // The indexed words include those of the name and subtitle, so a phrase with one word in the
    // name and another in the keyword field also ends here, at the lowest weight.
    if (TextTools::covers(fields.indexedWords(), phrase, english)) return Placement::keywordField;
    return std::nullopt;
}

bool Audit::english() const {
    return mainLocale.starts_with("en");
}

// Places each measured phrase, weighs its demand and adds it to the sum of its placement; phrases
// that are not reached are left out altogether.
Audit::ReachSplit Audit::reachSplit(const ListingFields& fields) const {
    const bool isEnglish = english();
    std::array<double, 4> sums{0, 0, 0, 0};
    ReachSplit split;
    // The map walks its keys in ascending byte order, which for UTF-8 is the
    // order of the scalar values.
    for (const auto& [phrase, measure] : measures) {
        auto where = placement(phrase, fields, isEnglish);
        if (!where) continue;
        // A phrase without a demand figure counts as 0 but is still listed as covered.
        const double value = static_cast<double>(measure.demand.value_or(0)) * weight(*where);
        // The enum value is the index, so sums relies on Placement keeping its order from name to
        // keywordField, as do the four reads after the loop.
        sums[static_cast<std::size_t>(*where)] += value;
        split.phrases.push_back({phrase, *where, rounded(value)});
    }
    // Sums are rounded once at the end, not built from rounded points. Two keyword-field phrases
    // of demand 1 earn 0.4 each and show 0 points apiece, yet their sum of 0.8 gives 1, so the
    // points need not add up to the total.
    split.name = rounded(sums[0]);
    split.subtitle = rounded(sums[1]);
    split.combined = rounded(sums[2]);
    split.keywordField = rounded(sums[3]);
    std::stable_sort(split.phrases.begin(), split.phrases.end(), [](const auto& a, const auto& b) {
        // Ties fall back to the phrase, which is unique as a map key, so the order is the same on
        // each run and the covered lists can be compared.
        if (a.points != b.points) return a.points > b.points;
        return a.phrase < b.phrase;
    });
    return split;
}

std::pair<std::int64_t, std::vector<std::string>> Audit::reach(const AuditOption& option) const {
    auto split = reachSplit(option.fields);
    return {split.total(), split.covered()};
}

}  // namespace stillbrook
