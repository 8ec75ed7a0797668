#pragma once
// The empty state of a screen: a symbol, a title, a text and an optional
// action pill, centred in all the space it is given.
#include <QWidget>
#include <vector>

class QLabel;

namespace quillmere {

class Pill;

class EmptyHint : public QWidget {
    Q_OBJECT
public:
    // `action` may be null; the hint takes ownership of it.
    EmptyHint(const QString& icon, const QString& title, const QString& text, Pill* action,
              QWidget* parent = nullptr);
    // Several actions in one row, 8 points apart; the hint owns them.
    EmptyHint(const QString& icon, const QString& title, const QString& text, std::vector<Pill*> actions,
              QWidget* parent = nullptr);
    // The column's gap, the text's size and its widest line.
    static constexpr int spacing = 12;
    static constexpr double textSize = 12.5;
    static constexpr int textWidth = 360;

    QString icon() const { return icon_; }
    QString title() const;
    QString text() const;
    Pill* action() const { return actions_.empty() ? nullptr : actions_.front(); }
    const std::vector<Pill*>& actions() const { return actions_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void changeEvent(QEvent* event) override;

private:
    void fitText();
    QString icon_;
    QWidget* symbol_;
    QLabel* title_;
    QLabel* text_;
    std::vector<Pill*> actions_;
};

}  // namespace quillmere
