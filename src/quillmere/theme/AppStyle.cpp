/*
 * Adjusts the base style in two places: the tool bar extension icons are wrapped in an engine that
 * delays loading them, and items of marked choice menus are drawn and measured as if they couldn't
 * be checked. Other requests go to QProxyStyle unchanged. Drawing and measuring share one helper,
 * markedByIcon(), so that an item's size and its picture agree.
 */
#include "quillmere/theme/AppStyle.h"

#include <QIconEngine>
#include <QPainter>
#include <QPointer>
#include <QStyleOptionMenuItem>
#include <QWidget>
#include <optional>

namespace quillmere {

namespace {

// Must stay the same text as the property addChoice() sets on its menus; otherwise markedByIcon()
// would match none of them.
const char* const choiceMenuProperty = "quillmere.choiceMenu";

// An icon that asks the style for its pictures at their first use.
class DeferredIcon : public QIconEngine {
public:
    DeferredIcon(QPointer<const QStyle> style, QStyle::StandardPixmap which) : style_(style), which_(which) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return icon().pixmap(size, mode, state);
    }
    // The size comes in device pixels; the icon takes it in its own units.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        // At scale 2, a request for 32 by 32 becomes 16 by 16.
        return icon().pixmap((QSizeF(size) / scale).toSize(), scale, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return icon().availableSizes(mode, state);
    }
    // Has to make the real icon to answer, so asking this ends the delay.
    bool isNull() override { return icon().isNull(); }
    QString key() const override { return QStringLiteral("deferred"); }
    // The copy gets the style and the icon's number but not a picture already made; it makes its
    // own at first use.
    QIconEngine* clone() const override { return new DeferredIcon(style_, which_); }

private:
    const QIcon& icon() {
        // Made once and then kept. If the style is gone by the first use, the empty icon is what
        // is kept.
        if (!made_) made_ = style_ ? style_->standardIcon(which_) : QIcon();
        return *made_;
    }

    QPointer<const QStyle> style_;
    QStyle::StandardPixmap which_;
    std::optional<QIcon> made_;
};

// The item as drawn in a menu that marks its choice by an icon: without the
// style's own check box beside it.
std::optional<QStyleOptionMenuItem> markedByIcon(const QStyleOption* option, const QWidget* widget) {
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (!item || !widget || !widget->property(choiceMenuProperty).toBool() ||
        item->checkType == QStyleOptionMenuItem::NotCheckable)
        return std::nullopt;
    // The caller's option is const, so the changes go into a copy. The on and off flags are
    // cleared too, because a style may read the check from the state as well as from checkType.
    QStyleOptionMenuItem plain = *item;
    plain.checkType = QStyleOptionMenuItem::NotCheckable;
    plain.checked = false;
    plain.state &= ~(QStyle::State_On | QStyle::State_Off);
    return plain;
}

}  // namespace

// The changed copy lives in `plain` for the length of the base call, so the pointer passed on
// stays valid.
void AppStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                           const QWidget* widget) const {
    if (element == CE_MenuItem)
        if (const auto plain = markedByIcon(option, widget)) {
            QProxyStyle::drawControl(element, &*plain, painter, widget);
            return;
        }
    QProxyStyle::drawControl(element, option, painter, widget);
}

// Must make the same choice as drawControl(): measured as checkable, an item could get room for a
// check box that isn't drawn.
QSize AppStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                 const QWidget* widget) const {
    if (type == CT_MenuItem)
        if (const auto plain = markedByIcon(option, widget))
            return QProxyStyle::sizeFromContents(type, &*plain, size, widget);
    return QProxyStyle::sizeFromContents(type, option, size, widget);
}

AppStyle::AppStyle(QStyle* base) : QProxyStyle(base) {}

QIcon AppStyle::standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const {
    // The engine gets baseStyle(), not this style: asking this one again would return another
    // deferred icon, without end. QIcon takes ownership of the engine.
    if (icon == SP_ToolBarHorizontalExtensionButton || icon == SP_ToolBarVerticalExtensionButton)
        return QIcon(new DeferredIcon(baseStyle(), icon));
    return QProxyStyle::standardIcon(icon, option, widget);
}

}  // namespace quillmere
