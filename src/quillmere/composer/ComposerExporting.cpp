/*
 * Turns the chosen sizes and a picked folder into an export run. Picking a folder leads into
 * runExport, which copies the set, plans its items and hands them to the state's workers. When the
 * run returns, its summary becomes the stored result, is announced, and may open the folder.
 * Changes made from the sheet are announced through the state.
 */
#include "quillmere/composer/ComposerExporting.h"

#include "quillmere/composer/ComposerState.h"
#include "quillmere/model/Feedback.h"
#include "quillmere/model/Worker.h"
#include "quillmere/services/FileChooser.h"
#include "quillmere/theme/Text.h"
#include "stillbrook/platform/FileManager.h"

namespace quillmere {

using namespace stillbrook;
namespace fs = std::filesystem;

ComposerExporting::ComposerExporting(ComposerState& state) : state_(state), run_(state) {}

void ComposerExporting::setExportOpen(bool open) {
    open_ = open;
    state_.announce();
}

void ComposerExporting::clearExportResult() {
    result_.reset();
    state_.announce();
}

void ComposerExporting::toggleExportSize(const std::string& sizeId) {
    auto size = ComposerSizes::byId(sizeId);
    if (size && size->required) return;
    // erase returns the number removed: 1 means the size was on and is now off, 0 means it was
    // off, so it is inserted.
    if (!sizes_.erase(sizeId)) sizes_.insert(sizeId);
    state_.announce();
}

// Replaces the whole selection and announces nothing, unlike toggleExportSize.
void ComposerExporting::takeSizes(const std::vector<std::string>& sizes) {
    sizes_ = std::set<std::string>(sizes.begin(), sizes.end());
}

void ComposerExporting::chooseExportFolder(QWidget* parent) {
    const QString message = QStringLiteral("Tessarine makes a “") +
                            qs(ComposerJobs::shortName(state_.app().name)) +
                            QStringLiteral(" screenshots” folder inside the folder you pick.");
    std::optional<fs::path> folder;
    if (folderPicker_) {
        folder = folderPicker_(message);
    } else {
        const QString chosen = FileChooser::folder(parent, message, QStringLiteral("Export here"));
        // An empty string means no folder was chosen; the optional then stays empty and no run
        // starts.
        if (!chosen.isEmpty()) folder = fs::path(chosen.toStdString());
    }
    if (folder) runExport(*folder);
}

void ComposerExporting::runExport(const fs::path& destination) {
    const auto& set = state_.set();
    if (!set) return;
    // The sheet's Stop reaches only one run: a second is refused.
    if (run_.running()) {
        state_.feedback().flash("An export is already running.");
        return;
    }
    const std::vector<std::string> sizes(sizes_.begin(), sizes_.end());
    // The run works from this copy, so edits made meanwhile do not reach it. The copy predates the
    // edit that stores the sizes, which is why they are passed to the planner separately.
    const ShotSet snapshot = *set;
    auto items = ComposerExport::items(snapshot, sizes, snapshot.locales);
    const fs::path into = ComposerExport::folder(destination, state_.app().name);
    auto stop = run_.begin(static_cast<int>(items.size()));
    result_.reset();
    // The chosen sizes are remembered with the set (sorted: a set of texts).
    state_.edit([&](ShotSet& set) { set.sizes = sizes; });
    auto progress = run_.reporter();
    auto run = exportRun_
                   ? exportRun_
                   : ExportRun([](const ShotSet& set, const std::vector<ExportItem>& items,
                                  const ComposerContext& ctx, const fs::path& into,
                                  const std::function<void(int, int)>& progress, std::stop_token stop) {
                         return ComposerExport::run(set, items, ctx, into, progress, stop);
                     });
    // The context is built in the capture list, on the calling thread, so the worker never touches
    // the icon cache behind it.
    runAndPost(
        state_.workers_, &state_,
        [run, snapshot, items, ctx = state_.findings().context(), into, progress, stop] {
            return run(snapshot, items, ctx, into, progress, stop);
        },
        [this](ExportSummary summary) {
            run_.finish();
            // Both values are taken before the summary is moved from. The folder opens only if
            // nothing failed and the summary names one.
            const bool clean = summary.failed.empty();
            const auto folder = summary.folder;
            result_ = std::move(summary);
            state_.announce();
            if (clean && folder) {
                if (reveal_)
                    reveal_(*folder);
                else
                    platform::revealInFileManager(folder->string());
            }
        },
        [this](std::exception_ptr error) { run_.ended(error, "Export"); });
}

}  // namespace quillmere
