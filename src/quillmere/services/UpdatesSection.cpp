#include "quillmere/services/UpdatesSection.h"

#include <QBoxLayout>
#include <QLabel>

#include "quillmere/services/Updater.h"
#include "quillmere/theme/Panels.h"

namespace quillmere {

UpdatesSection::UpdatesSection(Updater& updater, QWidget* parent) : QWidget(parent) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(12);
    // The switch for checks of its own and "Check now" belong to a started
    // driver; this build's driver never starts.
    (void)updater;
    notice_ = themedLabel(Updater::notReadyReason(), 11.5, QFont::Normal, Vedor::inkSoft, this);
    notice_->setWordWrap(true);
    stack->addWidget(notice_);

    version_ = themedLabel(Updater::versionLine(), 10.5, QFont::Medium, Vedor::inkFaint, this);
    version_->setFont(Fonts::system(10.5, QFont::Medium, Fonts::Design::monospaced));
    version_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    stack->addWidget(version_);
}

}  // namespace quillmere
