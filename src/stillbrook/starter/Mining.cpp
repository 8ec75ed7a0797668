// Candidate phrases from the listing's own text, the base filter, relevance
// and the de-duplication that every later step uses.
#include <algorithm>

#include "stillbrook/model/TextTools.h"
#include "stillbrook/starter/Starter.h"
#include "stillbrook/starter/private/Text.h"

namespace stillbrook::Starter {

namespace {

// Limits count characters through detail::chars, not bytes. The two maxima here and minPhraseChars
// are inclusive, while longWordChars is not: a word of 24 characters passes and one of 25 is
// barred.
constexpr std::int64_t cjkMaxChars = 12;
constexpr std::int64_t longWordChars = 25;
constexpr std::int64_t minPhraseChars = 3;
constexpr std::int64_t maxPhraseChars = 40;

bool isJunk(const std::string& word) {
    return junk().count(word) > 0;
}

// Keeps the first-seen order of phrases and the union of their sources.
class PhraseList {
public:
    void add(const std::string& phrase, Source source) {
        // emplace leaves an existing entry alone, so a repeated phrase resolves to its old slot.
        // For a new phrase the stored index is the size before the push, so the push has to follow
        // at once for the next line to hit the right entry.
        auto [it, fresh] = index_.emplace(phrase, order_.size());
        if (fresh) order_.push_back({phrase, {}});
        order_[it->second].second.insert(source);
    }
    const std::vector<std::pair<std::string, Sources>>& entries() const { return order_; }

private:
    std::map<std::string, std::size_t> index_;
    std::vector<std::pair<std::string, Sources>> order_;
};

}  // namespace

// Returns runs of one to three adjacent words, all single words first, then pairs, then triples. A
// barred word spoils every run that contains it, a stop word only those it starts or ends. If "of"
// is a stop word, "plan of day" gives "plan", "day" and "plan of day", but neither "plan of" nor
// "of day".
std::vector<std::string> ngrams(std::string_view segment, const Profile& profile) {
    auto words = TextTools::words(segment);
    // A segment that comes back as one CJK word can't be cut into runs, so it is taken whole or
    // not at all. This path skips the stop, junk and minimum length tests; extract() still puts
    // the result through acceptable().
    if (words.size() == 1 && TextTools::isCJK(words[0])) {
        if (detail::chars(words[0]) <= cjkMaxChars && !profile.isBrand(words[0])) return words;
        return {};
    }
    std::vector<bool> barred(words.size());
    std::vector<bool> stop(words.size());
    std::vector<std::int64_t> length(words.size());
    for (std::size_t i = 0; i < words.size(); ++i) {
        length[i] = detail::chars(words[i]);
        stop[i] = profile.stop.contains(words[i]);
        barred[i] = profile.isBrand(words[i]) || isJunk(words[i]) || detail::numericOnly(words[i]) ||
                    length[i] >= longWordChars;
    }
    std::vector<std::string> out;
    for (std::size_t n = 1; n <= 3 && n <= words.size(); ++n) {
        for (std::size_t start = 0; start + n <= words.size(); ++start) {
            std::size_t last = start + n - 1;
            if (stop[start] || stop[last]) continue;
            if (std::any_of(barred.begin() + long(start), barred.begin() + long(last + 1),
                            [](bool b) { return b; }))
                continue;
            // The minimum applies to single words only, so a two-letter word can still be part of
            // a longer phrase.
            if (n == 1 && length[start] < minPhraseChars) continue;
            out.push_back(detail::join(
                std::vector<std::string>(words.begin() + long(start), words.begin() + long(last + 1))));
        }
    }
    return out;
}

bool acceptable(std::string_view phrase, const Profile& profile,
                const std::set<std::string>& competitorBrands) {
    std::string n = TextTools::norm(phrase);
    std::int64_t length = detail::chars(n);
    if (length < minPhraseChars || length > maxPhraseChars) return false;
    // The per-word brand test below isn't enough for this: brand() leaves out words of the name
    // that the tail or subtitle also uses, so the full brand phrase could pass it.
    if (!profile.brandPhrase.empty() && n == profile.brandPhrase) return false;
    auto words = TextTools::words(n);
    if (words.empty()) return false;
    // CJK text is exempt from the three-word cap; the character limits above still bound it.
    if (words.size() > 3 && !TextTools::isCJK(n)) return false;
    for (const auto& w : words)
        if (profile.isBrand(w) || isJunk(w) || competitorBrands.count(w)) return false;
    // Catches competitor names of several words, which the word-by-word lookup can't match.
    if (competitorBrands.count(n)) return false;
    return !profile.contentWords(n).empty();
}

// Averages a weight over the content words, so one unsupported word pulls the phrase down. A
// strong word counts 1.0 however often the description uses it; others are graded by their count
// there. One strong word plus one described once gives (1.0 + 0.35) / 2 = 0.675.
double relevance(std::string_view phrase, const Profile& profile,
                 const std::optional<std::string>& subtitle) {
    auto content = profile.contentWords(phrase);
    if (content.empty()) return 0.0;
    double sum = 0.0;
    for (const auto& w : content) {
        std::string s = profile.stem(w);
        auto counted = profile.description.find(s);
        int count = counted == profile.description.end() ? 0 : counted->second;
        if (profile.strong.count(s))
            sum += 1.0;
        else if (count >= 3)
            sum += 0.7;
        else if (count == 2)
            sum += 0.55;
        else if (count == 1)
            sum += 0.35;
    }
    double r = sum / double(content.size());
    // Phrases standing verbatim in the name tail or subtitle gain 0.1, but only with two or more
    // content words. The cap below matters here: two strong words would otherwise reach 1.1.
    if (content.size() >= 2) {
        std::string home = TextTools::norm(profile.nameTail + " | " + subtitle.value_or(""));
        if (home.find(TextTools::norm(phrase)) != std::string::npos) r += 0.1;
    }
    return std::min(r, 1.0);
}

std::vector<Candidate> extract(const ListingText& listing) {
    Profile p = profile(listing);
    PhraseList phrases;
    auto addAll = [&](std::string_view text, Source source) {
        for (const auto& segment : segments(text))
            for (const auto& phrase : ngrams(segment, p)) phrases.add(phrase, source);
    };
    // The order of these passes decides the order of the result, because PhraseList keeps the
    // position of the first sighting: name, subtitle, keywords, then description.
    addAll(p.nameTail, Source::name);
    addAll(listing.subtitle.value_or(""), Source::subtitle);
    for (const auto& term : TextTools::keywordField(listing.keywords)) {
        std::string k = TextTools::norm(term);
        auto words = TextTools::words(k);
        // A keyword term of up to three words is kept as written even where ngrams() would refuse
        // it, for example when it begins with a stop word. Brand and junk words still rule it out,
        // as does being a lone stop word.
        bool whole = !words.empty() && words.size() <= 3 &&
                     std::none_of(words.begin(), words.end(),
                                  [&](const std::string& w) { return p.isBrand(w) || isJunk(w); }) &&
                     !(words.size() == 1 && p.stop.contains(k));
        if (whole) phrases.add(detail::join(words), Source::keywords);
        for (const auto& segment : segments(term))
            for (const auto& phrase : ngrams(segment, p))
                if (phrase != k) phrases.add(phrase, Source::keywords);
    }
    // Description phrases are counted before they are added, since a single mention in running
    // text isn't enough. One word needs three occurrences, a longer phrase two.
    std::map<std::string, int> counts;
    std::string description = detail::prefixChars(listing.description.value_or(""), detail::descriptionChars);
    for (const auto& segment : segments(description))
        for (const auto& phrase : ngrams(segment, p)) ++counts[phrase];
    for (const auto& [phrase, count] : byCount(counts)) {
        std::size_t words = TextTools::words(phrase).size();
        if ((words == 1 && count >= 3) || (words >= 2 && count >= 2))
            phrases.add(phrase, Source::description);
    }

    std::vector<Candidate> out;
    for (const auto& [phrase, sources] : phrases.entries()) {
        if (!acceptable(phrase, p, {})) continue;
        out.push_back(Candidate{phrase, sources, relevance(phrase, p, listing.subtitle)});
    }
    return out;
}

// Builds a key that ignores word order, stop words and noise words. If "for" is a stop word and
// "habits" stems to "habit", then "tracker for habits" and "habit tracker" share a key.
std::string dedupeKey(std::string_view phrase, bool english, const StopWords& stop) {
    auto words = TextTools::words(phrase);
    std::vector<std::string> kept;
    for (const auto& w : words)
        if (!stop.contains(w) && !suggestionNoise().count(w)) kept.push_back(TextTools::stem(w, english));
    // When every word was dropped, the unstemmed words form the key; otherwise all such phrases
    // would share an empty key and merge.
    if (kept.empty()) kept = words;
    std::vector<std::pair<std::string, std::string>> keyed;
    // std::move is only a cast here. The string is taken inside emplace_back, after nfc(w) has
    // been evaluated, so the argument order doesn't matter.
    for (auto& w : kept) keyed.emplace_back(detail::nfc(w), std::move(w));
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> sorted;
    for (auto& [key, w] : keyed) sorted.push_back(std::move(w));
    return detail::join(sorted);
}

// The first candidate with a key fixes the position in the output; later ones are folded into it
// field by field and add no entry.
std::vector<Candidate> dedupe(const std::vector<Candidate>& candidates, bool english, const StopWords& stop) {
    std::map<std::string, std::size_t> index;
    std::vector<Candidate> out;
    for (const auto& n : candidates) {
        auto [it, fresh] = index.emplace(dedupeKey(n.phrase, english, stop), out.size());
        if (fresh) {
            out.push_back(n);
            continue;
        }
        Candidate& e = out[it->second];
        // Must run before the hint merge below, because it asks whether the entry had a hint
        // position of its own. A hinted duplicate replaces the wording of an unhinted entry, or of
        // a hinted one when it is shorter.
        if (n.hintPosition && (!e.hintPosition || detail::chars(n.phrase) < detail::chars(e.phrase)))
            e.phrase = n.phrase;
        e.sources.insert(n.sources.begin(), n.sources.end());
        e.relevance = std::max(e.relevance, n.relevance);
        // The lowest hint position wins and brings its prefix along, so the two fields keep
        // describing the same hint.
        if (n.hintPosition && *n.hintPosition < e.hintPosition.value_or(detail::noHint)) {
            e.hintPosition = n.hintPosition;
            e.hintPrefix = n.hintPrefix;
        }
        // Rank is merged only from searched duplicates. Ranks 12 and 7 give 7; a duplicate
        // searched without a rank leaves the existing rank in place.
        if (n.searched) {
            e.searched = true;
            if (e.rank && n.rank)
                e.rank = std::min(*e.rank, *n.rank);
            else if (!e.rank)
                e.rank = n.rank;
        }
    }
    return out;
}

}  // namespace stillbrook::Starter
