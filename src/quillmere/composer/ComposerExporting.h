#pragma once
// The composer's export: whether its sheet is open, the sizes chosen for it,
// the folder the user picks, and the run on the state's workers, which
// reports back on the GUI thread; one at a time, so the running one can
// always be stopped. Its outside steps (the folder panel, the run itself and
// the file manager) are seams that tests and the snapshot mode replace.
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "quillmere/composer/ComposerCore.h"
#include "quillmere/composer/ComposerRun.h"

class QString;
class QWidget;

namespace quillmere {

class ComposerState;

class ComposerExporting {
public:
    using Progress = ComposerRun::Progress;
    using FolderPicker = std::function<std::optional<std::filesystem::path>(const QString& message)>;
    using ExportRun = std::function<stillbrook::ExportSummary(
        const stillbrook::ShotSet&, const std::vector<stillbrook::ExportItem>&,
        const stillbrook::ComposerContext&, const std::filesystem::path& into,
        const std::function<void(int, int)>& progress, std::stop_token stop)>;
    using Reveal = std::function<void(const std::filesystem::path&)>;

    explicit ComposerExporting(ComposerState& state);

    bool exportOpen() const { return open_; }
    void setExportOpen(bool open);
    const std::optional<Progress>& exporting() const { return run_.progress(); }
    bool exportRunning() const { return run_.running(); }
    const std::optional<stillbrook::ExportSummary>& exportResult() const { return result_; }
    void clearExportResult();
    const std::set<std::string>& exportSizes() const { return sizes_; }
    // Switches a size for export; a required size stays on.
    void toggleExportSize(const std::string& sizeId);
    // Takes the sizes a loaded set remembers.
    void takeSizes(const std::vector<std::string>& sizes);

    void runExport(const std::filesystem::path& destination);
    // Asks the running export to stop; it ends silently.
    void stopExport() { run_.stop(); }
    // The export folder panel over `parent`'s window, then runExport with
    // the chosen folder.
    void chooseExportFolder(QWidget* parent = nullptr);

    void setFolderPicker(FolderPicker picker) { folderPicker_ = std::move(picker); }
    void setExportRun(ExportRun run) { exportRun_ = std::move(run); }
    void setReveal(Reveal reveal) { reveal_ = std::move(reveal); }

private:
    ComposerState& state_;
    bool open_ = false;
    ComposerRun run_;
    std::optional<stillbrook::ExportSummary> result_;
    std::set<std::string> sizes_;
    FolderPicker folderPicker_;
    ExportRun exportRun_;
    Reveal reveal_;
};

}  // namespace quillmere
