/*
 * Shows either a hint with a next step or the keyword map with its header, waiting strip and
 * legend, and slides the inspector panel in over it. Model signals lead to refresh(), which
 * chooses between showEmpty() and showContent() and then calls placeInspector(). The content
 * widgets are built once and afterwards only fed new inputs, until clear() drops them together
 * with every pointer into them. Two springs move the panels, slide_ for the open one and leave_
 * for the one on its way out, so a new panel can come in while the old one still fades.
 */
#include "quillmere/map/MapView.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <initializer_list>

#include "quillmere/inspector/KeywordDetails.h"
#include "quillmere/map/MapPlotArea.h"
#include "quillmere/model/BoardModel.h"
#include "quillmere/model/ChecksModel.h"
#include "quillmere/model/Feedback.h"
#include "quillmere/model/MapModel.h"
#include "quillmere/model/SelectionState.h"
#include "quillmere/model/SettingsModel.h"
#include "quillmere/model/ShownAppModel.h"
#include "quillmere/parts/EmptyHint.h"
#include "quillmere/parts/FirstRunLine.h"
#include "quillmere/parts/MapParts.h"
#include "quillmere/parts/WaitingStrip.h"
#include "quillmere/theme/Motion.h"
#include "quillmere/theme/Panels.h"
#include "quillmere/theme/Text.h"
#include "stillbrook/board/Board.h"
#include "stillbrook/facade/keywords/KeywordRecords.h"
#include "stillbrook/map/MapNode.h"
#include "stillbrook/map/MapTexts.h"
#include "stillbrook/markets/Markets.h"
#include "stillbrook/model/Job.h"

