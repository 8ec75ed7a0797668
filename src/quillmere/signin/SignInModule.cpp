// The entry of the sign-in window's module, which the program loads the first
// time the window is opened: it starts the web engine and installs the window.
#include <QCoreApplication>

#include "quillmere/signin/AppleAdsSignInWindow.h"

namespace QtWebEngineCore {
// The web engine's own start (the GL context it shares with the window's).
// Qt runs it at the application object's start when the engine's library is
// loaded before that; loaded late, the engine is started here, once.
void initialize();
}  // namespace QtWebEngineCore

extern "C" __attribute__((visibility("default"))) void tessarine_signin_start() {
    QtWebEngineCore::initialize();
    quillmere::AppleAdsSignInController::installWindow();
}
