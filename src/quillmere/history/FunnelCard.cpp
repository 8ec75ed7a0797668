/*
 * Shows impressions, page views and downloads by traffic source, with a button that starts a job
 * to read newer numbers. The functions in FunnelLogic work on passed-in values alone, the current
 * time included; refresh collects the state of the models and sets the widgets from their answers.
 * It runs at the end of construction, on the jobs and funnel signals, and from setReads, which
 * brings the dates and the connection state. pull changes no rows itself: it has the job started
 * and gives its id to checks_, and later progress reaches the card through the jobs signal.
 */
#include "quillmere/history/FunnelCard.h"

#include <unicode/locid.h>
#include <unicode/reldatefmt.h>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>
#include <cmath>

#include "quillmere/history/RankChart.h"
#include "quillmere/history/ScreenParts.h"
#include "quillmere/model/Background.h"
#include "quillmere/model/ChecksModel.h"
#include "quillmere/model/Feedback.h"
#include "quillmere/model/Handover.h"
#include "quillmere/model/HistoryModel.h"
#include "quillmere/model/SelectionState.h"
#include "quillmere/model/ShownAppModel.h"
#include "quillmere/model/StatusState.h"
#include "stillbrook/facade/audits/AuditRecords.h"
#include "stillbrook/model/Clock.h"
#include "stillbrook/model/PlainError.h"

namespace quillmere {

namespace FunnelLogic {

// Counts in the largest unit that fits and rounds down: 90000 seconds are past one day (86400), so
// the answer is 1 day, not 25 hours. Text that does not parse as a moment comes back unchanged, as
// does the input when ICU reports an error.
std::string relative(const std::string& iso, std::chrono::system_clock::time_point now) {
    auto moment = stillbrook::Clock::parseISO(iso);
    if (!moment) return iso;
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now - *moment).count();
    // The sign only picks between "ago" and "in"; the unit is chosen from the absolute distance,
    // so future moments work the same way.
    const bool past = seconds >= 0;
    const double s = double(past ? seconds : -seconds);
    // The largest unit that fits, as the platform's short relative style.
    struct Unit {
        double seconds;
        UDateRelativeUnit unit;
    };
    // Must run from the largest unit to the smallest, because the loop stops at the first one that
    // fits. Months and years are fixed lengths of 30 and 365 days: 29 days are still 4 weeks.
    static const Unit units[] = {{365.0 * 86400, UDAT_RELATIVE_YEARS},
                                 {30.0 * 86400, UDAT_RELATIVE_MONTHS},
                                 {7.0 * 86400, UDAT_RELATIVE_WEEKS},
                                 {86400, UDAT_RELATIVE_DAYS},
                                 {3600, UDAT_RELATIVE_HOURS},
                                 {60, UDAT_RELATIVE_MINUTES},
                                 {1, UDAT_RELATIVE_SECONDS}};
    UDateRelativeUnit unit = UDAT_RELATIVE_SECONDS;
    // For less than one second no unit in the table fits, and this start value leaves a count of 0
    // seconds.
    double count = s;
    for (const auto& u : units) {
        if (s >= u.seconds) {
            unit = u.unit;
            count = std::floor(s / u.seconds);
            break;
        }
    }
    // ICU reports through this status and skips its work once an error is set, so a single check
    // after both calls is enough.
    UErrorCode status = U_ZERO_ERROR;
    icu::RelativeDateTimeFormatter formatter(icu::Locale("en_US"), nullptr, UDAT_STYLE_SHORT,
                                             UDISPCTX_CAPITALIZATION_NONE, status);
    icu::UnicodeString text;
    formatter.format(count, past ? UDAT_DIRECTION_LAST : UDAT_DIRECTION_NEXT, unit, text, status);
    if (U_FAILURE(status)) return iso;
    std::string out;
    text.toUTF8String(out);
    return out;
}

// Puts a comma wherever the digits still to come are a multiple of three: in 1234567 that is
// before the 2 (six left) and before the 5 (three left), giving 1,234,567. The sign is kept out of
// the grouping and added at the end.
std::string n(std::int64_t value) {
    std::string digits = std::to_string(value < 0 ? -value : value);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return value < 0 ? "-" + out : out;
}

// Takes the first four sources with any activity, in the order given. A row of zeros is passed
// over without using up a place, so a fifth row can still be shown.
std::vector<Summary> shownRows(const std::vector<Summary>& rows) {
    std::vector<Summary> shown;
    for (const auto& row : rows) {
        if (shown.size() == 4) break;
        if (row.impressions + row.pageViews + row.downloads > 0) shown.push_back(row);
    }
    return shown;
}

double scale(const std::vector<Summary>& rows) {
    // Starts at 1 so that the bars never divide by zero, even with no rows or only empty ones.
    // Downloads play no part in the maximum.
    std::int64_t most = 1;
    for (const auto& row : rows) most = std::max({most, row.impressions, row.pageViews});
    return double(most);
}

bool referrerNote(const std::vector<Summary>& rows) {
    for (std::size_t i = 0; i < rows.size() && i < 4; ++i) {
        // Page views without a single impression are the mark of a referrer; one such row among
        // the first four is enough.
        if (rows[i].impressions == 0 && rows[i].pageViews > 0) return true;
    }
    return false;
}

// None without impressions, which both avoids the division by zero and leaves the label out of the
// row. The percentage is cut off, not rounded: 37 of 200 is 18.5 and shows as 18.
std::optional<int> viewRate(const Summary& row) {
    if (row.impressions < 1) return std::nullopt;
    return int(double(row.pageViewsAfterImpression) / double(row.impressions) * 100);
}

// Same rule over page views. Nothing caps the result, so a source with 30 downloads on 20 page
// views gives 150.
std::optional<int> conversion(const Summary& row) {
    if (row.pageViews < 1) return std::nullopt;
    return int(double(row.downloads) / double(row.pageViews) * 100);
}

// Without a latest day there is no line at all, even when a pull time is known; the pull time is
// only ever an addition to it.
std::optional<std::string> freshnessLine(const std::optional<std::string>& latest,
                                         const std::optional<std::string>& pulled,
                                         std::chrono::system_clock::time_point now) {
    if (!latest) return std::nullopt;
    std::string line = "Data through " + RankChart::shortDay(*latest).toStdString();
    // A text that is no day is shown as it stands.
    if (!stillbrook::Clock::parseDay(*latest)) line = "Data through " + *latest;
    if (pulled) line += " \u00B7 read " + relative(*pulled, now);
    return line;
}

// Being connected decides first; olderData matters only when the app is not connected, where it
// tells a user whose numbers have run out from one who never had any.
std::string emptyText(bool connected, bool olderData) {
    if (connected)
        return "No analytics stored for the last 28 days. Pull reads Apple's daily reports (read-only).";
    if (olderData)
        return "No analytics stored for the last 28 days. Connect App Store Connect in Settings to read "
               "newer reports.";
    return "Connect App Store Connect in Settings to see impressions, page views and downloads by source.";
}

// All four must hold: a connection, a current app, that app being one of the user's own, and no
// snapshot mode.
bool showsPull(bool connected, const std::optional<stillbrook::TrackedApp>& app, bool snapshotMode) {
    return connected && app && app->kind == stillbrook::AppKind::mine && !snapshotMode;
}

}  // namespace FunnelLogic

