#include "quillmere/window/MainWindow.h"

#include <QApplication>
#include <QBoxLayout>
#include <QClipboard>
#include <QFileInfo>
#include <QMenuBar>
#include <QMessageBox>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>
#include <QWindow>
#include <cmath>
#include <filesystem>

#include "quillmere/board/BoardView.h"
#include "quillmere/board/BrainstormView.h"
#include "quillmere/composer/ComposerScreen.h"
#include "quillmere/history/CompetitorsView.h"
#include "quillmere/history/HistoryView.h"
#include "quillmere/imports/WelcomeImports.h"
#include "quillmere/map/MapView.h"
#include "quillmere/model/AppModel.h"
#include "quillmere/model/ChecksModel.h"
#include "quillmere/model/SettingsModel.h"
#include "quillmere/model/SheetsModel.h"
#include "quillmere/optimize/OptimizeView.h"
#include "quillmere/optimize/ResearcherPanel.h"
#include "quillmere/services/Updater.h"
#include "quillmere/settings/BackupFlow.h"
#include "quillmere/settings/CardParts.h"
#include "quillmere/settings/SettingsView.h"
#include "quillmere/theme/ControlsAccessible.h"
#include "quillmere/theme/KeyFocus.h"
#include "quillmere/theme/KeyboardMenus.h"
#include "quillmere/theme/Panels.h"
#include "quillmere/theme/Text.h"
#include "quillmere/window/AboutWindow.h"
#include "quillmere/window/AppHeader.h"
#include "quillmere/window/Backdrop.h"
#include "quillmere/window/ComposerSidePages.h"
#include "quillmere/window/HelpWindow.h"
#include "quillmere/window/MainWindowActions.h"
#include "quillmere/window/Screens.h"
#include "quillmere/window/SecondaryWindow.h"
#include "quillmere/window/Sidebar.h"
#include "stillbrook/db/DataSafety.h"
#include "stillbrook/model/Clock.h"
#include "stillbrook/platform/Words.h"

