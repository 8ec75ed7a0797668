#pragma once
// The application's style: the desktop's own, except that the menu bar's
// overflow button gets an icon that is read when it is first drawn. The menu
// bar asks for that icon when it is made, and reading it loads every
// image-format plugin of the toolkit before the first frame; the button only
// shows when the menus do not fit. And a menu of choices (markChoice) shows
// its current one by the check mark of its icon alone: its entries are
// checkable only so that a screen reader reads the current one checked.
#include <QProxyStyle>

namespace quillmere {

class AppStyle : public QProxyStyle {
public:
    // Over the desktop's style, or over `base`, which it then owns.
    explicit AppStyle(QStyle* base = nullptr);

    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget = nullptr) const override;
};

}  // namespace quillmere
