#include <gtest/gtest.h>

#include "TempDir.h"
#include "stillbrook/composer/ComposerAssets.h"
#include "stillbrook/composer/ComposerSize.h"

using namespace stillbrook;
using testsupport::TempDir;
using testsupport::writeFile;

TEST(Sizes, BuiltInTableAndShippedFileAgree) {
    const auto& table = ComposerSizes::builtIn();
    ASSERT_EQ(table.size(), 10u);
    EXPECT_EQ(ComposerSizes::all(), table);
    EXPECT_EQ(ComposerSizes::load(ComposerAssets::url("sizes.json")), table);
}
