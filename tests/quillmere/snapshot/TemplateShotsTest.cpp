// The template pages' documentation pictures: the library seeded from the
// canned AI answers (once per folder), the drawn reference picture, the
// hooks "screenshots-templates" sets, and the picture the built program
// writes for it.
#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>

#include "FacadeStorage.h"
#include "TempDir.h"
#include "quillmere/composer/ComposerHooks.h"
#include "quillmere/composer/ComposerState.h"
#include "quillmere/model/AppModel.h"
#include "quillmere/model/WorkPool.h"
#include "quillmere/snapshot/SnapshotComposer.h"
#include "quillmere/snapshot/SnapshotTemplates.h"
#include "quillmere/templateeditor/TemplateWrenlowState.h"
#include "stillbrook/composer/ComposerImageIO.h"
#include "stillbrook/db/RowStores.h"
#include "stillbrook/demo/DemoTemplates.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/platform/Subprocess.h"

using namespace quillmere;
using stillbrook::UserTemplate;
namespace fs = std::filesystem;

namespace {

// Checks how the template library is seeded, how the reference picture is made, and what the
// template screens set up for the editor. The fixture gives each test an empty database in its own
// folder, and that folder also holds the library and the picture. SnapshotComposerP2b::configure
// leaves a page and a prepare hook in static state, and the Editor helper then plays the part of
// the page that calls the hook. Because that state is shared by the process, it is reset around
// each test and between screens. The last test runs the built program as a child process and looks
// at the pictures it writes.
class TemplateShots : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    std::shared_ptr<stillbrook::Wrenlow> core;
    std::unique_ptr<AppModel> model;

    void SetUp() override {
        resetComposerHooks();
        core = std::make_shared<stillbrook::Wrenlow>((dir / "wrenlow.sqlite").string(), nullptr, nullptr,
                                                     nullptr, nullptr);
        model = std::make_unique<AppModel>(core, true, std::nullopt, std::nullopt);
    }
    void TearDown() override {
        // The model goes before the hooks are cleared, in the reverse order of SetUp.
        model.reset();
        resetComposerHooks();
    }
    // Opens the library anew over the data folder on each call, so the tests see what was stored
    // there and not the state of an earlier object.
    stillbrook::TemplateLibrary library() const { return stillbrook::TemplateLibrary(core->dataDir()); }
    std::map<std::string, UserTemplate> byName() const {
        std::map<std::string, UserTemplate> out;
        // A later template replaces an earlier one of the same name, so the size of this map is
        // the number of different names.
        for (const auto& t : library().all()) out[t.name] = t;
        return out;
    }
};

TEST_F(TemplateShots, SeedingMakesThreeTemplatesOnceFromTheCannedAnswers) {
    auto lib = library();
    const auto seeded = SnapshotComposerP2b::seedLibrary(lib);
    ASSERT_TRUE(seeded);
    auto all = byName();
    // Asserted first, because operator[] below would quietly make an empty template for a missing
    // name.
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(seeded->first.id, all["Ember tilt"].id);
    EXPECT_EQ(seeded->second.id, all["Mint stack"].id);

    // Ember tilt: a conversation of three requests on one design.
    const auto& ember = all["Ember tilt"];
    EXPECT_EQ(ember.origin, "ai:claude");
    ASSERT_EQ(ember.versions.size(), 3u);
    // An index from 0, so 2 means the last of the three versions is the one in use.
    EXPECT_EQ(ember.current, 2);
    struct Row {
        std::string request;
        double captionSize;
        double phoneX;
    };
    // Each request changes one value and keeps the rest: the caption grows from 34 to 40, then the
    // phone moves from 0.5 to 0.42. That is the 8% named in the note checked below.
    const std::vector<Row> rows{{std::string(stillbrook::DemoTemplates::emberRequest), 34, 0.5},
                                {"bigger caption", 40, 0.5},
                                {"move the phone left", 40, 0.42}};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& v = ember.versions[i];
        EXPECT_EQ(v.request, std::optional<std::string>(rows[i].request)) << i;
        EXPECT_EQ(v.tweak.captionSize, std::optional<double>(rows[i].captionSize)) << i;
        EXPECT_EQ(v.tweak.phoneX, std::optional<double>(rows[i].phoneX)) << i;
        EXPECT_EQ(v.tweak.tilt, std::optional<double>(-6)) << i;
        EXPECT_EQ(v.author, "ai:claude");
        EXPECT_EQ(v.at, ember.versions[0].at) << "one time stamp";
        EXPECT_EQ(v.html, ember.versions[0].html);
        EXPECT_EQ(v.failure, std::nullopt);
    }
    EXPECT_EQ(ember.versions[2].note, "Phone moved 8% left; the caption now starts under its right edge.");

    const auto& mint = all["Mint stack"];
    ASSERT_EQ(mint.versions.size(), 1u);
    EXPECT_EQ(mint.versions[0].request, std::optional<std::string>(stillbrook::DemoTemplates::mintRequest));
    EXPECT_EQ(mint.badge(), "AI");

    // Plain dark: a copy of bold, then the recoloured version.
    const auto& plain = all["Plain dark"];
    EXPECT_EQ(plain.origin, "copy:bold");
    // The count is a lower bound, as only the last version is looked at.
    ASSERT_GE(plain.versions.size(), 2u);
    const auto& last = plain.versions.back();
    EXPECT_EQ(last.note, "Near-black, orange accent");
    std::map<std::string, std::string> byRole;
    for (const auto& c : last.manifest.colors)
        if (!byRole.count(c.role)) byRole[c.role] = c.value;
    EXPECT_EQ(byRole["background"], "#0E1012");
    EXPECT_EQ(byRole["accent"], "#FF7A1A");

    // Once per folder.
    const auto again = SnapshotComposerP2b::seedLibrary(lib);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->first.id, seeded->first.id);
    // Counted from the library itself, since a second template under an existing name would not
    // change the size of byName().
    EXPECT_EQ(library().all().size(), 3u);
}

