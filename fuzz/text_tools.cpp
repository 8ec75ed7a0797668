// fuzz-areas: model
// The text tools on any text (store listings, keyword fields and AI answers
// reach them). Besides not crashing: norm is stable (norm of norm is norm, as
// stored phrases are compared by it), and a cleaned keyword field holds no
// empty term.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "stillbrook/model/TextTools.h"

namespace TextTools = stillbrook::TextTools;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);

    const std::string normed = TextTools::norm(text);
    if (TextTools::norm(normed) != normed) std::abort();

    const std::string cleaned = TextTools::cleanKeywordField(text);
    if (!cleaned.empty()) {
        std::size_t start = 0;
        for (;;) {
            std::size_t comma = cleaned.find(',', start);
            std::size_t end = comma == std::string::npos ? cleaned.size() : comma;
            if (end == start) std::abort();  // an empty term
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
    }

    // The rest only must not crash: split the input into a phrase and a
    // listing at the first line feed.
    std::size_t cut = text.find('\n');
    std::string_view phrase = text.substr(0, cut);
    std::string_view listing = cut == std::string_view::npos ? std::string_view() : text.substr(cut + 1);
    auto listingWords = TextTools::words(listing);
    TextTools::covers(listingWords, phrase, true);
    TextTools::covers(listingWords, phrase, false);
    TextTools::has(listingWords, phrase, true);
    TextTools::isRelevant(phrase, listing, phrase);
    TextTools::nameHasExact(listing, phrase);
    TextTools::matchKey(text);
    TextTools::matchKey(listing, std::string(phrase.substr(0, 16)));
    TextTools::fixDottedI(text);
    TextTools::keywordField(text);
    TextTools::isFiller(phrase, listing.substr(0, 16));
    TextTools::isCJK(text);
    TextTools::parseCount(text);
    TextTools::limitCount(text);
    TextTools::countsDiffer(text);
    for (const auto& word : TextTools::words(phrase)) TextTools::stem(word);
    return 0;
}
