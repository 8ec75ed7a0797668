#include "quillmere/composer/ComposerScreen.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

#include "quillmere/composer/ComposerCore.h"
#include "quillmere/composer/ComposerEditor.h"
#include "quillmere/composer/ComposerExportSheet.h"
#include "quillmere/composer/ComposerHooks.h"
#include "quillmere/composer/ComposerPages.h"
#include "quillmere/composer/ComposerParts.h"
#include "quillmere/composer/ComposerState.h"
#include "quillmere/composer/ComposerToolbar.h"
#include "quillmere/composer/LanguagesPanel.h"
#include "quillmere/composer/SetRow.h"
#include "quillmere/composer/ShotDetails.h"
#include "quillmere/theme/FocusFence.h"
#include "quillmere/theme/Icons.h"
#include "quillmere/theme/KeyFocus.h"
#include "quillmere/theme/Panels.h"

namespace quillmere {

using namespace stillbrook;

namespace {

// The dimmed backdrop under the export sheet; a click outside the sheet is
// handed to the screen.
class Backdrop : public QWidget {
public:
    Backdrop(ComposerScreen& screen, QWidget* parent)
        : QWidget(parent), screen_(screen), fence_(new FocusFence(this)) {}

protected:
    // The keyboard stays on the sheet while it is open.
    bool focusNextPrevChild(bool next) override {
        if (fence_->holds()) return fence_->step(next);
        return QWidget::focusNextPrevChild(next);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(0, 0, 0, int(255 * 0.45)));
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (childAt(event->position().toPoint()) == nullptr) screen_.backdropClicked();
    }

private:
    ComposerScreen& screen_;
    FocusFence* fence_;
};

// The strip of tiles, scrolled sideways where the tiles at their least width
// are wider than the page; as high as the tiles, and the scroll bar when it
// shows. Whether it shows follows the strip's own width only, which nothing
// inside changes.
class StripScroll : public QScrollArea {
public:
    explicit StripScroll(QWidget* parent) : QScrollArea(parent) {
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setAutoFillBackground(false);
        viewport()->setAutoFillBackground(false);
        setFocusPolicy(Qt::NoFocus);
        viewport()->installEventFilter(this);
    }
    void hold(QWidget* strip) {
        setWidget(strip);
        strip->setAutoFillBackground(false);
        updateGeometry();
    }
    QSize sizeHint() const override { return {stripWidth(), height(width())}; }
    QSize minimumSizeHint() const override { return {0, height(width())}; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The strip's tiles changed: its height or width may have, and the
        // bar's reach with them.
        if (watched == viewport() && event->type() == QEvent::LayoutRequest) {
            updateGeometry();
            QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
        }
        return QScrollArea::eventFilter(watched, event);
    }
    void resizeEvent(QResizeEvent* event) override {
        const bool before = sideways_;
        sideways_ = stripWidth() > width();
        QScrollArea::resizeEvent(event);
        if (before != sideways_) updateGeometry();
    }

private:
    int stripWidth() const { return widget() ? widget()->minimumSizeHint().width() : 0; }
    int height(int width) const {
        if (!widget()) return 0;
        const int bar = stripWidth() > width ? horizontalScrollBar()->sizeHint().height() : 0;
        return widget()->sizeHint().height() + bar;
    }
    bool sideways_ = false;
};

// A page of another area that is not part of the program yet.
QWidget* missingPage(ComposerState& state, const ComposerPage& page, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->addStretch(1);
    auto* why = themedLabel(ComposerPages::missingReason(page.kind), 13, QFont::Normal, Vedor::inkSoft, box);
    why->setAlignment(Qt::AlignCenter);
    column->addWidget(why);
    auto* back =
        new Pill(QStringLiteral("Back to the set"), std::nullopt, PillKind::quiet, std::nullopt, box);
    QObject::connect(back, &QAbstractButton::clicked, box, [&state] { state.setPage(ComposerPage::set()); });
    column->addWidget(back, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return box;
}

}  // namespace

ComposerScreen::ComposerScreen(const Factory& makeState, QWidget* parent)
    : QWidget(parent), state_(makeState(this)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    area_ = new QWidget(this);
    auto* inner = new QVBoxLayout(area_);
    inner->setContentsMargins(0, 0, 0, 0);
    column->addWidget(area_);
    connect(state_, &ComposerState::changed, this, &ComposerScreen::refresh);
    refresh();
}

ComposerScreen::~ComposerScreen() {
    // Views go before the state they watch.
    delete overlay_.data();
    overlay_ = nullptr;
    delete area_;
    area_ = nullptr;
}

bool ComposerScreen::showsCard() const {
    return cardShown_.value_or(false);
}

double ComposerScreen::tileWidth() const {
    const int shots = state_->set() ? int(state_->set()->shots.size()) : 0;
    // The page's scroll bar may take its room beside the strip: the tiles
    // leave it, so that whether it shows never changes their width. Each
    // shot's picture also keeps room for its ring, 3 points on either side.
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    constexpr int ring = 2 * 3;
    return ShotSetEdits::tileWidth((width() > 0 ? width() : 1200) - bar - ring * shots, shots);
}

void ComposerScreen::applyHooks() {
    if (PreviewHooks::page) state_->setPage(*PreviewHooks::page);
    const auto& set = state_->set();
    if (ComposerHooks::locale && set &&
        std::find(set->locales.begin(), set->locales.end(), *ComposerHooks::locale) != set->locales.end())
        state_->setLocale(*ComposerHooks::locale);
    if (ComposerHooks::selectIndex && set && *ComposerHooks::selectIndex >= 0 &&
        std::size_t(*ComposerHooks::selectIndex) < set->shots.size())
        state_->setSelected(set->shots[std::size_t(*ComposerHooks::selectIndex)].id);
    if (ComposerHooks::openEditor) state_->setEditorOpen(true);
    if (ComposerHooks::openExport) state_->exports().setExportOpen(true);
    if (SnapshotComposerP2b::page) {
        state_->setLibrarySelection(SnapshotComposerP2b::librarySelection);
        state_->setPage(*SnapshotComposerP2b::page);
    }
}

void ComposerScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (overlay_ && overlay_->parentWidget() != this) overlay_->show();
    applyHooks();
}

