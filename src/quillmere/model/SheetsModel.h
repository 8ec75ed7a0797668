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
#include <cstdint>
#include <exception>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "quillmere/model/ScreenWork.h"
#include "stillbrook/facade/Records.h"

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

    // ---- The setup sheets' work (model/SheetsModelWork.cpp) ----
    // Each is handed by its sheet to the pool, which runs it on a worker.
    // The store's search for an app.
    static ScreenWork<std::vector<stillbrook::StoreApp>> storeSearch(const std::string& term,
                                                                     const std::string& country);
    // Adds (or re-kinds) the app; one of the user's own starts its first
    // run, whose failure is kept beside the id rather than thrown.
    struct AddedApp {
        std::int64_t id = 0;
        std::exception_ptr firstRun;
    };
    static ScreenWork<AddedApp> addApp(const std::string& input, stillbrook::AppKind kind,
                                       const std::optional<std::vector<std::string>>& markets,
                                       const std::string& brief);
    // A brainstorm entry from the brief; gives its id.
    static ScreenWork<std::int64_t> createBrainstorm(const std::string& brief,
                                                     const std::optional<std::vector<std::string>>& markets);
    // Starts the brainstorm's job of `ideas` ideas; gives its job id.
    static ScreenWork<std::int64_t> brainstorm(std::int64_t appId, int ideas);
    // Writes the app's own fields.
    static ScreenWork<void> updateApp(std::int64_t appId, const stillbrook::AppChange& change);
    // Whether a RevenueCat key is stored for the project (none for no project).
    static ScreenWork<bool> revenueKeySaved(const std::string& project);
    // The app's revenue share by market.
    static ScreenWork<std::map<std::string, double>> revenueShare(std::int64_t appId);
    // Stores the app's RevenueCat project and key (an empty key keeps the
    // stored one).
    static void storeRevenueCat(stillbrook::Wrenlow& core, std::int64_t appId, const std::string& projectId,
                                const std::string& secret);
    // Reads the app's revenue over a fresh transport that gives up after
    // `seconds`; gives the number of markets read.
    static int pullRevenue(stillbrook::Wrenlow& core, std::int64_t appId, double seconds);

Q_SIGNALS:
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
