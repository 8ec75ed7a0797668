/*
 * Builds the row of controls above the board and fits it to the width at hand. A control writes
 * its choice to BoardState, BoardModel or SelectionState and does not restyle itself; the change
 * signal comes back to refresh(), which sets labels, chips, search text and switch from those
 * values. Layout runs apart from that: a resize or a change of app calls arrange(), which compares
 * widthFor() of each arrangement with the real width and hands the chosen one to apply(). The
 * numbers in widthFor() mirror those in apply() and the constructor, so they have to change
 * together.
 */
#include "quillmere/board/BoardToolbar.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

#include "quillmere/board/BoardState.h"
#include "quillmere/model/BoardModel.h"
#include "quillmere/model/SelectionState.h"
#include "quillmere/model/SheetsModel.h"
#include "quillmere/model/ShownAppModel.h"
#include "quillmere/theme/ControlsAccessible.h"
#include "quillmere/theme/Fields.h"
#include "quillmere/theme/Icons.h"
#include "quillmere/theme/KeyFocus.h"
#include "quillmere/theme/Panels.h"
#include "stillbrook/model/TextTools.h"

namespace quillmere {

namespace {

// A borderless button that opens a menu built when it is clicked.
class MenuButton : public PressButton {
public:
    MenuButton(QString icon, double size, DynColor colour, std::function<QMenu*()> build, QWidget* parent)
        : PressButton(parent),
          icon_(std::move(icon)),
          size_(size),
          colour_(colour),
          build_(std::move(build)) {
        // A builder may return null, and then nothing opens. popup() returns at once, so the menu
        // has to outlive this call; the builder's side keeps it, not the button.
        connect(this, &QAbstractButton::clicked, this, [this] {
            if (QMenu* menu = build_()) menu->popup(mapToGlobal(QPoint(0, height())));
        });
    }
    void setLabel(const QString& text) {
        setText(text);
        // The size hint depends on the text, so the layout has to be told to ask for it again.
        updateGeometry();
        update();
    }
    QSize sizeHint() const override {
        // The 16 is the icon's 11 plus a gap of 5, the same x at which paintLabel() starts the
        // text. A title 40 wide with an icon gives 16 + 40 + 4 = 60; without one, 44.
        QFontMetrics m(Fonts::system(size_, QFont::DemiBold));
        return {(icon_.isEmpty() ? 0 : 16) + m.horizontalAdvance(text()) + 4, 26};
    }

protected:
    void paintLabel(QPainter& p) override {
        double x = 0;
        if (!icon_.isEmpty()) {
            Icons::paint(p, icon_, QRectF(0, (height() - 11) / 2.0, 11, 11), colour_.now());
            x = 16;
        }
        p.setFont(Fonts::system(size_, QFont::DemiBold));
        p.setPen(colour_.now());
        p.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }

private:
    QString icon_;
    double size_;
    // Kept as a DynColor and resolved with now() at each paint, so a button follows a change of
    // look without being rebuilt.
    DynColor colour_;
    std::function<QMenu*()> build_;
};

// One verdict chip, or "All".
class Chip : public PressButton {
public:
    Chip(std::optional<stillbrook::Verdict> verdict, QString title, QWidget* parent)
        : PressButton(parent), verdict_(verdict) {
        setText(title);
        // One choice of the filter: checked while it is the filter shown.
        setCheckable(true);
        setAccessibleKind(this, AccessibleKind::choice);
        setAccessibleName(verdict ? QStringLiteral("Only ") + title : QStringLiteral("All verdicts"));
        fitLabel();
    }
    std::optional<stillbrook::Verdict> verdict() const { return verdict_; }
    // Called from refresh() alone, for every chip. The checked state is set along with selected_,
    // so what assistive technology reads agrees with what is painted.
    void setSelected(bool selected) {
        selected_ = selected;
        setChecked(selected);
        update();
    }
    bool selected() const { return selected_; }

protected:
    // The title measured in the face it is drawn in now.
    void fitLabel() override {
        QFontMetrics m(Fonts::system(11, QFont::DemiBold));
        // Mirrors paintLabel(): 9 on each side, and 10 more for the dot of 6 and its gap of 4. A
        // title 30 wide needs 58 with a verdict and 48 for the chip without one. The height grows
        // with the font but stays at 24 or more.
        setFixedSize(9 + (verdict_ ? 10 : 0) + m.horizontalAdvance(text()) + 9, std::max(24, m.height() + 6));
    }