namespace quillmere {

namespace {

// The Board and the Map, each built from the models it shows.
BoardView* boardScreen(AppModel& model, QWidget* parent) {
    return new BoardView(model.shown(), model.sheets(), model.checks(), model.settingsModel(),
                         model.boardModel(), model, model, model, parent);
}

MapView* mapScreen(AppModel& model, QWidget* parent) {
    return new MapView(model.shown(), model.checks(), model.settingsModel(), model.boardModel(),
                       model.mapModel(), model, model, model, parent);
}

// The window's content row. The area around it scrolls only where a
// screen's parts cannot shrink into the room (their least sizes). Qt's
// scroll area would take the row's height for its width as its least
// height instead: where any text on a screen wraps, that is the sum of the
// screen's wished heights, lists and all ("Where they win" with a rival's
// every phrase), and the whole window scrolled although each part scrolls
// inside itself.
class ContentRow : public QHBoxLayout {
public:
    using QHBoxLayout::QHBoxLayout;
    bool hasHeightForWidth() const override { return false; }
};

}  // namespace

MainWindow::MainWindow(AppModel& model, std::string executable, QWidget* parent)
    : QMainWindow(parent), model_(model), executable_(std::move(executable)) {
    setWindowTitle(QStringLiteral("Tessarine"));
    // The Menu key and Shift+F10 open a context menu in every part of it.
    KeyboardMenus::install();
    // The start's background work waits for this window's first frame.
    model_.settingsModel().awaitWindow();
    installComposerSidePages();
    // The content keeps the room it is laid out for where the screen has
    // it; on a smaller screen that room comes down to what the screen has,
    // and what does not fit then scrolls inside its own panel. The area
    // below scrolls only where a screen's parts cannot shrink that far.
    auto* fit = new QScrollArea(this);
    fit->setFrameShape(QFrame::NoFrame);
    fit->setWidgetResizable(true);
    fit->setAutoFillBackground(false);
    fit->viewport()->setAutoFillBackground(false);
    // Tab goes to the controls inside; the area itself shows nothing.
    fit->setFocusPolicy(Qt::NoFocus);
    followContentHeight(fit);
    auto* root = new QWidget;
    root->setMinimumSize(contentMinimum);
    content_ = root;
    auto* row = new ContentRow(root);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    sidebar_ = new Sidebar(model_.sheets(), model_.checks(), model_.sidebar(), model_, model_, root);
    // Its rows are built again after every change of the list (a pick, a
    // check's end, an app no longer tracked): the keys stay in the sidebar,
    // on the same app's row or the one now in its place.
    keepFocusInside(sidebar_);
    row->addWidget(sidebar_);
    auto* line = new ColourShape(Vedor::hairline, 1, 0, root);
    line->setFixedWidth(1);
    row->addWidget(line);
    area_ = new QStackedWidget(root);
    // What a screen's own action takes down with the keys (a panel closed,
    // a form hidden, a part rebuilt) leaves them in the screen.
    keepFocusInside(area_);
    empty_ = new EmptyScene(model_, area_);
    area_->addWidget(empty_);
    row->addWidget(area_, 1);
    researcherLine_ = new ColourShape(Vedor::hairline, 1, 0, root);
    researcherLine_->setFixedWidth(1);
    row->addWidget(researcherLine_);
    fit->setWidget(root);
    // The scroll area fills what it holds with the platform's colour: the
    // backdrop shows through instead.
    root->setAutoFillBackground(false);
    setCentralWidget(fit);
    // A control reached by keys while the content is scrolled comes into view.
    connect(qApp, &QApplication::focusChanged, fit, [fit, root](QWidget*, QWidget* now) {
        if (now && root->isAncestorOf(now)) fit->ensureWidgetVisible(now, 0, 0);
    });
    // A toast shown moves off the control the keys move to.
    connect(qApp, &QApplication::focusChanged, this, [this] {
        if (model_.toast()) placeOverlays();
    });

    note_ = new DataNoteBar(model_, this);
    note_->hide();
    toast_ = new ToastView(this);
    toast_->hide();
    // The notice moves in from the top and the toast from the bottom, both
    // fading, along the quick spring their model changes use.
    noteMotion_ = new SlideFade(note_, -24, Vedor::springSnap);
    toastMotion_ = new SlideFade(toast_, 24, Vedor::springSnap);
    sheets_ = new SheetLayers(model_, this, note_, toast_);

    buildMenus();
    connect(sheets_, &SheetLayers::openChanged, this, &MainWindow::refreshEnabled);
    // Sized once the menu bar is there: the least size holds it above the
    // content's own least size.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        fitInto(freeRoom(*screen));
    } else {
        resize(preferredSize);
        setMinimumSize(leastSize());
    }
    Updater::shared().start();  // does nothing without an update feed
    connect(&model_, &AppModel::selectionChanged, this, &MainWindow::refreshScreen);
    connect(&model_, &AppModel::appsChanged, this, &MainWindow::refreshScreen);
    connect(&model_, &AppModel::tabChanged, this, [this] {
        if (!followBrainstorm()) showTab();
    });
    // Another store changes only the data below the strip: the page stays,
    // so the store switch's indicator glides instead of being rebuilt.
    connect(&model_, &AppModel::storeChanged, this, &MainWindow::showTab);
    connect(&model_.sheets(), &SheetsModel::dataNoteChanged, this, &MainWindow::placeOverlays);
    connect(&model_.status(), &StatusState::toastChanged, this, &MainWindow::placeOverlays);
    connect(&model_.sheets(), &SheetsModel::researcherOpenChanged, this, &MainWindow::refreshEnabled);
    connect(&model_.sheets(), &SheetsModel::researcherOpenChanged, this, &MainWindow::refreshResearcher);
    connect(&model_, &AppModel::selectionChanged, this, &MainWindow::refreshResearcher);
    refreshResearcher();
    refreshScreen();
    placeOverlays();
    // Whatever the first screen is, its reads are done by now.
    model_.firstReadsDone();
}

MainWindow::~MainWindow() {
    // Focus moves while the parts go; the overlays are not placed again then.
    disconnect(qApp, nullptr, this, nullptr);
}

