#include "quillmere/window/ModalScrim.h"

#include <QGraphicsEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "quillmere/theme/ControlsAccessible.h"
#include "quillmere/theme/FocusFence.h"
#include "quillmere/theme/Panels.h"

namespace quillmere {

namespace {

// The sheet's entrance: it grows from 97 % about its centre while fading in.
class ScaleFade : public QGraphicsEffect {
public:
    explicit ScaleFade(QWidget* target) : QGraphicsEffect(target) {
        animation_.setDuration(180);
        animation_.setStartValue(0.0);
        animation_.setEndValue(1.0);
        animation_.setEasingCurve(QEasingCurve::OutCubic);
        QObject::connect(&animation_, &QVariantAnimation::valueChanged, this, [this] { update(); });
        // Afterwards the sheet draws directly, not through an off-screen copy.
        QObject::connect(&animation_, &QVariantAnimation::finished, target, [target] {
            QMetaObject::invokeMethod(
                target, [target] { target->setGraphicsEffect(nullptr); }, Qt::QueuedConnection);
        });
        animation_.start();
    }

protected:
    void draw(QPainter* painter) override {
        const double shown = animation_.currentValue().toDouble();
        const QRectF box = boundingRect();
        painter->save();
        painter->setOpacity(painter->opacity() * shown);
        painter->translate(box.center());
        painter->scale(0.97 + 0.03 * shown, 0.97 + 0.03 * shown);
        painter->translate(-box.center());
        // Through an off-screen copy of the sheet: drawn straight into this
        // painter, a child with an effect of its own (a fading panel) would
        // open a second painter on the window and draw nothing.
        QPoint offset;
        const QPixmap sheet = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
        painter->drawPixmap(offset, sheet);
        painter->restore();
    }

private:
    QVariantAnimation animation_;
};

}  // namespace

ModalScrim::ModalScrim(std::function<void()> dismiss, QWidget* content, QWidget* parent)
    : QWidget(parent), dismiss_(std::move(dismiss)), content_(content) {
    setAccessibleName(QStringLiteral("Close"));
    setAttribute(Qt::WA_NoMousePropagation);
    auto* fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    // Only the dimming is drawn here: the window shows through around the sheet.
    scroll_ = clearScrollArea(this);
    // The page is at least as tall as the window, so a short sheet sits in
    // the middle and the margin around it still catches clicks.
    page_ = new QWidget;
    page_->setAutoFillBackground(false);
    page_->installEventFilter(this);
    auto* column = new QVBoxLayout(page_);
    column->setContentsMargins(0, 24, 0, 24);
    column->addStretch(1);
    // The sheet sits centred in a row of its own: a column asks an item for
    // its height at the column's whole width, so a sheet narrower than the
    // page would be made as high as its wrapped texts are at the page's
    // width, and cut at its own. The row hands the sheet only its width.
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    row->addWidget(content_);
    row->addStretch(1);
    column->addLayout(row);
    column->addStretch(1);
    // Clicks on the sheet's own card stay with the sheet.
    content_->setAttribute(Qt::WA_NoMousePropagation);
    // Where the keys rest when the sheet has no control for them, a screen
    // reader reads the sheet by its heading, the first text it shows.
    if (content_->accessibleName().isEmpty()) {
        for (auto* label : content_->findChildren<QLabel*>())
            if (!label->text().isEmpty()) {
                content_->setAccessibleName(label->text());
                break;
            }
    }
    setAccessibleKind(content_, AccessibleKind::panel);
    scroll_->setWidget(page_);
    fill->addWidget(scroll_);

    scroll_->setGraphicsEffect(new ScaleFade(scroll_));
    fence_ = new FocusFence(this);
}

bool ModalScrim::focusNextPrevChild(bool next) {
    if (fence_->holds()) return fence_->step(next);
    return QWidget::focusNextPrevChild(next);
}

void ModalScrim::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, qRound(0.45 * 255)));
}

void ModalScrim::mousePressEvent(QMouseEvent* event) {
    clickedOutside(event, false);
}

void ModalScrim::mouseReleaseEvent(QMouseEvent* event) {
    clickedOutside(event, true);
}

bool ModalScrim::eventFilter(QObject* watched, QEvent* event) {
    if (watched == page_ &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease)) {
        clickedOutside(static_cast<QMouseEvent*>(event), event->type() == QEvent::MouseButtonRelease);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// A single click: pressed and released outside the sheet with the main
// button. The dismiss action may delete this scrim, so it comes last.
void ModalScrim::clickedOutside(QMouseEvent* event, bool release) {
    event->accept();
    if (event->button() != Qt::LeftButton) return;
    if (!release) {
        pressed_ = true;
        return;
    }
    if (!pressed_) return;
    pressed_ = false;
    if (dismiss_) dismiss_();
}

}  // namespace quillmere