    // A press asks for the filter; the board's filter checks the chip.
    void nextCheckState() override {}
    void paintLabel(QPainter& p) override {
        paintCapsule(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 11.5,
                     selected_ ? QBrush(Vedor::glassHigh.now()) : QBrush(),
                     QPen(selected_ ? Vedor::hairlineStrong.now() : Vedor::hairline.now(), 1));
        double x = 9;
        if (verdict_) {
            p.setPen(Qt::NoPen);
            p.setBrush(Vedor::verdict(verdict_).now());
            p.drawEllipse(QRectF(x, height() / 2.0 - 3, 6, 6));
            x += 10;
        }
        p.setFont(Fonts::system(11, QFont::DemiBold));
        p.setPen(selected_ ? Vedor::ink.now() : Vedor::inkSoft.now());
        p.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }

private:
    // Empty for the "All" chip, which makes it equal to an empty board filter in refresh().
    std::optional<stillbrook::Verdict> verdict_;
    bool selected_ = false;
};

class IconButton : public PressButton {
public:
    explicit IconButton(QWidget* parent) : PressButton(parent) { setFixedSize(32, 30); }

protected:
    void paintLabel(QPainter& p) override {
        paintCapsule(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14.5, Vedor::glassHigh.alpha(0.8),
                     QPen(Vedor::hairlineStrong.now(), 1));
        Icons::paint(p, QStringLiteral("square.and.arrow.up"), QRectF(rect()).adjusted(10, 9, -10, -9),
                     Vedor::ink.now());
    }
};

// A rounded box or capsule behind a row of children.
class FieldBox : public QWidget {
public:
    FieldBox(bool capsule, QWidget* parent) : QWidget(parent), capsule_(capsule) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // Half a pixel in on each side, so that the outline, one pixel wide, falls on whole pixels
        // and is not cut at the widget's edge.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        paintCapsule(p, box, capsule_ ? box.height() / 2 : 9, Vedor::abyss.alpha(capsule_ ? 0.45 : 0.55),
                     QPen(capsule_ ? Vedor::hairline.now() : Vedor::hairlineStrong.now(), 1));
    }

private:
    bool capsule_;
};

// A small icon with no behaviour of its own, used at the head of the add and search fields. Its
// width of 12 is counted in the add box's limits.
class Glyph : public QWidget {
public:
    Glyph(QString name, DynColor colour, QWidget* parent)
        : QWidget(parent), name_(std::move(name)), colour_(colour) {
        setFixedSize(12, 12);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        Icons::paint(p, name_, QRectF(rect()), colour_.now());
    }

private:
    QString name_;
    DynColor colour_;
};

// Makes the bare line edit shared by the add and search fields; the parent is the box that draws
// the background and gets the focus ring.
QLineEdit* plainEdit(double size, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setFrame(false);
    edit->setFont(Fonts::system(size));
    edit->setAttribute(Qt::WA_MacShowFocusRect, false);
    // Drawn on the toolbar's own capsule: no base of its own. A palette
    // rather than a style sheet, which would route the field and every
    // later look-up of its style through the style-sheet engine.
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    edit->setPalette(palette);
    followLook(edit, {{QPalette::Text, Vedor::ink}, {QPalette::PlaceholderText, Vedor::inkFaint}});
    // The capsule it sits in shows where typing goes.
    if (parent) FocusRing::around(parent, edit);
    return edit;
}

// The add field's hints for its two scopes.
const QString englishOnlyHint = QStringLiteral("Add an English-only keyword");
const QString allMarketsHint = QStringLiteral("Add a keyword in English");

}  // namespace

