#pragma once
// The 52 storefronts the system supports, App Store Connect locales with their
// display names, and the character limits of listing fields. Static data,
// built once and read-only afterwards; safe from any thread.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "stillbrook/markets/Storefront.h"

namespace stillbrook {

namespace Markets {

// Every storefront, in table order (United States first).
const std::vector<Storefront>& all();

// Lower-cased, trimmed of spaces and tabs at both ends, "uk" read as "gb".
// Any other value comes back as it is, whether the table holds it or not.
std::string normalize(std::string_view code);

// The code as user texts write it: ASCII letters in capitals ("us" -> "US").
std::string displayCode(std::string_view code);

// The storefront of normalize(code); absent when the table has none.
std::optional<Storefront> get(std::string_view code);

// Like get, without copying: a pointer into the table, or nullptr.
const Storefront* find(std::string_view code);

// Every storefront whose locales contain `locale` (exact, case-sensitive).
std::vector<Storefront> storefronts(std::string_view servedByLocale);

double sizeScore(const Storefront& storefront);

// The storefront's name ("Japan"), or displayCode(code) when the table has
// no storefront of that code.
std::string name(std::string_view code);

// The flag a text in that App Store Connect locale is shown with. A locale
// with a region ("fr-CA") shows its region's storefront; otherwise the
// storefront whose primary locale it is, else the first that serves it.
// Empty when no storefront fits.
std::string localeFlag(std::string_view locale);

}  // namespace Markets

namespace Locales {

// The 39 App Store Connect locale codes, in their fixed order.
const std::vector<std::string>& all();

inline constexpr int nameLimit = 30;
inline constexpr int subtitleLimit = 30;
inline constexpr int keywordsLimit = 100;
inline constexpr int promoLimit = 170;
inline constexpr int descriptionLimit = 4000;

// Display name of a locale ("pt-BR" -> "Portuguese (Brazil)"); a code the
// table does not hold comes back unchanged.
std::string languageName(std::string_view code);

// The code begins with "en" (case-sensitive).
bool isEnglish(std::string_view code);

// The Google Play form of an App Store Connect locale ("ja" -> "ja-JP"); a
// code without one comes back unchanged.
std::string playForm(const std::string& code);

// One of the App Store Connect locale codes, or the Google Play form of one,
// as written: case and spacing are part of the code.
bool isKnown(std::string_view code);

}  // namespace Locales

}  // namespace stillbrook
