// Screenshot sets in a real SQLite file, and the screen image store.
#include <gtest/gtest.h>

#include "TempDir.h"
#include "stillbrook/composer/ComposerError.h"
#include "stillbrook/composer/ComposerImageIO.h"
#include "stillbrook/composer/ScreenFiles.h"
#include "stillbrook/composer/ShotSetRepo.h"
#include "stillbrook/db/Database.h"
#include "stillbrook/model/Clock.h"
#include "stillbrook/model/PlainError.h"

using namespace stillbrook;
using testsupport::TempDir;

namespace {

class SetsTest : public ::testing::Test {
protected:
    // Members are built in this order and destroyed in reverse: the folder must exist before the
    // database file, and the database before the repo and the app row. The sets hang on that app's
    // id, which run returns.
    TempDir dir;
    Database db{(dir / "t.sqlite").string()};
    ShotSetRepo repo{db};
    std::int64_t app =
        db.run("INSERT INTO apps(name, kind, created) VALUES('A', 'mine', '2026-01-01T00:00:00Z')");
};

// One flat colour is enough, since the tests care about the sides and about the bytes being a real
// PNG. encode returns an optional, which is opened unchecked.
std::string png(int w, int h) {
    return *ComposerImageIO::encode(Bitmap::filled(w, h, 10, 20, 30), ComposerFormat::png);
}

}  // namespace

TEST_F(SetsTest, CreateLoadSaveDelete) {
    // The clock is static and shared, so it is fixed here to make the updated times predictable
    // and reset at the end.
    Clock::fixedNow = Clock::parseISO("2026-10-26T07:12:00Z");
    // The shot count is held between 0 and 10: -3 makes an empty set and 25 makes ten shots.
    const auto none = repo.createShotSet(app, "Main", "bold", {"en-US"}, {}, -3);
    EXPECT_TRUE(repo.shotSet(none)->shots.empty());
    const auto id = repo.createShotSet(app, "Main", "bold", {"en-US", "de-DE"}, {"iphone-63"}, 25);
    auto set = *repo.shotSet(id);
    ASSERT_EQ(set.shots.size(), 10u);
    EXPECT_EQ(set.shots[9].position, 9);
    EXPECT_EQ(set.updated, "2026-10-26T07:12:00Z");
    EXPECT_EQ(set.options, ShotOptions{});
    EXPECT_EQ(repo.shotSets(app).size(), 2u);

    // Reorder, drop one, add one, edit texts.
    std::swap(set.shots[0], set.shots[1]);
    const auto dropped = set.shots.back().id;
    set.shots.pop_back();
    // A shot without a stored id: the save inserts it and returns it with an id of at least 1.
    set.shots.push_back(Shot{});
    ShotText t;
    t.caption = "Hi **there**";
    t.figure = "42";
    t.label = "Home";
    t.screen = "0123456789abcdef01234567.png";
    set.shots[0].texts["en-US"] = t;
    set.shots[0].options.colors["--bg"] = "#fff";
    Clock::fixedNow = Clock::parseISO("2026-10-27T07:12:00Z");
    // The result has to be used from here on, because set still lacks the new shot's id. Positions
    // are renumbered from the list order, so the swap lasts although the old position values were
    // left alone.
    const auto saved = repo.saveShotSet(set);
    EXPECT_EQ(saved.updated, "2026-10-27T07:12:00Z");
    ASSERT_EQ(saved.shots.size(), 10u);
    for (std::size_t i = 0; i < saved.shots.size(); ++i)
        EXPECT_EQ(saved.shots[i].position, static_cast<std::int64_t>(i));
    EXPECT_EQ(saved.shots[0].id, set.shots[0].id);
    EXPECT_GE(saved.shots[9].id, 1);
    EXPECT_EQ(saved.shots[0].texts.at("en-US"), t);
    EXPECT_EQ(saved.shots[0].options.colors.at("--bg"), "#fff");
    // Ten shots less one plus one: the row of the dropped shot must be gone.
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM shots WHERE set_id=?", {id}).int_(), 10);
    (void)dropped;

    // A language missing from texts loses its row.
    auto again = saved;
    again.shots[0].texts.clear();
    EXPECT_TRUE(repo.saveShotSet(again).shots[0].texts.empty());

    // NULL reads as the default sizes, while a stored empty list is a choice and stays empty.
    db.run("UPDATE shot_sets SET sizes=NULL WHERE id=?", {id});
    EXPECT_EQ(repo.shotSet(id)->sizes, ComposerSizes::defaults(true));
    db.run("UPDATE shot_sets SET sizes='[]' WHERE id=?", {id});
    EXPECT_TRUE(repo.shotSet(id)->sizes.empty());

    // Deleting the app takes its sets with it.
    db.run("DELETE FROM apps WHERE id=?", {app});
    EXPECT_TRUE(repo.shotSets(app).empty());
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM shot_texts").int_(), 0);
    Clock::fixedNow.reset();
}

