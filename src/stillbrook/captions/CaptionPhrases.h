#pragma once
// The board phrases worth carrying in one market's screenshot captions, how
// they are handed out over the shots, and whether a caption carries one.
// Pure functions over plain values; safe on any thread.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace stillbrook {

struct Board;

struct CaptionPhrase {
    enum class Tier { winning, close };

    std::string phrase;
    std::int64_t keywordId = 0;
    int rank = 0;
    std::optional<int> demand;
    Tier tier = Tier::winning;
    bool inName = false;
    bool inSubtitle = false;

    const std::string& id() const { return phrase; }
    bool operator==(const CaptionPhrase&) const = default;

    static std::string toRaw(Tier tier);
    static std::optional<Tier> tierFromRaw(std::string_view text);
};

namespace CaptionPhrases {

// Ranks 1-3 are won, 4-15 are close; nothing else is offered.
inline constexpr int winningFirst = 1, winningLast = 3;
inline constexpr int closeFirst = 4, closeLast = 15;

struct Tiers {
    std::vector<CaptionPhrase> winning;
    std::vector<CaptionPhrase> close;
    bool operator==(const Tiers&) const = default;
};

// The phrases of one storefront (lower-case code, as the board keys its
// cells), each tier sorted by demand (unmeasured last), then rank, and cut to
// `limit`.
Tiers from(const Board& board, std::string_view storefront, std::size_t limit);

// Exactly `shots` entries, taken in turn from one pool that alternates the
// close and the winning list (close first), repeating when it runs out.
std::vector<std::optional<CaptionPhrase>> assign(const std::vector<CaptionPhrase>& winning,
                                                 const std::vector<CaptionPhrase>& close, std::size_t shots);

}  // namespace CaptionPhrases

namespace CaptionTagger {

// The matching form of a text: accent markers gone, lower case, ordinary
// widths, case and diacritics folded, and its letters and digits as words
// joined by single spaces.
std::string fold(std::string_view text);

// Whether the text (plain or caption markup) carries the phrase: its words
// whole and in order, or written as one compound word; in Japanese, Chinese
// and Korean (and for any kana, ideograph or Hangul phrase) as a run of
// characters, spaces ignored.
bool contains(std::string_view text, std::string_view phrase, std::string_view locale);

// The first of the phrases that the caption (markers removed), " · " and the
// subline carry; none when none does.
std::optional<std::string> carried(const std::vector<std::string>& phrases, std::string_view caption,
                                   std::string_view subline, std::string_view locale);

}  // namespace CaptionTagger

}  // namespace stillbrook
