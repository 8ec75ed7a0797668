// The built program's snapshot mode, run as a child process with no display,
// a temporary HOME, cache and temporary folder: what it prints, the pictures
// it writes (copied to the test's output folder for review) and the files it
// leaves behind.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <QImageReader>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "FacadeStorage.h"
#include "PdfFacts.h"
#include "SharedPictures.h"
#include "TempDir.h"
#include "quillmere/snapshot/Snapshot.h"
#include "stillbrook/ai/AIText.h"
#include "stillbrook/composer/ShotSetRepo.h"
#include "stillbrook/composerbase/ComposerSize.h"
#include "stillbrook/db/RowStores.h"
#include "stillbrook/demo/DemoSeed.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/model/Clock.h"
#include "stillbrook/model/TrackedApp.h"
#include "stillbrook/platform/Subprocess.h"

namespace fs = std::filesystem;
using stillbrook::Subprocess;
using testing::HasSubstr;
using testing::StartsWith;

namespace {

class SnapshotRun : public ::testing::Test {
protected:
    testsupport::TempDir home;
    testsupport::TempDir temp;
    std::map<std::string, std::string> env;

    // One cache for the suite's runs, as a user's runs have: the demo's
    // pictures drawn by one run are read by the next.
    static const fs::path& cache() {
        static testsupport::TempDir dir;
        return dir.path();
    }

    void SetUp() override {
        // No DISPLAY and no WAYLAND_DISPLAY: the mode needs neither.
        env = {{"HOME", home.path().string()},
               {"PATH", "/usr/bin:/bin"},
               {"TMPDIR", temp.path().string()},
               {"XDG_CACHE_HOME", cache().string()},
               {"XDG_RUNTIME_DIR", temp.path().string()},
               {"TZ", "UTC"},
               {"ASAN_OPTIONS", "detect_leaks=0"}};
        // Under the thread checker the program reads the same suppressions.
        if (const char* tsan = std::getenv("TSAN_OPTIONS")) env["TSAN_OPTIONS"] = tsan;
    }

    Subprocess::Capture run(std::vector<std::string> args) {
        return Subprocess::captureAll(TESSARINE_EXE, args, env, 300);
    }

    // Writes the picture to `name` in the home and keeps a copy for review.
    // Keeps a copy of a written picture in the test's output folder.
    static void keep(const fs::path& picture, const std::string& name) {
        if (!fs::exists(picture)) return;
        fs::create_directories(TESSARINE_TEST_OUTPUT);
        fs::copy_file(picture, fs::path(TESSARINE_TEST_OUTPUT) / name, fs::copy_options::overwrite_existing);
    }

    static QSize pixels(const fs::path& png) {
        return QImageReader(QString::fromStdString(png.string())).size();
    }

    // Nothing of a run stays in the temporary folder.
    std::vector<std::string> leftInTemp() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(temp.path()))
            if (entry.path().filename().string().rfind("qm-snapshot", 0) == 0)
                names.push_back(entry.path().filename().string());
        return names;
    }
};

}  // namespace

