/*
 * Derives display values and a size score from one storefront row, and converts the row to JSON
 * and back. The language methods all go through primaryLocale, so its default for a row without
 * locales reaches them too. The reader checks presence, then types, then ranges, and gives up at
 * the first failure. The hash covers the same fields as equality.
 */
#include "stillbrook/markets/Storefront.h"

#include <cmath>
#include <string_view>

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <nlohmann/json.hpp>

#include "stillbrook/markets/Markets.h"
#include "stillbrook/markets/private/HashStep.h"

namespace stillbrook {

namespace {

// log10(151): the United States' weight of 150 plus one, so that it scores 10.
constexpr double kLog10Of151 = 2.1789769472931693;

// Offset that moves "A" (U+0041) onto the regional indicator U+1F1E6.
constexpr UChar32 kFlagShift = 127397;

}  // namespace

std::string Storefront::primaryLocale() const {
    return locales.empty() ? std::string("en-US") : locales.front();
}

// This is a prefix test, so "en-GB" passes, and so does a row without locales, through the "en-US"
// default.
bool Storefront::isEnglish() const {
    return primaryLocale().starts_with("en");
}

std::string Storefront::languageName() const {
    return Locales::languageName(primaryLocale());
}

// Each character is upper-cased and shifted to its regional indicator: "us" becomes "US", then
// U+1F1FA U+1F1F8, which fonts draw as one flag.
std::string Storefront::flag() const {
    icu::UnicodeString upper = icu::UnicodeString::fromUTF8(code);
    // The root locale keeps language rules out: Turkish casing would turn "i" into a dotted
    // capital, and the shift would miss the indicator for "I".
    upper.toUpper(icu::Locale::getRoot());
    icu::UnicodeString out;
    for (int32_t i = 0; i < upper.length();) {
        UChar32 c = upper.char32At(i);
        i += U16_LENGTH(c);
        UChar32 shifted = c + kFlagShift;
        if (shifted > 0x10FFFF) continue;
        out.append(shifted);
    }
    std::string result;
    out.toUTF8String(result);
    return result;
}

// With 10 million users, spend 0.5 and access 1 the weight is 5, and 10 * log10(6) / 2.179 rounds
// to 3.6. If payments fail, the weight drops to 0.75 and the score to 1.1. The one added inside
// the logarithm makes a zero weight score 0 instead of minus infinity.
double Storefront::sizeScore() const {
    double effectiveSpend = paymentsWork ? spend : spend * 0.15;
    double weight = iphoneUsersM * effectiveSpend * access;
    double raw = 10.0 * std::log10(1.0 + weight) / kLog10Of151;
    return std::round(raw * 10.0) / 10.0;
}

std::string Storefront::frontHeader() const {
    return std::to_string(storefrontId) + "-1,29";
}

nlohmann::json Storefront::toJson() const {
    nlohmann::json j = nlohmann::json::object();
    j["code"] = code;
    j["name"] = name;
    j["storefrontId"] = storefrontId;
    j["locales"] = locales;
    j["iphoneUsersM"] = iphoneUsersM;
    j["spend"] = spend;
    j["access"] = access;
    j["paymentsWork"] = paymentsWork;
    if (paymentsNote) j["paymentsNote"] = *paymentsNote;
    return j;
}

std::optional<Storefront> Storefront::fromJson(const nlohmann::json& j) {
    if (!j.is_object()) return std::nullopt;
    auto has = [&](const char* key) { return j.contains(key); };
    // Presence comes first because operator[] on a const object has undefined behaviour for a
    // missing key.
    for (const char* key :
         {"code", "name", "storefrontId", "locales", "iphoneUsersM", "spend", "access", "paymentsWork"}) {
        if (!has(key)) return std::nullopt;
    }
    const auto& code = j["code"];
    const auto& name = j["name"];
    const auto& id = j["storefrontId"];
    const auto& locales = j["locales"];
    // The three estimates may be whole or fractional numbers, while the id must be stored as an
    // integer, so 143441.0 is refused.
    if (!code.is_string() || !name.is_string() || !id.is_number_integer() || !locales.is_array() ||
        !j["iphoneUsersM"].is_number() || !j["spend"].is_number() || !j["access"].is_number() ||
        !j["paymentsWork"].is_boolean()) {
        return std::nullopt;
    }
    Storefront s;
    s.code = code.get<std::string>();
    s.name = name.get<std::string>();
    if (id.is_number_unsigned()
            ? id.get<unsigned long long>() > 2147483647ULL
            : (id.get<long long>() > 2147483647LL || id.get<long long>() < -2147483648LL)) {
        return std::nullopt;
    }
    s.storefrontId = id.get<int>();
    // Order is kept because the first locale is the primary one. An empty list is accepted.
    for (const auto& l : locales) {
        if (!l.is_string()) return std::nullopt;
        s.locales.push_back(l.get<std::string>());
    }
    s.iphoneUsersM = j["iphoneUsersM"].get<double>();
    s.spend = j["spend"].get<double>();
    s.access = j["access"].get<double>();
    s.paymentsWork = j["paymentsWork"].get<bool>();
    if (has("paymentsNote") && !j["paymentsNote"].is_null()) {
        if (!j["paymentsNote"].is_string()) return std::nullopt;
        s.paymentsNote = j["paymentsNote"].get<std::string>();
    }
    return s;
}

}  // namespace stillbrook

std::size_t std::hash<stillbrook::Storefront>::operator()(const stillbrook::Storefront& s) const noexcept {
    std::size_t h = std::hash<std::string>{}(s.code);
    stillbrook::markets::hashStep(h, std::hash<std::string>{}(s.name));
    stillbrook::markets::hashStep(h, std::hash<int>{}(s.storefrontId));
    // Locales are folded in list order, which equality also respects.
    for (const auto& l : s.locales) stillbrook::markets::hashStep(h, std::hash<std::string>{}(l));
    stillbrook::markets::hashStep(h, std::hash<double>{}(s.iphoneUsersM));
    stillbrook::markets::hashStep(h, std::hash<double>{}(s.spend));
    stillbrook::markets::hashStep(h, std::hash<double>{}(s.access));
    stillbrook::markets::hashStep(h, std::hash<bool>{}(s.paymentsWork));
    stillbrook::markets::hashStep(h, s.paymentsNote ? std::hash<std::string>{}(*s.paymentsNote) : 0x51ed27u);
    return h;
}
