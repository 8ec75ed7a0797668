/*
 * Lists the built-in and the user's own templates as sections of cards and leaves what is done to
 * them to TemplateActions. State changes come together in refresh(), which in this order refills
 * the name field if the selection moved, rebuilds the grid if its inputs differ, moves the
 * keyboard focus if asked, marks the cards and rebuilds the detail panel. reload() reads the
 * library into mine_ and then refreshes. Thumbnails follow later: schedulePlan() defers
 * planVisible(), which plans only the cards in view.
 */
#include "quillmere/templatelibrary/TemplateLibraryPage.h"

#include <QApplication>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLocale>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdlib>
#include <utility>

#include "quillmere/composer/ComposerPages.h"
#include "quillmere/composer/ComposerParts.h"
#include "quillmere/composer/ComposerState.h"
#include "quillmere/model/Handover.h"
#include "quillmere/parts/CaptureParts.h"
#include "quillmere/services/FileChooser.h"
#include "quillmere/templatelibrary/TemplateActions.h"
#include "quillmere/templatelibrary/TemplateCards.h"
#include "quillmere/templatelibrary/TemplateDetail.h"
#include "quillmere/theme/Fields.h"
#include "quillmere/theme/Motion.h"
#include "quillmere/theme/Text.h"
#include "stillbrook/model/Clock.h"
#include "stillbrook/model/PlainError.h"
#include "stillbrook/platform/FileManager.h"
#include "stillbrook/templates/TemplateFile.h"

namespace quillmere {

namespace fs = std::filesystem;
using stillbrook::ComposerTemplate;
using stillbrook::UserTemplate;

TemplateLibraryPage::TemplateLibraryPage(ComposerState& composer, QWidget* parent)
    : QWidget(parent),
      composer_(composer),
      library_(composer.handover().dataDir()),
      actions_(std::make_unique<TemplateActions>(*this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(24, 14, 24, 10);
    header->setSpacing(12);
    auto* backButton = new SymbolButton(QStringLiteral("chevron.left"), 11, Vedor::inkSoft, this);
    backButton->setToolTip(QStringLiteral("Back to the set"));
    backButton->setAccessibleName(QStringLiteral("Back to the set"));
    connect(backButton, &QAbstractButton::clicked, this, [this] { actions_->back(); });
    header->addWidget(backButton);
    auto* title = themedLabel(QStringLiteral("Templates"), 17, QFont::Bold, Vedor::ink, this);
    title->setFont(Fonts::system(17, QFont::Bold, Fonts::Design::rounded));
    header->addWidget(title);
    // The ids must be the ones setFilter() accepts, as it ignores any other.
    segments_ = new Segments({{QStringLiteral("all"), QStringLiteral("All")},
                              {QStringLiteral("ours"), QStringLiteral("Ours")},
                              {QStringLiteral("mine"), QStringLiteral("Mine")}},
                             filter_, this);
    segments_->setAccessibleName(QStringLiteral("Show templates"));
    connect(segments_, &Segments::picked, this, &TemplateLibraryPage::setFilter);
    header->addWidget(segments_);
    header->addStretch(1);
    importPill_ = new Pill(QStringLiteral("Import\u2026"), QStringLiteral("square.and.arrow.down"),
                           PillKind::quiet, std::nullopt, this);
    connect(importPill_, &QAbstractButton::clicked, this, [this] { actions_->importFile(); });
    header->addWidget(importPill_);
    newPill_ = new Pill(QStringLiteral("New template"), QStringLiteral("plus"), PillKind::primary,
                        std::nullopt, this);
    // Without the editor no template can be made here, so the button is disabled and its tooltip
    // gives the reason; importing stays available.
    if (auto missing = editorMissing()) {
        newPill_->setEnabled(false);
        newPill_->setToolTip(*missing);
    }
    connect(newPill_, &QAbstractButton::clicked, this, [this] { actions_->newTemplate(); });
    header->addWidget(newPill_);
    column->addLayout(header);

    auto* main = new QHBoxLayout;
    main->setContentsMargins(24, 4, 24, 18);
    main->setSpacing(16);
    scroll_ = clearScrollArea(this);
    grid_ = new QWidget;
    gridColumn_ = new QVBoxLayout(grid_);
    gridColumn_->setContentsMargins(0, 4, 0, 4);
    gridColumn_->setSpacing(18);
    scroll_->setWidget(grid_);
    // The grid takes the viewport's width, so the cards wrap to fit it.
    scroll_->setWidgetResizable(true);
    // Scrolling brings cards into view that have no thumbnail yet.
    connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &TemplateLibraryPage::schedulePlan);
    main->addWidget(scroll_, 1, Qt::AlignTop);
    detail_ = new TemplateDetail(*this, this);
    detail_->setFixedWidth(detailWidth);
    main->addWidget(detail_, 0);
    column->addLayout(main, 1);
    // The scroll area fills the height; only its content is top-aligned.
    main->setAlignment(scroll_, Qt::Alignment());

    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Escape leaves the page only while the focus is on the page or a widget inside it.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, [this] { actions_->back(); });

