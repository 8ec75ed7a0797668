/*
 * Shows which apps outrank the user's app: a list of competitor rows beside a panel with the
 * chosen competitor's keyword gaps, or an empty hint when nobody is listed. Model signals lead to
 * refresh(), which picks the page, rebuilds the rows if the list or store differs from what they
 * were built from, marks the chosen row, then loads its gaps. The choice is focus_, or the first
 * entry while focus_ is unset. Gaps come from gapCache_ or a worker read, and rebuildPanel() draws
 * whatever gaps_ then holds. The functions in CompetitorsLogic hold the wording and stepping and
 * touch no widget.
 */
#include "quillmere/history/CompetitorsView.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "quillmere/history/ScreenParts.h"
#include "quillmere/model/ChecksModel.h"
#include "quillmere/model/Feedback.h"
#include "quillmere/model/Handover.h"
#include "quillmere/model/HistoryModel.h"
#include "quillmere/model/SelectionState.h"
#include "quillmere/model/ShownAppModel.h"
#include "quillmere/model/StatusState.h"
#include "quillmere/model/WholeReload.h"
#include "quillmere/parts/AppIcon.h"
#include "quillmere/parts/EmptyHint.h"
#include "quillmere/theme/ControlsAccessible.h"
#include "quillmere/theme/KeyFocus.h"
#include "quillmere/theme/Motion.h"
#include "quillmere/theme/Panels.h"
#include "stillbrook/markets/Markets.h"
#include "stillbrook/model/TextTools.h"

