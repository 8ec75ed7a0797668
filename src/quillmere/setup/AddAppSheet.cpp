/*
 * Adds a tracked app found in the store, or starts a brainstorm from a topic. Typing updates
 * query_ and restarts a timer; search() runs in the background and fills results_, from which
 * showResults() rebuilds the rows, and a row's button leads to add(). In the other mode the footer
 * button leads to startBrainstorm(). Both ways use the same markets and briefText_, collected by
 * handOver(), which also closes the sheet. The work after that therefore uses the models and not
 * the sheet.
 */
#include "quillmere/setup/AddAppSheet.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>
#include <variant>

#include "quillmere/model/Background.h"
#include "quillmere/model/ChecksModel.h"
#include "quillmere/model/Feedback.h"
#include "quillmere/model/Handover.h"
#include "quillmere/model/SelectionState.h"
#include "quillmere/model/SettingsModel.h"
#include "quillmere/model/SheetsModel.h"
#include "quillmere/model/WholeReload.h"
#include "quillmere/parts/AppIcon.h"
#include "quillmere/parts/SheetParts.h"
#include "quillmere/theme/ControlsAccessible.h"
#include "quillmere/theme/Fields.h"
#include "quillmere/theme/Icons.h"
#include "quillmere/theme/KeyFocus.h"
#include "quillmere/theme/Labels.h"
#include "quillmere/theme/Motion.h"
#include "quillmere/theme/Panels.h"
#include "quillmere/theme/Text.h"
#include "stillbrook/markets/Markets.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/store/StoreClient.h"
#include "stillbrook/telemetry/Telemetry.h"
#include "stillbrook/telemetry/TelemetryEvent.h"

namespace quillmere {

using stillbrook::AppKind;
using stillbrook::StoreApp;

namespace {

// Counts characters as the user sees them: an e followed by a combining accent is 2 in size() but
// 1 here. The finder returns -1 past the last boundary, so abc gives 3 and an empty text 0.
int graphemes(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() != -1) ++count;
    return count;
}

// A rounded box behind a row: fill colour and opacity, optional stroke.
class Box : public QWidget {
public:
    // The stroke is a colour with its opacity; without one the box is only filled. Colours are
    // resolved at each painting and not stored as fixed values.
    Box(DynColor fill, double fillAlpha, std::optional<std::pair<DynColor, double>> stroke, QWidget* parent)
        : QWidget(parent), fill_(fill), fillAlpha_(fillAlpha), stroke_(stroke) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(fill_.alpha(fillAlpha_));
        if (stroke_)
            painter.setPen(QPen(stroke_->first.alpha(stroke_->second), 1));
        else
            painter.setPen(Qt::NoPen);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    }

private:
    DynColor fill_;
    double fillAlpha_;
    std::optional<std::pair<DynColor, double>> stroke_;
};

// A symbol drawn at a fixed size in a palette colour.
class Symbol : public QWidget {
public:
    Symbol(QString name, int size, DynColor colour, QWidget* parent)
        : QWidget(parent), name_(std::move(name)), colour_(colour) {
        setFixedSize(size, size);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        Icons::paint(painter, name_, QRectF(rect()), colour_.now());
    }

private:
    QString name_;
    DynColor colour_;
};

// The usage events of a new entry; the first entry also completes a
// first-run step.
void reportAdded(AppKind kind, bool first) {
    // Called after the entry was made, never for a failed attempt. Whether it was the first must
    // be found out earlier, while the list of apps does not hold it yet.
    stillbrook::Telemetry::send(stillbrook::TelemetryEvent::appAdded(kind));
    if (first)
        stillbrook::Telemetry::send(
            stillbrook::TelemetryEvent::firstRunStepDone(stillbrook::TelemetryEvent::FirstRunStep::apps));
}

}  // namespace