TEST_F(SnapshotRun, BoardWithoutADisplayWritesTheDoubleSizePicture) {
    auto result = run({"--snapshot", "board", (home / "out.png").string()});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "Wrote " + (home / "out.png").string() + " (2880\u00d71800)\n");
    EXPECT_EQ(pixels(home / "out.png"), QSize(2880, 1800));
    EXPECT_THAT(leftInTemp(), testing::IsEmpty());
    // Icons are kept in the user's cache, owner only.
    const fs::path icons = cache() / "Tessarine" / "snapshot-icons";
    ASSERT_TRUE(fs::is_directory(icons));
    struct stat info {};
    ASSERT_EQ(::stat(icons.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    keep(home / "out.png", "board-dark.png");
}

TEST_F(SnapshotRun, ScreensWithSwitchesGlowsAndFadesDrawWithoutColourWarnings) {
    // Qt only warns of a colour value out of range and draws on; the warning
    // on the error stream is the one sign of a fault in the colour math.
    for (const char* screen : {"settings", "welcome", "map", "export"}) {
        SCOPED_TRACE(screen);
        auto result = run({"--snapshot", screen, (home / "out.png").string(), "--light"});
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_THAT(result.err, testing::Not(HasSubstr("QColor::")));
        EXPECT_THAT(result.err, testing::Not(HasSubstr("out of range")));
    }
}

TEST_F(SnapshotRun, RefusalsSayWhyAndWriteNothing) {
    struct Case {
        std::vector<std::string> args;
        std::string line;  // the whole line, or its beginning when it ends in "…"
    };
    const std::string out = (home / "x.png").string();
    // What stands at the picture's name and is no file is told and left as
    // it was, where a rename over it would have replaced it.
    const std::string pipe = (home / "pipe").string();
    const std::string folder = (home / "folder").string();
    const std::string mine = (home / "mine.sqlite").string();
    { stillbrook::Wrenlow made(mine, nullptr, nullptr, nullptr, nullptr); }
    const std::vector<Case> cases{
        // A pipe is told before anything is drawn.
        {{"--snapshot", "board", pipe},
         "tessarine: Nothing was written to " + pipe + ": it is a device, a pipe or a socket, not a file."},
        {{"--snapshot", "report-csv", pipe},
         "tessarine: Nothing was written to " + pipe + ": it is a device, a pipe or a socket, not a file."},
        {{"--snapshot", "board", folder},
         "write failed: Nothing was written to " + folder + ": it is a folder, not a file."},
        {{"--snapshot", "nosuch", out}, quillmere::Snapshot::unknownScreen("nosuch", false)},
        // Over a named database too: no picture of the board in its place.
        {{"--snapshot", "nosuch", out, "--db", mine}, quillmere::Snapshot::unknownScreen("nosuch", true)},
        {{"--snapshot", "map-hover-play-x", out, "--db", mine},
         quillmere::Snapshot::unknownScreen("map-hover-play-x", true)},
        {{"--snapshot", "firstrun-board", out, "--db", mine},
         quillmere::Snapshot::unknownScreen("firstrun-board", true)},
        {{"--snapshot", "map-hover", out}, quillmere::Snapshot::unknownScreen("map-hover", false)},
        {{"--snapshot", "folder", folder, "--db", mine}, quillmere::Snapshot::unknownScreen("folder", true)},
        {{"--snapshot", "firstrun-bogus", out}, "Unknown first-run screen firstrun-bogus"},
        // The database to copy is judged as every mode judges one, before
        // anything is made.
        {{"--snapshot", "board", out, "--db", "/no/dir/a.sqlite"},
         "tessarine: /no/dir/a.sqlite is not there, so there is no database to read. Nothing was changed."},
        {{"--db", (home / "not-a-database.sqlite").string(), "--snapshot", "board", out},
         "tessarine: " + (home / "not-a-database.sqlite").string() +
             " is a text file, not a database file. Nothing was changed."},
        {{"--snapshot", "board", (home / "missing" / "x.png").string()}, "write failed: …"},
        {{"--snapshot", "firstrun-filling", out, "--seed", "portfolio"},
         "Unknown first-run screen firstrun-filling"},
    };
    testsupport::writeFile(home / "not-a-database.sqlite", std::string(4096, 'x'));
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    fs::create_directory(folder);
    // A refusal is a failure: its line goes to standard error, with status 1,
    // so that a script that makes the pictures stops at it.
    for (const auto& c : cases) {
        auto result = run(c.args);
        EXPECT_EQ(result.status, 1) << c.line;
        EXPECT_EQ(result.out, "") << c.line;
        const bool prefix = c.line.size() > 3 && c.line.compare(c.line.size() - 3, 3, "\u2026") == 0;
        if (prefix)
            EXPECT_THAT(result.err, StartsWith(c.line.substr(0, c.line.size() - 3))) << result.err;
        else
            EXPECT_EQ(result.err, c.line + "\n");
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        EXPECT_FALSE(fs::exists(out)) << c.line;
        EXPECT_THAT(leftInTemp(), testing::IsEmpty()) << c.line;
    }
    EXPECT_FALSE(fs::exists(home / "missing"));
    EXPECT_EQ(fs::status(pipe).type(), fs::file_type::fifo);
    EXPECT_TRUE(fs::is_empty(folder));
}

// Without XDG_RUNTIME_DIR (a cron job, a bare container) the run says only
// its own line: no warning of the toolkit's, and no runtime folder left in
// the temporary folder.
TEST_F(SnapshotRun, WithoutARuntimeFolderOnlyItsOwnLineIsSaid) {
    env.erase("XDG_RUNTIME_DIR");
    const fs::path out = home / "welcome.png";
    auto result = run({"--snapshot", "welcome", out.string()});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_THAT(result.out, StartsWith("Wrote " + out.string()));
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(fs::exists(out));
    EXPECT_EQ(std::distance(fs::directory_iterator(temp.path()), fs::directory_iterator()), 0);
}

TEST_F(SnapshotRun, SizeOptionSetsThePointSize) {
    for (const auto& [size, pixelsWritten] : std::vector<std::pair<std::string, QSize>>{
             {"1200X800", {2400, 1600}}, {"800x600x2", {2880, 1800}}}) {
        const fs::path out = home / ("size-" + size + ".png");
        auto result = run({"--snapshot", "welcome", out.string(), "--size", size});
        EXPECT_EQ(result.status, 0);
        EXPECT_THAT(result.out, StartsWith("Wrote " + out.string())) << size;
        EXPECT_EQ(pixels(out), pixelsWritten) << size;
    }
}

TEST_F(SnapshotRun, ANamedDatabaseIsDrawnFromACopyAndNeverWritten) {
    const fs::path db = home / "mine.sqlite";
    std::int64_t main = 0;
    {
        stillbrook::Wrenlow core(db.string(), nullptr, nullptr, nullptr, nullptr);
        main = stillbrook::DemoSeed::seedNeutral(core).at("main");
        stillbrook::Clock::fixedNow.reset();
    }
    std::map<std::string, std::string> before;
    for (const auto& entry : fs::directory_iterator(home.path()))
        if (entry.is_regular_file())
            before[entry.path().filename().string()] = testsupport::readFile(entry.path());
    ASSERT_TRUE(before.count("mine.sqlite"));

    const fs::path out = home / "db-map.png";
    auto result = run({"--snapshot", "map-hover", out.string(), "--db", db.string(), "--app",
                       std::to_string(main), "--tab", "history", "--light"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "Wrote " + out.string() + " (2880\u00d71800)\n");
    // Every file that was there is byte for byte the same (the seeding's
    // pace file among them), and the database gained no journal beside it.
    for (const auto& [name, content] : before) EXPECT_EQ(testsupport::readFile(home / name), content) << name;
    for (const auto& entry : fs::directory_iterator(home.path()))
        if (!before.count(entry.path().filename().string())) {
            EXPECT_THAT(entry.path().filename().string(), testing::Not(HasSubstr("mine.sqlite-")))
                << entry.path();
        }
    EXPECT_THAT(leftInTemp(), testing::IsEmpty());
    keep(out, "db-map-hover-light.png");
}

TEST_F(SnapshotRun, ReportNamesWriteTheReportFilesOfTheLastDaysBeforeTheDemoDay) {
    struct Case {
        std::string screen;
        std::vector<std::string> extra;
        std::string since;  // the CSV's "Rank on" day
    };
    const std::vector<Case> cases{
        {"report-csv", {}, "2026-09-26"},
        {"report-csv", {"--export-days", "7"}, "2026-10-19"},
        {"report-csv", {"--export-days", "x"}, "2026-09-26"},
        {"report-html", {}, ""},
    };
    for (const auto& c : cases) {
        const fs::path out = home / (c.screen + ".out");
        std::vector<std::string> args{"--snapshot", c.screen, out.string()};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        auto result = run(args);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, "Wrote " + out.string() + "\n") << result.err;
        const std::string text = testsupport::readFile(out);
        if (c.screen == "report-csv") {
            EXPECT_THAT(text, StartsWith("\xEF\xBB\xBFKeyword,"));
            EXPECT_THAT(text, HasSubstr("Rank on " + c.since));
            // Every line ends in CR LF, and there are rows under the header.
            EXPECT_GT(std::count(text.begin(), text.end(), '\n'), 1);
            EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), std::count(text.begin(), text.end(), '\r'));
            EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
        } else {
            EXPECT_THAT(text, HasSubstr("<table"));
            EXPECT_THAT(text, HasSubstr("</html>"));
        }
        EXPECT_THAT(leftInTemp(), testing::IsEmpty());
    }
}

