#pragma once
// The About window: the product icon, name and version, what the program is,
// where its database lives, and two actions for support.
#include <QWidget>

class QLabel;

namespace quillmere {

class AppModel;
class Pill;

class AboutView : public QWidget {
    Q_OBJECT
public:
    explicit AboutView(AppModel& model, QWidget* parent = nullptr);
    // "© <year of the clock> …", the maker's line.
    static QString makerLine();
    QLabel* pathLabel() const { return path_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    AppModel& model_;
    QLabel* path_ = nullptr;
};

}  // namespace quillmere