namespace {

const QString funnelPullHint = QStringLiteral("Read Apple's daily analytics reports (read-only)");

// Impressions, page views and downloads as three layers from the left.
class FunnelBar : public QWidget {
public:
    FunnelBar(FunnelLogic::Summary row, double scale, QWidget* parent)
        : QWidget(parent), row_(row), scale_(scale) {
        setFixedHeight(8);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double w = width(), h = height();
        // The three widths share one scale, so bars of different rows can be compared. At a scale
        // of 1000 and a width of 300, 1000 impressions fill the bar and 200 page views take 60.
        const double widths[] = {w * double(row_.impressions) / scale_, w * double(row_.pageViews) / scale_,
                                 w * double(row_.downloads) / scale_};
        const double alphas[] = {0.22, 0.5, 1};
        // Painted from the faintest layer to the solid one, each over the last and from the same
        // left edge; the other order would bury the downloads under the wider layers.
        for (int i = 0; i < 3; ++i) {
            // Empty impressions and page views are left out, but downloads are drawn even at zero,
            // as a sliver: the next step gives each painted layer at least 2 pixels.
            if (i < 2 && widths[i] <= 0) continue;
            QPainterPath layer;
            layer.addRoundedRect(QRectF(0, 0, std::max(widths[i], 2.0), h), 3, 3);
            p.fillPath(layer, Vedor::ping.alpha(alphas[i]));
        }
    }

private:
    FunnelLogic::Summary row_;
    double scale_;
};

QWidget* sourceRow(const FunnelLogic::Summary& row, double scale, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(5);
    auto* top = new QHBoxLayout;
    auto* name = themedLabel(qs(row.source), 12, QFont::Medium, Vedor::ink, box);
    name->setElided(true);
    top->addWidget(name, 1);
    // The rate labels exist only where there is something to divide by, so a referrer's row has no
    // view rate.
    if (auto rate = FunnelLogic::viewRate(row)) {
        auto* view =
            themedLabel(QStringLiteral("view %1%").arg(*rate), 10.5, QFont::DemiBold, Vedor::inkSoft, box);
        view->setToolTip(QStringLiteral("Page views after an impression ÷ impressions"));
        top->addWidget(view);
    }
    if (auto rate = FunnelLogic::conversion(row)) {
        auto* conv =
            themedLabel(QStringLiteral("conv %1%").arg(*rate), 10.5, QFont::DemiBold, Vedor::inkSoft, box);
        conv->setToolTip(QStringLiteral("Downloads ÷ page views"));
        top->addWidget(conv);
    }
    column->addLayout(top);
    column->addWidget(new FunnelBar(row, scale, box));
    auto* counts = new QHBoxLayout;
    counts->setSpacing(12);
    if (row.impressions != 0)
        counts->addWidget(themedLabel(qs(FunnelLogic::n(row.impressions) + " impressions"), 10.5,
                                      QFont::DemiBold, Vedor::inkSoft, box));
    counts->addWidget(themedLabel(qs(FunnelLogic::n(row.pageViews) + " views"), 10.5, QFont::DemiBold,
                                  Vedor::inkSoft, box));
    counts->addWidget(
        themedLabel(qs(FunnelLogic::n(row.downloads) + " downloads"), 10.5, QFont::Bold, Vedor::ping, box));
    counts->addStretch(1);
    column->addLayout(counts);
    box->setAccessibleName(qs(row.source));
    return box;
}

}  // namespace