QSize MainWindow::leastSize() {
    // The menu bar lies above the central part: at a window only as high as
    // the content's least size, the content would scroll in every window.
    return contentLeast_ + QSize(0, menuBar()->sizeHint().height());
}

QSize MainWindow::contentLeast() const {
    return contentLeast_;
}

void MainWindow::fitContent(const QSize& inner) {
    // The room left for the content below the menu bar in a window that
    // fills `inner`; it only ever comes down, as the window's minimum does.
    const QSize below = (inner - QSize(0, menuBar()->sizeHint().height())).expandedTo(QSize(1, 1));
    contentLeast_ = contentLeast_.boundedTo(contentMinimum.boundedTo(below));
    content_->setMinimumSize(contentLeast_);
}

QMargins MainWindow::frame() const {
    return frameMet_ ? metFrame_ : assumedFrame;
}

void MainWindow::fitInto(const QRect& room) {
    if (room.isEmpty()) return;
    room_ = room;
    const QMargins edge = frame();
    const QSize inner = room.size().shrunkBy(edge).expandedTo(QSize(1, 1));
    fitContent(inner);
    setMinimumSize(leastSize().boundedTo(inner));
    // Maximised, the window manager gives it the room.
    if (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) return;
    const QSize size = preferredSize.boundedTo(inner);
    resize(size);
    fitted_ = size;
    // A window's position is that of its frame.
    move(room.topLeft() + QPoint((inner.width() - size.width()) / 2, (inner.height() - size.height()) / 2));
    // Where its own size does not fit, it takes the whole room; restored
    // from there, it still lies inside the room with its frame.
    askedWhole_ = size != preferredSize;
    if (askedWhole_) setWindowState(windowState() | Qt::WindowMaximized);
}

void MainWindow::followFrame() {
    if (!isVisible() || room_.isEmpty()) return;
    const QWindow* handle = windowHandle();
    // Without a window manager no frame is ever told: the assumed one stays.
    if (!handle || handle->frameMargins().isNull()) return;
    // A busy manager tells the frame in steps (the title bar first, the
    // edges later): each new one is followed.
    const QMargins told = handle->frameMargins();
    if (frameMet_ && told == metFrame_) return;
    const bool first = !frameMet_;
    frameMet_ = true;
    metFrame_ = told;
    const QSize inner = room_.size().shrunkBy(told).expandedTo(QSize(1, 1));
    fitContent(inner);
    // The minimum only ever comes down to leave room for the frame: raised
    // by a frame told in part, it would no longer fit the room a manager
    // gives a maximised window, and the manager would leave it unmaximised.
    const QSize least = minimumSize().boundedTo(leastSize().boundedTo(inner));
    const bool whole = windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen);
    if (askedWhole_) {
        // Opening maximised, the manager gives it the room: a new size or
        // place now would undo that in the middle. Only the minimum follows
        // the frame, and a request the manager dropped is made again, once.
        setMinimumSize(least);
        if (!whole && first) setWindowState(windowState() | Qt::WindowMaximized);
        return;
    }
    // Sized by someone else since (the user, or the window manager that
    // maximised it), the window keeps its size; its minimum still leaves
    // room for the frame.
    if (size() == fitted_ && !whole)
        fitInto(room_);
    else
        setMinimumSize(least);
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // The window manager tells the frame once it has put the window in one;
    // a move follows most often, and these looks catch it where none does.
    for (int ms : {50, 200, 500, 1000, 2000}) QTimer::singleShot(ms, this, &MainWindow::followFrame);
}

void MainWindow::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    followFrame();
}

QAction* MainWindow::action(const QString& title) const {
    auto found = actions_.find(title);
    return found == actions_.end() ? nullptr : found->second;
}

QWidget* MainWindow::screenArea() const {
    return area_->currentWidget();
}

void MainWindow::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    backdrop_.paint(p, event->rect(), size(), devicePixelRatioF());
    if (!drawn_) {
        // The window paints before what it holds: the rest of this first
        // frame is drawn before the posted call runs.
        drawn_ = true;
        model_.settingsModel().windowDrawn();
    }
}

bool MainWindow::focusNextPrevChild(bool next) {
    return stepFocus(readingStops(this), next) || QMainWindow::focusNextPrevChild(next);
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    placeOverlays();
    followFrame();
}

