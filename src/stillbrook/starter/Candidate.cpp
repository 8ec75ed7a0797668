// Sources, the candidate record with its signals and reason line, the listing
// text and the engine's four orders.
#include <algorithm>
#include <array>

#include <nlohmann/json.hpp>

#include "stillbrook/model/Hashing.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/starter/Starter.h"
#include "stillbrook/starter/private/Text.h"

namespace stillbrook::Starter {

namespace {

// toRaw indexes this table by enumerator value and fromRaw turns an index back into a Source, so
// the entries must stay in the order of the enumerators. Saved JSON carries these strings, so a
// renamed entry no longer reads back from older data.
constexpr std::array<std::string_view, 7> rawValues{"name",  "subtitle", "keywords", "description",
                                                    "hints", "rivals",   "ai"};

using Hashing::combine;

}  // namespace

std::string_view toRaw(Source source) {
    return rawValues[std::size_t(source)];
}

// The match is exact, including case: "ai" is found, "AI" gives none.
std::optional<Source> fromRaw(std::string_view raw) {
    for (std::size_t i = 0; i < rawValues.size(); ++i)
        if (rawValues[i] == raw) return Source(i);
    return std::nullopt;
}

nlohmann::json toJson(Source source) {
    return std::string(toRaw(source));
}

// Throws in both bad cases: get raises the JSON library's type error when the value is not a
// string, and a string outside the table raises out_of_range. Both derive from
// nlohmann::json::exception, so one handler covers them.
Source sourceFromJson(const nlohmann::json& json) {
    auto source = fromRaw(json.get<std::string>());
    if (!source)
        throw nlohmann::json::out_of_range::create(401, "not a starter source: " + json.dump(), &json);
    return *source;
}

// Orders by raw name and not by enumerator value, so ai comes before name although it stands last
// in the table.
bool operator<(Source a, Source b) {
    return toRaw(a) < toRaw(b);
}

// ---- Candidate ------------------------------------------------------------------

bool Candidate::operator==(const Candidate& other) const {
    // Two absent values are equal, and an absent one differs from an empty string. Present values
    // compare after NFC, like the phrase.
    auto sameOptional = [](const std::optional<std::string>& a, const std::optional<std::string>& b) {
        if (a.has_value() != b.has_value()) return false;
        return !a || sameText(*a, *b);
    };
    // Relevance is compared exactly, with no tolerance. Whatever is added here must agree with the
    // hash at the end: equal candidates have to hash alike.
    return sameText(phrase, other.phrase) && sources == other.sources && relevance == other.relevance &&
           hintPosition == other.hintPosition && sameOptional(hintPrefix, other.hintPrefix) &&
           rank == other.rank && searched == other.searched;
}

int Candidate::words() const {
    return int(TextTools::words(phrase).size());
}

// A hint outweighs sharing by rivals. Positions count from 0 and lose 0.06 each: position 3 gives
// 0.82, or 0.697 with the 0.85 factor. Positions past 9 count as 9, so the weakest hint still
// gives 0.46 * 0.85 = 0.391, above the 0.35 for rivals.
double Candidate::demandSignal() const {
    if (hintPosition) {
        double factor = 1.0;
        // The full factor needs a prefix shorter than the phrase, both normalized: a suggestion
        // that appears only once the whole phrase is typed says less about demand. An unknown
        // prefix is treated the same way.
        if (!hintPrefix) {
            factor = 0.85;
        } else if (detail::chars(TextTools::norm(*hintPrefix)) >= detail::chars(TextTools::norm(phrase))) {
            factor = 0.85;
        }
        double p = double(std::min(*hintPosition, 9));
        return (p * (-0.06) + 1.0) * factor;
    }
    if (sources.count(Source::rivals)) return 0.35;
    return 0.0;
}

double Candidate::rankSignal() const {
    if (rank) {
        if (*rank < 11) return 1.0;
        if (*rank <= 30) return 0.75;
        if (*rank <= 100) return 0.5;
        return 0.3;
    }
    // Searched and not found scores below never searched: the first is a known absence, the second
    // is merely unknown and keeps a small 0.1.
    return searched ? 0.0 : 0.1;
}

// Weights demand 0.4, relevance 0.4 and rank 0.2. Demand 1.0, relevance 0.5 and rank 12 (signal
// 0.75) give 0.4 + 0.2 + 0.15 = 0.75; a single word with the same signals drops to 0.6. With
// relevance between 0 and 1 the score stays in that range too.
double Candidate::score() const {
    double a = 0.4 * demandSignal();
    double b = 0.4 * relevance;
    double s = a + b;
    s = 0.2 * rankSignal() + s;
    double wordFactor = words() == 1 ? 0.8 : 1.0;
    return wordFactor * s;
}

std::string Candidate::why() const {
    std::vector<std::string> parts;
    std::vector<std::string> placed;
    if (sources.count(Source::name)) placed.emplace_back("name");
    if (sources.count(Source::subtitle)) placed.emplace_back("subtitle");
    if (sources.count(Source::keywords)) placed.emplace_back("keyword field");
    // The description is mentioned only when the phrase is in none of the three stronger places.
    // Name and subtitle together read "In your name and subtitle".
    if (!placed.empty()) {
        parts.push_back("In your " + detail::join(placed, " and "));
    } else if (sources.count(Source::description)) {
        parts.emplace_back("In your description");
    }
    // The stored position counts from 0, so 2 is shown as #3. Without a prefix the phrase itself
    // stands in the quotes.
    if (hintPosition) {
        parts.push_back("Apple suggests it (#" + std::to_string(*hintPosition + 1) + " for \u201C" +
                        hintPrefix.value_or(phrase) + "\u201D)");
    }
    if (sources.count(Source::rivals)) parts.emplace_back("Shared by several top apps");
    if (sources.count(Source::ai)) parts.emplace_back("AI idea Apple confirms");
    if (rank) parts.push_back("You rank #" + std::to_string(*rank));
    return detail::join(parts, " \u00B7 ");
}

// ---- Listing text -----------------------------------------------------------------

bool ListingText::english() const {
    // Looks at the first two characters only, so "en-GB" and "EN" both count, and an empty locale
    // does not.
    return locale.size() >= 2 && (locale[0] == 'e' || locale[0] == 'E') &&
           (locale[1] == 'n' || locale[1] == 'N');
}

// ---- Orders -------------------------------------------------------------------------

bool sameText(std::string_view a, std::string_view b) {
    return detail::nfc(a) == detail::nfc(b);
}

bool textLess(std::string_view a, std::string_view b) {
    // UTF-8 byte order is scalar-value order.
    return detail::nfc(a) < detail::nfc(b);
}

// Highest score first, then the NFC phrase in ascending order; candidates equal in both keep their
// input order. Scores and normalized phrases are worked out once up front, not again in each
// comparison.
void sortCandidates(std::vector<Candidate>& candidates) {
    std::vector<std::pair<double, std::string>> keys;
    std::vector<std::size_t> order(candidates.size());
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        keys.emplace_back(candidates[i].score(), detail::nfc(candidates[i].phrase));
        order[i] = i;
    }
    // Sorts indexes and leaves the candidates in place, because keys[i] belongs to candidates[i];
    // moving the candidates during the sort would break that pairing.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
        if (keys[x].first != keys[y].first) return keys[x].first > keys[y].first;
        return keys[x].second < keys[y].second;
    });
    std::vector<Candidate> sorted;
    sorted.reserve(candidates.size());
    for (std::size_t i : order) sorted.push_back(std::move(candidates[i]));
    candidates = std::move(sorted);
}

