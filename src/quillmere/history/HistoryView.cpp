/*
 * Builds the History screen: a market picker with a caption, the rank chart, a legend of toggle
 * buttons and a column of two cards, or a hint while there is no board or market. refresh()
 * redraws from what the models hold in memory, while reload() fetches stored data on a worker and
 * passes it to the cards. A picked market goes to the history model, whose signal leads back to
 * refresh(). Hidden ids live in the view: the chart gets the filtered lines, the legend gets them
 * all. The constructor makes every widget except the picker before its first refresh() and
 * reload(), since both use them.
 */
#include "quillmere/history/HistoryView.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "quillmere/history/FunnelCard.h"
#include "quillmere/history/RankChart.h"
#include "quillmere/history/ScreenParts.h"
#include "quillmere/history/WhatWorked.h"
#include "quillmere/model/ChecksModel.h"
#include "quillmere/model/Feedback.h"
#include "quillmere/model/Handover.h"
#include "quillmere/model/HistoryModel.h"
#include "quillmere/model/SelectionState.h"
#include "quillmere/model/ShownAppModel.h"
#include "quillmere/parts/EmptyHint.h"
#include "quillmere/parts/MapParts.h"
#include "quillmere/theme/Panels.h"
#include "stillbrook/facade/Records.h"
#include "stillbrook/log/Log.h"
#include "stillbrook/markets/Markets.h"
#include "stillbrook/model/PlainError.h"

