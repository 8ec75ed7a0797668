#include "quillmere/composer/ComposerToolbar.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

#include "quillmere/composer/ComposerPages.h"
#include "quillmere/composer/ComposerParts.h"
#include "quillmere/composer/ComposerState.h"
#include "quillmere/model/Feedback.h"
#include "quillmere/theme/ControlsAccessible.h"
#include "quillmere/theme/Icons.h"
#include "quillmere/theme/KeyFocus.h"
#include "quillmere/theme/Motion.h"
#include "stillbrook/markets/Markets.h"
#include "stillbrook/model/TextTools.h"

namespace quillmere {

using namespace stillbrook;

namespace {

// One item of the page switch: the chosen one on a raised capsule.
class SwitchItem : public PressButton {
public:
    SwitchItem(const QString& title, QWidget* parent) : PressButton(parent) {
        setText(title);
        setCheckable(true);
        // One page of three: read as a choice, checked while it is shown.
        setAccessibleKind(this, AccessibleKind::choice);
        // Measured in the chosen item's weight, the widest, so that an item
        // keeps its size whether chosen or not.
        setFont(Fonts::system(12.5, QFont::DemiBold));
        fitLabel();
    }

protected:
    // A press asks for the page; the state's page checks the item.
    void nextCheckState() override {}
    void paintLabel(QPainter& p) override {
        if (isChecked()) {
            QPainterPath path;
            path.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 12, 12);
            p.fillPath(path, Vedor::glassHigh.now());
            p.setPen(QPen(Vedor::hairlineStrong.now(), 1));
            p.drawPath(path);
        }
        QFont face = font();
        face.setWeight(isChecked() ? QFont::DemiBold : QFont::Medium);
        p.setFont(face);
        p.setPen(!ready ? Vedor::inkGhost.now() : isChecked() ? Vedor::ink.now() : Vedor::inkSoft.now());
        p.drawText(rect(), Qt::AlignCenter, text());
    }

public:
    bool ready = true;

private:
    void fitLabel() override {
        setFixedSize(fontMetrics().horizontalAdvance(text()) + 24, std::max(26, fontMetrics().height() + 6));
    }
};

// "Get screens": a capsule with the symbol and the title.
class ScreensButton : public PressButton {
public:
    explicit ScreensButton(QWidget* parent) : PressButton(parent) {
        setText(QStringLiteral("Get screens"));
        setFont(Fonts::system(12.5, QFont::DemiBold));
        fitLabel();
    }
    QMenu* menu = nullptr;

protected:
    void paintLabel(QPainter& p) override {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 15, 15);
        p.fillPath(path, Vedor::glassHigh.alpha(0.8));
        p.setPen(QPen(Vedor::hairlineStrong.now(), 1));
        p.drawPath(path);
        Icons::paint(p, QStringLiteral("square.and.arrow.down.on.square"), QRectF(13, 9, 12, 12),
                     Vedor::ink.now());
        p.setFont(font());
        p.setPen(Vedor::ink.now());
        p.drawText(QRectF(13 + 12 + 7, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    }

private:
    void fitLabel() override {
        setFixedSize(13 + 12 + 7 + fontMetrics().horizontalAdvance(text()) + 13,
                     std::max(30, fontMetrics().height() + 8));
    }
};

// The toolbar's groups on one line, the first at the left and the others
// at the right edge; where they do not all fit, a group that does not fit
// beside the ones before it starts a line of its own, from the left. No
// group is ever squeezed below its own width, so what each shows stays
// whole while the line it sits on is as wide as it is. The height asked
// for is that of the lines at the width last laid out, not a height for
// every width: what holds the toolbar lays out again when the number of
// lines changes (see ComposerToolbar::resizeEvent).
class TwoLines : public QLayout {
public:
    TwoLines(QWidget* parent, QMargins margins, int gap, int lineGap)
        : QLayout(parent), gap_(gap), lineGap_(lineGap) {
        setContentsMargins(margins);
    }
    ~TwoLines() override {
        while (QLayoutItem* item = takeAt(0)) delete item;
    }
    void addItem(QLayoutItem* item) override { items_.push_back(item); }
    int count() const override { return int(items_.size()); }
    QLayoutItem* itemAt(int index) const override {
        return index >= 0 && index < count() ? items_[std::size_t(index)] : nullptr;
    }
    QLayoutItem* takeAt(int index) override {
        if (index < 0 || index >= count()) return nullptr;
        QLayoutItem* item = items_[std::size_t(index)];
        items_.erase(items_.begin() + index);
        return item;
    }
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    // Every group side by side.
    QSize sizeHint() const override {
        const QMargins m = contentsMargins();
        int width = 0;
        for (auto* item : shown()) width += item->sizeHint().width() + (width ? gap_ : 0);
        return {width + m.left() + m.right(), height()};
    }
    // Each group on a line of its own.
    QSize minimumSize() const override {
        const QMargins m = contentsMargins();
        int width = 0;
        for (auto* item : shown()) width = std::max(width, item->minimumSize().width());
        return {width + m.left() + m.right(), height()};
    }
    void setGeometry(const QRect& rect) override {
        QLayout::setGeometry(rect);
        const QRect inner = rect.marginsRemoved(contentsMargins());
        laidOut_ = inner.width();
        const auto items = shown();
        if (items.empty()) return;
        const auto rows = split(inner.width());
        int top = inner.top();
        for (std::size_t r = 0; r < rows.size(); ++r) {
            const auto& row = rows[r];
            const int height = rowHeight(row);
            if (r == 0 && row.size() > 1) {
                // The first line: the lead at the left takes what the
                // others at the right edge leave.
                int right = inner.right() + 1;
                for (std::size_t i = row.size(); i-- > 1;) {
                    const int w = std::min(row[i]->sizeHint().width(), inner.width());
                    right -= w;
                    row[i]->setGeometry(QRect(right, top, w, height));
                    right -= gap_;
                }
                row[0]->setGeometry(QRect(inner.left(), top, std::max(0, right - inner.left()), height));
            } else if (r == 0) {
                const int w =
                    items.size() == 1 ? std::min(row[0]->sizeHint().width(), inner.width()) : inner.width();
                row[0]->setGeometry(
                    QRect(items.size() == 1 ? inner.right() + 1 - w : inner.left(), top, w, height));
            } else {
                int left = inner.left();
                for (auto* item : row) {
                    const int w = std::min(item->sizeHint().width(), inner.right() + 1 - left);
                    item->setGeometry(QRect(left, top, w, item->sizeHint().height()));
                    left += w + gap_;
                }
            }
            top += height + lineGap_;
        }
    }
    // The lines at the width last laid out; one before the first layout.
    int lines() const { return laidOut_ ? int(split(*laidOut_).size()) : 1; }

private:
    std::vector<QLayoutItem*> shown() const {
        std::vector<QLayoutItem*> out;
        for (auto* item : items_)
            if (!item->isEmpty()) out.push_back(item);
        return out;
    }
    // The groups line by line at `width`: all on one where they fit side by
    // side; else the lead alone on the first, and the others after it,
    // each beside the one before where both fit.
    std::vector<std::vector<QLayoutItem*>> split(int width) const {
        const auto items = shown();
        int needed = 0;
        for (auto* item : items) needed += item->sizeHint().width() + (needed ? gap_ : 0);
        if (items.size() < 2 || needed <= width) return {items};
        std::vector<std::vector<QLayoutItem*>> rows{{items.front()}};
        int used = width + 1;  // the lead's line is full
        for (std::size_t i = 1; i < items.size(); ++i) {
            const int w = items[i]->sizeHint().width();
            if (used + gap_ + w <= width) {
                rows.back().push_back(items[i]);
                used += gap_ + w;
            } else {
                rows.push_back({items[i]});
                used = w;
            }
        }
        return rows;
    }
    static int rowHeight(const std::vector<QLayoutItem*>& row) {
        int height = 0;
        for (auto* item : row) height = std::max(height, item->sizeHint().height());
        return height;
    }
    int linesHeight(int width) const {
        int sum = 0;
        for (const auto& row : split(width)) sum += rowHeight(row) + (sum ? lineGap_ : 0);
        return sum;
    }
    int height() const {
        const QMargins m = contentsMargins();
        const int one = std::numeric_limits<int>::max() / 2;
        return m.top() + m.bottom() + linesHeight(laidOut_ ? *laidOut_ : one);
    }