// The parts are built from top to bottom, and refreshMode() and showResults() come last because
// they use nearly all of them. The market list stays empty here and is filled when the sheet is
// first shown.
AddAppSheet::AddAppSheet(SheetsModel& sheets, ChecksModel& checks, SettingsModel& settings,
                         SelectionState& selection, Feedback& feedback, Handover& handover,
                         WholeReload& reload, const QString& query,
                         std::optional<std::vector<StoreApp>> prefilled, QWidget* parent)
    : GlassPanel(18, true, std::nullopt, parent),
      sheets_(sheets),
      checks_(checks),
      settings_(settings),
      selection_(selection),
      feedback_(feedback),
      handover_(handover),
      reload_(reload),
      query_(query),
      prefilled_(std::move(prefilled)) {
    setFixedWidth(600);
    setAccessibleName(QStringLiteral("Add"));
    debounce_.setSingleShot(true);
    debounce_.setInterval(debounceMs);
    // Searches only if the text is still the one the pause began with and has at least 3
    // characters. The text ab waits for Return, which calls search() directly and has no such
    // limit.
    connect(&debounce_, &QTimer::timeout, this, [this] {
        if (query_ == pendingTerm_ && graphemes(pendingTerm_) >= 3) search();
    });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(16);
    column->addWidget(header());
    appBody_ = appBody();
    column->addWidget(appBody_);
    brainstormText_ =
        themedLabel(QStringLiteral("Describe a niche. The AI proposes phrases with reasons, every phrase "
                                   "is checked across your markets, and the best starting point is "
                                   "ranked first."),
                    12.5, QFont::Normal, Vedor::inkSoft, this);
    brainstormText_->setWordWrap(true);
    column->addWidget(brainstormText_);

    markets_ = new MarketList({}, this);
    column->addWidget(labelled(QStringLiteral("Markets, in order"), markets_, this));

    // An empty layout that keeps the place between the markets and the footer, so buildBrief() can
    // exchange the block inside it without knowing its position in the column.
    briefBox_ = new QVBoxLayout;
    briefBox_->setContentsMargins(0, 0, 0, 0);
    column->addLayout(briefBox_);

    auto* footer = new QHBoxLayout;
    footer->setSpacing(10);
    hint_ = themedLabel(
        QStringLiteral("With App Store Connect connected, Settings can add every app your key sees."), 11,
        QFont::Normal, Vedor::inkFaint, this);
    footer->addWidget(hint_);
    footer->addStretch(1);
    startPill_ = new Pill(QStringLiteral("Start brainstorm"), QStringLiteral("sparkles"), PillKind::primary);
    connect(startPill_, &QAbstractButton::clicked, this, &AddAppSheet::startBrainstorm);
    footer->addWidget(startPill_);
    setDefaultButton(this, startPill_);
    column->addLayout(footer);
    // Builds the brief field, which does not exist before this call.
    refreshMode();
    showResults();
}

QWidget* AddAppSheet::header() {
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto* title = new QLabel(QStringLiteral("Add"), row);
    title->setFont(Fonts::system(21, QFont::Bold, Fonts::Design::rounded));
    followLook(title, {{QPalette::WindowText, Vedor::ink}});
    layout->addWidget(title);
    modeSegments_ = new Segments({{QStringLiteral("app"), QStringLiteral("An app")},
                                  {QStringLiteral("brainstorm"), QStringLiteral("A brainstorm")}},
                                 mode_, row);
    modeSegments_->setAccessibleName(QStringLiteral("What to add"));
    connect(modeSegments_, &Segments::picked, this, &AddAppSheet::setMode);
    layout->addWidget(modeSegments_);
    layout->addStretch(1);
    auto* close = new CloseButton(row);
    // Closing goes through the sheets model, as it does in handOver() and behind the Open button.
    connect(close, &QAbstractButton::clicked, this, [this] { sheets_.setAddAppOpen(false); });
    layout->addWidget(close);
    return row;
}