namespace quillmere {

namespace CompetitorsLogic {

// All three signs are needed: no ratings, a name that is still the id, and a dot in that id.
// "com.example.notes" named "com.example.notes" with 0 ratings qualifies; an all-digit id does
// not, nor does a package with even one rating.
bool unnamedPackage(const stillbrook::StoreApp& app) {
    return app.ratingCount == 0 && app.name == app.id && app.id.find('.') != std::string::npos;
}

// An explicit focus wins without being looked up in the list, so it may name an app that has since
// left it. Callers that need a listed app must check for themselves, as loadGaps() and
// rebuildPanel() do.
std::optional<std::string> current(const std::optional<std::string>& focus,
                                   const std::vector<stillbrook::LosingTo>& losing) {
    if (focus) return focus;
    if (!losing.empty()) return losing.front().app.id;
    return std::nullopt;
}

// Names at most four phrases and counts the rest: six phrases give the first four and then "+2",
// while exactly four give no suffix. An empty list gives an empty string.
std::string phrasesText(const std::vector<std::string>& phrases) {
    std::string text;
    for (std::size_t i = 0; i < phrases.size() && i < 4; ++i) text += (i ? " \u00B7 " : "") + phrases[i];
    if (phrases.size() >= 5) text += " \u00B7 +" + std::to_string(phrases.size() - 4);
    return text;
}

// The ratings part is added whether or not a count is known, so the line is never empty. Developer
// and installs join it only when present, in the order developer, ratings, installs.
std::string playLine(const stillbrook::StoreApp& app) {
    if (unnamedPackage(app)) return "Google Play \u00B7 not read yet; check again to name it";
    std::vector<std::string> parts;
    if (app.developer && !app.developer->empty()) parts.push_back(*app.developer);
    // A count below 1 is worded as unread rather than as zero ratings.
    parts.push_back(app.ratingCount >= 1 ? stillbrook::TextTools::ratingsText(app.ratingCount)
                                         : "ratings not read yet");
    if (app.installs) parts.push_back(*app.installs + " installs");
    std::string line;
    for (const auto& part : parts) line += (line.empty() ? "" : " \u00B7 ") + part;
    return line;
}

// Outside the "play" store a package-style id that was never named is still labelled as Google
// Play, so the row does not claim zero ratings for it.
std::string ratingsText(const stillbrook::StoreApp& app, const std::string& store) {
    if (store == "play") return playLine(app);
    if (unnamedPackage(app)) return "Google Play \u00B7 ratings not read";
    return stillbrook::TextTools::ratingsText(app.ratingCount);
}

std::string flagsText(const std::vector<std::string>& markets) {
    std::string text;
    // The limit of six counts codes, not flags drawn: a code without a storefront among the first
    // six uses up a place and draws nothing. Separators depend on the text so far, so a skipped
    // code leaves no double space.
    for (std::size_t i = 0; i < markets.size() && i < 6; ++i) {
        if (auto storefront = stillbrook::Markets::get(markets[i]))
            text += (text.empty() ? "" : " ") + storefront->flag();
    }
    return text;
}

// Unlike flagsText() this has no limit, so the tip also names the markets whose flags were left
// out of the row. Codes without a storefront are skipped here too.
std::string flagsHelp(const std::vector<std::string>& markets) {
    std::string text;
    for (const auto& code : markets) {
        if (auto storefront = stillbrook::Markets::get(code))
            text += (text.empty() ? "" : ", ") + storefront->name;
    }
    return text;
}

// Nothing is said up to and including shownRows entries; three entries beyond that give "3 more
// apps". The subtraction is unsigned and relies on the early return above it.
std::optional<std::string> moreLine(std::size_t count) {
    if (count <= shownRows) return std::nullopt;
    return std::to_string(count - shownRows) + " more apps beat you on fewer phrases.";
}

// Walks only the rows that are shown, not the whole list. At either end it returns the id it
// started from rather than nothing; nullopt means an empty list, no current app, or a current app
// that is not among the shown rows.
std::optional<std::string> step(const std::vector<stillbrook::LosingTo>& losing,
                                const std::optional<std::string>& current, int step) {
    const std::size_t n = std::min(losing.size(), shownRows);
    if (n == 0 || !current) return std::nullopt;
    for (std::size_t i = 0; i < n; ++i) {
        if (losing[i].app.id != *current) continue;
        // The sum is signed so that stepping up from the first row gives -1 and clamps to 0. With
        // three rows, a step of 1 from index 2 gives 3 and clamps back to 2.
        const auto next = std::clamp<std::ptrdiff_t>(std::ptrdiff_t(i) + step, 0, std::ptrdiff_t(n) - 1);
        return losing[std::size_t(next)].app.id;
    }
    return std::nullopt;
}

// A running job takes precedence over earlier results. Without one, "nobody" means checks exist
// and no app was listed, and "none" means nothing has been checked yet.
std::string emptyKind(const std::optional<stillbrook::Job>& active, bool checks) {
    if (active) return "checking";
    return checks ? "nobody" : "none";
}

// A single cell holding a check is enough, whatever it found. A board that is absent or has only
// unchecked cells counts as no checks.
bool hasChecks(const std::optional<stillbrook::Board>& board) {
    if (!board) return false;
    for (const auto& row : board->rows) {
        for (const auto& [code, cell] : row.cells) {
            if (cell.check) return true;
        }
    }
    return false;
}

}  // namespace CompetitorsLogic

namespace {

// A row's last cell, for Track or the tracked mark: as wide as what it holds
// needs in the face it is drawn in, and at least the column's usual width so
// that the rows line up; never squeezed below that, so Track shows whole.
class TrailingCell : public QWidget {
public:
    explicit TrailingCell(QWidget* parent) : QWidget(parent) {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    }
    // Only the width has a floor: contents 60 wide give 84, contents 110 wide give 110, and the
    // height stays that of the contents. The minimum hint returns the same size, which is what
    // stops a narrow row from squeezing the cell.
    QSize sizeHint() const override { return QWidget::sizeHint().expandedTo(QSize(84, 0)); }
    QSize minimumSizeHint() const override { return sizeHint(); }
};

// How many phrases this competitor beats the app on, against the first one's.
class BeatBar : public QWidget {
public:
    // The maximum is raised to at least 1 because paintEvent() divides by it.
    BeatBar(int beats, int maximum, QWidget* parent)
        : QWidget(parent), beats_(beats), maximum_(std::max(1, maximum)) {
        setFixedSize(80, 4);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath track;
        track.addRoundedRect(QRectF(rect()), 2, 2);
        p.fillPath(track, Vedor::hairline.now());
        // Beating on 3 phrases where the maximum is 12 fills 80 * 3 / 12 = 20 pixels. The bar
        // stays inside its track as long as beats is not above the maximum.
        const double w = width() * double(beats_) / double(maximum_);
        QPainterPath bar;
        bar.addRoundedRect(QRectF(0, 0, w, height()), 2, 2);
        // The gradient ends at the bar's own width, not the track's, so a short bar also reaches
        // full coral at its tip.
        QLinearGradient gradient(QPointF(0, 0), QPointF(w, 0));
        gradient.setColorAt(0, Vedor::coral.alpha(0.5));
        gradient.setColorAt(1, Vedor::coral.now());
        p.fillPath(bar, gradient);
    }

private:
    int beats_;
    int maximum_;
};

// One competitor on glass; outlined in coral while selected.
class CompetitorRow : public QWidget {
public:
    // The store decides two things here: how the ratings line is worded and whether an untracked
    // app gets a Track pill. Since both are fixed at construction, a change of store or of the
    // entry needs a new row, which rebuildList() provides.
    CompetitorRow(const stillbrook::LosingTo& entry, int maximum, const std::string& store, QWidget* parent)
        : QWidget(parent), id_(entry.app.id) {
        setCursor(Qt::PointingHandCursor);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(14, 11, 14, 11);
        row->setSpacing(14);
        row->addWidget(new AppIcon(entry.app.iconURL, qs(entry.app.name), 40, this));
        auto* facts = new QVBoxLayout;
        facts->setSpacing(4);
        const bool unnamed = CompetitorsLogic::unnamedPackage(entry.app);
        auto* name =
            themedLabel(qs(entry.app.name), unnamed ? 12.5 : 13.5, QFont::DemiBold, Vedor::ink, this);
        // An unnamed app shows its package id where the name would be, so it is set smaller and in
        // a monospaced face.
        if (unnamed) name->setFont(Fonts::system(12.5, QFont::DemiBold, Fonts::Design::monospaced));
        name->setElided(true);
        name->setToolTip(qs(entry.app.name));
        facts->addWidget(name);
        auto* line = new QHBoxLayout;
        line->setSpacing(6);
        auto* ratings = themedLabel(qs(CompetitorsLogic::ratingsText(entry.app, store)), 11.5, QFont::Normal,
                                    Vedor::inkSoft, this);
        // The Play line can carry developer, ratings and installs and may outgrow the row, so it
        // can be cut. The other stores' short text keeps its full width.
        ratings->setElided(store == "play");
        line->addWidget(ratings);
        auto* flags =
            themedLabel(qs(CompetitorsLogic::flagsText(entry.markets)), 11, QFont::Normal, Vedor::ink, this);
        flags->setToolTip(qs(CompetitorsLogic::flagsHelp(entry.markets)));
        // On a list narrower than the row the last flags give way, named
        // whole by the tip, rather than the row running past the list.
        flags->setElided(true);
        line->addWidget(flags, 1);
        line->addStretch(1);
        facts->addLayout(line);
        auto* phrases = themedLabel(qs(CompetitorsLogic::phrasesText(entry.phrases)), 11, QFont::Normal,
                                    Vedor::inkSoft, this);
        phrases->setElided(true);
        facts->addWidget(phrases);
        row->addLayout(facts, 1);
        auto* beats = new QVBoxLayout;
        beats->setSpacing(5);
        auto* count = new QHBoxLayout;
        count->setSpacing(4);
        count->addStretch(1);
        count->addWidget(themedLabel(QString::number(entry.beatsUsOn), 20, QFont::Bold, Vedor::coral, this),
                         0, Qt::AlignBaseline);
        count->addWidget(
            themedLabel(entry.beatsUsOn == 1 ? QStringLiteral("phrase") : QStringLiteral("phrases"), 11,
                        QFont::Normal, Vedor::inkSoft, this),
            0, Qt::AlignBaseline);
        beats->addLayout(count);
        beats->addWidget(new BeatBar(entry.beatsUsOn, maximum, this), 0, Qt::AlignRight);
        row->addLayout(beats);
        trailing_ = new TrailingCell(this);
        auto* end = new QHBoxLayout(trailing_);
        end->setContentsMargins(0, 0, 0, 0);
        end->setSpacing(4);
        end->addStretch(1);
        // The cell has three states: a tracked mark, a Track pill, or empty for an untracked app
        // on "play". In the first and last track_ stays null, so users of trackPill() must allow
        // for that.
        if (entry.tracked) {
            auto* mark = new ColourShape(Vedor::inkSoft, 0, 0, trailing_);
            mark->setSymbol(QStringLiteral("checkmark"), 10, Vedor::inkSoft);
            mark->setFixedSize(12, 12);
            end->addWidget(mark);
            end->addWidget(
                themedLabel(QStringLiteral("Tracked"), 11.5, QFont::DemiBold, Vedor::inkSoft, trailing_));
        } else if (store != "play") {
            track_ = new Pill(QStringLiteral("Track"), QStringLiteral("plus"), PillKind::quiet, std::nullopt,
                              trailing_);
            track_->setToolTip(QStringLiteral("Follow ") + qs(entry.app.name) +
                               QStringLiteral(" as a competitor in the sidebar"));
            track_->setAccessibleName(QStringLiteral("Track ") + qs(entry.app.name));
            end->addWidget(track_);
        }
        end->addStretch(1);
        row->addWidget(trailing_);
        // The spoken words follow the same cases as the visible ratings line, except that an
        // unnamed app outside "play" is read without the store's name. refreshSelection() also
        // passes this whole name on as the list's current item.
        const std::string words = store == "play" ? CompetitorsLogic::playLine(entry.app)
                                  : unnamed       ? "ratings not read"
                                                  : stillbrook::TextTools::ratingsText(entry.app.ratingCount);
        setAccessibleName(qs(entry.app.name + ", " + words + ", beats you on " +
                             std::to_string(entry.beatsUsOn) +
                             (entry.beatsUsOn == 1 ? " phrase" : " phrases")));
        // A row of the list, by that name: the one chosen is its selected row.
        setAccessibleKind(this, AccessibleKind::listItem);
    }
    const std::string& id() const { return id_; }
    Pill* trackPill() const { return track_; }
    // refreshSelection() calls this on each row at every move, so a row repaints only if its look
    // changes.
    void setState(bool selected, bool focused) {
        if (selected == selected_ && focused == focused_) return;
        selected_ = selected;
        focused_ = focused;
        update();
    }
    // Set by rebuildList() after construction and empty until then, which is why the release
    // handler tests it before calling.
    std::function<void()> clicked;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        paintGlassBody(p, box, 12, selected_);
        if (!selected_) return;
        QPainterPath outline;
        const double w = focused_ ? 1.5 : 1;
        // A stroke is centred on its path, so the path is inset by half the pen's width to keep
        // the whole line inside the box: 0.75 for the 1.5 pen used while the list has focus, 0.5
        // for the pen of 1.
        outline.addRoundedRect(box.adjusted(w / 2, w / 2, -w / 2, -w / 2), 12, 12);
        p.strokePath(outline, QPen(Vedor::coral.alpha(focused_ ? 0.7 : 0.45), w));
    }
    // The choice is made on release, and only if the pointer is still over the row, so a press can
    // be dragged off to cancel it.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && clicked)
            clicked();
    }

private:
    std::string id_;
    QWidget* trailing_ = nullptr;
    // Null when the app is already tracked or the store is "play".
    Pill* track_ = nullptr;
    bool selected_ = false;
    bool focused_ = false;
};

}  // namespace

