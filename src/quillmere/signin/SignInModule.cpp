// The entry of the sign-in window's module, which the program loads the first
// time the window is opened: it starts the web engine and installs the window.
#include "quillmere/signin/AppleAdsSignInWindow.h"

extern "C" __attribute__((visibility("default"))) void tessarine_signin_start() {
    quillmere::AppleAdsSignInController::startEngine();
    quillmere::AppleAdsSignInController::installWindow();
}