QWidget* AddAppSheet::appBody() {
    auto* body = new QWidget(this);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto* searchRow = new QHBoxLayout;
    searchRow->setSpacing(8);
    // A plain edge: the accent ring shows only while the field has the keys.
    auto* box = new Box(Vedor::abyss, 0.6, std::make_pair(Vedor::hairlineStrong, 1.0), body);
    box->setFixedHeight(38);
    auto* inBox = new QHBoxLayout(box);
    inBox->setContentsMargins(12, 0, 12, 0);
    inBox->setSpacing(8);
    inBox->addWidget(new Symbol(QStringLiteral("magnifyingglass"), 14, Vedor::inkFaint, box));
    field_ = plainLineEdit(Fonts::system(14), box);
    // Set before the handlers are connected, and setText() does not emit textEdited, so a query
    // passed to the constructor starts no search by itself.
    field_->setText(query_);
    field_->setPlaceholderText(QStringLiteral("App name, niche, App Store link or id"));
    field_->setAccessibleName(QStringLiteral("Find an app"));
    // textEdited comes from the user's typing only; setQuery() repeats these steps for a text set
    // by code. The rows of the last search stay while the user types on.
    connect(field_, &QLineEdit::textEdited, this, [this](const QString& text) {
        query_ = text;
        debounce();
        showResults();
    });
    connect(field_, &QLineEdit::returnPressed, this, &AddAppSheet::search);
    inBox->addWidget(field_, 1);
    spinner_ = new ProgressArc(0.3, Vedor::ping, box);
    spinner_->setFixedSize(13, 13);
    spinner_->hide();
    inBox->addWidget(spinner_);
    searchRow->addWidget(box, 1);
    kindSegments_ = new Segments({{QStringLiteral("mine"), QStringLiteral("Mine")},
                                  {QStringLiteral("competitor"), QStringLiteral("Competitor")}},
                                 QStringLiteral("mine"), body);
    kindSegments_->setAccessibleName(QStringLiteral("Whose app"));
    connect(kindSegments_, &Segments::picked, this, [this](const QString& value) {
        // The segment values are plain strings; whatever is not competitor counts as mine.
        setKind(value == QStringLiteral("competitor") ? AppKind::competitor : AppKind::mine);
    });
    searchRow->addWidget(kindSegments_);
    column->addLayout(searchRow);

    resultsColumn_ = new QVBoxLayout;
    resultsColumn_->setSpacing(4);
    column->addLayout(resultsColumn_);
    status_ = themedLabel(QString(), 12, QFont::Normal, Vedor::inkFaint, body);
    status_->setTextFormat(Qt::PlainText);
    status_->setWordWrap(true);
    status_->setContentsMargins(8, 8, 8, 8);
    status_->setAlignment(Qt::AlignCenter);
    column->addWidget(status_);
    return body;
}

// Replaces the field instead of relabelling it, because caption and placeholder differ between the
// modes. The text survives in briefText_, so what was typed for an app is also there as the topic.
void AddAppSheet::buildBrief() {
    // Must come before the old field is given up, since the new one is filled from briefText_.
    if (brief_) briefText_ = brief_->text();
    if (briefBlock_) {
        // deleteLater() leaves the old block alive until the event loop runs; taken out of the
        // layout now, it does not share the place with the new block.
        briefBox_->removeWidget(briefBlock_);
        briefBlock_->deleteLater();
    }
    const bool app = mode_ == QStringLiteral("app");
    brief_ = new VedorField(app ? QStringLiteral("What the app does, for whom, what makes it different")
                                : QStringLiteral("e.g. sleep sounds for babies"),
                            false, std::nullopt);
    brief_->setText(briefText_);
    // Keeps briefText_ up to date with the typing, as refreshStart(), handOver() and
    // startBrainstorm() read that and not the field.
    connect(brief_, &VedorField::textEdited, this, [this](const QString& text) {
        briefText_ = text;
        refreshStart();
    });
    briefBlock_ = labelled(app ? QStringLiteral("Product brief (helps the AI)") : QStringLiteral("Topic"),
                           brief_, this);
    briefBox_->addWidget(briefBlock_);
}

void AddAppSheet::showEvent(QShowEvent* event) {
    GlassPanel::showEvent(event);
    // The setup below runs at the first showing only; hiding the sheet and showing it again keeps
    // the markets and results the user has by then.
    if (appeared_) return;
    appeared_ = true;
    // Markets set before the first showing are kept; the defaults fill an empty list only.
    if (markets_->markets().isEmpty()) {
        QStringList codes;
        for (const auto& code : settings_.shownSettings().defaultMarkets) codes.append(qs(code));
        markets_->setMarkets(codes);
    }
    // Results given to the constructor are shown without a search, so no request is made for them.
    if (prefilled_) {
        results_ = *prefilled_;
        showResults();
    }
    field_->setFocus();
}

