#pragma once
// One listing option of step 1: why it was proposed, its three fields as
// editable copies, the reach of the text on screen as a bar against the
// strongest stored option, the publishing checks the text fails, and the
// Measure, Save and Choose pills. The copies are taken once, so a reload of
// the audit never overwrites what the user typed.
#include <QWidget>
#include <optional>
#include <string>
#include <vector>

#include "quillmere/theme/Panels.h"
#include "stillbrook/audit/Audit.h"
#include "stillbrook/audit/Gate.h"

namespace quillmere {

class OptimizeModel;
class SelectionState;
class ShownAppModel;
class VedorField;
class ReachBar;

class FlowRow;

class OptionCard : public GlassPanel {
    Q_OBJECT

public:
    OptionCard(ShownAppModel& shown, OptimizeModel& optimize, SelectionState& selection,
               const stillbrook::AuditOption& option, bool chosen, QWidget* parent = nullptr);

    // A reload: the option as stored now and whether it is the chosen one.
    // The edited copies stay.
    void setOption(const stillbrook::AuditOption& option, bool chosen);
    // The largest reach total of the audit's stored options, and the brand
    // words of the other apps; both read once per reload by the screen.
    void setContext(std::int64_t storedScale, const std::vector<std::string>& brandWords);

    const stillbrook::AuditOption& option() const { return option_; }
    bool chosen() const { return chosen_; }
    stillbrook::ListingFields current() const;
    // What the card shows now (tests read them).
    std::int64_t total() const { return split_.total(); }
    double scale() const;
    QString reachCaption() const;
    QString phraseLine() const;
    QStringList gateLines() const;
    QString chooseTitle() const;
    VedorField* field(int index) const { return fields_[index]; }

    void save();
    void measure();
    void choose();

private:
    void refresh();
    void refreshGates();
    void placeChoose();

    ShownAppModel& shown_;
    OptimizeModel& optimize_;
    SelectionState& selection_;
    stillbrook::AuditOption option_;
    bool chosen_;
    std::int64_t storedScale_ = 1;
    std::vector<std::string> brands_;
    stillbrook::Audit::ReachSplit split_;
    std::vector<stillbrook::Gate> gates_;
    VedorField* fields_[3] = {nullptr, nullptr, nullptr};
    class ThemedLabel* title_ = nullptr;
    class ThemedLabel* why_ = nullptr;
    QWidget* badge_ = nullptr;
    class ThemedLabel* totalLabel_ = nullptr;
    class ThemedLabel* acrossLabel_ = nullptr;
    ReachBar* bar_ = nullptr;
    class ThemedLabel* phrases_ = nullptr;
    QWidget* gateBox_ = nullptr;
    class Pill* choose_ = nullptr;
    FlowRow* buttons_ = nullptr;
};

}  // namespace quillmere
