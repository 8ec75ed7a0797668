/*
 * Builds the left column from the current apps, folders and selection, and turns clicks and menu
 * picks into calls on the models. The constructor lays out the fixed parts once and then calls
 * rebuild, which runs again on each of three signals from the selection state. A rebuild goes
 * through addSection for each kind and placeRow for each entry, passing along a shrinking map of
 * the former rows, so that an entry still listed gets its old control back. A click on a row only
 * changes the selection; the signal from that brings the next rebuild.
 */
#include "quillmere/window/Sidebar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QTextBoundaryFinder>
#include <utility>

#include "quillmere/model/ChecksModel.h"
#include "quillmere/model/Feedback.h"
#include "quillmere/model/SelectionState.h"
#include "quillmere/model/SheetsModel.h"
#include "quillmere/model/SidebarModel.h"
#include "quillmere/model/StatusState.h"
#include "quillmere/parts/AppIcon.h"
#include "quillmere/theme/ControlsAccessible.h"
#include "quillmere/theme/Icons.h"
#include "quillmere/theme/Panels.h"
#include "quillmere/theme/TessarineIcon.h"
#include "quillmere/theme/Text.h"

namespace quillmere {

using stillbrook::AppKind;

namespace {

// Counts user-perceived characters up to a UTF-16 position.
int graphemesBefore(const QString& text, qsizetype position) {
    // The walk counts boundaries, the one at `position` included. In "Sleep: Rain" with position 5
    // it passes 1 to 5 and stops at 6, giving 5. An emoji of two UTF-16 units adds a single
    // boundary and so counts once.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (true) {
        qsizetype next = finder.toNextBoundary();
        if (next == -1 || next > position) break;
        ++count;
    }
    return count;
}

// Outside text (a name, a folder's name): cut with "…" to its column.
ThemedLabel* outsideLabel(const QString& value, double size, QFont::Weight weight, const DynColor& colour,
                          QWidget* parent) {
    ThemedLabel* shown = themedLabel(value, size, weight, colour, parent);
    shown->setElided(true);
    // Ignored drops the text's own width from the layout: a long name takes the room that is left
    // and is elided there, instead of asking for its full length in a column of fixed width.
    shown->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return shown;
}

// One tracked entry's row. It stays the same control for as long as its
// entry is listed and only its contents are drawn anew when what it shows
// changes: the keys on it stay where they are through a pick, a check's end
// or a restore, and a screen reader hears no move.
class AppRow : public PressButton {
public:
    // The row stays empty until showEntry is called, which placeRow does right after creating it.
    // The id never changes: one row serves one entry for as long as it lives.
    AppRow(ChecksModel& checks, Feedback& feedback, std::int64_t id, QWidget* parent)
        : PressButton(parent), checks_(checks), id_(id) {
        setFixedHeight(40);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(8, 0, 8, 0);
        row->setSpacing(9);
        // Progress is followed here, apart from the rebuilds: a job that moves on touches only the
        // arc. With `this` as context the connection ends with the row.
        connect(&feedback.status(), &StatusState::jobsChanged, this, [this] { refreshJob(); });
    }
    std::int64_t id() const { return id_; }
    // Shows the entry; the contents are built again only when they differ.
    void showEntry(const stillbrook::TrackedApp& app, bool selected) {
        // Only what is drawn counts. The kind matters just as brainstorm or not, since that picks
        // the symbol or the icon: a move from My Apps to Competitors builds nothing anew.
        if (built_ && selected == selected_ && app.name == app_.name && app.iconURL == app_.iconURL &&
            (app.kind == AppKind::brainstorm) == (app_.kind == AppKind::brainstorm) &&
            codes(app) == codes(app_)) {
            // The stored copy is renewed all the same, so that the next comparison starts from the
            // entry as it is now.
            app_ = app;
            return;
        }
        // Worked out before app_ is overwritten, as it compares with the name shown until now.
        const bool renamed = !built_ || app.name != app_.name;
        app_ = app;
        selected_ = selected;
        built_ = true;
        auto* row = static_cast<QHBoxLayout*>(layout());
        // The old contents are deleted at once. Deleting a layout item leaves its widget alive, so
        // both are deleted, and one nested level is enough for the text column. From here until it
        // is set again below, arc_ points to a deleted widget: refreshJob must not run in between.
        while (QLayoutItem* item = row->takeAt(0)) {
            if (item->layout())
                while (QLayoutItem* inner = item->layout()->takeAt(0)) {
                    delete inner->widget();
                    delete inner;
                }
            delete item->widget();
            delete item;
        }
        if (renamed) {
            setToolTip(qs(app.name));
            // Announced by its whole name; the row shows a short one.
            setAccessibleName(qs(app.name));
        }
        if (app.kind == AppKind::brainstorm) {
            auto* mark = new ColourShape(Vedor::swap, 0.16, 6, this);
            mark->setFixedSize(24, 24);
            mark->setSymbol(QStringLiteral("sparkles"), 11, Vedor::swap);
            row->addWidget(mark);
        } else {
            row->addWidget(new AppIcon(app.iconURL, qs(app.name), 24, this));
        }
        auto* text = new QVBoxLayout;
        text->setSpacing(1);
        text->addWidget(outsideLabel(Sidebar::shortName(qs(app.name)), 12.5,
                                     selected ? QFont::DemiBold : QFont::Medium, Vedor::ink, this));
        text->addWidget(outsideLabel(codes(app), 10, QFont::Normal, Vedor::inkFaint, this));
        // The stretch gives the text column all the width the icon and the arc leave; the labels
        // ask for none themselves.
        row->addLayout(text, 1);
        arc_ = new ProgressArc(0, Vedor::ping, this);
        arc_->setFixedSize(12, 12);
        row->addWidget(arc_);
        // The new arc starts at 0 and knows nothing of a running job. It gets its progress and
        // visibility here rather than at the next jobsChanged.
        refreshJob();
        // The background of a selected row is painted by paintLabel and not by a child widget, so
        // the row itself has to be repainted.
        update();
    }

protected:
    void paintLabel(QPainter& p) override {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 9, 9);
        if (selected_) {
            p.fillPath(shape, Vedor::glassHigh.now());
            QPainterPath capsule;
            // Starts one pixel left of the row, where the widget's edge cuts it, so 2 of its 3
            // pixels show. In a row 40 high it runs from 11 to 29.
            capsule.addRoundedRect(QRectF(-1, height() / 2.0 - 9, 3, 18), 1.5, 1.5);
            // The accent glows in its own colour.
            p.setRenderHint(QPainter::Antialiasing);
            p.strokePath(capsule, QPen(Vedor::ping.alpha(0.3), 4));
            p.fillPath(capsule, Vedor::ping.now());
        }
    }

private:
    // At most four markets, in their given order: us, gb, de, fr, jp give "US · GB · DE · FR".
    // showEntry compares this string, so a change in the fifth market redraws nothing.
    static QString codes(const stillbrook::TrackedApp& app) {
        QStringList shown;
        for (std::size_t i = 0; i < app.markets.size() && i < 4; ++i) shown << qs(app.markets[i]).toUpper();
        return shown.join(QString::fromUtf8(" \u00B7 "));
    }
    void refreshJob() {
        // jobsChanged can come before the first showEntry, when there is no arc yet.
        if (!arc_) return;
        auto job = checks_.activeJob(id_);
        arc_->setVisible(job.has_value());
        // A job without a total shows an empty arc instead of dividing by zero. With whole-number
        // counts the cast keeps 3 of 12 at 0.25, where it would otherwise become 0.
        if (job) arc_->setProgress(job->total < 1 ? 0 : static_cast<double>(job->progress) / job->total);
    }

