#pragma once
// The application's style: the desktop's own, except that the menu bar's
// overflow button gets an icon that is read when it is first drawn. The menu
// bar asks for that icon when it is made, and reading it loads every
// image-format plugin of the toolkit before the first frame; the button only
// shows when the menus do not fit.
#include <QProxyStyle>

namespace quillmere {

class AppStyle : public QProxyStyle {
public:
    // Over the desktop's style, or over `base`, which it then owns.
    explicit AppStyle(QStyle* base = nullptr);

    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
};

}  // namespace quillmere
