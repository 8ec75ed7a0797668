// Steering and filtering the store's outside text: hint seeds, suggestions,
// rival brands and the phrases several rivals share; and the final pick.
#include <algorithm>

#include "stillbrook/model/TextTools.h"
#include "stillbrook/scoring/Brands.h"
#include "stillbrook/starter/Starter.h"
#include "stillbrook/starter/private/Text.h"

namespace stillbrook::Starter {

namespace {

constexpr int maxWordSeeds = 6;
constexpr std::int64_t minSeedChars = 4;
constexpr std::int64_t minBrandChars = 4;
// Caps only the counting in rivalPhrases; competitorBrands goes through the whole list it is
// given.
constexpr std::size_t maxRivals = 10;

using TextTools::contains;

// The head of a rival's name: before its first colon, bar or dash, else
// before its first " - ", else the whole name.
std::string rivalHead(std::string_view name) {
    std::vector<std::string> pieces;
    std::string current;
    std::size_t i = 0;
    auto flush = [&] {
        // Empty pieces are dropped, so a name with text on only one side of its separator yields
        // one piece and goes on, whole, to the " - " test below.
        if (!current.empty()) pieces.push_back(current);
        current.clear();
    };
    while (i < name.size()) {
        if (name[i] == ':' || name[i] == '|') {
            flush();
            // Both dashes take three bytes in UTF-8, hence the step of 3. Near the end of the name
            // compare looks at fewer bytes and simply does not match.
            ++i;
        } else if (name.compare(i, 3, "\u2013") == 0 || name.compare(i, 3, "\u2014") == 0) {
            flush();
            i += 3;
        } else {
            current += name[i++];
        }
    }
    flush();
    if (pieces.size() >= 2) return pieces[0];
    std::size_t at = name.find(" - ");
    return std::string(at == std::string_view::npos ? name : name.substr(0, at));
}

}  // namespace

bool keepSuggestion(std::string_view phrase, const Profile& profile,
                    const std::set<std::string>& competitorBrands) {
    // Checked on the phrase as it came, before normalizing. A hyphen or en dash counts only with
    // spaces around it, so "to-do list" passes, while an em dash is refused anywhere.
    for (std::string_view bad : {":", "|", " \u2013 ", " - ", "\u2014", "!"})
        if (contains(phrase, bad)) return false;
    std::string n = TextTools::norm(phrase);
    if (!acceptable(n, profile, competitorBrands)) return false;
    for (const auto& w : TextTools::words(n))
        if (suggestionNoise().count(w)) return false;
    auto content = profile.contentWords(n);
    if (content.empty()) return false;
    bool anyAnchored = false;
    // Each content word must be the profile's own or a modifier, as written or stemmed; in English
    // a modifier from outside the profile must also be a common word. At least one word must be
    // the profile's own, so a phrase made of modifiers alone is refused.
    for (const auto& w : content) {
        bool anchored = profile.has(w);
        anyAnchored = anyAnchored || anchored;
        if (!anchored && !modifiers().count(w) && !modifiers().count(TextTools::stem(w, profile.english)))
            return false;
        if (profile.english && !anchored && !Brands::isCommonWord(w)) return false;
    }
    return anyAnchored;
}

std::vector<std::string> hintSeeds(const std::vector<Candidate>& candidates, const Profile& profile,
                                   int limit) {
    std::map<std::string, double> weights;
    for (const auto& c : candidates)
        for (const auto& w : profile.contentWords(c.phrase)) {
            if (detail::chars(w) < minSeedChars || modifiers().count(w)) continue;
            double& weight = weights[w];  // starts at 0.0
            // A word takes the relevance of its best candidate, not a sum: seen at 0.3 and 0.7 it
            // weighs 0.7, so frequent words gain nothing by repetition.
            weight = std::max(weight, c.relevance);
        }
    std::map<std::string, double> strongWords;
    // The strong set is looked up by stem, but the seed keeps the word as it was written.
    for (const auto& [w, weight] : weights)
        if (profile.strong.count(TextTools::stem(w, profile.english))) strongWords[w] = weight;

    std::vector<std::string> seeds;
    // Keeps the first copy of a seed and ignores whatever comes after the limit, so the order of
    // the calls decides what gets in. A limit of 0 gives no seeds.
    auto add = [&](const std::string& seed) {
        if (int(seeds.size()) < limit && std::find(seeds.begin(), seeds.end(), seed) == seeds.end())
            seeds.push_back(seed);
    };
    int taken = 0;
    for (const auto& [w, weight] : byWeight(strongWords)) {
        if (taken++ == maxWordSeeds) break;
        add(w);
    }
    std::vector<Candidate> longer;
    for (const auto& c : candidates)
        if (c.words() >= 2) longer.push_back(c);
    // Phrases of two or more words take the places left after the single words, best score first.
    // With a limit of 6 and six strong words, no phrase gets in.
    sortSeeds(longer);
    for (const auto& c : longer) add(c.phrase);
    return seeds;
}

std::vector<Candidate> absorb(const std::vector<std::string>& hints, const std::string& prefix,
                              const std::vector<Candidate>& candidates, const Profile& profile,
                              const std::set<std::string>& competitorBrands,
                              const std::optional<std::string>& subtitle) {
    // Both lists run parallel to hints, so an index found in either is also the hint's position.
    std::vector<std::string> normal;
    std::vector<std::string> keys;
    for (const auto& hint : hints) {
        normal.push_back(TextTools::norm(hint));
        keys.push_back(dedupeKey(hint, profile.english, profile.stop));
    }
    std::vector<Candidate> all = candidates;
    for (auto& c : all) {
        std::string n = TextTools::norm(c.phrase);
        // An exact match of normalized text wins over a match by dedupe key. If neither is found,
        // i ends up equal to hints.size(), which the test below refuses.
        auto at = std::find(normal.begin(), normal.end(), n);
        std::size_t i = std::size_t(at - normal.begin());
        if (at == normal.end()) {
            std::string key = dedupeKey(c.phrase, profile.english, profile.stop);
            i = std::size_t(std::find(keys.begin(), keys.end(), key) - keys.begin());
        }
        // Only a better position replaces the held one: a candidate at 4 takes 2 but ignores 6.
        // The prefix changes along with it, because demandSignal and why read the two as a pair.
        if (i < hints.size() && int(i) < c.hintPosition.value_or(detail::noHint)) {
            c.hintPosition = int(i);
            c.hintPrefix = prefix;
        }
    }
    // A kept hint is added even when a candidate above already matched it, so the list can hold
    // repeats until the dedupe at the end.
    for (std::size_t i = 0; i < hints.size(); ++i) {
        if (!keepSuggestion(hints[i], profile, competitorBrands)) continue;
        all.push_back(
            Candidate{normal[i], {Source::hints}, relevance(normal[i], profile, subtitle), int(i), prefix});
    }
    return dedupe(all, profile.english, profile.stop);
}

std::set<std::string> competitorBrands(const std::vector<StoreApp>& rivals, const Profile& profile) {
    std::string ownTail = TextTools::norm(profile.nameTail);
    std::set<std::string> brands;
    for (const auto& rival : rivals) {
        const std::string& m = rival.name;
        bool separated = contains(m, ":") || contains(m, "|") || contains(m, "\u2013") ||
                         contains(m, "\u2014") || contains(m, " - ");
        // The head counts as a brand only if the name has a separator. Two or three words qualify,
        // a single word needs four characters and must not be a common word, and four or more
        // words are taken as a description.
        std::string h = TextTools::norm(rivalHead(m));
        auto words = TextTools::words(h);
        bool brandLike = words.size() == 2 || words.size() == 3 ||
                         (words.size() == 1 && detail::chars(words[0]) >= minBrandChars &&
                          !Brands::isCommonWord(words[0]));
        // The app's own strong phrases and name tail are left out; otherwise a rival using the
        // same words would turn them into forbidden brands.
        if (separated && brandLike && !profile.strongPhrases.count(h) && h != ownTail) brands.insert(h);
        for (const auto& text : Brands::fromAppName(m))
            for (const auto& w : TextTools::words(text)) {
                // Words on the hard list count whatever their length and however common. Even
                // these are skipped when their stem is in the app's strong words or description.
                bool candidate = Brands::hard().count(w) ||
                                 (detail::chars(w) >= minBrandChars && !Brands::isCommonWord(w));
                if (!candidate) continue;
                std::string s = TextTools::stem(w, profile.english);
                if (!profile.strong.count(s) && !profile.description.count(s)) brands.insert(w);
            }
    }
    return brands;
}

std::vector<std::string> rivalPhrases(const std::vector<StoreApp>& rivals, const Profile& profile,
                                      int minApps) {
    std::set<std::string> brands = competitorBrands(rivals, profile);
    // Carries only the stop words and the language, so the phrases cut from rival texts do not
    // depend on the app's own words. The real profile comes in later, through keepSuggestion.
    Profile neutral;
    neutral.stop = profile.stop;
    neutral.english = profile.english;
    std::map<std::string, int> counts;
    for (std::size_t i = 0; i < rivals.size() && i < maxRivals; ++i) {
        std::string text = rivals[i].name + " | " + rivals[i].subtitle.value_or("");
        // A set per app, so a phrase in both the name and the subtitle of one rival adds 1 to its
        // count, not 2.
        std::set<std::string> phrases;
        for (const auto& segment : segments(text))
            for (auto& phrase : ngrams(segment, neutral)) phrases.insert(std::move(phrase));
        for (const auto& phrase : phrases) ++counts[phrase];
    }
    std::map<std::string, int> kept;
    for (const auto& [phrase, count] : counts)
        if (count >= minApps && keepSuggestion(phrase, profile, brands)) kept[phrase] = count;
    std::vector<std::string> out;
    for (const auto& [phrase, count] : byCount(kept)) out.push_back(phrase);
    return out;
}

std::vector<Candidate> pick(const std::vector<Candidate>& candidates, int count,
                            const std::vector<std::string>& existing, bool english, const StopWords& stop,
                            double minScore, int maxSingleWords) {
    std::vector<Candidate> out;
    if (count < 1) return out;
    std::set<std::string> taken;
    // Phrases the caller already has take up their keys first, so a variant with the same key is
    // not picked again.
    for (const auto& phrase : existing) taken.insert(dedupeKey(phrase, english, stop));
    std::vector<Candidate> sorted = candidates;
    sortCandidates(sorted);
    int singles = 0;
    for (const auto& c : sorted) {
        bool single = c.words() == 1;
        // A single word needs a hint and a free place: with maxSingleWords 2 a third one is passed
        // over, while longer phrases further down can still be picked.
        if (single && (!c.hintPosition || singles >= maxSingleWords)) continue;
        if (c.score() < minScore) continue;
        // The key is taken last, after the other tests, so a candidate refused above does not
        // block a later one with the same key.
        if (!taken.insert(dedupeKey(c.phrase, english, stop)).second) continue;
        out.push_back(c);
        if (single) ++singles;
        if (int(out.size()) == count) break;
    }
    return out;
}

}  // namespace stillbrook::Starter