    std::vector<QLayoutItem*> items_;
    std::optional<int> laidOut_;
    int gap_;
    int lineGap_;
};

// Opens the page of a menu entry picked by the keys while the menu is
// still up, so that as it closes the keys go straight to the new page:
// opened after, the page would take them only once they had come back to
// the menu's button, which goes with the page it stands on. The menu then
// triggers the entry, which finds the page open.
class PageFirst : public QObject {
public:
    PageFirst(QAction* action, ComposerState& state, ComposerPage page)
        : QObject(action), action_(action), state_(state), page_(std::move(page)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Space) return false;
        auto* menu = qobject_cast<QMenu*>(watched);
        if (menu && menu->activeAction() == action_ && action_->isEnabled()) state_.setPage(page_);
        return false;
    }

private:
    QAction* action_;
    ComposerState& state_;
    ComposerPage page_;
};

// A menu entry that opens a page of another area: disabled, saying why,
// while that page is not installed.
QAction* pageAction(QMenu* menu, const QString& title, ComposerState& state, const ComposerPage& page) {
    QAction* action = menu->addAction(title, [&state, page] {
        if (!(state.page() == page)) state.setPage(page);
    });
    menu->installEventFilter(new PageFirst(action, state, page));
    if (page.kind != ComposerPage::Kind::set && !ComposerPages::installed(page.kind)) {
        action->setEnabled(false);
        action->setText(title + QStringLiteral(" — ") + ComposerPages::missingReason(page.kind));
        action->setToolTip(ComposerPages::missingReason(page.kind));
    }
    return action;
}

}  // namespace

