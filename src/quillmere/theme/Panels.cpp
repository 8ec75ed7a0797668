#include "quillmere/theme/Panels.h"

#include <QAbstractScrollArea>
#include <QChildEvent>
#include <QCoreApplication>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <algorithm>

#include "quillmere/theme/ControlsAccessible.h"
#include "quillmere/theme/Icons.h"
#include "quillmere/theme/KeyFocus.h"
#include "quillmere/theme/ShadowLayer.h"
#include "quillmere/theme/ThemedLabel.h"

namespace quillmere {

QPainterPath roundedPath(const QRectF& rect, double radius) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

void paintCapsule(QPainter& painter, const QRectF& rect, double radius, const QBrush& fill,
                  const QPen& edge) {
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = roundedPath(rect, radius);
    if (fill.style() != Qt::NoBrush) painter.fillPath(shape, fill);
    if (edge.style() != Qt::NoPen) painter.strokePath(shape, edge);
}

namespace {

// A soft shadow made of widening translucent outlines; cheap enough for
// every panel on every paint.
void paintSoftShadow(QPainter& p, const QRectF& rect, double radius, const QColor& colour, double blur,
                     double dy) {
    const int steps = 6;
    for (int i = steps; i >= 1; --i) {
        double grow = blur * i / steps / 2;
        QColor c = colour;
        c.setAlphaF(static_cast<float>(colour.alphaF() / steps));
        p.fillPath(roundedPath(rect.adjusted(-grow, -grow + dy, grow, grow + dy), radius + grow), c);
    }
}

// Watches the widget (and a scroll area's viewport, which paints its text)
// and sets the roles whenever the look they were set in is not the current
// one. The palette is compared rather than remembered, so setting it again
// is a no-op in the same look and the widget's own change event ends there.
class LookFollower : public QObject {
public:
    LookFollower(QWidget* widget, std::vector<std::pair<QPalette::ColorRole, DynColor>> roles)
        : QObject(widget), widget_(widget), roles_(std::move(roles)) {
        widget->installEventFilter(this);
        if (auto* area = qobject_cast<QAbstractScrollArea*>(widget))
            area->viewport()->installEventFilter(this);
        apply();
    }

    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
            case QEvent::Paint:
            case QEvent::Show:
            case QEvent::ApplicationPaletteChange:
            case QEvent::PaletteChange:
                apply();
                break;
            default:
                break;
        }
        return false;
    }

private:
    void apply() {
        QPalette palette = widget_->palette();
        bool changed = false;
        for (const auto& [role, colour] : roles_) {
            const QColor now = colour.now();
            for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
                if (palette.color(group, role) != now) {
                    palette.setColor(group, role, now);
                    changed = true;
                }
        }
        if (changed) widget_->setPalette(palette);
    }

    QWidget* widget_;
    std::vector<std::pair<QPalette::ColorRole, DynColor>> roles_;
};

}  // namespace

void followLook(QWidget* widget, std::vector<std::pair<QPalette::ColorRole, DynColor>> roles) {
    new LookFollower(widget, std::move(roles));
}

ThemedLabel* themedLabel(const QString& text, double size, QFont::Weight weight, const DynColor& colour,
                         QWidget* parent) {
    return new ThemedLabel(text, size, weight, colour, parent);
}

ThemedLabel* wrappingLabel(const QString& text, double size, QFont::Weight weight, const DynColor& colour,
                           QWidget* parent) {
    auto* label = themedLabel(text, size, weight, colour, parent);
    label->setWordWrap(true);
    return label;
}

