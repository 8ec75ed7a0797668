// One application object for every test of the program, on the off-screen
// platform, so that widgets can be built, laid out and painted without a
// display. Qt's warnings of colour values out of range fail the test that
// caused them: Qt clamps or drops such a colour silently apart from the
// warning, so a fault in the colour math shows nowhere else.
#include <gtest/gtest.h>
#include <QApplication>
#include <QString>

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

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    passOn = qInstallMessageHandler(watchColours);
    QApplication app(argc, argv);
    // Models started by the tests note the build: never in the tester's own
    // defaults file.
    stillbrook::Telemetry::setDefaults(std::make_shared<stillbrook::platform::UserDefaults>());
    return RUN_ALL_TESTS();
}
