/*
 * Saves an app's keyword report to a file the user picks. The constructor lays out the day choice
 * and the report cards; a picked day goes through setDays to refresh, which rewrites the subtitle
 * and the since-day from the models as they stand at that moment. save stays on the GUI thread
 * until a path is chosen, then gives the work pool a closure that can outlive the sheet, and the
 * outcome returns as a queued call on the GUI thread. working_ spans that gap: it is set before
 * the worker starts, cleared in the queued call if the sheet still exists, and makes save return
 * at once meanwhile.
 */
#include "quillmere/history/ExportSheet.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QShortcut>
#include <QVBoxLayout>
#include <charconv>
#include <filesystem>

#include "quillmere/history/ScreenParts.h"
#include "quillmere/model/Feedback.h"
#include "quillmere/model/Handover.h"
#include "quillmere/model/HistoryModel.h"
#include "quillmere/model/SelectionState.h"
#include "quillmere/model/SheetsModel.h"
#include "quillmere/model/ShownAppModel.h"
#include "quillmere/model/WorkPool.h"
#include "quillmere/services/FileChooser.h"
#include "quillmere/theme/Fields.h"
#include "stillbrook/alerts/Alerts.h"
#include "stillbrook/model/Clock.h"
#include "stillbrook/model/PlainError.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/platform/FileManager.h"
#include "stillbrook/platform/Files.h"
#include "stillbrook/reportpdf/ReportPDF.h"
#include "stillbrook/reports/ReportExport.h"

