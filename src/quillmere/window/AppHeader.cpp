#include "quillmere/window/AppHeader.h"

#include <QDateTime>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <vector>

#include "quillmere/model/ChecksModel.h"
#include "quillmere/model/Feedback.h"
#include "quillmere/model/SheetsModel.h"
#include "quillmere/model/StatusState.h"
#include "quillmere/parts/AppIcon.h"
#include "quillmere/theme/Icons.h"
#include "quillmere/theme/Labels.h"
#include "quillmere/theme/Panels.h"
#include "quillmere/theme/Text.h"
#include "stillbrook/markets/Markets.h"
#include "stillbrook/model/Clock.h"
#include "stillbrook/model/TextTools.h"

namespace quillmere {

namespace {

// Outside text (a name, a subtitle, a category): one line, cut with "…" to
// the room the row leaves it.
ThemedLabel* outside(const QString& value, double size, QFont::Weight weight, const DynColor& colour,
                     QWidget* parent) {
    ThemedLabel* label = themedLabel(value, size, weight, colour, parent);
    label->setElided(true);
    return label;
}

std::string relative(std::int64_t seconds) {
    bool past = seconds >= 0;
    std::int64_t s = past ? seconds : -seconds;
    struct Unit {
        std::int64_t size;
        const char* name;
    } units[] = {{86400 * 365, "year"}, {86400 * 30, "month"}, {86400 * 7, "week"}, {86400, "day"},
                 {3600, "hour"},        {60, "minute"},        {1, "second"}};
    for (const auto& unit : units) {
        if (s >= unit.size || unit.size == 1) {
            std::string count = stillbrook::counted(s / unit.size, unit.name);
            return past ? count + " ago" : "in " + count;
        }
    }
    return "now";
}

// "1 rating", "12K ratings".
QString ratingText(int count) {
    return qs(stillbrook::TextTools::compactCount(count)) +
           (count == 1 ? QStringLiteral(" rating") : QStringLiteral(" ratings"));
}

}  // namespace

std::string AppHeader::lastChecked(const stillbrook::TrackedApp& app) {
    if (!app.lastChecked) return "Never checked";
    if (auto when = stillbrook::Clock::parseISO(*app.lastChecked)) {
        auto seconds =
            std::chrono::duration_cast<std::chrono::seconds>(stillbrook::Clock::now() - *when).count();
        return "Checked " + relative(seconds);
    }
    if (stillbrook::Clock::parseDay(*app.lastChecked)) {
        QDate day = QDate::fromString(qs(*app.lastChecked), Qt::ISODate);
        return "Last reading " + QLocale().toString(day, QStringLiteral("d MMM")).toStdString() +
               " (imported)";
    }
    return "Never checked";
}

std::string AppHeader::resumeLine(const stillbrook::Job& job) {
    int left = job.detail ? job.detail->left + job.detail->failed : std::max(0, job.total - job.progress);
    std::string suffix = job.params && job.params->store == "play" ? " on Google Play" : "";
    std::string cells = stillbrook::counted(left, "cell");
    if (job.status == "done") return cells + " failed in the last check" + suffix;
    std::string head = job.status == "stopped" ? "Last check stopped"
                       : job.message && job.message->rfind("Interrupted", 0) == 0
                           ? "Last check was interrupted"
                           : "Last check ended early";
    return head + " with " + cells + " to go" + suffix;
}

QStringList AppHeader::detailItems(const stillbrook::TrackedApp& app) {
    QStringList items;
    if (app.subtitle && !app.subtitle->empty()) items << qs(*app.subtitle);
    if (app.ratingCount >= 1) items << ratingText(app.ratingCount);
    if (app.category) items << qs(*app.category);
    if (app.kind == stillbrook::AppKind::brainstorm) items << qs(app.brief);
    return items;
}

QString AppHeader::flagsText(const stillbrook::TrackedApp& app) {
    QStringList flags;
    for (std::size_t i = 0; i < app.markets.size() && i < 6; ++i) {
        auto market = stillbrook::Markets::get(app.markets[i]);
        flags << (market ? qs(market->flag()) : QString());
    }
    return flags.join(QString());
}

QString AppHeader::flagsHelp(const stillbrook::TrackedApp& app) {
    QStringList codes;
    for (const auto& code : app.markets) codes << qs(code).toUpper();
    return codes.join(QStringLiteral(", "));
}

// The round icon buttons at the end of the header: a symbol on a soft capsule.
class HeaderButton : public PressButton {
public:
    HeaderButton(QString symbol, const QString& help, QWidget* parent)
        : PressButton(parent), symbol_(std::move(symbol)) {
        setFixedSize(32, 30);
        setToolTip(help);
        setAccessibleName(help);
    }
    void setLit(bool lit) {
        lit_ = lit;
        update();
    }
    bool lit() const { return lit_; }

protected:
    void paintLabel(QPainter& p) override {
        paintCapsule(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14.5, Vedor::glassHigh.alpha(0.8),
                     QPen(Vedor::hairlineStrong.now(), 1));
        Icons::paint(p, symbol_, QRectF(width() / 2.0 - 6.5, height() / 2.0 - 6.5, 13, 13),
                     lit_ ? Vedor::ping.now() : Vedor::inkSoft.now());
    }

private:
    QString symbol_;
    bool lit_ = false;
};

namespace {

// The small round dot between the items of the second identity line.
QWidget* dot(QWidget* parent) {
    auto* mark = new ColourShape(Vedor::inkFaint, 1, 1.5, parent);
    mark->setFixedSize(3, 3);
    return mark;
}

// The second identity line: its items one after another, a dot between two.
// Where the line is too narrow, its first item is cut with "…" and the rest
// reads whole; where the first would keep less than a few letters, the last
// items drop, each with the dot before it, so that no dot stands at an end
// or beside an item cut to nothing.
class DetailLine : public QWidget {
public:
    explicit DetailLine(QWidget* parent) : QWidget(parent) {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    // `dotted`: a dot stands before it when an item does.
    void add(ThemedLabel* label, bool dotted) {
        label->setParent(this);
        items_.push_back({label, dotted && !items_.empty() ? dot(this) : nullptr});
        updateGeometry();
    }
    QSize sizeHint() const override {
        return {items_.empty() ? 0 : restWidth(items_.size()) + natural(0), tall()};
    }
    QSize minimumSizeHint() const override {
        return {items_.empty() ? 0 : items_.front().label->minimumSizeHint().width(), tall()};
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        place();
    }
    bool event(QEvent* event) override {
        // An item's text or font changed.
        if (event->type() == QEvent::LayoutRequest) {
            updateGeometry();
            place();
        }
        return QWidget::event(event);
    }

private:
    struct Item {
        ThemedLabel* label;
        QWidget* dot;
    };
    static constexpr int gap = 8;
    int natural(std::size_t i) const { return items_[i].label->sizeHint().width(); }
    int tall() const {
        int most = 0;
        for (const auto& item : items_) most = std::max(most, item.label->sizeHint().height());
        return most;
    }
    // The width of the items after the first up to `count` items, each with
    // the room before it.
    int restWidth(std::size_t count) const {
        int width = 0;
        for (std::size_t i = 1; i < count && i < items_.size(); ++i)
            width += (items_[i].dot ? gap + items_[i].dot->width() + gap : gap) + natural(i);
        return width;
    }
    void place() {
        if (items_.empty()) return;
        ThemedLabel* first = items_.front().label;
        // What the first item keeps at least before the others drop: a few
        // letters and the ellipsis, or all of it when it is short.
        const QString text = first->text();
        const QMargins margins = first->contentsMargins();
        const int few =
            QFontMetrics(first->font()).horizontalAdvance(text.left(4) + QString::fromUtf8("\u2026")) +
            margins.left() + margins.right() + 1;
        const int keep = std::min(natural(0), few);
        std::size_t shown = items_.size();
        while (shown > 1 && keep + restWidth(shown) > width()) --shown;
        const int height = this->height();
        const int firstWidth = std::clamp(width() - restWidth(shown), 0, natural(0));
        const int firstHeight = first->sizeHint().height();
        first->setGeometry(0, (height - firstHeight) / 2, firstWidth, firstHeight);
        int x = firstWidth;
        for (std::size_t i = 1; i < items_.size(); ++i) {
            const Item& item = items_[i];
            const bool on = i < shown;
            if (item.dot) {
                item.dot->setVisible(on);
                if (on) {
                    x += gap;
                    item.dot->move(x, (height - item.dot->height()) / 2);
                    x += item.dot->width();
                }
            }
            item.label->setVisible(on);
            if (!on) continue;
            x += gap;
            const QSize size = item.label->sizeHint();
            item.label->setGeometry(x, (height - size.height()) / 2, size.width(), size.height());
            x += size.width();
        }
    }

    std::vector<Item> items_;
};

QWidget* brainstormMark(QWidget* parent) {
    auto* mark = new ColourShape(Vedor::swap, 0.14, 11, parent);
    mark->setFixedSize(46, 46);
    mark->setSymbol(QStringLiteral("sparkles"), 20, Vedor::swap);
    return mark;
}

QWidget* glowingIcon(const stillbrook::TrackedApp& app, QWidget* parent) {
    auto* icon = new AppIcon(app.iconURL, qs(app.name), 46, parent);
    auto* glow = new QGraphicsDropShadowEffect(icon);
    glow->setColor(Vedor::ping.alpha(0.18));
    glow->setBlurRadius(14 * 2);
    glow->setOffset(0, 0);
    icon->setGraphicsEffect(glow);
    return icon;
}

// A status line of at most two lines, its lines aligned to the right.
ThemedLabel* statusLabel(double size, QFont::Weight weight, const DynColor& colour, QWidget* parent) {
    ThemedLabel* label = themedLabel({}, size, weight, colour, parent);
    label->setAlignment(Qt::AlignRight | Qt::AlignTop);
    label->setMaxLines(2);
    return label;
}

}  // namespace

AppHeader::AppHeader(SheetsModel& sheets, ChecksModel& checks, Feedback& feedback,
                     const stillbrook::TrackedApp& app, QWidget* parent)
    : QWidget(parent), sheets_(sheets), checks_(checks), feedback_(feedback), app_(app) {
    const bool brainstorm = app.kind == stillbrook::AppKind::brainstorm;
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(24, 18, 24, 14);
    row->setSpacing(14);
    row->addWidget(brainstorm ? brainstormMark(this) : glowingIcon(app, this));

    auto* identity = new QVBoxLayout;
    identity->setSpacing(4);
    auto* first = new QHBoxLayout;
    first->setSpacing(8);
    auto* name = outside(qs(app.name), 21, QFont::Bold, Vedor::ink, this);
    name->setFont(Fonts::system(21, QFont::Bold, Fonts::Design::rounded));
    name->setToolTip(qs(app.name));
    name->setObjectName(QStringLiteral("appName"));
    first->addWidget(name, 0);
    name_ = name;
    const char* kind = app.kind == stillbrook::AppKind::mine         ? "Mine"
                       : app.kind == stillbrook::AppKind::competitor ? "Competitor"
                                                                     : "Brainstorm";
    auto* tag = themedLabel(kind, 10.5, QFont::DemiBold, Vedor::inkSoft, this);
    tag->setObjectName(QStringLiteral("kindTag"));
    // At least the capsule's height, more where the face needs it.
    tag->setContentsMargins(7, 1, 7, 1);
    tag->setMinimumHeight(18);
    tag->setAlignment(Qt::AlignCenter);
    tag->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    tag->setCapsuleBorder(Vedor::hairlineStrong);
    first->addWidget(tag);
    kindTag_ = tag;
    first->addStretch(1);
    identity->addLayout(first);

    auto* second = new DetailLine(this);
    if (app.subtitle && !app.subtitle->empty())
        second->add(outside(qs(*app.subtitle), 12.5, QFont::Normal, Vedor::inkSoft, this), true);
    if (app.ratingCount >= 1)
        second->add(themedLabel(ratingText(app.ratingCount), 12.5, QFont::Normal, Vedor::inkSoft, this),
                    true);
    if (app.category)
        second->add(outside(qs(*app.category), 12.5, QFont::Normal, Vedor::inkFaint, this), true);
    if (brainstorm) second->add(outside(qs(app.brief), 12.5, QFont::Normal, Vedor::inkSoft, this), false);
    identity->addWidget(second);
    // The identity column takes the free width; the row's spacing keeps at
    // least 12 points before the flags. The flags, the status and the
    // buttons follow it on its line, or go on a line of their own below it
    // where the header is too narrow to show the name beside them.
    main_ = new QBoxLayout(QBoxLayout::LeftToRight);
    main_->setSpacing(14);
    main_->addLayout(identity, 1);
    controls_ = new QHBoxLayout;
    controls_->setSpacing(14);
    main_->addLayout(controls_);
    row->addLayout(main_, 1);

    flags_ = new QWidget(this);
    auto* flagRow = new QHBoxLayout(flags_);
    flagRow->setContentsMargins(0, 0, 0, 0);
    flagRow->setSpacing(4);
    for (std::size_t i = 0; i < app.markets.size() && i < 6; ++i) {
        // A code that names no storefront has no flag to show.
        if (auto market = stillbrook::Markets::get(app.markets[i]))
            flagRow->addWidget(new FlagLabel(qs(market->flag()), 14, flags_));
    }
    flags_->setToolTip(flagsHelp(app));
    controls_->addWidget(flags_);

    statusColumn_ = new QWidget(this);
    auto* lines = new QVBoxLayout(statusColumn_);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(2);
    status_ = outside({}, 11, QFont::Normal, Vedor::inkFaint, statusColumn_);
    status_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    progress_ = outside({}, 10.5, QFont::DemiBold, Vedor::ping, statusColumn_);
    progress_->setFont(Fonts::system(10.5, QFont::DemiBold, Fonts::Design::rounded));
    progress_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    warning_ = statusLabel(10.5, QFont::Normal, Vedor::amber, statusColumn_);
    resumeLine_ = statusLabel(10.5, QFont::Normal, Vedor::amber, statusColumn_);
    for (QLabel* line : {status_, progress_, warning_, resumeLine_})
        lines->addWidget(line, 0, Qt::AlignRight);
    // Centred on the pills' middle, so a one-line status shares their
    // baseline instead of sitting at the top of the row.
    controls_->addWidget(statusColumn_, 0, Qt::AlignVCenter);

    // The menu owns Ctrl+R, Ctrl+. and Ctrl+J: one action per shortcut.
    stop_ = new Pill(QStringLiteral("Stop"), QString("stop.fill"), PillKind::danger, std::nullopt, this);
    stop_->setToolTip(QStringLiteral("Stop (Ctrl+.)"));
    connect(stop_, &QAbstractButton::clicked, this, &AppHeader::stop);
    controls_->addWidget(stop_);
    resume_ = new Pill(QStringLiteral("Resume"), QString("play.fill"), PillKind::quiet, std::nullopt, this);
    resume_->setToolTip(QStringLiteral("Check only the cells the last run did not finish"));
    connect(resume_, &QAbstractButton::clicked, this, [this] { checks_.resumeLast(); });
    controls_->addWidget(resume_);
    check_ = new Pill(QStringLiteral("Check now"), QString("dot.radiowaves.left.and.right"),
                      PillKind::primary, std::nullopt, this);
    check_->setToolTip(QStringLiteral("Check now (Ctrl+R)"));
    connect(check_, &QAbstractButton::clicked, this, [this] { checks_.checkNow(false); });
    controls_->addWidget(check_);
    auto* details =
        new HeaderButton(QStringLiteral("slider.horizontal.3"), QStringLiteral("App details"), this);
    connect(details, &QAbstractButton::clicked, this, [this] { sheets_.setDetailsOpen(true); });
    controls_->addWidget(details);
    researcher_ = new HeaderButton(QStringLiteral("bubble.left.and.text.bubble.right"),
                                   QStringLiteral("Researcher (Ctrl+J)"), this);
    connect(researcher_, &QAbstractButton::clicked, this,
            [this] { sheets_.setResearcherOpen(!sheets_.researcherOpen()); });
    controls_->addWidget(researcher_);

    // On a line of its own the row keeps to the left.
    controls_->addStretch(0);

    connect(&feedback_.status(), &StatusState::jobsChanged, this, &AppHeader::refresh);
    connect(&feedback_.status(), &StatusState::toastChanged, this, &AppHeader::refresh);
    // The unfinished run to resume is read on a worker and comes back later.
    connect(&checks_, &ChecksModel::resumableChanged, this, &AppHeader::refresh);
    connect(&sheets_, &SheetsModel::researcherOpenChanged, this, [this] {
        researcher_->setLit(sheets_.researcherOpen());
        fitToWidth();
    });
    researcher_->setLit(sheets_.researcherOpen());
    // "Checked 3 minutes ago" follows the clock while the header is shown.
    minuteTick_ = new QTimer(this);
    minuteTick_->setObjectName(QStringLiteral("minuteTick"));
    minuteTick_->setInterval(60 * 1000);
    connect(minuteTick_, &QTimer::timeout, this, &AppHeader::refresh);
    refresh();
    fitToWidth();
}

void AppHeader::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The time may have moved on while the header was hidden. The window's
    // first show follows the build's read by a few milliseconds: reading
    // again would only wait for the database, which the start's load of a
    // large app holds by then.
    const auto now = stillbrook::Clock::now();
    if (!refreshedAt_ || now < *refreshedAt_ || now - *refreshedAt_ >= std::chrono::seconds(1)) refresh();
    minuteTick_->start();
}

void AppHeader::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    minuteTick_->stop();
}

