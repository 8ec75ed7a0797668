#pragma once
// Caption ideas without any AI: fixed caption patterns in seven languages,
// filled with the shot's phrase, label and figure. Pure and thread-safe.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "stillbrook/captions/CaptionPhrases.h"

namespace stillbrook {

enum class CaptionPattern { outcome, neverAgain, finally, number, identity, verbPair };

namespace CaptionPatterns {
inline constexpr std::array<CaptionPattern, 6> allCases{CaptionPattern::outcome,  CaptionPattern::neverAgain,
                                                        CaptionPattern::finally,  CaptionPattern::number,
                                                        CaptionPattern::identity, CaptionPattern::verbPair};
std::string toRaw(CaptionPattern pattern);
std::optional<CaptionPattern> fromRaw(std::string_view text);
std::string title(CaptionPattern pattern);
std::string example(CaptionPattern pattern);
}  // namespace CaptionPatterns

struct CaptionIdea {
    enum class Source { rules, ai };

    std::string caption;  // caption markup
    std::string subline;
    std::optional<std::string> phrase;
    CaptionPattern pattern = CaptionPattern::outcome;
    Source source = Source::rules;

    std::string id() const { return caption + "|" + subline; }
    bool operator==(const CaptionIdea&) const = default;
};

namespace CaptionRules {

// "en", "de", "fr", "es", "pt", "it", "ja".
const std::vector<std::string>& languages();
// Whether the locale's language has patterns.
bool covers(std::string_view locale);

struct Templates {
    std::string caption;
    std::string subline;
};
// The caption and subline templates of a language and pattern; none for
// identity and for languages without patterns.
std::optional<Templates> templates(std::string_view language, CaptionPattern pattern);

// Up to three ideas for one shot (source rules).
std::vector<CaptionIdea> ideas(const std::optional<CaptionPhrase>& main,
                               const std::optional<CaptionPhrase>& alt, std::string_view label,
                               std::string_view figure, std::string_view figureLabel, std::size_t shotIndex,
                               std::string_view locale);

// The first character upper-cased; with everyWord, that of each word
// (split at spaces, empty pieces dropped, joined by single spaces).
std::string capital(std::string_view text, bool everyWord = false);

}  // namespace CaptionRules

}  // namespace stillbrook