void ComposerScreen::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // A sheet held by the window goes with the screen it belongs to.
    if (overlay_ && overlay_->parentWidget() != this && !event->spontaneous()) overlay_->hide();
    // Leaving the tab or the app starts the set's save at once.
    state_->saver().saveSoon();
}

void ComposerScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (strip_) strip_->setTileWidth(tileWidth());
    arrangePanels();
    placeOverlay();
}

QWidget* ComposerScreen::overlayHost() {
    // In the main window the sheet is modal like the window's own sheets:
    // it dims the sidebar and the header too, and the menus stay below it.
    if (auto* main = qobject_cast<QMainWindow*>(window()); main && main->centralWidget()) return main;
    return this;
}

void ComposerScreen::placeOverlay() {
    if (!overlay_) return;
    auto* main = qobject_cast<QMainWindow*>(overlay_->parentWidget());
    overlay_->setGeometry(main ? main->centralWidget()->geometry() : rect());
    overlay_->raise();
}

bool ComposerScreen::eventFilter(QObject* watched, QEvent* event) {
    if (overlay_ && watched == overlay_->parentWidget() && event->type() == QEvent::Resize) placeOverlay();
    return QWidget::eventFilter(watched, event);
}

QWidget* ComposerScreen::buildSetPage() {
    auto* page = new QWidget(area_);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new ComposerToolbar(*state_, page));
    // Under the toolbar the page scrolls up and down where the window is
    // too low for the strip and the panels.
    auto* scroll = roomScrollArea(page);
    column->addWidget(scroll, 1);
    auto* body = new QWidget;
    body_ = new QVBoxLayout(body);
    body_->setContentsMargins(0, 0, 0, 0);
    body_->setSpacing(0);
    auto* stripScroll = new StripScroll(body);
    strip_ = new SetRow(*state_, tileWidth(), stripScroll);
    stripScroll->hold(strip_);
    auto* stripBox = new QHBoxLayout;
    stripBox->setContentsMargins(24, 10, 24, 0);
    stripBox->addWidget(stripScroll);
    body_->addLayout(stripBox);
    panels_ = new QBoxLayout(QBoxLayout::LeftToRight);
    panels_->setContentsMargins(24, 14, 24, 16);
    panels_->setSpacing(16);
    leftHolder_ = new QWidget(body);
    auto* left = new QVBoxLayout(leftHolder_);
    left->setContentsMargins(0, 0, 0, 0);
    panels_->addWidget(leftHolder_, 1);
    inspector_ = new ShotInspector(*state_, body);
    panels_->addWidget(inspector_, 0);
    body_->addLayout(panels_, 1);
    body_->addStretch(0);
    scroll->setWidget(body);
    body->setAutoFillBackground(false);
    stacked_.reset();
    arrangePanels();
    cardShown_.reset();
    return page;
}