void MainWindow::placeOverlays() {
    // Both overlays hold room for their shadow around their panel: the
    // panel's edge, not the widget's, keeps its distance from the window's.
    if (auto note = model_.sheets().dataNote()) {
        note_->setText(qs(*note));
        // At most 760 wide; a long notice wraps and the bar grows downward.
        const int m = DataNoteBar::margin;
        int w = std::min({760 + 2 * m, width() - 28 + 2 * m, note_->preferredWidth()});
        int h = note_->hasHeightForWidth() ? note_->heightForWidth(w) : note_->sizeHint().height();
        noteMotion_->show(QRect((width() - w) / 2, menuBar()->height() + 14 - m, w, h));
    } else {
        noteMotion_->hide();
    }
    if (auto text = model_.toast()) {
        toast_->setText(qs(*text));
        toastMotion_->show(toastPlace(toast_->sizeHint()));
    } else {
        toastMotion_->hide();
    }
    sheets_->place(centralWidget()->geometry());
}

QRect MainWindow::toastPlace(const QSize& size) const {
    // At the window's foot, centred; never over the control that has the
    // keys (most often the one whose press raised the toast): then just
    // above it, or below it where the room above is too small.
    QRect place((width() - size.width()) / 2, height() - 22 - size.height() + ToastView::margin, size.width(),
                size.height());
    const QWidget* focused = QApplication::focusWidget();
    if (!focused || focused->window() != this || !focused->isVisible()) return place;
    const QRect control(focused->mapTo(this, QPoint(0, 0)), focused->size());
    // The panel inside the toast's shadow room is what may not cover it.
    const int m = ToastView::margin;
    if (!place.marginsRemoved(QMargins(m, m, m, m)).intersects(control)) return place;
    const int gap = 10;
    const int above = control.top() - gap - size.height() + m;
    const int top = menuBar()->height();
    place.moveTop(above >= top ? above : control.bottom() + 1 + gap - m);
    return place;
}

void MainWindow::refreshScreen() {
    auto app = model_.currentApp();
    if (model_.selection().kind == Selection::Kind::settings) {
        // A fresh screen each time Settings is shown: its drafts start empty.
        if (!settings_) {
            if (QWidget* keys = QApplication::focusWidget(); keys && keys->window() == this)
                beforeSettings_ = keys;
            settings_ = new SettingsView(model_.sheets(), model_.checks(), model_.settingsModel(), model_,
                                         model_, model_, model_, area_);
            area_->addWidget(settings_);
            // Escape leaves Settings from wherever the keys are in it; a
            // sheet or a menu over it takes its own Escape first.
            auto* leave = new QShortcut(QKeySequence(Qt::Key_Escape), settings_);
            leave->setContext(Qt::WidgetWithChildrenShortcut);
            connect(leave, &QShortcut::activated, this, [this] {
                if ((sheets_ && sheets_->anyOpen()) || QApplication::activePopupWidget()) return;
                leaveSettings();
            });
        }
        area_->setCurrentWidget(settings_);
        refreshEnabled();
        return;
    }
    // Settings goes once the screen behind it shows: going first, it would
    // hand the keys it holds on to the sidebar, and from there to whatever
    // stands in the screen's place.
    QWidget* leaving = std::exchange(settings_, nullptr);
    const bool keysInSettings = leaving && leaving->isAncestorOf(QApplication::focusWidget());
    // The screen shows, and the keys go back where they were in it (else to
    // its first control), before Settings hides: hidden with the keys, it
    // would hand them on along the window's chain first.
    auto showScreen = [&](QWidget* screen) {
        if (keysInSettings && area_->currentWidget() != screen) {
            screen->setGeometry(leaving->geometry());
            screen->show();
            if (screen->layout()) screen->layout()->activate();
            QWidget* to = beforeSettings_;
            if (!to || !screen->isAncestorOf(to) || !isTabStop(to)) {
                const auto stops = readingStops(screen);
                to = stops.empty() ? nullptr : stops.front();
            }
            if (to) to->setFocus(Qt::OtherFocusReason);
        }
        area_->setCurrentWidget(screen);
    };
    const bool pageKept = appPage_ && (area_->currentWidget() == appPage_ || leaving);
    if (!app) {
        showScreen(empty_);
    } else if (pageKept && appPageId_ == app->id && samePage(*app, shownApp_)) {
        showScreen(appPage_);
        // The same app's page stays; only a changed header is rebuilt, so
        // the strip and the screen below keep their state.
        if (!(*app == shownApp_)) {
            auto* header = new AppHeader(model_.sheets(), model_.checks(), model_, *app, appPage_);
            delete appPage_->layout()->replaceWidget(header_, header);
            handOverFocus(header_, header);
            header_->deleteLater();
            header_ = header;
            shownApp_ = *app;
        }
    } else {
        auto* page = new QWidget(area_);
        auto* column = new QVBoxLayout(page);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        header_ = new AppHeader(model_.sheets(), model_.checks(), model_, *app, page);
        column->addWidget(header_);
        // The header reads what it shows of the app from the database; the
        // screens below it read the model. The model's background work may
        // take the connection now and load while the rest is built.
        model_.firstReadsDone();
        if (app->kind == stillbrook::AppKind::brainstorm) {
            column->addWidget(new BrainstormView(
                                  model_.shown(), model_.checks(), model_, model_, app->id,
                                  [this](const QString& view, QWidget* parent) -> QWidget* {
                                      if (view == "board") return boardScreen(model_, parent);
                                      return mapScreen(model_, parent);
                                  },
                                  page),
                              1);
            tabScreen_ = nullptr;
        } else {
            column->addWidget(new TabStrip(model_, page));
            tabScreen_ = tabScreen(page);
            column->addWidget(tabScreen_, 1);
        }
        area_->addWidget(page);
        showScreen(page);
        if (appPage_) {
            area_->removeWidget(appPage_);
            appPage_->deleteLater();
        }
        appPage_ = page;
        appPageId_ = app->id;
        shownApp_ = *app;
    }
    if (leaving) {
        area_->removeWidget(leaving);
        leaving->deleteLater();
    }
    beforeSettings_ = nullptr;
    refreshEnabled();
}

