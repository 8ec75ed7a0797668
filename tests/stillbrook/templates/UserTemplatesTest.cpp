// User templates: history, compiling, origins, the registry and how the
// gallery offers them.
#include <gtest/gtest.h>

#include "FrozenClock.h"

#include <set>
#include <string>

#include "stillbrook/model/Clock.h"
#include "stillbrook/model/JSON.h"
#include "stillbrook/templates/ComposerTemplate.h"
#include "stillbrook/templates/UserTemplate.h"

namespace stillbrook {
namespace {

// The note is what the tests use to tell versions apart. The author matters too: a tweak is merged
// into a version whose author is "tweak", so the default "ai" makes the next tweak a new version.
TemplateVersion versionNamed(const std::string& note, const std::string& author = "ai") {
    TemplateManifest m;
    m.id = "draft";
    m.name = "Draft";
    m.slots = {"caption"};
    m.colors = {{"--bg", "Bg", "#000", "background"}};
    // The three areas serve the compile test: a caption that can be moved, a figure that must
    // stay, and a list with three numbers that must come through as it is.
    m.safe = {
        {"caption", {0.06, 0.03, 0.94, 0.28}}, {"figure", {0.1, 0.1, 0.2, 0.2}}, {"subcaption", {0, 0, 1}}};
    return TemplateVersion{m,
                           "<p data-slot=\"caption\">{{caption}}</p>",
                           {},
                           std::nullopt,
                           note,
                           author,
                           "2026-01-01T00:00:00Z",
                           std::nullopt};
}

// The constructor supplies v0 and the loop pushes the rest, so the notes run from v0 to v(n-1) and
// the last one is current. Values of n below 1 still give one version.
UserTemplate withVersions(int n) {
    UserTemplate t("u-abc", "Mine", "ai:claude", versionNamed("v0"));
    for (int i = 1; i < n; ++i) t.push(versionNamed("v" + std::to_string(i)));
    return t;
}

using UserTemplateTest = FrozenClockTest;

TEST_F(UserTemplateTest, NewIds) {
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        const std::string id = UserTemplate::newId();
        ASSERT_EQ(id.size(), 12u) << id;
        // The search starts behind the "u-" prefix, so the remaining ten characters must all be
        // lower-case hex digits.
        EXPECT_EQ(id.find_first_not_of("0123456789abcdef", 2), std::string::npos) << id;
        EXPECT_TRUE(UserTemplate::isUserId(id));
        seen.insert(id);
    }
    // The set drops duplicates, so 200 entries mean that no id came twice.
    EXPECT_EQ(seen.size(), 200u);
    EXPECT_FALSE(UserTemplate::isUserId("bold"));
    // The prefix alone decides. A bare "u-" counts as a user id although newId would not make one.
    EXPECT_TRUE(UserTemplate::isUserId("u-"));
}

TEST_F(UserTemplateTest, PushKeepsFortyAndDropsTheRedoTail) {
    auto full = withVersions(40);
    ASSERT_EQ(full.current, 39);
    // The history is full with v0 to v39. The push drops v0 from the front, so the index stays at
    // 39 while the entries move down by one.
    full.push(versionNamed("new"));
    EXPECT_EQ(full.versions.size(), 40u);
    EXPECT_EQ(full.current, 39);
    EXPECT_EQ(full.versions.front().note, "v1");
    EXPECT_EQ(full.versions.back().note, "new");

    auto five = withVersions(5);
    // Two undos go from index 4 to 2. The push then drops v3 and v4 and appends, which leaves v0,
    // v1, v2 and the new version with index 3.
    five.undo();
    five.undo();
    ASSERT_EQ(five.current, 2);
    EXPECT_TRUE(five.canRedo());
    five.push(versionNamed("new"));
    EXPECT_EQ(five.versions.size(), 4u);
    EXPECT_EQ(five.current, 3);
    EXPECT_FALSE(five.canRedo());
    EXPECT_EQ(five.versions[2].note, "v2");

    // A hand-edited index below 0 loses nothing.
    auto odd = withVersions(3);
    odd.current = -3;
    // Reading limits the index to the list: -3 gives the first version and 99 the last.
    EXPECT_EQ(odd.version()->note, "v0");
    odd.current = 99;
    EXPECT_EQ(odd.version()->note, "v2");
    odd.current = -3;
    // A push at -3 counts as a push at index 0. So v0 stays, v1 and v2 go as the redo tail, and
    // the new version makes two.
    odd.push(versionNamed("after"));
    EXPECT_EQ(odd.versions.size(), 2u);
    EXPECT_EQ(odd.current, 1);
}

TEST_F(UserTemplateTest, UndoRedoAtTheEnds) {
    auto t = withVersions(2);
    // A marker that is no real time. If any undo or redo below wrote the time of change, it would
    // be gone at the end.
    t.updated = "before";
    // Already at the newest version, so this must change nothing. The second undo below does the
    // same at the oldest one.
    t.redo();
    EXPECT_EQ(t.current, 1);
    t.undo();
    t.undo();
    EXPECT_EQ(t.current, 0);
    EXPECT_FALSE(t.canUndo());
    EXPECT_EQ(t.updated, "before");
}

TEST_F(UserTemplateTest, TweaksMergeOnlyIntoTheNewestTweakVersion) {
    auto t = withVersions(1);
    // The current version was made by "ai", so the tweak is pushed as a version of its own. The
    // value is clamped on the way, from 2000 to 900.
    t.applyTweak([](auto&, TemplateTweak& tw) { tw.weight = 2000; }, "Heavier");
    ASSERT_EQ(t.versions.size(), 2u);
    EXPECT_EQ(t.version()->author, "tweak");
    EXPECT_EQ(t.tweak().weight, 900);
    EXPECT_EQ(t.version()->note, "Heavier");
    // The clock is moved so that the merged version can be seen to take the new time.
    Clock::fixedNow = Clock::parseISO("2026-03-01T10:05:00Z");
    // The current version is now a tweak and also the newest, so this one goes into it. The count
    // stays at 2, note and time are replaced, and the weight set before is kept.
    t.applyTweak([](auto&, TemplateTweak& tw) { tw.tilt = 4; }, "Tilted");
    ASSERT_EQ(t.versions.size(), 2u);
    EXPECT_EQ(t.version()->note, "Tilted");
    EXPECT_EQ(t.version()->at, "2026-03-01T10:05:00Z");
    EXPECT_EQ(t.updated, "2026-03-01T10:05:00Z");
    EXPECT_EQ(t.tweak().weight, 900);
    EXPECT_EQ(t.tweak().tilt, 4);

    // After an undo onto an older tweak version, a tweak is a new version.
    t.push(versionNamed("ai again"));
    // The newest version is by "ai" again, so the tweak becomes the fourth version instead of
    // reaching back to the earlier tweak.
    t.applyTweak([](auto&, TemplateTweak& tw) { tw.tilt = 1; }, "t1");
    ASSERT_EQ(t.versions.size(), 4u);
    t.undo();
    t.undo();  // the first tweak version
    // The current version is a tweak but has a redo tail. Merging would rewrite history, so the
    // tail of two is dropped and a new version is added: 2 + 1 = 3.
    t.applyTweak([](auto&, TemplateTweak& tw) { tw.tilt = -1; }, "t2");
    EXPECT_EQ(t.versions.size(), 3u);
    EXPECT_EQ(t.version()->note, "t2");
    EXPECT_EQ(t.tweak().tilt, -1);
}

TEST_F(UserTemplateTest, Compile) {
    auto v = versionNamed("v");
    const auto plain = UserTemplate::compile(v, "u-x", "Shown");
    // With no tweak set the HTML is passed on as it is, without an empty style element in front.
    EXPECT_EQ(plain.html, v.html);
    // Id and name come from the arguments; the "draft" and "Draft" in the version's manifest are
    // replaced.
    EXPECT_EQ(plain.manifest.id, "u-x");
    EXPECT_EQ(plain.manifest.name, "Shown");
    EXPECT_FALSE(plain.builtIn);
    EXPECT_EQ(plain.manifest.safe.at("caption"), (std::vector<double>{0.06, 0.03, 0.94, 0.28}));

    v.tweak.captionAt = "bottom";
    const auto bottom = UserTemplate::compile(v, "u-x", "Shown");
    const auto& caption = bottom.manifest.safe.at("caption");
    ASSERT_EQ(caption.size(), 4u);
    // Moving the caption to the bottom mirrors its area: 1 - 0.28 = 0.72 becomes the top and 1 -
    // 0.03 = 0.97 the bottom. These come from subtraction and are compared with a small tolerance,
    // while the left edge is untouched and compared exactly.
    EXPECT_DOUBLE_EQ(caption[1], 0.72);
    EXPECT_DOUBLE_EQ(caption[3], 0.97);
    EXPECT_EQ(caption[0], 0.06);
    // The figure area keeps its place near the top, and the list with three numbers is neither
    // mirrored nor refused.
    EXPECT_EQ(bottom.manifest.safe.at("figure"), (std::vector<double>{0.1, 0.1, 0.2, 0.2}));
    EXPECT_EQ(bottom.manifest.safe.at("subcaption"), (std::vector<double>{0, 0, 1}));
    EXPECT_EQ(bottom.html, "<style>#te-canvas{--top:0}</style>\n" + v.html);
}

TEST_F(UserTemplateTest, OriginTexts) {
    struct Case {
        const char* origin;
        const char* line;
        const char* badge;
    };
    // The prefix decides and is matched by exact case, so "AI:claude" is treated like an import,
    // as is an empty origin. An unknown name after "ai:" is shown as written, and a copy of an
    // unknown template gets a general text.
    const Case cases[] = {
        {"ai:claude", "Made with Claude Code", "AI"},
        {"ai:mystery", "Made with mystery", "AI"},
        {"copy:nothing-here", "Copy of a template", "copy"},
        {"import", "Imported", "file"},
        {"", "Imported", "file"},
        {"AI:claude", "Imported", "file"},
    };
    for (const auto& c : cases) {
        UserTemplate t("u-a", "A", c.origin, versionNamed("v"));
        EXPECT_EQ(t.originLine(), c.line) << c.origin;
        EXPECT_EQ(t.badge(), c.badge) << c.origin;
    }
    UserTemplate copy("u-a", "A", "copy:bold", versionNamed("v"));
    // The name is read from the gallery, so renaming the template does not break this test.
    EXPECT_EQ(copy.originLine(), "Copy of " + ComposerTemplates::get("bold")->manifest.name);
}

TEST_F(UserTemplateTest, JSONRecords) {
    const auto t = withVersions(2);
    const auto back = JSON::decode<UserTemplate>(JSON::encode(t));
    EXPECT_EQ(back, t);
    // An unset request is left out of the record, while the last case below shows that a null one
    // reads back the same.
    EXPECT_EQ(JSON::encode(t).find("request"), std::string::npos);
    auto json = nlohmann::json::parse(JSON::encode(t));
    json.erase("current");
    // The index has no default: a record without it is refused.
    EXPECT_FALSE(JSON::fromTree<UserTemplate>(json));
    // Each case parses the record afresh, otherwise the key erased before would still be missing
    // and would cause the refusal.
    json = nlohmann::json::parse(JSON::encode(t));
    // Every version must carry its tweak key, even if nothing is set in it.
    json["versions"][0].erase("tweak");
    EXPECT_FALSE(JSON::fromTree<UserTemplate>(json));
    json = nlohmann::json::parse(JSON::encode(t));
    json["versions"][0]["request"] = nullptr;
    EXPECT_EQ(JSON::fromTree<UserTemplate>(json), t);
}

TEST_F(UserTemplateTest, RegistryAndGallery) {
    UserTemplate older("u-b", "Older", "import", versionNamed("v"));
    older.created = "2026-01-01T00:00:00Z";
    UserTemplate tieA("u-a", "Tie A", "import", versionNamed("v"));
    tieA.created = "2026-02-01T00:00:00Z";
    // The copy shares name and creation time with the first, so the id is the one thing left to
    // order the two by.
    UserTemplate tieC = tieA;
    tieC.id = "u-c";
    UserTemplate duplicateId = older;
    duplicateId.name = "Second of u-b";
    // The input is out of order and holds one id twice. The list is sorted by creation time and
    // then by id, and of the two entries with the same id the first one given is kept.
    UserTemplates::replaceAll({tieC, older, tieA, duplicateId});
    const auto listed = UserTemplates::list();
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[0].name, "Older");
    EXPECT_EQ(listed[1].id, "u-a");
    EXPECT_EQ(listed[2].id, "u-c");

