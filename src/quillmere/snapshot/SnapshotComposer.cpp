#include "quillmere/snapshot/SnapshotComposer.h"

#include <QCoreApplication>
#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <ostream>
#include <stop_token>
#include <thread>
#include <utility>

#include "quillmere/captions/CaptionsModel.h"
#include "quillmere/capture/SimulatorCapturePage.h"
#include "quillmere/composer/ComposerHooks.h"
#include "quillmere/composer/ComposerThumbs.h"
#include "quillmere/model/AppModel.h"
#include "quillmere/model/IconStore.h"
#include "quillmere/parts/HighlightField.h"
#include "quillmere/preview/SearchPreviewModel.h"
#include "quillmere/snapshot/Snapshot.h"
#include "quillmere/snapshot/SnapshotArgs.h"
#include "stillbrook/composer/ComposerExport.h"
#include "stillbrook/composer/ComposerImageIO.h"
#include "stillbrook/composer/ComposerJobs.h"
#include "stillbrook/composer/ComposerRenderer.h"
#include "stillbrook/composer/ShotSetRepo.h"
#include "stillbrook/composerbase/ComposerSize.h"
#include "stillbrook/demo/DemoComposer.h"
#include "stillbrook/demo/DemoPreview.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/facade/composer/ComposerWork.h"
#include "stillbrook/log/Log.h"
#include "stillbrook/model/Error.h"
#include "stillbrook/model/PlainError.h"
#include "stillbrook/platform/FileError.h"
#include "stillbrook/platform/Files.h"

namespace quillmere {

namespace {

namespace fs = std::filesystem;
using stillbrook::ComposerSize;
using stillbrook::ShotSet;

// The languages every composer file is drawn in.
const std::vector<std::string> renderLanguages = {"en-US", "de-DE", "ja"};
// Built-in templates, each drawn on the shot that shows it best.
constexpr std::array<std::pair<std::string_view, std::size_t>, 6> templateRenders = {
    {{"bold", 0}, {"edge", 5}, {"paper", 1}, {"split", 2}, {"number", 4}, {"card", 3}}};
const std::string exportFolderName = "Vaverezed screenshots";

// Asks the work at hand to stop once its time is up. The work runs on this
// thread and looks at the token between pages and renders, so it ends at the
// next of them; nothing is left running after the call returns.
class Deadline {
public:
    explicit Deadline(double seconds)
        : timer_(seconds <= 0 ? std::jthread() : std::jthread([this, seconds](std::stop_token finished) {
              std::mutex lock;
              std::condition_variable_any wake;
              std::unique_lock held(lock);
              wake.wait_for(held, finished, std::chrono::duration<double>(seconds), [] { return false; });
              if (!finished.stop_requested()) source_.request_stop();
          })) {
        // No time at all: stopped before the first step.
        if (seconds <= 0) source_.request_stop();
    }
    std::stop_token token() const { return source_.get_token(); }
    bool passed() const { return source_.stop_requested(); }

private:
    std::stop_source source_;
    std::jthread timer_;
};

std::string secondsText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", seconds);
    return text;
}

// The issues' messages on one line, " | " between them.
std::string messages(const std::vector<stillbrook::ComposerIssue>& issues) {
    std::string text;
    for (const auto& issue : issues) text += (text.empty() ? "" : " | ") + issue.message;
    return text;
}

// The gallery of check renders: every finding or failure becomes a line
// naming its file, and one failure never stops the rest.
class CheckRenders {
public:
    CheckRenders(const ShotSet& set, stillbrook::ComposerContext ctx, fs::path out, std::ostream& lines,
                 std::stop_token stop)
        : set_(set), ctx_(std::move(ctx)), out_(std::move(out)), lines_(lines), stop_(std::move(stop)) {}

    // False when the time ran out before every render was drawn.
    bool run() {
        for (const auto& locale : renderLanguages) {
            for (const auto& [templateId, index] : templateRenders) {
                // Sets of fewer shots draw the templates their shots allow.
                if (index >= set_.shots.size()) continue;
                stillbrook::Shot shot = set_.shots[index];
                shot.template_ = std::string(templateId);
                one(shot, locale, stillbrook::ComposerSizes::requiredSize(),
                    out_ / (std::string(templateId) + "-" + locale + ".png"));
            }
            if (set_.shots.empty()) continue;
            for (const auto& size : stillbrook::ComposerSizes::all()) {
                if (size.id == ComposerSize::requiredId) continue;
                one(set_.shots.front(), locale, size, out_ / "sizes" / sizeFile(locale, size));
            }
        }
        const bool whole = !stop_.stop_requested();
        if (findings_.empty()) {
            if (whole) lines_ << "All renders passed their checks." << std::endl;
            return whole;
        }
        for (const auto& line : findings_) lines_ << line << std::endl;
        return whole;
    }

