/*
 * Drives values along springs and keeps text and widget widths right when fonts change.
 * SpringValue reads a 0 to 1 animation as elapsed time, looks up the spring's position and emits
 * changed; SlideFade turns that one number into an overlay's offset and opacity. The font half
 * works by event filters, QObjects owned by the widget or application they serve, which measure or
 * polish again when a font or style event passes. One process-wide flag makes springs jump.
 */
#include "quillmere/theme/Motion.h"

#include <QApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <cmath>

namespace quillmere {

SpringValue::SpringValue(double value, Spring spring, QObject* parent)
    : QObject(parent), value_(value), target_(value), spring_(spring) {
    animation_.setStartValue(0.0);
    animation_.setEndValue(1.0);
    // The animation only counts time: with a settle time of 0.5 s it runs 500 ms, and progress 0.4
    // asks the spring for its position at 0.2 s.
    animation_.setDuration(static_cast<int>(std::lround(spring_.settleSeconds() * 1000)));
    connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& progress) {
        double seconds = progress.toDouble() * spring_.settleSeconds();
        value_ = from_ + (target_ - from_) * spring_.value(seconds);
        Q_EMIT changed(value_);
    });
    // The spring may still be a little off at its settle time, so the end lands exactly on the
    // target. Stopping midway emits no finished, so a retarget never snaps to the old target.
    connect(&animation_, &QVariantAnimation::finished, this, [this] {
        value_ = target_;
        Q_EMIT changed(value_);
    });
}

void SpringValue::setTarget(double target, bool animate) {
    // start() does nothing on a running animation, and one left running would overwrite a jump.
    animation_.stop();
    target_ = target;
    if (!animate || Motion::reduced()) {
        value_ = target;
        Q_EMIT changed(value_);
        return;
    }
    // Only the position carries over, not the speed: turned back to 0 at 0.6, the value is 0.3
    // when the spring is halfway.
    from_ = value_;
    animation_.start();
}

namespace Motion {

namespace {
std::atomic<bool> reducedMotion{false};
}

bool reduced() {
    return reducedMotion.load();
}

void setReduced(bool reduced) {
    // Read in setTarget only, so a spring already moving finishes its run.
    reducedMotion.store(reduced);
}

}  // namespace Motion

SlideFade::SlideFade(QWidget* widget, int distance, Spring spring)
    : QObject(widget),
      widget_(widget),
      distance_(distance),
      progress_(0, spring, this),
      fade_(new QGraphicsOpacityEffect(widget)) {
    widget_->setGraphicsEffect(fade_);
    connect(&progress_, &SpringValue::changed, this, [this] { apply(); });
}

void SlideFade::show(const QRect& rest) {
    rest_ = rest;
    if (!shown_) {
        shown_ = true;
        widget_->show();
        widget_->raise();
        progress_.setTarget(1);
    }
    // An overlay already shown gets no new target, so its new place is applied here.
    apply();
}

void SlideFade::hide() {
    if (!shown_) return;
    // Cleared before the retarget: with reduced motion changed arrives inside setTarget, and
    // apply() must already see the overlay as leaving to hide it.
    shown_ = false;
    progress_.setTarget(0);
    apply();
}

void SlideFade::apply() {
    const double p = progress_.value();
    // With distance 20 and progress 0.25 the overlay sits 15 pixels below rest. Progress past 1
    // carries it beyond rest, while the opacity is clamped.
    widget_->setGeometry(rest_.translated(0, static_cast<int>(std::lround((1 - p) * distance_))));
    fade_->setOpacity(std::clamp(p, 0.0, 1.0));
    // Fully faded out: gone, so it takes no clicks.
    if (!shown_ && p <= 0.001) widget_->hide();
}

namespace Fonts {

QFont system(double size, QFont::Weight weight, Design design) {
    QFont font = design == Design::monospaced ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : QFont();
    // Rounds halves up, 12.5 to 13, and never goes below 1, as Qt refuses a pixel size of 0.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(size))));
    font.setWeight(weight);
    return font;
}

QFont flags(double size) {
    QFont font = system(size);
    font.setFamilies({font.family(), QStringLiteral("Noto Color Emoji")});
    return font;
}

namespace {

// Qt hands a change of the application's font to no widget under a style
// sheet past the sheet's own widget. Each sheet set again polishes its
// widget's whole tree anew, in the new face, as a window built now has it.
class StyleSheetFonts : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Once every widget has had the change itself.
        if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationFontChange)
            QMetaObject::invokeMethod(this, &StyleSheetFonts::polishAgain, Qt::QueuedConnection);
        return false;
    }

private:
    void polishAgain() {
        for (QWidget* widget : QApplication::allWidgets())
            if (!widget->styleSheet().isEmpty()) widget->setStyleSheet(widget->styleSheet());
    }
};

}  // namespace

void followThroughStyleSheets() {
    QCoreApplication* application = QCoreApplication::instance();
    // A filter on the application sees the events of every widget too, hence the check of the
    // watched object.
    application->installEventFilter(new StyleSheetFonts(application));
}

bool changesMetrics(const QEvent& event) {
    switch (event.type()) {
        case QEvent::FontChange:
        case QEvent::ApplicationFontChange:
        case QEvent::StyleChange:
            return true;
        default:
            return false;
    }
}

namespace {

// Measures its widget again whenever the text it holds measures anew.
class WidthHold : public QObject {
public:
    WidthHold(QWidget* widget, int floor, std::function<int()> measure, QWidget* watched)
        : QObject(widget), widget_(widget), floor_(floor), measure_(std::move(measure)) {
        widget->installEventFilter(this);
        if (watched && watched != widget) watched->installEventFilter(this);
        fit();
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (changesMetrics(*event)) fit();
        return false;
    }

private:
    // With floor 80, a measure of 64 gives 80 and one of 95 gives 95.
    void fit() { widget_->setFixedWidth(std::max(floor_, measure_())); }

    QWidget* widget_;
    int floor_;
    std::function<int()> measure_;
};

}  // namespace

void holdWidth(QWidget* widget, int floor, std::function<int()> measure, QWidget* watched) {
    new WidthHold(widget, floor, std::move(measure), watched);
}

void holdWidthFor(QWidget* widget, int floor, const QStringList& texts, QWidget* shownIn) {
    QWidget* face = shownIn ? shownIn : widget;
    // The texts are copied into the measure, but the face is held by bare pointer and must live as
    // long as the widget.
    holdWidth(
        widget, floor,
        [face, texts] {
            const QMargins margins = face->contentsMargins();
            return widestText(*face, texts) + margins.left() + margins.right();
        },
        face);
}

int widestText(const QWidget& widget, const QStringList& texts) {
    const QFontMetricsF metrics(widget.font());
    double widest = 0;
    for (const QString& text : texts) widest = std::max(widest, metrics.horizontalAdvance(text));
    // Rounded up so that a width of 63.2 gets 64 and no glyph is cut; no texts give 0.
    return static_cast<int>(std::ceil(widest));
}

}  // namespace Fonts

}  // namespace quillmere
