/*
 * Builds the panel on the selected board cell: its reading, rank history, demand instruments,
 * listing coverage, top apps and the fields and pills that change the keyword. Content is not
 * updated in place: a new cell, board or history calls refresh, which drops the old widgets and
 * lets build make new ones from the selected row. What must outlast that, such as half-typed
 * phrases and the instrument readings, is held in members. Slow reads and edits run through
 * workers; their answers refresh the panel or ask the selection to reload.
 */
#include "quillmere/inspector/KeywordDetails.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QStringList>
#include <QVBoxLayout>

#include "quillmere/boardrules/BoardLogic.h"
#include "quillmere/inspector/RankSparkline.h"
#include "quillmere/model/Background.h"
#include "quillmere/model/BoardModel.h"
#include "quillmere/model/ChecksModel.h"
#include "quillmere/model/Feedback.h"
#include "quillmere/model/Handover.h"
#include "quillmere/model/SelectionState.h"
#include "quillmere/model/ShownAppModel.h"
#include "quillmere/model/WorkPool.h"
#include "quillmere/model/Worker.h"
#include "quillmere/parts/AppIcon.h"
#include "quillmere/parts/PlainText.h"
#include "quillmere/theme/ControlsAccessible.h"
#include "quillmere/theme/Fields.h"
#include "quillmere/theme/Icons.h"
#include "quillmere/theme/KeyFocus.h"
#include "quillmere/theme/Labels.h"
#include "quillmere/theme/Panels.h"
#include "quillmere/theme/Text.h"
#include "stillbrook/board/Board.h"
#include "stillbrook/log/Log.h"
#include "stillbrook/map/MapTexts.h"
#include "stillbrook/markets/Markets.h"
#include "stillbrook/model/Error.h"
#include "stillbrook/model/PlainError.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/scoring/Scoring.h"
#include "stillbrook/searchads/AppleAds.h"
#include "stillbrook/searchads/AppleAdsWeb.h"

namespace quillmere {

namespace {

namespace MT = stillbrook::MapTexts;
using stillbrook::DemandSource;

// The small dot before an instrument's name: the accent when it gave the demand.
class Dot : public QWidget {
public:
    Dot(bool active, QWidget* parent) : QWidget(parent), active_(active) { setFixedSize(6, 6); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // The colour is fetched at each paint and not kept from the constructor.
        p.setBrush(active_ ? Vedor::ping.now() : Vedor::hairlineStrong.now());
        p.drawEllipse(QRectF(rect()));
    }

private:
    bool active_;
};

}  // namespace

// The button draws a cross and has no text, so the accessible name is what tells a screen reader
// its purpose.
PanelCloseButton::PanelCloseButton(const QString& accessibleName, QWidget* parent) : PressButton(parent) {
    setFixedSize(26, 26);
    setAccessibleName(accessibleName);
}

void PanelCloseButton::paintLabel(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Vedor::glassHigh.now());
    p.drawEllipse(QRectF(rect()));
    // The cross gets the middle 10 by 10 pixels: 26 less 8 on either side.
    Icons::paint(p, QStringLiteral("xmark"), QRectF(rect()).adjusted(8, 8, -8, -8), Vedor::ink.now());
}