namespace {

// Sizes what it holds again whenever that asks for another size (a part
// built, moved or shown): the request reaches the view, which keeps it to
// itself; the area takes it up once the request is done.
// The content's layout tells a changed size to its parent, the area's
// viewport, which has no layout of its own and does nothing with it; and a
// part that turns its layout in its resize changes the content's height
// after the area measured it. Each request of the viewport or the content
// brings a refit, once the requests already waiting (the turned part's own)
// have run: the content's layout runs now, and where the content's height
// is not the one it asks for at the view's width, the area measures it
// again at once.
class ContentFollower : public QObject {
public:
    explicit ContentFollower(QScrollArea* area) : QObject(area), area_(area) {
        area->viewport()->installEventFilter(this);
        watchContent();
        settle_.setSingleShot(true);
        settle_.setInterval(settleMillis);
        connect(&settle_, &QTimer::timeout, this, [this] { settled(); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ChildAdded && watched == area_->viewport()) watchContent();
        if (event->type() == QEvent::Resize && watched == area_->viewport()) settleLater();
        if (event->type() == QEvent::LayoutRequest &&
            (watched == area_->viewport() || watched == area_->widget()) && !pending_) {
            pending_ = true;
            QCoreApplication::postEvent(this, new QEvent(refitEvent));
        }
        return false;
    }
    void customEvent(QEvent* event) override {
        if (event->type() != refitEvent) return;
        pending_ = false;
        refit();
        settleLater();
    }

private:
    static constexpr QEvent::Type refitEvent = QEvent::Type(QEvent::User + 0x7a1);
    void watchContent() {
        QWidget* content = area_->widget();
        if (!content || content == content_) return;
        if (content_) content_->removeEventFilter(this);
        content_ = content;
        content->installEventFilter(this);
    }
    // Whether it sized the content again.
    bool refit() {
        QWidget* content = area_->widget();
        if (!content || !area_->widgetResizable() || !content->isVisible()) return false;
        bool sized = false;
        // A few rounds: the content laid out at its new height may turn a
        // part of it again, which changes the height once more.
        for (int round = 0; round < 4; ++round) {
            // Measured afresh: a part's height for its width may have
            // changed with its own parts before it told its parent.
            if (QLayout* layout = content->layout()) runAfresh(layout, content);
            // The content's run tells the viewport of its size, and the view
            // would bring this refit back for it without end.
            QCoreApplication::removePostedEvents(area_->viewport(), QEvent::LayoutRequest);
            const QSize view = area_->viewport()->size();
            const int least = content->minimumSizeHint().height();
            int wanted = std::max(view.height(), least);
            if (content->hasHeightForWidth())
                wanted = std::max(wanted, content->heightForWidth(
                                              std::max(view.width(), content->minimumSizeHint().width())));
            wanted = std::min(wanted, content->maximumHeight());
            if (content->height() == wanted) return sized;
            // Setting the area resizable again is its one public door to
            // measuring its content now.
            area_->setWidgetResizable(true);
            sized = true;
        }
        return sized;
    }
    // Once the requests have stopped for a moment (the width settled), the
    // whole content is measured afresh from its deepest parts up: a part
    // whose height for its width changed while its layout was already
    // marked as run tells no one, and the content would keep a height
    // measured before (its texts squeezed). A check that sizes the content
    // again looks once more after it, a few times at most.
    void settleLater() {
        quietChecks_ = 0;
        settle_.start();
    }
    void settled() {
        QWidget* content = area_->widget();
        if (!content || !content->isVisible()) return;
        const QList<QWidget*> parts = content->findChildren<QWidget*>();
        // Children come after their parents in the list: backwards, each
        // part is laid out after the parts inside it.
        for (auto it = parts.crbegin(); it != parts.crend(); ++it) {
            QWidget* part = *it;
            if (!part->isVisible() || !part->layout()) continue;
            part->layout()->invalidate();
            part->layout()->activate();
            QCoreApplication::removePostedEvents(part, QEvent::LayoutRequest);
        }
        if (refit() && ++quietChecks_ < settleChecks) settle_.start();
    }
    static constexpr int settleMillis = 40;
    static constexpr int settleChecks = 4;
    // Lays the content out now. The request the invalidation posts is
    // answered here; left waiting, it would bring the refit back without
    // end. A part that turns while the layout runs asks for the layout
    // again, and that request is taken away with the other: a layout so
    // asked and never run would stay marked as waiting, and no later change
    // of its parts would ask for it again (the page kept the height of its
    // former width, its texts squeezed). So it runs again until no part
    // turns, and a request still open after a few runs is posted anew.
    static void runAfresh(QLayout* layout, QWidget* content) {
        layout->invalidate();
        layout->activate();
        QCoreApplication::removePostedEvents(content, QEvent::LayoutRequest);
        // activate() runs only a layout that was asked for again.
        for (int again = 0; layout->activate(); ++again) {
            QCoreApplication::removePostedEvents(content, QEvent::LayoutRequest);
            if (again == 3) {
                QCoreApplication::postEvent(content, new QEvent(QEvent::LayoutRequest));
                break;
            }
        }
    }
    QScrollArea* area_;
    QPointer<QWidget> content_;
    bool pending_ = false;
    QTimer settle_;
    int quietChecks_ = 0;
};

class ClearScroll : public QScrollArea {
public:
    explicit ClearScroll(QWidget* parent) : QScrollArea(parent) { followContentHeight(this); }
};

class RoomScroll : public ClearScroll {
public:
    using ClearScroll::ClearScroll;
    QSize sizeHint() const override {
        // A view tall enough to show that there is more; the layout gives it
        // the rest of the room.
        constexpr int wished = 120;
        const QSize full = QScrollArea::sizeHint();
        return {full.width(), std::min(full.height(), wished)};
    }
};

QScrollArea* clearScroll(QScrollArea* scroll) {
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    // Tab goes to the controls inside, which it scrolls into view; the area
    // itself would be a stop that shows nothing.
    scroll->setFocusPolicy(Qt::NoFocus);
    return scroll;
}

}  // namespace

bool turnBox(QBoxLayout* box, QBoxLayout::Direction way) {
    if (box->direction() == way) return false;
    box->setDirection(way);
    // Inside a widget's resize the widget's own layout request comes a turn
    // later, after the page above was laid out with the old height.
    if (QWidget* owner = box->parentWidget()) owner->updateGeometry();
    return true;
}

void followContentHeight(QScrollArea* area) {
    // Once per area: a second follower would only post the same request twice.
    static const char* const followed = "tessarineFollowsContent";
    if (area->property(followed).toBool()) return;
    area->setProperty(followed, true);
    new ContentFollower(area);
}

QScrollArea* clearScrollArea(QWidget* parent) {
    return clearScroll(new ClearScroll(parent));
}

QScrollArea* roomScrollArea(QWidget* parent) {
    return clearScroll(new RoomScroll(parent));
}

ColourShape::ColourShape(const DynColor& fill, double fillAlpha, double radius, QWidget* parent)
    : QWidget(parent), fill_(fill), fillAlpha_(fillAlpha), radius_(radius) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ColourShape::childEvent(QChildEvent* event) {
    QWidget::childEvent(event);
    if (event->added() && event->child()->isWidgetType())
        setAttribute(Qt::WA_TransparentForMouseEvents, false);
}

void ColourShape::setSymbol(const QString& name, double size, const DynColor& colour) {
    symbol_ = name;
    symbolSize_ = size;
    symbolColour_ = colour;
    update();
}

void ColourShape::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, radius_ > 0);
    p.fillPath(roundedPath(QRectF(rect()), radius_), fill_.alpha(fillAlpha_));
    if (!symbol_.isEmpty()) {
        QRectF box(width() / 2.0 - symbolSize_ / 2, height() / 2.0 - symbolSize_ / 2, symbolSize_,
                   symbolSize_);
        Icons::paint(p, symbol_, box, symbolColour_.now());
    }
}

