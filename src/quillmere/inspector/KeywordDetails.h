#pragma once
// The keyword inspector: the side panel that explains the model's selected
// cell (one keyword in one market): its rank, demand and difficulty, the rank
// history, the demand instruments, listing coverage, the top apps, editors
// for the English and the local phrase, and the Check, Localize, Copy and
// Hide actions. It follows the selection and closes by clearing it.
#include <QWidget>

#include <optional>
#include <string>
#include "quillmere/theme/Panels.h"
#include "stillbrook/searchads/AppleAdsWeb.h"

class QLabel;
class QVBoxLayout;

namespace stillbrook {
struct BoardRow;
struct BoardCell;
struct CheckRecord;
}  // namespace stillbrook

namespace quillmere {

class BoardModel;
class Feedback;
class Handover;
class Pill;
class SelectionState;
class ShownAppModel;
class VedorField;

// The round close button at the top of a side panel.
class PanelCloseButton : public PressButton {
public:
    PanelCloseButton(const QString& accessibleName, QWidget* parent);

protected:
    void paintLabel(QPainter& p) override;
};

class InspectorPanel : public QWidget {
    Q_OBJECT
public:
    InspectorPanel(ShownAppModel& shown, BoardModel& board, SelectionState& selection, Feedback& feedback,
                   Handover& handover, QWidget* parent = nullptr);
    // The phrase in the header; empty when nothing is shown.
    QString title() const;
    // Every text of the panel as shown, one per line (tests and tools).
    QString facts() const;
    // The spoken label of the rank history.
    QString sparkLabel() const { return sparkLabel_; }
    Pill* action(const QString& title) const;
    VedorField* labelField() const { return labelField_; }
    VedorField* phraseField() const { return phraseField_; }
    bool showFormulas() const { return showFormulas_; }
    void setShowFormulas(bool show);

    // The phrase editor's buttons; each says what it did or why it did not.
    void rename();
    void save();

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void refresh();
    void build(const stillbrook::BoardRow& row, const stillbrook::BoardCell* cell,
               const stillbrook::CheckRecord* reading);
    void addReading(QVBoxLayout* column, const stillbrook::BoardRow& row, const stillbrook::BoardCell* cell,
                    const stillbrook::CheckRecord& reading);
    void addInstruments(QVBoxLayout* column, const stillbrook::BoardCell* cell,
                        const stillbrook::CheckRecord& reading);
    void addCoverage(QVBoxLayout* column, const stillbrook::BoardCell* cell);
    void addTopApps(QVBoxLayout* column, const stillbrook::CheckRecord& reading);
    void addEditor(QVBoxLayout* column, const stillbrook::BoardRow& row, const stillbrook::BoardCell* cell);
    void addActions(QVBoxLayout* column, const stillbrook::BoardRow& row);
    QLabel* line(QVBoxLayout* column, const QString& text, double size, int weight, bool wrap = true);
    const stillbrook::BoardRow* selectedRow() const;

    ShownAppModel& shown_;
    BoardModel& board_;
    SelectionState& selection_;
    Feedback& feedback_;
    Handover& handover_;

    QWidget* content_ = nullptr;
    QWidget* scroll_ = nullptr;
    QString title_;
    QStringList facts_;
    QString sparkLabel_;
    bool showFormulas_ = false;
    // What the user typed stays when the panel is rebuilt for new data.
    QString labelEdit_;
    QString phraseEdit_;
    VedorField* labelField_ = nullptr;
    VedorField* phraseField_ = nullptr;
    // The demand instruments' reads of the shown reading (term, market and
    // genre), read on a worker; the key of the read on its way.
    struct Instruments {
        std::string key;
        std::optional<int> floor;
        stillbrook::AppleAdsWebStatus web;
    };
    std::optional<Instruments> instruments_;
    std::string readingInstruments_;
};

}  // namespace quillmere
