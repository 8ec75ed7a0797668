// Screenshot tones in words and the stand-out judgement.
#include <gtest/gtest.h>

#include "stillbrook/preview/ShotTone.h"

using namespace stillbrook;

namespace {

// Alpha is fixed at 1, so the cases below differ in colour alone.
ShotTone tone(double r, double g, double b) {
    return ShotTone(RGB(r, g, b, 1));
}

// Builds an opaque one-colour picture, four bytes per pixel in R, G, B, A order. The width is
// widened to size_t before the product, so the byte count is not computed in int.
RGBAPixels flat(int w, int h, std::array<std::uint8_t, 3> c) {
    RGBAPixels p{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 4)};
    for (std::size_t i = 0; i < p.data.size(); i += 4) {
        p.data[i] = c[0];
        p.data[i + 1] = c[1];
        p.data[i + 2] = c[2];
        p.data[i + 3] = 255;
    }
    return p;
}

}  // namespace

TEST(ShotTone, BandsFamiliesAndWords) {
    const auto white = tone(1, 1, 1);
    EXPECT_NEAR(white.lightness, 1.0, 1e-9);
    EXPECT_EQ(white.saturation, 0);
    EXPECT_EQ(white.family(), std::nullopt);
    EXPECT_EQ(white.words(), "light");
    EXPECT_EQ(white.brightness(), ShotTone::Brightness::light);
    EXPECT_EQ(tone(0, 0, 0).words(), "dark");
    EXPECT_EQ(tone(0, 0, 0).lightness, 0);

    const std::pair<ShotTone, const char*> words[] = {
        {tone(0.05, 0.10, 0.35), "dark blue"}, {tone(0.9, 0.1, 0.1), "red"},
        {tone(1, 0.85, 0.2), "light yellow"},  {tone(0.1, 0.6, 0.2), "green"},
        {tone(0.5, 0.5, 0.5), "grey"},         {tone(0.55, 0.2, 0.8), "purple"},
    };
    for (const auto& [t, w] : words) EXPECT_EQ(t.words(), w) << t.hue << " " << t.lightness;

    // Hue edges: 345 red, 15 orange, 290 pink.
    auto withHue = [](double h) {
        // Start from pure red and overwrite just the hue: saturation and lightness stay high
        // enough for a family, and the hue alone picks its name.
        ShotTone t = tone(1, 0, 0);
        t.hue = h;
        return t.family();
    };
    EXPECT_EQ(withHue(345), "red");
    EXPECT_EQ(withHue(15), "orange");
    EXPECT_EQ(withHue(290), "pink");
    // A lightness of 0.08 is still too dark to have a family, while 0.081 has one. The second
    // check also lowers saturation to 0.22, which must still be enough to name a hue.
    ShotTone edge = tone(1, 0, 0);
    edge.lightness = 0.08;
    EXPECT_EQ(edge.family(), std::nullopt);
    edge.lightness = 0.081;
    edge.saturation = 0.22;
    EXPECT_EQ(edge.family(), "red");

    // Greys have no family to compare, so brightness has to separate them: 0.5 and 0.9 differ, 0.5
    // and 0.45 do not.
    EXPECT_FALSE(tone(0.5, 0.5, 0.5).looksLike(tone(0.9, 0.9, 0.9)));
    EXPECT_TRUE(tone(0.5, 0.5, 0.5).looksLike(tone(0.45, 0.45, 0.45)));
    EXPECT_EQ(tone(1, 1, 0).hue, 60);  // a tie between red and green counts as red
}

TEST(ShotTone, DominantColourOfAPicture) {
    const auto t = ShotTone::of(flat(300, 650, {20, 40, 120}));
    ASSERT_TRUE(t);
    EXPECT_NEAR(t->color.r * 255, 20, 0.5);
    EXPECT_NEAR(t->color.g * 255, 40, 0.5);
    EXPECT_NEAR(t->color.b * 255, 120, 0.5);

    // A flat top band and side margins win whatever the middle holds.
    auto framed = flat(120, 260, {200, 30, 30});
    // Green covers 100 x 200 = 20000 of the 31200 pixels, so a plain majority count over the whole
    // picture would answer green.
    for (int y = 60; y < 260; ++y)
        for (int x = 10; x < 110; ++x) {
            // Rows are stored one after another, so pixel (x, y) starts at byte (y * 120 + x) * 4.
            // Alpha keeps its 255.
            auto* px = &framed.data[(static_cast<std::size_t>(y) * 120 + x) * 4];
            px[0] = 10, px[1] = 220, px[2] = 10;
        }
    EXPECT_EQ(ShotTone::of(framed)->words(), "red");
    EXPECT_EQ(ShotTone::of(RGBAPixels{}), std::nullopt);
}

TEST(StandsOut, Judgements) {
    const auto darkBlue = tone(0.05, 0.10, 0.35);
    const auto light = tone(0.95, 0.95, 0.95);
    // The level follows the share of neighbours that look like the first shot: none gives high, 1
    // of 3 medium, 2 of 4 low. The low sentences add the advice about the background, and a single
    // neighbour gets its own wording instead of a count.
    struct Case {
        std::vector<ShotTone> neighbours;
        StandsOut::Level level;
        const char* sentence;
    } cases[] = {
        {{darkBlue, light, darkBlue, light},
         StandsOut::Level::low,
         "Your first shot is dark blue. 2 of the 4 apps around you are too. A different background colour "
         "would set it apart."},
        {{darkBlue},
         StandsOut::Level::low,
         "Your first shot is dark blue. So is the app next to you. A different background colour would set "
         "it apart."},
        {{light}, StandsOut::Level::high, "Your first shot is dark blue. The app next to you is not."},
        {{darkBlue, light, light},
         StandsOut::Level::medium,
         "Your first shot is dark blue. 1 of the 3 apps around you is too."},
        {{light, light},
         StandsOut::Level::high,
         "Your first shot is dark blue. None of the 2 apps around you is."},
        {{darkBlue, darkBlue},
         StandsOut::Level::low,
         "Your first shot is dark blue. So are all 2 apps around you. A different background colour would "
         "set it apart."},
    };
    for (const auto& c : cases) {
        const auto [level, sentence] = StandsOut::judge(darkBlue, c.neighbours);
        EXPECT_EQ(level, c.level) << c.sentence;
        EXPECT_EQ(sentence, c.sentence);
    }
    // A missing own tone is reported first, even though a neighbour is there to compare with.
    EXPECT_EQ(StandsOut::judge(std::nullopt, {light}).second, "Your first shot has not loaded yet.");
    // Without neighbours the level is unknown rather than high, which a count of zero lookalikes
    // would otherwise suggest.
    EXPECT_EQ(StandsOut::judge(light, {}),
              std::make_pair(StandsOut::Level::unknown,
                             std::string("No screenshots from the apps around you yet.")));
    EXPECT_EQ(StandsOut::word(StandsOut::Level::unknown), "Not yet");
}