// ---- ComposerPageSwitch ----

const std::vector<ComposerPage>& ComposerPageSwitch::pages() {
    static const std::vector<ComposerPage> list{ComposerPage::set(), ComposerPage::preview(),
                                                ComposerPage::captions()};
    return list;
}

ComposerPageSwitch::ComposerPageSwitch(ComposerState& state, QWidget* parent)
    : QWidget(parent), state_(state) {
    setAccessibleName(QStringLiteral("Screenshots page"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(2);
    for (const auto& page : pages()) {
        auto* item = new SwitchItem(page.title(), this);
        const bool ready = page.kind == ComposerPage::Kind::set || ComposerPages::installed(page.kind);
        if (!ready) {
            // Shown, greyed, and it says why; a click says it too.
            item->setToolTip(ComposerPages::missingReason(page.kind));
            item->setAccessibleDescription(ComposerPages::missingReason(page.kind));
        }
        connect(item, &QAbstractButton::clicked, this, [this, page, ready, item] {
            if (!ready) {
                item->setChecked(false);
                state_.feedback().flash(ComposerPages::missingReason(page.kind).toStdString());
                return;
            }
            state_.setPage(page);
        });
        item->ready = ready;
        // The page's item in the switch built with the next page takes the
        // keys from this one.
        setFocusRole(item, QStringLiteral("page ") + page.title());
        items_.push_back(item);
        row->addWidget(item);
    }
    connect(&state_, &ComposerState::changed, this, &ComposerPageSwitch::refresh);
    refresh();
}

std::optional<int> ComposerPageSwitch::chosen() const {
    for (std::size_t i = 0; i < pages().size(); ++i)
        if (pages()[i] == state_.page()) return int(i);
    return std::nullopt;
}

void ComposerPageSwitch::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    shown_ = true;
    refresh();
}

void ComposerPageSwitch::refresh() {
    // A switch that went with its page (each page is built with a switch
    // of its own) says nothing more: the new page's switch says the choice,
    // once. Shown again, it catches up.
    if (shown_ && !isVisible()) return;
    const auto at = chosen();
    for (std::size_t i = 0; i < items_.size(); ++i) items_[i]->setChecked(at && *at == int(i));
}

// ---- ComposerToolbar ----

QString ComposerToolbar::summaryOf(const ComposerState& state) {
    if (!state.set()) return {};
    const auto& set = *state.set();
    const QString name = templateName(set.template_).value_or(qs(set.template_));
    const QString dot = QStringLiteral(" · ");
    return qs(counted(std::int64_t(set.shots.size()), "shot")) + dot +
           qs(counted(std::int64_t(set.locales.size()), "language")) + dot + name;
}

ComposerToolbar::ComposerToolbar(ComposerState& state, QWidget* parent) : QWidget(parent), state_(state) {
    auto* lines = new TwoLines(this, QMargins(24, 14, 24, 4), 10, 8);
    lines_ = lines;
    auto* lead = new QWidget(this);
    auto* row = new QHBoxLayout(lead);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(themedLabel(QStringLiteral("Screenshots"), 17, QFont::Bold, Vedor::ink, lead));
    summary_ = themedLabel({}, 11.5, QFont::Normal, Vedor::inkFaint, lead);
    summary_->setElided(true);
    titles->addWidget(summary_);
    row->addLayout(titles);
    row->addSpacing(14);
    row->addWidget(new ComposerPageSwitch(state_, lead));
    row->addStretch(1);
    lines->addWidget(lead);

    // The fetch's progress and the menus, then the buttons: two groups,
    // so that on a narrow toolbar the buttons go below the menus rather
    // than the menus' titles being cut.
    auto* tail = new QWidget(this);
    auto* controls = new QHBoxLayout(tail);
    controls->setContentsMargins(0, 0, 0, 0);
    controls->setSpacing(10);
    fetchRow_ = new QWidget(tail);
    auto* fetch = new QHBoxLayout(fetchRow_);
    fetch->setContentsMargins(0, 0, 0, 0);
    fetch->setSpacing(7);
    fetchArc_ = new ProgressArc(0, Vedor::ping, fetchRow_);
    fetchArc_->setFixedSize(13, 13);
    fetch->addWidget(fetchArc_);
    fetchLabel_ = themedLabel({}, 12, QFont::Normal, Vedor::inkSoft, fetchRow_);
    // On a narrow toolbar the progress gives way before the buttons do.
    fetchLabel_->setElided(true);
    fetch->addWidget(fetchLabel_, 1);
    controls->addWidget(fetchRow_);

    language_ = new ToolbarSelect({}, tail);
    languageMenu_ = new QMenu(this);
    language_->setMenu(languageMenu_);
    connect(languageMenu_, &QMenu::aboutToShow, this, [this] { fillLanguageMenu(languageMenu_, state_); });
    controls->addWidget(language_);

    template_ = new ToolbarSelect({}, tail);
    templateMenu_ = new QMenu(this);
    template_->setMenu(templateMenu_);
    connect(templateMenu_, &QMenu::aboutToShow, this, &ComposerToolbar::fillTemplateMenu);
    controls->addWidget(template_);
    lines->addWidget(tail);

    auto* actions = new QWidget(this);
    auto* buttons = new QHBoxLayout(actions);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(10);
    auto* screens = new ScreensButton(actions);
    screensMenu_ = new QMenu(this);
    connect(screensMenu_, &QMenu::aboutToShow, this, &ComposerToolbar::fillScreensMenu);
    connect(screens, &QAbstractButton::clicked, this,
            [this, screens] { screensMenu_->popup(screens->mapToGlobal(QPoint(0, screens->height()))); });
    buttons->addWidget(screens);

    auto* exportButton = new Pill(QStringLiteral("Export"), QStringLiteral("square.and.arrow.up"),
                                  PillKind::primary, std::nullopt, actions);
    connect(exportButton, &QAbstractButton::clicked, this, [this] { state_.exports().setExportOpen(true); });
    buttons->addWidget(exportButton);
    lines->addWidget(actions);

    fillLanguageMenu(languageMenu_, state_);
    fillTemplateMenu();
    fillScreensMenu();
    connect(&state_, &ComposerState::changed, this, &ComposerToolbar::refresh);
    refresh();
}

void ComposerToolbar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The groups went onto two lines or back onto one: the toolbar's height
    // changes with them.
    const int now = static_cast<TwoLines*>(lines_)->lines();
    if (now != shownLines_) {
        shownLines_ = now;
        updateGeometry();
    }
}

