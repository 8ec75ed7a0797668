#include "stillbrook/scoring/Allocator.h"

#include <algorithm>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "stillbrook/markets/Markets.h"
#include "stillbrook/markets/StorefrontIndex.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/scoring/private/Chars.h"
#include "stillbrook/scoring/private/Hash.h"

namespace stillbrook::Allocator {

double Candidate::score() const {
    const double ease = std::max((100.0 - static_cast<double>(difficulty)) / 100.0, 0.05);
    const double factor = demand ? static_cast<double>(std::max<std::int64_t>(*demand, 1)) : 0.5;
    return ease * factor;
}

nlohmann::json Field::toJson() const {
    return nlohmann::json{{"locale", locale},
                          {"keywords", keywords},
                          {"phrases", phrases},
                          {"servedStorefronts", servedStorefronts},
                          {"notes", notes}};
}

std::optional<Field> Field::fromJson(const nlohmann::json& j) {
    if (!j.is_object()) return std::nullopt;
    Field out;
    for (auto [key, field] : {std::pair{"locale", &out.locale}, std::pair{"keywords", &out.keywords}}) {
        auto it = j.find(key);
        if (it == j.end() || !it->is_string()) return std::nullopt;
        *field = it->get<std::string>();
    }
    for (auto [key, list] :
         {std::pair{"phrases", &out.phrases}, std::pair{"servedStorefronts", &out.servedStorefronts},
          std::pair{"notes", &out.notes}}) {
        auto it = j.find(key);
        if (it == j.end() || !it->is_array()) return std::nullopt;
        for (const auto& e : *it) {
            if (!e.is_string()) return std::nullopt;
            list->push_back(e.get<std::string>());
        }
    }
    return out;
}

namespace {

bool listsLocale(std::string_view storefront, const std::string& locale) {
    const Storefront* s = Markets::find(storefront);
    return s && std::find(s->locales.begin(), s->locales.end(), locale) != s->locales.end();
}

// The working state of one allocation.
class Run {
public:
    Run(const std::map<std::string, Visible>& visible, const std::vector<Candidate>& candidates,
        std::int64_t limit)
        : visible_(visible), candidates_(candidates), limit_(limit) {}

    std::map<std::string, std::vector<std::string>> served;  // locale -> storefronts reading it
    std::unordered_map<std::string, std::unordered_set<std::string>> covered;  // storefront -> norm phrases
    std::map<std::string, std::vector<std::string>> placed;
    std::map<std::string, std::int64_t> used;
    std::map<std::string, std::int64_t> usedUnits;  // the same in UTF-16 code units
    std::map<std::string, std::vector<std::string>> notes;

    // Words of the visible name and subtitle plus the words placed so far.
    std::vector<std::string> indexedWords(const std::string& locale) const {
        std::vector<std::string> out;
        if (auto it = visible_.find(locale); it != visible_.end()) {
            out = TextTools::words(it->second.name);
            auto sub = TextTools::words(it->second.subtitle);
            out.insert(out.end(), sub.begin(), sub.end());
        }
        if (auto it = placed.find(locale); it != placed.end()) {
            out.insert(out.end(), it->second.begin(), it->second.end());
        }
        return out;
    }

    bool isCovered(const Candidate& c, const std::string& normed) const {
        auto it = covered.find(c.storefront);
        return it != covered.end() && it->second.contains(normed);
    }

    const std::vector<std::string>& servedBy(const std::string& locale) const {
        static const std::vector<std::string> none;
        auto it = served.find(locale);
        return it == served.end() ? none : it->second;
    }

    std::int64_t usedIn(const std::string& locale) const {
        auto it = used.find(locale);
        return it == used.end() ? 0 : it->second;
    }

