/*
 * Draws the indexing probe of the selected app and passes pill clicks on to OptimizeActions. The
 * model signals and the constructor lead to refresh(), which blanks the card when the app changed
 * and starts a read; its callback fills plan_ and readings_, and showRead() rebuilds chips,
 * controls line and grid from those members. shownApp_ joins the two halves: a result is dropped
 * when its app is no longer the one shown. gridTexts_ is filled alongside the grid's labels, so
 * grid() answers without walking widgets.
 */
#include "quillmere/optimize/ProbeCard.h"

#include <QGridLayout>
#include <QPointer>
#include <set>

#include "quillmere/model/Feedback.h"
#include "quillmere/model/Handover.h"
#include "quillmere/model/SelectionState.h"
#include "quillmere/model/ShownAppModel.h"
#include "quillmere/optimize/OptimizeActions.h"
#include "quillmere/optimize/OptimizeParts.h"
#include "quillmere/theme/FlowRow.h"
#include "stillbrook/facade/audits/AuditRecords.h"
#include "stillbrook/markets/Markets.h"

namespace quillmere {

using namespace OptimizeParts;

// A null pointer means that no reading exists for this pair of market and language, which differs
// from a reading that found nothing ("no"). A rank of 3 gives "#3"; a reading that reads but holds
// no rank gives "#0".
QString probeCell(const stillbrook::ProbeReading* reading) {
    if (!reading) return QStringLiteral("\u2014");
    if (!reading->reads) return QStringLiteral("no");
    return QStringLiteral("#") + QString::number(reading->rank.value_or(0));
}

ProbeCard::ProbeCard(ShownAppModel& shown, OptimizeModel& optimize, SelectionState& selection,
                     Feedback& feedback, Handover& handover, QWidget* parent)
    : GlassPanel(14, false, std::nullopt, parent),
      shown_(shown),
      optimize_(optimize),
      selection_(selection),
      feedback_(feedback),
      handover_(handover) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(label(QStringLiteral("Which listings each market searches"), 14, QFont::DemiBold,
                           Vedor::ink, this, 1));
    texts->addWidget(
        label(QStringLiteral("Plant one unique word in each language's keyword field, publish, then read "
                             "which markets rank it. Two control words that sit nowhere must return "
                             "nothing. Results replace the built-in map for this app."),
              11.5, QFont::Normal, Vedor::inkSoft, this));
    column->addLayout(texts);
    planPill_ =
        new Pill(QStringLiteral("Plan probe"), QStringLiteral("scope"), PillKind::quiet, std::nullopt, this);
    addPill_ = new Pill(QStringLiteral("Add words to the proposal"), QStringLiteral("plus"), PillKind::quiet,
                        std::nullopt, this);
    readPill_ = new Pill(QStringLiteral("Read results"), QStringLiteral("dot.radiowaves.left.and.right"),
                         PillKind::primary, std::nullopt, this);
    connect(planPill_, &QAbstractButton::clicked, this, &ProbeCard::plan);
    connect(addPill_, &QAbstractButton::clicked, this, &ProbeCard::addWords);
    connect(readPill_, &QAbstractButton::clicked, this, &ProbeCard::read);
    // The buttons follow the texts on a row of their own, and go onto
    // further lines where the page is too narrow for all three, as the
    // plan's words below do.
    auto* pills = new QWidget(this);
    // The pills were built as children of the card. They move under the row's own widget first,
    // because a layout places the children of the widget it is installed on.
    auto* pillFlow = new FlowRow(8, 8, pills);
    for (auto* pill : {planPill_, addPill_, readPill_}) {
        pill->setParent(pills);
        pillFlow->addWidget(pill);
    }
    column->addWidget(pills);
    planRow_ = new QWidget(this);
    // Neither this layout nor the chips' flow is kept in a member: showRead() gets both back
    // through layout() of their widgets.
    bare<QVBoxLayout>(planRow_, 6);
    chipsRow_ = new QWidget(planRow_);
    new FlowRow(6, 6, chipsRow_);
    planRow_->layout()->addWidget(chipsRow_);
    column->addWidget(planRow_);
    gridBox_ = new QWidget(this);
    auto* grid = new QGridLayout(gridBox_);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(14);
    grid->setVerticalSpacing(6);
    column->addWidget(gridBox_);
    connect(&shown_, &ShownAppModel::auditChanged, this, &ProbeCard::refresh);
    connect(&selection_, &SelectionState::selectionChanged, this, &ProbeCard::refresh);
    // A finished read changes the readings, not the audit.
    connect(&feedback_.status(), &StatusState::jobsChanged, this, &ProbeCard::refresh);
    // Must stay last: refresh() can run showRead() at once, which touches the pills, both rows and
    // the grid made above.
    refresh();
}