QString AppHeader::statusText() const {
    return status_->text();
}

QString AppHeader::progressText() const {
    return progress_->isVisibleTo(this) ? progress_->text() : QString();
}

QString AppHeader::warningText() const {
    return warning_->isVisibleTo(this) ? warning_->text() : QString();
}

QString AppHeader::resumeText() const {
    return resumeLine_->isVisibleTo(this) ? resumeLine_->text() : QString();
}

bool AppHeader::flagsShown() const {
    return flags_->isVisibleTo(this);
}

int AppHeader::statusWidthLimit() const {
    return statusColumn_->maximumWidth();
}

void AppHeader::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitToWidth();
}

void AppHeader::fitToWidth() {
    // Until the first layout the header counts as 1200 wide.
    const int measured = testAttribute(Qt::WA_Resized) || isVisible() ? width() : 1200;
    // Only a change is made: showing a widget lays it out at once, and a
    // header not yet shown would measure its flags in the flag font before
    // the window's first layout, which measures them anyway.
    const bool flags = !sheets_.researcherOpen() && measured > 1020;
    if (flags == flags_->isHidden()) flags_->setVisible(flags);
    const int limit = measured > 900 ? 270 : 170;
    // The name has the first claim on the row: beside it the status column
    // takes what the whole name leaves, down to a least width at which its
    // lines still say something, and only then is the name cut.
    const auto natural = [](const QLabel* line) {
        if (!line->isVisibleTo(line->parentWidget()) || line->text().isEmpty()) return 0;
        const QMargins margins = line->contentsMargins();
        return QFontMetrics(line->font()).horizontalAdvance(line->text()) + margins.left() + margins.right() +
               1;
    };
    int statusNeed = 0;
    for (const QLabel* line : {status_, progress_, warning_, resumeLine_})
        statusNeed = std::max(statusNeed, natural(line));
    statusNeed = std::min(statusNeed, limit);
    const int nameNeed = natural(name_) + 8 + kindTag_->sizeHint().width();
    // Margins, the icon and the spacing before and after the identity.
    const int fixed = 48 + 46 + 14 + 14;
    // The rest of the controls' row: what it asks without the status column.
    const int shownStatus = std::min(statusColumn_->sizeHint().width(), statusColumn_->maximumWidth());
    const int others = controls_->sizeHint().width() - shownStatus;
    constexpr int leastStatus = 110;
    const int room = measured - fixed - others - nameNeed;
    // Where the whole name and a status of its least width do not fit beside
    // the buttons, or the name would keep less than 160 points there (the
    // researcher open beside a window at its least size), the buttons move
    // below it, where the status has its whole column.
    const int leastBeside = std::min(statusNeed, leastStatus);
    const int statusBeside = std::clamp(room, leastBeside, limit);
    const int nameBeside = measured - fixed - others - std::min(statusNeed, statusBeside);
    const auto direction =
        room < leastBeside || nameBeside < 160 ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
    const int width = direction == QBoxLayout::TopToBottom ? limit : statusBeside;
    statusColumn_->setMaximumWidth(width);
    // Each line wraps within the column's limit, whatever its first line.
    for (QLabel* line : {status_, progress_, warning_, resumeLine_}) line->setMaximumWidth(width);
    turnBox(main_, direction);
}

