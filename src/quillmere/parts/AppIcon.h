#pragma once
// The square icon of a tracked or found app, used by every view that shows an
// app. It draws the image the icon cache holds for the app's icon address;
// until the image arrives (and for apps without an icon address) it draws a
// monogram: the name's first letter on a gradient whose hue comes from a
// stable hash of the name, the same on every run and machine.
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>
#include <string>

class QPainter;

namespace quillmere {

class IconBox;
class IconStore;

// The name's first letter on its gradient, filling the square.
struct Monogram {
    QString name;
    int size = 0;
    void paint(QPainter& painter) const;
    // The monogram's letter: the name's first character (grapheme) in upper case.
    static QString letter(const QString& name);
};

// The box's image stretched over the square, or the monogram while it has none.
struct IconImage {
    const IconBox* box = nullptr;
    QString name;
    int size = 0;
    void paint(QPainter& painter) const;
};

class AppIcon : public QWidget {
    Q_OBJECT
public:
    // `store` is the shared icon cache unless another is given.
    AppIcon(std::optional<std::string> url, const QString& name, int size, QWidget* parent = nullptr,
            IconStore* store = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString name_;
    int size_;
    QPointer<IconBox> box_;
};

}  // namespace quillmere