bool MainWindow::composerSheetOpen() const {
    auto* tab = qobject_cast<ComposerTab*>(tabScreen_);
    return tab && area_->currentWidget() == appPage_ && tab->screen() && tab->screen()->exportSheet();
}

bool MainWindow::samePage(const stillbrook::TrackedApp& a, const stillbrook::TrackedApp& b) {
    // What decides the page's parts below the header: a brainstorm entry has
    // no tab strip, and only an app with a Google Play package has a store
    // switch.
    const auto brainstorm = stillbrook::AppKind::brainstorm;
    return a.id == b.id && (a.kind == brainstorm) == (b.kind == brainstorm) &&
           a.playPackage.has_value() == b.playPackage.has_value();
}

QWidget* MainWindow::tabScreen(QWidget* page) {
    if (model_.tab() == MainTab::board) return boardScreen(model_, page);
    if (model_.tab() == MainTab::map) return mapScreen(model_, page);
    if (model_.tab() == MainTab::optimize)
        return new OptimizeView(model_.shown(), model_.checks(), model_.settingsModel(),
                                model_.optimizeModel(), model_, model_, model_, page);
    if (model_.tab() == MainTab::history)
        return new HistoryView(model_.shown(), model_.checks(), model_.historyModel(), model_, model_, model_,
                               page);
    if (model_.tab() == MainTab::competitors)
        return new CompetitorsView(model_.shown(), model_.checks(), model_, model_, model_, model_, page);
    // The app page shows a tab only with an app.
    if (auto app = model_.currentApp(); app && model_.tab() == MainTab::screenshots) {
        auto* tab = new ComposerTab(model_.settingsModel(), model_, model_, *app, page);
        if (tab->screen())
            connect(tab->screen(), &ComposerScreen::sheetChanged, this, &MainWindow::refreshEnabled);
        return tab;
    }
    return boardScreen(model_, page);
}

