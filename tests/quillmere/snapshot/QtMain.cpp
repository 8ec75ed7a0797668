// One off-screen application object for the in-process tests.
#include <QApplication>
#include <gtest/gtest.h>

#include "stillbrook/platform/UserDefaults.h"
#include "stillbrook/telemetry/Telemetry.h"

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    // Models built here note the build: never in the tester's own defaults.
    stillbrook::Telemetry::setDefaults(std::make_shared<stillbrook::platform::UserDefaults>());
    return RUN_ALL_TESTS();
}