QString ComposerToolbar::fetchLine(std::pair<int, int> progress) {
    return progress.second != 0
               ? QStringLiteral("Downloading %1 of %2").arg(progress.first).arg(progress.second)
               : QStringLiteral("Reading the App Store…");
}

QString ComposerToolbar::summary() const {
    return summary_->text();
}

QString ComposerToolbar::fetchText() const {
    return fetchRow_->isHidden() ? QString() : fetchLabel_->text();
}

void ComposerToolbar::refresh() {
    summary_->setText(summaryOf(state_));
    if (const auto& f = state_.screens().fetching()) {
        fetchRow_->show();
        fetchArc_->setProgress(f->second != 0 ? double(f->first) / f->second : 0.05);
        fetchLabel_->setText(fetchLine(*f));
    } else {
        fetchRow_->hide();
    }
    language_->setText(languageTitle(state_.locale()));
    language_->updateGeometry();
    const auto& set = state_.set();
    template_->setText(QStringLiteral("Template: ") +
                       (set ? templateName(set->template_).value_or(QString()) : QString()));
    template_->updateGeometry();
}

void ComposerToolbar::fillAddLanguages(QMenu* menu, ComposerState& state) {
    const auto choices = state.languages().languageChoices();
    for (std::size_t i = 0; i < choices.size() && i < 40; ++i) {
        const std::string code = choices[i];
        menu->addAction(languageTitle(code), [&state, code] { state.languages().addLanguage(code); });
    }
}