// Both pages are built once here, and refresh() later switches between them and fills them. The
// signals are connected after the widgets exist because their handlers use those widgets straight
// away.
CompetitorsView::CompetitorsView(ShownAppModel& shown, ChecksModel& checks, SelectionState& selection,
                                 Feedback& feedback, Handover& handover, WholeReload& reload, QWidget* parent)
    : QWidget(parent),
      shown_(shown),
      checks_(checks),
      selection_(selection),
      feedback_(feedback),
      handover_(handover),
      reload_(reload) {
    stack_ = new QStackedLayout(this);
    emptyHost_ = new QWidget(this);
    auto* emptyBox = new QVBoxLayout(emptyHost_);
    emptyBox->setContentsMargins(0, 0, 0, 0);
    stack_->addWidget(emptyHost_);

    list_ = new QWidget(this);
    auto* columns = new QHBoxLayout(list_);
    columns_ = columns;
    columns->setContentsMargins(22, 16, 22, 0);
    columns->setSpacing(16);
    auto* left = new QVBoxLayout;
    left->setSpacing(10);
    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(themedLabel(QStringLiteral("Ranked above you"), 17, QFont::Bold, Vedor::ink, list_), 0,
                      Qt::AlignBaseline);
    auto* sub = themedLabel(QStringLiteral("sorted by how many of your phrases they beat you on"), 12,
                            QFont::Normal, Vedor::inkSoft, list_);
    sub->setElided(true);
    header->addWidget(sub, 1, Qt::AlignBaseline);
    left->addLayout(header);
    scroll_ = clearScrollArea(list_);
    // The list is one Tab stop that Up and Down walk, and it wears the ring.
    scroll_->setFocusPolicy(Qt::StrongFocus);
    FocusRing::attach(scroll_);
    setAccessibleKind(scroll_, AccessibleKind::list);
    scroll_->setAccessibleName(QStringLiteral("Ranked above you"));
    // The filter sees key presses before the scroll area does, so Up and Down can move the choice
    // instead of scrolling.
    scroll_->installEventFilter(this);
    auto* inner = new QWidget(scroll_);
    auto* innerColumn = new QVBoxLayout(inner);
    innerColumn->setContentsMargins(0, 0, 0, 20);
    innerColumn->setSpacing(8);
    rows_ = new QVBoxLayout;
    rows_->setSpacing(8);
    innerColumn->addLayout(rows_);
    more_ = themedLabel({}, 11.5, QFont::Normal, Vedor::inkSoft, inner);
    more_->setContentsMargins(0, 6, 0, 0);
    innerColumn->addWidget(more_, 0, Qt::AlignHCenter);
    innerColumn->addStretch(1);
    scroll_->setWidget(inner);
    left->addWidget(scroll_, 1);
    columns->addLayout(left, 1);
    auto* right = new QVBoxLayout;
    right->setContentsMargins(0, 0, 0, 20);
    panel_ = new GlassPanel(14, false, std::nullopt, list_);
    panel_->setFixedWidth(340);
    // The panel owns this layout. rebuildPanel() fetches it back and casts it to QVBoxLayout, so
    // its type must not change here alone.
    new QVBoxLayout(panel_);
    right->addWidget(panel_);
    columns->addLayout(right);
    stack_->addWidget(list_);

    // Gaps read for the earlier list may no longer hold, so they are dropped before refresh()
    // looks in the cache.
    connect(&shown_, &ShownAppModel::losingChanged, this, [this] {
        gapCache_.clear();
        refresh();
    });
    connect(&shown_, &ShownAppModel::boardChanged, this, &CompetitorsView::refresh);
    // The cache is keyed by competitor id alone, without the store, so entries from the store just
    // left would otherwise be shown for the new one.
    connect(&selection_, &SelectionState::storeChanged, this, [this] {
        gapCache_.clear();
        refresh();
    });
    // Job progress appears only on the empty page, so while competitors are listed these frequent
    // changes need no work.
    connect(&feedback_.status(), &StatusState::jobsChanged, this, [this] {
        if (shown_.losing().empty()) refresh();
    });
    // The signals report later changes only; this call fills the view with what the models hold
    // now.
    refresh();
}

