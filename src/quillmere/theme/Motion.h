#pragma once
// Springs on Qt's animation clock, and the fonts the screens name.
#include <QFont>
#include <QStringList>
#include <QVariantAnimation>
#include <functional>

class QGraphicsOpacityEffect;
class QWidget;

#include "quillmere/theme/Vedor.h"

namespace quillmere {

// Moves a value from where it is to a target along a spring; retargeting
// mid-way starts from the current value (a blend of 0 takes the new target
// at once).
class SpringValue : public QObject {
    Q_OBJECT
public:
    SpringValue(double value, Spring spring, QObject* parent = nullptr);
    double value() const { return value_; }
    double target() const { return target_; }
    // With `animate` false the value jumps (reduced motion, first layout).
    void setTarget(double target, bool animate = true);

Q_SIGNALS:
    void changed(double value);

private:
    double value_;
    double target_;
    double from_ = 0;
    Spring spring_;
    QVariantAnimation animation_;
};

namespace Motion {

// The desktop asks for less motion: every spring jumps to its target.
bool reduced();
void setReduced(bool reduced);

}  // namespace Motion

// Brings an overlay in and out with a move from one edge and a fade, along
// a spring; with reduced motion it simply appears and goes.
class SlideFade : public QObject {
public:
    // `distance`: how far the overlay travels, downwards when positive.
    SlideFade(QWidget* widget, int distance, Spring spring);
    // Shows the overlay at its resting place, moving it in when it was
    // hidden; a shown overlay just takes the new place.
    void show(const QRect& rest);
    // Moves the overlay out and hides it.
    void hide();
    bool shown() const { return shown_; }
    // 0 while hidden, 1 at rest.
    double progress() const { return progress_.value(); }

private:
    void apply();

    QWidget* widget_;
    int distance_;
    SpringValue progress_;
    QGraphicsOpacityEffect* fade_;
    QRect rest_;
    bool shown_ = false;
};

namespace Fonts {

enum class Design { standard, rounded, monospaced };

// The system face at a size in points (one point is one pixel at scale 1).
QFont system(double size, QFont::Weight weight = QFont::Normal, Design design = Design::standard);

// The system face for a market's flag: the colour emoji face is named as its
// first stand-in, so the flag's glyphs are found there at once instead of
// after a search through every installed face (tens of milliseconds for the
// first flag drawn). Where that face is missing the usual search applies.
QFont flags(double size);

// Whether `event` changes what a widget's text measures: its own font, the
// application's or the style. A size taken from font metrics is taken again
// on each of them.
bool changesMetrics(const QEvent& event);

// Keeps `widget` as wide as `measure` says and never narrower than `floor`
// (its width in the default face, so that face keeps its look), measured
// now and again on each change of metrics of `widget` or of `watched` (the
// widget whose font `measure` reads, when that is another one).
void holdWidth(QWidget* widget, int floor, std::function<int()> measure, QWidget* watched = nullptr);

// The same for a widget showing one of `texts` at a time in the font of
// `shownIn` (the widget itself when null): as wide as the widest of them on
// one line, with the margins of `shownIn`.
void holdWidthFor(QWidget* widget, int floor, const QStringList& texts, QWidget* shownIn = nullptr);

// The width `texts` take on one line in `widget`'s font, the widest of them.
int widestText(const QWidget& widget, const QStringList& texts);

// Lets a change of the application's font reach every widget, those under a
// style sheet too (each scroll area's content has one, for its clear
// background): Qt hands such a widget's children nothing, so a page in a
// scroll area kept the face it was built in. Called once, after the
// application object is made.
void followThroughStyleSheets();

}  // namespace Fonts

}  // namespace quillmere
