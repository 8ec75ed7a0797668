// The demo's drawn pictures kept in a folder: a second drawing reads the
// first one's picture and needs no browser; a file that is no whole picture
// of the page's size is drawn again.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "NeutralDemo.h"
#include "TempDir.h"
#include "stillbrook/composer/ComposerImageIO.h"
#include "stillbrook/composer/ComposerRenderer.h"
#include "stillbrook/composer/ScreenFiles.h"
#include "stillbrook/demo/DemoComposer.h"
#include "stillbrook/demo/DemoPictures.h"
#include "stillbrook/demo/DemoPreview.h"

namespace fs = std::filesystem;
using namespace stillbrook;

namespace {

constexpr double side = 120;
constexpr std::int64_t pixels = 120;

std::vector<std::string> partFiles(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".part") names.push_back(entry.path().filename().string());
    return names;
}

}  // namespace

TEST(DemoPictures, ASecondDrawingReadsTheFirstOnesPictureWithoutTheBrowser) {
    testsupport::TempDir folder;
    const std::string page = DemoPreview::iconPage(3);
    const auto drawn =
        DemoPictures::draw(ComposerRenderer::shared(), folder.path(), page, side, side, pixels);
    ASSERT_TRUE(drawn);
    const auto info = ComposerImageIO::infoOf(*drawn);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->width, pixels);
    EXPECT_EQ(info->height, pixels);

    const fs::path file = DemoPictures::fileFor(folder.path(), page, side, side, pixels);
    EXPECT_EQ(testsupport::readFile(file), *drawn);
    EXPECT_TRUE(partFiles(folder.path()).empty());

    // The renderer that cannot draw would throw: the picture comes from the folder.
    const auto read = DemoPictures::draw(brokenRenderer(), folder.path(), page, side, side, pixels);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, *drawn);

    // Another page, or the same page at another size, is not that picture.
    EXPECT_NE(DemoPictures::fileFor(folder.path(), DemoPreview::iconPage(4), side, side, pixels), file);
    EXPECT_NE(DemoPictures::fileFor(folder.path(), page, side, side, pixels * 2), file);
    EXPECT_NE(DemoPictures::fileFor(folder.path(), page, side, side * 2, pixels), file);
    EXPECT_THROW(DemoPictures::draw(brokenRenderer(), folder.path(), page, side, side, pixels * 2),
                 std::exception);
    // Without a folder nothing is read or kept.
    EXPECT_THROW(DemoPictures::draw(brokenRenderer(), std::nullopt, page, side, side, pixels),
                 std::exception);
}

TEST(DemoPictures, AFileThatIsNoWholePictureOfThePagesSizeIsDrawnAgain) {
    testsupport::TempDir folder;
    const std::string page = DemoPreview::iconPage(1);
    const fs::path file = DemoPictures::fileFor(folder.path(), page, side, side, pixels);
    const std::string whole =
        *ComposerImageIO::encode(Bitmap::filled(pixels, pixels, 10, 20, 30), ComposerFormat::png);
    struct Case {
        const char* name;
        std::string bytes;
    };
    const std::vector<Case> cases{
        {"empty", ""},
        {"no picture", "not a picture at all"},
        {"cut off", whole.substr(0, whole.size() - 20)},
        {"another size",
         *ComposerImageIO::encode(Bitmap::filled(pixels, pixels + 1, 10, 20, 30), ComposerFormat::png)},
        {"a JPEG",
         *ComposerImageIO::encode(Bitmap::filled(pixels, pixels, 10, 20, 30), ComposerFormat::jpeg)},
    };
    for (const auto& c : cases) {
        testsupport::writeFile(file, c.bytes);
        EXPECT_THROW(DemoPictures::draw(brokenRenderer(), folder.path(), page, side, side, pixels),
                     std::exception)
            << c.name;
        // Drawn again, the picture takes the file's place.
        const auto drawn =
            DemoPictures::draw(ComposerRenderer::shared(), folder.path(), page, side, side, pixels);
        ASSERT_TRUE(drawn) << c.name;
        EXPECT_NE(*drawn, c.bytes) << c.name;
        EXPECT_EQ(testsupport::readFile(file), *drawn) << c.name;
    }
    // A whole picture of the size stands for the page, whatever it shows.
    testsupport::writeFile(file, whole);
    EXPECT_EQ(DemoPictures::draw(brokenRenderer(), folder.path(), page, side, side, pixels), whole);
}

TEST(DemoPictures, TheDemoPreviewsPicturesOfASecondSeedComeFromTheFolder) {
    testsupport::TempDir first, second, kept;
    DemoPreview::drawImages(first.path(), &ComposerRenderer::shared(), kept.path());
    DemoPreview::drawImages(second.path(), &brokenRenderer(), kept.path());
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator(first.path())) {
        ++files;
        EXPECT_EQ(testsupport::readFile(second.path() / entry.path().filename()),
                  testsupport::readFile(entry.path()))
            << entry.path().filename();
    }
    EXPECT_EQ(files, 60u);
    EXPECT_TRUE(partFiles(kept.path()).empty());
}

TEST(DemoPictures, TheDemoSetsScreensOfASecondSeedComeFromTheFolder) {
    testsupport::TempDir kept;
    NeutralDemo firstDemo, secondDemo;
    const ScreenFiles firstFiles(firstDemo.core->dataDir()), secondFiles(secondDemo.core->dataDir());
    auto drawing = DemoComposer::Drawing::standard();
    drawing.pictures = kept.path();
    const auto first = DemoComposer::renderScreens(firstFiles, {"en"}, drawing);
    drawing.renderer = &brokenRenderer();
    const auto second = DemoComposer::renderScreens(secondFiles, {"en"}, drawing);
    ASSERT_FALSE(first.empty());
    // Stored under names made from their bytes: the same names are the same pictures.
    EXPECT_EQ(second, first);
    for (const auto& [key, name] : second) EXPECT_TRUE(secondFiles.url(name)) << key;
}