// For an unchanged app the old plan and readings stay on screen until the new read lands, so a
// reload does not flicker. A change of app, or to no app, empties the card first.
void ProbeCard::refresh() {
    auto app = selection_.currentApp();
    const std::optional<std::int64_t> appId = app ? std::optional<std::int64_t>(app->id) : std::nullopt;
    if (appId != shownApp_) {
        // Another app's plan is never shown for this one while it is read.
        shownApp_ = appId;
        plan_.reset();
        readings_.clear();
        loading_ = appId.has_value();
        // Draws the emptied state right away. When the app was deselected this is also the last
        // step, as the next line then returns without a read.
        showRead();
    }
    if (!appId) return;
    // The id is captured by value: selection_ may name another app by the time the read ends.
    reads_.start(this, handover_, feedback_, "The probe plan", OptimizeModel::probeRead(*appId),
                 [this, id = *appId](Attempt<Read>& read) {
                     // If app 7 is left for app 9 before its read is back, the result for 7 ends
                     // here, and loading_ stays true for the read of 9.
                     if (shownApp_ != id) return;
                     // Cleared on failure too, otherwise the plan pill would stay disabled. A
                     // failed read leaves the plan and readings held before untouched.
                     loading_ = false;
                     if (read) {
                         plan_ = read->plan;
                         readings_ = read->readings;
                     }
                     showRead();
                 });
}

