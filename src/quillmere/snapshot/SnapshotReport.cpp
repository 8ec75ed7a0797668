// The report names of the snapshot mode: the current app's keyword report
// written as the export sheet writes it, CSV, HTML or PDF, instead of a
// picture.
#include <charconv>
#include <fstream>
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
#include "stillbrook/platform/DatabaseFiles.h"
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

void Snapshot::writeReport(AppModel& model, const std::string& screen, const std::string& out,
                           std::ostream& lines) {
    const auto app = model.currentApp();
    if (!app) {
        lines << "no app" << std::endl;
        return;
    }
    const std::string since =
        stillbrook::Clock::addDays(stillbrook::Clock::today(), -exportDays().value_or(30));
    stillbrook::ReportData data;
    try {
        data = model.wrenlow().reports().reportData(app->id, model.store(), since);
    } catch (const std::exception& error) {
        lines << "report failed: " << stillbrook::PlainError::describe(error) << std::endl;
        return;
    }
    if (screen == "report-csv" || screen == "report-html") {
        const std::string text = screen == "report-csv" ? stillbrook::ReportExport::csv(data)
                                                        : stillbrook::ReportExport::html(data);
        if (stillbrook::platform::DatabaseFiles::writtenOver(out)) {
            lines << "write failed: " << stillbrook::platform::DatabaseFiles::writeRefusal(out) << std::endl;
            return;
        }
        std::ofstream file(out, std::ios::binary | std::ios::trunc);
        file.write(text.data(), static_cast<std::streamsize>(text.size()));
        if (!file.flush()) {
            lines << "write failed: The report could not be written to " << out << ". Nothing was written."
                  << std::endl;
            return;
        }
        lines << "Wrote " << out << std::endl;
        return;
    }
    std::string failure;
    const auto pdf = renderPDF(stillbrook::ReportExport::html(data), failure);
    if (!pdf) return;  // not ready in time: nothing more is written or said
    if (!failure.empty()) {
        lines << "pdf failed: " << failure << std::endl;
        return;
    }
    try {
        stillbrook::platform::writeFileAtomically(out, *pdf, stillbrook::platform::FileMode::shared);
    } catch (const std::exception& error) {
        lines << "pdf failed: " << stillbrook::PlainError::describe(error) << std::endl;
        return;
    }
    lines << "Wrote " << out << std::endl;
}

}  // namespace quillmere
