#pragma once
// The screenshot composer of one own app: its screenshot set and every edit
// to it, the language and shot shown, the page, the editor and export flags,
// store-screenshot fetches and exports. Lives on the GUI thread; every change
// of what it publishes is announced by changed(). Edits are written 0.4 s
// after the last one (one single-shot timer), or at once for shots and
// screens; a pending write is carried out when the state goes away or the
// application quits, so no edit is lost.
#include <QObject>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "quillmere/composer/ComposerCore.h"
#include "quillmere/composer/ComposerPage.h"
#include "stillbrook/model/TrackedApp.h"

class QWidget;

namespace stillbrook {
class HTTPTransport;
}

namespace quillmere {

class AppModel;
class ComposerThumbs;

class ComposerState : public QObject {
    Q_OBJECT
public:
    using Progress = std::pair<int, int>;  // done, total
    // Outside steps that tests and the snapshot mode replace: the file panel
    // (the chosen files; none when cancelled), the export folder panel, the
    // transport of a store fetch, the export run itself and the file manager.
    using FilePicker = std::function<std::vector<std::filesystem::path>(const QString& message)>;
    using FolderPicker = std::function<std::optional<std::filesystem::path>(const QString& message)>;
    using TransportMaker = std::function<std::shared_ptr<stillbrook::HTTPTransport>()>;
    using ExportRun = std::function<stillbrook::ExportSummary(
        const stillbrook::ShotSet&, const std::vector<stillbrook::ExportItem>&,
        const stillbrook::ComposerContext&, const std::filesystem::path& into,
        const std::function<void(int, int)>& progress, std::stop_token stop)>;
    using Reveal = std::function<void(const std::filesystem::path&)>;

    static constexpr int saveDelayMs = 400;

    ComposerState(AppModel& model, stillbrook::TrackedApp app, QObject* parent = nullptr);
    ~ComposerState() override;

    AppModel& model() const { return model_; }
    const stillbrook::TrackedApp& app() const { return app_; }
    const stillbrook::ScreenFiles& files() const { return files_; }

    // ---- Published ----
    const std::optional<stillbrook::ShotSet>& set() const { return set_; }
    // Publishes a set edited elsewhere (captions, templates, capture); the
    // caller then asks for a save.
    void publish(stillbrook::ShotSet set);
    const std::string& locale() const { return locale_; }
    void setLocale(const std::string& locale);
    std::optional<std::int64_t> selected() const { return selected_; }
    void setSelected(std::optional<std::int64_t> id);
    bool editorOpen() const { return editorOpen_; }
    // Whether the first read of the set is still on its way.
    bool loadingSet() const { return loadingSet_; }
    void setEditorOpen(bool open);
    const ComposerPage& page() const { return page_; }
    void setPage(const ComposerPage& page);
    const std::string& editorSize() const { return editorSize_; }
    void setEditorSize(const std::string& size);
    bool exportOpen() const { return exportOpen_; }
    void setExportOpen(bool open);
    const std::optional<Progress>& fetching() const { return fetching_; }
    const std::optional<Progress>& exporting() const { return exporting_; }
    const std::optional<stillbrook::ExportSummary>& exportResult() const { return exportResult_; }
    void clearExportResult();
    const std::set<std::string>& exportSizes() const { return exportSizes_; }
    // Switches a size for export; a required size stays on.
    void toggleExportSize(const std::string& sizeId);
    const std::optional<stillbrook::RGB>& iconColor() const { return iconColor_; }
    const std::optional<std::string>& librarySelection() const { return librarySelection_; }
    void setLibrarySelection(const std::optional<std::string>& id);

    // ---- Derived ----
    std::optional<std::size_t> shotIndex() const;
    std::optional<stillbrook::Shot> shot() const;
    std::vector<std::string> languageChoices() const;

    // ---- Set edits ----
    stillbrook::ShotText text(std::optional<std::int64_t> shotId = std::nullopt) const;
    void setText(std::optional<std::int64_t> shotId, const std::function<void(stillbrook::ShotText&)>& edit);
    void setTemplate(const std::string& templateId, bool forShot);
    void setBackground(const std::string& colour, bool forShot);
    void addShot();
    void removeShot(std::int64_t shotId);
    void move(std::int64_t shotId, std::optional<std::int64_t> before);
    void addLanguage(const std::string& code);
    void removeLanguage(const std::string& code);
    std::optional<stillbrook::ComposerImage> iconImage() const;
    static std::optional<stillbrook::RGB> averageColor(const std::filesystem::path& image);
    // Writes the set at once, on the GUI thread, after a background save that
    // still runs: for quitting, when no event loop is left to take a
    // worker's answer.
    void saveNow();
    // Writes the set on the save worker 0.4 s after the last call.
    void scheduleSave();
    // Starts writing the set on the save worker now, with no wait: for
    // changes of the shots themselves and for leaving the tab. Shots added
    // meanwhile keep their temporary ids until the stored ones come back.
    void saveSoon();
    // An edit is not stored yet: its save is due or runs.
    bool savePending() const { return saveTimer_.isActive() || saving_ || saveAgain_; }