// Rebuilds everything from plan_, readings_ and loading_, so it can run any number of times; each
// part removes its old widgets before adding new ones.
void ProbeCard::showRead() {
    // While the first read of an app is on its way nothing can be planned
    // over a plan not shown yet.
    planPill_->setEnabled(!loading_);
    planPill_->setToolTip(loading_ ? QStringLiteral("The probe plan is being read.") : QString());
    planPill_->setTitle(plan_ ? QStringLiteral("New plan") : QStringLiteral("Plan probe"));
    addPill_->setVisible(plan_.has_value());
    readPill_->setVisible(plan_.has_value());

    auto* chipsLayout = chipsRow_->layout();
    // takeAt() hands over the layout item but does not delete the label it holds, so both are
    // deleted here.
    while (auto* item = chipsLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The controls line sits directly in planRow_, beside the chips' row, and is found by name.
    // Deleting it also takes it out of the layout; on the first draw the lookup gives null and the
    // delete does nothing.
    delete planRow_->findChild<QLabel*>(QStringLiteral("controls"), Qt::FindDirectChildrenOnly);
    planRow_->setVisible(plan_.has_value());
    if (plan_) {
        for (const auto& [locale, word] : plan_->words) {  // the map keeps locales in ascending order
            auto* chip = label(qs(locale) + QStringLiteral("  ") + qs(word), 11.5, QFont::DemiBold,
                               Vedor::ink, chipsRow_, 1);
            chip->setElided(false);
            chip->setContentsMargins(9, 0, 9, 0);
            chip->setFixedHeight(24);
            chip->setCapsuleBorder(Vedor::hairlineStrong);
            // chips() collects the labels by this name.
            chip->setObjectName(QStringLiteral("chip"));
            chipsLayout->addWidget(chip);
        }
        QStringList controls;
        for (const auto& c : plan_->controls) controls << qs(c);
        auto* line = label(QStringLiteral("Controls: ") + controls.join(QStringLiteral(", ")), 11,
                           QFont::Normal, Vedor::inkFaint, planRow_, 1);
        line->setObjectName(QStringLiteral("controls"));
        planRow_->layout()->addWidget(line);
    }

    // The cast relies on the constructor having given gridBox_ a QGridLayout.
    auto* grid = static_cast<QGridLayout*>(gridBox_->layout());
    while (auto* item = grid->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Cleared ahead of the early return, so that grid() is empty when there are no readings.
    gridTexts_.clear();
    gridBox_->setVisible(!readings_.empty());
    if (readings_.empty()) return;
    // The sets drop repeats and sort. Readings for us/en-US, us/es-MX and de/en-US give the
    // columns en-US, es-MX and the rows de, us; the cell de/es-MX has no reading and shows the
    // dash.
    std::set<std::string> locales, markets;
    for (const auto& r : readings_) {
        locales.insert(r.locale);
        markets.insert(r.storefront);
    }
    // The empty first text stands for the corner, so that an index into the head row names the
    // same column in the rows below.
    QStringList head{QString()};
    auto* corner = new QWidget(gridBox_);
    corner->setFixedWidth(60);
    grid->addWidget(corner, 0, 0);
    int col = 1;
    for (const auto& locale : locales) {
        auto* h = label(qs(locale), 10.5, QFont::Medium, Vedor::inkSoft, gridBox_, 1);
        h->setFont(Fonts::system(10.5, QFont::Medium, Fonts::Design::monospaced));
        grid->addWidget(h, 0, col++);
        head << qs(locale);
    }
    gridTexts_.push_back(head);
    int row = 1;
    for (const auto& market : markets) {
        // A market that the lookup does not know still gets its row, with its code in capitals and
        // no flag.
        auto front = stillbrook::Markets::get(market);
        QString name = (front ? qs(front->flag()) : QString()) + QLatin1Char(' ') + qs(market).toUpper();
        QStringList texts{name};
        grid->addWidget(label(name, 11.5, QFont::DemiBold, Vedor::ink, gridBox_, 1), row, 0);
        col = 1;
        for (const auto& locale : locales) {
            // Takes the first reading that matches, so a later duplicate of the same pair is not
            // shown. The pointer aims into readings_, which is not changed while the grid is
            // built.
            const stillbrook::ProbeReading* found = nullptr;
            for (const auto& r : readings_)
                if (r.storefront == market && r.locale == locale) {
                    found = &r;
                    break;
                }
            QString text = probeCell(found);
            auto* cell = label(text, 11.5, QFont::DemiBold,
                               found && found->reads ? Vedor::ping : Vedor::inkFaint, gridBox_, 1);
            cell->setFont(Fonts::system(11.5, QFont::DemiBold, Fonts::Design::rounded));
            grid->addWidget(cell, row, col++);
            texts << text;
        }
        gridTexts_.push_back(texts);
        ++row;
    }
    // After the loop col is one past the last language, for two languages 3. That empty column
    // takes the spare width, which keeps the cells together at the left.
    grid->setColumnStretch(col, 1);
}

// isVisibleTo() asks whether a pill would show if the card did, so the titles are right even while
// the card itself is not on screen.
QStringList ProbeCard::pillTitles() const {
    QStringList out;
    for (auto* pill : {planPill_, addPill_, readPill_})
        if (pill->isVisibleTo(this)) out << pill->title();
    return out;
}

// The search is recursive, which it has to be: the chips are children of chipsRow_, not of
// planRow_ itself.
QStringList ProbeCard::chips() const {
    QStringList out;
    for (auto* chip : planRow_->findChildren<QLabel*>(QStringLiteral("chip"))) out << chip->text();
    return out;
}

QString ProbeCard::controls() const {
    auto* line = planRow_->findChild<QLabel*>(QStringLiteral("controls"));
    return line ? line->text() : QString();
}

std::vector<QStringList> ProbeCard::grid() const {
    return gridTexts_;
}

void ProbeCard::plan() {
    // A new plan changes no audit: the card reads it again itself.
    QPointer<ProbeCard> self(this);
    // The callback may come after the card is gone; the QPointer is null by then and the refresh
    // is skipped.
    OptimizeActions::planProbe(shown_, optimize_, selection_, [self] {
        if (self) self->refresh();
    });
}

void ProbeCard::addWords() {
    if (plan_) OptimizeActions::addProbeWords(optimize_, selection_, feedback_, *plan_);
}

// Takes no callback: the jobsChanged connection from the constructor brings the new readings in.
void ProbeCard::read() {
    OptimizeActions::readProbe(optimize_, selection_);
}

}  // namespace quillmere
