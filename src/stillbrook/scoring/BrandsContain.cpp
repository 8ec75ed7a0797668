/*
 * Tells whether a listing carries a given brand. A one-word brand is looked up among the indexed
 * words; a longer one is tried field by field and at last across the keyword terms in sequence.
 */
#include "stillbrook/scoring/Brands.h"

#include <algorithm>
#include <string>
#include <vector>

#include "stillbrook/audit/ListingFields.h"
#include "stillbrook/model/TextTools.h"

namespace stillbrook::Brands {

namespace {

using Words = std::vector<std::string>;

bool inRow(const Words& words, const Words& run) {
    // std::search reports an empty run as found at the start, so it is refused first.
    if (run.empty() || run.size() > words.size()) return false;
    return std::search(words.begin(), words.end(), run.begin(), run.end()) != words.end();
}

bool holdsBrand(const Words& words, const Words& brand, const std::string& joined) {
    return std::find(words.begin(), words.end(), joined) != words.end() || inRow(words, brand);
}

}  // namespace

bool contains(const ListingFields& fields, std::string_view brand) {
    const Words ws = TextTools::words(brand);
    if (ws.empty()) return false;
    if (ws.size() == 1) {
        const Words indexed = fields.indexedWords();
        return std::find(indexed.begin(), indexed.end(), ws.front()) != indexed.end();
    }
    std::string joined;
    for (const auto& w : ws) joined += w;
    if (holdsBrand(TextTools::words(fields.name), ws, joined)) return true;
    if (holdsBrand(TextTools::words(fields.subtitle), ws, joined)) return true;
    // Collects the terms in field order: with the keywords "head,space" neither term holds "head
    // space", but the collected row does.
    Words all;
    for (const std::string& term : TextTools::keywordField(fields.keywords)) {
        Words termWords = TextTools::words(term);
        if (holdsBrand(termWords, ws, joined)) return true;
        all.insert(all.end(), termWords.begin(), termWords.end());
    }
    // The joined spelling needs no second try, as every term was already checked for it.
    return inRow(all, ws);
}

}  // namespace stillbrook::Brands