// Builds every widget once, for all arrangements; later only visibility, titles and the add box's
// place change. The model signals are connected near the end, and refresh() and apply() come last
// because they touch nearly all of these widgets.
BoardToolbar::BoardToolbar(ShownAppModel& shown, SheetsModel& sheets, BoardModel& board,
                           SelectionState& selection, BoardState& state, QWidget* parent)
    : QWidget(parent), shown_(shown), sheets_(sheets), board_(board), selection_(selection), state_(state) {
    // The toolbar takes the width it is given and picks what fits in it.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    top_ = new QHBoxLayout;
    top_->setContentsMargins(0, 0, 0, 0);
    // The add field, when it stands on this line, keeps to the left.
    top_->addStretch(1);
    column->addLayout(top_);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    column->addLayout(row);
    row_ = row;

    // The add field.
    addBox_ = new FieldBox(false, this);
    addBox_->setFixedHeight(32);
    auto* addRow = new QHBoxLayout(addBox_);
    addRow->setContentsMargins(11, 0, 8, 0);
    addRow->setSpacing(6);
    addRow->addWidget(new Glyph(QStringLiteral("plus"), Vedor::ping, addBox_));
    add_ = plainEdit(13, addBox_);
    add_->setAccessibleName(QStringLiteral("Add a keyword"));
    // The field never gets narrower than its longer placeholder: when the
    // other labels grow ("Rank in GB"), the toolbar steps down to a narrower
    // arrangement instead of cutting the hint. The line edit keeps a few
    // points of its own around the text.
    const QFontMetrics addMetrics(add_->font());
    // Both hints are measured because refresh() swaps them with the scope, and a swap must not
    // change the minimum width. Hints 150 and 172 wide give 172 + 8 = 180.
    const int hintRoom = std::max(addMetrics.horizontalAdvance(englishOnlyHint),
                                  addMetrics.horizontalAdvance(allMarketsHint)) +
                         8;
    // The field may grow to 210, or stays at hintRoom where a large font makes that more, so the
    // maximum is never below the minimum.
    const int addMost = std::max(210, hintRoom);
    add_->setMinimumWidth(hintRoom);
    add_->setMaximumWidth(addMost);
    addRow->addWidget(add_, 1);
    auto* scope = new MenuButton(
        {}, 11, Vedor::inkSoft, [this] { return scopeMenu(); }, addBox_);
    scope->setToolTip(QStringLiteral(
        "Where a new keyword is tracked. All markets: the AI finds the local phrase for each market."));
    scope_ = scope;
    addRow->addWidget(scope_);
    // Left margin, glyph, gap, field, gap, scope button, right margin. With hintRoom at 180 the
    // box is at least 11 + 12 + 6 + 180 + 6 + 70 + 8 = 293 wide, and at most 343 with the field at
    // 210 and the button at 90.
    addBox_->setMinimumWidth(11 + 12 + 6 + hintRoom + 6 + 70 + 8);
    addBox_->setMaximumWidth(11 + 12 + 6 + addMost + 6 + 90 + 8);
    row->addWidget(addBox_, 1);
    // The model knows the unsent phrase, to name it if the app goes first.
    connect(add_, &QLineEdit::textEdited, this,
            [this](const QString& text) { selection_.setDraftPhrase(text.toStdString()); });
    connect(add_, &QLineEdit::returnPressed, this, [this] {
        // The field empties once the keyword is stored: a refused add leaves
        // the phrase to try again, and what was typed meanwhile stays.
        const QString typed = add_->text();
        selection_.setDraftPhrase({});  // sent: its add says what became of it
        // The core's own rule for a phrase: blank or invisible text is none.
        if (!stillbrook::TextTools::phrase(typed.toStdString())) {
            add_->clear();  // nothing to add and nothing to keep
            return;
        }
        // The phrase and the scope are those of the moment Return was pressed. The callback can
        // run after the toolbar is gone, hence the QPointer, which turns null when the field is
        // destroyed, and the copy of the typed text.
        board_.addKeyword(typed.toStdString(), state_.scope(), [field = QPointer<QLineEdit>(add_), typed] {
            if (!field) return;
            if (field->text() == typed) field->clear();
            // The row appears somewhere in the
            // grid; the field says it came.
            sayAloud(field, QStringLiteral("Added ") + typed.trimmed() + QStringLiteral("."));
        });
    });

    rebuild_ = new Pill(QStringLiteral("Rebuild from listing"), QStringLiteral("wand.and.stars"),
                        PillKind::quiet, std::nullopt, this);
    connect(rebuild_, &QAbstractButton::clicked, this, [this] { board_.startFirstRun(); });
    row->addWidget(rebuild_);

    searchBox_ = new FieldBox(true, this);
    searchBox_->setFixedHeight(30);
    auto* searchRow = new QHBoxLayout(searchBox_);
    searchRow->setContentsMargins(10, 0, 10, 0);
    searchRow->setSpacing(6);
    searchRow->addWidget(new Glyph(QStringLiteral("magnifyingglass"), Vedor::inkFaint, searchBox_));
    search_ = plainEdit(12.5, searchBox_);
    search_->setPlaceholderText(QStringLiteral("Find"));
    search_->setAccessibleName(QStringLiteral("Find a keyword"));
    // Takes the text BoardState started with, which was set without a signal.
    search_->setText(qs(state_.search()));
    searchRow->addWidget(search_, 1);
    // A MenuButton for its looks only: its builder returns null, so the click opens nothing and
    // the connection below does the work. Emptying the state's search makes refresh() empty the
    // field and hide this button.
    auto* clear = new MenuButton(
        QStringLiteral("xmark.circle.fill"), 11, Vedor::inkFaint, [] { return nullptr; }, searchBox_);
    clear->setAccessibleName(QStringLiteral("Clear search"));
    clear_ = clear;
    connect(clear_, &QAbstractButton::clicked, this, [this] { state_.setSearch(""); });
    searchRow->addWidget(clear_);
    row->addWidget(searchBox_);
    // textEdited comes from the user's typing and not from setText(), so the text refresh() writes
    // into the field does not come back here.
    connect(search_, &QLineEdit::textEdited, this,
            [this](const QString& text) { state_.setSearch(text.toStdString()); });
    row->addStretch(1);

    auto* sort = new MenuButton(
        QStringLiteral("arrow.up.arrow.down"), 11.5, Vedor::ink, [this] { return sortMenu(); }, this);
    sort->setToolTip(QStringLiteral("Sort keywords. Click a market's column head to sort by rank there."));
    sort_ = sort;
    row->addWidget(sort_);

    chipRow_ = new QWidget(this);
    chipRow_->setAccessibleName(QStringLiteral("Filter by verdict"));
    auto* chips = new QHBoxLayout(chipRow_);
    chips->setContentsMargins(0, 0, 0, 0);
    chips->setSpacing(4);
    // A click only asks the model for the filter. The chip lights up when boardFilterChanged
    // reaches refresh(), so a filter chosen from the menu shows on the chips in the same way.
    auto addChip = [&](std::optional<stillbrook::Verdict> verdict, const QString& title) {
        auto* chip = new Chip(verdict, title, chipRow_);
        connect(chip, &QAbstractButton::clicked, this, [this, verdict] { board_.setBoardFilter(verdict); });
        chips->addWidget(chip);
        chips_.push_back(chip);
    };
    addChip(std::nullopt, QStringLiteral("All"));
    for (auto verdict : BoardRules::verdictOrder()) addChip(verdict, BoardRules::verdictTitle(verdict));
    row->addWidget(chipRow_);

    auto* filter = new MenuButton(
        QStringLiteral("line.3.horizontal.decrease"), 11.5, Vedor::ink, [this] { return filterMenu(); },
        this);
    filter->setToolTip(QStringLiteral("Show keywords with this verdict in any market"));
    filter_ = filter;
    row->addWidget(filter_);

    auto* hiddenGroup = new QHBoxLayout;
    hiddenGroup->setSpacing(6);
    hiddenWord_ = themedLabel(QStringLiteral("Hidden"), 11.5, QFont::Normal, Vedor::inkSoft, this);
    hiddenWord_->setToolTip(QStringLiteral("Show hidden keywords"));
    hiddenGroup->addWidget(hiddenWord_);
    hidden_ = new VedorSwitch(selection_.showHidden(), this);
    hidden_->setAccessibleName(QStringLiteral("Show hidden keywords"));
    hidden_->setToolTip(QStringLiteral("Show hidden keywords"));
    connect(hidden_, &VedorSwitch::toggledByUser, this, [this](bool on) {
        // The new value is stored before the reload is asked for, so the reload starts with it in
        // place.
        selection_.setShowHidden(on);
        selection_.reloadCurrent();
    });
    hiddenGroup->addWidget(hidden_);
    row->addLayout(hiddenGroup);

    export_ = new Pill(QStringLiteral("Export"), QStringLiteral("square.and.arrow.up"), PillKind::quiet,
                       std::nullopt, this);
    export_->setToolTip(QStringLiteral("Save a spreadsheet or a client report (Ctrl+E)"));
    connect(export_, &QAbstractButton::clicked, this, [this] { sheets_.setExportOpen(true); });
    row->addWidget(export_);
    // Export has two buttons with the same action; apply() shows the pill or this icon, not both.
    exportIcon_ = new IconButton(this);
    exportIcon_->setToolTip(QStringLiteral("Export (Ctrl+E)"));
    exportIcon_->setAccessibleName(QStringLiteral("Export"));
    connect(exportIcon_, &QAbstractButton::clicked, this, [this] { sheets_.setExportOpen(true); });
    row->addWidget(exportIcon_);

    connect(&state_, &BoardState::scopeChanged, this, &BoardToolbar::refresh);
    connect(&state_, &BoardState::sortChanged, this, &BoardToolbar::refresh);
    connect(&state_, &BoardState::searchChanged, this, &BoardToolbar::refresh);
    connect(&board_, &BoardModel::boardFilterChanged, this, &BoardToolbar::refresh);
    connect(&selection_, &SelectionState::showHiddenChanged, this, &BoardToolbar::refresh);
    // A change of app calls for arrange() rather than refresh(), because a brainstorm has no
    // Rebuild pill and so needs less width.
    connect(&selection_, &SelectionState::selectionChanged, this, &BoardToolbar::arrange);
    connect(&selection_, &SelectionState::appsChanged, this, &BoardToolbar::arrange);
    // Gives the sort and filter buttons their titles, which widthFor() measures later. The wide
    // arrangement then stands until the first resize event brings a real width to arrange().
    refresh();
    apply(Arrangement::wide);
}