TEST_F(TemplateShots, TheReferencePictureIsDrawnOnceAndThenReused) {
    const fs::path file = SnapshotComposerP2b::referencePicture(*model);
    EXPECT_EQ(file, core->dataDir() / "reference.png");
    QImage picture(QString::fromStdString(file.string()));
    // Stops on a wrong size, or on a picture that did not load, because the pixel positions below
    // are valid only inside 300 by 650.
    ASSERT_EQ(picture.size(), QSize(300, 650));
    // Bottom rows orange, top rows near black, the phone's light screen in
    // the middle and a white caption bar low on the left.
    EXPECT_GT(qRed(picture.pixel(5, 648)), 200);
    EXPECT_LT(qRed(picture.pixel(5, 1)), 40);
    EXPECT_GT(qGray(picture.pixel(150, 300)), 220);
    EXPECT_LT(qGray(picture.pixel(72, 300)), 40) << "the phone's dark edge";
    EXPECT_EQ(picture.pixel(100, 650 - 100), qRgb(255, 255, 255));

    // Puts text in place of the picture. The second call must return the path and leave the bytes
    // alone, so a file that exists is reused without regard to its contents.
    testsupport::writeFile(file, "kept as it is");
    EXPECT_EQ(SnapshotComposerP2b::referencePicture(*model), file);
    EXPECT_EQ(testsupport::readFile(file), "kept as it is");
}

TEST_F(TemplateShots, TheLibraryScreenOpensTheLibraryWithEmberSelected) {
    EXPECT_TRUE(SnapshotComposerP2b::handles("screenshots-templates"));
    // Near misses on the name: a shorter form, the other family's beginning, and the bare last
    // word. None of them may set a page.
    for (const char* other : {"screenshots", "screenshots-composer", "composer-templates", "templates"}) {
        EXPECT_FALSE(SnapshotComposerP2b::handles(other)) << other;
        SnapshotComposerP2b::configure(*model, other);
        EXPECT_FALSE(SnapshotComposerP2b::page) << other;
    }
    EXPECT_TRUE(library().all().empty()) << "other screens seed nothing";
    SnapshotComposerP2b::configure(*model, "screenshots-templates");
    ASSERT_TRUE(SnapshotComposerP2b::page);
    EXPECT_EQ(*SnapshotComposerP2b::page, ComposerPage::library());
    EXPECT_EQ(SnapshotComposerP2b::librarySelection, std::optional<std::string>(byName()["Ember tilt"].id));
    EXPECT_EQ(ComposerHooks::selectIndex, std::optional<int>(0));
}

