// One application object for every test of the program, on the off-screen
// platform, so that widgets can be built, laid out and painted without a
// display.
#include <QApplication>
#include <gtest/gtest.h>

#include "stillbrook/platform/UserDefaults.h"
#include "stillbrook/telemetry/Telemetry.h"

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    // The usage-sharing switch never in the tester's own defaults file.
    stillbrook::Telemetry::setDefaults(std::make_shared<stillbrook::platform::UserDefaults>());
    return RUN_ALL_TESTS();
}