std::optional<std::string> CompetitorsView::current() const {
    return CompetitorsLogic::current(focus_, shown_.losing());
}

bool CompetitorsView::showsList() const {
    return stack_->currentWidget() == list_;
}

int CompetitorsView::rowCount() const {
    return rows_->count();
}

// Asks whether the line itself was hidden, not whether it is on screen, so the answer also holds
// while the whole view is not showing.
QString CompetitorsView::moreText() const {
    return more_->isHidden() ? QString() : more_->text();
}

QString CompetitorsView::gapsCount() const {
    return QString::number(gaps_.size());
}

// Safe to call for any change, as each half compares before it rebuilds: the empty page by its
// key, the list by the entries and store it was built from. The empty branch returns early and
// leaves the old rows in place behind the other page.
void CompetitorsView::refresh() {
    const auto& losing = shown_.losing();
    if (losing.empty()) {
        const auto app = selection_.currentApp();
        const auto active = checks_.activeJob(app ? std::optional<std::int64_t>(app->id) : std::nullopt);
        const std::string kind =
            CompetitorsLogic::emptyKind(active, CompetitorsLogic::hasChecks(shown_.board()));
        // The key holds everything the hint's wording depends on, so the hint is replaced only
        // when its text or progress would differ. A job at 3 of 12 on "play" gives
        // "checking3/12play".
        const std::string key =
            kind + (active ? std::to_string(active->progress) + "/" + std::to_string(active->total) : "") +
            selection_.store();
        if (!empty_ || key != emptyShown_) {
            delete empty_;
            emptyShown_ = key;
            Pill* action = nullptr;
            QString title, text;
            if (kind == "checking") {
                title = QStringLiteral("Checking your keywords");
                text = QStringLiteral("Apps that rank above you show here as each phrase is read.");
                // Until the total is known the pill says "Starting" with a fixed fill of 0.2,
                // which also keeps a zero total out of the division. From then on the fill is the
                // true share: 3 of 12 gives 0.25.
                const bool starting = active->total < 1;
                action =
                    new Pill(starting ? QStringLiteral("Starting")
                                      : QStringLiteral("%1 of %2").arg(active->progress).arg(active->total),
                             std::nullopt, PillKind::quiet,
                             starting ? 0.2 : double(active->progress) / double(active->total));
            } else if (kind == "nobody") {
                title = QStringLiteral("Nobody ranks above you");
                text = QStringLiteral("On every phrase you checked, no other app sits higher in the top 10.");
            } else {
                title = QStringLiteral("See who ranks above you");
                text = selection_.store() == "play"
                           ? QStringLiteral(
                                 "Check your keywords on Google Play. Every app above you on your phrases "
                                 "shows here.")
                           : QStringLiteral(
                                 "Check your keywords. Every app above you on your phrases shows here.");
                action =
                    new Pill(QStringLiteral("Check now"), QStringLiteral("dot.radiowaves.left.and.right"),
                             PillKind::primary, std::nullopt);
                connect(action, &QAbstractButton::clicked, this, [this] { checks_.checkNow(false); });
            }
            empty_ = new EmptyHint(QStringLiteral("person.2"), title, text, action, emptyHost_);
            emptyHost_->layout()->addWidget(empty_);
        }
        stack_->setCurrentWidget(emptyHost_);
        return;
    }
    stack_->setCurrentWidget(list_);
    // Rows are kept if neither entries nor store changed, so a mere board change leaves the scroll
    // position and key focus alone. The store is compared as well because equal entries are worded
    // differently on "play".
    if (built_ != losing || builtStore_ != selection_.store()) rebuildList();
    // The order matters: marking needs the new rows in place, and the gaps are loaded for the
    // choice as it stands after the change.
    refreshSelection();
    loadGaps();
}