void MainWindow::showTab() {
    // A tab change below the same app swaps only the screen: the header and
    // the tab strip stay, so the strip's accent can glide to the new tab.
    auto app = model_.currentApp();
    if (!app || area_->currentWidget() != appPage_ || appPageId_ != app->id || !tabScreen_) {
        refreshScreen();
        return;
    }
    // Keys on the screen that goes (after Ctrl+1 to 6) move to the strip's
    // new tab, from where Tab walks into the new screen.
    if (QWidget* focused = focusWidget(); focused && tabScreen_->isAncestorOf(focused)) {
        if (auto* strip = appPage_->findChild<TabStrip*>(QString(), Qt::FindDirectChildrenOnly))
            strip->tabButton(model_.tab())->setFocus(Qt::OtherFocusReason);
    }
    QWidget* next = tabScreen(appPage_);
    delete appPage_->layout()->replaceWidget(tabScreen_, next);
    tabScreen_->deleteLater();
    tabScreen_ = next;
    refreshEnabled();
}

bool MainWindow::followBrainstorm() {
    // A brainstorm entry has no tabs: its page shows a board or a map, and
    // the menu's Board and Map items switch between the two.
    auto app = model_.currentApp();
    if (!app || app->kind != stillbrook::AppKind::brainstorm || area_->currentWidget() != appPage_ ||
        appPageId_ != app->id)
        return false;
    auto* view = appPage_->findChild<BrainstormView*>(QString(), Qt::FindDirectChildrenOnly);
    if (view && model_.tab() == MainTab::board) view->setView(QStringLiteral("board"));
    if (view && model_.tab() == MainTab::map) view->setView(QStringLiteral("map"));
    refreshEnabled();
    return true;
}

void MainWindow::refreshResearcher() {
    const bool shown = model_.sheets().researcherOpen() && model_.currentApp().has_value();
    researcherLine_->setVisible(shown);
    if (shown && !researcher_) {
        researcher_ = new ResearcherPanel(model_.shown(), model_.optimizeModel(), model_, content_);
        researcher_->setFixedWidth(328);
        static_cast<QHBoxLayout*>(content_->layout())->addWidget(researcher_);
    } else if (!shown && researcher_) {
        // Out of the row at once: until the event loop deletes it, a panel
        // still in the layout would take its width from the screen beside it
        // (the header's name first) when the researcher opens again.
        content_->layout()->removeWidget(researcher_);
        researcher_->hide();
        researcher_->deleteLater();
        researcher_ = nullptr;
    }
}

std::optional<stillbrook::TrackedApp> MainWindow::appBehindSettings() const {
    if (auto shown = model_.shownApp()) return shown;
    if (auto first = SelectionState::firstOwnApp(model_.apps()))
        for (const auto& app : model_.apps())
            if (app.id == *first) return app;
    return std::nullopt;
}

void MainWindow::leaveSettings() {
    if (model_.selection().kind != Selection::Kind::settings) return;
    const auto app = appBehindSettings();
    model_.select(app ? Selection::app(app->id) : Selection::none());
}