    ChecksModel& checks_;
    std::int64_t id_;
    stillbrook::TrackedApp app_;
    bool selected_ = false;
    // False until the first showEntry, so that the first call builds the contents even for an
    // entry that equals the empty app_.
    bool built_ = false;
    // Null until the first showEntry and replaced whenever the contents are built again. The row
    // owns it as its parent widget.
    ProgressArc* arc_ = nullptr;
};

class AddButton : public PressButton {
public:
    explicit AddButton(QWidget* parent) : PressButton(parent) {
        setFixedSize(26, 26);
        // The menu's "Add App…" owns Ctrl+N: one action per shortcut.
        setToolTip(QStringLiteral("Add app (Ctrl+N)"));
        setAccessibleName(QStringLiteral("Add app"));
    }

protected:
    void paintLabel(QPainter& p) override {
        QPainterPath circle;
        // Half a pixel in from each side: the outline is centred on the path, so its 1 pixel width
        // stays inside the 26 pixel button.
        circle.addEllipse(QRectF(0.5, 0.5, 25, 25));
        p.fillPath(circle, Vedor::glassHigh.now());
        p.strokePath(circle, QPen(Vedor::hairlineStrong.now(), 1));
        Icons::paint(p, "plus", QRectF(7, 7, 12, 12), Vedor::ink.now());
    }
};

}  // namespace

