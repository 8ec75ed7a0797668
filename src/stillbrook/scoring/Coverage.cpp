/*
 * Measures how well listings hold a search phrase and where a keyword field spends characters
 * without gain. phrase asks StorefrontIndexMap which locales a storefront reads, then looks for
 * one locale that holds the whole phrase, or else the one that comes closest. waste works on a
 * single listing and adds findings check by check, leaning on Brands for other apps' names.
 * Neither keeps state between calls. The JSON readers refuse a malformed record as a whole.
 */
#include "stillbrook/scoring/Coverage.h"

#include <algorithm>
#include <set>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "stillbrook/audit/ListingFields.h"
#include "stillbrook/markets/StorefrontIndex.h"
#include "stillbrook/model/Listing.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/scoring/Brands.h"
#include "stillbrook/scoring/private/Chars.h"
#include "stillbrook/scoring/private/Hash.h"
#include "stillbrook/scoring/private/JsonInt.h"

namespace stillbrook::Coverage {

namespace {

using nlohmann::json;

// Appends without clearing, and may leave some entries behind on failure. The callers pass a fresh
// object and drop it when this returns false.
bool readTexts(const json& j, const char* key, std::vector<std::string>& out) {
    auto it = j.find(key);
    if (it == j.end() || !it->is_array()) return false;
    for (const auto& e : *it) {
        if (!e.is_string()) return false;
        out.push_back(e.get<std::string>());
    }
    return true;
}

bool readText(const json& j, const char* key, std::string& out) {
    auto it = j.find(key);
    if (it == j.end() || !it->is_string()) return false;
    out = it->get<std::string>();
    return true;
}

// Fillers are left out, so a missing "the" or the like does not make a phrase count as incomplete.
std::vector<std::string> countedWords(std::string_view phrase) {
    std::vector<std::string> out;
    for (auto& w : TextTools::words(phrase)) {
        if (!TextTools::fillers().contains(w)) out.push_back(std::move(w));
    }
    return out;
}

std::vector<std::string> keywordWords(const std::optional<std::string>& field) {
    std::vector<std::string> out;
    for (const auto& term : TextTools::keywordField(field)) {
        for (auto& w : TextTools::words(term)) out.push_back(std::move(w));
    }
    return out;
}

}  // namespace

json PhraseCoverage::toJson() const {
    json j{{"storefront", storefront},
           {"phrase", phrase},
           {"fields", fields},
           {"missing", missing},
           {"readLocales", readLocales}};
    // The key is left out when no locale holds the phrase whole; fromJson takes a missing key and
    // null alike.
    if (wholeIn) j["wholeIn"] = *wholeIn;
    return j;
}

std::optional<PhraseCoverage> PhraseCoverage::fromJson(const json& j) {
    if (!j.is_object()) return std::nullopt;
    PhraseCoverage out;
    if (!readText(j, "storefront", out.storefront) || !readText(j, "phrase", out.phrase) ||
        !readTexts(j, "missing", out.missing) || !readTexts(j, "readLocales", out.readLocales)) {
        return std::nullopt;
    }
    auto f = j.find("fields");
    if (f == j.end() || !f->is_object()) return std::nullopt;
    for (auto it = f->begin(); it != f->end(); ++it) {
        if (!it.value().is_string()) return std::nullopt;
        out.fields[it.key()] = it.value().get<std::string>();
    }
    if (auto w = j.find("wholeIn"); w != j.end() && !w->is_null()) {
        if (!w->is_string()) return std::nullopt;
        out.wholeIn = w->get<std::string>();
    }
    return out;
}

json Waste::toJson() const {
    return json{{"locale", locale}, {"kind", kind}, {"detail", detail}, {"chars", chars}};
}

std::optional<Waste> Waste::fromJson(const json& j) {
    if (!j.is_object()) return std::nullopt;
    Waste out;
    if (!readText(j, "locale", out.locale) || !readText(j, "kind", out.kind) ||
        !readText(j, "detail", out.detail)) {
        return std::nullopt;
    }
    auto c = j.find("chars");
    if (c == j.end()) return std::nullopt;
    const auto chars = scoring_detail::integerOf(*c);
    // A value that does not read as an integer refuses the record; otherwise chars would stay at 0
    // and look like a real finding.
    if (!chars) return std::nullopt;
    out.chars = *chars;
    return out;
}

PhraseCoverage phrase(std::string_view phrase, std::string_view storefront,
                      const std::map<std::string, Listing>& listings, std::string_view primaryLocale,
                      const std::vector<ProbeReading>& probes) {
    std::vector<std::string> appLocales;
    appLocales.reserve(listings.size());
    for (const auto& [locale, listing] : listings) appLocales.push_back(locale);

    PhraseCoverage out;
    out.storefront = std::string(storefront);
    out.phrase = std::string(phrase);
    for (const IndexClaim& claim : StorefrontIndexMap::reads(storefront, appLocales, primaryLocale, probes)) {
        // Only refuted claims are dropped. A claim of any other status still counts as read.
        if (claim.status != IndexClaim::Status::refuted) out.readLocales.push_back(claim.locale);
    }
    const std::vector<std::string> counted = countedWords(phrase);

    bool found = false;
    std::map<std::string, std::string> bestFields;
    std::vector<std::string> bestMissing;
    for (const std::string& locale : out.readLocales) {
        auto it = listings.find(locale);
        // A read locale without a listing is skipped here but stays in readLocales.
        if (it == listings.end()) continue;
        const Listing& listing = it->second;
        const bool english = listing.locale.starts_with("en");
        const auto nameWords = TextTools::words(listing.name.value_or(""));
        const auto subtitleWords = TextTools::words(listing.subtitle.value_or(""));
        const auto fieldWords = keywordWords(listing.keywords);
        std::map<std::string, std::string> fields;
        std::vector<std::string> missing;
        for (const std::string& word : counted) {
            // The order decides the credit: a word in both name and keyword field is reported
            // under "name". The three fields may share the words of a phrase, but words from two
            // locales are not combined.
            if (TextTools::has(nameWords, word, english)) {
                fields.emplace(word, "name");
            } else if (TextTools::has(subtitleWords, word, english)) {
                fields.emplace(word, "subtitle");
            } else if (TextTools::has(fieldWords, word, english)) {
                fields.emplace(word, "keywords");
            } else {
                missing.push_back(word);
            }
        }
        // The first complete locale in reading order wins and ends the search. A phrase of fillers
        // alone has nothing to miss, so it is whole in the first read locale that has a listing.
        if (missing.empty()) {
            out.wholeIn = locale;
            out.fields = std::move(fields);
            return out;
        }
        // Strictly fewer, so a tie keeps the earlier locale: with 2, 1 and 1 words missing, the
        // second is chosen. The flag is needed because bestMissing starts empty and nothing could
        // be smaller.
        if (!found || missing.size() < bestMissing.size()) {
            found = true;
            bestFields = std::move(fields);
            bestMissing = std::move(missing);
        }
    }
    if (found) {
        out.fields = std::move(bestFields);
        out.missing = std::move(bestMissing);
    } else {
        // No read locale has a listing, so all counted words are missing.
        out.missing = counted;
    }
    return out;
}

// One word can appear in several findings: "app" in both name and field is reported as repeated
// and again as ignored. The chars of all findings therefore do not add up to the characters that
// could be freed.
std::vector<Waste> waste(std::string_view locale, const Listing& listing,
                         const std::optional<std::string>& category,
                         const std::vector<std::string>& brandWords) {
    std::vector<Waste> out;
    const std::string loc(locale);
    auto add = [&](std::string kind, std::string detail, std::int64_t chars) {
        out.push_back(Waste{loc, std::move(kind), std::move(detail), chars});
    };
    // The extra one is for the comma that goes with the word, so "run" costs 4.
    auto wordCost = [](const std::string& w) {
        return static_cast<std::int64_t>(scoring_detail::charCount(w)) + 1;
    };

    const auto nameWords = TextTools::words(listing.name.value_or(""));
    const auto subtitleWords = TextTools::words(listing.subtitle.value_or(""));
    const auto fieldWords = keywordWords(listing.keywords);
    const bool english = locale.starts_with("en");

    // Words and stems compare by canonical equivalence (NFC).
    auto stemOf = [english](const std::string& w) {
        return scoring_detail::nfc(TextTools::stem(w, english));
    };
    // Holds stems, not words, so "habits" in the field is caught when the name has "habit".
    std::unordered_set<std::string> visible;
    for (const auto& w : nameWords) visible.insert(stemOf(w));
    for (const auto& w : subtitleWords) visible.insert(stemOf(w));

    // 1. Repeats of the visible words, of each other and of plurals.
    std::unordered_set<std::string> seen;
    for (const auto& w : fieldWords) {
        const std::string s = stemOf(w);
        if (visible.contains(s)) {
            add("Repeated from name or subtitle", w, wordCost(w));
            continue;
        }
        const bool isNew = seen.insert(s).second;
        if (!isNew) {
            // The kind depends on the later word alone. In "run,runs,run" the second entry differs
            // from its stem and is a plural, the third equals it and is a duplicate. In "runs,run"
            // the "run" is called a duplicate too.
            add(scoring_detail::nfc(w) == s ? "Duplicate in keyword field" : "Plural Apple already folds", w,
                wordCost(w));
        }
    }

    // 2. Words shown twice, in the name and in the subtitle.
    std::set<std::string> nameSet;
    for (const auto& w : nameWords) nameSet.insert(scoring_detail::nfc(w));
    // Compares whole words here, not stems. The set reports a shared word once and in sorted
    // order, whatever its place in the listing.
    std::set<std::string> both;
    for (const auto& w : subtitleWords) {
        std::string same = scoring_detail::nfc(w);
        if (nameSet.contains(same)) both.insert(std::move(same));
    }
    for (const auto& w : both) {
        if (!TextTools::isFiller(w, locale)) add("In both name and subtitle", w, wordCost(w));
    }

    // 3. Words the store ignores or adds by itself.
    for (const auto& w : fieldWords) {
        if (w == "app" || w == "apps" || w == "iphone" || w == "ios") {
            add("Word Apple ignores or adds anyway", w, wordCost(w));
        }
    }

    // 4. The category name is indexed already.
    if (category) {
        std::unordered_set<std::string> fieldSet;
        for (const auto& w : fieldWords) fieldSet.insert(scoring_detail::nfc(w));
        for (const auto& w : TextTools::words(*category)) {
            // The length limit passes over short words such as "and" in a category name.
            if (scoring_detail::charCount(w) >= 4 && fieldSet.contains(scoring_detail::nfc(w))) {
                add("Category name (already indexed)", w, wordCost(w));
            }
        }
    }

    // 5. A blank after a comma costs a character each time.
    const std::string field = listing.keywords.value_or("");
    std::int64_t spaces = 0;
    // Counts one blank per comma: "a, b,  c" gives 2, as the second blank after "b," is not
    // preceded by a comma.
    for (std::size_t at = field.find(", "); at != std::string::npos; at = field.find(", ", at + 2)) ++spaces;
    if (spaces >= 1) add("Spaces after commas", counted(spaces, "space"), spaces);

    // 6. Other apps' brands.
    ListingFields onlyField;
    onlyField.keywords = field;
    for (const auto& brand : brandWords) {
        if (!Brands::contains(onlyField, brand)) continue;
        const bool block = Brands::level(brand, onlyField) == "block";
        add(block ? "Another app's brand (rejection risk)"
                  : "Another app's brand, also an ordinary word (check it)",
            brand, wordCost(brand));
    }

    // 7. Room left in the field.
    if (listing.keywords) {
        const std::int64_t used = TextTools::limitCount(*listing.keywords);
        const std::int64_t left = 100 - used;
        if (left >= 9) add("Unused keyword characters", std::to_string(left) + " left", left);
    }
    return out;
}

}  // namespace stillbrook::Coverage

// Hashes the same members that the defaulted operator== compares, so equal values get equal
// hashes.
std::size_t std::hash<stillbrook::Coverage::PhraseCoverage>::operator()(
    const stillbrook::Coverage::PhraseCoverage& value) const noexcept {
    return stillbrook::scoring_detail::hashFields(value.storefront, value.phrase, value.wholeIn, value.fields,
                                                  value.missing, value.readLocales);
}

std::size_t std::hash<stillbrook::Coverage::Waste>::operator()(
    const stillbrook::Coverage::Waste& value) const noexcept {
    return stillbrook::scoring_detail::hashFields(value.locale, value.kind, value.detail, value.chars);
}