TEST_F(SetsTest, SaveTouchesExactlyItsOwnRows) {
    const auto a = repo.createShotSet(app, "A", "bold", {"en-US"}, {}, 1);
    const auto b = repo.createShotSet(app, "B", "bold", {"en-US"}, {}, 1);
    auto setB = *repo.shotSet(b);
    setB.shots[0].texts["en-US"].caption = "B's caption";
    setB = repo.saveShotSet(setB);

    // A set whose shot id belongs to another set: nothing of the save lands.
    auto setA = *repo.shotSet(a);
    // Shot ids are unique over all sets, so this id points to a row of set B. The new name beside
    // it shows whether a refused save was written in part.
    setA.shots.push_back(setB.shots[0]);
    setA.shots.back().texts["en-US"].caption = "stolen";
    setA.name = "renamed";
    EXPECT_THROW(repo.saveShotSet(setA), ComposerError);
    EXPECT_EQ(repo.shotSet(b)->shots[0].texts.at("en-US").caption, "B's caption");
    EXPECT_EQ(repo.shotSet(a)->name, "A");

    // A shot removed meanwhile (by another window or process): the save of
    // the set as it was shown lands nothing, neither its name nor a new shot.
    auto shown = *repo.shotSet(a);
    shown.name = "renamed";
    // A copy with id 0 counts as new. If the save inserted it before noticing the missing shot,
    // the set would not be empty at the end.
    shown.shots.push_back(shown.shots[0]);
    shown.shots.back().id = 0;
    db.run("DELETE FROM shots WHERE id=?", {shown.shots[0].id});
    EXPECT_THROW(repo.saveShotSet(shown), ComposerError);
    EXPECT_EQ(repo.shotSet(a)->name, "A");
    EXPECT_TRUE(repo.shotSet(a)->shots.empty());

    // A set whose row is gone: refused, with a sentence that is no database error.
    auto gone = setB;
    gone.id = 9999;
    // The message matters here, not only the type, so the exception is caught by hand; FAIL runs
    // if none is thrown.
    try {
        repo.saveShotSet(gone);
        FAIL();
    } catch (const ComposerError& e) {
        EXPECT_EQ(PlainError::describe(e), "That screenshot set no longer exists; nothing was saved.");
    }
    repo.deleteShotSet(a);
    EXPECT_FALSE(repo.shotSet(a));
}

TEST(ScreenFiles, AddResolveRefuse) {
    TempDir dir;
    ScreenFiles files(dir.path());
    const std::string image = png(120, 240);
    const auto name = files.add(image, "PNG");
    EXPECT_TRUE(ScreenFiles::isStoredName(name));
    // The same bytes give the same name, and the case of the extension does not matter.
    EXPECT_EQ(files.add(image, "png"), name);
    // The name is 24 characters and the extension. Here the extension follows the argument,
    // although the bytes are PNG.
    EXPECT_EQ(files.add(image, "JPEG").substr(24), ".jpg");
    ASSERT_TRUE(files.image(name));
    EXPECT_EQ(files.image(name)->width, 120);

    auto refusal = [&](std::string_view data, std::string_view ext) {
        try {
            files.add(data, ext);
        } catch (const ComposerError& e) {
            return PlainError::describe(e);
        }
        return std::string("(no error)");
    };
    EXPECT_EQ(refusal(image, "gif"), "Use PNG or JPEG images.");
    // The size is checked before the picture is read; otherwise these bytes would get the "not an
    // image" sentence.
    EXPECT_EQ(refusal(std::string(ScreenFiles::maxBytes + 1, 'x'), "png"),
              "That image is larger than 40 MB.");
    const std::string unusable =
        "That file is not an image Tessarine can use (PNG or JPEG, 100 to 8000 pixels a side).";
    EXPECT_EQ(refusal("not a picture", "png"), unusable);
    // One side below 100 is enough to refuse. 100 by 100 is just allowed and is stored.
    EXPECT_EQ(refusal(png(99, 500), "png"), unusable);
    EXPECT_EQ(refusal(png(100, 100), "png"), "(no error)");
    // Refused files leave nothing behind.
    std::size_t count = 0;
    for (auto& entry : std::filesystem::directory_iterator(files.dir)) count += entry.is_regular_file();
    // The three files are the PNG, its .jpg twin and the 100 by 100 picture. The second add of the
    // PNG made no new file.
    EXPECT_EQ(count, 3u);

    testsupport::writeFile(dir / "secret.png", image);
    // The first four break the form of a stored name by a path, a wrong extension or capital
    // letters. The last has the right form, but no such file was stored.
    for (const char* bad : {"../secret.png", "a/b.png", "0123456789abcdef01234567.gif",
                            "0123456789ABCDEF01234567.png", "0123456789abcdef01234567.png"})
        EXPECT_FALSE(files.url(bad)) << bad;
    EXPECT_FALSE(files.image(std::nullopt));
    testsupport::writeFile(dir / "plain", image);
    // A file without an extension gets one from its contents.
    EXPECT_EQ(files.add(dir / "plain").substr(24), ".png");
}
