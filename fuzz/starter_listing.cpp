// fuzz-areas: starter
// Mining a listing (store pages and rival listings are outside text): the
// bytes are cut at 0x1F into name, subtitle, keyword field, description,
// locale and hint lines. Besides not crashing: every mined candidate passes
// the base filter with a relevance between 0 and 1, and the folded hints keep
// one candidate per de-duplication key.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "stillbrook/scoring/Brands.h"
#include "stillbrook/starter/Starter.h"

using namespace stillbrook;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool dictionary = [] {
        Brands::useDictionary({"sleep", "sound", "rain", "calm", "habit", "tracker"});
        return true;
    }();
    (void)dictionary;
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        std::size_t cut = bytes.find('\x1f', start);
        fields.emplace_back(
            bytes.substr(start, cut == std::string_view::npos ? std::string_view::npos : cut - start));
        if (cut == std::string_view::npos) break;
        start = cut + 1;
    }
    fields.resize(std::max<std::size_t>(fields.size(), 6));
    Starter::ListingText listing{fields[0], fields[1], fields[2], fields[3], fields[4]};
    Starter::Profile profile = Starter::profile(listing);
    auto candidates = Starter::extract(listing);
    for (const auto& c : candidates) {
        if (!Starter::acceptable(c.phrase, profile, {})) std::abort();
        if (!(c.relevance >= 0.0 && c.relevance <= 1.0)) std::abort();
        (void)c.why();
    }
    std::vector<std::string> hints(fields.begin() + 5, fields.end());
    std::vector<StoreApp> rivals;
    for (const auto& hint : hints) rivals.push_back(StoreApp{.id = "1", .name = hint, .subtitle = fields[1]});
    auto brands = Starter::competitorBrands(rivals, profile);
    auto folded = Starter::absorb(hints, fields[5], candidates, profile, brands, listing.subtitle);
    std::set<std::string> keys;
    for (const auto& c : folded)
        if (!keys.insert(Starter::dedupeKey(c.phrase, profile.english, profile.stop)).second) std::abort();
    (void)Starter::rivalPhrases(rivals, profile, 2);
    (void)Starter::hintSeeds(folded, profile, 18);
    (void)Starter::pick(folded, Starter::suggestedCount, hints, profile.english, profile.stop, 0.12, 2);
    return 0;
}
