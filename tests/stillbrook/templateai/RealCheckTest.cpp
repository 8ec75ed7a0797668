// The render check with the real headless browser on the built-in "bold"
// template: every supported size is drawn and every sample's language drew.
// Timing is not judged here: a busy machine may draw slower than a user's.
#include <gtest/gtest.h>

#include "stillbrook/composerbase/ComposerSize.h"
#include "stillbrook/templateai/TemplateChecker.h"

using namespace stillbrook;

namespace {

TEST(RealCheck, TheBoldTemplateDrawsAtEverySize) {
    auto bold = ComposerTemplates::get("bold");
    ASSERT_TRUE(bold);
    TemplateCheckSample en{"en-US", {}};
    en.fill.caption = "Plan your **week**";
    en.fill.appName = "Streaks";
    TemplateCheckSample ja{"ja", {}};
    ja.fill.caption = "\u6BCE\u65E5\u306E**\u7FD2\u6163**";
    auto report = RenderTemplateChecker({en, ja}).check(*bold);
    std::vector<std::string> expected;
    for (const auto& size : ComposerSizes::all()) {
        if (!size.single && bold->manifest.supports(size)) expected.push_back(size.id);
    }
    EXPECT_EQ(report.sizes, expected);
    EXPECT_FALSE(report.failed("template"))
        << (report.failureLines().empty() ? "" : report.failureLines()[0]);
    EXPECT_EQ(report.languages, (std::vector<std::string>{"en-US", "ja"}));
    EXPECT_GT(report.slowest, 0);
}

}  // namespace