void MainWindow::refreshEnabled() {
    // What acts on the shown app waits for one; in Settings the tab keys
    // show the tabs of the app behind it.
    const bool hasApp = model_.currentApp().has_value();
    const auto tabsApp =
        model_.selection().kind == Selection::Kind::settings ? appBehindSettings() : model_.currentApp();
    const bool brainstorm = tabsApp && tabsApp->kind == stillbrook::AppKind::brainstorm;
    // While a sheet is open the window behind it waits, as it does for
    // every sheet: what would open another sheet or act on what lies behind
    // is disabled, its shortcut does nothing, and its tip says why. The
    // composer's export sheet belongs to its screen: what would replace the
    // screen waits until it is closed, instead of closing it unseen. Help,
    // About, the copies to the clipboard, the folders shown in the file
    // manager and Quit stay.
    const bool composerHeld = composerSheetOpen();
    const bool sheetHeld = composerHeld || (sheets_ && sheets_->anyOpen());
    const QString heldWhy = composerHeld ? QStringLiteral("Close the screenshot export sheet first.")
                                         : QStringLiteral("Close the open sheet first.");
    auto hold = [&](const QString& title, bool can, const QString& why = {}) {
        QAction* item = action(title);
        if (!item) return;
        item->setEnabled(can && !sheetHeld);
        item->setToolTip(sheetHeld ? heldWhy : can ? QString() : why);
        item->setStatusTip(item->toolTip());
    };
    for (const char* title : {"Add App…", "Import Astro Export…", "Import From a Folder…",
                              "Back Up Database Now", "Restore From Backup…", "Export Database…", "Settings…",
                              "Researcher", "Stop", "Report a Problem…", "Send Feedback…"})
        hold(QString::fromUtf8(title), true);
    for (const char* title : {"Export Report…", "Check Now", "Check Now, Ignore Today's Cache"})
        hold(QString::fromUtf8(title), hasApp);
    for (MainTab tab : allTabs) {
        auto title = tabTitle(tab);
        const bool hasTab = !brainstorm || tab == MainTab::board || tab == MainTab::map;
        hold(QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size())),
             tabsApp.has_value() && hasTab,
             hasTab ? QString() : QStringLiteral("A brainstorm has only a board and a map."));
    }
    const bool switches = TabStrip::switchesStore(model_);
    for (const char* title : {"App Store", "Google Play"})
        hold(QString::fromUtf8(title), switches,
             QStringLiteral("Only an app with a Google Play package has readings in both stores. Add its "
                            "package in App details."));
    if (auto* item = action("Researcher"))
        item->setText(model_.sheets().researcherOpen() ? QStringLiteral("Hide Researcher")
                                                       : QStringLiteral("Show Researcher"));
}

