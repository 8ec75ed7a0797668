#pragma once
// One language of step 2: which language, whether it is the main listing or
// held out, the storefronts that search it, and its three fields as editable
// copies with a Save pill. The copies are taken once per row, so a reload
// keeps what the user typed.
#include <QWidget>
#include <optional>
#include <string>

#include "quillmere/theme/Panels.h"
#include "stillbrook/audit/Audit.h"

namespace quillmere {

class Feedback;
class OptimizeModel;
class SelectionState;
class ShownAppModel;
class VedorField;

class LocaleRow : public GlassPanel {
    Q_OBJECT

public:
    LocaleRow(ShownAppModel& shown, OptimizeModel& optimize, SelectionState& selection, Feedback& feedback,
              std::string locale, const stillbrook::ListingFields& fields,
              std::optional<stillbrook::LocaleProposal> proposal, bool isMain, QWidget* parent = nullptr);
    // A reload: the proposal's notes, current values and hold-out mark follow;
    // the editors keep their text.
    void setProposal(std::optional<stillbrook::LocaleProposal> proposal);

    const std::string& locale() const { return locale_; }
    stillbrook::ListingFields current() const;
    VedorField* field(int index) const { return fields_[index]; }
    // What the row shows (tests read them).
    QStringList badges() const;
    QString flags() const;
    QString flagsTip() const;
    QString notes() const;
    QString now() const;
    void save();

Q_SIGNALS:
    // Save was pressed: the fields shown are on their way to the audit.
    void saving();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refreshFlags();
    // Places the parts for `width`: the language beside the editors and Name
    // beside Subtitle where each field keeps its placeholder's width; else
    // the language above, and then Subtitle below Name.
    void arrange(int width);
    // The least width of a one-line field: its placeholder, its counter.
    static int fieldLeast(const VedorField* field);

    ShownAppModel& shown_;
    OptimizeModel& optimize_;
    SelectionState& selection_;
    Feedback& feedback_;
    std::string locale_;
    bool isMain_;
    std::optional<stillbrook::LocaleProposal> proposal_;
    VedorField* fields_[3] = {nullptr, nullptr, nullptr};
    class QGridLayout* grid_ = nullptr;
    class QBoxLayout* first_ = nullptr;
    QWidget* identity_ = nullptr;
    QWidget* editors_ = nullptr;
    QWidget* save_ = nullptr;
    bool stacked_ = false;
    class ThemedLabel* held_ = nullptr;
    class ThemedLabel* flags_ = nullptr;
    class ThemedLabel* notes_ = nullptr;
    class ThemedLabel* now_ = nullptr;
};

}  // namespace quillmere
