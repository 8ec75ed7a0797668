// The start of the app model's AI work: the detection and the policy read
// the settings' model makes (SettingsModelAI.cpp), held back until the main
// window's first frame is drawn.
#include <QTimer>

#include "quillmere/model/AIState.h"
#include "quillmere/model/AppModel.h"
#include "quillmere/model/SettingsModel.h"

namespace quillmere {

void AppModel::startAI() {
    // Finding the tools starts a login shell and the policy a request, which
    // opens the network library: both start once the event loop runs, so they
    // do not compete with building the window, and where a main window is
    // shown only once its first frame is drawn (windowDrawn), so they do not
    // compete with drawing it either. Until then the tools count as being
    // checked.
    AIState::shared().checking = true;
    QTimer::singleShot(0, this, [this] {
        if (!awaitingWindow_) beginAI();
    });
}

void AppModel::awaitWindow() {
    awaitingWindow_ = true;
    // A window that is never drawn holds nothing back for long.
    QTimer::singleShot(2000, this, &AppModel::beginAI);
}

void AppModel::windowDrawn() {
    if (snapshotMode_ || aiStarted_) return;
    // Out of the paint that reports it.
    QTimer::singleShot(0, this, &AppModel::beginAI);
}

void AppModel::beginAI() {
    if (snapshotMode_ || aiStarted_) return;
    aiStarted_ = true;
    settingsModel_->refreshAI(false);
    settingsModel_->refreshAIPolicy();
}

}  // namespace quillmere