    bool place(const Candidate& c, const std::string& normed, const std::string& locale) {
        const bool en = Locales::isEnglish(locale);
        const auto indexed = indexedWords(locale);
        std::vector<std::string> needed;
        for (auto& w : TextTools::words(c.phrase)) {
            if (TextTools::fillers().contains(w)) continue;
            if (TextTools::has(indexed, w, en)) continue;
            needed.push_back(std::move(w));
        }
        if (needed.empty()) {
            covered[c.storefront].insert(normed);
            return true;
        }
        auto& words = placed[locale];
        std::int64_t cost = 0;
        std::int64_t units = 0;
        for (const auto& w : needed) {
            cost += static_cast<std::int64_t>(scoring_detail::charCount(w)) + 1;
            units += scoring_detail::utf16Count(w) + 1;
        }
        if (words.empty()) {
            cost -= 1;
            units -= 1;
        }
        // The store also measures a field in UTF-16 units; a word outside the
        // Basic Multilingual Plane or with combining marks must not push the
        // field past the limit there either.
        if (usedIn(locale) + cost > limit_ || usedUnits[locale] + units > limit_) return false;
        words.insert(words.end(), needed.begin(), needed.end());
        used[locale] = usedIn(locale) + cost;
        usedUnits[locale] += units;
        for (const std::string& s : servedBy(locale)) {
            bool mark = s == c.storefront;
            for (std::size_t k = 0; !mark && k < candidates_.size(); ++k) {
                mark = candidates_[k].storefront == s && normOf(k) == normed;
            }
            if (mark) covered[s].insert(normed);
        }
        return true;
    }

    // Norm forms of the unsorted candidates, computed once.
    const std::string& normOf(std::size_t k) const {
        if (norms_.empty()) {
            norms_.reserve(candidates_.size());
            // NFC: phrases compare by canonical equivalence.
            for (const auto& c : candidates_)
                norms_.push_back(scoring_detail::nfc(TextTools::norm(c.phrase)));
        }
        return norms_[k];
    }

private:
    const std::map<std::string, Visible>& visible_;
    const std::vector<Candidate>& candidates_;
    std::int64_t limit_;
    mutable std::vector<std::string> norms_;
};

}  // namespace

std::map<std::string, Field> allocate(const std::vector<std::string>& markets,
                                      const std::vector<std::string>& locales,
                                      const std::string& primaryLocale,
                                      const std::map<std::string, Visible>& visible,
                                      const std::vector<Candidate>& candidates,
                                      const std::vector<ProbeReading>& probes, std::int64_t limit) {
    Run run(visible, candidates, limit);

    // 1. Who reads what.
    std::vector<std::pair<std::string, std::vector<std::string>>> reading;
    for (const std::string& m : markets) {
        std::vector<std::string> read;
        for (const IndexClaim& claim : StorefrontIndexMap::reads(m, locales, primaryLocale, probes)) {
            if (claim.status == IndexClaim::Status::refuted) continue;
            read.push_back(claim.locale);
            run.served[claim.locale].push_back(m);
        }
        reading.emplace_back(m, std::move(read));
    }

    // 2. Phrases the name and subtitle hold already.
    for (const auto& [m, read] : reading) {
        for (const std::string& l : read) {
            const auto indexed = run.indexedWords(l);
            for (std::size_t k = 0; k < candidates.size(); ++k) {
                const Candidate& c = candidates[k];
                if (c.storefront != m) continue;
                if (TextTools::covers(indexed, c.phrase, Locales::isEnglish(l)))
                    run.covered[m].insert(run.normOf(k));
            }
        }
    }

    // 3. Orders: candidates by score (stable), locales by how many storefronts read them.
    std::vector<std::size_t> ranked(candidates.size());
    for (std::size_t k = 0; k < ranked.size(); ++k) ranked[k] = k;
    std::vector<double> scores(candidates.size());
    for (std::size_t k = 0; k < candidates.size(); ++k) scores[k] = candidates[k].score();
    std::stable_sort(ranked.begin(), ranked.end(),
                     [&](std::size_t a, std::size_t b) { return scores[a] > scores[b]; });

    std::vector<std::string> order = locales;
    std::stable_sort(order.begin(), order.end(), [&](const std::string& a, const std::string& b) {
        const auto na = run.servedBy(a).size();
        const auto nb = run.servedBy(b).size();
        return na != nb ? na < nb : a < b;
    });

    // 4. First pass: storefronts that read a locale as their own language.
    for (const std::string& l : order) {
        const auto& servedHere = run.servedBy(l);
        std::vector<std::string> own;
        for (const std::string& s : servedHere) {
            if (listsLocale(s, l)) own.push_back(s);
        }
        if (own.empty()) continue;
        const std::int64_t budget = own.size() == servedHere.size()
                                        ? limit
                                        : static_cast<std::int64_t>(0.6 * static_cast<double>(limit));
        const bool en = Locales::isEnglish(l);
        for (std::size_t k : ranked) {
            const Candidate& c = candidates[k];
            if (std::find(own.begin(), own.end(), c.storefront) == own.end()) continue;
            if (c.isEnglish && *c.isEnglish != en) continue;
            if (run.isCovered(c, run.normOf(k))) continue;
            if (run.usedIn(l) >= budget) break;
            run.place(c, run.normOf(k), l);
        }
    }

    // 5. Second pass: any storefront that reads the locale, extra languages included.
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        const std::string& l = *it;
        const auto& servedHere = run.servedBy(l);
        for (std::size_t k : ranked) {
            const Candidate& c = candidates[k];
            if (std::find(servedHere.begin(), servedHere.end(), c.storefront) == servedHere.end()) continue;
            if (run.isCovered(c, run.normOf(k))) continue;
            if (run.place(c, run.normOf(k), l) && !listsLocale(c.storefront, l)) {
                std::string code = c.storefront;
                std::transform(code.begin(), code.end(), code.begin(),
                               [](unsigned char ch) { return static_cast<char>(std::toupper(ch)); });
                run.notes[l].push_back(fmt::format("{} for {} (reads {}, ranks deep)", c.phrase, code, l));
            }
        }
    }