void ComposerToolbar::fillLanguageMenu(QMenu* menu, ComposerState& state) {
    menu->clear();
    if (!state.set()) return;
    for (const auto& code : state.set()->locales) {
        QObject::connect(addChoice(menu, languageTitle(code), code == state.locale()), &QAction::triggered,
                         menu, [&state, code] { state.setLocale(code); });
    }
    menu->addSeparator();
    fillAddLanguages(menu->addMenu(QStringLiteral("Add language")), state);
    if (state.set()->locales.size() >= 2) {
        const std::string current = state.locale();
        menu->addAction(QStringLiteral("Remove ") + qs(Locales::languageName(current)),
                        [&state, current] { state.languages().removeLanguage(current); });
    }
}

void ComposerToolbar::fillTemplateMenu() {
    templateMenu_->clear();
    const std::string current = state_.set() ? state_.set()->template_ : std::string();
    for (const auto& t : templateChoices()) {
        const std::string id = t.manifest.id;
        connect(addChoice(templateMenu_, qs(t.manifest.name), id == current), &QAction::triggered, this,
                [this, id] { state_.edits().setTemplate(id, false); });
    }
    templateMenu_->addSeparator();
    pageAction(templateMenu_, QStringLiteral("All templates…"), state_, ComposerPage::library());
    pageAction(templateMenu_, QStringLiteral("New template from a prompt…"), state_, ComposerPage::wrenlow());
}

void ComposerToolbar::fillScreensMenu() {
    screensMenu_->clear();
    QAction* store = screensMenu_->addAction(QStringLiteral("Use my store screenshots"),
                                             [this] { state_.screens().fetchStoreScreens(); });
    store->setEnabled(state_.app().storeId.has_value() && !state_.screens().fetching());
    screensMenu_->addAction(QStringLiteral("Add images…"), [this] { state_.screens().pickImages(); });
    pageAction(screensMenu_, QStringLiteral("Capture from Simulator…"), state_, ComposerPage::simulator());
}

// ---- ComposerSidePage ----

ComposerSidePage::ComposerSidePage(ComposerState& state, QWidget* parent) : QWidget(parent), state_(state) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new ComposerToolbar(state_, this));
    holder_ = new QWidget(this);
    auto* inner = new QVBoxLayout(holder_);
    inner->setContentsMargins(0, 0, 0, 0);
    column->addWidget(holder_, 1);
    connect(&state_, &ComposerState::changed, this, &ComposerSidePage::refresh);
    refresh();
}

void ComposerSidePage::refresh() {
    const ComposerPage page = state_.page();
    const bool side = page.kind == ComposerPage::Kind::preview || page.kind == ComposerPage::Kind::captions;
    const std::optional<ComposerPage> wanted = side ? std::optional(page) : std::nullopt;
    if (wanted == shown_ && (body_ || !side)) return;
    shown_ = wanted;
    clearLayout(holder_->layout());
    body_ = nullptr;
    if (!side) return;
    body_ = ComposerPages::make(state_, page, holder_);
    if (!body_) {
        auto* why =
            themedLabel(ComposerPages::missingReason(page.kind), 13, QFont::Normal, Vedor::inkSoft, holder_);
        why->setAlignment(Qt::AlignCenter);
        body_ = why;
    }
    holder_->layout()->addWidget(body_);
}

}  // namespace quillmere