// Acts like typing: the search follows after the pause, if the text is long enough.
void AddAppSheet::setQuery(const QString& query) {
    field_->setText(query);
    query_ = query;
    debounce();
    showResults();
}

void AddAppSheet::setKind(AppKind kind) {
    kind_ = kind;
    kindSegments_->setSelection(
        kind == AppKind::competitor ? QStringLiteral("competitor") : QStringLiteral("mine"), true);
}

void AddAppSheet::setMode(const QString& mode) {
    // An unknown name is ignored, so mode_ keeps a value that refreshMode() and buildBrief() can
    // tell apart.
    if (mode != QStringLiteral("app") && mode != QStringLiteral("brainstorm")) return;
    mode_ = mode;
    modeSegments_->setSelection(mode, true);
    refreshMode();
}

void AddAppSheet::refreshMode() {
    const bool app = mode_ == QStringLiteral("app");
    appBody_->setVisible(app);
    brainstormText_->setVisible(!app);
    hint_->setVisible(app);
    startPill_->setVisible(!app);
    // buildBrief() reads mode_ and may update briefText_, so refreshStart() must follow it to
    // judge the text that is now in the field.
    buildBrief();
    refreshStart();
    adjustSize();
}

// A topic of only blank or invisible characters would be refused by the
// core after the press; the button waits for something the stores can be
// searched for, and says so.
void AddAppSheet::refreshStart() {
    const bool ready = stillbrook::TextTools::hasVisible(briefText_.toStdString());
    startPill_->setEnabled(ready);
    startPill_->setToolTip(ready ? QString() : QStringLiteral("Type a topic to brainstorm from first."));
}

// The first market in the list decides which store is searched; an emptied list falls back to us.
QString AddAppSheet::firstMarket() const {
    return markets_->markets().isEmpty() ? QStringLiteral("us") : markets_->markets().front();
}

// A code without a known storefront still gives a readable sentence: Nothing found in the store.
QString AddAppSheet::marketName() const {
    auto storefront = stillbrook::Markets::get(firstMarket().toStdString());
    return storefront ? qs(storefront->name) : QStringLiteral("the store");
}

// The order of the cases matters: a running search or any result silences the line, then come the
// empty query, the short one and the search without a match. The text ab gives the hint to keep
// typing; an empty text returned here hides the label.
QString AddAppSheet::statusText() const {
    if (searching_ || !results_.empty()) return {};
    if (query_.isEmpty())
        return QStringLiteral("Type an app's name, a phrase people search, an App Store link or an app id.");
    // The other side of the timer's limit: at 1 or 2 characters no search starts by itself, so the
    // hint names Return.
    if (graphemes(query_) <= 2) return QStringLiteral("Keep typing, or press Return to search.");
    return QStringLiteral("Nothing found in ") + marketName() +
           QStringLiteral(". Try the app's exact name or its App Store link.");
}

// Stopping and starting again makes the pause count from the last change, so a quickly typed word
// leads to one search and not one for each letter.
void AddAppSheet::debounce() {
    debounce_.stop();
    pendingTerm_ = query_;
    debounce_.start();
}

void AddAppSheet::search() {
    // Return within the typing pause searches now; the pause must not then
    // search the same words again and rebuild the rows under the user.
    debounce_.stop();
    const std::string term = query_.toStdString();
    const std::string country = firstMarket().toStdString();
    searching_ = true;
    ++searchesStarted_;
    // Numbers the searches so that a late answer can be told from the newest. If slee is search 1
    // and sleep is search 2, an answer to 1 that arrives last differs from the current 2 and is
    // dropped.
    const int generation = ++searchGeneration_;
    // Shows the spinner at once. The old rows stay until the answer comes, as results_ is not
    // cleared before.
    showResults();
    // The sheet may be closed before the store answers; the pointer is then null and the answer is
    // ignored.
    QPointer<AddAppSheet> self(this);
    handover_.inBackground(
        SheetsModel::storeSearch(term, country),
        [self, generation](std::variant<std::exception_ptr, std::vector<StoreApp>>& outcome) {
            // The newest search decides what the list shows.
            if (!self || generation != self->searchGeneration_) return;
            // Clears the rows of the search before, so they cannot stand under the new words.
            // Index 1 of the outcome holds the apps, index 0 an error.
            self->results_.clear();
            if (outcome.index() == 1) self->results_ = std::get<1>(outcome);
            self->searching_ = false;
            self->showResults();
        });
}