QMenu* BoardToolbar::scopeMenu() {
    // The three menus share menu_, so at most one exists at a time. A closed menu stays until the
    // next one is built, and a pointer returned from here is good only until then.
    delete menu_;
    menu_ = new QMenu(this);
    // The scope is captured by value, since the action fires after this method has returned. The
    // two strings are the ones refresh() compares with.
    auto item = [this](const QString& title, const std::string& scope) {
        QAction* action = addChoice(menu_, title, state_.scope() == scope);
        connect(action, &QAction::triggered, this, [this, scope] { state_.setScope(scope); });
    };
    item(QStringLiteral("Track in every market"), "all");
    item(QStringLiteral("English markets only"), "english");
    return menu_;
}

QMenu* BoardToolbar::sortMenu() {
    delete menu_;
    menu_ = new QMenu(this);
    // With no board shown the rules get a null pointer and have to build the items without one.
    const auto& board = shown_.board();
    for (const auto& item : BoardRules::sortItems(state_.sort(), board ? &*board : nullptr)) {
        // An empty key stands for a separator, not for a sort that can be chosen.
        if (item.key.empty()) {
            menu_->addSeparator();
            continue;
        }
        QAction* action = addChoice(menu_, item.title, item.checked);
        action->setData(qs(item.key));
        // A copy for the lambda: the item belongs to a list that is gone once the loop ends, long
        // before the user picks an entry.
        const std::string key = item.key;
        connect(action, &QAction::triggered, this, [this, key] { state_.setSort(key); });
    }
    return menu_;
}