void AppHeader::stop() {
    checks_.stopCurrent();
}

void AppHeader::refresh() {
    refreshedAt_ = stillbrook::Clock::now();
    std::optional<stillbrook::Job> active;
    for (const auto& job : feedback_.jobs()) {
        if (job.isActive() && job.appId && *job.appId == app_.id) {
            active = job;
            break;
        }
    }
    // Only read while nothing runs for the app.
    std::optional<stillbrook::Job> resumable = active ? std::nullopt : checks_.resumableJob();
    const bool checking = active && (active->kind == "check" || active->kind == "firstrun");
    status_->setText(qs(active ? active->message.value_or("Working") : lastChecked(app_)));

    QString progress, warning, resumeText;
    if (active && active->kind == "check") {
        if (const auto& detail = active->detail) {
            std::string line = detail->progressLine();
            if (auto pace = detail->paceLine()) line += " \u00B7 " + *pace;
            progress = qs(line);
            if (detail->throttleLine) {
                warning = qs(*detail->throttleLine);
            } else if (!detail->warnings.empty()) {
                warning = qs(detail->warnings.front());
            }
        }
    } else if (active) {
        if (active->total > 0)
            progress =
                QString::number(active->progress) + QStringLiteral(" of ") + QString::number(active->total);
    } else if (resumable) {
        resumeText = qs(resumeLine(*resumable));
    }
    progress_->setText(progress);
    progress_->setVisible(!progress.isEmpty());
    warning_->setText(warning);
    warning_->setVisible(!warning.isEmpty());
    resumeLine_->setText(resumeText);
    resumeLine_->setVisible(!resumeText.isEmpty());

    stop_->setVisible(active.has_value());
    resume_->setVisible(!active && resumable.has_value());
    if (checking) {
        double fraction = active->total < 1 ? 0 : static_cast<double>(active->progress) / active->total;
        check_->setTitle(QStringLiteral("Checking"));
        check_->setBusy(std::max(fraction, 0.04));
    } else {
        check_->setTitle(QStringLiteral("Check now"));
        check_->setBusy(std::nullopt);
    }
    // The status lines' width is shared with the name.
    fitToWidth();
}

}  // namespace quillmere