    connect(&composer_, &ComposerState::changed, this, &TemplateLibraryPage::refresh);
    // Comes last because it fills the grid and the detail panel, which must exist by then.
    reload();
}

// Defined here, where TemplateActions is a complete type; the header only declares it, and the
// unique_ptr needs the full type to delete it.
TemplateLibraryPage::~TemplateLibraryPage() = default;

// ---- State ----

void TemplateLibraryPage::setFilter(const QString& filter) {
    // An unknown id changes nothing, so filter_ is always one of the three.
    if (filter != QStringLiteral("all") && filter != QStringLiteral("ours") &&
        filter != QStringLiteral("mine"))
        return;
    filter_ = filter;
    // A click has moved the indicator already; a call from elsewhere jumps.
    if (segments_->selection() != filter) segments_->setSelection(filter, false);
    // The filter is one of the grid's inputs, so a new one rebuilds the grid, while picking the
    // current one again leaves the cards as they are.
    refresh();
}

void TemplateLibraryPage::setRenaming(const QString& text) {
    // No refresh here: it would rebuild the detail panel, and with it the name field being typed
    // in.
    renaming_ = text;
}

std::string TemplateLibraryPage::selected() const {
    // The id is passed on unchecked; it may belong to a template that has no card under the
    // current filter.
    if (composer_.librarySelection()) return *composer_.librarySelection();
    if (composer_.set()) return composer_.set()->template_;
    return "bold";
}

// The pointer leads into mine_ and holds only until reload() replaces that list. Null means the id
// is not one of the user's own, which callers take as the sign to look among the built-in
// templates.
const UserTemplate* TemplateLibraryPage::own(const std::string& id) const {
    for (const auto& t : mine_)
        if (t.id == id) return &t;
    return nullptr;
}

QString TemplateLibraryPage::fileType() {
    // The extension is passed with its length, so it needs no terminating zero. Two semicolons
    // separate the filters in a Qt file dialog.
    return QStringLiteral("Tessarine templates (*.") +
           QString::fromUtf8(stillbrook::TemplateFile::ext.data(),
                             int(stillbrook::TemplateFile::ext.size())) +
           QStringLiteral(");;JSON (*.json)");
}

QString TemplateLibraryPage::when(const std::string& iso) {
    // The internet date-time form only: a date, "T", a time to the whole
    // second, and "Z" or an offset.
    static const QRegularExpression form(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(Z|[+-]\\d{2}:\\d{2})$"),
        QRegularExpression::CaseInsensitiveOption);
    const QString text = qs(iso);
    if (!form.match(text).hasMatch()) return {};
    const QDateTime at = QDateTime::fromString(text, Qt::ISODate);
    // The pattern checks only the shape: 2024-02-30T10:00:00Z passes it, but is no real date and
    // gives an empty text here.
    if (!at.isValid()) return {};
    const stillbrook::Moment moment{std::chrono::milliseconds(at.toMSecsSinceEpoch())};
    // Both moments go through the same day function, so "today" means the same calendar day and
    // not the last 24 hours.
    if (stillbrook::Clock::day(moment) == stillbrook::Clock::day(stillbrook::Clock::now()))
        return QStringLiteral("today");
    return QLocale::system().toString(at.toLocalTime(), QStringLiteral("d MMM"));
}

