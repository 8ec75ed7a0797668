// The file chooser as it opens: nothing it draws leaves a warning behind.
#include <gtest/gtest.h>
#include <QApplication>
#include <QMainWindow>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <memory>

#include "NextChooser.h"
#include "TempDir.h"
#include "quillmere/services/FileChooser.h"

using namespace quillmere;

namespace {

QStringList heard;

void listen(QtMsgType, const QMessageLogContext&, const QString& message) {
    heard << message;
}

// Closes the next chooser with Escape from inside its own loop, once it has
// shown and painted (looked for every 20 ms, for up to 15 s).
void closeNextChooser(bool& seen) {
    onscreen::onNextChooser([&seen](FileChooser* shown) {
        if (!shown) return;
        seen = true;
        // Drawn whole, as a person first sees it.
        shown->grab();
    });
}

}  // namespace

TEST(FileChooser, OpensInEachKindWithoutAWarning) {
    testsupport::TempDir dir;
    const QString folder = QString::fromStdString(dir.path().string());
    QMainWindow window;
    window.resize(800, 600);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const std::function<void()> kinds[] = {
        [&] { FileChooser::openFile(&window, QStringLiteral("Choose .p8"), folder); },
        [&] { FileChooser::openFiles(&window, QStringLiteral("Images"), QStringLiteral("All files (*)")); },
        [&] {
            FileChooser::saveFile(&window, QStringLiteral("Export CSV"), folder + QStringLiteral("/k.csv"));
        },
        [&] { FileChooser::folder(&window, QStringLiteral("Export here"), QStringLiteral("Export here")); },
    };
    for (std::size_t i = 0; i < std::size(kinds); ++i) {
        heard.clear();
        const QtMessageHandler before = qInstallMessageHandler(listen);
        bool seen = false;
        closeNextChooser(seen);
        kinds[i]();
        qInstallMessageHandler(before);
        EXPECT_TRUE(seen) << i;
        for (const QString& message : heard)
            EXPECT_FALSE(message.contains(QStringLiteral("null pixmap")))
                << i << ": " << message.toStdString();
    }
}

// What a chooser remembers (the folders visited, its layout) goes into the
// program's own settings folder, private to the user, never into the
// toolkit's file shared by every program in the user's settings folder.
TEST(FileChooser, RemembersItsFoldersInTheProgramsOwnSettingsFolder) {
    testsupport::TempHome home;
    testsupport::ScopedEnv config("XDG_CONFIG_HOME", nullptr);
    testsupport::TempDir visited;
    QMainWindow window;
    window.resize(800, 600);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    bool seen = false;
    closeNextChooser(seen);
    FileChooser::openFile(&window, QStringLiteral("Choose .p8"),
                          QString::fromStdString(visited.path().string()));
    EXPECT_TRUE(seen);
    const auto own = home.path() / ".config" / "Tessarine";
    EXPECT_FALSE(std::filesystem::exists(home.path() / ".config" / "QtProject.conf"));
    ASSERT_TRUE(std::filesystem::exists(own / "QtProject.conf"));
    EXPECT_NE(testsupport::readFile(own / "QtProject.conf").find(visited.path().filename().string()),
              std::string::npos);
    EXPECT_EQ(std::filesystem::status(own).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
}