namespace quillmere {

namespace ExportSheetHooks {

// The whole argument must be a number that fits 64 bits: "30" gives 30, while "30x" stops short of
// the end and "9999999999999999999" overflows, so both give none. Without --snapshot the option is
// ignored, and as the last argument it has no value to read.
std::optional<std::int64_t> daysFrom(const QStringList& arguments) {
    if (!arguments.contains(QStringLiteral("--snapshot"))) return std::nullopt;
    const auto at = arguments.indexOf(QStringLiteral("--export-days"));
    if (at < 0 || at + 1 >= arguments.size()) return std::nullopt;
    const std::string text = arguments[at + 1].toStdString();
    if (text.empty()) return std::nullopt;
    // from_chars accepts a leading minus but no plus, so one plus is stepped over by hand: "+7" is
    // parsed from the "7". A lone "+" leaves nothing to parse and is refused below.
    const char* begin = text.data() + (text[0] == '+' ? 1 : 0);
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(begin, text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || begin == text.data() + text.size())
        return std::nullopt;
    // "+-5" and "--5" are no integers.
    if (text[0] == '+' && text.size() > 1 && text[1] == '-') return std::nullopt;
    return value;
}

std::optional<std::int64_t> days() {
    // Worked out on the first call and kept for the life of the process. A first call made before
    // the application object exists would therefore fix the answer at none, whatever the arguments
    // say.
    static const std::optional<std::int64_t> value =
        QCoreApplication::instance() ? daysFrom(QCoreApplication::arguments()) : std::nullopt;
    return value;
}

}  // namespace ExportSheetHooks

namespace ReportDay {

std::string long_(const std::string& day) {
    // The day is tested first so that longDay is given nothing but text that parses as a day.
    if (!stillbrook::Clock::parseDay(day)) return day;
    return stillbrook::ReportExport::longDay(day);
}

}  // namespace ReportDay

namespace ExportLogic {

// The word serves twice: as the extension of the proposed file name and as the value of working_,
// which setWorking compares to find the button that is saving. The return after the switch covers
// a value outside the enumerators.
std::string toRaw(Kind kind) {
    switch (kind) {
        case Kind::csv:
            return "csv";
        case Kind::pdf:
            return "pdf";
        case Kind::html:
            return "html";
    }
    return "csv";
}

std::string since(std::int64_t days, const std::vector<stillbrook::CheckRecord>& history,
                  const std::string& today) {
    // Zero stands for the first reading, not for today. With 30 on 26 September the day is 27
    // August, whether or not a reading exists that far back.
    if (days != 0) return stillbrook::Clock::addDays(today, -days);
    // Takes the front record as the oldest, so the history must be ordered oldest first.
    return history.empty() ? today : history.front().day;
}

std::pair<std::int64_t, std::int64_t> counts(const std::optional<stillbrook::Board>& board,
                                             const stillbrook::TrackedApp& app) {
    // Before a board is there the phrases cannot be counted, but the app itself already knows its
    // markets, so the subtitle can still name their number.
    if (!board) return {0, std::int64_t(app.markets.size())};
    std::int64_t phrases = 0;
    for (const auto& row : board->rows) {
        // Hidden phrases are left out of the count: a board of 12 rows with 2 hidden ones gives
        // 10.
        if (!row.keyword.hidden) ++phrases;
    }
    return {phrases, std::int64_t(board->markets.size())};
}

std::string subtitle(const std::string& store, std::pair<std::int64_t, std::int64_t> counts) {
    return "From the " + std::string(store == "play" ? "Google Play" : "App Store") +
           " readings on the Board: " + stillbrook::counted(counts.first, "phrase") + " in " +
           stillbrook::counted(counts.second, "market") + ".";
}

std::string proposedName(const std::string& appName, const std::string& today, Kind kind) {
    std::string name = stillbrook::Alerts::shortName(appName) + " keywords " + today;
    // A slash in the app's name would be read as a folder separator in the path. It is replaced
    // before the extension is added; a short name of "AC/DC" starts the file name with "AC-DC
    // keywords".
    std::replace(name.begin(), name.end(), '/', '-');
    return name + "." + toRaw(kind);
}

}  // namespace ExportLogic

// A replaceable hook. The chooser's empty path, its sign of a cancelled panel, becomes none here,
// and save treats none and an empty path alike.
std::function<std::optional<QString>(QWidget*, const QString&)> ExportSheet::askFile =
    [](QWidget* parent, const QString& proposed) -> std::optional<QString> {
    const QString path = FileChooser::saveFile(parent, QString(), proposed);
    if (path.isEmpty()) return std::nullopt;
    return path;
};

std::function<void(const std::string&)> ExportSheet::reveal = [](const std::string& path) {
    // The file manager answers on the session bus; never wait for it here.
    workPool().start([path] { stillbrook::platform::revealInFileManager(path); });
};

namespace {

// One report card: a symbol tile and title, the explanation, the buttons.
QWidget* option(const QString& icon, const QString& title, const QString& text,
                const std::vector<Pill*>& buttons, QWidget* parent) {
    auto* card = new ColourShape(Vedor::abyss, 0.45, 12, parent);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);
    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    auto* tile = new ColourShape(Vedor::ping, 0.12, 8, card);
    tile->setSymbol(icon, 13, Vedor::ping);
    tile->setFixedSize(28, 28);
    head->addWidget(tile);
    head->addWidget(themedLabel(title, 14, QFont::DemiBold, Vedor::ink, card));
    head->addStretch(1);
    column->addLayout(head);
    auto* explanation = themedLabel(text, 11.5, QFont::Normal, Vedor::inkSoft, card);
    explanation->setWordWrap(true);
    column->addWidget(explanation);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    for (auto* button : buttons) {
        // The buttons arrive without a parent; from here on the card owns them and deletes them
        // with itself.
        button->setParent(card);
        row->addWidget(button);
    }
    row->addStretch(1);
    column->addLayout(row);
    column->addStretch(1);
    return card;
}

}  // namespace

