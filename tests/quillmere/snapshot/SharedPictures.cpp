#include "SharedPictures.h"

// Before Qt, whose "slots" keyword would rewrite a member of that name.
#include "stillbrook/composer/ComposerRenderer.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QPalette>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>

#include "TempDir.h"
#include "quillmere/snapshot/Snapshot.h"
#include "quillmere/snapshot/SnapshotArgs.h"
#include "quillmere/snapshot/SnapshotComposer.h"
#include "quillmere/theme/Vedor.h"
#include "stillbrook/model/Clock.h"
#include "stillbrook/model/PlainError.h"

namespace fs = std::filesystem;

namespace sharedpictures {

namespace {

// Written last by drawAll: the folder holds a whole group.
const char* const completeMark = "complete";

std::vector<Picture> bothLooks(const std::vector<std::pair<std::string, std::vector<std::string>>>& screens) {
    std::vector<Picture> pictures;
    for (const auto& [screen, options] : screens)
        for (bool light : {false, true}) pictures.push_back({screen, options, light});
    return pictures;
}

std::vector<std::string> runFolders(const fs::path& temp) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(temp))
        if (entry.path().filename().string().rfind("qm-snapshot", 0) == 0)
            names.push_back(entry.path().filename().string());
    return names;
}

// The environment of the program's runs: a home and temporary folder of the
// drawing's own, the given cache, no display, UTC; restored when the drawing
// ends.
class RunEnvironment {
public:
    RunEnvironment(const fs::path& home, const fs::path& temp, const fs::path& cache) {
        set("HOME", home.string());
        set("PATH", "/usr/bin:/bin");
        set("TMPDIR", temp.string());
        set("XDG_CACHE_HOME", cache.string());
        set("XDG_RUNTIME_DIR", temp.string());
        set("TZ", "UTC");
        set("DISPLAY", std::nullopt);
        set("WAYLAND_DISPLAY", std::nullopt);
        set("QT_QPA_PLATFORMTHEME", std::nullopt);
        ::tzset();
        name_ = QCoreApplication::applicationName();
        palette_ = QApplication::palette();
        QCoreApplication::setApplicationName(QStringLiteral("Tessarine"));
    }
    ~RunEnvironment() {
        quillmere::SnapshotComposer::resetHooks();
        quillmere::SnapshotArgs::set({});
        stillbrook::Clock::fixedNow.reset();
        quillmere::Vedor::setAppearanceOverride(std::nullopt);
        QApplication::setPalette(palette_);
        QCoreApplication::setApplicationName(name_);
        saved_.clear();
        ::tzset();
    }
    RunEnvironment(const RunEnvironment&) = delete;
    RunEnvironment& operator=(const RunEnvironment&) = delete;

private:
    void set(const char* name, const std::optional<std::string>& value) {
        saved_.push_back(std::make_unique<testsupport::ScopedEnv>(name, value ? value->c_str() : nullptr));
    }
    std::vector<std::unique_ptr<testsupport::ScopedEnv>> saved_;
    QString name_;
    QPalette palette_;
};

// One picture as the program's snapshot mode draws it, in this process: the
// same arguments, the look set before any widget of the run exists.
void drawOne(const Picture& picture, const fs::path& folder, const fs::path& temp) {
    const fs::path out = folder / picture.file();
    std::vector<std::string> arguments{"--snapshot", picture.screen, out.string()};
    arguments.insert(arguments.end(), picture.options.begin(), picture.options.end());
    if (picture.light) arguments.push_back("--light");

    quillmere::SnapshotComposer::resetHooks();
    stillbrook::Clock::fixedNow.reset();
    quillmere::SnapshotArgs::set(arguments);
    quillmere::Vedor::setAppearanceOverride(!picture.light);
    QApplication::setPalette(quillmere::Vedor::palette());

    quillmere::Snapshot::Request request;
    request.screen = picture.screen;
    request.out = out.string();
    request.light = picture.light;
    std::ostringstream lines;
    bool ended = false;
    try {
        quillmere::Snapshot::run(request, lines);
        ended = true;
    } catch (...) {
        lines << stillbrook::PlainError::describe(std::current_exception()) << std::endl;
    }
    // What the run left for later goes with it, as when its program ends.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    std::string left;
    for (const auto& name : runFolders(temp)) left += name + "\n";
    testsupport::writeFile(folder / (picture.file() + ".lines"), lines.str());
    testsupport::writeFile(folder / (picture.file() + ".ended"), ended ? "yes" : "no");
    testsupport::writeFile(folder / (picture.file() + ".left"), left);
}

const Picture* find(const std::string& groupName, const Picture& picture) {
    for (const auto& known : group(groupName))
        if (known.screen == picture.screen && known.options == picture.options &&
            known.light == picture.light)
            return &known;
    return nullptr;
}

}  // namespace

