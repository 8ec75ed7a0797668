#pragma once
// The indexing probe of step 3: plan one unique word per language, add the
// words to the proposal, then read which markets rank them. The plan and the
// readings live in the database and are read again at every reload.
#include <QWidget>
#include <optional>
#include <vector>

#include "quillmere/model/OptimizeModel.h"
#include "quillmere/model/ScreenReads.h"
#include "quillmere/theme/Panels.h"
#include "stillbrook/facade/audits/AuditRecords.h"
#include "stillbrook/markets/ProbeReading.h"

class QGridLayout;

namespace quillmere {

class Feedback;
class Handover;
class SelectionState;
class ShownAppModel;

class ProbeCard : public GlassPanel {
    Q_OBJECT

public:
    ProbeCard(ShownAppModel& shown, OptimizeModel& optimize, SelectionState& selection, Feedback& feedback,
              Handover& handover, QWidget* parent = nullptr);
    void refresh();

    // What the card shows (tests read them).
    QStringList pillTitles() const;
    QStringList chips() const;
    QString controls() const;
    // The grid as rows of cell texts, the head row first; empty without readings.
    std::vector<QStringList> grid() const;

    void plan();
    void addWords();
    void read();
    // Whether the first read of the app shown is still on its way.
    bool loading() const { return loading_; }

private:
    using Read = OptimizeModel::ProbeRead;
    // Draws the plan and readings held.
    void showRead();

    ShownAppModel& shown_;
    OptimizeModel& optimize_;
    SelectionState& selection_;
    Feedback& feedback_;
    Handover& handover_;
    std::optional<std::int64_t> shownApp_;
    bool loading_ = false;
    ScreenReads reads_;
    std::optional<stillbrook::ProbePlan> plan_;
    std::vector<stillbrook::ProbeReading> readings_;
    Pill* planPill_;
    Pill* addPill_;
    Pill* readPill_;
    QWidget* planRow_;
    QWidget* chipsRow_;  // the plan's words, wrapped
    QWidget* gridBox_;
    std::vector<QStringList> gridTexts_;
};

// The cell of a reading: "#rank", "no" or "—".
QString probeCell(const stillbrook::ProbeReading* reading);

}  // namespace quillmere