QMenu* BoardToolbar::filterMenu() {
    delete menu_;
    menu_ = new QMenu(this);
    // The current choice carries the check mark, as in the sort menu.
    const auto current = board_.boardFilter();
    connect(addChoice(menu_, QStringLiteral("All verdicts"), !current), &QAction::triggered, this,
            [this] { board_.setBoardFilter(std::nullopt); });
    // An empty filter equals no verdict, so with no filter set only "All verdicts" carries the
    // check mark.
    for (auto verdict : BoardRules::verdictOrder())
        connect(addChoice(menu_, BoardRules::verdictTitle(verdict), current == verdict), &QAction::triggered,
                this, [this, verdict] { board_.setBoardFilter(verdict); });
    return menu_;
}

// Read back from the button, so it gives the title that the last refresh() wrote.
QString BoardToolbar::sortLabel() const {
    return sort_->text();
}

QString BoardToolbar::filterLabel() const {
    return filter_->text();
}

// Sets everything again whichever value changed, so it can be called at any time and as often as
// needed. Apart from the clear button, which widgets are visible is left to apply().
void BoardToolbar::refresh() {
    add_->setPlaceholderText(state_.scope() == "english" ? englishOnlyHint : allMarketsHint);
    static_cast<MenuButton*>(scope_)->setLabel(state_.scope() == "all" ? QStringLiteral("All markets")
                                                                       : QStringLiteral("English only"));
    static_cast<MenuButton*>(sort_)->setLabel(BoardRules::sortTitle(state_.sort()));
    // The buttons' titles alone ("Verdict", "All") do not say what they
    // choose: what is heard says the sort and the filter shown.
    sort_->setAccessibleName(QStringLiteral("Sort by ") + BoardRules::sortTitle(state_.sort()));
    const auto filter = board_.boardFilter();
    static_cast<MenuButton*>(filter_)->setLabel(filter ? BoardRules::verdictTitle(*filter)
                                                       : QStringLiteral("All"));
    filter_->setAccessibleName(filter ? QStringLiteral("Filter: only ") + BoardRules::verdictTitle(*filter)
                                      : QStringLiteral("Filter: all verdicts"));
    // Two empty optionals compare equal, so the "All" chip is selected when there is no filter.
    for (auto* chip : chips_)
        static_cast<Chip*>(chip)->setSelected(static_cast<Chip*>(chip)->verdict() == filter);
    // Written only when it differs: setText() moves the text cursor to the end, which would
    // disturb someone typing in the middle of the word.
    if (search_->text().toStdString() != state_.search()) search_->setText(qs(state_.search()));
    clear_->setVisible(!state_.search().empty());
    hidden_->setOn(selection_.showHidden());
}

