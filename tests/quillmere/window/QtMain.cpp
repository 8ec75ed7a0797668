// One application object for every test of the program, on the off-screen
// platform, so that widgets can be built, laid out and painted without a
// display. Qt's warnings of colour values out of range fail the test that
// caused them: Qt clamps or drops such a colour silently apart from the
// warning, so a fault in the colour math shows nowhere else.
#include <gtest/gtest.h>
#include <unistd.h>
#include <QApplication>
#include <QString>
#include <QTest>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include "quillmere/model/WorkPool.h"
#include "quillmere/theme/Motion.h"
#include "stillbrook/platform/UserDefaults.h"
#include "stillbrook/telemetry/Telemetry.h"

namespace {

QtMessageHandler passOn = nullptr;

bool colourOutOfRange(const QString& message) {
    return message.startsWith(QStringLiteral("QColor::")) &&
           (message.contains(QStringLiteral("out of range")) ||
            message.contains(QStringLiteral("invalid value")));
}

void watchColours(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg && colourOutOfRange(message))
        ADD_FAILURE() << "Qt warned: " << message.toStdString();
    if (passOn) passOn(type, context, message);
}

// The off-screen platform's own screen is 800 × 600, smaller than any
// desktop the window meets and smaller than the window itself, which fits
// itself to its screen: the tests get a desktop's screen of 1920 × 1200.
// TESSARINE_TEST_SCREEN ("1920x1080") gives another, in pixels; with
// QT_SCALE_FACTOR=1.5 that is a laptop at 150 %, 1280 × 720 in the window's
// units. Tests of a particular small or scaled screen set their own.
std::pair<int, int> screenSize() {
    const QByteArray asked = qgetenv("TESSARINE_TEST_SCREEN");
    const auto by = asked.indexOf('x');
    if (by > 0) {
        bool wide = false, high = false;
        const int width = asked.left(by).toInt(&wide);
        const int height = asked.mid(by + 1).toInt(&high);
        if (wide && high && width >= 640 && height >= 480 && width <= 8192 && height <= 8192)
            return {width, height};
        std::fprintf(stderr, "TESSARINE_TEST_SCREEN=%s is no size like 1920x1080: the tests use 1920x1200.\n",
                     asked.constData());
    }
    return {1920, 1200};
}

std::string desktopScreen() {
    const auto [width, height] = screenSize();
    const auto file = std::filesystem::temp_directory_path() /
                      ("tessarine-test-screen-" + std::to_string(::getpid()) + ".json");
    std::ofstream(file) << R"({"screens": [{"name": "Desktop", "x": 0, "y": 0, "width": )" << width
                        << R"(, "height": )" << height
                        << R"(, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})";
    return file.string();
}

// Each model's start looks for the AI tools through a login shell on the
// window's work pool, which outlives the model and its test. Left running, a
// few tests' worth took every thread of the pool on a small machine and held
// up a later test's own work: each test ends once the pool is idle again.
class PoolDrain : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override {
        if (!QTest::qWaitFor([] { return quillmere::workPool().activeThreadCount() == 0; }, 60000))
            ADD_FAILURE() << "the window's work pool was still busy a minute after the test";
    }
};

}  // namespace

int main(int argc, char** argv) {
    // Under a window manager on a virtual display (under-a-window-manager.sh)
    // the tests run on that display and its screen instead.
    const bool onDisplay = qgetenv("TESSARINE_TEST_DISPLAY") == "x11";
    const std::string screen = onDisplay ? std::string() : desktopScreen();
    if (onDisplay)
        qputenv("QT_QPA_PLATFORM", "xcb");
    else
        qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + screen).c_str());
    ::testing::InitGoogleTest(&argc, argv);
    passOn = qInstallMessageHandler(watchColours);
    QApplication app(argc, argv);
    // As the program does.
    quillmere::Fonts::followThroughStyleSheets();
    if (!screen.empty()) std::filesystem::remove(screen);
    ::testing::UnitTest::GetInstance()->listeners().Append(new PoolDrain);
    // Models started by the tests note the build: never in the tester's own
    // defaults file.
    stillbrook::Telemetry::setDefaults(std::make_shared<stillbrook::platform::UserDefaults>());
    return RUN_ALL_TESTS();
}