FunnelCard::FunnelCard(ShownAppModel& shown, ChecksModel& checks, SelectionState& selection,
                       Feedback& feedback, Handover& handover, QWidget* parent)
    : GlassPanel(14, false, std::nullopt, parent),
      shownModel_(shown),
      checks_(checks),
      selection_(selection),
      feedback_(feedback),
      handover_(handover) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);
    auto* header = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(
        themedLabel(QStringLiteral("Store funnel · 28 days"), 14, QFont::DemiBold, Vedor::ink, this));
    freshness_ = themedLabel({}, 10.5, QFont::Normal, Vedor::inkSoft, this);
    titles->addWidget(freshness_);
    header->addLayout(titles);
    header->addStretch(1);
    pill_ = new Pill(QStringLiteral("Pull"), QStringLiteral("arrow.down.circle"), PillKind::quiet,
                     std::nullopt, this);
    pill_->setToolTip(funnelPullHint);
    connect(pill_, &QAbstractButton::clicked, this, &FunnelCard::pull);
    header->addWidget(pill_, 0, Qt::AlignTop);
    column->addLayout(header);
    failure_ = themedLabel({}, 11, QFont::Normal, Vedor::coral, this);
    failure_->setWordWrap(true);
    column->addWidget(failure_);
    empty_ = themedLabel({}, 11.5, QFont::Normal, Vedor::inkSoft, this);
    empty_->setWordWrap(true);
    column->addWidget(empty_);
    rows_ = new QVBoxLayout;
    rows_->setSpacing(10);
    column->addLayout(rows_);
    referrer_ =
        themedLabel(QStringLiteral("Web and app referrers count page views only, so they show no impressions "
                                   "or view rate."),
                    10.5, QFont::Normal, Vedor::inkSoft, this);
    referrer_->setWordWrap(true);
    column->addWidget(referrer_);
    connect(&feedback_.status(), &StatusState::jobsChanged, this, &FunnelCard::refresh);
    connect(&shownModel_, &ShownAppModel::funnelChanged, this, &FunnelCard::refresh);
    // Gives the labels their first state, hidden ones included, before any signal or setReads
    // arrives.
    refresh();
}

// The dates and the connection come from whoever owns the card, while the rows come from
// shownModel_; either can arrive first, and each leads to a refresh.
void FunnelCard::setReads(std::optional<std::string> latest, std::optional<std::string> pulled,
                          bool connected) {
    latest_ = std::move(latest);
    pulled_ = std::move(pulled);
    connected_ = connected;
    refresh();
}