std::optional<QString> TemplateLibraryPage::editorMissing() {
    if (ComposerPages::installed(ComposerPage::Kind::wrenlow)) return std::nullopt;
    return ComposerPages::missingReason(ComposerPage::Kind::wrenlow);
}

// ---- Actions ----

void TemplateLibraryPage::select(const std::string& id) {
    // Selecting any template, even the one already selected, withdraws a first press on delete.
    confirmDelete_.reset();
    const auto* t = own(id);
    // The user's own templates are looked up first, then the built-in ones; an id found in neither
    // leaves the name empty.
    const auto found = t ? t->composerTemplate() : stillbrook::ComposerTemplates::get(id);
    renaming_ = found ? qs(found->manifest.name) : QString();
    // Marked as filled before the composer is told, so that a refresh set off by its changed
    // signal finds the ids equal and keeps the name loaded above.
    filledFor_ = id;
    composer_.setLibrarySelection(id);
    // Needed even if the selection stays the same, because the detail panel must show the disarmed
    // delete and the reloaded name.
    refresh();
}

void TemplateLibraryPage::arrowFrom(const std::string& id, int key) {
    std::vector<TemplateCard*> shown;
    // Hidden cards take no part. The card for a new template is not in cardOrder_, so the arrows
    // never land on it.
    for (TemplateCard* each : cardOrder_)
        if (!each->isHidden()) shown.push_back(each);
    const auto at = std::find_if(shown.begin(), shown.end(), [&](TemplateCard* c) { return c->id() == id; });
    if (at == shown.end()) return;
    const std::size_t i = std::size_t(at - shown.begin());
    TemplateCard* to = nullptr;
    // Left and Right follow the order of the cards across rows and sections: Right on the last
    // built-in card goes to the first own one. They stop at both ends.
    if (key == Qt::Key_Left && i > 0) to = shown[i - 1];
    if (key == Qt::Key_Right && i + 1 < shown.size()) to = shown[i + 1];
    if (key == Qt::Key_Home) to = shown.front();
    if (key == Qt::Key_End) to = shown.back();
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
        // The nearest card of the nearest row above or below, by where the
        // cards stand (the sections' grids wrap at the width).
        const QPoint from = (*at)->mapTo(grid_, (*at)->rect().center());
        long best = 0;
        for (TemplateCard* each : shown) {
            const QPoint p = each->mapTo(grid_, each->rect().center());
            // Positive when the card lies in the direction of the key; cards in the same row or
            // behind are skipped below.
            const int dy = key == Qt::Key_Up ? from.y() - p.y() : p.y() - from.y();
            if (dy <= 0) continue;
            // The vertical distance outweighs the sideways one. A card 200 down and 900 across
            // costs 2,000,900, one 400 down and straight below costs 4,000,000, so the nearer row
            // wins. On a tie the earlier card stays.
            const long cost = long(dy) * 10000 + std::abs(p.x() - from.x());
            if (!to || cost < best) {
                to = each;
                best = cost;
            }
        }
    }
    // At an edge, or with Home on the first card, nothing happens at all: the selection and an
    // armed delete stay as they are.
    if (!to || to == *at) return;
    to->setFocus(Qt::TabFocusReason);
    scroll_->ensureWidgetVisible(to, 8, 8);
    select(to->id());
}

// ---- Views ----

bool TemplateLibraryPage::showsOurs() const {
    // Each section is ruled out only by the other one's filter, so "all" shows both.
    return filter_ != QStringLiteral("mine");
}

bool TemplateLibraryPage::showsMine() const {
    return filter_ != QStringLiteral("ours");
}

QString TemplateLibraryPage::oursTitle() const {
    return oursTitle_;
}

QString TemplateLibraryPage::mineTitle() const {
    return mineTitle_;
}