void ComposerScreen::arrangePanels() {
    if (!panels_ || !inspector_ || !leftHolder_) return;
    // Side by side the shot's details keep their width and the languages
    // take the rest; where that leaves the languages too little, the
    // details go under them at the page's width, each panel at a height of
    // its own that it scrolls inside.
    constexpr int detailsWidth = 430;
    constexpr int leastLeft = 300;
    const bool stacked = width() > 0 && width() < 24 + leastLeft + 16 + detailsWidth + 24;
    if (stacked_ == stacked) return;
    stacked_ = stacked;
    if (stacked) {
        turnBox(panels_, QBoxLayout::TopToBottom);
        inspector_->setMinimumWidth(0);
        inspector_->setMaximumWidth(QWIDGETSIZE_MAX);
        inspector_->setFixedHeight(460);
        leftHolder_->setFixedHeight(280);
    } else {
        turnBox(panels_, QBoxLayout::LeftToRight);
        inspector_->setFixedWidth(detailsWidth);
        // Side by side on a low window the panels keep a height at which
        // they read (the raw screens card whole, the details' first fields)
        // and the page scrolls under the strip, rather than squeeze them to
        // slits that scroll inside.
        constexpr int leastHeight = 380;
        for (QWidget* panel : {static_cast<QWidget*>(inspector_), leftHolder_}) {
            panel->setMinimumHeight(leastHeight);
            panel->setMaximumHeight(QWIDGETSIZE_MAX);
        }
    }
    // Stacked, the panels keep their heights and the room left goes under them.
    body_->setStretch(1, stacked ? 0 : 1);
    body_->setStretch(2, stacked ? 1 : 0);
}

void ComposerScreen::refresh() {
    if (!area_) return;
    const auto& set = state_->set();
    const ComposerPage page = state_->page();
    using Kind = ComposerPage::Kind;
    const bool editable = page.kind == Kind::set || page.kind == Kind::preview || page.kind == Kind::captions;
    QString key;
    if (!set && state_->loadingSet())
        key = QStringLiteral("loading");
    else if (!set)
        key = QStringLiteral("error");
    else if (page.kind == Kind::library || page.kind == Kind::simulator)
        key = page.title();
    else if (page.kind == Kind::wrenlow)
        key = QStringLiteral("wrenlow:") + page.identity();
    else if (editable && state_->editorOpen())
        key = QStringLiteral("editor");
    else if (page.kind == Kind::set)
        key = QStringLiteral("set");
    else
        key = QStringLiteral("side");
    // The set that was being opened is here: what the start asked for
    // (a language, a shot, a sheet) is applied to it now.
    const bool opened = pageKey_ == QLatin1String("loading") && set;
    if (key != pageKey_) {
        pageKey_ = key;
        QWidget* old = page_;
        strip_ = nullptr;
        leftHolder_ = nullptr;
        inspector_ = nullptr;
        panels_ = nullptr;
        body_ = nullptr;
        if (key == "loading") {
            auto* text = themedLabel(QString::fromUtf8("Opening the screenshot set\u2026"), 13, QFont::Normal,
                                     Vedor::inkSoft, area_);
            text->setAlignment(Qt::AlignCenter);
            page_ = text;
        } else if (key == "error") {
            auto* text = themedLabel(QStringLiteral("Could not open the screenshot set."), 13, QFont::Normal,
                                     Vedor::inkSoft, area_);
            text->setAlignment(Qt::AlignCenter);
            page_ = text;
        } else if (key == "set") {
            page_ = buildSetPage();
        } else if (key == "editor") {
            page_ = new ComposerEditor(*state_, area_);
        } else if (key == "side") {
            page_ = new ComposerSidePage(*state_, area_);
        } else {
            page_ = ComposerPages::make(*state_, page, area_);
            if (page_ && page.kind == Kind::wrenlow) page_->setObjectName(page.identity());
            if (!page_) page_ = missingPage(*state_, page, area_);
        }
        area_->layout()->addWidget(page_);
        page_->show();
        if (old) {
            QWidget* focused = window()->focusWidget();
            const bool keysInOld = focused && (focused == old || old->isAncestorOf(focused));
            // The template editor has no like of the library's button that
            // opened it: the keys start on its first control, the same each
            // time, rather than on whatever stands where the button stood.
            // The page switch (Set, Search preview, Captions) keeps the keys
            // on the control that was used, now on the new page.
            const bool first = keysInOld && page.kind == Kind::wrenlow && giveFirstStop(page_);
            if (!first && !handOverFocusAtOnce(old, page_)) handOverFocus(old, page_);
            old->hide();
            old->deleteLater();
        }
    }
    if (leftHolder_) {
        const bool card = !ShotSetEdits::hasAnyScreen(*set);
        if (cardShown_ != card) {
            cardShown_ = card;
            QLayout* holder = leftHolder_->layout();
            QWidget* before = holder->count() ? holder->itemAt(0)->widget() : nullptr;
            QWidget* left = card ? static_cast<QWidget*>(new GetScreensCard(*state_, leftHolder_))
                                 : static_cast<QWidget*>(new LanguagesPanel(*state_, leftHolder_));
            // The first screens (fetched from the store by "Use my store
            // screenshots", or added) replace the card with the languages:
            // the keys on the card go to the panel in its place. The panel
            // stands in the holder before the card goes, so that the keys
            // go straight to it: hidden first, the card would leave them
            // on the window on the way.
            if (before) holder->removeWidget(before);
            clearLayout(holder);
            holder->addWidget(left);
            left->show();
            if (before) {
                if (!handOverFocusAtOnce(before, left)) handOverFocus(before, left);
                before->hide();
                before->deleteLater();
            }
        }
    }
    if (strip_) strip_->setTileWidth(tileWidth());
    refreshOverlay();
    if (opened && isVisible()) applyHooks();
}

