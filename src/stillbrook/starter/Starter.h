#pragma once
// The starter engine: the first search phrases of a newly added app, mined
// from its listing and widened by what the store offers. Everything here is
// pure and deterministic (no network, database, clock or AI), safe to call
// from any thread. Lengths are user-perceived characters; tie-breaks on text
// compare the Unicode scalars of the NFC form, without locale rules.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "stillbrook/model/StoreApp.h"

namespace stillbrook::Starter {

inline constexpr int suggestedCount = 12;  // phrases the suggested set receives at most
inline constexpr int firstWave = 8;        // stored suggestions a first run checks first
inline constexpr int hintBudget = 60;      // search-hint requests one run may make
inline constexpr int rankProbes = 15;      // ranked searches for the app's own rank

// ---- Sources -----------------------------------------------------------------

enum class Source { name, subtitle, keywords, description, hints, rivals, ai };

std::string_view toRaw(Source source);
// Exact, case-sensitive raw value only.
std::optional<Source> fromRaw(std::string_view raw);
nlohmann::json toJson(Source source);
// Throws nlohmann::json::type_error / out_of_range for anything but a raw value.
Source sourceFromJson(const nlohmann::json& json);
// Sources order by their raw text, not by declaration ("ai" first, "subtitle" last).
bool operator<(Source a, Source b);
inline bool operator>(Source a, Source b) {
    return b < a;
}
inline bool operator<=(Source a, Source b) {
    return !(b < a);
}
inline bool operator>=(Source a, Source b) {
    return !(a < b);
}

using Sources = std::set<Source>;

// ---- Candidate -----------------------------------------------------------------

struct Candidate {
    std::string phrase;
    Sources sources;
    double relevance = 0.0;
    std::optional<int> hintPosition{};
    std::optional<std::string> hintPrefix{};
    std::optional<int> rank{};
    bool searched = false;

    // Texts compare under canonical equivalence.
    bool operator==(const Candidate& other) const;

    int words() const;
    double demandSignal() const;
    double rankSignal() const;
    double score() const;
    // The reason line shown with a suggested keyword (may be empty).
    std::string why() const;
};

// ---- Listing text --------------------------------------------------------------

struct ListingText {
    std::string name;
    std::optional<std::string> subtitle;
    std::optional<std::string> keywords;
    std::optional<std::string> description;
    std::string locale;

    bool operator==(const ListingText&) const = default;
    bool english() const;
};

// ---- Orders --------------------------------------------------------------------

// Text equality under canonical equivalence.
bool sameText(std::string_view a, std::string_view b);
// Plain text order: NFC form, by Unicode scalar value, case-sensitive.
bool textLess(std::string_view a, std::string_view b);
// Candidate order: higher score first, equal scores by phrase. Stable.
void sortCandidates(std::vector<Candidate>& candidates);
// Seed order: higher score first, equal scores keep their order. Stable.
void sortSeeds(std::vector<Candidate>& candidates);
// Count order: higher count first, then text.
std::vector<std::pair<std::string, int>> byCount(const std::map<std::string, int>& table);
// Weight order: higher weight first, then text.
std::vector<std::pair<std::string, double>> byWeight(const std::map<std::string, double>& table);

// ---- Word tables ---------------------------------------------------------------

using WordTable = std::unordered_set<std::string>;

const WordTable& englishStop();      // 183 stop words of every listing
const WordTable& junk();             // 49 words of legal text, billing and store chrome
const WordTable& modifiers();        // 34 utility words
const WordTable& suggestionNoise();  // 13 words that make a suggestion worthless

// The stop words of a listing's language: the English ones, plus the
// language's function words when it is not English.
class StopWords {
public:
    StopWords() = default;
    explicit StopWords(std::string language) : language_(std::move(language)) {}
    bool contains(std::string_view word) const;
    const std::string& language() const { return language_; }
    bool operator==(const StopWords&) const = default;

private:
    std::string language_ = "en";
};

StopWords stopwords(std::string_view locale);

// The non-empty trimmed pieces between separators; no phrase crosses one.
std::vector<std::string> segments(std::string_view text);

struct Brand {
    std::set<std::string> words;  // English stems
    std::string phrase;
    std::string tail;
};
Brand brand(std::string_view name, const std::optional<std::string>& subtitle);

// ---- Profile -------------------------------------------------------------------

struct Profile {
    std::set<std::string> brandWords;
    std::string brandPhrase;
    std::set<std::string> strong;
    std::map<std::string, int> description;
    StopWords stop;
    bool english = false;
    std::string nameTail;
    std::set<std::string> strongPhrases;

    std::string stem(std::string_view word) const;
    bool isBrand(std::string_view word) const;
    bool has(std::string_view word) const;
    std::vector<std::string> contentWords(std::string_view text) const;
};

Profile profile(const ListingText& listing);

// ---- Mining --------------------------------------------------------------------

std::vector<std::string> ngrams(std::string_view segment, const Profile& profile);
bool acceptable(std::string_view phrase, const Profile& profile,
                const std::set<std::string>& competitorBrands);
double relevance(std::string_view phrase, const Profile& profile, const std::optional<std::string>& subtitle);
std::vector<Candidate> extract(const ListingText& listing);
std::string dedupeKey(std::string_view phrase, bool english, const StopWords& stop);
std::vector<Candidate> dedupe(const std::vector<Candidate>& candidates, bool english, const StopWords& stop);

// ---- Outside suggestions and rivals --------------------------------------------

bool keepSuggestion(std::string_view phrase, const Profile& profile,
                    const std::set<std::string>& competitorBrands);
std::vector<std::string> hintSeeds(const std::vector<Candidate>& candidates, const Profile& profile,
                                   int limit);
std::vector<Candidate> absorb(const std::vector<std::string>& hints, const std::string& prefix,
                              const std::vector<Candidate>& candidates, const Profile& profile,
                              const std::set<std::string>& competitorBrands,
                              const std::optional<std::string>& subtitle);
std::set<std::string> competitorBrands(const std::vector<StoreApp>& rivals, const Profile& profile);
std::vector<std::string> rivalPhrases(const std::vector<StoreApp>& rivals, const Profile& profile,
                                      int minApps);

// ---- Picking -------------------------------------------------------------------

std::vector<Candidate> pick(const std::vector<Candidate>& candidates, int count,
                            const std::vector<std::string>& existing, bool english, const StopWords& stop,
                            double minScore, int maxSingleWords);

// The items market by market in the order of `markets`; within a market, and
// for markets not listed (last), input order.
template <class Item, class Code>
std::vector<Item> marketFirst(std::vector<Item> items, const std::vector<std::string>& markets,
                              Code storefront) {
    auto position = [&](const Item& item) {
        std::string code = storefront(item);
        for (std::size_t i = 0; i < markets.size(); ++i)
            if (markets[i] == code) return i;
        return markets.size();
    };
    std::vector<std::pair<std::size_t, std::size_t>> keys;
    keys.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) keys.emplace_back(position(items[i]), i);
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Item> out;
    out.reserve(items.size());
    for (const auto& [pos, index] : keys) out.push_back(std::move(items[index]));
    return out;
}

}  // namespace stillbrook::Starter

template <>
struct std::hash<stillbrook::Starter::Candidate> {
    std::size_t operator()(const stillbrook::Starter::Candidate& candidate) const noexcept;
};
template <>
struct std::hash<stillbrook::Starter::ListingText> {
    std::size_t operator()(const stillbrook::Starter::ListingText& listing) const noexcept;
};
