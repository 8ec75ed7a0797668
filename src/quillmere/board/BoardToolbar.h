#pragma once
// The board's toolbar: the add field with its scope menu, then the widest of
// three arrangements that fits: the first-run pill, the search field, the
// sort menu, the verdict filter (chips or a menu), the hidden switch and
// Export.
#include <QWidget>
#include <vector>

class QBoxLayout;
class QLineEdit;
class QMenu;
class QAbstractButton;

namespace quillmere {

class BoardModel;
class BoardState;
class SelectionState;
class SheetsModel;
class ShownAppModel;
class Pill;
class VedorSwitch;

class BoardToolbar : public QWidget {
    Q_OBJECT
public:
    // From the widest to the narrowest; `stacked` puts the add field on a
    // line of its own above the narrow row, where even that row would not
    // fit beside it.
    enum class Arrangement { wide, medium, narrow, stacked };
    BoardToolbar(ShownAppModel& shown, SheetsModel& sheets, BoardModel& board, SelectionState& selection,
                 BoardState& state, QWidget* parent = nullptr);

    Arrangement arrangement() const { return arrangement_; }
    QLineEdit* addField() const { return add_; }
    QLineEdit* searchField() const { return search_; }
    QAbstractButton* clearSearch() const { return clear_; }
    QAbstractButton* scopeButton() const { return scope_; }
    QAbstractButton* sortButton() const { return sort_; }
    QAbstractButton* filterButton() const { return filter_; }
    Pill* rebuildPill() const { return rebuild_; }
    Pill* exportPill() const { return export_; }
    QAbstractButton* exportIcon() const { return exportIcon_; }
    VedorSwitch* hiddenSwitch() const { return hidden_; }
    QWidget* hiddenWord() const { return hiddenWord_; }
    const std::vector<QAbstractButton*>& chips() const { return chips_; }
    QWidget* chipRow() const { return chipRow_; }
    // The menus as they would open now (tests read them).
    QMenu* scopeMenu();
    QMenu* sortMenu();
    QMenu* filterMenu();
    QString sortLabel() const;
    QString filterLabel() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void arrange();
    void apply(Arrangement arrangement);
    int widthFor(Arrangement arrangement) const;
    void refresh();

    ShownAppModel& shown_;
    SheetsModel& sheets_;
    BoardModel& board_;
    SelectionState& selection_;

    BoardState& state_;
    Arrangement arrangement_ = Arrangement::wide;
    QBoxLayout* top_ = nullptr;
    QBoxLayout* row_ = nullptr;
    QWidget* addBox_ = nullptr;
    QLineEdit* add_ = nullptr;
    QAbstractButton* scope_ = nullptr;
    Pill* rebuild_ = nullptr;
    QWidget* searchBox_ = nullptr;
    QLineEdit* search_ = nullptr;
    QAbstractButton* clear_ = nullptr;
    QAbstractButton* sort_ = nullptr;
    QWidget* chipRow_ = nullptr;
    std::vector<QAbstractButton*> chips_;
    QAbstractButton* filter_ = nullptr;
    QWidget* hiddenWord_ = nullptr;
    VedorSwitch* hidden_ = nullptr;
    Pill* export_ = nullptr;
    QAbstractButton* exportIcon_ = nullptr;
    QMenu* menu_ = nullptr;
};

}  // namespace quillmere