void CompetitorsView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrange();
}

// Puts the panel beside the list if the widest row fits next to it, and under it otherwise. It
// runs on every resize and after each rebuild, since new rows can change the least width.
void CompetitorsView::arrange() {
    constexpr int panelWidth = 340;
    // The widest row's least width, with the list's vertical bar beside it.
    const int rows = scroll_->widget()->minimumSizeHint().width() +
                     scroll_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroll_) +
                     2 * scroll_->frameWidth();
    const QMargins margins = columns_->contentsMargins();
    // The margins of 22 on each side, the spacing of 16 and the panel's 340 make 400 beside the
    // rows. Rows needing 420 thus stay side by side from a width of 820, and at 819 the panel
    // moves below.
    const int beside = margins.left() + margins.right() + rows + columns_->spacing() + panelWidth;
    const bool stacked = width() < beside;
    // A fixed width sets both the least and the greatest width, so both must be lifted before the
    // panel can span the view.
    if (stacked) {
        panel_->setMinimumWidth(0);
        panel_->setMaximumWidth(QWIDGETSIZE_MAX);
        // Under the list the panel keeps to two fifths of the height, its
        // phrases scrolling inside it, so that the list shows rows too.
        panel_->setMaximumHeight(std::max(220, height() * 2 / 5));
    } else {
        panel_->setFixedWidth(panelWidth);
        // Undoes the height cap of the stacked arrangement, so that the panel can use the full
        // height again.
        panel_->setMaximumHeight(QWIDGETSIZE_MAX);
    }
    turnBox(columns_, stacked ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
}

