#pragma once
// The common look of every screen: the panel background, the pressed look of
// custom buttons, the capsule button with its four kinds, the small progress
// ring and the upper-case section heading.
#include <QAbstractButton>
#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QScrollArea>
#include <QWidget>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "quillmere/theme/Motion.h"
#include "quillmere/theme/ThemedLabel.h"
#include "quillmere/theme/Vedor.h"

namespace quillmere {

// Keeps palette roles of a widget in the current look: they are set now and
// set again before a paint in another look or on a change of the
// application's palette, so text a widget draws from its palette (labels,
// fields, placeholders) follows an appearance switch.
void followLook(QWidget* widget, std::vector<std::pair<QPalette::ColorRole, DynColor>> roles);

// A rectangle with rounded corners of the given radius, as a path to fill or
// stroke.
QPainterPath roundedPath(const QRectF& rect, double radius);

// Fills a rounded rectangle and strokes its edge (a capsule, a chip, a card
// drawn by hand), antialiased; Qt::NoBrush or Qt::NoPen leaves that part
// out. A 1-point edge lies on whole pixels when the rectangle is the
// widget's moved half a point inwards.
void paintCapsule(QPainter& painter, const QRectF& rect, double radius, const QBrush& fill,
                  const QPen& edge = Qt::NoPen);

// A text label in the system face at a size, weight and palette colour.
ThemedLabel* themedLabel(const QString& text, double size, QFont::Weight weight, const DynColor& colour,
                         QWidget* parent = nullptr);
// The same label wrapping at word boundaries to as many lines as it needs
// (its maximum width bounds its lines).
ThemedLabel* wrappingLabel(const QString& text, double size, QFont::Weight weight, const DynColor& colour,
                           QWidget* parent = nullptr);

// Keeps a widget-resizable area's content as high as its layout asks at the
// view's width whenever that changes inside it: a row going onto a second
// line, text wrapping anew once its width settles. Qt refits the content
// only when the area itself is resized or restyled, so without this the
// content keeps a height measured for another width and squeezes its text.
// Every scroll area that holds a page or a panel's lines goes through it.
void followContentHeight(QScrollArea* area);

// Turns a box to `way` (a row that goes onto lines of its own where its
// width is too small, and back). A box turned while its widget is resized
// needs another height at that same width, and the layouts above measured
// it for the old way: the widget tells them at once, so they lay the page
// out again for the text's new lines instead of squeezing them. True when
// the box turned.
bool turnBox(QBoxLayout* box, QBoxLayout::Direction way);

// A frameless scroll area that scrolls only up and down and paints nothing
// of its own, so the panel or backdrop behind it shows through.
QScrollArea* clearScrollArea(QWidget* parent);
// The same area for a page's part that takes whatever height its layout
// gives it: it asks for only a little, so what it holds never makes the page
// (nor the window around it) taller than the room, and scrolls the rest.
QScrollArea* roomScrollArea(QWidget* parent);

// A rounded rectangle filled with a palette colour resolved at every paint
// (hairlines, dots, the tile behind a symbol), with an optional symbol
// centred on it. A bare shape lets the mouse through to what lies below;
// once it holds widgets of its own (a card with buttons) it takes the mouse,
// since Qt never hands a press to the children of a widget that lets it
// through.
class ColourShape : public QWidget {
public:
    ColourShape(const DynColor& fill, double fillAlpha, double radius, QWidget* parent = nullptr);
    void setSymbol(const QString& name, double size, const DynColor& colour);

protected:
    void paintEvent(QPaintEvent*) override;
    void childEvent(QChildEvent* event) override;

private:
    DynColor fill_;
    double fillAlpha_;
    double radius_;
    QString symbol_;
    double symbolSize_ = 0;
    DynColor symbolColour_{};
};

// Draws the panel background: gradient fill, hairline border and a shadow,
// or a glow of the given colour. The shadow reaches glassShadowMargin
// points beyond the rectangle, so the painted area must hold that margin.
void paintGlass(QPainter& painter, const QRectF& rect, double radius, bool raised,
                std::optional<QColor> glow);
// The two halves of paintGlass: the shadow or glow alone, and the panel.
void paintGlassShadow(QPainter& painter, const QRectF& rect, double radius, std::optional<QColor> glow);
void paintGlassBody(QPainter& painter, const QRectF& rect, double radius, bool raised);
inline constexpr int glassShadowMargin = 24;

// A widget whose background is a glass panel; children are laid out on it.
class GlassPanel : public QWidget {
public:
    GlassPanel(double radius, bool raised, std::optional<DynColor> glow, QWidget* parent = nullptr);
    // Raises or lowers the panel and sets its glow (a card that becomes the chosen one).
    void setLook(bool raised, std::optional<DynColor> glow);
    bool raised() const { return raised_; }

protected:
    void paintEvent(QPaintEvent*) override;
    bool event(QEvent* event) override;

private:
    void attachShadow();