// Joins only the parts that exist, so an app with just a developer shows no stray dot, and one
// with neither gives an empty line.
QString AddAppSheet::detailLine(const StoreApp& app) {
    QStringList parts;
    if (app.subtitle) parts.append(qs(*app.subtitle));
    if (app.developer) parts.append(qs(*app.developer));
    return parts.join(QString::fromUtf8(" \u00b7 "));
}

QString AddAppSheet::ratingsLabel(std::int64_t count) {
    // Zero and negative counts both read as No ratings.
    if (count < 1) return QStringLiteral("No ratings");
    return qs(stillbrook::TextTools::compactCount(count)) +
           (count == 1 ? QStringLiteral(" rating") : QStringLiteral(" ratings"));
}

QWidget* AddAppSheet::resultRow(const StoreApp& result) {
    auto* row = new Box(Vedor::abyss, 0.35, std::nullopt, this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(10, 7, 10, 7);
    layout->setSpacing(12);
    layout->addWidget(new AppIcon(result.iconURL, qs(result.name), 38, row));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(new ElidedLabel(qs(result.name), 13, QFont::DemiBold, Vedor::ink, row));
    texts->addWidget(new ElidedLabel(detailLine(result), 11, QFont::Normal, Vedor::inkSoft, row));
    layout->addLayout(texts, 1);
    auto* ratings = new QLabel(ratingsLabel(result.ratingCount), row);
    ratings->setFont(Fonts::system(11, QFont::DemiBold, Fonts::Design::rounded));
    followLook(ratings, {{QPalette::WindowText, Vedor::inkFaint}});
    layout->addWidget(ratings);

    std::optional<stillbrook::TrackedApp> tracked;
    // Looks for a tracked app with the same store id; entries without one are passed over. A match
    // turns the row's button from Add into Open, so the same app is not offered for adding twice.
    for (const auto& app : selection_.apps()) {
        if (app.storeId && *app.storeId == result.id) {
            // Copied, because the loop variable is gone when the button is made.
            tracked = app;
            break;
        }
    }
    Pill* action = nullptr;
    if (tracked) {
        action = new Pill(QStringLiteral("Open"), QStringLiteral("arrow.right"), PillKind::quiet);
        action->setToolTip(QStringLiteral("Already tracked as ") + (tracked->kind == AppKind::mine
                                                                        ? QStringLiteral("your app")
                                                                        : QStringLiteral("a competitor")));
        const std::int64_t id = tracked->id;
        // Holds the models and the id instead of the sheet, because the first step closes the
        // sheet and the selection follows after it.
        connect(action, &QAbstractButton::clicked, this, [&sheets = sheets_, &selection = selection_, id] {
            sheets.setAddAppOpen(false);
            selection.select(Selection::app(id));
        });
    } else {
        action = new Pill(QStringLiteral("Add"), QStringLiteral("plus"), PillKind::primary);
        // The app is captured by value: results_ may be cleared by a newer search while this
        // button still exists.
        connect(action, &QAbstractButton::clicked, this, [this, result] { add(result); });
    }
    layout->addWidget(action);
    // Every row has its "Add" (or "Open"): each says whose it is.
    nameWithin(row, qs(result.name));
    return row;
}

// Rebuilds everything from searching_, results_ and query_, so callers change those first and then
// call this.
void AddAppSheet::showResults() {
    spinner_->setVisible(searching_);
    // takeAt() hands the layout item to the caller, who must delete it. The row itself goes
    // through deleteLater(), so it is not destroyed in the middle of handling one of its own
    // events.
    while (QLayoutItem* item = resultsColumn_->takeAt(0)) {
        if (item->widget()) item->widget()->deleteLater();
        delete item;
    }
    // Only the first shownResults apps get a row; the others stay in results_ without being shown.
    for (std::size_t i = 0; i < results_.size() && i < shownResults; ++i)
        resultsColumn_->addWidget(resultRow(results_[i]));
    QString status = statusText();
    status_->setText(status);
    status_->setVisible(!status.isEmpty());
    adjustSize();
}

// Gathers what the sheet knows before closing it, so both callers go on with a copy. first is true
// while no app is tracked yet, so it must be read before the new entry is made.
AddAppSheet::HandOver AddAppSheet::handOver() {
    HandOver out;
    for (const QString& code : markets_->markets()) out.markets.push_back(code.toStdString());
    out.brief = briefText_.toStdString();
    out.first = selection_.apps().empty();
    sheets_.setAddAppOpen(false);
    return out;
}

void AddAppSheet::add(const StoreApp& result) {
    // Read before handOver() closes the sheet, like the values that it collects.
    const AppKind kind = kind_;
    const HandOver taken = handOver();
    const std::vector<std::string>& markets = taken.markets;
    const std::string& brief = taken.brief;
    const bool first = taken.first;

    using Added = SheetsModel::AddedApp;
    const std::string input = result.id;
    const std::string name = result.name;
    // The handler captures models and copied values but not the sheet, so the outcome is still
    // dealt with after the sheet has gone.
    handover_.inBackground(
        SheetsModel::addApp(input, kind, markets, brief),
        [&checks = checks_, &selection = selection_, &feedback = feedback_, &reload = reload_, kind, first,
         name](std::variant<std::exception_ptr, Added>& outcome) {
            // A failed attempt ends with the message: nothing is counted, reloaded or selected,
            // and the sheet stays closed.
            if (outcome.index() == 0) {
                feedback.fail(std::get<0>(outcome));
                return;
            }
            const Added& added = std::get<1>(outcome);
            reportAdded(kind, first);
            // The reload is asked for before the new id is selected below.
            reload.reloadAll();
            if (kind == AppKind::mine) {
                // Here the app has been added and only its first run reported a failure. The
                // failure is told, but the app is still selected and announced as tracked; without
                // one, the checks are polled.
                if (added.firstRun)
                    feedback.fail(added.firstRun);
                else
                    checks.poll();
                selection.select(Selection::app(added.id));
                // An app of the user's own also switches to the map tab; a competitor leaves the
                // tab as it is.
                selection.setTab(MainTab::map);
            } else {
                selection.select(Selection::app(added.id));
            }
            feedback.flash("Tracking " + name);
        });
}

void AddAppSheet::startBrainstorm() {
    // The button is disabled for such a topic, but this method can be called without it. The test
    // comes before handOver(), so a refused topic leaves the sheet open.
    if (!stillbrook::TextTools::hasVisible(briefText_.toStdString())) return;
    const HandOver taken = handOver();
    const std::vector<std::string>& markets = taken.markets;
    const std::string& brief = taken.brief;
    const bool first = taken.first;
    // The entry is made first; a brainstorm that cannot start leaves it
    // unselected, as the toast says.
    handover_.inBackground(
        SheetsModel::createBrainstorm(brief, markets),
        [&selection = selection_, &feedback = feedback_, &handover = handover_, &reload = reload_,
         first](std::variant<std::exception_ptr, std::int64_t>& outcome) {
            if (outcome.index() == 0) {
                feedback.fail(std::get<0>(outcome));
                return;
            }
            const std::int64_t id = std::get<1>(outcome);
            reportAdded(AppKind::brainstorm, first);
            // The second step needs the id from the first, so it starts inside the first handler.
            // Its captures refer to the models themselves and not to the outer handler's captures,
            // so they hold after that handler is gone.
            handover.inBackground(SheetsModel::brainstorm(id, 20),
                                  [&selection = selection, &feedback = feedback, &reload = reload,
                                   id](std::variant<std::exception_ptr, std::int64_t>& started) {
                                      if (started.index() == 0) {
                                          feedback.fail(std::get<0>(started));
                                          return;
                                      }
                                      reload.reloadAll();
                                      // Selects the id of the entry made in the first step; the
                                      // number that the second step returns is not used.
                                      selection.select(Selection::app(id));
                                      feedback.flash("Brainstorm started");
                                  });
        });
}

}  // namespace quillmere