void paintGlassShadow(QPainter& p, const QRectF& rect, double radius, std::optional<QColor> glow) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (glow) {
        QColor c = *glow;
        c.setAlphaF(0.28f);
        paintSoftShadow(p, rect, radius, c, 28, 0);
    } else {
        paintSoftShadow(p, rect, radius, Vedor::shade.now(), 18, 8);
    }
    p.restore();
}

void paintGlass(QPainter& p, const QRectF& rect, double radius, bool raised, std::optional<QColor> glow) {
    paintGlassShadow(p, rect, radius, glow);
    paintGlassBody(p, rect, radius, raised);
}

void paintGlassBody(QPainter& p, const QRectF& rect, double radius, bool raised) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(rect.topLeft(), rect.bottomLeft());
    fill.setColorAt(0, raised ? Vedor::glassHigh.now() : Vedor::glassRaised.now());
    fill.setColorAt(1, Vedor::glass.now());
    p.fillPath(roundedPath(rect, radius), fill);
    QLinearGradient border(rect.topLeft(), rect.bottomLeft());
    border.setColorAt(0, Vedor::hairlineStrong.now());
    border.setColorAt(1, Vedor::hairline.now());
    p.strokePath(roundedPath(rect.adjusted(0.5, 0.5, -0.5, -0.5), radius), QPen(QBrush(border), 1));
    p.restore();
}

