#pragma once
// The Optimize tab of an own app: three steps over the app's listing audit
// (write and choose listing options, localise the chosen listing, review and
// write a version that is never submitted), the "Allow agents to publish"
// switch, the publish log, the indexing probe and the Markdown export. Cards
// are kept by option id and rows by locale, so reloads never drop an edit.
#include <QWidget>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "quillmere/model/OptimizeModel.h"
#include "quillmere/model/ScreenReads.h"
#include "stillbrook/audit/Audit.h"

class QAbstractButton;
class QScrollArea;

namespace quillmere {

class ChecksModel;
class CoverageCard;
class EmptyHint;
class Feedback;
class Handover;
class LocaleRow;
class OptionCard;
class Pill;
class ProbeCard;
class SelectionState;
class SettingsModel;
class ShownAppModel;
class VedorField;
class VedorSwitch;

class OptimizeView : public QWidget {
    Q_OBJECT

public:
    OptimizeView(ShownAppModel& shown, ChecksModel& checks, SettingsModel& settings, OptimizeModel& optimize,
                 SelectionState& selection, Feedback& feedback, Handover& handover,
                 QWidget* parent = nullptr);

    // The save panel of the export: takes the proposed file name and gives the
    // chosen path, or none when the user cancelled. Tests put their own.
    static std::function<std::optional<std::string>(const std::string&)>& savePanel();

    int shownStep() const { return shownStep_; }
    // The parts of the shown step (null when that step is not shown).
    const std::map<std::string, OptionCard*>& optionCards() const { return cards_; }
    const std::map<std::string, LocaleRow*>& localeRows() const { return rows_; }
    LocaleRow* mainRow() const { return mainRow_; }
    Pill* writePill() const { return writePill_; }
    Pill* morePill() const { return morePill_; }
    Pill* localizePill() const { return localizePill_; }
    EmptyHint* hint() const { return hint_; }
    VedorField* requestField() const { return requestField_; }
    VedorSwitch* holdoutSwitch() const { return holdout_; }
    VedorSwitch* agentSwitch() const { return agents_; }
    QString linkStatus() const;
    QStringList logLines() const;
    ProbeCard* probeCard() const { return probe_; }
    CoverageCard* coverageCard() const { return coverage_; }
    QAbstractButton* stepButton(int index) const { return steps_[index]; }

    void exportMarkdown();

private:
    void showStep();
    void refresh();
    // The step row: the step shown and the steps done.
    void refreshSteps();
    void refreshJobs();
    void buildOptions(QWidget* page);
    void buildLocalize(QWidget* page);
    void buildPublish(QWidget* page);
    // Shows the options; with `readAgain` the brand words are read again on
    // a worker, and the cards take them when they are back.
    void refreshOptions(bool readAgain = true);
    void refreshLocalize();
    // Shows the publish step; with `readAgain` the accounts are read again
    // on a worker first.
    void refreshPublish(bool readAgain = true);
    void readBrands(std::optional<std::int64_t> appId);
    void readAccounts();
    void placeCards();

    ShownAppModel& shown_;
    ChecksModel& checks_;
    SettingsModel& settings_;
    OptimizeModel& optimize_;
    SelectionState& selection_;
    Feedback& feedback_;
    Handover& handover_;
    std::string request_;
    int shownStep_ = 0;
    QAbstractButton* steps_[3] = {nullptr, nullptr, nullptr};
    QWidget* connectors_[2] = {nullptr, nullptr};
    QWidget* page_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    // Step 1
    VedorField* requestField_ = nullptr;
    Pill* writePill_ = nullptr;
    Pill* morePill_ = nullptr;
    QWidget* grid_ = nullptr;
    QWidget* hintPanel_ = nullptr;
    EmptyHint* hint_ = nullptr;
    std::map<std::string, OptionCard*> cards_;
    CoverageCard* coverage_ = nullptr;
    // Step 2
    QWidget* localizeHead_ = nullptr;
    Pill* localizePill_ = nullptr;
    VedorSwitch* holdout_ = nullptr;
    LocaleRow* mainRow_ = nullptr;
    std::string mainKey_;
    // The choice the main row was filled from, and what its own last Save
    // stores (it comes back as changed chosen fields, not as a new choice).
    std::optional<std::string> mainOption_;
    std::optional<stillbrook::ListingFields> mainFields_;
    std::optional<stillbrook::ListingFields> mainSaved_;
    QWidget* rowsBox_ = nullptr;
    std::map<std::string, LocaleRow*> rows_;
    // Step 3
    class ThemedLabel* status_ = nullptr;
    VedorSwitch* agents_ = nullptr;
    QWidget* log_ = nullptr;
    ProbeCard* probe_ = nullptr;

    // Read on workers: the brand words of the app shown (its id, its words),
    // and whether an App Store Connect account is connected.
    std::optional<std::pair<std::optional<std::int64_t>, std::vector<std::string>>> brands_;
    ScreenReads brandReads_;
    using AccountsRead = OptimizeModel::AccountsRead;
    AccountsRead accountsRead_;
    ScreenReads accountReads_;
};

}  // namespace quillmere