// Unlike sortCandidates, equal scores are not settled by phrase: they keep the order the caller
// gave.
void sortSeeds(std::vector<Candidate>& candidates) {
    std::vector<double> scores;
    for (const auto& c : candidates) scores.push_back(c.score());
    std::vector<std::size_t> order(candidates.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t x, std::size_t y) { return scores[x] > scores[y]; });
    std::vector<Candidate> sorted;
    sorted.reserve(candidates.size());
    for (std::size_t i : order) sorted.push_back(std::move(candidates[i]));
    candidates = std::move(sorted);
}

namespace {

// Largest value first, ties by NFC key: {a: 2, b: 2, c: 5} comes out as c, a, b. The keys are
// normalized once into a list parallel to the entries, so again only indexes are sorted.
template <class Value>
std::vector<std::pair<std::string, Value>> byValue(const std::map<std::string, Value>& table) {
    std::vector<std::pair<std::string, Value>> entries(table.begin(), table.end());
    std::vector<std::string> keys;
    for (const auto& entry : entries) keys.push_back(detail::nfc(entry.first));
    std::vector<std::size_t> order(entries.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
        if (entries[x].second != entries[y].second) return entries[x].second > entries[y].second;
        return keys[x] < keys[y];
    });
    std::vector<std::pair<std::string, Value>> sorted;
    for (std::size_t i : order) sorted.push_back(entries[i]);
    return sorted;
}

}  // namespace

std::vector<std::pair<std::string, int>> byCount(const std::map<std::string, int>& table) {
    return byValue(table);
}

std::vector<std::pair<std::string, double>> byWeight(const std::map<std::string, double>& table) {
    return byValue(table);
}

}  // namespace stillbrook::Starter

std::size_t std::hash<stillbrook::Starter::Candidate>::operator()(
    const stillbrook::Starter::Candidate& c) const noexcept {
    using namespace stillbrook::Starter;
    // Normalized because equality compares the phrase after NFC; hashing the raw bytes would give
    // equal candidates different hashes.
    std::size_t seed = std::hash<std::string>{}(detail::nfc(c.phrase));
    // Adding 1 mixes in a nonzero number even for the enumerator whose value is 0.
    for (Source s : c.sources) combine(seed, std::size_t(s) + 1);
    // -0.0 and 0.0 compare equal, so both are hashed as 0.0.
    combine(seed, std::hash<double>{}(c.relevance == 0.0 ? 0.0 : c.relevance));
    // Presence is mixed in before the value, so an absent position and position 0 feed different
    // input to the hash.
    combine(seed, c.hintPosition.has_value());
    if (c.hintPosition) combine(seed, std::hash<int>{}(*c.hintPosition));
    combine(seed, c.hintPrefix.has_value());
    if (c.hintPrefix) combine(seed, std::hash<std::string>{}(detail::nfc(*c.hintPrefix)));
    combine(seed, c.rank.has_value());
    if (c.rank) combine(seed, std::hash<int>{}(*c.rank));
    combine(seed, c.searched);
    return seed;
}

std::size_t std::hash<stillbrook::Starter::ListingText>::operator()(
    const stillbrook::Starter::ListingText& l) const noexcept {
    // Texts here are hashed byte for byte, without the NFC step used for candidates.
    std::size_t seed = std::hash<std::string>{}(l.name);
    auto text = [&](const std::optional<std::string>& t) {
        // The flag keeps an absent field apart from one that is present but empty.
        stillbrook::Starter::combine(seed, t.has_value());
        if (t) stillbrook::Starter::combine(seed, std::hash<std::string>{}(*t));
    };
    text(l.subtitle);
    text(l.keywords);
    text(l.description);
    stillbrook::Starter::combine(seed, std::hash<std::string>{}(l.locale));
    return seed;
}
