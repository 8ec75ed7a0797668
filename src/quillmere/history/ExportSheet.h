#pragma once
// The modal sheet that saves the current app's keyword report: a
// spreadsheet (CSV) or a client report as PDF or HTML, over the readings of
// the shown store compared against a chosen since-day. The file is written
// atomically off the GUI thread, confirmed with a toast and shown in the file
// manager.
#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quillmere/theme/Panels.h"
#include "stillbrook/board/Board.h"
#include "stillbrook/model/CheckRecord.h"
#include "stillbrook/model/TrackedApp.h"

namespace quillmere {

class Feedback;
class Handover;
class Segments;
class SelectionState;
class SheetsModel;
class ShownAppModel;

namespace ExportSheetHooks {
// --export-days with --snapshot among the arguments: the integer after it.
std::optional<std::int64_t> daysFrom(const QStringList& arguments);
// The value for this process, read once.
std::optional<std::int64_t> days();
}  // namespace ExportSheetHooks

namespace ReportDay {
// "26 September 2026"; a text that is no day comes back unchanged.
std::string long_(const std::string& day);
}  // namespace ReportDay

namespace ExportLogic {
enum class Kind { csv, pdf, html };
std::string toRaw(Kind kind);
// `days` back from today, or the oldest reading's day for 0 (today without any).
std::string since(std::int64_t days, const std::vector<stillbrook::CheckRecord>& history,
                  const std::string& today);
// (phrases, markets) the subtitle counts.
std::pair<std::int64_t, std::int64_t> counts(const std::optional<stillbrook::Board>& board,
                                             const stillbrook::TrackedApp& app);
// "From the App Store readings on the Board: 12 phrases in 3 markets."
std::string subtitle(const std::string& store, std::pair<std::int64_t, std::int64_t> counts);
// "<short name> keywords <today>.<ext>" with every "/" as "-".
std::string proposedName(const std::string& appName, const std::string& today, Kind kind);
}  // namespace ExportLogic

class ExportSheet : public GlassPanel {
    Q_OBJECT
public:
    ExportSheet(ShownAppModel& shown, SheetsModel& sheets, SelectionState& selection, Feedback& feedback,
                Handover& handover, stillbrook::TrackedApp app, QWidget* parent = nullptr);

    // The save panel: the proposed name in, the chosen path out (none when
    // cancelled). Tests answer it themselves.
    static std::function<std::optional<QString>(QWidget* parent, const QString& proposed)> askFile;
    // Shows the saved file in the file manager (FileManager1.ShowItems).
    static std::function<void(const std::string& path)> reveal;

    void save(ExportLogic::Kind kind);
    std::int64_t days() const { return days_; }
    void setDays(std::int64_t days);
    std::string since() const;
    QString subtitleText() const;
    QString sinceText() const;
    std::optional<std::string> working() const { return working_; }
    Segments* dayChoice() const { return choice_; }
    Pill* button(ExportLogic::Kind kind) const;

Q_SIGNALS:
    // A save ended: written or failed.
    void finished();

private:
    void refresh();
    void setWorking(std::optional<std::string> kind);

    ShownAppModel& shown_;
    SheetsModel& sheets_;
    SelectionState& selection_;
    Feedback& feedback_;
    Handover& handover_;
    stillbrook::TrackedApp app_;
    std::int64_t days_ = 30;
    std::optional<std::string> working_;
    Segments* choice_ = nullptr;
    QLabel* subtitle_ = nullptr;
    QLabel* sinceDay_ = nullptr;
    Pill* csv_ = nullptr;
    Pill* pdf_ = nullptr;
    Pill* html_ = nullptr;
    Pill* close_ = nullptr;
};

}  // namespace quillmere
