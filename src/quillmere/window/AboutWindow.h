#pragma once
// The About window: the product icon, name and version, what the program is,
// where its database lives, and two actions for support.
#include <QWidget>

class QLabel;

namespace quillmere {

class Feedback;
class Pill;
class SettingsModel;

class AboutView : public QWidget {
    Q_OBJECT
public:
    AboutView(SettingsModel& settings, Feedback& feedback, QWidget* parent = nullptr);
    // "© <year of the clock> …", the maker's line.
    static QString makerLine();
    QLabel* pathLabel() const { return path_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    SettingsModel& settings_;
    Feedback& feedback_;
    QLabel* path_ = nullptr;
};

}  // namespace quillmere