    double radius_;
    bool raised_;
    std::optional<DynColor> glow_;
    QWidget* shadow_ = nullptr;
};

// A button drawn by its subclass that shrinks to 96 % while pressed, with a
// short spring; its whole rectangle takes clicks. Tab stops at it (a click
// leaves the focus where it was), it wears the focus ring while it has the
// keyboard, and Space or Return presses it (Return pressed elsewhere in a
// sheet is its default button's).
class PressButton : public QAbstractButton {
public:
    explicit PressButton(QWidget* parent = nullptr);
    double pressScale() const { return scale_.value(); }
    // How opaque the label draws while the button is disabled (0.5 unless
    // a screen asks for its own look, 1 for none).
    double disabledOpacity() const { return disabledOpacity_; }
    void setDisabledOpacity(double opacity);
    // Whether Return pressed on the focused button presses it (true unless
    // its place keeps Return from an act such as a write; Space still does).
    bool takesReturn() const { return takesReturn_; }
    void setTakesReturn(bool takes) { takesReturn_ = takes; }

    // The outline the focus ring follows, in widget coordinates; empty for
    // the rounded rectangle.
    virtual QPainterPath focusShape() const;

protected:
    void paintEvent(QPaintEvent*) final;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // Calls fitLabel() whenever what the label measures changes (its font,
    // the application's, the style).
    void changeEvent(QEvent* event) override;
    // Sizes the button to its label in the face it draws in now; nothing
    // unless the button fits its label.
    virtual void fitLabel() {}
    // A fixed size of the text in the button's font and `across` by `down`
    // points more, for a label of text alone.
    void fitToText(int across, int down);
    // A tab or a choice (its owner checks it) stays as it is on a press, so
    // that a press on the one shown leaves it shown.
    void nextCheckState() override;
    // Draws the label in widget coordinates; the press scale is applied.
    virtual void paintLabel(QPainter& painter) = 0;

private:
    SpringValue scale_;
    double disabledOpacity_ = 0.5;
    bool takesReturn_ = true;
};

enum class PillKind { primary, quiet, danger, ghost };

class Pill : public PressButton {
    Q_OBJECT
public:
    Pill(QString title, std::optional<QString> icon, PillKind kind, std::optional<double> busy = std::nullopt,
         QWidget* parent = nullptr);

    QString title() const { return title_; }
    void setTitle(const QString& title);
    PillKind kind() const { return kind_; }
    void setKind(PillKind kind);
    std::optional<double> busy() const { return busy_; }
    void setBusy(std::optional<double> busy);
    std::optional<QString> icon() const { return icon_; }
    bool hovered() const { return hover_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    QPainterPath focusShape() const override;

protected:
    void paintLabel(QPainter& painter) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    bool event(QEvent* event) override;

private:
    void attachGlow();

    QString title_;
    std::optional<QString> icon_;
    PillKind kind_;
    std::optional<double> busy_;
    bool hover_ = false;
    QWidget* glowLayer_ = nullptr;
};

// Draws a progress ring into the largest circle of the rectangle.
void paintProgressArc(QPainter& painter, const QRectF& rect, double progress, const QColor& colour);

class ProgressArc : public QWidget {
public:
    ProgressArc(double progress, DynColor colour, QWidget* parent = nullptr);
    void setProgress(double progress);
    double progress() const { return progress_; }
    // The drawn fraction: at least 4 %, at most the whole circle.
    static double shownFraction(double progress);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double progress_;
    DynColor colour_;
};

class SectionLabel : public QWidget {
public:
    explicit SectionLabel(const QString& text, QWidget* parent = nullptr);
    // The text as shown: upper case.
    QString shownText() const;
    QSize sizeHint() const override;
    // A section title is never squeezed: it keeps its whole text.
    QSize minimumSizeHint() const override { return sizeHint(); }
    // Draws a section label's text (in capitals) at the leading edge of a box.
    static void paint(QPainter& painter, const QRectF& box, const QString& text);
    // The face a section label's text is drawn in, for views that measure it.
    static QFont textFont();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString text_;
};

}  // namespace quillmere
