#include "quillmere/window/AppHeader.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>

#include "quillmere/model/AppModel.h"
#include "quillmere/theme/Panels.h"
#include "quillmere/window/AppIcon.h"
#include "stillbrook/model/Clock.h"
#include "stillbrook/model/TextTools.h"

namespace quillmere {

namespace {

QLabel* text(const QString& value, double size, QFont::Weight weight, const DynColor& colour, QWidget* parent) {
    return themedLabel(value, size, weight, colour, parent);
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

}  // namespace

std::string AppHeader::lastChecked(const stillbrook::TrackedApp& app) {
    if (!app.lastChecked) return "Never checked";
    if (auto when = stillbrook::Clock::parseISO(*app.lastChecked)) {
        auto seconds = std::chrono::duration_cast<std::chrono::seconds>(stillbrook::Clock::now() - *when).count();
        return "Checked " + relative(seconds);
    }
    if (stillbrook::Clock::parseDay(*app.lastChecked)) {
        QDate day = QDate::fromString(QString::fromStdString(*app.lastChecked), Qt::ISODate);
        return "Last reading " + QLocale().toString(day, QStringLiteral("d MMM")).toStdString() + " (imported)";
    }
    return "Never checked";
}

std::string AppHeader::resumeLine(const stillbrook::Job& job) {
    int left = job.detail ? job.detail->left + job.detail->failed : std::max(0, job.total - job.progress);
    std::string suffix = job.params && job.params->store == "play" ? " on Google Play" : "";
    std::string cells = stillbrook::counted(left, "cell");
    if (job.status == "done") return cells + " failed in the last check" + suffix;
    std::string head = job.status == "stopped"                                      ? "Last check stopped"
                       : job.message && job.message->rfind("Interrupted", 0) == 0 ? "Last check was interrupted"
                                                                                   : "Last check ended early";
    return head + " with " + cells + " to go" + suffix;
}

AppHeader::AppHeader(AppModel& model, const stillbrook::TrackedApp& app, QWidget* parent)
    : QWidget(parent), model_(model), app_(app) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(24, 18, 24, 14);
    row->setSpacing(14);
    row->addWidget(new AppIcon(app.iconURL, QString::fromStdString(app.name), 46, this));

    auto* identity = new QVBoxLayout;
    identity->setSpacing(4);
    auto* first = new QHBoxLayout;
    first->setSpacing(8);
    auto* name = text(QString::fromStdString(app.name), 21, QFont::Bold, Vedor::ink, this);
    name->setToolTip(QString::fromStdString(app.name));
    first->addWidget(name);
    const char* kind = app.kind == stillbrook::AppKind::mine         ? "Mine"
                       : app.kind == stillbrook::AppKind::competitor ? "Competitor"
                                                                     : "Brainstorm";
    auto* tag = text(kind, 10.5, QFont::DemiBold, Vedor::inkSoft, this);
    tag->setContentsMargins(7, 0, 7, 0);
    tag->setFixedHeight(18);
    tag->setStyleSheet(QStringLiteral("border: 1px solid %1; border-radius: 9px;")
                           .arg(Vedor::hairlineStrong.now().name(QColor::HexArgb)));
    first->addWidget(tag);
    first->addStretch(1);
    identity->addLayout(first);
    QStringList second;
    if (app.subtitle && !app.subtitle->empty()) second << QString::fromStdString(*app.subtitle);
    if (app.ratingCount >= 1) {
        second << QString::fromStdString(stillbrook::TextTools::compactCount(app.ratingCount)) +
                      (app.ratingCount == 1 ? " rating" : " ratings");
    }
    if (app.category) second << QString::fromStdString(*app.category);
    identity->addWidget(text(second.join(QString::fromUtf8("  \u00B7  ")), 12.5, QFont::Normal, Vedor::inkSoft, this));
    row->addLayout(identity, 1);
    row->addSpacing(12);

    auto* statusColumn = new QVBoxLayout;
    statusColumn->setSpacing(2);
    status_ = text({}, 11, QFont::Normal, Vedor::inkFaint, this);
    status_->setAlignment(Qt::AlignRight);
    progress_ = text({}, 10.5, QFont::DemiBold, Vedor::ping, this);
    progress_->setAlignment(Qt::AlignRight);
    statusColumn->addWidget(status_);
    statusColumn->addWidget(progress_);
    row->addLayout(statusColumn);

    // The menu owns Ctrl+R, Ctrl+. and Ctrl+J: one action per shortcut.
    stop_ = new Pill(QStringLiteral("Stop"), QString("stop.fill"), PillKind::danger, std::nullopt, this);
    connect(stop_, &QAbstractButton::clicked, this, [this] { model_.stopCurrent(); });
    row->addWidget(stop_);
    check_ = new Pill(QStringLiteral("Check now"), QString("dot.radiowaves.left.and.right"), PillKind::primary,
                      std::nullopt, this);
    check_->setToolTip(QStringLiteral("Check now (Ctrl+R)"));
    connect(check_, &QAbstractButton::clicked, this, [this] { model_.checkNow(false); });
    row->addWidget(check_);
    auto* details = new Pill(QString(), QString("slider.horizontal.3"), PillKind::quiet, std::nullopt, this);
    details->setToolTip(QStringLiteral("App details"));
    connect(details, &QAbstractButton::clicked, this, [this] { model_.setDetailsOpen(true); });
    row->addWidget(details);
    auto* researcher =
        new Pill(QString(), QString("bubble.left.and.text.bubble.right"), PillKind::quiet, std::nullopt, this);
    researcher->setToolTip(QStringLiteral("Researcher (Ctrl+J)"));
    connect(researcher, &QAbstractButton::clicked, this,
            [this] { model_.setResearcherOpen(!model_.researcherOpen()); });
    row->addWidget(researcher);

    connect(&model_.status(), &StatusState::jobsChanged, this, &AppHeader::refresh);
    refresh();
}

QString AppHeader::statusText() const {
    return status_->text();
}

void AppHeader::refresh() {
    std::optional<stillbrook::Job> active;
    for (const auto& job : model_.jobs()) {
        if (job.isActive() && job.appId && *job.appId == app_.id) {
            active = job;
            break;
        }
    }
    const bool checking = active && (active->kind == "check" || active->kind == "firstrun");
    status_->setText(QString::fromStdString(active ? active->message.value_or("Working") : lastChecked(app_)));
    QString progress;
    if (active && active->kind == "check" && active->detail) {
        progress = QString::fromStdString(active->detail->progressLine());
    } else if (active && active->total > 0) {
        progress = QString::number(active->progress) + " of " + QString::number(active->total);
    }
    progress_->setText(progress);
    progress_->setVisible(!progress.isEmpty());
    stop_->setVisible(active.has_value());
    if (checking) {
        double fraction = active->total < 1 ? 0 : static_cast<double>(active->progress) / active->total;
        check_->setTitle(QStringLiteral("Checking"));
        check_->setBusy(std::max(fraction, 0.04));
    } else {
        check_->setTitle(QStringLiteral("Check now"));
        check_->setBusy(std::nullopt);
    }
}

}  // namespace quillmere
