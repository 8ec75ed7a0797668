#pragma once
// The History tab's upper card: how often each kind of listing change helped
// across all the user's apps in the shown store, the current app's five
// newest changes with their verdicts, and a small form that records a change
// made outside the program.
#include <QWidget>
#include <string>
#include <vector>

#include "quillmere/theme/Panels.h"
#include "stillbrook/model/ChangeEntry.h"
#include "stillbrook/scoring/Verdicts.h"

class QAbstractButton;
class QVBoxLayout;

namespace quillmere {

class Feedback;
class Handover;
class Segments;
class SelectionState;
class ThemedLabel;
class VedorField;

namespace WhatWorkedLogic {
// The success records shown: every judged tactic, and always the first four.
std::vector<stillbrook::Verdicts::TacticRecord> rows(const std::vector<stillbrook::ChangeEntry>& all);
// "not tried", "1 of 2 · early", "3 of 4".
std::string countText(const stillbrook::Verdicts::TacticRecord& record);
std::string helpText(const stillbrook::Verdicts::TacticRecord& record);
// The last five changes, newest first.
std::vector<stillbrook::ChangeEntry> recent(const std::vector<stillbrook::ChangeEntry>& changes);
}  // namespace WhatWorkedLogic

class WhatWorked : public GlassPanel {
    Q_OBJECT
public:
    WhatWorked(SelectionState& selection, Feedback& feedback, Handover& handover, QWidget* parent = nullptr);

    // The current app's changes (oldest first) and every app's of the store.
    void setChanges(std::vector<stillbrook::ChangeEntry> changes);
    void setAll(std::vector<stillbrook::ChangeEntry> all);

    bool recording() const { return recording_; }
    void setRecording(bool recording);
    VedorField* localeField() const { return locale_; }
    VedorField* textField() const { return text_; }
    Segments* fieldChoice() const { return field_; }
    // Records the typed change on a worker; what the Save pill does. The
    // pill waits while the change is being written.
    void save();
    bool saving() const { return saving_; }
    // The tactic rows' names and counts and the change rows' texts, as shown.
    QStringList tacticTexts() const;
    QStringList changeTexts() const;
    bool showsEmptyText() const;
    // The empty list's sentence and the Google Play view's note on where a
    // recorded change goes, as shown; empty while hidden.
    QString emptyText() const;
    QString elsewhereText() const;
    QAbstractButton* recordButton() const { return toggle_; }
    QAbstractButton* saveButton() const { return save_; }

private:
    // The toggle's title, name and description for whether the form is open.
    void showToggle();
    void rebuildTactics();
    void rebuildChanges();

    SelectionState& selection_;
    Feedback& feedback_;
    Handover& handover_;
    std::vector<stillbrook::ChangeEntry> changes_;
    std::vector<stillbrook::ChangeEntry> all_;
    bool recording_ = false;
    bool saving_ = false;
    Pill* save_ = nullptr;
    QVBoxLayout* tactics_ = nullptr;
    QVBoxLayout* changeRows_ = nullptr;
    QWidget* form_ = nullptr;
    ThemedLabel* empty_ = nullptr;
    ThemedLabel* elsewhere_ = nullptr;
    QAbstractButton* toggle_ = nullptr;
    VedorField* locale_ = nullptr;
    VedorField* text_ = nullptr;
    Segments* field_ = nullptr;
};

}  // namespace quillmere
