#pragma once
// The thin stepped slider of the tweak panel. The owner passes the value to
// show and a range and step; while the pointer is down the slider reports
// every new stepped value under it (the press itself included) and shows
// that value, and when the pointer goes up it shows the owner's value again
// without reporting anything more. The keys move it too: the arrows by a
// step, Page Up and Page Down by a tenth of the range, Home and End to its
// ends, each move reported once. A screen reader hears it as a slider named
// by its owner, with its value as the owner's readout says it.
#include <QWidget>
#include <functional>
#include <optional>

#include "quillmere/theme/Motion.h"

namespace quillmere {

class TweakSlider : public QWidget {
    Q_OBJECT
public:
    using OnChange = std::function<void(double)>;

    static constexpr int height = 20;
    static constexpr double knobRest = 15;
    static constexpr double knobHeld = 18;

    TweakSlider(double value, double lower, double upper, double step, OnChange onChange,
                QWidget* parent = nullptr);

    // The owner's value, shown while no drag is in progress.
    void setValue(double value);
    // A move asked by the keys or by assistive technology: the stepped value
    // within the range, shown and reported once when it differs.
    void moveTo(double value);
    double value() const { return value_; }
    double lower() const { return lower_; }
    double upper() const { return upper_; }
    double step() const { return step_; }
    bool held() const { return held_; }
    const std::optional<double>& live() const { return live_; }

    // The value drawn: the drag's while one runs, else the owner's.
    double shown() const { return live_.value_or(value_); }
    // Where the shown value stands across the track; not clamped, so a value
    // outside the range draws outside the track.
    double fraction() const;
    // The knob's diameter the current state asks for.
    double knobSize() const { return held_ ? knobHeld : knobRest; }

    // The stepped value under a pointer at `x` of a track `width` wide:
    // clamped to the track, then rounded (halves away from zero) to a whole
    // multiple of the step counted from zero.
    static double stepped(double x, double width, double lower, double upper, double step);

    // How the value is said aloud (the owner's readout); the number when unset.
    void setSpoken(std::function<QString(double)> spoken) { spoken_ = std::move(spoken); }
    QString spoken() const { return spoken_ ? spoken_(shown()) : QString::number(shown()); }
    // The value a key asks for from `from`: stepped, within the range.
    double keyed(int key, double from) const;

    QSize sizeHint() const override { return {160, height}; }
    QSize minimumSizeHint() const override { return {40, height}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void dragTo(double x);
    // Moves the knob to the shown value; with a spring only when the drag
    // starts or ends.
    void placeKnob(bool animate);

    double value_;
    double lower_;
    double upper_;
    double step_;
    OnChange onChange_;
    std::function<QString(double)> spoken_;
    bool held_ = false;
    std::optional<double> live_;
    SpringValue knob_;
    SpringValue knobAt_;
};

}  // namespace quillmere
