/*
 * Builds one scrolling page of titled cards and can open it scrolled to a chosen card. The
 * constructor makes the scroll area, the page and a centred column, then passes content widgets to
 * add(), which has card() lay out a row and records it in cards_ and, if it has an anchor, in
 * anchors_. On showing, the view asks snapshotAnchor() for an anchor, and scrollTo() finds its row
 * through anchored(). The view stores none of the models it is given; they go straight to the
 * cards.
 */
#include "quillmere/settings/SettingsView.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QScrollBar>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "quillmere/services/Updater.h"
#include "quillmere/services/UpdatesSection.h"
#include "quillmere/settings/CardParts.h"
#include "quillmere/settings/SettingsCards.h"
#include "quillmere/theme/ControlsAccessible.h"
#include "quillmere/theme/Motion.h"
#include "quillmere/theme/Panels.h"
#include "stillbrook/platform/Words.h"

namespace quillmere {

using CardParts::local;

// Both flags must be present, in any order. The arguments app, --snapshot, --settings-at, ads give
// ads; without --snapshot the same list gives nothing. The word is not checked here, since
// scrollTo() ignores an anchor it does not know.
std::optional<std::string> SettingsView::anchorFromArguments(const std::vector<std::string>& arguments) {
    if (std::find(arguments.begin(), arguments.end(), "--snapshot") == arguments.end()) return std::nullopt;
    auto at = std::find(arguments.begin(), arguments.end(), "--settings-at");
    // A flag that stands last has no word after it, and end() must not be read.
    if (at == arguments.end() || std::next(at) == arguments.end()) return std::nullopt;
    return *std::next(at);
}

// The static is shared by the whole process, and callers get a reference, so a value they assign
// stays for later showings.
std::optional<std::string>& SettingsView::snapshotAnchor() {
    static std::optional<std::string> anchor = [] {
        std::vector<std::string> arguments;
        // A first call made before the application object exists leaves the anchor empty, and the
        // arguments are not read again.
        if (QCoreApplication::instance()) {
            for (const QString& argument : QCoreApplication::arguments())
                arguments.push_back(argument.toStdString());
        }
        return anchorFromArguments(arguments);
    }();
    return anchor;
}

// The row belongs to parent, and content ends up owned by the glass panel, so callers may create
// content without a parent.
QWidget* SettingsView::card(const QString& title, const QString& explanation, QWidget* content,
                            QWidget* parent) {
    auto* rowWidget = new QWidget(parent);
    auto* line = new QHBoxLayout(rowWidget);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(24);
    auto* header = new QWidget(rowWidget);
    auto* texts = new QVBoxLayout(header);
    // The 18 above the title matches the panel's inner margin, so the title starts level with the
    // content beside it.
    texts->setContentsMargins(0, 18, 0, 0);
    texts->setSpacing(4);
    auto* heading = themedLabel(title, 14.5, QFont::DemiBold, Vedor::ink, header);
    heading->setAccessibleName(title);
    // The column holds its title on one line in whatever face it is drawn in.
    Fonts::holdWidthFor(header, 220, {title}, heading);
    texts->addWidget(heading);
    if (!explanation.isEmpty()) {
        auto* more = themedLabel(explanation, 11.5, QFont::Normal, Vedor::inkSoft, header);
        more->setWordWrap(true);
        texts->addWidget(more);
    }
    texts->addStretch(1);
    line->addWidget(header, 0, Qt::AlignTop);
    auto* panel = new GlassPanel(14, false, std::nullopt, rowWidget);
    auto* inside = new QVBoxLayout(panel);
    inside->setContentsMargins(18, 18, 18, 18);
    inside->setSpacing(12);
    content->setParent(panel);
    inside->addWidget(content);
    // Stretch 1 against the header's 0 gives the panel the width left over. Aligned to the top, a
    // short panel is not stretched to the height of a long explanation.
    line->addWidget(panel, 1, Qt::AlignTop);
    return rowWidget;
}

QWidget* SettingsView::row(const QString& label, QWidget* control, QWidget* parent) {
    auto* rowWidget = new QWidget(parent);
    auto* line = new QHBoxLayout(rowWidget);
    line->setContentsMargins(0, 0, 0, 0);
    // The label wraps rather than push its control past a narrow page.
    auto* text = themedLabel(label, 12.5, QFont::Normal, Vedor::inkSoft, rowWidget);
    text->setWordWrap(true);
    line->addWidget(text, 1);
    control->setParent(rowWidget);
    // The row's label names its control for assistive technology (a
    // field's editor, not only its box).
    nameByLabel(control, label);
    line->addWidget(control);
    return rowWidget;
}

SettingsView::SettingsView(SheetsModel& sheets, ChecksModel& checks, SettingsModel& settings,
                           SelectionState& selection, Feedback& feedback, Handover& handover,
                           WholeReload& reload, QWidget* parent)
    : QWidget(parent) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    scroll_ = clearScrollArea(this);
    outer->addWidget(scroll_);
    auto* page = new QWidget(scroll_);
    auto* centre = new QHBoxLayout(page);
    centre->setContentsMargins(26, 0, 26, 36);
    centre->addStretch(1);
    column_ = new QWidget(page);
    // The stretches of 1, 100 and 1 give the column nearly the whole width until it meets this
    // maximum; beyond it the sides share the rest. With 1,480 between the margins, the column
    // takes 1,080 and each side 200.
    column_->setMaximumWidth(1080);
    centre->addWidget(column_, 100);
    centre->addStretch(1);
    auto* stack = new QVBoxLayout(column_);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(22);
    auto* heading = themedLabel(QStringLiteral("Settings"), 24, QFont::Bold, Vedor::ink, column_);
    heading->setFont(Fonts::system(24, QFont::Bold, Fonts::Design::rounded));
    heading->setContentsMargins(0, 20, 0, 4);
    stack->addWidget(heading);

