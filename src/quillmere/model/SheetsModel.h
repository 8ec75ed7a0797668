#pragma once
// The sheets, panels and notes the main window opens: the add-app, details
// and export sheets, the researcher panel, the data note, the support
// window, the publish and analytics-report confirmations, and what the
// add-app sheet opens with. The window shows and closes them on these
// values' signals; whoever asks for one sets its value here.
//
// Lives on the GUI thread, beside the AppModel that owns it; it reads
// nothing and writes nothing of the database.
#include <QObject>
#include <optional>
#include <string>
#include <vector>

#include "stillbrook/asc/PublishPlan.h"
#include "stillbrook/model/StoreApp.h"
#include "stillbrook/model/TrackedApp.h"

namespace quillmere {

enum class SupportKind { problem, feedback };

class SheetsModel : public QObject {
    Q_OBJECT
public:
    SheetsModel() = default;

    bool addAppOpen() const { return addAppOpen_; }
    bool detailsOpen() const { return detailsOpen_; }
    bool exportOpen() const { return exportOpen_; }
    bool researcherOpen() const { return researcherOpen_; }
    std::optional<std::string> dataNote() const { return dataNote_; }
    std::optional<SupportKind> support() const { return support_; }
    void setAddAppOpen(bool open);
    void setDetailsOpen(bool open);
    void setExportOpen(bool open);
    void setResearcherOpen(bool open);
    void setDataNote(const std::optional<std::string>& note);
    void setSupport(const std::optional<SupportKind>& kind);
    // A non-empty plan opens the publish confirmation; an app opens the
    // analytics-report confirmation.
    const std::optional<stillbrook::PublishPlan>& publishPlan() const { return publishPlan_; }
    void setPublishPlan(const std::optional<stillbrook::PublishPlan>& plan);
    const std::optional<stillbrook::TrackedApp>& reportsConfirm() const { return reportsConfirm_; }
    void setReportsConfirm(const std::optional<stillbrook::TrackedApp>& app);
    // What the add-app sheet opens with.
    std::optional<std::vector<stillbrook::StoreApp>> addAppPrefill;
    std::string addAppQuery;

signals:
    void sheetsChanged();
    void researcherOpenChanged();
    void dataNoteChanged();
    void supportChanged();

private:
    bool addAppOpen_ = false;
    bool detailsOpen_ = false;
    bool exportOpen_ = false;
    // The researcher starts closed: open, it hides the header's market flags.
    bool researcherOpen_ = false;
    std::optional<std::string> dataNote_;
    std::optional<SupportKind> support_;
    std::optional<stillbrook::PublishPlan> publishPlan_;
    std::optional<stillbrook::TrackedApp> reportsConfirm_;
};

}  // namespace quillmere