InspectorPanel::InspectorPanel(ShownAppModel& shown, BoardModel& board, SelectionState& selection,
                               Feedback& feedback, Handover& handover, QWidget* parent)
    : QWidget(parent),
      shown_(shown),
      board_(board),
      selection_(selection),
      feedback_(feedback),
      handover_(handover) {
    // Strong focus accepts both Tab and a click. keyPressEvent depends on it to see Escape when no
    // child has the keys.
    setFocusPolicy(Qt::StrongFocus);
    // A Tab stop of its own (Escape closes it there): it shows when it has the keys.
    FocusRing::attach(this);
    setAccessibleKind(this, AccessibleKind::panel);
    setAccessibleName(QStringLiteral("Keyword details"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = clearScrollArea(this);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // refresh and build cast this pointer back to QScrollArea unchecked, so nothing else may be
    // stored in it.
    scroll_ = scroll;
    outer->addWidget(scroll);
    connect(&shown_, &ShownAppModel::selectedCellChanged, this, &InspectorPanel::refresh);
    connect(&shown_, &ShownAppModel::boardChanged, this, &InspectorPanel::refresh);
    connect(&shown_, &ShownAppModel::historyChanged, this, &InspectorPanel::refresh);
    // The signals tell only of later changes; a cell that is already selected needs this first
    // call.
    refresh();
}

QString InspectorPanel::title() const {
    return title_;
}

// The texts are gathered while the widgets are built, one entry per shown text or group, so a
// builder that adds a label must add its text as well. Without a shown row the result is empty.
QString InspectorPanel::facts() const {
    return facts_.join('\n');
}

// Looks the pill up by its present title, and some titles change: "Formulas" becomes "Hide
// formulas", "Hide" becomes "Show". The pointer is good only until the next refresh, which
// replaces the pills.
Pill* InspectorPanel::action(const QString& title) const {
    for (auto* pill : findChildren<Pill*>())
        if (pill->title() == title) return pill;
    return nullptr;
}

// Setting the value it already has returns early and spares a rebuild. The formulas are part of
// the built content, so a real change needs one.
void InspectorPanel::setShowFormulas(bool show) {
    if (show == showFormulas_) return;
    showFormulas_ = show;
    refresh();
}

// The pointer leads into the board held by the model and must not be kept once that board is
// replaced. It is null without a selected cell, without a board, and when the board no longer has
// the keyword's row.
const stillbrook::BoardRow* InspectorPanel::selectedRow() const {
    auto ref = shown_.selectedCell();
    const auto& board = shown_.board();
    if (!ref || !board) return nullptr;
    for (const auto& each : board->rows)
        if (each.keyword.id == ref->keywordId) return &each;
    return nullptr;
}

// Clears the texts and the old widgets before it looks for a row, so a deselected cell leaves an
// empty panel and no remains of the last one.
void InspectorPanel::refresh() {
    auto* scroll = static_cast<QScrollArea*>(scroll_);
    title_.clear();
    facts_.clear();
    sparkLabel_.clear();
    // Both fields belong to the content dropped below, so the pointers are reset before they could
    // dangle.
    labelField_ = phraseField_ = nullptr;
    if (content_) {
        // Taking the widget out ends the scroll area's ownership and its place among the panel's
        // children, so action() can't find pills of the old content.
        scroll->takeWidget();
        content_->hide();
        // Deleted later and not at once: refresh can run inside the click of a button in this very
        // content, such as the close button, and that button must exist until its handler returns.
        content_->deleteLater();
        content_ = nullptr;
    }
    const stillbrook::BoardRow* row = selectedRow();
    if (!row) return;
    auto ref = *shown_.selectedCell();
    // The row may have no cell for this storefront. The pointer is then null, and the builders
    // that take it test for that.
    auto found = row->cells.find(ref.storefront);
    const stillbrook::BoardCell* cell = found == row->cells.end() ? nullptr : &found->second;
    // A shared keyword in a market with its own phrase list is not tracked
    // there, whatever reading is stored.
    const stillbrook::CheckRecord* reading = cell && cell->check ? &*cell->check : nullptr;
    // The test goes by the opening words of the reason, so a change to that wording must be made
    // here too. A cell with a phrase of its own keeps its reading.
    if (cell && !cell->phrase && cell->emptyReason && cell->emptyReason->starts_with("Not tracked in"))
        reading = nullptr;
    build(*row, cell, reading);
}

// Adds one line of text to the column and to facts_. The label is a ThemedLabel returned as its
// base class, which is why callers cast it back to set another colour.
QLabel* InspectorPanel::line(QVBoxLayout* column, const QString& text, double size, int weight, bool wrap) {
    auto* label = themedLabel(text, size, QFont::Weight(weight), Vedor::ink, content_);
    // Plain text keeps Qt from reading a phrase such as "<b>" as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wrap);
    column->addWidget(label);
    facts_ << text;
    return label;
}

// Makes the whole content for one cell. It needs a selected cell, which refresh has ensured by
// finding its row; cell and reading may be null.
void InspectorPanel::build(const stillbrook::BoardRow& row, const stillbrook::BoardCell* cell,
                           const stillbrook::CheckRecord* reading) {
    auto ref = *shown_.selectedCell();
    // Must be set before anything below, because line and the other builders use content_ as the
    // parent of their labels.
    content_ = new QWidget;
    content_->setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(16);

    // Header: the phrase, the market, the English label when it differs, the verdict.
    const std::string phrase = cell && cell->phrase ? *cell->phrase : row.keyword.label;
    // The market's own phrase wins over the English label: with "Notizen" for the label "notes"
    // the title is "Notizen" and "notes" goes beside the market chip. The Copy pill uses this same
    // title.
    title_ = qs(phrase);
    setAccessibleName(QStringLiteral("Keyword details: ") + title_ + QStringLiteral(", ") +
                      qs(ref.storefront).toUpper());
    auto* header = new QHBoxLayout;
    auto* names = new QVBoxLayout;
    names->setSpacing(5);
    auto* titleLabel = themedLabel(title_, 18, QFont::Bold, Vedor::ink, content_);
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setMaxLines(3);
    titleLabel->setMaximumWidth(280);
    titleLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    names->addWidget(titleLabel);
    auto* chips = new QHBoxLayout;
    chips->setSpacing(6);
    chips->addWidget(new MarketChip(qs(ref.storefront), true, content_));
    if (cell && cell->phrase && *cell->phrase != row.keyword.label) {
        auto* english = themedLabel(qs(row.keyword.label), 11, QFont::Normal, Vedor::inkFaint, content_);
        english->setTextFormat(Qt::PlainText);
        english->setElided(true);
        chips->addWidget(english);
    }
    chips->addWidget(new VerdictTag(cell && cell->check ? cell->check->verdict : std::nullopt, content_));
    chips->addStretch(1);
    names->addLayout(chips);
    header->addLayout(names, 1);
    auto* close = new PanelCloseButton(QStringLiteral("Close details"), content_);
    // Closing only deselects the cell in the model. The model's signal then brings refresh, which
    // empties the panel.
    connect(close, &QAbstractButton::clicked, this, [this] { shown_.setSelectedCell(std::nullopt); });
    header->addWidget(close, 0, Qt::AlignTop);
    column->addLayout(header);

    if (reading) {
        addReading(column, row, cell, *reading);
    } else {
        // Without a reading, one sentence takes the place of the metrics, history, instruments,
        // coverage and top apps.
        auto* empty = line(column, qs(MT::emptyText(cell, ref.storefront, selection_.store() == "play")),
                           12.5, QFont::Normal);
        static_cast<ThemedLabel*>(empty)->setColour(Vedor::inkSoft);
    }
    // The editor and the pills come with or without a reading, so a cell that was never checked
    // can still be renamed, given a phrase or checked.
    addEditor(column, row, cell);
    addActions(column, row);
    column->addStretch(1);
    auto* scroll = static_cast<QScrollArea*>(scroll_);
    // Handed over only when its layout is filled, since QScrollArea sizes the widget by that
    // layout. It owns the widget from here until refresh takes it out.
    scroll->setWidget(content_);
    // A widget put into a scroll area that is already visible stays hidden until it is shown
    // explicitly.
    content_->show();
}

// Adds all that depends on a stored check, from the verdict's reason down to the top apps. The
// cell may be null while the reading is not.
void InspectorPanel::addReading(QVBoxLayout* column, const stillbrook::BoardRow& row,
                                const stillbrook::BoardCell* cell, const stillbrook::CheckRecord& r) {
    auto ref = *shown_.selectedCell();
    // A check without a reason still adds its label and an empty entry in facts_.
    auto* reason = line(column, qs(r.reason.value_or("")), 12.5, QFont::Normal);
    static_cast<ThemedLabel*>(reason)->setColour(Vedor::ink);

    // Metrics: rank, demand, difficulty.
    auto* metrics = new QHBoxLayout;
    metrics->setSpacing(0);
    struct Metric {
        QString title, value, under;
        DynColor colour;
    };
    // The words under the rank depend on the first case that fits: no rank gives the explanation
    // for that, a missing cell the text for no known change, a newly entered cell the "new" line,
    // and the rest the change since the last check. The null test has to stay ahead of the two
    // cases that read the cell.
    QString rankUnder;
    if (!r.rank)
        rankUnder = qs(RankWords::detail(r, selection_.store() == "play"));
    else if (!cell)
        rankUnder = qs(MT::deltaText(std::nullopt));
    else if (cell->entered)
        rankUnder = QStringLiteral("new: not ranked at the last check");
    else
        rankUnder = qs(MT::deltaText(cell->delta));
    // Empty for a rank without a medal colour, which then falls back to plain ink.
    auto medal = Vedor::medalText(r.rank);
    // Missing values get a sign and not a zero: a rank of 4 without demand or difficulty reads
    // "#4", "?" and "—".
    std::vector<Metric> shown{
        {QStringLiteral("Rank"), r.rank ? QStringLiteral("#%1").arg(*r.rank) : QStringLiteral("—"), rankUnder,
         medal ? *medal : Vedor::ink},
        {QStringLiteral("Demand"), r.demand ? QString::number(*r.demand) : QStringLiteral("?"),
         qs(MT::demandSourceLine(r.demandSource)), r.demand ? Vedor::ink : Vedor::inkFaint},
        {QStringLiteral("Difficulty"), r.difficulty ? QString::number(*r.difficulty) : QStringLiteral("—"),
         QStringLiteral("of 100"), Vedor::ink}};
    for (const auto& m : shown) {
        auto* box = new QWidget(content_);
        auto* stack = new QVBoxLayout(box);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(3);
        // Only the visible title is in capitals; the accessible name and facts_ keep it as
        // written, as in "Rank #4, " and the words under it.
        auto* t = themedLabel(m.title.toUpper(), 9.5, QFont::DemiBold, Vedor::inkFaint, box);
        auto* v = themedLabel(m.value, 26, QFont::Bold, m.colour, box);
        v->setTextFormat(Qt::PlainText);
        v->setFont(Fonts::system(26, QFont::Bold, Fonts::Design::rounded));
        auto* u = themedLabel(m.under, 10, QFont::Normal, Vedor::inkFaint, box);
        u->setMaxLines(2);
        u->setTextFormat(Qt::PlainText);
        stack->addWidget(t);
        stack->addWidget(v);
        stack->addWidget(u);
        box->setAccessibleName(m.title + QStringLiteral(" ") + m.value + QStringLiteral(", ") + m.under);
        // Equal stretch factors let the three boxes share the width, whatever the length of their
        // texts.
        metrics->addWidget(box, 1);
        facts_ << m.title + QStringLiteral(" ") + m.value + QStringLiteral(", ") + m.under;
    }
    column->addLayout(metrics);
    if (r.note && !r.note->empty()) {
        auto* note = line(column, qs(*r.note), 10.5, QFont::Normal);
        static_cast<ThemedLabel*>(note)->setColour(Vedor::inkSoft);
    }

    // Rank history of this cell, oldest first.
    std::vector<stillbrook::CheckRecord> series;
    // The model's history covers other keywords and markets too, so both parts of the cell's
    // identity are compared.
    for (const auto& each : shown_.history())
        if (each.keywordId == ref.keywordId && each.storefront == ref.storefront) series.push_back(each);
    // A stable sort, so several checks of one day keep the order the history gave them.
    std::stable_sort(
        series.begin(), series.end(),
        [](const stillbrook::CheckRecord& a, const stillbrook::CheckRecord& b) { return a.day < b.day; });
    // Made after the sort, from the same series as the drawing. It puts the curve into words for
    // the accessible name and facts_.
    sparkLabel_ = qs(MT::sparkLabel(series));
    auto* spark = new RankSparkline(series, shown_.changes(), content_);
    spark->setAccessibleName(sparkLabel_);
    column->addWidget(spark);
    facts_ << sparkLabel_;

    addInstruments(column, cell, r);
    addCoverage(column, cell);
    addTopApps(column, r);
    (void)row;
}

// Lists each source of demand with its value and marks the one that gave the demand. Two of the
// inputs come from a worker: the first build starts the read and shows the rows without them, the
// answer is kept in instruments_ and calls refresh, and the second build finds it under the same
// key.
void InspectorPanel::addInstruments(QVBoxLayout* column, const stillbrook::BoardCell* cell,
                                    const stillbrook::CheckRecord& r) {
    auto* section = new QVBoxLayout;
    section->setSpacing(8);
    auto* heading = new QHBoxLayout;
    heading->addWidget(new SectionLabel(QStringLiteral("Demand instruments"), content_));
    heading->addStretch(1);
    auto* toggle = new Pill(showFormulas_ ? QStringLiteral("Hide formulas") : QStringLiteral("Formulas"),
                            std::nullopt, PillKind::ghost, std::nullopt, content_);
    connect(toggle, &QAbstractButton::clicked, this, [this] { setShowFormulas(!showFormulas_); });
    heading->addWidget(toggle);
    section->addLayout(heading);

    // The chart floor and the Search Ads sign-in are read on a worker; until
    // they are back the rows read as without a floor and signed out, and the
    // panel is built again with them.
    std::optional<int> floor;
    stillbrook::AppleAdsWebStatus web;
    if (const auto& board = shown_.board()) {
        const std::string genre = stillbrook::AppleAds::genre(board->app.category);
        // Names what the read depends on: "notes" in "us" gives "notes|us|" followed by the genre.
        // A different term, market or genre makes the kept answer unusable and starts a new read.
        const std::string key = r.term + "|" + r.storefront + "|" + genre;
        if (instruments_ && instruments_->key == key) {
            floor = instruments_->floor;
            web = instruments_->web;
        } else if (readingInstruments_ != key) {
            // Noted before the work starts, so rebuilds that happen while it runs do not start the
            // same read again.
            readingInstruments_ = key;
            runAndPost(
                workPool(), this,
                [core = handover_.sharedWrenlow(), key,
                 floor = ChecksModel::chartFloor(r.term, r.storefront, genre),
                 web = ChecksModel::searchAdsWebStatus()] {
                    // Starts with no floor and a default sign-in state. The two reads have a try
                    // block each, so the failure of one does not cost the other, and the result is
                    // returned in any case.
                    Instruments read{key, std::nullopt, {}};
                    try {
                        read.floor = floor(*core);
                    } catch (const std::exception& e) {
                        // The row reads as without a chart floor.
                        stillbrook::Log::warn("inspector: the chart floor not read: " +
                                              stillbrook::PlainError::describe(e));
                    }
                    try {
                        read.web = web(*core);
                    } catch (const std::exception& e) {
                        // The rows read as signed out of Search Ads.
                        stillbrook::Log::warn("inspector: the Search Ads sign-in not read: " +
                                              stillbrook::PlainError::describe(e));
                    }
                    return read;
                },
                [this](Instruments read) {
                    // Another cell may have been chosen meanwhile and have its own read under way.
                    // Its mark must stay, so only the mark of this key is cleared.
                    if (readingInstruments_ == read.key) readingInstruments_.clear();
                    // An answer for a cell that was left is stored as well, but its key does not
                    // match and the rows ignore it.
                    instruments_ = std::move(read);
                    refresh();
                },
                [this, key](std::exception_ptr error) {
                    // The mark is cleared so that a later rebuild can try again. There is no
                    // refresh here, as it would start the same read at once and go round for as
                    // long as it fails.
                    if (readingInstruments_ == key) readingInstruments_.clear();
                    stillbrook::Log::warn("inspector: the demand instruments not read: " +
                                          stillbrook::PlainError::describe(error));
                });
        }
    }
    struct Row {
        QString name, value;
        bool active;
        std::string_view formula;
    };
    const DemandSource s = r.demandSource;
    // A demand source marks at most one row; the weekly chart row stands for two of them, appleAds
    // and appleChartCap. With a source not named here no row is marked.
    std::vector<Row> rows{
        {QStringLiteral("Apple Ads (account)"), qs(MT::accountText(cell, web.signedIn, web.expired)),
         s == DemandSource::appleAdsAccount, stillbrook::Scoring::appleAdsAccountFormula},
        {QStringLiteral("Apple Ads weekly chart"), qs(MT::chartText(cell, floor)),
         s == DemandSource::appleAds || s == DemandSource::appleChartCap,
         stillbrook::Scoring::appleAdsFormula},
        {QStringLiteral("Astro (calibrated −3)"), qs(MT::astroText(cell)), s == DemandSource::astro,
         stillbrook::Scoring::astroFormula},
        {QStringLiteral("App Store autocomplete"), qs(MT::autocompleteText(r)),
         s == DemandSource::autocomplete, stillbrook::Scoring::autocompleteFormula},
        {QStringLiteral("Ratings proxy"),
         r.ratingsProxy ? QString::number(*r.ratingsProxy) : QStringLiteral("—"), s == DemandSource::ratings,
         stillbrook::Scoring::ratingsProxyFormula}};
    for (const auto& each : rows) {
        auto* rowBox = new QHBoxLayout;
        rowBox->setSpacing(6);
        rowBox->addWidget(new Dot(each.active, content_), 0, Qt::AlignVCenter);
        auto* name =
            themedLabel(each.name, 12, each.active ? QFont::DemiBold : QFont::Normal, Vedor::ink, content_);
        rowBox->addWidget(name);
        rowBox->addStretch(1);
        auto* value = themedLabel(each.value, 12, QFont::DemiBold, each.active ? Vedor::ping : Vedor::inkSoft,
                                  content_);
        value->setTextFormat(Qt::PlainText);
        rowBox->addWidget(value);
        section->addLayout(rowBox);
        facts_ << each.name + QStringLiteral(": ") + each.value;
        // Adds a smaller line under the row's name, and to facts_ like the row itself.
        auto indented = [&](const QString& text) {
            auto* l = themedLabel(text, 10.5, QFont::Normal, Vedor::inkFaint, content_);
            l->setTextFormat(Qt::PlainText);
            l->setWordWrap(true);
            // The 12 pixels are the dot's 6 plus the row's spacing of 6, so the line begins right
            // under the name.
            l->setContentsMargins(12, 0, 0, 0);
            section->addWidget(l);
            facts_ << text;
        };
        if (showFormulas_) indented(qs(std::string(each.formula)));
        // The row is recognised by its shown name, so a new name in the list above must be
        // repeated here or the note disappears.
        if (each.name == QStringLiteral("App Store autocomplete") && r.autocompleteNote)
            indented(qs(*r.autocompleteNote));
    }
    // Difficulty and strength have no row among the instruments, so their formulas follow after
    // the last one.
    if (showFormulas_) {
        for (auto formula : {stillbrook::Scoring::difficultyFormula, stillbrook::Scoring::strengthFormula}) {
            auto* l = themedLabel(qs(std::string(formula)), 10.5, QFont::Normal, Vedor::inkSoft, content_);
            l->setWordWrap(true);
            section->addWidget(l);
            facts_ << qs(std::string(formula));
        }
    }
    column->addLayout(section);
}

// Says whether one listing holds the whole phrase and, when known, which listings the market
// reads.
void InspectorPanel::addCoverage(QVBoxLayout* column, const stillbrook::BoardCell* cell) {
    auto ref = *shown_.selectedCell();
    auto* section = new QVBoxLayout;
    section->setSpacing(6);
    section->addWidget(new SectionLabel(QStringLiteral("Listing coverage"), content_));
    // wholeIn holds the locale of the listing that has the phrase whole. A missing cell counts as
    // not whole.
    QString text = cell && cell->wholeIn
                       ? QStringLiteral("Indexed whole in your ") +
                             qs(stillbrook::Locales::languageName(*cell->wholeIn)) +
                             QStringLiteral(" listing.")
                       : QStringLiteral(
                             "Not whole in any listing this market reads. Apple does not join words across "
                             "languages.");
    auto* l =
        themedLabel(text, 12, QFont::Normal, cell && cell->wholeIn ? Vedor::push : Vedor::amber, content_);
    l->setWordWrap(true);
    section->addWidget(l);
    facts_ << text;
    // This second sentence is left out when there is no board or nothing to say for the market.
    if (shown_.board())
        if (auto reads = MT::marketReads(*shown_.board(), ref.storefront)) {
            auto* r = themedLabel(qs(*reads), 11, QFont::Normal, Vedor::inkSoft, content_);
            r->setWordWrap(true);
            section->addWidget(r);
            facts_ << qs(*reads);
        }
    column->addLayout(section);
}

void InspectorPanel::addTopApps(QVBoxLayout* column, const stillbrook::CheckRecord& r) {
    const bool play = selection_.store() == "play";
    // Empty without a board or for an app without a store id; no row is highlighted then.
    std::optional<std::string> ours = shown_.board() ? shown_.board()->app.storeId : std::nullopt;
    auto* section = new QVBoxLayout;
    section->setSpacing(6);
    // A storefront the market table does not know is shown by its code, so the heading has an
    // ending either way.
    QString heading = QStringLiteral("Top 10") + (play ? QStringLiteral(" on Google Play") : QString()) +
                      QStringLiteral(" in ") +
                      qs(stillbrook::Markets::get(r.storefront) ? stillbrook::Markets::get(r.storefront)->name
                                                                : r.storefront);
    section->addWidget(new SectionLabel(heading, content_));
    facts_ << heading;
    // Shows at most ten apps and fewer if the check stored fewer. With none, only the heading is
    // left.
    for (std::size_t i = 0; i < r.topApps.size() && i < 10; ++i) {
        const auto& app = r.topApps[i];
        auto* rowBox = new QHBoxLayout;
        rowBox->setSpacing(9);
        // The index counts from 0 and ranks from 1, so the first row asks for the medal of rank 1.
        auto medal = Vedor::medalText(int(i) + 1);
        auto* position =
            themedLabel(QString::number(i + 1), 11, QFont::Bold, medal ? *medal : Vedor::inkFaint, content_);
        // A fixed width with right alignment keeps "1" and "10" flush and the icons in one column.
        position->setFixedWidth(18);
        position->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        rowBox->addWidget(position);
        rowBox->addWidget(new AppIcon(app.iconURL, qs(app.name), 22, content_));
        auto* names = new QVBoxLayout;
        names->setSpacing(1);
        // Compared by store id, since names are not unique. The test of ours comes first because
        // it may be empty.
        const bool mine = ours && app.id == *ours;
        auto* name = themedLabel(qs(app.name), 12, mine ? QFont::Bold : QFont::Normal,
                                 mine ? Vedor::ping : Vedor::ink, content_);
        name->setTextFormat(Qt::PlainText);
        name->setElided(true);
        // The label may be cut short, so the tip gives the full name. On Google Play it gives the
        // app's id instead, with the installs when they are known.
        QString tip = qs(app.name);
        if (play)
            tip = qs(app.id) + (app.installs
                                    ? QStringLiteral(" · ") + qs(*app.installs) + QStringLiteral(" installs")
                                    : QString());
        name->setToolTip(tip);
        names->addWidget(name);
        if (play && app.developer && !app.developer->empty()) {
            auto* dev = themedLabel(qs(*app.developer), 10, QFont::Normal, Vedor::inkFaint, content_);
            dev->setTextFormat(Qt::PlainText);
            dev->setElided(true);
            names->addWidget(dev);
        }
        rowBox->addLayout(names, 1);
        // A count below 1 is shown as a dash and not as "0".
        QString ratings = app.ratingCount < 1 ? QStringLiteral("—")
                                              : qs(stillbrook::TextTools::compactCount(app.ratingCount));
        rowBox->addWidget(themedLabel(ratings, 11, QFont::DemiBold, Vedor::inkSoft, content_));
        section->addLayout(rowBox);
        facts_ << QString::number(i + 1) + QStringLiteral(" ") + qs(app.name) + QStringLiteral(" ") + ratings;
    }
    column->addLayout(section);
}

void InspectorPanel::addEditor(QVBoxLayout* column, const stillbrook::BoardRow& row,
                               const stillbrook::BoardCell* cell) {
    auto ref = *shown_.selectedCell();
    auto* section = new QVBoxLayout;
    section->setSpacing(6);
    section->addWidget(new SectionLabel(QStringLiteral("English phrase"), content_));
    auto* renameRow = new QHBoxLayout;
    renameRow->setSpacing(6);
    labelField_ = new VedorField(qs(row.keyword.label), false, std::nullopt, content_);
    // Puts back what was typed before the rebuild. A board or history change can come in the
    // middle of typing, and without labelEdit_ the new field would lose that text. The phrase
    // field below works the same way with phraseEdit_.
    labelField_->setText(labelEdit_);
    // The name goes to the focus proxy, the inner widget that gets the keys and is therefore the
    // one a screen reader reports.
    labelField_->focusProxy()->setAccessibleName(QStringLiteral("English phrase"));
    connect(labelField_, &VedorField::textEdited, this, [this](const QString& t) { labelEdit_ = t; });
    renameRow->addWidget(labelField_, 1);
    auto* renamePill =
        new Pill(QStringLiteral("Rename"), std::nullopt, PillKind::quiet, std::nullopt, content_);
    connect(renamePill, &QAbstractButton::clicked, this, &InspectorPanel::rename);
    renameRow->addWidget(renamePill);
    section->addLayout(renameRow);

    section->addWidget(
        new SectionLabel(QStringLiteral("Phrase in ") + qs(ref.storefront).toUpper(), content_));
    auto* saveRow = new QHBoxLayout;
    saveRow->setSpacing(6);
    phraseField_ = new VedorField(qs(cell && cell->phrase ? *cell->phrase : row.keyword.label), false,
                                  std::nullopt, content_);
    phraseField_->setText(phraseEdit_);
    phraseField_->focusProxy()->setAccessibleName(QStringLiteral("Phrase in ") +
                                                  qs(ref.storefront).toUpper());
    connect(phraseField_, &VedorField::textEdited, this, [this](const QString& t) { phraseEdit_ = t; });
    saveRow->addWidget(phraseField_, 1);
    auto* savePill = new Pill(QStringLiteral("Save"), std::nullopt, PillKind::quiet, std::nullopt, content_);
    connect(savePill, &QAbstractButton::clicked, this, &InspectorPanel::save);
    saveRow->addWidget(savePill);
    section->addLayout(saveRow);
    column->addLayout(section);
}

void InspectorPanel::addActions(QVBoxLayout* column, const stillbrook::BoardRow& row) {
    auto ref = *shown_.selectedCell();
    // Two centred rows of two: four pills with their symbols are wider than
    // the panel.
    auto* rows = new QVBoxLayout;
    rows->setSpacing(8);
    QHBoxLayout* actions = nullptr;
    int placed = 0;
    // Every second call opens a new row: Check (0) and Copy (2) do, Localize (1) and the fourth
    // pill (3) join the row that is open. Opening a row first closes the one before with a
    // stretch, which together with the leading stretch centres it.
    auto add = [&](const QString& title, const QString& icon) {
        if (placed++ % 2 == 0) {
            if (actions) actions->addStretch(1);
            actions = new QHBoxLayout;
            actions->setSpacing(8);
            actions->addStretch(1);
            rows->addLayout(actions);
        }
        auto* pill = new Pill(title, icon, PillKind::quiet, std::nullopt, content_);
        actions->addWidget(pill);
        return pill;
    };
    // The handlers below run long after this call, when the row may be gone with its board, so
    // they capture the id and not the row.
    const std::int64_t keywordId = row.keyword.id;
    connect(add(QStringLiteral("Check"), QStringLiteral("dot.radiowaves.left.and.right")),
            &QAbstractButton::clicked, this,
            [this, keywordId, ref] { board_.checkCell(keywordId, ref.storefront); });
    connect(add(QStringLiteral("Localize"), QStringLiteral("globe")), &QAbstractButton::clicked, this,
            [this, keywordId] { board_.localize(keywordId); });
    auto* copy = add(QStringLiteral("Copy"), QStringLiteral("doc.on.doc"));
    copy->setToolTip(QStringLiteral("Copy the phrase (Ctrl+C on the board)"));
    // Reads title_ at the click, so the copied phrase is the one in the panel's heading.
    connect(copy, &QAbstractButton::clicked, this, [this] {
        QApplication::clipboard()->clear();
        QApplication::clipboard()->setText(title_);
        feedback_.flash("Copied \u201C" + title_.toStdString() + "\u201D");
    });
    // Captured as it was at the build: the pill asks for the opposite of the state its own title
    // was chosen from.
    const bool hidden = row.keyword.hidden;
    connect(add(hidden ? QStringLiteral("Show") : QStringLiteral("Hide"),
                hidden ? QStringLiteral("eye") : QStringLiteral("eye.slash")),
            &QAbstractButton::clicked, this,
            [this, keywordId, hidden] { board_.setKeywordHidden(keywordId, !hidden); });
    // The last row has no successor to close it, so its stretch is added here.
    actions->addStretch(1);
    column->addLayout(rows);
}

// Renames the keyword's English label for all markets, on a worker. The row is looked up afresh,
// because the board may have changed since the panel was built.
void InspectorPanel::rename() {
    const stillbrook::BoardRow* row = selectedRow();
    if (!row) return;
    // The core's own rule for a phrase: blank or invisible text renames nothing.
    const auto phrase = stillbrook::TextTools::phrase(labelEdit_.toStdString());
    if (!phrase) return;
    const std::string wanted = *phrase;
    const std::int64_t keywordId = row->keyword.id;
    // A keyword without an app id of its own falls back to the board's app. The board is there,
    // since selectedRow found the row in it.
    const std::int64_t appId = row->keyword.appId ? row->keyword.appId : shown_.board()->app.id;
    // The raw text is kept beside the cleaned one: wanted goes into the message, typed is compared
    // with the field when the answer comes.
    const QString typed = labelEdit_;
    handover_.inBackground(BoardModel::renameKeyword(appId, keywordId, typed.toStdString()),
                           // The model outlives this answer; the panel may have been rebuilt.
                           [panel = QPointer<InspectorPanel>(this), &feedback = feedback_,
                            &selection = selection_, wanted, typed](Outcome<bool>& outcome) {
                               // Index 0 holds the exception. The typed label then stays in the
                               // field for another try.
                               if (outcome.index() == 0) {
                                   feedback.flash(stillbrook::PlainError::describe(std::get<0>(outcome)));
                               } else {
                                   // A label typed meanwhile stays in the field.
                                   if (panel && panel->labelEdit_ == typed) panel->labelEdit_.clear();
                                   feedback.flash("Renamed to \u201C" + wanted + "\u201D");
                               }
                               // Runs after an error as well, so the board shows what is really
                               // stored.
                               selection.reloadCurrent();
                           });
}

// Stores the phrase for the selected market only. Unlike rename it does not stop at blank text,
// but passes it on as an empty phrase and leaves the decision to setLocalPhrase.
void InspectorPanel::save() {
    const stillbrook::BoardRow* row = selectedRow();
    if (!row) return;
    auto ref = *shown_.selectedCell();
    // The core's rule for a phrase: one with nothing to see in it is none.
    const std::string typed = stillbrook::TextTools::phrase(phraseEdit_.toStdString()).value_or("");
    const std::string name = stillbrook::Markets::name(ref.storefront);
    // The text as typed, kept to recognise later whether the field still holds what was sent.
    const QString field = phraseEdit_;
    // What was said, and whether anything changed.
    using Said = std::pair<std::string, bool>;
    handover_.inBackground(BoardModel::setLocalPhrase(row->keyword.id, row->keyword.label, ref.storefront,
                                                      typed, name, field.toStdString()),
                           [panel = QPointer<InspectorPanel>(this), &feedback = feedback_,
                            &selection = selection_, field](Outcome<Said>& outcome) {
                               // After an error the field keeps its text, while the board is
                               // reloaded to show the stored state.
                               if (outcome.index() == 0) {
                                   feedback.flash(stillbrook::PlainError::describe(std::get<0>(outcome)));
                                   selection.reloadCurrent();
                                   return;
                               }
                               const auto& [said, changed] = std::get<1>(outcome);
                               feedback.flash(said);
                               // When nothing was changed the message is enough: the typed text
                               // stays and no reload is needed.
                               if (!changed) return;
                               // A phrase typed meanwhile stays in the field.
                               if (panel && panel->phraseEdit_ == field) panel->phraseEdit_.clear();
                               selection.reloadCurrent();
                           });
}

// Takes Escape only without modifiers and only while a cell is selected. Everything else goes to
// the base class, so the key can still serve a parent.
void InspectorPanel::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && shown_.selectedCell()) {
        shown_.setSelectedCell(std::nullopt);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Draws just the glass behind the content, one pixel inside the edges. The texts are child widgets
// on top, and content_ is translucent so that the glass shows through.
void InspectorPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintGlass(p, QRectF(rect()).adjusted(1, 1, -1, -1), 16, true, std::nullopt);
}

}  // namespace quillmere
