#pragma once
// Warns about keyword-field words that do not belong to the locale's
// language: words of a script the language does not use, and Russian words
// in a Ukrainian field or Ukrainian words in a Russian one. Latin-script
// words are never flagged.
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "stillbrook/model/RawEnum.h"

namespace stillbrook {

struct Gate;
struct ListingFields;

namespace LanguageGate {

enum class Script { latin, cyrillic, greek, arabic, hebrew, han, kana, hangul, thai, devanagari };

// "Cyrillic", "Greek" ... "Chinese", "Japanese", "Korean", "Thai", "Hindi";
// empty for latin, which is never reported.
std::string_view label(Script script);

struct ForeignWords {
    std::string language;  // the script's (or "Russian" / "Ukrainian") label
    std::vector<std::string> words;
    bool operator==(const ForeignWords&) const = default;
};

// Locales whose keyword field is never examined: "en-GB".
const std::set<std::string, std::less<>>& exemptLocales();
// Letters of Russian that Ukrainian lacks (ы э ъ ё), and the reverse (і ї є ґ).
const std::set<std::string, std::less<>>& russianOnly();
const std::set<std::string, std::less<>>& ukrainianOnly();
// 21 lower-case words taken as Russian wherever they occur.
const std::set<std::string, std::less<>>& russianStoplist();
// Russian word endings, in the order they are tried.
const std::vector<std::string>& russianEndings();

// The script with the most letters in the word; none without a letter of a
// known script.
std::optional<Script> script(std::string_view word);
std::optional<std::set<Script>> ownScripts(std::string_view locale);
bool looksRussian(std::string_view word);
bool looksUkrainian(std::string_view word);
std::vector<ForeignWords> foreignWords(std::string_view locale, std::string_view keywords);
std::vector<Gate> gates(std::string_view locale, const ListingFields& f);

}  // namespace LanguageGate

template <>
struct RawCases<LanguageGate::Script> {
    using S = LanguageGate::Script;
    static constexpr std::array<std::pair<S, std::string_view>, 10> list{{
        {S::latin, "latin"},
        {S::cyrillic, "cyrillic"},
        {S::greek, "greek"},
        {S::arabic, "arabic"},
        {S::hebrew, "hebrew"},
        {S::han, "han"},
        {S::kana, "kana"},
        {S::hangul, "hangul"},
        {S::thai, "thai"},
        {S::devanagari, "devanagari"},
    }};
};

}  // namespace stillbrook