// The title is also set as the button's text, though paintLabel draws it from title_: Qt's
// accessibility takes a button's name from its text.
SidebarRow::SidebarRow(const QString& title, const QString& icon, bool selected, QWidget* parent)
    : PressButton(parent), title_(title), icon_(icon), selected_(selected) {
    setFixedHeight(34);
    setText(title);
}

void SidebarRow::paintLabel(QPainter& p) {
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 9, 9);
    if (selected_) p.fillPath(shape, Vedor::glassHigh.now());
    // Symbol and title stand in the columns of an app row: the symbol centred in a box of 24
    // behind the margin of 8, so at 14, and the title from 8 + 24 + 9 = 41.
    Icons::paint(p, icon_, QRectF(8 + 6, height() / 2.0 - 6, 12, 12), Vedor::ink.now());
    p.setFont(Fonts::system(12.5, QFont::Medium));
    p.setPen(Vedor::ink.now());
    p.drawText(QRectF(8 + 24 + 9, 0, width() - 41, height()), Qt::AlignVCenter | Qt::AlignLeft, title_);
}

// Names under 23 characters stay whole. For a longer one the separators are tried in the order of
// the list, not of the name, each at its first place only: a colon wins over " - " even where it
// stands later. When no separator fits, the name stays whole too.
QString Sidebar::shortName(const QString& name) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, name);
    int length = 0;
    while (finder.toNextBoundary() != -1) ++length;
    if (length < 23) return name;
    const QString separators[] = {":", QString::fromUtf8(" \u2013 "), " - ", " | ",
                                  QString::fromUtf8(" \u2014 ")};
    for (const QString& separator : separators) {
        qsizetype at = name.indexOf(separator);
        // "Go: Weather Radar - Live Maps" has only 2 characters before the colon, so the search
        // goes on and cuts it at the dash, giving "Go: Weather Radar".
        if (at >= 0 && graphemesBefore(name, at) >= 3) return name.left(at).trimmed();
    }
    return name;
}