// Requires a non-empty list, because the first entry is read for the bars' scale; refresh() calls
// it only in that case.
void CompetitorsView::rebuildList() {
    const auto& losing = shown_.losing();
    built_ = losing;
    builtStore_ = selection_.store();
    // A Track pressed by keys is replaced by "Tracked": the keys wait on the
    // list, and go back to a Track pill of the same row if it is still there.
    QWidget* focused = window()->focusWidget();
    const bool inList = focused && rows_->parentWidget()->isAncestorOf(focused);
    std::optional<std::string> trackOf;
    for (int i = 0; inList && i < rows_->count(); ++i) {
        // The cast holds because rows_ is given nothing but CompetitorRow widgets; anything else
        // added to this layout would break this loop and those in refreshSelection() and step().
        auto* row = static_cast<CompetitorRow*>(rows_->itemAt(i)->widget());
        if (row && row->trackPill() == focused) trackOf = row->id();
    }
    // Must come before the rows are cleared: removing the focused pill would let the keys go
    // elsewhere. The focus change can also run refreshSelection() through the event filter, which
    // then still walks the old rows.
    if (inList) scroll_->setFocus(Qt::OtherFocusReason);
    ScreenParts::clear(rows_);
    // The first entry's count is the full length for all bars, which relies on the list arriving
    // with the highest count first.
    const int maximum = losing.front().beatsUsOn;
    for (std::size_t i = 0; i < losing.size() && i < CompetitorsLogic::shownRows; ++i) {
        auto* row = new CompetitorRow(losing[i], maximum, selection_.store(), rows_->parentWidget());
        // The callbacks hold copies of the id and the entry, not references into the model's list,
        // because that list can be replaced while the row still exists.
        const std::string id = losing[i].app.id;
        row->clicked = [this, id] { choose(id); };
        if (auto* pill = row->trackPill()) {
            const auto entry = losing[i];
            connect(pill, &QAbstractButton::clicked, this, [this, entry] { track(entry); });
            // trackOf is empty unless a Track pill had the focus, and an empty optional equals no
            // id, so ordinarily no pill takes the focus from elsewhere.
            if (trackOf == id) pill->setFocus(Qt::OtherFocusReason);
        }
        rows_->addWidget(row);
    }
    const auto more = CompetitorsLogic::moreLine(losing.size());
    more_->setText(more ? qs(*more) : QString());
    more_->setVisible(more.has_value());
    // The new rows may need more or less width than the old ones, without any resize to trigger
    // the check.
    arrange();
}

// Brings each row's outline and the list's announced item in line with the current choice. If the
// chosen app has no row, no row is outlined and the announced text is empty.
void CompetitorsView::refreshSelection() {
    const auto chosen = current();
    QString said;
    for (int i = 0; i < rows_->count(); ++i) {
        auto* row = static_cast<CompetitorRow*>(rows_->itemAt(i)->widget());
        row->setState(chosen && row->id() == *chosen, listFocused_);
        if (chosen && row->id() == *chosen) said = row->accessibleName();
    }
    setListCurrent(scroll_, said);
}

// Moving the focus can trigger a refresh that still sees the earlier choice, so the rows are
// marked again once focus_ holds the new id.
void CompetitorsView::choose(const std::string& id) {
    listFocused_ = true;
    scroll_->setFocus(Qt::MouseFocusReason);
    focus_ = id;
    refreshSelection();
    loadGaps();
}

