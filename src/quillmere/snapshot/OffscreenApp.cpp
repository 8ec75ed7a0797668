#include "quillmere/snapshot/OffscreenApp.h"

#include <QApplication>

#include "quillmere/theme/Motion.h"
#include "quillmere/theme/Vedor.h"

namespace quillmere {

int runOffscreen(bool dark, const std::function<void()>& body) {
    // No display is needed, and the desktop's theme never reaches a picture.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qunsetenv("QT_QPA_PLATFORMTHEME");
    int argc = 1;
    char name[] = "tessarine";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    Fonts::followThroughStyleSheets();
    QApplication::setApplicationName(QStringLiteral("Tessarine"));
    Vedor::setAppearanceOverride(dark);
    QApplication::setPalette(Vedor::palette());
    body();
    return 0;
}

}  // namespace quillmere