// The models are held by reference and must outlive the column.
Sidebar::Sidebar(SheetsModel& sheets, ChecksModel& checks, SidebarModel& sidebar, SelectionState& selection,
                 Feedback& feedback, QWidget* parent)
    : QWidget(parent),
      sheets_(sheets),
      checks_(checks),
      sidebar_(sidebar),
      selection_(selection),
      feedback_(feedback) {
    setFixedWidth(248);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 18, 16, 16);
    header->setSpacing(9);
    header->addWidget(new AppMark(20, this));
    header->addWidget(themedLabel(QStringLiteral("Tessarine"), 14, QFont::Bold, Vedor::ink, this));
    header->addStretch(1);
    auto* add = new AddButton(this);
    connect(add, &QAbstractButton::clicked, this, [this] { sheets_.setAddAppOpen(true); });
    header->addWidget(add);
    column->addLayout(header);

    auto* scroll = new QScrollArea(this);
    // The content takes the viewport's width, so the elided labels are cut to it and no horizontal
    // bar is needed.
    scroll->setWidgetResizable(true);
    followContentHeight(scroll);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget(scroll);
    content->setAutoFillBackground(false);
    // Holds only what rebuild lays out. The header and the Settings row stay outside it and so
    // survive takeApart.
    list_ = new QVBoxLayout(content);
    list_->setContentsMargins(10, 0, 10, 16);
    list_->setSpacing(20);
    scroll->setWidget(content);
    // Setting the widget turns its own background on again: the column's
    // material shows through instead.
    content->setAutoFillBackground(false);
    scroll->setAutoFillBackground(false);
    column->addWidget(scroll, 1);

    auto* line = new ColourShape(Vedor::hairline, 1, 0, this);
    line->setFixedHeight(1);
    column->addWidget(line);
    auto* settingsBox = new QVBoxLayout;
    settingsBox->setContentsMargins(10, 10, 10, 10);
    settingsRow_ =
        new SidebarRow(QStringLiteral("Settings"), QStringLiteral("slider.horizontal.3"), false, this);
    // The menu's "Settings…" owns Ctrl+,.
    connect(settingsRow_, &QAbstractButton::clicked, this,
            [this] { selection_.select(Selection::settings()); });
    settingsBox->addWidget(settingsRow_);
    column->addLayout(settingsBox);

    // Three signals, one answer: rebuild reads the whole state anew, so a burst of them in any
    // order ends at the same list.
    connect(&selection_, &SelectionState::appsChanged, this, &Sidebar::rebuild);
    connect(&selection_, &SelectionState::foldersChanged, this, &Sidebar::rebuild);
    connect(&selection_, &SelectionState::selectionChanged, this, &Sidebar::rebuild);
    // Comes last, since rebuild uses both list_ and settingsRow_.
    rebuild();
}

void Sidebar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Only a part-transparent tint, laid under the whole column; the scroll area and its content
    // paint no background so that it stays visible behind the rows.
    p.fillRect(rect(), Vedor::abyss.alpha(0.55));
}

namespace {

// Takes every item out of the layout: the rows are kept for the list drawn
// next, the rest (headings, notes, folder lines) goes.
void takeApart(QLayout* layout) {
    // Nested layouts are emptied first; for these the item is the layout itself, so deleting the
    // item removes it. An AppRow is merely let go: it remains a child of the content widget until
    // placeRow lays it out again or rebuild deletes it.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QLayout* inner = item->layout()) {
            takeApart(inner);
        } else if (QWidget* shown = item->widget(); shown && !dynamic_cast<AppRow*>(shown)) {
            shown->deleteLater();
        }
        delete item;
    }
}

}  // namespace

// The order matters: the rows move into `kept`, the layout is emptied, and the sections then take
// back the rows they need. What is left in `kept` belongs to entries no longer shown. With rows 1,
// 2 and 3 and only entries 1 and 3 listed now, row 2 is left and deleted.
void Sidebar::rebuild() {
    // Every change of the list (a pick, a check's end, an entry moved or no
    // longer tracked, a restore) comes in bursts of several signals. The
    // rows stay the same controls while their entries are listed: only
    // what surrounds them is laid out again, so the keys on a row never
    // move, and only the row of an entry gone is deleted.
    auto kept = std::exchange(appRows_, {});
    takeApart(list_);
    rows_.clear();
    addSection(QStringLiteral("My Apps"), AppKind::mine, QStringLiteral("None yet"), kept);
    addSection(QStringLiteral("Competitors"), AppKind::competitor, QStringLiteral("None yet"), kept);
    addSection(QStringLiteral("Brainstorms"), AppKind::brainstorm, QStringLiteral("Start one from a topic"),
               kept);
    list_->addStretch(1);
    // Left for the keeper of the sidebar's keys to see going: a row that
    // has them hands them to the one now in its place first.
    for (auto& [id, row] : kept) row->deleteLater();
    settingsRow_->setSelected(selection_.selection().kind == Selection::Kind::settings);
}