// Returns whether the key was used. At the first or last row the id stays the same but the result
// is still true, so the key does not fall through to scrolling; false leaves it to the scroll
// area.
bool CompetitorsView::step(int by) {
    auto next = CompetitorsLogic::step(shown_.losing(), current(), by);
    if (!next) return false;
    focus_ = next;
    refreshSelection();
    for (int i = 0; i < rows_->count(); ++i) {
        auto* row = static_cast<CompetitorRow*>(rows_->itemAt(i)->widget());
        if (row->id() == *next) scroll_->ensureWidgetVisible(row, 0, 0);
    }
    loadGaps();
    return true;
}

bool CompetitorsView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == scroll_) {
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
            // The flag only sets how strongly the chosen row is outlined. The event itself goes on
            // to the base class and is not swallowed.
            listFocused_ = event->type() == QEvent::FocusIn;
            refreshSelection();
        } else if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Down || key == Qt::Key_Up) return step(key == Qt::Key_Down ? 1 : -1);
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Ends in one of three ways: no listed choice or no current app empties the panel, a cached result
// is shown at once, and otherwise a read starts and the panel is redrawn only when its result
// arrives.
void CompetitorsView::loadGaps() {
    const auto chosen = current();
    const auto app = selection_.currentApp();
    // current() can return a focus that has left the list, so its presence is checked before any
    // gaps are looked up or read.
    const bool listed =
        chosen && std::any_of(shown_.losing().begin(), shown_.losing().end(),
                              [&](const stillbrook::LosingTo& e) { return e.app.id == *chosen; });
    if (!listed || !app) {
        gaps_.clear();
        rebuildPanel();
        return;
    }
    if (auto cached = gapCache_.find(*chosen); cached != gapCache_.end()) {
        gaps_ = cached->second;
        rebuildPanel();
        return;
    }
    // One read per competitor and reload, on a worker.
    const std::string id = *chosen, store = selection_.store();
    const std::int64_t mine = app->id;
    reads_.start(this, handover_, feedback_, "The competitor's keyword gaps",
                 HistoryModel::gaps(id, mine, store),
                 [this, id](Attempt<std::vector<stillbrook::Gap>>& rows) {
                     // Unread, the gaps shown stay and nothing is kept for the next look.
                     if (!rows) return;
                     gapCache_[id] = *rows;
                     // The choice may have moved while the worker was reading. A result for
                     // another competitor is then only kept in the cache, ready for when that row
                     // is chosen again, and the panel is left alone.
                     if (current() == id) {
                         gaps_ = gapCache_[id];
                         rebuildPanel();
                     }
                 });
}