TEST_F(SnapshotRun, ReportPdfWritesA4PagesMadeByTessarine) {
    const fs::path out = home / "report.pdf";
    auto result = run({"--snapshot", "report-pdf", out.string()});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "Wrote " + out.string() + "\n") << result.err;
    const auto pdf = testsupport::readPdf(out);
    ASSERT_TRUE(pdf.has_value());
    EXPECT_GE(pdf->mediaBoxes.size(), 1u);
    for (const auto& box : pdf->mediaBoxes) {
        EXPECT_DOUBLE_EQ(box[2] - box[0], 595.28);
        EXPECT_DOUBLE_EQ(box[3] - box[1], 841.89);
    }
    EXPECT_EQ(pdf->creator, std::optional<std::string>("Tessarine"));
    EXPECT_THAT(leftInTemp(), testing::IsEmpty());
    keep(out, "report.pdf");

    // Without an app there is no report, and nothing is written.
    const fs::path none = home / "none.pdf";
    result = run({"--snapshot", "report-pdf", none.string(), "--seed", "other"});
    EXPECT_EQ(result.out, "no app\n");
    EXPECT_FALSE(fs::exists(none));
}

// Pictures of the catalogue in both looks, kept for review; each is written.
// The whole catalogue is drawn once, in one process (SharedPictures.h).
class SnapshotPictures : public SnapshotRun, public testing::WithParamInterface<std::string> {};