    // 6. The fields.
    std::map<std::string, Field> out;
    for (const std::string& l : locales) {
        Field field;
        field.locale = l;
        if (auto p = run.placed.find(l); p != run.placed.end()) {
            field.keywords = fmt::format("{}", fmt::join(p->second, ","));
        }
        const auto& servedHere = run.servedBy(l);
        const auto indexed = run.indexedWords(l);
        const bool en = Locales::isEnglish(l);
        std::set<std::string> listed;
        for (std::size_t k : ranked) {
            const Candidate& c = candidates[k];
            if (std::find(servedHere.begin(), servedHere.end(), c.storefront) == servedHere.end()) continue;
            const std::string same = scoring_detail::nfc(c.phrase);
            if (listed.contains(same)) continue;
            if (!TextTools::covers(indexed, c.phrase, en)) continue;
            listed.insert(same);
            field.phrases.push_back(c.phrase);
        }
        field.servedStorefronts = servedHere;
        if (auto n = run.notes.find(l); n != run.notes.end()) field.notes = n->second;
        out.emplace(l, std::move(field));
    }
    return out;
}

}  // namespace stillbrook::Allocator

std::size_t std::hash<stillbrook::Allocator::Candidate>::operator()(
    const stillbrook::Allocator::Candidate& value) const noexcept {
    return stillbrook::scoring_detail::hashFields(value.phrase, value.storefront, value.demand,
                                                  value.difficulty, value.isEnglish);
}

std::size_t std::hash<stillbrook::Allocator::Field>::operator()(
    const stillbrook::Allocator::Field& value) const noexcept {
    return stillbrook::scoring_detail::hashFields(value.locale, value.keywords, value.phrases,
                                                  value.servedStorefronts, value.notes);
}
