// The store screen's words, the phone's rows and spoken line, and the squint
// blur with its cache.
#include <gtest/gtest.h>

#include "stillbrook/preview/PhoneRows.h"
#include "stillbrook/preview/Squint.h"
#include "stillbrook/preview/StoreWords.h"

using namespace stillbrook;

TEST(StoreWords, ByStorefront) {
    // Codes match exactly: "DE" and " de" fall back to English, as does "it", which has no words
    // of its own. Callers must pass lower-case codes.
    const std::pair<const char*, const char*> gets[] = {
        {"de", "Laden"},   {"at", "Laden"},   {"ch", "Laden"},   {"jp", "入手"}, {"fr", "Obtenir"},
        {"be", "Obtenir"}, {"es", "Obtener"}, {"mx", "Obtener"}, {"us", "Get"},  {"it", "Get"},
        {"DE", "Get"},     {"", "Get"},       {" de", "Get"},
    };
    for (const auto& [code, get] : gets) {
        const auto words = StoreWords::of(code);
        EXPECT_EQ(words.get, get) << code;
        // The fifth tab is the search tab, the last in the array, so an empty one would mean an
        // incomplete set of words.
        EXPECT_FALSE(words.tabs[4].empty()) << code;
    }
    EXPECT_EQ(StoreWords::of("mx"),
              (StoreWords{"Obtener", "Anuncio", {"Hoy", "Juegos", "Apps", "Arcade", "Buscar"}, "Cancelar"}));
    EXPECT_EQ(StoreWords::of("jp").tabs,
              (std::array<std::string, 5>{"Today", "ゲーム", "App", "Arcade", "検索"}));
    EXPECT_EQ(StoreWords::of("fr").tabs[0], "Aujourd\u2019hui");
    EXPECT_EQ(StoreWords::of("zz"),
              (StoreWords{"Get", "Ad", {"Today", "Games", "Apps", "Arcade", "Search"}, "Cancel"}));
}

TEST(PhoneStage, RowsPutTheAdRowFirst) {
    // A typical layout with a gap: ranks 4 to 10 are folded into one slot, and the store's app
    // "12" is drawn at 13 because the user's app takes 12.
    const std::vector<PreviewSlot> seven = {PreviewSlot::app("1", 1),   PreviewSlot::app("2", 2),
                                            PreviewSlot::app("3", 3),   PreviewSlot::gap({4, 10}),
                                            PreviewSlot::app("11", 11), PreviewSlot::me("me", 12),
                                            PreviewSlot::app("12", 13)};
    // A null list means no results yet. The ad row, an empty optional, is there even then if asked
    // for.
    EXPECT_EQ(PhoneStage::rows(true, nullptr), (std::vector<std::optional<PreviewSlot>>{std::nullopt}));
    EXPECT_TRUE(PhoneStage::rows(false, nullptr).empty());
    const auto rows = PhoneStage::rows(true, &seven);
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_FALSE(rows[0]);
    // The ad row takes index 0, so each slot moves down by one and keeps its order.
    for (std::size_t i = 0; i < seven.size(); ++i) EXPECT_EQ(rows[i + 1], seven[i]);
    EXPECT_EQ(PhoneStage::rows(false, &seven).size(), 7u);
}

TEST(PhoneStage, SpokenSummary) {
    using S = PhoneStage::Shown;
    // No value at all means loading, while a value without a rank means the app was not found; the
    // two must not share a sentence.
    EXPECT_EQ(PhoneStage::accessibility(std::nullopt), "Loading the search results");
    // "zz" has no country name, so the code itself is spoken.
    EXPECT_EQ(PhoneStage::accessibility(S{"habit tracker", "zz", 12}),
              "App Store search for habit tracker in zz. Your app is at rank 12.");
    EXPECT_EQ(PhoneStage::accessibility(S{"habit tracker", "de", std::nullopt}),
              "App Store search for habit tracker in Germany. Your app is not in the results.");
}

namespace {

// Each channel tests something else: red splits left from right, green rises from top to bottom,
// blue is a check of 3-pixel squares, and alpha is full.
RGBAPixels picture(int w, int h) {
    // The cast comes first so that the product is computed as size_t and not as int.
    RGBAPixels p{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 4)};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            auto* px = &p.data[(static_cast<std::size_t>(y) * w + x) * 4];
            const bool left = x < w / 2;
            px[0] = left ? 250 : 10;
            // The max keeps a one-row picture from dividing by zero.
            px[1] = static_cast<std::uint8_t>(y * 255 / std::max(1, h - 1));
            px[2] = ((x / 3 + y / 3) % 2) ? 255 : 0;  // fine checks that a squint must wash out
            px[3] = 255;
        }
    return p;
}

}  // namespace

TEST(Squint, BlurKeepsSizeAndBordersAndWashesOutDetail) {
    // The radius grows with the width, one unit per 60 pixels: 1290 / 60 = 21.5.
    EXPECT_DOUBLE_EQ(Squint::radius(60), 1.0);
    EXPECT_DOUBLE_EQ(Squint::radius(1290), 21.5);

    const auto source = picture(120, 200);
    const auto blurred = Squint::blurred(source);
    ASSERT_TRUE(blurred);
    EXPECT_EQ(blurred->width, 120);
    EXPECT_EQ(blurred->height, 200);
    // Alpha is every fourth byte from index 3. Full alpha must stay exactly 255, or the borders
    // would turn translucent.
    for (std::size_t i = 3; i < blurred->data.size(); i += 4)
        ASSERT_EQ(blurred->data[i], 255) << "alpha at " << i / 4;
    auto at = [&](const RGBAPixels& p, int x, int y, int c) {
        return p.data[(static_cast<std::size_t>(y) * p.width + x) * 4 + c];
    };
    // Edges repeat outwards: the corner keeps the colour of its side.
    EXPECT_GE(at(*blurred, 0, 0, 0), 240);
    EXPECT_LE(at(*blurred, 119, 199, 0), 20);
    // The checks fade to their mean in the middle; the halves stay apart.
    EXPECT_NEAR(at(*blurred, 30, 100, 2), 128, 20);
    EXPECT_GT(at(*blurred, 20, 100, 0), at(*blurred, 100, 100, 0) + 150);

    EXPECT_EQ(Squint::blurred(RGBAPixels{}), nullptr);
    // A 2 by 2 picture needs 16 bytes and this one has 3, so it is rejected before its pixels are
    // read.
    EXPECT_EQ(Squint::blurred(RGBAPixels{2, 2, {1, 2, 3}}), nullptr);
    // A radius of 0 gives back the same pixels, not null.
    EXPECT_EQ(*Squint::blurred(source, 0), source);
}

TEST(Squint, CacheIsByIdentityAndDropsWholePastItsBound) {
    Squint::Cache<RGBAPixels> cache;
    // Built at full size and not resized later, since the cache keys are the elements' addresses
    // and growth would move them.
    std::vector<RGBAPixels> sources(303, picture(2, 2));
    auto image = std::make_shared<const RGBAPixels>(picture(2, 2));
    for (int i = 0; i < 300; ++i) cache.put(&sources[i], image);
    EXPECT_EQ(cache.size(), 300u);
    EXPECT_EQ(cache.get(&sources[0]), image);
    EXPECT_EQ(cache.get(&sources[300]), nullptr);  // same pixels, another image
    // The 301st entry still fits. The next put finds the cache over its bound, empties it and
    // keeps only its own entry, hence size 1.
    cache.put(&sources[300], image);
    EXPECT_EQ(cache.size(), 301u);
    cache.put(&sources[301], image);
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_EQ(cache.get(&sources[0]), nullptr);
}