void ComposerScreen::refreshOverlay() {
    const bool open = state_->exports().exportOpen() && state_->set();
    if (!open) {
        if (overlay_) {
            if (overlay_->parentWidget() != this) overlay_->parentWidget()->removeEventFilter(this);
            overlay_->hide();
            overlay_->deleteLater();
            overlay_ = nullptr;
            sheet_ = nullptr;
            Q_EMIT sheetChanged();
        }
        return;
    }
    if (overlay_) return;
    QWidget* host = overlayHost();
    overlay_ = new Backdrop(*this, host);
    if (host != this) host->installEventFilter(this);
    auto* centre = new QVBoxLayout(overlay_);
    centre->setContentsMargins(24, 24, 24, 24);
    sheet_ = new ComposerExportSheet(*state_, overlay_);
    centre->addWidget(sheet_, 0, Qt::AlignCenter);
    placeOverlay();
    // Shown, the backdrop's fence gives the keys to the sheet's first
    // control; the sheet itself is no control and has no name to say.
    overlay_->show();
    overlay_->raise();
    Q_EMIT sheetChanged();
}

void ComposerScreen::backdropClicked() {
    // While an export runs the sheet stays; the result is kept either way.
    if (state_->exports().exporting()) return;
    state_->exports().setExportOpen(false);
}

// ---- ComposerTab ----

ComposerTab::ComposerTab(SettingsModel& settings, Feedback& feedback, Handover& handover,
                         const TrackedApp& app, QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    if (app.kind != AppKind::mine) {
        column->addStretch(1);
        auto* symbol = new ColourShape(Vedor::inkFaint, 0, 0, this);
        symbol->setSymbol(QStringLiteral("rectangle.stack"), 30, Vedor::inkFaint);
        symbol->setFixedSize(34, 34);
        column->addWidget(symbol, 0, Qt::AlignHCenter);
        column->addSpacing(10);
        auto* title = themedLabel(QStringLiteral("Screenshots are for your own apps"), 19, QFont::Bold,
                                  Vedor::ink, this);
        title->setAlignment(Qt::AlignCenter);
        column->addWidget(title);
        column->addSpacing(10);
        auto* hint =
            themedLabel(QStringLiteral("Move this app to My Apps to make its store screenshots here."), 13,
                        QFont::Normal, Vedor::inkSoft, this);
        hint->setAlignment(Qt::AlignCenter);
        column->addWidget(hint);
        column->addStretch(1);
        return;
    }
    screen_ = new ComposerScreen(
        [&settings, &feedback, &handover, app](QObject* owner) {
            return new ComposerState(settings, feedback, handover, app, owner);
        },
        this);
    column->addWidget(screen_);
}

}  // namespace quillmere