    static std::string sizeFile(const std::string& locale, const ComposerSize& size) {
        const bool jpeg = size.format == stillbrook::ComposerFormat::jpeg && !size.single;
        return "bold-" + locale + "-" + size.id + (jpeg ? ".jpg" : ".png");
    }

private:
    void one(const stillbrook::Shot& shot, const std::string& locale, const ComposerSize& size,
             const fs::path& file) {
        if (stop_.stop_requested()) return;
        auto planned = stillbrook::ComposerJobs::plan(set_, shot, locale, size, ctx_, std::nullopt, true);
        if (!planned) return;
        const std::string name = file.filename().string();
        stillbrook::ComposerRenderer::Output output;
        try {
            output = stillbrook::ComposerRenderer::shared().render(planned->job);
        } catch (...) {
            findings_.push_back(name + ": " + stillbrook::PlainError::describe(std::current_exception()));
            return;
        }
        std::error_code error;
        fs::create_directories(file.parent_path(), error);
        if (error) {
            findings_.push_back(name + ": " + error.message());
            return;
        }
        const auto format = size.single ? stillbrook::ComposerFormat::png : size.format;
        bool written = false;
        if (auto bytes = stillbrook::ComposerImageIO::encode(output.image, format)) {
            // The program's own writer: a database, a device or a pipe at the
            // name is refused in its words, and nothing is written into it.
            try {
                stillbrook::platform::writeFileAtomically(file, *bytes,
                                                          stillbrook::platform::FileMode::shared);
                written = true;
            } catch (const stillbrook::FileError& failure) {
                findings_.push_back(name + ": " + failure.what());
                return;
            }
        }
        auto issues = planned->notes;
        issues.insert(issues.end(), output.issues.begin(), output.issues.end());
        if (!issues.empty()) findings_.push_back(name + ": " + messages(issues));
        if (written)
            lines_ << "Wrote " << name << " (" << output.image.width << "\u00d7" << output.image.height << ")"
                   << std::endl;
    }

    const ShotSet& set_;
    stillbrook::ComposerContext ctx_;
    fs::path out_;
    std::ostream& lines_;
    std::stop_token stop_;
    std::vector<std::string> findings_;
};

// A complete store export of the set in the render languages at every size.
void storeExport(const ShotSet& set, const stillbrook::ComposerContext& ctx, const fs::path& out,
                 std::ostream& lines, std::stop_token stop, double limitSeconds) {
    ShotSet copy = set;
    copy.locales = renderLanguages;
    std::vector<std::string> sizes;
    for (const auto& size : stillbrook::ComposerSizes::all()) sizes.push_back(size.id);
    auto items = stillbrook::ComposerExport::items(copy, sizes, renderLanguages);
    stillbrook::ExportSummary summary;
    try {
        summary = stillbrook::ComposerExport::run(copy, items, ctx, out / exportFolderName, nullptr, stop);
    } catch (const stillbrook::CancellationError&) {
        // The time limit's stop: the summary says so.
        lines << "export stopped: not done within " << secondsText(limitSeconds) << " s" << std::endl;
        return;
    } catch (...) {
        lines << "export failed: " << stillbrook::PlainError::describe(std::current_exception()) << std::endl;
        return;
    }
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f", summary.seconds);
    lines << "Wrote " << summary.written << " files in " << seconds << " s; " << summary.failed.size()
          << " failed" << std::endl;
    for (const auto& line : summary.lines)
        lines << "  " << (line.ok ? "ok" : "!!") << " " << line.text << std::endl;
    // The map keeps its paths in ascending text order.
    for (const auto& [path, issues] : summary.issues)
        lines << "  note " << path << ": " << messages(issues) << std::endl;
}

}  // namespace