TemplateCard* TemplateLibraryPage::card(const std::string& id) const {
    auto found = cards_.find(id);
    // Null for a template the filter leaves out, as only cards in the present grid are in the map.
    return found == cards_.end() ? nullptr : found->second;
}

const std::vector<TemplateCard*>& TemplateLibraryPage::cards() const {
    return cardOrder_;
}

std::shared_ptr<ThumbBox> TemplateLibraryPage::thumbFor(const ComposerTemplate& tpl) const {
    const auto& set = composer_.set();
    if (!set || set->shots.empty()) return nullptr;
    // A copy, so that trying another template on the shot leaves the composer's set untouched.
    stillbrook::Shot shot = set->shots.front();
    shot.template_ = tpl.manifest.id;
    auto planned = composer_.findings().plan(shot, composer_.locale(),
                                             std::string(stillbrook::ComposerSize::requiredId));
    if (!planned) return nullptr;
    // The template's own colours, not those chosen for the set.
    planned->job.fill.colors = stillbrook::ComposerColors::resolve(tpl.manifest, {});
    return composer_.thumbs().box(*planned, LibraryCards::thumbPixels);
}

void TemplateLibraryPage::planVisible() {
    // Cleared before the work, so that a scroll or resize from here on can queue a new pass.
    planPending_ = false;
    // The visible part in the grid's own coordinates: scrolled to 300 with a viewport 600 high, it
    // covers 300 to 899.
    const QRect visible(QPoint(0, scroll_->verticalScrollBar()->value()), scroll_->viewport()->size());
    for (auto& [id, c] : cards_) {
        // A planned card is passed over, so scrolling back to it does not plan it again.
        if (c->planned() || c->isHidden()) continue;
        const QRect at(c->mapTo(grid_, QPoint(0, 0)), c->size());
        if (!visible.intersects(at)) continue;
        const auto* t = own(id);
        const auto tpl = t ? t->composerTemplate() : stillbrook::ComposerTemplates::get(id);
        c->setBox(tpl ? thumbFor(*tpl) : nullptr);
    }
}

void TemplateLibraryPage::schedulePlan() {
    // Many scroll and resize events in a row lead to one pass. The zero timer runs it from the
    // event loop, after the current code has finished, and drops it if the page is destroyed
    // first.
    if (planPending_) return;
    planPending_ = true;
    QTimer::singleShot(0, this, &TemplateLibraryPage::planVisible);
}

void TemplateLibraryPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The library is read again at each showing, so templates stored while the page was hidden
    // appear.
    reload();
    // refresh() schedules a pass only when it rebuilds the grid; cards kept from before may still
    // lack thumbnails.
    schedulePlan();
}

void TemplateLibraryPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A new size can wrap the cards differently or uncover more of them.
    schedulePlan();
}

// ---- Building ----

void TemplateLibraryPage::reload() {
    // Ends the life of every pointer own() has handed out.
    mine_ = library_.all();
    refresh();
}

void TemplateLibraryPage::refresh() {
    const std::string shown = selected();
    // The name field follows the selection: filled when another template is
    // selected, left as typed otherwise.
    if (filledFor_ != shown) {
        filledFor_ = shown;
        const auto* t = own(shown);
        renaming_ = t ? qs(t->name) : QString();
    }
    QWidget* focused = QApplication::focusWidget();
    // Focus outside the page counts as none, so a refresh never pulls the keys away from another
    // part of the window.
    if (focused && !isAncestorOf(focused)) focused = nullptr;
    // All that decides which cards exist and what their thumbnails show. The selection is left out
    // on purpose of the comparison: a click then only re-marks the cards, and the focused card and
    // the scroll position survive.
    GridInputs inputs{filter_, mine_, composer_.set(), composer_.locale()};
    if (built_ != inputs) {
        built_ = std::move(inputs);
        rebuildGrid();
    }
    // Must stand between the two rebuilds: the new card exists only after the grid's, and the
    // button that has the focus may go with the detail panel's.
    giveKeysToCard(focused);
    const auto& set = composer_.set();
    for (auto& [id, c] : cards_) {
        c->setSelected(id == shown);
        c->setInSet(set && set->template_ == id);
    }
    detail_->rebuild();
}

