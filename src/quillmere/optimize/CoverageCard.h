#pragma once
// Two read-only panels from the shown app's board: the phrases with demand
// that no listing holds whole, highest demand first, and the characters the
// keyword fields waste. Without a board the card shows nothing at all.
#include <QWidget>

namespace quillmere {

class ShownAppModel;

class CoverageCard : public QWidget {
    Q_OBJECT

public:
    explicit CoverageCard(ShownAppModel& shown, QWidget* parent = nullptr);
    // The rows as shown, one text per row (tests read them).
    QStringList uncoveredRows() const;
    QStringList wasteRows() const;

private:
    void refresh();

    ShownAppModel& shown_;
    QWidget* left_;
    QWidget* right_;
};

}  // namespace quillmere