void SnapshotComposer::seed(stillbrook::Wrenlow& wrenlow, std::int64_t appId, const std::string& screen,
                            std::ostream& lines, double limitSeconds) {
    if (screen == "screenshots-empty") {
        // The composer makes its own empty default set when it loads.
        ComposerHooks::createIfMissing = true;
        return;
    }
    // The pages are drawn one after another by the renderer on this thread,
    // each bounded by the renderer's own time limit, all of them by the limit.
    const Deadline deadline(limitSeconds);
    // Each run seeds a fresh demo; the pictures of its pages are the same as
    // the last run's, kept in the user's cache beside the runs' icons.
    const fs::path pictures = IconStore::defaultDir().parent_path() / "snapshot-demo";
    auto drawing = stillbrook::DemoComposer::Drawing::standard();
    drawing.pictures = pictures;
    try {
        stillbrook::DemoComposer::seed(wrenlow, appId, "bold", stillbrook::DemoComposer::locales(), drawing,
                                       deadline.token());
    } catch (const stillbrook::CancellationError&) {
        // The run's time limit ran out: the composer shows the pages seeded so far.
    } catch (...) {
        lines << "composer seed failed: " << stillbrook::PlainError::describe(std::current_exception())
              << std::endl;
    }
    if (deadline.passed()) {
        lines << "composer seed stopped: not done within " << secondsText(limitSeconds) << " s" << std::endl;
        return;
    }
    // The preview data goes in also when the set could not be drawn.
    if (!SnapshotPreview::screens().count(screen)) return;
    try {
        stillbrook::DemoPreview::seed(wrenlow, appId, nullptr, pictures);
    } catch (...) {
        lines << "preview seed failed: " << stillbrook::PlainError::describe(std::current_exception())
              << std::endl;
    }
}

void SnapshotComposer::configure(AppModel& model, const std::string& screen) {
    model.setTab(MainTab::screenshots);
    ComposerHooks::selectIndex = 4;
    if (screen == "screenshots-editor") {
        ComposerHooks::openEditor = true;
        ComposerHooks::selectIndex = 0;
    } else if (screen == "screenshots-export") {
        ComposerHooks::openExport = true;
    } else if (screen == "screenshots-empty") {
        ComposerHooks::selectIndex = 0;
    }
    SnapshotComposerP2b::configure(model, screen);
    SnapshotPreview::configure(screen);
    if (auto locale = SnapshotArgs::value("--locale")) ComposerHooks::locale = *locale;
}

void SnapshotComposer::writeFiles(AppModel& model, const std::string& screen, const std::string& out,
                                  std::ostream& lines, double limitSeconds) {
    auto app = model.currentApp();
    std::optional<ShotSet> set;
    if (app) {
        try {
            auto sets = model.wrenlow().composer().shotSets(app->id);
            if (!sets.empty()) set = std::move(sets.front());
        } catch (const std::exception& error) {
            stillbrook::Log::warn("snapshot: the screenshot sets not read: " +
                                  stillbrook::PlainError::describe(error));
        }
    }
    if (!set) {
        lines << "no set" << std::endl;
        return;
    }
    std::error_code ignored;
    fs::create_directories(out, ignored);
    stillbrook::ComposerContext ctx{app->name, std::nullopt,
                                    stillbrook::ScreenFiles(model.wrenlow().dataDir())};
    // The renders run one after another on this thread; each is bounded by
    // the renderer's own time limit, all of them by the limit.
    const Deadline deadline(limitSeconds);
    if (screen == "composer-export") {
        storeExport(*set, ctx, out, lines, deadline.token(), limitSeconds);
    } else if (!CheckRenders(*set, ctx, out, lines, deadline.token()).run()) {
        lines << "check renders stopped: not done within " << secondsText(limitSeconds) << " s" << std::endl;
    }
}

void SnapshotComposer::resetHooks() {
    resetComposerHooks();
    PreviewHooks::country.reset();
    PreviewHooks::phraseIndex.reset();
    PreviewHooks::dark = false;
    PreviewHooks::storeNow = false;
    PreviewHooks::adSlot = true;
    PreviewHooks::squint = false;
    PreviewHooks::wall = false;
    PreviewHooks::aiAnswer.reset();
    PreviewHooks::highlightSelect.reset();
    SimulatorHooks::runner = nullptr;
    SimulatorHooks::prepare = nullptr;
}

void SnapshotComposer::waitForThumbnails(double bound) {
    Snapshot::pumpUntil([] { return !ComposerThumbs::shared().busy(); }, bound);
}

}  // namespace quillmere