// Redraws the panel from scratch out of current() and gaps_, so callers must set gaps_ first. With
// no chosen entry in the list the panel is left blank.
void CompetitorsView::rebuildPanel() {
    auto* column = static_cast<QVBoxLayout*>(panel_->layout());
    ScreenParts::clear(column, true);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    const auto chosen = current();
    // Points into the model's list and is used only within this call; it must not be kept by a
    // widget or a callback.
    const stillbrook::LosingTo* selected = nullptr;
    for (const auto& entry : shown_.losing()) {
        if (chosen && entry.app.id == *chosen) {
            selected = &entry;
            break;
        }
    }
    if (selected) {
        auto* head = new QWidget(panel_);
        auto* row = new QHBoxLayout(head);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(10);
        row->addWidget(new AppIcon(selected->app.iconURL, qs(selected->app.name), 30, head));
        auto* titles = new QVBoxLayout;
        titles->setSpacing(1);
        titles->addWidget(
            themedLabel(QStringLiteral("Where they win"), 13.5, QFont::DemiBold, Vedor::ink, head));
        auto* name = themedLabel(qs(selected->app.name), 11, QFont::Normal, Vedor::inkSoft, head);
        name->setElided(true);
        name->setToolTip(qs(selected->app.name));
        titles->addWidget(name);
        row->addLayout(titles, 1);
        row->addWidget(themedLabel(QString::number(gaps_.size()), 15, QFont::Bold, Vedor::coral, head));
        column->addWidget(head);
        auto* caption =
            themedLabel(QStringLiteral("Phrases where they sit in the top 10 and you are below them."), 11.5,
                        QFont::Normal, Vedor::inkSoft, panel_);
        caption->setWordWrap(true);
        column->addWidget(caption);
        if (gaps_.empty()) {
            auto* none =
                themedLabel(QStringLiteral("Nothing here: they are not in the top 10 on any phrase where you "
                                           "trail them."),
                            11.5, QFont::Normal, Vedor::inkSoft, panel_);
            none->setWordWrap(true);
            none->setContentsMargins(0, 4, 0, 0);
            column->addWidget(none);
        } else {
            auto* heads = new QWidget(panel_);
            auto* headRow = new QHBoxLayout(heads);
            // The right margin of 12 matches that of the scrolled body below, so the headings
            // stand over their columns.
            headRow->setContentsMargins(0, 0, 12, 0);
            auto head3 = [&](const QString& text, int width) {
                auto* label = themedLabel(text, 9.5, QFont::DemiBold, Vedor::inkSoft, heads);
                QFont font = label->font();
                font.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
                label->setFont(font);
                // A width of 0 means the heading is not fixed; only PHRASE uses it, and takes the
                // space left over by the two number columns.
                if (width) {
                    label->setFixedWidth(width);
                    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
                }
                return label;
            };
            headRow->addWidget(head3(QStringLiteral("PHRASE"), 0), 1);
            // These widths, 38 and 70, are the same base widths given to the rank cells further
            // down, so a change to one needs the other changed too.
            headRow->addWidget(head3(QStringLiteral("THEM"), 38));
            headRow->addWidget(head3(QStringLiteral("YOU"), 70));
            column->addWidget(heads);
            auto* lines = clearScrollArea(panel_);
            auto* body = new QWidget(lines);
            auto* bodyColumn = new QVBoxLayout(body);
            bodyColumn->setContentsMargins(0, 0, 12, 0);
            bodyColumn->setSpacing(0);
            for (const auto& gap : gaps_) {
                auto* line = new QWidget(body);
                auto* cells = new QHBoxLayout(line);
                cells->setContentsMargins(0, 7, 0, 7);
                cells->setSpacing(6);
                auto* phrase = themedLabel(qs(gap.phrase), 12.5, QFont::Normal, Vedor::ink, line);
                phrase->setElided(true);
                phrase->setToolTip(qs(gap.phrase));
                cells->addWidget(phrase, 1);
                auto* code =
                    themedLabel(qs(gap.storefront).toUpper(), 10, QFont::DemiBold, Vedor::inkSoft, line);
                // A code with no known storefront is shown as the tip in place of a name.
                auto storefront = stillbrook::Markets::get(gap.storefront);
                code->setToolTip(storefront ? qs(storefront->name) : qs(gap.storefront));
                cells->addWidget(code);
                cells->addSpacing(4);
                auto* them = themedLabel(QStringLiteral("#%1").arg(gap.theirRank), 12, QFont::Bold,
                                         Vedor::coral, line);
                Fonts::holdWidthFor(them, 38, {them->text()});
                them->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
                cells->addWidget(them);
                // An absent rank is worded as "Not ranked", in a lighter weight than a number.
                auto* you = gap.ourRank ? themedLabel(QStringLiteral("#%1").arg(*gap.ourRank), 11.5,
                                                      QFont::DemiBold, Vedor::inkSoft, line)
                                        : themedLabel(QStringLiteral("Not ranked"), 11.5, QFont::Medium,
                                                      Vedor::inkSoft, line);
                // As wide as "Not ranked" in its own weight, so that rows
                // line up whether ranked or not.
                Fonts::holdWidth(you, 70, [you] {
                    // Measures both the label's own text and "Not ranked" in medium weight, and
                    // keeps the wider. If they take 22.1 and 58.3 with no margins, the result is
                    // 59; rounding up keeps a fraction of a pixel from cutting the text.
                    QFont unranked = you->font();
                    unranked.setWeight(QFont::Medium);
                    const QMargins margins = you->contentsMargins();
                    const double widest =
                        std::max(QFontMetricsF(you->font()).horizontalAdvance(you->text()),
                                 QFontMetricsF(unranked).horizontalAdvance(QStringLiteral("Not ranked")));
                    return margins.left() + margins.right() + static_cast<int>(std::ceil(widest));
                });
                you->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
                cells->addWidget(you);
                // Created under the line, the rule becomes a child of the body once the body's
                // column takes it in, and so sits between lines rather than inside one.
                auto* rule = new ColourShape(Vedor::hairline, 1, 0, line);
                rule->setFixedHeight(1);
                line->setAccessibleName(qs(gap.phrase));
                bodyColumn->addWidget(line);
                bodyColumn->addWidget(rule);
            }
            // Takes up spare height so that a few lines stay together at the top.
            bodyColumn->addStretch(1);
            lines->setWidget(body);
            column->addWidget(lines, 1);
        }
    }
    // With gaps to show, the scroll area takes the spare height and this stretch must not compete
    // for it. Without them it pushes the heading and message to the top.
    column->addStretch(selected && !gaps_.empty() ? 0 : 1);
}

// Does nothing without a current app, whose markets the request needs. The row is not altered
// here: it shows "Tracked" once the list is rebuilt from an entry marked as tracked.
void CompetitorsView::track(const stillbrook::LosingTo& entry) {
    auto app = selection_.currentApp();
    if (!app) return;
    const auto markets = app->markets;
    const auto storeId = entry.app.id;
    const auto name = entry.app.name;
    reload_.run("Track", HistoryModel::trackCompetitor(markets, storeId, name));
}

}  // namespace quillmere
