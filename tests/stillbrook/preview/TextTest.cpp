/*
 * Checks the small text helpers of the preview: short rating counts, the letter shown on an icon,
 * and the colour index derived from a name. Each is a pure function of its input, so tables of
 * cases are enough.
 */
#include <gtest/gtest.h>

#include "stillbrook/preview/PreviewText.h"

using namespace stillbrook;

TEST(PreviewText, CompactCount) {
    // Below ten units one decimal is rounded, so 9'999 gives 10K and 1'960'000 gives 2M; from ten
    // up the rest is cut, so 12'999 gives 12K.
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "0"},          {-5, "-5"},        {999, "999"},        {1'000, "1K"},     {1'500, "1.5K"},
        {2'000, "2K"},     {9'949, "9.9K"},   {9'999, "10K"},      {10'000, "10K"},   {12'999, "12K"},
        {999'999, "999K"}, {1'000'000, "1M"}, {2'400'000, "2.4M"}, {3'000'000, "3M"}, {1'960'000, "2M"},
    };
    for (const auto& [n, text] : cases) EXPECT_EQ(PreviewText::compactCount(n), text) << n;
}

TEST(PreviewText, IconShowsTheFirstGrapheme) {
    // The literal before "clair" is split because a hex escape would otherwise swallow the "c".
    const std::pair<const char*, const char*> cases[] = {
        {"Heron Notes", "H"},
        {"heron", "h"},  // case unchanged
        {"", ""},
        {"e\xCC\x81"
         "clair",
         "e\xCC\x81"},  // a letter with its combining accent
        {"\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD ok", "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"},  // emoji with skin tone
        {"\xE6\x97\xA5\xE8\xA8\x98", "\xE6\x97\xA5"},  // Japanese, not initials of words
    };
    for (const auto& [name, first] : cases) EXPECT_EQ(PreviewText::firstGrapheme(name), first) << name;
}

TEST(PreviewText, PaletteIndexIsStable) {
    // "ab": (0*31+97)*31+98 = 3105, 3105 % 5 = 0; "b": 98 % 5 = 3.
    EXPECT_EQ(PreviewText::paletteIndex("ab"), 0);
    EXPECT_EQ(PreviewText::paletteIndex("b"), 3);
    EXPECT_EQ(PreviewText::paletteIndex(""), 0);
    // Bytes above 0x7F can be negative as char, so the lower bound matters too.
    for (const char* name : {"Heron", "\xE6\x97\xA5\xE8\xA8\x98", "\xFF\xFE broken"}) {
        const int i = PreviewText::paletteIndex(name);
        EXPECT_GE(i, 0);
        EXPECT_LT(i, 5);
        EXPECT_EQ(PreviewText::paletteIndex(name), i);
    }
}
