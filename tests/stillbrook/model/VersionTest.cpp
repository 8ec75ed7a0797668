#include "stillbrook/model/Version.h"

#include <gtest/gtest.h>

using namespace stillbrook;

TEST(AppVersion, DisplayText) {
    EXPECT_EQ(AppVersion::display(), "1.1.0 (10)");
}

TEST(AppVersion, Parts) {
    using V = std::vector<std::int64_t>;
    EXPECT_EQ(AppVersion::parts("1..2"), (V{1, 2}));
    EXPECT_EQ(AppVersion::parts(""), V{});
    EXPECT_EQ(AppVersion::parts("abc"), V{0});
    EXPECT_EQ(AppVersion::parts("v 1.2"), (V{0, 2}));
    EXPECT_EQ(AppVersion::parts("vV1.2"), (V{1, 2}));
    EXPECT_EQ(AppVersion::parts("2-beta"), V{2});
    EXPECT_EQ(AppVersion::parts("99999999999999999999.1"), (V{0, 1}));
    // Arabic-Indic digits are numeric but not ASCII: the piece reads as 0.
    EXPECT_EQ(AppVersion::parts("\u0661.2"), (V{0, 2}));
    // A mark joined to a digit makes one character that is not a plain digit,
    // and a full stop with a mark on it does not separate.
    EXPECT_EQ(AppVersion::parts("1\u0301.2"), (V{0, 2}));
    EXPECT_EQ(AppVersion::parts("3.\u03012"), V{3});
    EXPECT_EQ(AppVersion::parts("\uFF11.2"), (V{0, 2}));  // full-width digit
}

TEST(AppVersion, Compare) {
    struct Case {
        const char* a;
        const char* b;
        int want;
    };
    const Case cases[] = {
        {"1.2", "1.2.0", 0}, {"V1.2", "1.2", 0},     {" 1.2 ", "1.2", 0},    {"1.9", "1.10", -1},
        {"2", "1.99.99", 1}, {"1.2-beta", "1.2", 0}, {"1.2.beta", "1.2", 0}, {"1..2", "1.2", 0},
        {"", "0", 0},        {"   ", "0", 0},        {"abc", "0", 0},        {"\t1.2\u00a0", "1.2", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(AppVersion::compare(c.a, c.b), c.want) << c.a << " vs " << c.b;
}