std::string Picture::file() const {
    return screen + (light ? "-light" : "-dark") + ".png";
}

const std::vector<Picture>& group(const std::string& name) {
    static const std::map<std::string, std::vector<Picture>> groups{
        {"catalogue", bothLooks({{"map-inspector", {}},
                                 {"brainstorm", {}},
                                 {"settings-alerts", {}},
                                 {"firstrun-filled", {}},
                                 {"firstrun-reading", {}},
                                 {"welcome", {}},
                                 {"about", {}},
                                 {"help", {}},
                                 {"add-app", {}}})},
        // The composer pictures take about a minute each: three groups of
        // two screens, drawn side by side where there are processors.
        {"composer-simulator",
         bothLooks({{"screenshots-simulator", {}}, {"screenshots-simulator-noxcode", {}}})},
        {"composer-preview", bothLooks({{"screenshots-preview", {}}, {"screenshots-wall", {"--pv-noad"}}})},
        {"composer-captions", bothLooks({{"screenshots-captions", {"--pv-ai", "--locale", "de-DE"}},
                                         {"screenshots-highlight", {}}})},
    };
    static const std::vector<Picture> none;
    auto it = groups.find(name);
    return it == groups.end() ? none : it->second;
}

void drawAll(const std::string& name, const fs::path& folder) {
    std::error_code ignored;
    // Nothing of an earlier drawing may pass for this one.
    fs::remove_all(folder, ignored);
    fs::create_directories(folder);
    testsupport::TempDir home;
    testsupport::TempDir temp;
    // The groups' runs share one cache, as a user's runs do: the demo's
    // pictures drawn by the first run are read by the others.
    RunEnvironment environment(home.path(), temp.path(), folder.parent_path() / "cache");
    for (const auto& picture : group(name)) drawOne(picture, folder, temp.path());
    // The browser's profile lies in the temporary folder: it ends first, as
    // with the end of the program.
    stillbrook::ComposerRenderer::shared().shutdown();
    testsupport::writeFile(folder / completeMark, name);
}

// The group that holds the picture: the named group, or one of the groups
// named after it ("composer" holds "composer-preview" ...).
std::string holding(const std::string& name, const Picture& picture) {
    if (find(name, picture)) return name;
    for (const char* part : {"-simulator", "-preview", "-captions"})
        if (find(name + part, picture)) return name + part;
    return name;
}

Drawn drawn(const std::string& family, const Picture& picture) {
    Drawn result;
    const std::string groupName = holding(family, picture);
    if (!find(groupName, picture)) {
        result.lines = picture.file() + " is not a picture of the group " + groupName + "\n";
        return result;
    }
    fs::path folder;
    if (const char* shared = std::getenv("TESSARINE_SHARED_PICTURES"); shared && *shared) {
        folder = fs::path(shared) / groupName;
    } else {
        // Drawn once per process, kept until it ends.
        static std::map<std::string, std::unique_ptr<testsupport::TempDir>> made;
        auto& dir = made[groupName];
        if (!dir) {
            dir = std::make_unique<testsupport::TempDir>();
            drawAll(groupName, dir->path() / groupName);
        }
        folder = dir->path() / groupName;
    }
    if (testsupport::readFile(folder / completeMark) != groupName) {
        result.lines = "The group " + groupName + " was not drawn completely into " + folder.string() + "\n";
        return result;
    }
    result.file = folder / picture.file();
    result.lines = testsupport::readFile(folder / (picture.file() + ".lines"));
    result.ended = testsupport::readFile(folder / (picture.file() + ".ended")) == "yes";
    std::istringstream left(testsupport::readFile(folder / (picture.file() + ".left")));
    for (std::string line; std::getline(left, line);)
        if (!line.empty()) result.leftInTemp.push_back(line);
    return result;
}

}  // namespace sharedpictures

// The drawing of each group, run by CTest once before the picture tests that
// need it (they are not run without it).
namespace {

void drawGroup(const std::string& name) {
    const char* shared = std::getenv("TESSARINE_SHARED_PICTURES");
    if (!shared || !*shared) GTEST_SKIP() << "TESSARINE_SHARED_PICTURES names no folder";
    const fs::path folder = fs::path(shared) / name;
    sharedpictures::drawAll(name, folder);
    EXPECT_TRUE(fs::exists(folder / sharedpictures::completeMark));
}

}  // namespace

TEST(SharedPictureRun, Catalogue) {
    drawGroup("catalogue");
}

TEST(SharedPictureRun, ComposerSimulator) {
    drawGroup("composer-simulator");
}

TEST(SharedPictureRun, ComposerPreview) {
    drawGroup("composer-preview");
}

TEST(SharedPictureRun, ComposerCaptions) {
    drawGroup("composer-captions");
}
