// The report names of the snapshot mode: the current app's keyword report
// written as the export sheet writes it, CSV, HTML or PDF, instead of a
// picture.
#include <charconv>
#include <memory>
#include <mutex>
#include <ostream>
#include <thread>

#include "quillmere/model/AppModel.h"
#include "quillmere/snapshot/Snapshot.h"
#include "quillmere/snapshot/SnapshotArgs.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/facade/reports/ReportWork.h"
#include "stillbrook/model/Clock.h"
#include "stillbrook/model/PlainError.h"
#include "stillbrook/platform/FileError.h"
#include "stillbrook/platform/Files.h"
#include "stillbrook/reportpdf/ReportPDF.h"
#include "stillbrook/reports/ReportExport.h"

namespace quillmere {

namespace {

// How long the run waits for the PDF: a stuck browser must not hold it.
constexpr double pdfSeconds = 30;

// --export-days: a whole number of days back; anything else counts as absent.
std::optional<std::int64_t> exportDays() {
    const auto text = SnapshotArgs::value("--export-days");
    if (!text || text->empty()) return std::nullopt;
    std::int64_t days = 0;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), days);
    if (error != std::errc() || end != text->data() + text->size()) return std::nullopt;
    return days;
}

// The PDF made off the GUI thread while the GUI thread keeps pumping its
// events; at the deadline the run stops waiting and writes nothing. The
// render is left to end on its own, holding what it needs.
std::optional<std::string> renderPDF(const std::string& html, std::string& failure) {
    struct Made {
        std::mutex lock;
        bool done = false;
        std::string pdf;
        std::string failure;
    };
    auto made = std::make_shared<Made>();
    std::thread([made, html] {
        std::string pdf, failure;
        try {
            pdf = stillbrook::ReportPDF().render(html);
        } catch (const std::exception& error) {
            failure = stillbrook::PlainError::describe(error);
        }
        std::lock_guard guard(made->lock);
        made->pdf = std::move(pdf);
        made->failure = std::move(failure);
        made->done = true;
    }).detach();
    const bool done = Snapshot::pumpUntil(
        [&] {
            std::lock_guard guard(made->lock);
            return made->done;
        },
        pdfSeconds);
    if (!done) return std::nullopt;
    std::lock_guard guard(made->lock);
    failure = made->failure;
    return made->pdf;
}

}  // namespace

bool Snapshot::writeReport(AppModel& model, const std::string& screen, const std::string& out,
                           std::ostream& lines, std::ostream& refusals) {
    const auto app = model.currentApp();
    if (!app) {
        lines << "no app" << std::endl;
        return true;
    }
    const std::string since =
        stillbrook::Clock::addDays(stillbrook::Clock::today(), -exportDays().value_or(30));
    stillbrook::ReportData data;
    try {
        data = model.wrenlow().reports().reportData(app->id, model.store(), since);
    } catch (const std::exception& error) {
        refusals << "report failed: " << stillbrook::PlainError::describe(error) << std::endl;
        return false;
    }
    std::string bytes;
    if (screen == "report-csv" || screen == "report-html") {
        bytes = screen == "report-csv" ? stillbrook::ReportExport::csv(data)
                                       : stillbrook::ReportExport::html(data);
    } else {
        std::string failure;
        const auto pdf = renderPDF(stillbrook::ReportExport::html(data), failure);
        if (!pdf) return true;  // not ready in time: nothing more is written or said
        if (!failure.empty()) {
            refusals << "pdf failed: " << failure << std::endl;
            return false;
        }
        bytes = *pdf;
    }
    // The program's own writer: a database, a device or a pipe at the name
    // is refused in its words, and nothing is written into it.
    try {
        stillbrook::platform::writeFileAtomically(out, bytes, stillbrook::platform::FileMode::shared);
    } catch (const stillbrook::FileError& error) {
        refusals << "write failed: " << error.what() << std::endl;
        return false;
    }
    lines << "Wrote " << out << std::endl;
    return true;
}

}  // namespace quillmere