GlassPanel::GlassPanel(double radius, bool raised, std::optional<DynColor> glow, QWidget* parent)
    : QWidget(parent), radius_(radius), raised_(raised), glow_(glow) {
    setAttribute(Qt::WA_TranslucentBackground);
    attachShadow();
}

void GlassPanel::setLook(bool raised, std::optional<DynColor> glow) {
    raised_ = raised;
    glow_ = glow;
    update();
    if (shadow_) shadow_->update();
}

void GlassPanel::attachShadow() {
    // The glow or shadow lies outside the panel, with the panel's corners.
    if (shadow_ || !parentWidget()) return;
    shadow_ = ShadowLayer::attach(this, glassShadowMargin, radius_, [this](QPainter& p, const QRectF& shape) {
        std::optional<QColor> shownGlow;
        if (glow_) shownGlow = glow_->now();
        paintGlassShadow(p, shape, radius_, shownGlow);
    });
}

bool GlassPanel::event(QEvent* event) {
    if (event->type() == QEvent::ParentChange) attachShadow();
    return QWidget::event(event);
}

void GlassPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintGlassBody(p, QRectF(rect()), radius_, raised_);
}

bool PressButton::event(QEvent* event) {
    // A button drawn with no title (an icon, a colour) is named by its tool
    // tip, which says what it does, until its owner names it.
    if (event->type() == QEvent::ToolTipChange && text().isEmpty()) {
        if (accessibleName().isEmpty() || accessibleName() == property("quillmere.tipName").toString()) {
            setAccessibleName(toolTip());
            setProperty("quillmere.tipName", toolTip());
        }
    }
    return QAbstractButton::event(event);
}

