// The composer state's export run: the folder the user picks, and the run on
// the state's workers, which reports back on the GUI thread; one at a time,
// so the running one can always be stopped.

#include "quillmere/composer/ComposerCore.h"
#include "quillmere/composer/ComposerState.h"
#include "quillmere/model/AppModel.h"
#include "quillmere/model/Worker.h"
#include "quillmere/services/FileChooser.h"
#include "quillmere/theme/Text.h"
#include "stillbrook/platform/FileManager.h"

namespace quillmere {

using namespace stillbrook;
namespace fs = std::filesystem;

void ComposerState::chooseExportFolder(QWidget* parent) {
    const QString message = QStringLiteral("Tessarine makes a “") + qs(ComposerJobs::shortName(app_.name)) +
                            QStringLiteral(" screenshots” folder inside the folder you pick.");
    std::optional<fs::path> folder;
    if (folderPicker_) {
        folder = folderPicker_(message);
    } else {
        const QString chosen = FileChooser::folder(parent, message, QStringLiteral("Export here"));
        if (!chosen.isEmpty()) folder = fs::path(chosen.toStdString());
    }
    if (folder) runExport(*folder);
}

void ComposerState::runExport(const fs::path& destination) {
    if (!set_) return;
    // The sheet's Stop reaches only one run: a second is refused.
    if (exporting_) {
        model_.flash("An export is already running.");
        return;
    }
    const std::vector<std::string> sizes(exportSizes_.begin(), exportSizes_.end());
    const ShotSet snapshot = *set_;
    auto items = ComposerExport::items(snapshot, sizes, snapshot.locales);
    const fs::path into = ComposerExport::folder(destination, app_.name);
    exporting_ = Progress{0, static_cast<int>(items.size())};
    exportResult_.reset();
    // The chosen sizes are remembered with the set (sorted: a set of texts).
    edit([&](ShotSet& set) { set.sizes = sizes; });
    exportStop_ = std::stop_source();
    auto progress = reporter(&ComposerState::exporting_);
    auto run = exportRun_
                   ? exportRun_
                   : ExportRun([](const ShotSet& set, const std::vector<ExportItem>& items,
                                  const ComposerContext& ctx, const fs::path& into,
                                  const std::function<void(int, int)>& progress, std::stop_token stop) {
                         return ComposerExport::run(set, items, ctx, into, progress, stop);
                     });
    runAndPost(
        workers_, this,
        [run, snapshot, items, ctx = context(), into, progress, stop = exportStop_.get_token()] {
            return run(snapshot, items, ctx, into, progress, stop);
        },
        [this](ExportSummary summary) {
            exporting_.reset();
            const bool clean = summary.failed.empty();
            const auto folder = summary.folder;
            exportResult_ = std::move(summary);
            announce();
            if (clean && folder) {
                if (reveal_)
                    reveal_(*folder);
                else
                    platform::revealInFileManager(folder->string());
            }
        },
        [this](std::exception_ptr error) { ended(&ComposerState::exporting_, error, "Export"); });
}

void ComposerState::stopExport() {
    exportStop_.request_stop();
}

}  // namespace quillmere