namespace quillmere {

namespace {

constexpr int legendMinWidth = 190;
constexpr int legendGap = 6;
constexpr int legendHeight = 26;

// One legend button, painted by hand. It keeps its own copy of the series, so it can still paint
// after the view replaces its list. Its hidden state is fixed at construction: a toggle produces
// new entries instead of changing this one.
class LegendEntry : public PressButton {
public:
    LegendEntry(const HistorySeries& series, bool hidden, QWidget* parent)
        : PressButton(parent), series_(series), hidden_(hidden) {
        setFixedHeight(legendHeight);
        setToolTip(hidden ? QStringLiteral("Show this line") : QStringLiteral("Hide this line"));
        const bool ranked = !series.points.empty() && series.points.back().second;
        // Phrase and rank are painted, not set as button text, so assistive tools learn them only
        // from this name.
        setAccessibleName(qs(series.label) + QStringLiteral(", ") +
                          (ranked ? QStringLiteral("rank %1").arg(*series.points.back().second)
                                  : QStringLiteral("not ranked")));
        setAccessibleDescription(hidden ? QStringLiteral("hidden") : QStringLiteral("shown"));
    }
    bool isHiddenSeries() const { return hidden_; }
    std::int64_t id() const { return series_.id; }

protected:
    void paintLabel(QPainter& p) override {
        p.setRenderHint(QPainter::Antialiasing);
        // The opacity applies to everything painted after it, so a hidden line's entry fades as a
        // whole.
        p.setOpacity(hidden_ ? 0.35 : 1);
        QPainterPath capsule;
        // The half-pixel inset centres the one-pixel outline on whole pixels and keeps it inside
        // the widget.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        capsule.addRoundedRect(box, box.height() / 2, box.height() / 2);
        p.fillPath(capsule, Vedor::glass.now());
        p.strokePath(capsule, QPen(Vedor::hairline.now(), 1));
        QPainterPath swatch;
        swatch.addRoundedRect(QRectF(9, height() / 2.0 - 1.5, 14, 3), 1.5, 1.5);
        p.fillPath(swatch, series_.color.now());
        const QString rank = qs(HistoryLogic::rankText(series_));
        const QFont rankFont = Fonts::system(11, QFont::Bold, Fonts::Design::rounded);
        const double rankWidth = QFontMetricsF(rankFont).horizontalAdvance(rank);
        // Relies on rankText starting a real rank with '#'. A change of that format would also
        // change the colour chosen here.
        const bool ranked = rank.startsWith('#');
        p.setFont(rankFont);
        p.setPen(ranked ? series_.color.now() : Vedor::inkSoft.now());
        p.drawText(QRectF(width() - 9 - rankWidth, 0, rankWidth, height()), Qt::AlignVCenter | Qt::AlignRight,
                   rank);
        const QFont labelFont = Fonts::system(11.5, QFont::Medium);
        // The label gets what is left after margin, swatch, gaps, rank and margin. An entry 190
        // wide with a rank 24 wide leaves 190 - 9 - 14 - 6 - 2 - 24 - 9 = 126. A very narrow entry
        // gives a negative number, hence the max calls below.
        const double room = width() - 9 - 14 - 6 - 2 - rankWidth - 9;
        p.setFont(labelFont);
        p.setPen(Vedor::ink.now());
        p.drawText(
            QRectF(9 + 14 + 6, 0, std::max(0.0, room), height()), Qt::AlignVCenter | Qt::AlignLeft,
            QFontMetricsF(labelFont).elidedText(qs(series_.label), Qt::ElideRight, std::max(0.0, room)));
    }

private:
    HistorySeries series_;
    bool hidden_;
};

int legendColumns(int width) {
    // The last column has no gap after it, so one gap is added to the width before dividing. 386
    // gives 392 / 196 = 2 columns, 385 gives 1. The minimum of 1 also protects the divisions by
    // this result.
    return std::max(1, (width + legendGap) / (legendMinWidth + legendGap));
}

}  // namespace

// Read once, when a view is constructed in snapshot mode. Setting it later does not move the hover
// of an existing view.
std::optional<std::string> HistoryHooks::hover;

HistoryLegend::HistoryLegend(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void HistoryLegend::setSeries(const std::vector<HistorySeries>& series,
                              const std::set<std::int64_t>& hidden) {
    // Deletion has to wait for the event loop: a click on an entry runs toggled, the view's
    // toggle() and refresh(), and then this method, so the entry may still be inside its own
    // clicked signal.
    for (auto* entry : entries_) entry->deleteLater();
    entries_.clear();
    for (const auto& line : series) {
        auto* entry = new LegendEntry(line, hidden.count(line.id) > 0, this);
        // Copied, because the lambda outlives the caller's vector that line refers to.
        const std::int64_t id = line.id;
        connect(entry, &QAbstractButton::clicked, this, [this, id] { Q_EMIT toggled(id); });
        // A child added to a parent that is already visible stays hidden until it is shown.
        entry->show();
        entries_.push_back(entry);
    }
    updateGeometry();
    place();
}

std::vector<QAbstractButton*> HistoryLegend::entries() const {
    return entries_;
}

int HistoryLegend::heightForWidth(int width) const {
    if (entries_.empty()) return 0;
    // Division rounded up, so a part-filled last row counts. Eight entries at width 386 take two
    // columns and four rows: 4 * 26 + 3 * 6 = 122 high.
    const int rows = (int(entries_.size()) + legendColumns(width) - 1) / legendColumns(width);
    return rows * legendHeight + (rows - 1) * legendGap;
}

QSize HistoryLegend::sizeHint() const {
    return {legendMinWidth, heightForWidth(width() > 0 ? width() : legendMinWidth)};
}

void HistoryLegend::resizeEvent(QResizeEvent*) {
    place();
}

void HistoryLegend::place() {
    const int columns = legendColumns(width());
    // Columns share the full width after the gaps between them. A width of 400 gives two columns
    // of (400 - 6) / 2 = 197.
    const double cell = (width() - (columns - 1) * legendGap) / double(columns);
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const int column = int(i) % columns, row = int(i) / columns;
        entries_[i]->setGeometry(int(column * (cell + legendGap)), row * (legendHeight + legendGap),
                                 int(cell), legendHeight);
    }
    // Changing the height causes another resize and so another place(). That ends there, since the
    // height depends on the width alone and the second call sets the same value.
    setFixedHeight(heightForWidth(width()));
}

HistoryView::HistoryView(ShownAppModel& shown, ChecksModel& checks, HistoryModel& history,
                         SelectionState& selection, Feedback& feedback, Handover& handover, QWidget* parent)
    : QWidget(parent),
      shown_(shown),
      checks_(checks),
      history_(history),
      selection_(selection),
      feedback_(feedback),
      handover_(handover) {
    // The snapshot mode may place the read-out; a normal start never does.
    if (handover_.snapshotMode()) hover_ = HistoryLogic::hoverStart(HistoryHooks::hover);

    stack_ = new QStackedLayout(this);
    auto* check = new Pill(QStringLiteral("Check now"), QStringLiteral("dot.radiowaves.left.and.right"),
                           PillKind::primary, std::nullopt);
    connect(check, &QAbstractButton::clicked, this, [this] { checks_.checkNow(false); });
    empty_ =
        new EmptyHint(QStringLiteral("chart.xyaxis.line"), QStringLiteral("No history yet"),
                      QStringLiteral("Rank history starts with your first check. Each check adds one day per "
                                     "phrase and market."),
                      check, this);
    stack_->addWidget(empty_);

    content_ = new QWidget(this);
    auto* row = new QHBoxLayout(content_);
    row->setContentsMargins(22, 16, 22, 16);
    row->setSpacing(16);
    auto* left = new QVBoxLayout;
    left->setSpacing(12);
    header_ = new QWidget(content_);
    auto* headerRow = new QHBoxLayout(header_);
    headerRow->setContentsMargins(0, 0, 0, 0);
    header_->installEventFilter(this);
    caption_ = themedLabel({}, 11, QFont::Normal, Vedor::inkSoft, header_);
    // The caption never widens the header: it is chosen to fit what is left.
    caption_->setMinimumWidth(1);
    // The stretch holds the caption at the right edge. refresh() later inserts the picker at index
    // 0, in front of it.
    headerRow->addStretch(1);
    headerRow->addSpacing(8);
    headerRow->addWidget(caption_);
    left->addWidget(header_);
    auto* chartPanel = new GlassPanel(14, false, std::nullopt, content_);
    auto* chartBox = new QVBoxLayout(chartPanel);
    chartBox->setContentsMargins(0, 0, 0, 0);
    chart_ = new RankChart(chartPanel);
    chart_->setHover(hover_);
    chart_->setMinimumHeight(160);
    chartBox->addWidget(chart_);
    left->addWidget(chartPanel, 1);
    legend_ = new HistoryLegend(content_);
    connect(legend_, &HistoryLegend::toggled, this, &HistoryView::toggle);
    left->addWidget(legend_);
    row->addLayout(left, 1);
    connect(chart_, &RankChart::hoverMoved, this, [this](std::optional<double> hover) { hover_ = hover; });

    auto* scroll = clearScrollArea(content_);
    scroll->setFixedWidth(330);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* cards = new QWidget(scroll);
    auto* cardColumn = new QVBoxLayout(cards);
    cardColumn->setContentsMargins(0, 0, 0, 4);
    cardColumn->setSpacing(14);
    whatWorked_ = new WhatWorked(selection_, feedback_, handover_, cards);
    funnel_ = new FunnelCard(shown_, checks_, selection_, feedback_, handover_, cards);
    cardColumn->addWidget(whatWorked_);
    cardColumn->addWidget(funnel_);
    cardColumn->addStretch(1);
    scroll->setWidget(cards);
    row->addWidget(scroll);
    stack_->addWidget(content_);

    // These signals mean that data already in memory changed, so a redraw is enough. A change of
    // stored data, store or selection goes to reload() below.
    for (auto signal :
         {&ShownAppModel::boardChanged, &ShownAppModel::historyChanged, &ShownAppModel::changesChanged})
        connect(&shown_, signal, this, &HistoryView::refresh);
    connect(&history_, &HistoryModel::historyMarketChanged, this, &HistoryView::refresh);
    connect(&shown_, &ShownAppModel::dataChanged, this, &HistoryView::reload);
    connect(&selection_, &SelectionState::storeChanged, this, &HistoryView::reload);
    connect(&selection_, &SelectionState::selectionChanged, this, &HistoryView::reload);
    // Signals only report later changes, so the first draw and the first read are started here.
    refresh();
    reload();
}

bool HistoryView::showsEmptyState() const {
    return stack_->currentWidget() == empty_;
}

QString HistoryView::caption() const {
    // Tests isHidden() and not isVisible(), so the caption is reported even while the window
    // itself is not on screen.
    return caption_->isHidden() ? QString() : caption_->text();
}

void HistoryView::toggle(std::int64_t id) {
    // erase returns 0 when the id was not hidden, and then it is added. The set is keyed by
    // keyword id alone, so a phrase hidden in one market stays hidden after a switch to another.
    if (!hidden_.erase(id)) hidden_.insert(id);
    refresh();
}

void HistoryView::refresh() {
    const auto& board = shown_.board();
    const auto market = board ? HistoryLogic::shownMarket(history_.historyMarket(), *board) : std::nullopt;
    // The header, chart and cards keep their last contents behind the hint. The next refresh with
    // a board and a market updates them.
    if (!board || !market) {
        stack_->setCurrentWidget(empty_);
        series_.clear();
        return;
    }
    stack_->setCurrentWidget(content_);
    // The picker is replaced only when the list of markets differs. Rebuilding it on each redraw
    // would delete it while its own picked signal is still running, because that signal leads back
    // here through the history model.
    if (!picker_ || pickerMarkets_ != board->markets) {
        delete picker_;
        pickerMarkets_ = board->markets;
        picker_ = new MarketPicker(board->markets, history_.historyMarket(), false, header_);
        connect(picker_, &MarketPicker::picked, this, [this](std::optional<std::string> code) {
            // A pick without a code is ignored, so the picker cannot clear the model's choice.
            if (code) history_.setHistoryMarket(code);
        });
        static_cast<QHBoxLayout*>(header_->layout())->insertWidget(0, picker_);
    }
    // Repeated on each refresh, since the market can also change without the picker. With nothing
    // chosen the picker gets none, while the chart draws the board's first market.
    picker_->setSelection(history_.historyMarket());
    const auto& byMarket = shown_.historyByMarket();
    const auto positions = byMarket.find(*market);
    // A market without readings gives an empty chart, not the hint. The model's ready grouping is
    // passed on, which saves a scan of the whole history.
    series_ = positions == byMarket.end()
                  ? std::vector<HistorySeries>{}
                  : HistoryLogic::seriesFor(*board, shown_.history(), *positions->second);
    // Filtering comes after seriesFor has chosen and coloured the lines. Hiding one therefore
    // neither recolours the others nor brings in a ninth phrase.
    std::vector<HistorySeries> shown;
    for (const auto& line : series_) {
        if (!hidden_.count(line.id)) shown.push_back(line);
    }
    chart_->setSeries(std::move(shown));
    chart_->setChanges(HistoryLogic::changesFor(*market, *board, shown_.changes()));
    chart_->setMarketName(qs(stillbrook::Markets::name(*market)));
    // Takes the unfiltered list, because a hidden line needs its entry to be switched on again.
    legend_->setSeries(series_, hidden_);
    // This card gets the app's changes for all markets, unlike the chart, which gets only those of
    // the shown one.
    whatWorked_->setChanges(shown_.changes());
    // Comes last, as a new picker may have a different width and leave different room.
    fitCaption();
}

void HistoryView::reload() {
    // The cross-app change log, the funnel's freshness and whether an App
    // Store Connect account exists: read once per reload, on a worker. Each
    // part may fail while the others go on; a failed part keeps what its
    // card shows, and the failure is said.
    using Reads = HistoryModel::Reads;
    // App and store are taken before the read starts, so both describe the same moment even if the
    // selection changes while the worker runs.
    const auto app = selection_.currentApp();
    const std::string store = selection_.store();
    reads_.start(
        this, handover_, feedback_, "The history", HistoryModel::reads(app, store),
        [this](Attempt<Reads>& reads) {
            // When the read failed as a whole, the cards keep what they show.
            if (!reads) return;
            if (ScreenReads::kept(feedback_, "The change log", reads->all)) whatWorked_->setAll(*reads->all);
            // Both results are stored before they are combined. Calling kept() inside one && would
            // skip the second call after a first failure, and that second failure would go
            // unreported.
            const bool fresh = ScreenReads::kept(feedback_, "The funnel's freshness", reads->freshness);
            const bool accounts =
                ScreenReads::kept(feedback_, "The App Store Connect accounts", reads->connected);
            // Freshness and account state go in together or not at all, so the card does not mix
            // new values with old ones.
            if (fresh && accounts)
                funnel_->setReads(reads->freshness->first, reads->freshness->second, *reads->connected);
        });
}

void HistoryView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitCaption();
}

bool HistoryView::eventFilter(QObject* watched, QEvent* event) {
    // The caption is chosen for the width the header really got.
    if (watched == header_ && event->type() == QEvent::Resize) fitCaption();
    return QWidget::eventFilter(watched, event);
}

void HistoryView::fitCaption() {
    // Resize events can arrive before the first board has created a picker.
    if (!picker_) return;
    // Two gaps of 8 are held back besides the picker. A header 700 wide with a picker of 200
    // leaves 484.
    const int room = header_->width() - picker_->sizeHint().width() - 8 - 8;
    const QFontMetrics metrics(caption_->font());
    QString text;
    // Ordered from long to short, and the first text that fits wins. If neither fits, the text
    // stays empty and the label is hidden, not cut off.
    for (const QString& candidate :
         {QStringLiteral("Top 8 phrases by rank · dashed lines mark listing changes"),
          QStringLiteral("Dashed lines: listing changes")}) {
        if (metrics.horizontalAdvance(candidate) <= room) {
            text = candidate;
            break;
        }
    }
    caption_->setText(text);
    caption_->setVisible(!text.isEmpty());
}

}  // namespace quillmere