void TemplateLibraryPage::giveKeysToCard(QWidget* focused) {
    // The request is taken away even if it cannot be met, so it cannot move the focus at some
    // later refresh.
    const auto wanted = std::exchange(keysTo_, std::nullopt);
    if (!wanted || !focused) return;
    // There is no card to go to when the filter hides its section; the focus then stays where it
    // is.
    QWidget* to = wanted->empty() ? static_cast<QWidget*>(newCard_) : static_cast<QWidget*>(card(*wanted));
    // focused was noted before the grid was rebuilt and its widget may be gone, so it is only
    // compared here, never used.
    if (!to || to == focused) return;
    // A card just made shows later, with its section: shown now, it takes
    // the keys before the detail's buttons they were on go, so that a
    // screen reader hears them once, on the card, and never on the window's
    // first control on the way.
    for (QWidget* up = to; up && up != grid_; up = up->parentWidget())
        if (!up->isVisible()) up->show();
    to->setFocus(Qt::TabFocusReason);
    scroll_->ensureWidgetVisible(to, 8, 8);
}

QWidget* TemplateLibraryPage::section(const QString& title, const std::vector<QWidget*>& cells) {
    auto* box = new QWidget(grid_);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(new SectionLabel(title, box));
    auto* cellsBox = new QWidget(box);
    auto* layout = new CardGrid(cellsBox);
    for (QWidget* cell : cells) {
        cell->setParent(cellsBox);
        layout->addWidget(cell);
    }
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The cards wrap, so a narrower box needs more height; the policy makes the outer column ask
    // for it.
    policy.setHeightForWidth(true);
    cellsBox->setSizePolicy(policy);
    column->addWidget(cellsBox);
    return box;
}

void TemplateLibraryPage::rebuildGrid() {
    clearLayout(gridColumn_);
    // These hold plain pointers to the cards just cleared, so they must be emptied before new ones
    // are added.
    cards_.clear();
    cardOrder_.clear();
    // Stays null when the filter leaves out the user's section.
    newCard_ = nullptr;
    auto addCard = [this](const ComposerTemplate& tpl, std::optional<QString> badge) {
        auto* made = new TemplateCard(tpl, std::move(badge), grid_);
        connect(made, &TemplateCard::clicked, this, &TemplateLibraryPage::select);
        connect(made, &TemplateCard::arrowed, this, &TemplateLibraryPage::arrowFrom);
        connect(made, &TemplateCard::doubleClicked, this,
                [this](const std::string& id) { actions_->use(id); });
        cards_[tpl.manifest.id] = made;
        cardOrder_.push_back(made);
        return made;
    };
    const auto gallery = stillbrook::ComposerTemplates::gallery();
    // Both titles are made whatever the filter, so oursTitle() and mineTitle() also give the
    // counts for a section that is not shown.
    oursTitle_ = QStringLiteral("Ours \u00B7 ") + QString::number(gallery.size());
    mineTitle_ = QStringLiteral("Mine \u00B7 ") + QString::number(mine_.size());
    if (showsOurs()) {
        std::vector<QWidget*> cells;
        for (const auto& tpl : gallery) cells.push_back(addCard(tpl, std::nullopt));
        gridColumn_->addWidget(section(oursTitle_, cells));
    }
    if (showsMine()) {
        std::vector<QWidget*> cells;
        for (const auto& t : mine_)
            if (auto tpl = t.composerTemplate()) cells.push_back(addCard(*tpl, qs(t.badge())));
        // Added after the own templates, so the section has a cell even when there are none.
        newCard_ = new NewTemplateCard(editorMissing(), grid_);
        connect(newCard_, &QAbstractButton::clicked, this, [this] { actions_->newTemplate(); });
        cells.push_back(newCard_);
        gridColumn_->addWidget(section(mineTitle_, cells));
    }
    gridColumn_->addStretch(1);
    // The new cards have no thumbnails yet and get their places only once the layout has run, so
    // planning waits.
    schedulePlan();
}

}  // namespace quillmere
