#pragma once
// The small parts around the map's plot: the market picker (one market or
// all, shrinking to fit its width), the legend of verdict colours, and the
// header's statistic chips.
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "quillmere/theme/Vedor.h"

namespace quillmere {

class SpringValue;

class MarketPicker : public QWidget {
    Q_OBJECT
public:
    MarketPicker(std::vector<std::string> markets, std::optional<std::string> selection, bool includeAll,
                 QWidget* parent = nullptr);
    // Which of the three rows fits: 0 "All markets" with codes, 1 "All" with
    // codes, 2 flags only.
    int form() const;
    // The chips as drawn: (code or none, label, rectangle).
    struct Chip {
        std::optional<std::string> code;
        QString label;
        QString flag;
        QRectF rect;
    };
    std::vector<Chip> chips() const;
    void setSelection(const std::optional<std::string>& code);
    const std::optional<std::string>& selection() const { return selection_; }
    // The chip the keyboard is on (its index in chips()): the arrows pick
    // the chip beside it, Space and Return pick it again. Drawn with a ring
    // while the picker has the focus.
    int keyboardChip() const { return cursor_; }
    // Picks the chip at `index` as a click would.
    void pick(int index);
    // What assistive technology and the tooltip call a chip: the
    // storefront's name, or "All markets".
    static QString chipName(const std::optional<std::string>& code);
    // Where the selection capsule is drawn now (it slides to a new choice).
    QRectF capsule() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void picked(std::optional<std::string> code);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    int selectedIndex() const;
    void moveCursor(int index);
    std::vector<Chip> row(int form) const;
    double rowWidth(int form) const;
    // Where the selection capsule should sit now; none when no chip is selected.
    std::optional<QRectF> selectedRect() const;
    // Moves the capsule to the selected chip: sliding after a new choice,
    // at once after a change of layout.
    void placeCapsule(bool slide);
    std::vector<std::string> markets_;
    std::optional<std::string> selection_;
    bool includeAll_;
    SpringValue* capsuleX_;
    SpringValue* capsuleWidth_;
    bool capsulePlaced_ = false;
    int cursor_ = 0;
};

class MapLegend : public QWidget {
public:
    explicit MapLegend(QWidget* parent = nullptr);
    // 0 the long explanation, 1 the short one, 2 the swatches alone.
    int form() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {60, 28}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double rowWidth(int form) const;
};

// One header statistic: a value and a label on one baseline, on glass.
class StatChip : public QWidget {
public:
    StatChip(QString value, QString label, DynColor colour, QWidget* parent = nullptr);
    QString value() const { return value_; }
    QString label() const { return label_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString value_;
    QString label_;
    DynColor colour_;
};

}  // namespace quillmere