// Works out the width an arrangement would need without applying it. It relies on size hints and
// constants because widgets the present arrangement hides have no useful width of their own.
int BoardToolbar::widthFor(Arrangement arrangement) const {
    const bool wide = arrangement == Arrangement::wide,
               narrow = arrangement == Arrangement::narrow || arrangement == Arrangement::stacked;
    auto app = selection_.currentApp();
    // With no app selected the pill is counted, as apply() shows it then too.
    const bool pill = !narrow && !(app && app->kind == stillbrook::AppKind::brainstorm);
    const int spacing = narrow ? 8 : 10;
    // Stacked leaves the add box out, since it has a line to itself; otherwise its minimum counts
    // along with the gap after it.
    int width = arrangement == Arrangement::stacked ? 0 : addBox_->minimumWidth() + 10;
    int items = 0;
    auto take = [&](int w) {
        width += w;
        ++items;
    };
    if (pill) {
        // Measured on a throwaway pill, because rebuild_ carries the title of the present
        // arrangement: while it reads "Rebuild" it would make the wide row look too short.
        Pill probe(wide ? QStringLiteral("Rebuild from listing") : QStringLiteral("Rebuild"),
                   QStringLiteral("wand.and.stars"), PillKind::quiet);
        take(probe.sizeHint().width());
    }
    take(wide ? 190 : narrow ? 140 : 170);
    take(narrow ? 6 : 8);
    take(sort_->sizeHint().width());
    take(wide ? chipRow_->sizeHint().width() : filter_->sizeHint().width());
    take((narrow ? 0 : hiddenWord_->sizeHint().width() + 6) + hidden_->sizeHint().width());
    take(narrow ? exportIcon_->width() : export_->sizeHint().width());
    // Gaps lie between items only. The wide row with its pill takes 7 items, so 6 gaps of 10 add
    // 60; the narrow row takes 6, so 5 gaps of 8 add 40.
    return width + spacing * (items - 1);
}