void MainWindow::buildMenus() {
    const auto local = [](const char* text) { return CardParts::local(text); };
    auto add = [this](QMenu* menu, const QString& title, const QKeySequence& keys, auto handler,
                      const QString& key = {}) {
        QAction* item = menu->addAction(title);
        if (!keys.isEmpty()) item->setShortcut(keys);
        connect(item, &QAction::triggered, this, handler);
        actions_[key.isEmpty() ? title : key] = item;
        return item;
    };
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    add(file, QString::fromUtf8("Add App…"), QKeySequence(Qt::CTRL | Qt::Key_N),
        [this] { model_.sheets().setAddAppOpen(true); });
    file->addSeparator();
    add(file, QString::fromUtf8("Import Astro Export…"), {},
        [this] { WelcomeImports::chooseAstro(this, model_, model_, model_, model_); });
    QAction* fromFolder = add(file, QString::fromUtf8("Import From a Folder…"), {},
                              [this] { WelcomeImports::chooseFolder(this, model_, model_, model_, model_); });
    // The developer switch is read each time the menu opens.
    fromFolder->setVisible(DeveloperSwitch::on());
    connect(file, &QMenu::aboutToShow, fromFolder,
            [fromFolder] { fromFolder->setVisible(DeveloperSwitch::on()); });
    file->addSeparator();
    add(file, QStringLiteral("Back Up Database Now"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_B),
        [this] { model_.settingsModel().files().backupNow(); });
    add(file, QString::fromUtf8("Restore From Backup…"), {}, [this] { chooseRestore(); });
    add(file, QString::fromUtf8("Export Database…"), {}, [this] { chooseExport(); });
    add(file, QString::fromUtf8("Export Report…"), QKeySequence(Qt::CTRL | Qt::Key_E),
        [this] { model_.sheets().setExportOpen(true); });
    add(file, local("Show Data Folder in Finder"), {},
        [this] { model_.settingsModel().files().revealDataFolder(); });
    file->addSeparator();
    add(file, QStringLiteral("Quit"), QKeySequence(Qt::CTRL | Qt::Key_Q), [] { QApplication::quit(); });

    // Linux has no application menu: Settings sits in Edit, About in Help.
    QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    add(edit, QString::fromUtf8("Settings…"), QKeySequence(Qt::CTRL | Qt::Key_Comma),
        [this] { model_.select(Selection::settings()); });

    QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
    int digit = 0;
    for (MainTab tab : allTabs) {
        auto title = tabTitle(tab);
        add(view, QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size())),
            QKeySequence(Qt::CTRL | static_cast<Qt::Key>(Qt::Key_1 + digit++)), [this, tab] {
                // From Settings as from every screen: the tab of the app
                // shown before it.
                model_.setTab(tab);
                leaveSettings();
                // The tab may be set already while a brainstorm shows the other pane.
                followBrainstorm();
            });
    }
    view->addSeparator();
    add(view, QStringLiteral("App Store"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_1),
        [this] { model_.switchStore("ios"); });
    add(view, QStringLiteral("Google Play"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_2),
        [this] { model_.switchStore("play"); });
    view->addSeparator();
    add(
        view, QStringLiteral("Hide Researcher"), QKeySequence(Qt::CTRL | Qt::Key_J),
        [this] {
            const bool open = !model_.sheets().researcherOpen();
            model_.sheets().setResearcherOpen(open);
            // The panel comes in at the side; the keys stay where they were.
            sayAloud(this, open ? QStringLiteral("Researcher shown.") : QStringLiteral("Researcher hidden."));
        },
        QStringLiteral("Researcher"));

    QMenu* keywords = menuBar()->addMenu(QStringLiteral("&Keywords"));
    add(keywords, QStringLiteral("Check Now"), QKeySequence(Qt::CTRL | Qt::Key_R),
        [this] { model_.checks().checkNow(false); });
    add(keywords, QStringLiteral("Check Now, Ignore Today's Cache"),
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R), [this] { model_.checks().checkNow(true); });
    add(keywords, QStringLiteral("Stop"), QKeySequence(Qt::CTRL | Qt::Key_Period),
        [this] { model_.checks().stopCurrent(); });

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    add(help, QStringLiteral("Tessarine Help"), QKeySequence(Qt::CTRL | Qt::Key_Question),
        [this] { openHelp(); });
    help->addSeparator();
    add(help, QString::fromUtf8("Report a Problem…"), {},
        [this] { model_.settingsModel().openSupport(SupportKind::problem); });
    add(help, QString::fromUtf8("Send Feedback…"), {},
        [this] { model_.settingsModel().openSupport(SupportKind::feedback); });
    help->addSeparator();
    add(help, QStringLiteral("Copy MCP Install Command"), {}, [this] {
        QApplication::clipboard()->setText(qs(SettingsModel::mcpCommand(executable_)));
        model_.flash(stillbrook::platform::localWords("Copied. Paste it into Terminal"));
    });
    add(help, QStringLiteral("Copy Diagnostics"), {}, [this] { model_.settingsModel().copyDiagnostics(); });
    add(help, local("Show Log in Finder"), {}, [this] { model_.settingsModel().files().revealLog(); });
    help->addSeparator();
    // Linux has no application menu: About and the update check sit here.
    add(help, QStringLiteral("About Tessarine"), {}, [this] { openAbout(); });
    // Enabled exactly while the update driver can start a check; otherwise
    // its reason shows as the item's tip.
    QAction* updates =
        add(help, QString::fromUtf8("Check for Updates…"), {}, [] { Updater::shared().checkNow(); });
    auto followUpdater = [updates] {
        const bool can = Updater::shared().canCheck();
        updates->setEnabled(can);
        updates->setToolTip(can ? QString() : Updater::notReadyReason());
        updates->setStatusTip(updates->toolTip());
    };
    followUpdater();
    connect(&Updater::shared(), &Updater::changed, updates, followUpdater);
    // A disabled item says why as its tooltip; menus hide tooltips unless told.
    for (QMenu* menu : {file, edit, view, keywords, help}) menu->setToolTipsVisible(true);
}

void MainWindow::openHelp() {
    if (!help_) {
        help_ = std::make_unique<HelpView>(HelpGuide::blocks(HelpGuide::text()));
        help_->resize(780, 760);
    }
    showOver(help_.get(), this);
}

void MainWindow::openAbout() {
    if (!about_) about_ = std::make_unique<AboutView>(model_.settingsModel(), model_);
    showOver(about_.get(), this);
}

void MainWindow::chooseRestore() {
    BackupFlow::chooseRestore(this, model_.settingsModel());
}

void MainWindow::chooseExport() {
    BackupFlow::chooseExport(this, model_.settingsModel());
}

}  // namespace quillmere