ExportSheet::ExportSheet(ShownAppModel& shown, SheetsModel& sheets, SelectionState& selection,
                         Feedback& feedback, Handover& handover, stillbrook::TrackedApp app, QWidget* parent)
    : GlassPanel(18, true, std::nullopt, parent),
      shown_(shown),
      sheets_(sheets),
      selection_(selection),
      feedback_(feedback),
      handover_(handover),
      app_(std::move(app)) {
    // The value from the arguments wins over the usual 30 days. It is set before the day choice is
    // built, because that takes its first selection from days_.
    days_ = ExportSheetHooks::days().value_or(30);
    setFixedWidth(640);
    setAccessibleName(QStringLiteral("Export"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(16);
    auto* header = new QVBoxLayout;
    header->setSpacing(4);
    auto* name = themedLabel(qs(app_.name), 12, QFont::DemiBold, Vedor::ping, this);
    name->setElided(true);
    header->addWidget(name);
    auto* title = themedLabel(QStringLiteral("Export"), 21, QFont::Bold, Vedor::ink, this);
    title->setFont(Fonts::system(21, QFont::Bold, Fonts::Design::rounded));
    header->addWidget(title);
    subtitle_ = themedLabel({}, 12.5, QFont::Normal, Vedor::inkSoft, this);
    subtitle_->setWordWrap(true);
    header->addWidget(subtitle_);
    column->addLayout(header);

    auto* sinceBox = new QVBoxLayout;
    sinceBox->setSpacing(8);
    sinceBox->addWidget(new SectionLabel(QStringLiteral("Wins and losses since"), this));
    auto* sinceRow = new QHBoxLayout;
    sinceRow->setSpacing(10);
    choice_ = new Segments({{"7", "7 days"}, {"30", "30 days"}, {"90", "90 days"}, {"0", "First reading"}},
                           QString::number(days_), this);
    // Named by the label above it, not by its choices.
    choice_->setAccessibleName(QStringLiteral("Wins and losses since"));
    connect(choice_, &Segments::picked, this, [this](const QString& value) { setDays(value.toLongLong()); });
    sinceRow->addWidget(choice_);
    sinceDay_ = themedLabel({}, 12, QFont::Medium, Vedor::inkSoft, this);
    sinceDay_->setFont(Fonts::system(12, QFont::Medium, Fonts::Design::rounded));
    sinceRow->addWidget(sinceDay_);
    sinceRow->addStretch(1);
    sinceBox->addLayout(sinceRow);
    column->addLayout(sinceBox);

    const QString download = QStringLiteral("square.and.arrow.down");
    // These three are made without a parent on purpose: option puts each into its card. The
    // constructor keeps the pointers so that button and setWorking can reach them later.
    csv_ = new Pill(QStringLiteral("Save CSV"), download, PillKind::primary);
    pdf_ = new Pill(QStringLiteral("Save PDF"), download, PillKind::primary);
    html_ = new Pill(QStringLiteral("HTML"), std::nullopt, PillKind::quiet);
    connect(csv_, &QAbstractButton::clicked, this, [this] { save(ExportLogic::Kind::csv); });
    connect(pdf_, &QAbstractButton::clicked, this, [this] { save(ExportLogic::Kind::pdf); });
    connect(html_, &QAbstractButton::clicked, this, [this] { save(ExportLogic::Kind::html); });
    auto* cards = new QHBoxLayout;
    cards->setSpacing(12);
    cards->addWidget(
        option(QStringLiteral("tablecells"), QStringLiteral("Spreadsheet"),
               QStringLiteral("Every phrase in every market: rank, rank on that day and the change, "
                              "demand and where it came from, difficulty, verdict. Opens in Numbers, "
                              "Excel or Google Sheets."),
               {csv_}, this),
        1);
    cards->addWidget(
        option(QStringLiteral("doc.richtext"), QStringLiteral("Client report"),
               QStringLiteral("A clean white page to send: the app, its markets, the top phrases, and the "
                              "wins and losses since that day."),
               {pdf_, html_}, this),
        1);
    column->addLayout(cards);

    auto* bar = new QHBoxLayout;
    bar->addStretch(1);
    close_ = new Pill(QStringLiteral("Close"), std::nullopt, PillKind::quiet, std::nullopt, this);
    connect(close_, &QAbstractButton::clicked, this, [this] { sheets_.setExportOpen(false); });
    // Escape goes through the button's click rather than closing the sheet directly. A disabled
    // button ignores click, so Escape does nothing while a save has Close disabled.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, close_, &QAbstractButton::click);
    bar->addWidget(close_);
    column->addLayout(bar);
    refresh();
}

void ExportSheet::setDays(std::int64_t days) {
    days_ = days;
    // The choice is set here too because setDays is public: a call that does not come from a click
    // must still move the selection along with the since-day.
    choice_->setSelection(QString::number(days), true);
    refresh();
}

std::string ExportSheet::since() const {
    return ExportLogic::since(days_, shown_.history(), stillbrook::Clock::today());
}

QString ExportSheet::subtitleText() const {
    return subtitle_->text();
}

QString ExportSheet::sinceText() const {
    return sinceDay_->text();
}

Pill* ExportSheet::button(ExportLogic::Kind kind) const {
    switch (kind) {
        case ExportLogic::Kind::csv:
            return csv_;
        case ExportLogic::Kind::pdf:
            return pdf_;
        case ExportLogic::Kind::html:
            return html_;
    }
    return csv_;
}

// Nothing in this class connects it to model changes, so the texts hold the state of the last
// call: from the constructor, setDays or save.
void ExportSheet::refresh() {
    subtitle_->setText(
        qs(ExportLogic::subtitle(selection_.store(), ExportLogic::counts(shown_.board(), app_))));
    sinceDay_->setText(qs(ReportDay::long_(since())));
}

// Takes the toRaw word of the kind being saved, or none to put the sheet back to idle, which
// enables every control again and restores the three titles.
void ExportSheet::setWorking(std::optional<std::string> kind) {
    working_ = std::move(kind);
    // Nothing else is asked of the sheet meanwhile, but the button that
    // saves stays as it is and keeps the keys (save ignores a press):
    // disabled with them, it would send them through every other control of
    // the sheet in turn, each move heard.
    choice_->setEnabled(!working_);
    close_->setEnabled(!working_);
    for (auto k : {ExportLogic::Kind::csv, ExportLogic::Kind::pdf, ExportLogic::Kind::html}) {
        const bool saving = working_ && *working_ == ExportLogic::toRaw(k);
        button(k)->setEnabled(!working_ || saving);
        const QString idle = k == ExportLogic::Kind::csv   ? QStringLiteral("Save CSV")
                             : k == ExportLogic::Kind::pdf ? QStringLiteral("Save PDF")
                                                           : QStringLiteral("HTML");
        button(k)->setTitle(saving ? QStringLiteral("Saving…") : idle);
    }
}

void ExportSheet::save(ExportLogic::Kind kind) {
    if (working_) return;
    // The sheet may have been open for a while, even past midnight, so its texts are brought up to
    // date before the file name is made from today's date.
    refresh();
    const QString proposed = qs(ExportLogic::proposedName(app_.name, stillbrook::Clock::today(), kind));
    // An unset hook counts as a cancelled panel. Leaving here changes nothing, since working_ is
    // not set until a path is there.
    const auto chosen = askFile ? askFile(this, proposed) : std::nullopt;
    if (!chosen || chosen->isEmpty()) return;
    setWorking(ExportLogic::toRaw(kind));
    const std::string path = chosen->toStdString();
    // The report is read, and its bytes made and written, on a worker: the
    // read waits on the database and the PDF on a browser. The save runs to
    // its end even when the sheet is dismissed meanwhile.
    QPointer<ExportSheet> sheet(this);
    // The sheets' model goes with the window's other models: while it is
    // there, so is the feedback.
    SheetsModel* sheets = &sheets_;
    Feedback* feedback = &feedback_;
    QPointer<SheetsModel> alive(sheets);
    // The captures are evaluated here, on the GUI thread: the app, the store and the since-day are
    // fixed in readReport before the worker runs, so a later change of selection cannot alter the
    // report. The worker itself must not touch the sheet or the models; it only carries their
    // pointers to the queued call.
    workPool().start([sheet, sheets, feedback, alive, kind, core = handover_.sharedWrenlow(),
                      readReport = HistoryModel::reportData(app_.id, selection_.store(), since()), path] {
        std::optional<std::string> failure;
        stillbrook::ReportData data;
        bool read = false;
        try {
            data = readReport(*core);
            // Marks where reading ends, so that a failure in making or writing the file gets
            // "Could not save: " in front, while a failed read shows its own sentence alone.
            read = true;
            std::string bytes;
            if (kind == ExportLogic::Kind::csv) {
                bytes = stillbrook::ReportExport::csv(data);
            } else if (kind == ExportLogic::Kind::html) {
                bytes = stillbrook::ReportExport::html(data);
            } else {
                stillbrook::ReportPDF renderer;
                bytes = renderer.render(stillbrook::ReportExport::html(data));
            }
            stillbrook::platform::writeFileAtomically(path, bytes, stillbrook::platform::FileMode::shared);
        } catch (...) {
            const std::string sentence = stillbrook::PlainError::describe(std::current_exception());
            failure = read ? "Could not save: " + sentence : sentence;
        }
        // Queued on the application object and not on the sheet, which may be gone by now. The
        // guarded pointers are tested there, on the thread that destroys the widgets.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [sheet, sheets, feedback, alive, failure, path] {
                if (!alive) return;
                if (failure) {
                    feedback->flash(*failure);
                } else {
                    // Closes the sheet on success only; after a failure it stays open and
                    // setWorking makes it usable again for another try.
                    sheets->setExportOpen(false);
                    feedback->flash("Saved " + std::filesystem::path(path).filename().string());
                    if (reveal) reveal(path);
                }
                // Tested after setExportOpen, as closing may already have removed the sheet. In
                // that case finished is not emitted.
                if (sheet) {
                    sheet->setWorking(std::nullopt);
                    Q_EMIT sheet->finished();
                }
            },
            Qt::QueuedConnection);
    });
}

}  // namespace quillmere