// Lays out the heading, then each folder of this kind with its entries, then the entries outside
// them. The note stands in when there are no entries, but folders are drawn all the same, with a
// count of 0.
void Sidebar::addSection(const QString& title, AppKind kind, const QString& note,
                         std::map<std::int64_t, PressButton*>& kept) {
    QWidget* content = list_->parentWidget();
    auto* stack = new QVBoxLayout;
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(3);
    list_->addLayout(stack);
    auto* heading = new SectionLabel(title, content);
    heading->setContentsMargins(8, 0, 8, 5);
    stack->addWidget(heading);
    std::vector<stillbrook::TrackedApp> entries;
    for (const auto& app : selection_.apps()) {
        if (app.kind == kind) entries.push_back(app);
    }
    if (entries.empty()) {
        auto* shown = themedLabel(note, 12, QFont::Normal, Vedor::inkFaint, content);
        shown->setContentsMargins(8, 0, 8, 0);
        stack->addWidget(shown);
    }
    std::vector<std::int64_t> folderIds;
    for (const auto& folder : selection_.folders()) {
        if (folder.kind != kind) continue;
        folderIds.push_back(folder.id);
        int count = 0;
        for (const auto& app : entries) count += app.folderId == folder.id ? 1 : 0;
        auto* head = new QHBoxLayout;
        head->setContentsMargins(8, 4, 8, 2);
        head->setSpacing(6);
        auto* icon = new ColourShape(Vedor::inkSoft, 0, 0, content);
        icon->setFixedSize(12, 12);
        icon->setSymbol(QStringLiteral("folder"), 10.5, Vedor::inkSoft);
        head->addWidget(icon);
        head->addWidget(outsideLabel(qs(folder.name), 12, QFont::DemiBold, Vedor::inkSoft, content), 1);
        ThemedLabel* shownCount =
            themedLabel(QString::number(count), 10.5, QFont::DemiBold, Vedor::inkFaint, content);
        shownCount->setFont(Fonts::system(10.5, QFont::DemiBold, Fonts::Design::rounded));
        shownCount->setObjectName(QStringLiteral("folderCount"));
        head->addWidget(shownCount);
        stack->addLayout(head);
        for (const auto& app : entries) {
            if (app.folderId == folder.id) placeRow(stack, app, 8, kept);
        }
    }
    // An entry is loose when it has no folder, or when its folder is not among this section's. One
    // that still points to a folder of another kind is thus shown here rather than dropped.
    for (const auto& app : entries) {
        bool loose =
            !app.folderId || std::find(folderIds.begin(), folderIds.end(), *app.folderId) == folderIds.end();
        if (loose) placeRow(stack, app, 0, kept);
    }
}

// Moves the entry's row from `kept` to appRows_, or makes a new one. Erasing it from `kept` is
// what spares it the deletion at the end of rebuild.
void Sidebar::placeRow(QVBoxLayout* stack, const stillbrook::TrackedApp& app, int indent,
                       std::map<std::int64_t, PressButton*>& kept) {
    const bool selected = selection_.selection() == Selection::app(app.id);
    const std::int64_t id = app.id;
    AppRow* row = nullptr;
    if (auto found = kept.find(id); found != kept.end()) {
        // The header knows no AppRow, so the maps hold PressButton pointers. Only this method
        // fills appRows_, and only with AppRow, which makes the static cast hold.
        row = static_cast<AppRow*>(found->second);
        kept.erase(found);
    } else {
        row = new AppRow(checks_, feedback_, id, list_->parentWidget());
        // Connected once, when the row is made: connecting again on reuse would handle each click
        // twice. The lambda keeps the id and not the entry, which may change under the row.
        connect(row, &QAbstractButton::clicked, this, [this, id] { selection_.select(Selection::app(id)); });
        row->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(row, &QWidget::customContextMenuRequested, this, [this, id, row](const QPoint& at) {
            // The entry as listed now: the row outlives a move or a rename.
            for (const auto& each : selection_.apps())
                if (each.id == id) showMenu(each, row->mapToGlobal(at));
        });
    }
    row->showEntry(app, selected);
    appRows_[id] = row;
    rows_.push_back(id);
    // Each row gets a line of its own to carry the indent: 8 inside a folder, 0 outside.
    auto* line = new QHBoxLayout;
    line->setContentsMargins(indent, 0, 0, 0);
    line->addWidget(row);
    stack->addLayout(line);
}