    // The order of these calls is the order on the page and in cards_. A card given an anchor as
    // last argument can be reached by scrollTo().
    add(QStringLiteral("AI"),
        local("Writes listing options and local phrases with your Claude or ChatGPT plan, or your own API "
              "key. It runs "
              "on this Mac with every tool switched off, and only when you press a button."),
        new AICard(settings, feedback));
    add(QStringLiteral("Checks"),
        QStringLiteral("Apple slows its search near 20 calls a minute, so checks are paced. Every answer is "
                       "kept for the day."),
        new ChecksCard(settings));
    add(QStringLiteral("Alerts"),
        local("After each check, one notification when ranks move, also for checks while the app is closed. "
              "It shows "
              "on this Mac only; a click opens the app's Board."),
        new AlertsCard(settings), "alerts");
    add(QStringLiteral("Board"), QStringLiteral("What each cell shows, and how the details panel opens."),
        new BoardCard(settings));
    add(QStringLiteral("App Store Connect"),
        local("API keys stay in your Keychain and are only ever sent to Apple, signed into short-lived "
              "tokens."),
        new AscCard(sheets, checks, selection, feedback, handover, reload));
    add(QStringLiteral("Apple Ads popularity"),
        QStringLiteral(
            "Apple's own search popularity. Read-only: nothing here can create, enable or spend anything."),
        new AdsCard(checks, selection, feedback, handover, reload), "ads");
    add(QStringLiteral("Default markets"),
        QString::fromUtf8(
            "New apps start with these, in this order. Size is iPhone users × spending × store access on "
            "a log scale, USA = 10."),
        new MarketsCard(settings));
    add(QStringLiteral("Never track"),
        QStringLiteral(
            "Apps Tessarine refuses to add or import. One per line: a store id, a bundle id or Play package "
            "(end with .* for a prefix), or the start of an app name."),
        new NeverTrackCard(feedback, handover), "never");
    add(QStringLiteral("Agents (MCP)"), McpCard::explanation(), new McpCard(feedback));
    add(QStringLiteral("Data"), DataCard::explanation(),
        new DataCard(settings, selection, feedback, handover, reload));
    add(QStringLiteral("Privacy"),
        QStringLiteral(
            "Anonymous counts tell us which parts of Tessarine get used and what crashes, so we fix the "
            "right things first."),
        new PrivacyCard(feedback, handover), "privacy");
    add(QStringLiteral("Backups"),
        QStringLiteral(
            "A copy is made automatically before every database update and before a restore. Back up by "
            "hand before big changes."),
        new BackupsCard(settings, selection, handover));
    add(QStringLiteral("Updates"),
        QStringLiteral(
            "New versions arrive signed, and each is checked to be genuine before it is installed. You are "
            "asked before anything is installed."),
        new UpdatesSection(Updater::shared()), "updates");
    // Comes after the last card, so that spare height collects below the cards; a card added later
    // would land under it.
    stack->addStretch(1);
    // A scroll area needs the page's layout in place before setWidget(), or the page would not be
    // visible.
    scroll_->setWidget(page);
}

// Needs column_ and its layout to exist. A null anchor keeps the card out of anchors_ but not out
// of cards_; an anchor used twice would point to the later card.
void SettingsView::add(const QString& title, const QString& explanation, QWidget* content,
                       const char* anchor) {
    QWidget* rowWidget = card(title, explanation, content, column_);
    column_->layout()->addWidget(rowWidget);
    cards_.emplace_back(title, rowWidget);
    if (anchor) anchors_[anchor] = rowWidget;
}

QWidget* SettingsView::anchored(const std::string& anchor) const {
    // The index operator would insert a null entry for an unknown name, and a const method cannot
    // use it.
    auto found = anchors_.find(anchor);
    return found == anchors_.end() ? nullptr : found->second;
}

void SettingsView::scrollTo(const std::string& anchor) {
    QWidget* target = anchored(anchor);
    if (!target) return;
    // The page takes its size first, because the position read next depends on the heights of the
    // cards above the target.
    scroll_->widget()->adjustSize();
    const int top = target->mapTo(scroll_->widget(), QPoint(0, 0)).y();
    // The scroll bar limits the value to its range: if that ends at 900, a card at 1,200 stays 300
    // below the top edge.
    scroll_->verticalScrollBar()->setValue(top);
}

void SettingsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Applies to every showing, not just the first. The timer's call holds its own copy of the
    // anchor, and with this as its context it is dropped if the view is destroyed first.
    if (auto anchor = snapshotAnchor()) {
        // After the layout has given every card its height.
        QTimer::singleShot(0, this, [this, anchor = *anchor] { scrollTo(anchor); });
    }
}

}  // namespace quillmere