// Tries the roomiest arrangement first and ends with stacked, which is taken without a test. At a
// width of 900, a wide row of 880 fails (928 with the spare room) and a medium one of 850 passes
// (898). The present arrangement plays no part, so the same labels, app and width give the same
// choice.
void BoardToolbar::arrange() {
    for (auto candidate : {Arrangement::wide, Arrangement::medium}) {
        // Some room to spare: labels measure a little wider than their hints.
        if (widthFor(candidate) + 48 <= width()) {
            apply(candidate);
            return;
        }
    }
    // The narrow row has less room to spare; when even that does not fit
    // beside the add field, the field goes above it rather than under it.
    apply(widthFor(Arrangement::narrow) + 16 <= width() ? Arrangement::narrow : Arrangement::stacked);
}

void BoardToolbar::apply(Arrangement arrangement) {
    arrangement_ = arrangement;
    const bool stacked = arrangement == Arrangement::stacked;
    const bool wide = arrangement == Arrangement::wide,
               narrow = arrangement == Arrangement::narrow || stacked;
    // The add box is moved only when it is not yet in the right layout, so repeated calls leave it
    // alone. It is taken out of one layout before it enters the other, at index 0 both times:
    // ahead of the stretch above, ahead of the pill below.
    if (stacked && top_->indexOf(addBox_) < 0) {
        row_->removeWidget(addBox_);
        top_->insertWidget(0, addBox_, 1);
    } else if (!stacked && row_->indexOf(addBox_) < 0) {
        top_->removeWidget(addBox_);
        row_->insertWidget(0, addBox_, 1);
    }
    auto app = selection_.currentApp();
    // A brainstorm gets its phrases from the AI, not from a listing.
    rebuild_->setVisible(!narrow && !(app && app->kind == stillbrook::AppKind::brainstorm));
    rebuild_->setTitle(wide ? QStringLiteral("Rebuild from listing") : QStringLiteral("Rebuild"));
    rebuild_->setToolTip(
        wide ? QStringLiteral("Find starter phrases from your listing and Apple's suggestions (plus AI ideas "
                              "Apple confirms), then check them")
             : QStringLiteral("Rebuild from listing"));
    // The same three widths that widthFor() counts for the search box; a change to one needs the
    // other.
    searchBox_->setFixedWidth(wide ? 190 : narrow ? 140 : 170);
    chipRow_->setVisible(wide);
    filter_->setVisible(!wide);
    hiddenWord_->setVisible(!narrow);
    export_->setVisible(!narrow);
    exportIcon_->setVisible(narrow);
    row_->setSpacing(narrow ? 8 : 10);
}

// width() already holds the new value when the event arrives. The horizontal policy ignores the
// size hint, so what apply() shows or hides does not ask for another width in turn.
void BoardToolbar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrange();
}

}  // namespace quillmere