    const auto found = UserTemplates::lookup("u-a");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->manifest.id, "u-a");
    EXPECT_EQ(found->manifest.name, "Tie A");
    // The general lookup reaches the user templates too and gives the same compiled result.
    EXPECT_EQ(ComposerTemplates::get("u-a"), found);

    // The gallery comes first, then the user's templates in list order.
    const auto choices = ComposerTemplates::choices();
    const auto gallery = ComposerTemplates::gallery();
    ASSERT_EQ(choices.size(), gallery.size() + 3);
    EXPECT_EQ(choices[gallery.size()].manifest.name, "Older");

    // A built-in id always wins over a user template of the same id.
    UserTemplate fake("bold", "Fake bold", "import", versionNamed("v"));
    // Registering under a built-in id is not refused here; the lookup settles it by preferring the
    // built-in.
    UserTemplates::put(fake);
    EXPECT_TRUE(ComposerTemplates::get("bold")->builtIn);

    UserTemplates::remove("u-a");
    // Removing an id that is not there does nothing.
    UserTemplates::remove("u-never");
    EXPECT_FALSE(UserTemplates::lookup("u-a"));
    // The registry is shared by the whole process, so emptying it also clears the fake "bold"
    // entry for the tests that follow.
    UserTemplates::replaceAll({});
    EXPECT_TRUE(UserTemplates::list().empty());
}

TEST(Gallery, SevenBuiltInsInTheirOrder) {
    // The ids are collected from the gallery itself, so the comparison covers order, count and
    // missing entries in one step.
    std::vector<std::string> ids;
    for (const auto& t : ComposerTemplates::gallery()) ids.push_back(t.manifest.id);
    EXPECT_EQ(ids, ComposerTemplates::builtInIds());
    ASSERT_EQ(ComposerTemplates::builtIn().size(), 7u);
    EXPECT_EQ(ComposerTemplates::builtIn().back().manifest.id, "feature");
    EXPECT_TRUE(ComposerTemplates::get("feature"));
    // An id with a path in front finds nothing, although it ends in the id of a real template.
    EXPECT_FALSE(ComposerTemplates::get("../feature"));
    EXPECT_FALSE(ComposerTemplates::load("nope"));
    EXPECT_FALSE(ComposerTemplates::get("u-missing"));
}

}  // namespace
}  // namespace stillbrook