TEST_P(SnapshotPictures, RendersDarkAndLight) {
    for (bool light : {false, true}) {
        const sharedpictures::Picture picture{GetParam(), {}, light};
        const auto drawn = sharedpictures::drawn("catalogue", picture);
        EXPECT_TRUE(drawn.ended) << drawn.lines;
        EXPECT_EQ(drawn.lines, "Wrote " + drawn.file.string() + " (2880\u00d71800)\n");
        keep(drawn.file, picture.file());
    }
}

INSTANTIATE_TEST_SUITE_P(Catalogue, SnapshotPictures,
                         testing::Values("map-inspector", "brainstorm", "settings-alerts", "firstrun-filled",
                                         "firstrun-reading", "welcome", "about", "help", "add-app"),
                         [](const auto& info) {
                             std::string name = info.param;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// The composer pages with prepared state over the demo screenshot set, light
// and dark, kept for review. They are drawn in one process, which starts the
// page renderer's browser once for all of them (SharedPictures.h).
class ComposerPictures : public SnapshotRun {
protected:
    void drawBoth(const std::string& screen, const std::vector<std::string>& options = {}) {
        for (bool light : {false, true}) {
            const sharedpictures::Picture picture{screen, options, light};
            const std::string name = picture.file();
            const auto drawn = sharedpictures::drawn("composer", picture);
            EXPECT_TRUE(drawn.ended) << name << ": " << drawn.lines;
            EXPECT_THAT(drawn.lines,
                        testing::EndsWith("Wrote " + drawn.file.string() + " (2880\u00d71800)\n"))
                << name;
            EXPECT_EQ(pixels(drawn.file), QSize(2880, 1800)) << name;
            keep(drawn.file, name);
            EXPECT_THAT(drawn.leftInTemp, testing::IsEmpty()) << name;
        }
    }
};

TEST_F(ComposerPictures, SimulatorMidCapture) {
    drawBoth("screenshots-simulator");
}

TEST_F(ComposerPictures, SimulatorWithoutDeveloperTools) {
    drawBoth("screenshots-simulator-noxcode");
}

TEST_F(ComposerPictures, SearchPreview) {
    drawBoth("screenshots-preview");
}

TEST_F(ComposerPictures, ResultsWallWithoutTheAd) {
    drawBoth("screenshots-wall", {"--pv-noad"});
}

TEST_F(ComposerPictures, CaptionsWithGermanIdeas) {
    drawBoth("screenshots-captions", {"--pv-ai", "--locale", "de-DE"});
}

TEST_F(ComposerPictures, EditorWithTheCaptionStartSelected) {
    drawBoth("screenshots-highlight");
}

// The check renders of the demo set: six templates in three languages at the
// required size, and the first shot at every other size.
TEST_F(SnapshotRun, ComposerGalleryWritesTemplateAndSizeRendersInThreeLanguages) {
    const fs::path out = home / "gallery";
    auto result = run({"--snapshot", "composer-gallery", out.string()});
    // A run that stopped early or drew nothing says why in its lines.
    ASSERT_EQ(result.status, 0) << result.out << result.err;
    ASSERT_TRUE(fs::is_directory(out)) << result.out << result.err;
    std::set<std::string> expected;
    for (const std::string locale : {"en-US", "de-DE", "ja"}) {
        for (const std::string templateId : {"bold", "edge", "paper", "split", "number", "card"})
            expected.insert(templateId + "-" + locale + ".png");
        for (const auto& size : stillbrook::ComposerSizes::all()) {
            if (size.id == stillbrook::ComposerSize::requiredId) continue;
            const bool jpeg = size.format == stillbrook::ComposerFormat::jpeg && !size.single;
            expected.insert("sizes/bold-" + locale + "-" + size.id + (jpeg ? ".jpg" : ".png"));
        }
    }
    std::set<std::string> written;
    for (const auto& entry : fs::recursive_directory_iterator(out))
        if (entry.is_regular_file()) written.insert(fs::relative(entry.path(), out).string());
    EXPECT_EQ(written, expected) << result.out << result.err;
    EXPECT_EQ(written.size(), 18u + 3u * (stillbrook::ComposerSizes::all().size() - 1));
    // Sizes as the catalogue says, and a JPEG where the store takes one.
    EXPECT_EQ(pixels(out / "bold-en-US.png"), QSize(1206, 2622));
    EXPECT_EQ(pixels(out / "sizes/bold-ja-play-phone.jpg"), QSize(1080, 1920));
    EXPECT_EQ(pixels(out / "sizes/bold-de-DE-play-feature.png"), QSize(1024, 500));
    EXPECT_EQ(testsupport::readFile(out / "sizes/bold-ja-play-phone.jpg").substr(0, 3), "\xff\xd8\xff");
    EXPECT_THAT(result.out, HasSubstr("Wrote card-ja.png (1206\u00d72622)\n"));
    // Findings, when any, name their file; none at all is said in one line.
    const std::string lastWrite = "(1024\u00d7500)\n";
    auto tail = result.out.substr(result.out.rfind(lastWrite) + lastWrite.size());
    if (!tail.empty() && tail != "All renders passed their checks.\n") {
        EXPECT_THAT(tail, testing::MatchesRegex("([A-Za-z0-9-]+\\.(png|jpg): [^\n]+\n)+"));
    }
    keep(out / "edge-de-DE.png", "composer-gallery-edge-de-DE.png");
    keep(out / "card-ja.png", "composer-gallery-card-ja.png");
}

TEST_F(SnapshotRun, ComposerFilesWithoutASetSaySo) {
    // The portfolio has no neutral app, so no demo set is written.
    auto result = run({"--snapshot", "composer-gallery", (home / "none").string(), "--seed", "portfolio"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "no set\n");
    EXPECT_FALSE(fs::exists(home / "none"));
}

// A store export of a named database's one-shot set: every size in the three
// render languages, its summary, checklist and notes.
TEST_F(SnapshotRun, ComposerExportWritesAStoreExportAndItsSummary) {
    const fs::path db = home / "one.sqlite";
    std::int64_t app = 0;
    {
        stillbrook::Wrenlow core(db.string(), nullptr, nullptr, nullptr, nullptr);
        app = rowsOf(core).apps.insertApp("Vaverezed", std::string("1000000001"), stillbrook::AppKind::mine,
                                          {"us"}, "A habit tracker");
        stillbrook::ShotSetRepo(dbOf(core)).createShotSet(app, "Main", "bold", {"en-US"}, {"iphone-63"}, 1);
    }
    const fs::path out = home / "export";
    auto result = run(
        {"--snapshot", "composer-export", out.string(), "--db", db.string(), "--app", std::to_string(app)});
    EXPECT_EQ(result.status, 0);
    auto lines = stillbrook::AIText::splitLines(result.out);
    ASSERT_FALSE(lines.empty()) << result.out;
    std::smatch summary;
    ASSERT_TRUE(
        std::regex_match(lines[0], summary, std::regex("Wrote ([0-9]+) files in [0-9]+\\.[0-9] s; 0 failed")))
        << result.out;
    std::size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(out / "Vaverezed screenshots"))
        files += entry.is_regular_file() && entry.path().extension() != ".txt";
    EXPECT_EQ(std::to_string(files), summary[1].str());
    EXPECT_GE(files, 3u * (stillbrook::ComposerSizes::all().size() - 1));
    // Checklist lines, then the notes in path order.
    std::vector<std::string> notes;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        if (lines[i].rfind("  note ", 0) == 0) {
            notes.push_back(lines[i].substr(7, lines[i].find(": ") - 7));
            continue;
        }
        EXPECT_TRUE(notes.empty()) << "a checklist line after the notes: " << lines[i];
        EXPECT_THAT(lines[i], testing::MatchesRegex("  (ok|!!) .+"));
    }
    EXPECT_TRUE(std::is_sorted(notes.begin(), notes.end()));
}