namespace quillmere {

namespace {

namespace MT = stillbrook::MapTexts;

// The argument must match as a whole word of the command line. Qt's argument list needs an
// application object, so without one the answer is false.
bool hasArgument(const QString& argument) {
    return QCoreApplication::instance() && QCoreApplication::arguments().contains(argument);
}

// Hidden keywords count here too: a board whose only readings belong to hidden rows still shows
// the map and not the hint.
bool anyReading(const stillbrook::Board& board) {
    for (const auto& row : board.rows)
        for (const auto& [code, cell] : row.cells)
            if (cell.check) return true;
    return false;
}

// False both for a board with no rows and for one whose rows are all hidden.
bool anyVisible(const stillbrook::Board& board) {
    for (const auto& row : board.rows)
        if (!row.keyword.hidden) return true;
    return false;
}

// The landed cells of the model as moments of the core's clock.
std::map<stillbrook::MapCell, stillbrook::Moment> landedMoments(const LandedState::Cells& cells) {
    // A steady clock's time points mean nothing on another clock, so only the age is carried over:
    // a cell that landed 3 s ago becomes now minus 3 s. Both clocks are read once, before the
    // loop, so all cells shift by the same offset.
    std::map<stillbrook::MapCell, stillbrook::Moment> out;
    const auto steadyNow = std::chrono::steady_clock::now();
    const auto now = stillbrook::Clock::now();
    for (const auto& [ref, at] : cells)
        out[{ref.keywordId, ref.storefront}] =
            now - std::chrono::duration_cast<std::chrono::microseconds>(steadyNow - at);
    return out;
}

}  // namespace

bool MapView::reducedMotion() {
    return Motion::reduced() || hasArgument(QStringLiteral("--reduce-motion"));
}

bool MapView::keyboardArgument() {
    return hasArgument(QStringLiteral("--keyboard"));
}

MapView::MapView(ShownAppModel& shown, ChecksModel& checks, SettingsModel& settings, BoardModel& board,
                 MapModel& map, SelectionState& selection, Feedback& feedback, Handover& handover,
                 QWidget* parent)
    : QWidget(parent),
      shown_(shown),
      checks_(checks),
      settings_(settings),
      board_(board),
      map_(map),
      selection_(selection),
      feedback_(feedback),
      handover_(handover) {
    // Both springs are children of the view and stay for its life, while the panels they move come
    // and go. placeInspector() and placeLeaving() therefore have to cope with a step that finds no
    // panel.
    slide_ = new SpringValue(0, Vedor::springPanel, this);
    connect(slide_, &SpringValue::changed, this, &MapView::placeInspector);
    leave_ = new SpringValue(0, Vedor::springPanel, this);
    connect(leave_, &SpringValue::changed, this, &MapView::placeLeaving);
    root_ = new QVBoxLayout(this);
    root_->setContentsMargins(0, 0, 0, 0);
    root_->setSpacing(0);
    // This must stay connected before refresh() is connected to the same signal below. Qt runs
    // slots in the order of connection, so refresh() then finds history_ empty and builds it
    // again, even if the new data has the old address and length.
    connect(&shown_, &ShownAppModel::historyChanged, this, [this] { history_.reset(); });
    for (auto signal : {&ShownAppModel::boardChanged, &ShownAppModel::historyChanged})
        connect(&shown_, signal, this, &MapView::refresh);
    connect(&map_, &MapModel::mapMarketChanged, this, &MapView::refresh);
    connect(&settings_, &SettingsModel::settingsChanged, this, &MapView::refresh);
    connect(&selection_, &SelectionState::storeChanged, this, &MapView::refresh);
    // refresh() ends in placeInspector() itself, but returns at once while another refresh is
    // under way. The direct call makes the panel follow the selection in that case too.
    connect(&shown_, &ShownAppModel::selectedCellChanged, this, [this] {
        refresh();
        placeInspector();
    });
    connect(&feedback_.status(), &StatusState::jobsChanged, this, &MapView::refresh);
    connect(&shown_.landing().state(), &LandedState::cellsChanged, this, &MapView::refresh);
    refresh();
}

// Only content_ and hint_ are removed by hand; the header, plot, strip and legend are children of
// content_ and go with it. The widgets are hidden now and deleted later because the call may come
// from a click on one of the hint's own buttons, which must outlive its signal. All the pointers
// are nulled here, since the rest of the class takes null to mean "not built".
void MapView::clear() {
    for (QWidget* w : {content_, static_cast<QWidget*>(hint_)}) {
        if (!w) continue;
        root_->removeWidget(w);
        w->hide();
        w->deleteLater();
    }
    content_ = nullptr;
    hint_ = nullptr;
    plot_ = nullptr;
    header_ = nullptr;
    stats_ = nullptr;
    picker_ = nullptr;
    strip_ = nullptr;
    legend_ = nullptr;
}

void MapView::refresh() {
    // Building widgets or placing the panel can set off signals that lead back here. Such a nested
    // call is dropped, not queued.
    if (refreshing_) return;
    refreshing_ = true;
    const auto& board = shown_.board();
    auto app = selection_.currentApp();
    // A first run shows the map before anything has been read, so that keywords can land on it.
    // Without a current app there is no such run, and only existing readings bring the map up.
    bool running = app && checks_.activeJob(app->id, std::string(stillbrook::firstRunKind));
    if (board && (anyReading(*board) || running))
        showContent(*board);
    else
        showEmpty();
    // Comes after the widgets are settled: a plot built just now has not yet been told how much of
    // it the panel covers.
    placeInspector();
    refreshing_ = false;
}

// The cases are tried in order: a failed first run, no visible keywords, a job under way, and last
// keywords that nobody has checked. A missing board skips the first two. The pills are made
// without a parent, so each way out of this method must either hand them to the hint or delete
// them.
void MapView::showEmpty() {
    const auto& board = shown_.board();
    auto app = selection_.currentApp();
    QString icon = QStringLiteral("scope"), title, text;
    std::vector<Pill*> pills;
    auto startFirstRun = [this] {
        board_.startFirstRun();
        selection_.setTab(MainTab::map);
    };
    std::optional<stillbrook::Job> anyJob;
    // Takes the first queued or running job of any kind, not just a first run. With no current app
    // the comparison is with nullopt, so a job that names an app does not match.
    for (const auto& job : feedback_.jobs())
        if ((job.status == "queued" || job.status == "running") &&
            (job.appId == (app ? std::optional<std::int64_t>(app->id) : std::nullopt))) {
            anyJob = job;
            break;
        }
    auto problem = board_.firstRunProblem();
    if (board && !anyVisible(*board) && problem) {
        icon = QStringLiteral("exclamationmark.circle");
        title = QStringLiteral("Nothing on the map yet");
        text = qs(*problem);
        auto* again =
            new Pill(QStringLiteral("Try again"), QStringLiteral("arrow.clockwise"), PillKind::primary);
        connect(again, &QAbstractButton::clicked, this, startFirstRun);
        pills.push_back(again);
    } else if (board && !anyVisible(*board)) {
        title = QStringLiteral("No keywords yet");
        text = board->app.kind == stillbrook::AppKind::brainstorm
                   ? QStringLiteral(
                         "Press More ideas for phrases on this topic. Each one lands here by demand and "
                         "difficulty as it is checked.")
                   : QStringLiteral(
                         "Find starter phrases from your listing and Apple's suggestions. Each one lands "
                         "here by demand and difficulty as it is checked.");
        // A brainstorm board gets no search button, in keeping with its text, which points to More
        // ideas instead.
        if (board->app.kind != stillbrook::AppKind::brainstorm) {
            auto* find = new Pill(QStringLiteral("Find keywords"), QStringLiteral("wand.and.stars"),
                                  PillKind::primary);
            connect(find, &QAbstractButton::clicked, this, startFirstRun);
            pills.push_back(find);
        }
        auto* open =
            new Pill(QStringLiteral("Open the Board"), QStringLiteral("tablecells"), PillKind::quiet);
        connect(open, &QAbstractButton::clicked, this, [this] { selection_.setTab(MainTab::board); });
        pills.push_back(open);
    } else if (anyJob) {
        title = QStringLiteral("Checking your keywords");
        text = QStringLiteral("Each keyword lands here as soon as its first market is read.");
        // A total below 1 would make the fraction below divide by zero, so such a job shows a
        // fixed 0.2. Otherwise progress 3 of total 12 reads "3 of 12" and fills 0.25.
        const bool starting = anyJob->total < 1;
        // It only shows how far the job has come; pressing it does nothing.
        pills.push_back(new Pill(starting
                                     ? QStringLiteral("Starting")
                                     : QStringLiteral("%1 of %2").arg(anyJob->progress).arg(anyJob->total),
                                 std::nullopt, PillKind::quiet,
                                 starting ? 0.2 : double(anyJob->progress) / double(anyJob->total)));
    } else {
        title = QStringLiteral("Nothing on the map yet");
        text =
            selection_.store() == "play"
                ? QStringLiteral("Check your keywords on Google Play to place them by demand and difficulty.")
                : QStringLiteral("Check your keywords to place them by demand and difficulty.");
        auto* check = new Pill(QStringLiteral("Check now"), QStringLiteral("dot.radiowaves.left.and.right"),
                               PillKind::primary);
        connect(check, &QAbstractButton::clicked, this, [this] { checks_.checkNow(false); });
        pills.push_back(check);
    }
    // If the hint on screen already says the same and has the same single button, it stays, and
    // with it the button's focus and hover. The unused new pill is deleted, as no widget owns it
    // yet. A job's count is part of the pill's title, so going from "3 of 12" to "4 of 12" builds
    // the hint anew.
    if (hint_ && !content_ && hint_->title() == title && hint_->text() == text && pills.size() == 1 &&
        hint_->actions().size() == 1 && hint_->action()->title() == pills.front()->title()) {
        hint_->action()->setBusy(pills.front()->busy());
        for (auto* pill : pills) pill->deleteLater();
        return;
    }
    clear();
    hint_ = new EmptyHint(icon, title, text, pills, this);
    root_->addWidget(hint_, 1);
    hint_->show();
}

void MapView::showContent(const stillbrook::Board& board) {
    auto app = selection_.currentApp();
    std::optional<stillbrook::Job> job;
    if (app) job = checks_.activeJob(app->id, std::string(stillbrook::firstRunKind));
    const bool running = job.has_value();
    const auto market = map_.mapMarket();
    const bool reduced = reducedMotion();

    MapPlotArea::Inputs inputs;
    inputs.board = board;
    const auto& history = shown_.history();
    // The history's derived form is kept between refreshes, so a change of market or settings does
    // not build it again. It is renewed when the source's address or length differs, or after
    // historyChanged has reset it.
    if (!history_ || historyData_ != history.data() || historySize_ != history.size()) {
        history_.emplace(history);
        historyData_ = history.data();
        historySize_ = history.size();
    }
    inputs.nodes =
        stillbrook::MapMath::nodes(board, *history_, market, landedMoments(shown_.landing().cells()));
    // The first run's domain takes nothing from the board, so readings that land during the run do
    // not shift the scale under the marks already there.
    inputs.domain = running ? stillbrook::MapDomain::firstRun() : stillbrook::MapDomain::of(board);
    inputs.ratings = board.app.ratingCount;
    inputs.reach = MT::reach(board.app.ratingCount);
    inputs.threshold = settings_.shownSettings().pushThreshold;
    inputs.running = running;
    for (const auto& row : board.rows)
        if (row.keyword.section == stillbrook::suggestedSection) inputs.hasSuggested = true;
    // With no market picked and a board of "de" and "fr", the card uses "de"; "us" stands in only
    // when the board has no markets at all.
    inputs.cardMarket = market ? *market : board.markets.empty() ? std::string("us") : board.markets.front();
    inputs.reducedMotion = reduced;
    inputs.keyboardMode = keyboardArgument();
    inputs.market = market;

    // The one market that the strip and the progress chip speak of: the picked one, else the one
    // the job is reading if the board has it, else the board's first.
    std::string focus;
    if (market) {
        focus = *market;
    } else if (auto m = FirstRunLine::market(job);
               m && std::find(board.markets.begin(), board.markets.end(), *m) != board.markets.end()) {
        focus = *m;
    } else {
        focus = board.markets.empty() ? std::string("us") : board.markets.front();
    }
    // The statistics cover every market of the board when none is picked, unlike focus, which is
    // always a single one.
    std::vector<std::string> scope = market ? std::vector<std::string>{*market} : board.markets;

    // Also reached when a hint is showing, which clear() takes away first. Later refreshes skip
    // this block and update the same widgets, so the plot keeps its own state between them.
    if (!content_) {
        clear();
        content_ = new QWidget(this);
        auto* column = new QVBoxLayout(content_);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        header_ = new QWidget(content_);
        auto* headerRow = new QHBoxLayout(header_);
        headerRow->setContentsMargins(24, 14, 24, 6);
        headerRow->setSpacing(10);
        column->addWidget(header_);
        plot_ = new MapPlotArea(shown_, map_, bestCardClosed_, content_);
        column->addWidget(plot_, 1);
        strip_ = new WaitingStrip({}, content_);
        auto* stripBox = new QHBoxLayout;
        stripBox->setContentsMargins(24, 0, 24, 8);
        stripBox->addWidget(strip_);
        column->addLayout(stripBox);
        legend_ = new MapLegend(content_);
        auto* legendBox = new QHBoxLayout;
        legendBox->setContentsMargins(12, 0, 12, 12);
        legendBox->addWidget(legend_);
        column->addLayout(legendBox);
        root_->addWidget(content_, 1);
        content_->show();
        pickerMarkets_.clear();
    }
    // The picker, built again only when the markets change.
    auto* headerRow = static_cast<QHBoxLayout*>(header_->layout());
    // The old picker is deleted at once, not later, so it must not be in the middle of a signal
    // here. A pick does come back through mapMarketChanged, but with the same markets, and the
    // picker then stays.
    if (!picker_ || pickerMarkets_ != board.markets) {
        delete picker_;
        picker_ = new MarketPicker(board.markets, market, true, header_);
        connect(picker_, &MarketPicker::picked, this,
                [this](std::optional<std::string> code) { map_.setMapMarket(code); });
        // Position 0 keeps a rebuilt picker in front of the statistics, whose layout is already in
        // the row by then.
        headerRow->insertWidget(0, picker_, 1, Qt::AlignLeft | Qt::AlignVCenter);
        pickerMarkets_ = board.markets;
    }
    picker_->setSelection(market);
    // Needs the picker in place, since the room left for the chips depends on its width.
    buildStats(board, running, focus, scope, inputs.reach, inputs.threshold);

    // The waiting strip, only while the first run is under way.
    strip_->setVisible(running);
    // A phrase is waiting when its cell in the focus market has a phrase but no check yet; hidden
    // rows are left out.
    if (running) {
        WaitingStrip::Fields fields;
        bool visible = false;
        for (const auto& row : board.rows) {
            if (row.keyword.hidden) continue;
            visible = true;
            auto it = row.cells.find(focus);
            if (it != row.cells.end() && it->second.phrase && !it->second.check)
                fields.phrases.push_back(qs(row.keyword.label));
        }
        // The phrase being read is cut out of the job's message: Checking “red shoes” gives red
        // shoes. The search from position 0 is a prefix test, and a message without the closing
        // quote leaves the current phrase unset.
        const std::string message = job && job->message ? *job->message : std::string();
        const std::string opening = "Checking \u201C";
        if (message.rfind(opening, 0) == 0) {
            auto close = message.find("\u201D", opening.size());
            if (close != std::string::npos)
                fields.current = qs(message.substr(opening.size(), close - opening.size()));
        }
        fields.market = qs(stillbrook::Markets::displayCode(focus));
        fields.animated = !reduced;
        if (!visible) fields.finding = qs(message.empty() ? std::string("Reading your listing") : message);
        strip_->setFields(fields);
    }
    // The inputs are moved away here, so this stays the last step; buildStats() above still reads
    // reach and threshold from them.
    plot_->setInputs(std::move(inputs));
}

// The chips are made afresh at each call, while the layout that holds them is kept until clear().
void MapView::buildStats(const stillbrook::Board& board, bool running, const std::string& focus,
                         const std::vector<std::string>& scope, double reach, double threshold) {
    if (stats_) {
        // takeAt() hands over the layout item but deleting it leaves its widget alive, so both are
        // disposed of. Hiding the widget at once keeps the old chip from showing beside the new
        // ones until the event loop deletes it.
        while (auto* item = stats_->takeAt(0)) {
            if (item->widget()) {
                item->widget()->hide();
                item->widget()->deleteLater();
            }
            delete item;
        }
    } else {
        stats_ = new QHBoxLayout;
        stats_->setSpacing(10);
        static_cast<QHBoxLayout*>(header_->layout())->addLayout(stats_);
    }
    auto counts = MT::counts(board, scope, threshold, reach);
    std::vector<StatChip*> chips;
    if (running) {
        chips.push_back(
            new StatChip(QString::number(counts.sweet), QStringLiteral("in the sweet spot"), Vedor::ping));
        // Counts visible rows of the focus market only: 40 cells with a phrase, 12 of them
        // checked, read "12 of 40". Rows without a phrase there are in neither number.
        int phrases = 0, read = 0;
        for (const auto& row : board.rows) {
            if (row.keyword.hidden) continue;
            auto it = row.cells.find(focus);
            if (it == row.cells.end() || !it->second.phrase) continue;
            ++phrases;
            if (it->second.check) ++read;
        }
        if (phrases == 0)
            chips.push_back(
                new StatChip(QStringLiteral("0"), QStringLiteral("phrases found so far"), Vedor::ink));
        else
            chips.push_back(new StatChip(
                QStringLiteral("%1 of %2").arg(read).arg(phrases),
                QStringLiteral("checked in ") + qs(stillbrook::Markets::displayCode(focus)), Vedor::ink));
    } else {
        const QString prefix =
            map_.mapMarket() ? QStringLiteral("checked ") : QStringLiteral("checked cells ");
        auto* sweetWide = new StatChip(QStringLiteral("%1 of %2").arg(counts.sweet).arg(counts.n),
                                       prefix + QStringLiteral("in the sweet spot"), Vedor::ping);
        auto* topWide = new StatChip(QStringLiteral("%1 of %2").arg(counts.top10).arg(counts.n),
                                     prefix + QStringLiteral("in the top 10"), Vedor::ink);
        // The 48 is the header's two side margins of 24. At width 900 with a picker of 300, 900 -
        // 48 - 300 - 20 leaves 532; wide chips of 250 and 240 with the spacing of 10 take 500 and
        // fit. Otherwise the short wording is used.
        int room = width() - 48 - (picker_ ? picker_->minimumSizeHint().width() : 0) - 20;
        if (sweetWide->sizeHint().width() + 10 + topWide->sizeHint().width() <= room || width() == 0) {
            chips = {sweetWide, topWide};
        } else {
            // The wide chips have no parent yet and were never shown, so they can be deleted
            // directly.
            delete sweetWide;
            delete topWide;
            chips = {new StatChip(QStringLiteral("%1/%2").arg(counts.sweet).arg(counts.n),
                                  QStringLiteral("sweet spot"), Vedor::ping),
                     new StatChip(QStringLiteral("%1/%2").arg(counts.top10).arg(counts.n),
                                  QStringLiteral("top 10"), Vedor::ink)};
        }
    }
    help_ = qs(MT::sweetSpotHelp(threshold, reach, board.app.ratingCount));
    for (auto* chip : chips) {
        // Changing a widget's parent hides it in Qt, hence the show() at the end of each turn.
        chip->setParent(header_);
        chip->setToolTip(help_);
        stats_->addWidget(chip);
        chip->show();
    }
}

// One "value label" text per chip in the order shown; empty while the hint stands in place of the
// map.
QStringList MapView::statTexts() const {
    QStringList out;
    if (!header_) return out;
    for (int i = 0; stats_ && i < stats_->count(); ++i)
        if (auto* chip = dynamic_cast<StatChip*>(stats_->itemAt(i)->widget()))
            out << chip->value() + QStringLiteral(" ") + chip->label();
    return out;
}

QString MapView::statsHelp() const {
    return help_;
}

// The panel must already carry a QGraphicsOpacityEffect, as the cast is not checked. At width 1000
// the left edge is at 626 when fully shown, 813 at one half and 1000, just outside the view, at 0.
// Only the opacity is clamped, so a spring value past 1 carries the panel slightly further in.
void MapView::placePanel(InspectorPanel* panel, double shown) {
    const double away = (1 - shown) * (360 + 14);
    panel->setGeometry(width() - 14 - 360 + int(away), 54, 360, std::max(0, height() - 54 - 14));
    auto* fade = static_cast<QGraphicsOpacityEffect*>(panel->graphicsEffect());
    // Drawn through the effect only while it is see-through.
    fade->setOpacity(std::clamp(shown, 0.0, 1.0));
    fade->setEnabled(shown < 0.999);
    // A newly made child lies on top of its siblings, so content or a hint built after the panel
    // would cover it.
    panel->raise();
}

double MapView::inspectorShown() const {
    return inspector_ ? slide_->value() : 0;
}

double MapView::leavingShown() const {
    return leaving_ ? leave_->value() : 0;
}

// One method opens, moves and closes the panel. It runs on every step of slide_ as well as after a
// refresh, a resize or a new selection, so it must give the same result when nothing has changed.
void MapView::placeInspector() {
    const bool open = shown_.selectedCell().has_value() && showsMap();
    // The plot keeps its tooltip out of where the panel comes to rest.
    if (plot_) plot_->setCover(this, open ? 14 + 360 : 0);
    if (!open) {
        if (!inspector_) return;
        // The closed panel keeps what it showed while it moves out to the
        // trailing edge and fades.
        dropLeaving();
        // The panel changes hands before leave_ gets its targets, because placeLeaving() does
        // nothing while leaving_ is null. An earlier panel still on its way out was dropped just
        // above, so at most one is leaving.
        leaving_ = inspector_;
        inspector_ = nullptr;
        for (QObject* source :
             std::initializer_list<QObject*>{&selection_, &shown_, &checks_, &map_, &feedback_.status()})
            QObject::disconnect(source, nullptr, leaving_, nullptr);
        // The keys go back to the plot, where the panel was opened from,
        // before the panel is disabled: disabled with them, it would hand
        // them on to whatever widget was made after it (a card's button).
        if (leaving_->isAncestorOf(QApplication::focusWidget())) {
            if (plot_)
                plot_->setFocus(Qt::OtherFocusReason);
            else
                setFocus(Qt::OtherFocusReason);
        }
        leaving_->setEnabled(false);
        // leave_ starts from where the opening had got to: a panel closed at 0.4 goes from 0.4 to
        // 0 instead of jumping to fully open first.
        leave_->setTarget(slide_->value(), false);
        leave_->setTarget(0, !reducedMotion() && isVisible());
        return;
    }
    if (!inspector_) {
        inspector_ = new InspectorPanel(shown_, board_, selection_, feedback_, handover_, this);

        // Set before slide_ gets its targets, since a change of the spring leads back into this
        // method and on to placePanel(), which relies on the effect. The panel owns it.
        inspector_->setGraphicsEffect(new QGraphicsOpacityEffect(inspector_));
        inspector_->show();
        // It comes in from the trailing edge on the panel spring, fading in.
        slide_->setTarget(0, false);
        slide_->setTarget(1, !reducedMotion() && isVisible());
    }
    // placePanel() raises the panel it places, so the stacking of the leaving one is put right
    // after it.
    placePanel(inspector_, slide_->value());
    if (leaving_) leaving_->stackUnder(inspector_);
}

void MapView::placeLeaving() {
    if (!leaving_) return;
    // A spring only creeps towards 0, so the panel counts as gone once it is practically
    // invisible.
    if (leave_->value() <= 0.001) {
        dropLeaving();
        return;
    }
    placePanel(leaving_, leave_->value());
    if (inspector_) leaving_->stackUnder(inspector_);
}

// Deletion waits for the event loop, because closing may have started from a control inside the
// panel itself. The pointer is cleared at once, so later spring steps find nothing to move.
void MapView::dropLeaving() {
    if (!leaving_) return;
    leaving_->hide();
    leaving_->deleteLater();
    leaving_ = nullptr;
}

void MapView::resizeEvent(QResizeEvent*) {
    // Called directly because refresh() runs below only while the map's content is up, and the
    // panel's place depends on the view's size.
    placeInspector();
    if (content_ && shown_.board()) {
        // The header picks its wide or compact statistics for the new width.
        refresh();
    }
}

}  // namespace quillmere