// The editor page calls the hook with the state it has just made.
struct Editor {
    // The state is built on the composer, so the composer is declared first and destroyed last.
    ComposerState composer;
    TemplateWrenlowState state;
    Editor(AppModel& model, const stillbrook::TrackedApp& app)
        : composer(model.settingsModel(), model, model, app), state(composer, std::nullopt) {
        // Runs once both members exist, since the hook fills in the finished state. The hook is
        // empty when no screen has set one.
        if (WrenlowHooks::prepare) WrenlowHooks::prepare(state);
    }
};

TEST_F(TemplateShots, TheWorkshopScreensFillTheEditorWithACopyOfEmber) {
    // Checks draw flat pages here; the program draws them for real.
    TemplateWrenlowState::setCheckRender([](const stillbrook::ComposerRenderer::Job& job) {
        stillbrook::ComposerRenderer::Output out;
        const auto width = job.pixelWidth.value_or(job.size.width);
        out.image = stillbrook::Bitmap::filled(
            width,
            stillbrook::ComposerRenderer::heightFor(job.size.logicalWidth, job.size.logicalHeight, width), 20,
            20, 20);
        return out;
    });
    const auto id = rowsOf(*core).apps.insertApp("Lumen", std::string("1000000001"),
                                                 stillbrook::AppKind::mine, {"us"}, "A photo editor",
                                                 std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    const auto app = *rowsOf(*core).apps.app(id);
    struct Case {
        std::string screen;
        std::size_t versions;
        bool showCode;
    };
    // The tweak screens show one version more than the seeded three, because the tweak is added on
    // top of the copy. The two differ only in whether the code is shown.
    for (const Case& c : std::vector<Case>{{"screenshots-newtemplate", 3, false},
                                           {"screenshots-tweak", 4, false},
                                           {"screenshots-tweak-code", 4, true}}) {
        // Drops the page and the hook of the screen before, so a screen that set nothing would be
        // noticed. The library in the folder stays, and the later screens find it already seeded.
        resetComposerHooks();
        SnapshotComposerP2b::configure(*model, c.screen);
        ASSERT_EQ(SnapshotComposerP2b::page,
                  std::optional<ComposerPage>(ComposerPage::wrenlow(std::nullopt)));
        // Taken after the library was seeded and before the editor opens, for the comparison at
        // the end of the pass.
        const auto saved = byName()["Ember tilt"];
        {
            Editor editor(*model, app);
            auto& state = editor.state;
            // The prepare hook remembers the state it was given; settle() below depends on that
            // pointer to know whose checks to wait for.
            EXPECT_EQ(SnapshotComposerP2b::wrenlow.data(), &state) << c.screen;
            ASSERT_TRUE(state.shown().template_) << c.screen;
            const auto& shown = *state.shown().template_;
            EXPECT_EQ(shown.name, "Ember tilt");
            EXPECT_EQ(state.shown().name, "Ember tilt");
            EXPECT_NE(shown.id, saved.id) << "a copy";
            ASSERT_EQ(shown.versions.size(), c.versions) << c.screen;
            EXPECT_EQ(state.shown().showCode, c.showCode) << c.screen;
            EXPECT_EQ(state.shown().previewLocale, "de-DE");
            std::vector<std::string> requests;
            // Only the lines typed by the user are compared; the conversation may hold other kinds
            // as well.
            for (const auto& line : state.shown().lines)
                if (line.kind == WrenlowLine::Kind::user) requests.push_back(line.text);
            EXPECT_EQ(requests,
                      (std::vector<std::string>{std::string(stillbrook::DemoTemplates::emberRequest),
                                                "bigger caption", "move the phone left"}));
            ASSERT_FALSE(state.shown().lines.empty());
            EXPECT_EQ(state.shown().lines.front().references,
                      std::vector<fs::path>{core->dataDir() / "reference.png"});
            EXPECT_TRUE(fs::exists(core->dataDir() / "reference.png"));
            // These values belong to the added version alone. The glow colour is compared only if
            // the manifest lists it by that name.
            if (c.versions == 4) {
                const auto& last = shown.versions.back();
                EXPECT_EQ(last.note, "Tweaks");
                EXPECT_EQ(last.tweak.font, std::optional<std::string>("Avenir Next"));
                EXPECT_EQ(last.tweak.tilt, std::optional<double>(-9));
                EXPECT_EQ(last.tweak.captionAt, std::optional<std::string>("top"));
                for (const auto& colour : last.manifest.colors)
                    if (colour.name == "--glow") {
                        EXPECT_EQ(colour.value, "#FF5A36");
                    }
            }
            // Has to run while the editor is still alive, as it waits on the editor's state.
            SnapshotComposerP2b::settle();
            EXPECT_FALSE(state.shown().checking) << "settle waits for the checks";
        }
        EXPECT_TRUE(SnapshotComposerP2b::wrenlow.isNull()) << "a weak pointer";
        // Lets work still in the pool finish, for up to 20 seconds, so that a late save would show
        // up in the library read next.
        quillmere::workPool().waitForDone(20000);
        const auto after = byName();
        EXPECT_EQ(after.size(), 3u) << "nothing more saved";
        EXPECT_EQ(after.at("Ember tilt"), saved) << "the saved template is not changed";
    }
    // The render function is static, so an empty one is put back for whatever runs afterwards.
    TemplateWrenlowState::setCheckRender({});
}

TEST_F(TemplateShots, TheEmptyWorkshopHasOnlyTheRequestTyped) {
    const auto id = rowsOf(*core).apps.insertApp("Lumen", std::string("1000000001"),
                                                 stillbrook::AppKind::mine, {"us"}, "A photo editor",
                                                 std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    SnapshotComposerP2b::configure(*model, "screenshots-newtemplate-empty");
    ASSERT_EQ(SnapshotComposerP2b::page, std::optional<ComposerPage>(ComposerPage::wrenlow(std::nullopt)));
    Editor editor(*model, *rowsOf(*core).apps.app(id));
    // The request stands in the input field but has not been sent, so there is no template and no
    // conversation line yet. The remembered pointer stays null too.
    EXPECT_EQ(editor.state.shown().input, stillbrook::DemoTemplates::emberRequest);
    EXPECT_FALSE(editor.state.shown().template_);
    EXPECT_TRUE(editor.state.shown().lines.empty());
    EXPECT_TRUE(SnapshotComposerP2b::wrenlow.isNull());
}

TEST(TemplateShotsRun, TheProgramDrawsTheLibraryAndTheWorkshop) {
    testsupport::TempDir home;
    // The child gets its home, cache and temporary folders inside the test's own folder, so it
    // neither reads nor changes the user's settings. The fixed time zone keeps times the same on
    // each machine. Leak detection is off, because a leak report at exit would turn the status
    // checked below into a failure.
    std::map<std::string, std::string> env{{"HOME", home.path().string()},
                                           {"PATH", "/usr/bin:/bin"},
                                           {"TMPDIR", home.path().string()},
                                           {"XDG_CACHE_HOME", (home / "cache").string()},
                                           {"XDG_RUNTIME_DIR", home.path().string()},
                                           {"TZ", "UTC"},
                                           {"ASAN_OPTIONS", "detect_leaks=0"}};
    // Under the thread checker the program reads the same suppressions.
    if (const char* tsan = std::getenv("TSAN_OPTIONS")) env["TSAN_OPTIONS"] = tsan;
    // One look: the pages' own tests draw both.
    for (const char* screen : {"screenshots-templates", "screenshots-tweak"}) {
        const fs::path out = home / (std::string(screen) + ".png");
        const std::vector<std::string> args{"--snapshot", screen, out.string()};
        const auto done = stillbrook::Subprocess::captureAll(TESSARINE_EXE, args, env, 300);
        EXPECT_EQ(done.status, 0) << done.err;
        EXPECT_NE(done.out.find("Wrote "), std::string::npos) << done.out << done.err;
        ASSERT_TRUE(fs::exists(out)) << done.out << done.err;
        // No size is asked for, so the page has the default 1440 by 900, drawn here at two pixels
        // to the point.
        EXPECT_EQ(QImage(QString::fromStdString(out.string())).size(), QSize(2880, 1800));
        // Keeps a copy outside the temporary folder, which goes away with the test. Overwriting is
        // needed because copy_file otherwise fails on a picture left by an earlier run.
        fs::create_directories(TESSARINE_TEST_OUTPUT);
        fs::copy_file(out, fs::path(TESSARINE_TEST_OUTPUT) / out.filename(),
                      fs::copy_options::overwrite_existing);
    }
}

}  // namespace