// The caller owns the box, runs it and acts on the answer; nothing is deleted here.
std::unique_ptr<QMessageBox> Sidebar::stopTrackingQuestion(const QString& name, QWidget* parent) {
    auto ask = std::make_unique<QMessageBox>(parent);
    ask->setIcon(QMessageBox::Warning);
    ask->setWindowTitle(QStringLiteral("Tessarine"));
    // The name is outside text: plain, and cut to a line's width.
    ask->setTextFormat(Qt::PlainText);
    const QString shown = QFontMetrics(ask->font()).elidedText(name, Qt::ElideRight, 360);
    ask->setText(QStringLiteral("Stop tracking ") + shown + QStringLiteral("?"));
    ask->setInformativeText(
        QStringLiteral("Its keywords, readings and notes are deleted with it. A copy of your "
                       "data is saved to the Backups folder first."));
    ask->addButton(QStringLiteral("Stop Tracking"), QMessageBox::DestructiveRole);
    // Cancel is the default, so pressing Return on the open question keeps the entry.
    ask->setDefaultButton(ask->addButton(QMessageBox::Cancel));
    return ask;
}

// Builds the menu for the entry as it is now and blocks until the menu closes. The actions copy
// the id, kind and name instead of holding `app`, since the list can change while the menu or the
// question is open.
void Sidebar::showMenu(const stillbrook::TrackedApp& app, const QPoint& at) {
    QMenu menu(this);
    const std::int64_t id = app.id;
    if (app.kind == AppKind::mine) {
        menu.addAction(QStringLiteral("Move to Competitors"), this,
                       [this, id] { sidebar_.moveToKind(id, AppKind::competitor); });
    } else {
        menu.addAction(QStringLiteral("Move to My Apps"), this,
                       [this, id] { sidebar_.moveToKind(id, AppKind::mine); });
    }
    QMenu* folders = menu.addMenu(QStringLiteral("Move to folder"));
    folders->addAction(QStringLiteral("None"), this, [this, id] { sidebar_.moveToFolder(id, std::nullopt); });
    for (const auto& folder : selection_.folders()) {
        // Only folders of the entry's own kind are offered: addSection looks for an entry's folder
        // among those alone.
        if (folder.kind != app.kind) continue;
        const std::int64_t folderId = folder.id;
        folders->addAction(qs(folder.name), this,
                           [this, id, folderId] { sidebar_.moveToFolder(id, folderId); });
    }
    const AppKind kind = app.kind;
    folders->addAction(QString::fromUtf8("New folder\u2026"), this,
                       [this, id, kind] { sidebar_.moveToNewFolder(id, kind); });
    menu.addAction(QString::fromUtf8("App details\u2026"), this, [this, id] {
        // setDetailsOpen takes no id, so the entry is selected first.
        selection_.select(Selection::app(id));
        sheets_.setDetailsOpen(true);
    });
    menu.addSeparator();
    const QString name = qs(app.name);
    menu.addAction(QStringLiteral("Stop tracking"), this, [this, id, name] {
        auto ask = stopTrackingQuestion(name, this);
        ask->exec();
        // Cancel and Escape both end here; only the destructive button goes on.
        if (ask->buttonRole(ask->clickedButton()) != QMessageBox::DestructiveRole) return;
        // The row just goes from the list: a screen reader is told why.
        sidebar_.stopTracking(id, [self = QPointer<QWidget>(this), name] {
            if (self) sayAloud(self, name + QStringLiteral(" is no longer tracked."));
        });
    });
    menu.exec(at);
}

}  // namespace quillmere
