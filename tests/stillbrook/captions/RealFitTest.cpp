// The fit check against the real headless browser and the built-in "bold"
// template: a short caption fits, a very long one does not.
#include <gtest/gtest.h>

#include "TempDir.h"
#include "stillbrook/captions/CaptionFit.h"

using namespace stillbrook;

namespace {

TEST(RealFit, AShortCaptionFitsAndAVeryLongOneDoesNot) {
    testsupport::TempDir dir;
    ShotSet set;
    set.template_ = "bold";
    set.locales = {"en-US"};
    Shot shot;
    shot.id = 7;
    shot.texts["en-US"].caption = "Old";
    set.shots.push_back(shot);
    ComposerContext ctx{"Streaks", std::nullopt, ScreenFiles(dir.path())};

    auto fits = CaptionFitter::measure(set, shot, "en-US", "Plan your **week**", "", ctx);
    EXPECT_EQ(fits.kind, CaptionFit::Kind::fits) << fits.reason;
    EXPECT_GE(fits.lines, 1);

    std::string longer;
    for (int i = 0; i < 12; ++i) longer += "Plan every single habit of your whole long week ";
    auto tooLong = CaptionFitter::measure(set, shot, "en-US", longer, "", ctx);
    EXPECT_EQ(tooLong.kind, CaptionFit::Kind::long_) << tooLong.reason;
}

}  // namespace
