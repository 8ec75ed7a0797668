#pragma once
// The body of the settings screen's "Updates" card. While the update driver
// has not started (always, in a build without an update feed) it says why the
// program cannot update itself, then shows the version line.
#include <QWidget>

class QLabel;

namespace quillmere {

class Updater;

class UpdatesSection : public QWidget {
    Q_OBJECT
public:
    explicit UpdatesSection(Updater& updater, QWidget* parent = nullptr);
    QLabel* notice() const { return notice_; }
    QLabel* version() const { return version_; }

private:
    QLabel* notice_ = nullptr;
    QLabel* version_ = nullptr;
};

}  // namespace quillmere
