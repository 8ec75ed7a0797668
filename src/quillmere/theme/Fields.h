#pragma once
// The shared input controls: the limit counter, the text field, the on/off
// switch and the segmented control. None owns data: each reports the user's
// change through a signal and is told its value by its owner.
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "quillmere/theme/Panels.h"

namespace quillmere {

// Length measures of a store field: user-perceived characters and UTF-16
// units; the counted length is the larger.
std::int64_t graphemeCount(const QString& text);
std::int64_t countedLength(const QString& text);
// The counter's tooltip, empty when the two measures agree.
QString counterTooltip(const QString& text);

// Sets a text edit's placeholder and shows the new one at once. The edit
// repaints on its own only when its placeholder appears or goes, so a
// placeholder replaced while the field is empty would stay drawn as before.
void setPlaceholder(QPlainTextEdit& field, const QString& text);

class CharCounter : public QWidget {
public:
    CharCounter(std::int64_t count, std::int64_t limit, QWidget* parent = nullptr);
    void setCount(std::int64_t count);
    bool over() const { return count_ > limit_; }
    // The bar's colour and the figure's colour for the current count.
    QColor barColour() const;
    QColor figureColour() const;
    QString figure() const;
    QSize sizeHint() const override;
    // Draws the counter into a box of its size hint, for views that paint
    // many counters themselves.
    void paint(QPainter& painter, const QRectF& box) const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::int64_t count_;
    std::int64_t limit_;
};

class VedorField : public QWidget {
    Q_OBJECT
public:
    VedorField(const QString& placeholder, bool mono, std::optional<std::int64_t> limit,
               QWidget* parent = nullptr);
    QString text() const;
    void setText(const QString& text);
    CharCounter* counter() const { return counter_; }
    // Lines the field is high now: for a monospaced field, 1 up to every line
    // its text wraps to where its length is bounded, else up to 3.
    int shownLines() const;

Q_SIGNALS:
    void textEdited(const QString& text);
    // Return pressed in the field.
    void submitted();

protected:
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refreshCounter();
    void fitLines();

    bool mono_;
    QLineEdit* line_ = nullptr;
    QPlainTextEdit* lines_ = nullptr;
    CharCounter* counter_ = nullptr;
};

class VedorSwitch : public PressButton {
    Q_OBJECT
public:
    explicit VedorSwitch(bool isOn, QWidget* parent = nullptr);
    bool isOn() const { return on_; }
    // The owner's value; moves the knob without an animation of its own,
    // also back from where a refused click sent it.
    void setOn(bool on);
    // Where the knob is heading: 1 on, 0 off.
    double knobTarget() const { return knob_.target(); }
    QSize sizeHint() const override { return {36, 20}; }
    QPainterPath focusShape() const override;

Q_SIGNALS:
    // The user asks for the negation of the current value.
    void toggledByUser(bool on);

protected:
    void paintLabel(QPainter& painter) override;

private:
    bool on_;
    SpringValue knob_;
};

// A row of items with one selected; the indicator slides between items.
// Tab stops at the row, which then wears the focus ring around the
// selected item; the left and right arrows pick the neighbouring item, and
// Space or Return presses the item the keys are on (the selected one, else
// the first), writing its value again.
class Segments : public QWidget {
    Q_OBJECT
public:
    Segments(std::vector<std::pair<QString, QString>> items, QString selection, QWidget* parent = nullptr);
    QString selection() const { return selection_; }
    void setSelection(const QString& value, bool animate = false);
    // (value, title) of each item, in order.
    const std::vector<std::pair<QString, QString>>& items() const { return items_; }
    // The box of item i in widget coordinates.
    QRectF itemRect(int index) const;
    int indexOf(const QString& value) const;
    QSize sizeHint() const override;

Q_SIGNALS:
    // Every click, also on the item already selected.
    void picked(const QString& value);

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void pick(int index);

    std::vector<std::pair<QString, QString>> items_;
    QString selection_;
    SpringValue slide_;
};

}  // namespace quillmere