void PressButton::keyPressEvent(QKeyEvent* event) {
    // Return on the focused button presses it, as Space does: the keyboard
    // user acts on what the ring shows, not on a default further off.
    const int key = event->key();
    const bool plain = !(event->modifiers() & ~Qt::KeypadModifier);
    if (plain && (key == Qt::Key_Return || key == Qt::Key_Enter) && takesReturn_) {
        if (!event->isAutoRepeat() && isEnabled()) click();
        event->accept();
        return;
    }
    // The arrows on a choice choose the next one, as in a row of segments:
    // Qt's own arrows would only move the keys on to the next control.
    if (plain && arrowToChoice(this, key)) {
        event->accept();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void PressButton::changeEvent(QEvent* event) {
    QAbstractButton::changeEvent(event);
    if (Fonts::changesMetrics(*event)) fitLabel();
}

void PressButton::fitToText(int across, int down) {
    setFixedSize(fontMetrics().horizontalAdvance(text()) + across, fontMetrics().height() + down);
}

void PressButton::nextCheckState() {
    if (ownerChecks(this)) return;
    QAbstractButton::nextCheckState();
}

PressButton::PressButton(QWidget* parent) : QAbstractButton(parent), scale_(1.0, Vedor::springPress, this) {
    setCursor(Qt::PointingHandCursor);
    // Tab reaches every button, a click does not take the keyboard from the
    // field the user types in.
    setFocusPolicy(Qt::TabFocus);
    // A button may open a menu: the keys coming back from it are told.
    installControlsAccessibility();
    FocusRing::attach(this, [this] { return focusShape(); });
    connect(&scale_, &SpringValue::changed, this, [this] { update(); });
    connect(this, &QAbstractButton::pressed, this, [this] { scale_.setTarget(0.96); });
    connect(this, &QAbstractButton::released, this, [this] { scale_.setTarget(1.0); });
}

void PressButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = scale_.value();
    if (s != 1.0) {
        QPointF centre = QRectF(rect()).center();
        p.translate(centre);
        p.scale(s, s);
        p.translate(-centre);
    }
    if (!isEnabled()) p.setOpacity(disabledOpacity_);
    paintLabel(p);
}

QPainterPath PressButton::focusShape() const {
    return {};
}

void PressButton::setDisabledOpacity(double opacity) {
    disabledOpacity_ = opacity;
    update();
}

Pill::Pill(QString title, std::optional<QString> icon, PillKind kind, std::optional<double> busy,
           QWidget* parent)
    : PressButton(parent), title_(std::move(title)), icon_(std::move(icon)), kind_(kind), busy_(busy) {
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setText(title_);
    attachGlow();
}

void Pill::attachGlow() {
    // A primary pill glows around its capsule, outside its own rectangle.
    if (glowLayer_ || !parentWidget()) return;
    glowLayer_ = ShadowLayer::attach(this, 12, 15, [this](QPainter& p, const QRectF& shape) {
        if (kind_ != PillKind::primary) return;
        const QRectF box = shape.adjusted(1, 0, -1, 0);
        const QRectF capsule(box.left(), box.center().y() - 15, box.width(), 30);
        paintSoftShadow(p, capsule, 15, Vedor::ping.alpha(hover_ ? 0.45 : 0.28), hover_ ? 16 : 10, 0);
    });
}

bool Pill::event(QEvent* event) {
    if (event->type() == QEvent::ParentChange) attachGlow();
    return PressButton::event(event);
}

void Pill::setTitle(const QString& title) {
    // The same title again neither lays the row out again nor repaints.
    if (title == title_) return;
    title_ = title;
    setText(title);
    updateGeometry();
    update();
}

void Pill::setKind(PillKind kind) {
    kind_ = kind;
    update();
    if (glowLayer_) glowLayer_->update();
}

void Pill::setBusy(std::optional<double> busy) {
    if (busy == busy_) return;
    busy_ = busy;
    update();
}

QSize Pill::sizeHint() const {
    QFontMetricsF metrics(Fonts::system(12.5, QFont::DemiBold));
    double width = 13 + metrics.horizontalAdvance(title_) + 13;
    if (busy_ || icon_) width += 13 + 7;
    return {static_cast<int>(std::ceil(width)) + 2, 30};
}

QPainterPath Pill::focusShape() const {
    const QRectF box = QRectF(rect()).adjusted(1, 0, -1, 0);
    return roundedPath(QRectF(box.left(), box.center().y() - 15, box.width(), 30), 15);
}

void Pill::enterEvent(QEnterEvent*) {
    hover_ = true;
    update();
    if (glowLayer_) glowLayer_->update();
}

void Pill::leaveEvent(QEvent*) {
    hover_ = false;
    update();
    if (glowLayer_) glowLayer_->update();
}

void Pill::paintLabel(QPainter& p) {
    const QRectF box = QRectF(rect()).adjusted(1, 0, -1, 0);
    const QRectF capsule(box.left(), box.center().y() - 15, box.width(), 30);
    QPainterPath shape = roundedPath(capsule, 15);
    if (kind_ == PillKind::primary) {
        QLinearGradient fill(capsule.topLeft(), capsule.bottomLeft());
        fill.setColorAt(0, Vedor::ping.now());
        fill.setColorAt(1, Vedor::ping.alpha(0.82));
        p.fillPath(shape, fill);
    } else if (kind_ == PillKind::quiet) {
        p.fillPath(shape, Vedor::glassHigh.alpha(hover_ ? 1.0 : 0.8));
    } else if (kind_ == PillKind::danger) {
        p.fillPath(shape, Vedor::coral.alpha(0.12));
    }
    QColor border = kind_ == PillKind::primary ? QColor(255, 255, 255, 46) : Vedor::hairlineStrong.now();
    p.strokePath(roundedPath(capsule.adjusted(0.5, 0.5, -0.5, -0.5), 14.5), QPen(border, 1));

    QColor fore = kind_ == PillKind::primary  ? Vedor::onPing.now()
                  : kind_ == PillKind::danger ? Vedor::coral.now()
                                              : Vedor::ink.now();
    double x = capsule.left() + 13;
    if (busy_) {
        QColor arc = kind_ == PillKind::primary ? Vedor::abyss.now() : Vedor::ping.now();
        paintProgressArc(p, QRectF(x, capsule.center().y() - 6.5, 13, 13), *busy_, arc);
        x += 13 + 7;
    } else if (icon_) {
        Icons::paint(p, *icon_, QRectF(x, capsule.center().y() - 6.5, 13, 13), fore);
        x += 13 + 7;
    }
    p.setFont(Fonts::system(12.5, QFont::DemiBold));
    p.setPen(fore);
    p.drawText(QRectF(x, capsule.top(), capsule.right() - x, capsule.height()),
               Qt::AlignLeft | Qt::AlignVCenter, title_);
}

double ProgressArc::shownFraction(double progress) {
    return std::max(std::min(progress, 1.0), 0.04);
}

void paintProgressArc(QPainter& p, const QRectF& rect, double progress, const QColor& colour) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    double side = std::min(rect.width(), rect.height());
    QRectF circle(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
    QColor track = colour;
    track.setAlphaF(colour.alphaF() * 0.22f);
    p.setPen(QPen(track, 2, Qt::SolidLine, Qt::FlatCap));
    p.drawEllipse(circle);
    p.setPen(QPen(colour, 2, Qt::SolidLine, Qt::RoundCap));
    // Qt counts angles anticlockwise from three o'clock in sixteenths of a degree.
    int span = -static_cast<int>(std::lround(ProgressArc::shownFraction(progress) * 360 * 16));
    p.drawArc(circle, 90 * 16, span);
    p.restore();
}

ProgressArc::ProgressArc(double progress, DynColor colour, QWidget* parent)
    : QWidget(parent), progress_(progress), colour_(colour) {}

void ProgressArc::setProgress(double progress) {
    if (progress == progress_) return;
    progress_ = progress;
    update();
}

void ProgressArc::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintProgressArc(p, QRectF(rect()).adjusted(1, 1, -1, -1), progress_, colour_.now());
}

SectionLabel::SectionLabel(const QString& text, QWidget* parent) : QWidget(parent), text_(text) {
    // A crowded column squeezes what it can; a heading cut through its
    // letters would still take its place, so it keeps its height.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QString SectionLabel::shownText() const {
    return text_.toUpper();
}

QFont SectionLabel::textFont() {
    QFont font = Fonts::system(10.5, QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.1);
    return font;
}

QSize SectionLabel::sizeHint() const {
    QFontMetrics metrics(textFont());
    const QMargins margins = contentsMargins();
    return {metrics.horizontalAdvance(shownText()) + 2 + margins.left() + margins.right(),
            metrics.height() + margins.top() + margins.bottom()};
}

void SectionLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Its margins place it (a section title sits in from the column's edge).
    paint(p, QRectF(contentsRect()), text_);
}

void SectionLabel::paint(QPainter& p, const QRectF& box, const QString& text) {
    p.save();
    p.setFont(textFont());
    p.setPen(Vedor::inkFaint.now());
    p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, text.toUpper());
    p.restore();
}

}  // namespace quillmere