void FunnelCard::refresh() {
    const auto app = selection_.currentApp();
    const auto line =
        app ? FunnelLogic::freshnessLine(latest_, pulled_, stillbrook::Clock::now()) : std::nullopt;
    freshness_->setText(line ? qs(*line) : QString());
    freshness_->setVisible(line.has_value());

    std::optional<stillbrook::Job> active;
    std::optional<stillbrook::Job> last;
    if (app) {
        active = checks_.activeJob(app->id, std::string("funnel"));
        // Stops at the first match, so the list of jobs must have the newest first. A failure thus
        // stays on the card until a newer funnel job of the same app takes its place.
        for (const auto& job : feedback_.jobs()) {
            if (job.appId == app->id && job.kind == "funnel") {
                last = job;
                break;
            }
        }
    }
    activeJob_ = active.has_value();
    pill_->setVisible(FunnelLogic::showsPull(connected_, app, handover_.snapshotMode()));
    pill_->setTitle(active ? QStringLiteral("Reading") : QStringLiteral("Pull"));
    // A job that does not know its total yet shows a fixed 0.3 instead of dividing by zero; 3 of
    // 12 steps show 0.25. None ends the busy look.
    pill_->setBusy(active ? std::optional<double>(
                                active->total < 1 ? 0.3 : double(active->progress) / double(active->total))
                          : std::nullopt);
    const bool failed = last && last->status == "failed";
    failure_->setText(failed ? qs(last->message.value_or(std::string())) : QString());
    failure_->setVisible(failed);

    const auto& rows = shownModel_.funnel();
    empty_->setVisible(rows.empty());
    // A freshness line means that some day was stored once, so its presence serves as the sign of
    // older data.
    empty_->setText(qs(FunnelLogic::emptyText(connected_, line.has_value())));
    auto shown = FunnelLogic::shownRows(rows);
    // This runs on each jobs signal, so the row widgets are rebuilt only when the shown rows
    // differ from the last ones, not at every step of a job's progress.
    if (shown != shown_ || rows_->count() != int(shown.size())) {
        shown_ = shown;
        ScreenParts::clear(rows_);
        const double scale = FunnelLogic::scale(rows);
        for (const auto& row : shown_) rows_->addWidget(sourceRow(row, scale, this));
    }
    referrer_->setVisible(FunnelLogic::referrerNote(rows));
}

void FunnelCard::pull() {
    auto app = selection_.currentApp();
    // activeJob_ is known only from the last refresh. starting_ covers the time between the click
    // and the worker's answer, when the job is not listed yet, so that a second click cannot start
    // another.
    if (!app || activeJob_ || starting_) return;
    // The job's row is written on a worker; the pill waits meanwhile.
    starting_ = true;
    pill_->setEnabled(false);
    pill_->setToolTip(QStringLiteral("The pull is starting."));
    handover_.inBackground(HistoryModel::startFunnelPull(app->id),
                           // The model outlives this answer; the card may have been closed.
                           [card = QPointer<FunnelCard>(this), &feedback = feedback_,
                            &checks = checks_](Outcome<std::int64_t>& outcome) {
                               if (card) {
                                   card->starting_ = false;
                                   card->pill_->setEnabled(true);
                                   card->pill_->setToolTip(funnelPullHint);
                               }
                               // Index 0 holds the exception and index 1 the new job's id. The
                               // button is released before this, so a failed start can be tried
                               // again.
                               if (outcome.index() == 0) {
                                   feedback.flash(stillbrook::PlainError::describe(std::get<0>(outcome)));
                                   return;
                               }
                               checks.watchJob(std::get<1>(outcome));
                           });
}

QString FunnelCard::failureText() const {
    // isHidden tells whether the label itself was hidden, not whether it is on screen, so this and
    // the readers below answer correctly even while the card's window is not shown.
    return failure_->isHidden() ? QString() : failure_->text();
}

QString FunnelCard::emptyText() const {
    return empty_->isHidden() ? QString() : empty_->text();
}

QString FunnelCard::freshnessText() const {
    return freshness_->isHidden() ? QString() : freshness_->text();
}

int FunnelCard::sourceRows() const {
    return rows_->count();
}

bool FunnelCard::showsReferrerNote() const {
    return !referrer_->isHidden();
}

}  // namespace quillmere
