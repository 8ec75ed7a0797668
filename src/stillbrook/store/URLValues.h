#pragma once
// Safe pieces for building store addresses from outside values (storefront
// codes from users, imports and AI answers; ids, languages, package names).
// A value must never change what an address asks for.
#include <string>
#include <string_view>

namespace stillbrook::URLValues {

// A storefront or country code for an address: normalised like
// Markets::normalize, then exactly two ASCII letters a-z. Anything else
// throws a stillbrook::Error with one plain sentence, failing that one call.
std::string country(std::string_view code);

// Any other value made safe for a path segment or query value: every byte
// outside A-Z, a-z, 0-9, "-", ".", "_" and "~" becomes %XX (upper-case hex).
std::string encode(std::string_view value);

}  // namespace stillbrook::URLValues