    // ---- Screens, store screenshots, findings and export ----
    void pickImages(std::optional<std::int64_t> startAt = std::nullopt);
    void addImages(const std::vector<std::filesystem::path>& files, std::optional<std::int64_t> startAt);
    void fetchStoreScreens();
    // Planning notes then the render's findings of a shot at the 6.3" size.
    std::vector<stillbrook::ComposerIssue> issues(const stillbrook::Shot& shot, const std::string& locale);
    void runExport(const std::filesystem::path& destination);
    // Asks the running export to stop; it ends silently.
    void stopExport();
    bool exportRunning() const { return exporting_.has_value(); }
    // The export folder panel over `parent`'s window, then runExport with
    // the chosen folder.
    void chooseExportFolder(QWidget* parent = nullptr);

    // One render of a shot (the set's shot of the same id replaced by it) in
    // a language at a size; none without a set, for an unknown size or when
    // no template can be used.
    std::optional<stillbrook::PlannedRender> plan(const stillbrook::Shot& shot, const std::string& locale,
                                                  const std::string& sizeId) const;
    stillbrook::ComposerContext context() const;

    // ---- Seams ----
    ComposerThumbs& thumbs() const;
    void setThumbs(ComposerThumbs* thumbs) { thumbs_ = thumbs; }
    void setFilePicker(FilePicker picker) { filePicker_ = std::move(picker); }
    void setFolderPicker(FolderPicker picker) { folderPicker_ = std::move(picker); }
    void setTransportMaker(TransportMaker maker) { transportMaker_ = std::move(maker); }
    void setExportRun(ExportRun run) { exportRun_ = std::move(run); }
    void setReveal(Reveal reveal) { reveal_ = std::move(reveal); }
    // Database writes of the set so far.
    int writes() const { return writes_; }

signals:
    void changed();
    void saved();

private:
    void load();
    // Takes in the set the first read found or made.
    void adoptLoaded(std::optional<stillbrook::ShotSet> set);
    // Reads the languages of the app's stored listings on a worker; the
    // language menu offers them once they are back.
    void readListedLocales();
    void announce();
    // The debounced save: the set written on the save worker, a failure shown
    // as a toast; edits made while it runs are written by the next one.
    void saveInBackground();
    // Takes in what a save stored: the ids of new shots and the selection.
    void adopt(const stillbrook::ShotSet& before, stillbrook::ShotSet stored);
    void edit(const std::function<void(stillbrook::ShotSet&)>& change);
    // A progress report into `fetching` or `exporting`, callable from any thread.
    std::function<void(int, int)> reporter(std::optional<Progress> ComposerState::*progress);
    // A fetch or export that failed or stopped.
    void ended(std::optional<Progress> ComposerState::*progress, std::exception_ptr error,
               const std::string& context);

    AppModel& model_;
    stillbrook::TrackedApp app_;
    stillbrook::ScreenFiles files_;
    std::optional<stillbrook::ShotSet> set_;
    std::vector<std::string> listedLocales_;
    bool loadingSet_ = false;
    std::string locale_ = "en-US";
    std::optional<std::int64_t> selected_;
    bool editorOpen_ = false;
    ComposerPage page_;
    std::string editorSize_{stillbrook::ComposerSize::requiredId};
    bool exportOpen_ = false;
    std::optional<Progress> fetching_;
    std::optional<Progress> exporting_;
    std::optional<stillbrook::ExportSummary> exportResult_;
    std::set<std::string> exportSizes_;
    std::optional<stillbrook::RGB> iconColor_;
    std::optional<std::string> librarySelection_;
    mutable std::optional<std::optional<stillbrook::ComposerImage>> icon_;

    QTimer saveTimer_;
    int writes_ = 0;
    bool saving_ = false;     // a background save runs
    bool saveAgain_ = false;  // edits came while it ran
    int saveRound_ = 0;       // of the newest save; an older background result is not taken in
    QThreadPool saveWorker_;  // one thread, so that saves land in the order made
    std::stop_source exportStop_;
    std::stop_source fetchStop_;
    ComposerThumbs* thumbs_ = nullptr;
    FilePicker filePicker_;
    FolderPicker folderPicker_;
    TransportMaker transportMaker_;
    ExportRun exportRun_;
    Reveal reveal_;
    QThreadPool workers_;
};

}  // namespace quillmere
