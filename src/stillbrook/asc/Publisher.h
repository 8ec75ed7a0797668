#pragma once
// Writing a planned listing into App Store Connect. For now only the brand
// test that the listing analysis shares with the publish plan's checks.
#include <string_view>

#include "stillbrook/audit/ListingFields.h"

namespace stillbrook::Publisher {

// Whether the fields carry the brand: a one-word brand among the indexed words;
// a longer brand written together as one word or with its words in a row inside
// the name, the subtitle or one keyword-field term, or in a row across all
// keyword-field terms taken together. Exact word comparison; a brand without
// words never matches.
bool containsBrand(const ListingFields& fields, std::string_view brand);

}  // namespace stillbrook::Publisher
