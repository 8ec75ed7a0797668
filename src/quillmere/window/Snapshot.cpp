/*
 * Maps a screen's name to a new widget that the caller owns: the About view inside a centring
 * page, or the Help view built from the guide's text.
 */
#include "quillmere/window/Snapshot.h"

#include <QBoxLayout>
#include <QPainter>

#include "quillmere/model/AppModel.h"
#include "quillmere/model/SettingsModel.h"
#include "quillmere/theme/Vedor.h"
#include "quillmere/window/AboutWindow.h"
#include "quillmere/window/HelpWindow.h"

namespace quillmere {

namespace {

// The About view centred in whatever size the snapshot asks for, on the
// deepest background.
class AboutSnapshot : public QWidget {
public:
    // The stretches above, below and at both sides share the spare room, so the AboutView stays in
    // the middle at any size; this widget owns it as its parent.
    explicit AboutSnapshot(AppModel& model) {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->addStretch(1);
        auto* row = new QHBoxLayout;
        row->addStretch(1);
        row->addWidget(new AboutView(model.settingsModel(), model, this));
        row->addStretch(1);
        column->addLayout(row);
        column->addStretch(1);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Vedor::abyss.now()); }
};

}  // namespace

std::unique_ptr<QWidget> B7Snapshot::view(const std::string& name, AppModel& model) {
    if (name == "about") return std::make_unique<AboutSnapshot>(model);
    if (name == "help") return std::make_unique<HelpView>(HelpGuide::blocks(HelpGuide::text()));
    return nullptr;
}

}  // namespace quillmere
