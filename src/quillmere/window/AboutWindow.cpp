/*
 * Builds the About window as one fixed-width column and keeps its two changing texts current. The
 * constructor lays out the rows and connects the actions, which read from the settings when
 * triggered. The database path is filled in by resizeEvent, and the update notice by a lambda that
 * runs once at the end of construction and again whenever the updater reports a change.
 */
#include "quillmere/window/AboutWindow.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QClipboard>
#include <QPainter>

#include "quillmere/model/Feedback.h"
#include "quillmere/model/SettingsModel.h"
#include "quillmere/services/Updater.h"
#include "quillmere/theme/KeyFocus.h"
#include "quillmere/theme/Panels.h"
#include "quillmere/theme/TessarineIcon.h"
#include "quillmere/theme/Text.h"
#include "stillbrook/model/Clock.h"
#include "stillbrook/model/Version.h"
#include "stillbrook/platform/Words.h"

namespace quillmere {

namespace {

// The label is made without a parent here; the window takes ownership once the layout holding it
// belongs to the window.
QLabel* centred(const QString& text, double size, QFont::Weight weight, const DynColor& colour) {
    QLabel* label = themedLabel(text, size, weight, colour);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

}  // namespace

AboutView::AboutView(SettingsModel& settings, Feedback& feedback, QWidget* parent)
    : QWidget(parent), settings_(settings), feedback_(feedback) {
    setWindowTitle(QStringLiteral("About Tessarine"));
    setFixedWidth(420);
    closeByKeys(this);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(28, 28, 28, 28);
    stack->setSpacing(14);

    auto* icon = new AppIconArt(TessarineIcon::Detail::full, this);
    icon->setFixedSize(128, 128);
    stack->addWidget(icon, 0, Qt::AlignHCenter);

    auto* names = new QVBoxLayout;
    names->setSpacing(4);
    auto* name = centred(QStringLiteral("Tessarine"), 22, QFont::Bold, Vedor::ink);
    // Replaces the font the helper has just set, since the helper offers no choice of design.
    name->setFont(Fonts::system(22, QFont::Bold, Fonts::Design::rounded));
    names->addWidget(name);
    // The version text is passed with its length, so it need not end in a null character.
    auto* version =
        centred(QStringLiteral("Version %1 (build %2)")
                    .arg(QString::fromUtf8(stillbrook::AppVersion::short_.data(),
                                           static_cast<qsizetype>(stillbrook::AppVersion::short_.size())))
                    .arg(static_cast<long long>(stillbrook::AppVersion::build)),
                12, QFont::Normal, Vedor::inkSoft);
    version->setTextInteractionFlags(Qt::TextSelectableByMouse);
    names->addWidget(version);
    stack->addLayout(names);

    stack->addWidget(
        centred(qs(stillbrook::platform::localWords(
                    "App Store and Google Play keyword research. Everything stays in one database on "
                    "this Mac.")),
                12, QFont::Normal, Vedor::inkSoft));

    // Starts empty; resizeEvent writes the shortened path once the window has a width.
    path_ = themedLabel({}, 10, QFont::Medium, Vedor::inkFaint, this);
    path_->setFont(Fonts::system(10, QFont::Medium, Fonts::Design::monospaced));
    path_->setAlignment(Qt::AlignCenter);
    path_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    path_->setToolTip(qs(settings_.files().databasePath()));
    // The line is shortened in the middle; copying takes the whole path.
    auto* copy = new QAction(QStringLiteral("Copy Path"), path_);
    // The path is asked for at the click, not captured when the window is built.
    connect(copy, &QAction::triggered, this,
            [this] { QApplication::clipboard()->setText(qs(settings_.files().databasePath())); });
    path_->addAction(copy);
    // Makes a right click list the label's own actions, here Copy Path, in place of the standard
    // menu of selectable text.
    path_->setContextMenuPolicy(Qt::ActionsContextMenu);
    stack->addWidget(path_);

    // Shown only while the update driver has found a newer version.
    auto* notice = centred({}, 11, QFont::Normal, Vedor::inkSoft);
    notice->setObjectName(QStringLiteral("updateNotice"));
    // A hidden notice takes no room in the layout, so the window's fixed height has to be measured
    // again each time the notice appears, goes or changes its text.
    auto showNotice = [this, notice] {
        const auto& found = Updater::shared().lastFound();
        notice->setVisible(found.has_value());
        if (found) notice->setText(QStringLiteral("Version %1 is available.").arg(*found));
        setFixedHeight(sizeHint().height());
    };
    stack->addWidget(notice);
    // With the label as context the connection ends when the label is destroyed, so a later signal
    // from the shared updater cannot run the lambda on dead pointers.
    connect(&Updater::shared(), &Updater::changed, notice, showNotice);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->addStretch(1);
    auto* folder = new Pill(QStringLiteral("Show Data Folder"), QStringLiteral("folder"), PillKind::quiet);
    connect(folder, &QAbstractButton::clicked, this, [this] { settings_.files().revealDataFolder(); });
    actions->addWidget(folder);
    auto* diagnostics =
        new Pill(QStringLiteral("Copy Diagnostics"), QStringLiteral("stethoscope"), PillKind::quiet);
    connect(diagnostics, &QAbstractButton::clicked, this, [this] { settings_.copyDiagnostics(); });
    actions->addWidget(diagnostics);
    actions->addStretch(1);
    stack->addLayout(actions);

    stack->addWidget(centred(makerLine(), 10.5, QFont::Normal, Vedor::inkFaint));
    // Runs last because it fixes the height from the size hint, which must already count every
    // row. It also sets the first state of the notice, as an update found before this window
    // opened sends no new signal.
    showNotice();
}

// Takes the first four characters of today's date as the year, so it relies on that text beginning
// with the year.
QString AboutView::makerLine() {
    return QStringLiteral("© %1 Tessarine").arg(qs(stillbrook::Clock::today().substr(0, 4)));
}

void AboutView::paintEvent(QPaintEvent*) {
    // The colour is resolved at each paint, so the background follows a change of look.
    QPainter(this).fillRect(rect(), Vedor::abyss.now());
}

void AboutView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // One line, shortened in the middle when the path is long.
    const QString full = qs(settings_.files().databasePath());
    // 56 is the column's left and right margins, 28 each, leaving 420 - 56 = 364 for the path;
    // change them together. The cut starts from the full path, never from the label's already
    // shortened text.
    path_->setText(path_->fontMetrics().elidedText(full, Qt::ElideMiddle, width() - 56));
}

}  // namespace quillmere
