// The walks of the whole window that the reach and keys tests share: the
// window over the sample demo data (`Reach`), its keys (`Keys`), and the
// helpers that find controls, overlaps, cut texts and the keys' place.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>
#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>
#include <typeinfo>

#include "EverySheet.h"
#include "FacadeStorage.h"
#include "Instrumented.h"
#include "LoopbackServer.h"
#include "OnScreen.h"
#include "TempDir.h"
#include "quillmere/board/BoardGrid.h"
#include "quillmere/board/BoardToolbar.h"
#include "quillmere/board/BoardView.h"
#include "quillmere/board/SuggestedHeader.h"
#include "quillmere/composer/ComposerExportSheet.h"
#include "quillmere/composer/ComposerParts.h"
#include "quillmere/composer/ComposerScreen.h"
#include "quillmere/composer/ComposerState.h"
#include "quillmere/composer/ComposerThumbs.h"
#include "quillmere/composer/ComposerToolbar.h"
#include "quillmere/composer/LanguagesPanel.h"
#include "quillmere/composer/SetRow.h"
#include "quillmere/history/CompetitorsView.h"
#include "quillmere/history/ExportSheet.h"
#include "quillmere/history/WhatWorked.h"
#include "quillmere/inspector/KeywordDetails.h"
#include "quillmere/map/MapPlotArea.h"
#include "quillmere/map/MapView.h"
#include "quillmere/model/AppModel.h"
#include "quillmere/model/OptimizeModel.h"
#include "quillmere/model/SheetsModel.h"
#include "quillmere/model/WorkPool.h"
#include "quillmere/optimize/OptimizeRules.h"
#include "quillmere/optimize/OptimizeView.h"
#include "quillmere/optimize/OptionCard.h"
#include "quillmere/preview/PreviewFactsPanel.h"
#include "quillmere/services/FileChooser.h"
#include "quillmere/settings/SettingsCards.h"
#include "quillmere/templateeditor/TemplateWrenlowPage.h"
#include "quillmere/templateeditor/WrenlowChat.h"
#include "quillmere/templateeditor/WrenlowParts.h"
#include "quillmere/theme/Fields.h"
#include "quillmere/theme/KeyFocus.h"
#include "quillmere/theme/Motion.h"
#include "quillmere/theme/Panels.h"
#include "quillmere/theme/ThemedLabel.h"
#include "quillmere/theme/Vedor.h"
#include "quillmere/window/AboutWindow.h"
#include "quillmere/window/AppHeader.h"
#include "quillmere/window/HelpWindow.h"
#include "quillmere/window/MainWindow.h"
#include "quillmere/window/MainWindowActions.h"
#include "quillmere/window/ModalScrim.h"
#include "quillmere/window/Screens.h"
#include "quillmere/window/Sidebar.h"
#include "stillbrook/asc/PublishPlan.h"
#include "stillbrook/composer/ComposerExport.h"
#include "stillbrook/composer/ComposerImageIO.h"
#include "stillbrook/composer/ComposerRenderer.h"
#include "stillbrook/db/RowStores.h"
#include "stillbrook/demo/DemoSeed.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/facade/keywords/KeywordWork.h"
#include "stillbrook/model/Clock.h"
#include "stillbrook/platform/Words.h"
#include "stillbrook/store/DayCache.h"
#include "stillbrook/store/HTTP.h"
#include "stillbrook/store/Hosts.h"
#include "stillbrook/store/StoreClient.h"
#include "stillbrook/store/TimeSource.h"
#include "stillbrook/templates/TemplateLibrary.h"

using namespace quillmere;
using Layer = SheetLayers::Layer;

namespace reachwalk {

class Reach : public ::testing::Test {
protected:
    void SetUp() override {
        stillbrook::Clock::fixedNow = stillbrook::DemoSeed::now();
        core = std::make_shared<stillbrook::Wrenlow>((dir / "wrenlow.sqlite").string(), nullptr, nullptr,
                                                     nullptr, nullptr);
        keys = stillbrook::DemoSeed::seed(*core);
        keepAsk = ExportSheet::askFile;
        keepReveal = ExportSheet::reveal;
        ExportSheet::reveal = [](const std::string&) {};
    }
    void TearDown() override {
        if (model) {
            EXPECT_TRUE(settle());
        }
        window.reset();
        model.reset();
        ExportSheet::askFile = keepAsk;
        ExportSheet::reveal = keepReveal;
        // A tracked app's listing read runs on the core's own job thread and
        // reads the clock: the core ends its jobs (joining their threads)
        // before the clock is unfrozen, once the window's pool has let go of
        // its share.
        EXPECT_TRUE(QTest::qWaitFor([&] { return core.use_count() == 1; }, 20000));
        core.reset();
        stillbrook::Clock::fixedNow.reset();
    }
    bool settle() {
        return QTest::qWaitFor([&] { return !model->busy(); }, 20000);
    }
    // The window on the demo's main app, as the snapshot pictures show it.
    void showWindow() {
        model = std::make_unique<AppModel>(core, true, keys.at("quoravel"), std::nullopt);
        // The window as it opens on the tests' screen: 1440 × 900 on a
        // desktop, the screen's room on a small one.
        window = std::make_unique<MainWindow>(*model, "/opt/Tessarine/tessarine");
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        QApplication::setActiveWindow(window.get());
        // Under a window manager the manager makes it the active window.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        ASSERT_TRUE(settle());
        QApplication::processEvents();
    }
    // The window closed, with its work done, so that the next one is built
    // afresh.
    void closeWindow() {
        if (!model) return;
        EXPECT_TRUE(settle());
        ComposerThumbs::shared().settle();
        window.reset();
        model.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // A sweep of fitting text, once under each font family of
    // onscreen::fitFamilies(): `body` builds its window, which is closed
    // after it.
    void underEachFamily(const std::function<void()>& body) {
        onscreen::underEachFamily([&](const QString&) {
            body();
            closeWindow();
        });
    }
    // A press and release of the main button at a point of the window, through
    // the window system's door: Qt finds the widget there as for a person.
    void clickAt(QPoint at) {
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, at);
        QApplication::processEvents();
    }
    QPoint centreOf(QWidget* widget) const { return widget->mapTo(window.get(), widget->rect().center()); }
    // Whether the press at the widget's centre reaches it (or a part of it).
    bool reaches(QWidget* widget) const {
        QWidget* hit = window->childAt(centreOf(widget));
        return hit == widget || (hit && widget->isAncestorOf(hit));
    }
    ModalScrim* topScrim() const {
        ModalScrim* top = nullptr;
        for (QObject* child : window->children()) {
            auto* scrim = qobject_cast<ModalScrim*>(child);
            if (scrim && scrim->isVisible()) top = scrim;
        }
        return top;
    }
    ExportSheet* exportSheet() const {
        ModalScrim* scrim = window->sheets()->scrim(Layer::exportReport);
        return scrim ? qobject_cast<ExportSheet*>(scrim->content()) : nullptr;
    }
    // The places every walk of the window ends with, each shown in turn: the
    // brainstorm list, settings, no app, then each sheet of the main app's
    // board open over it. `visit` gets the place's name and whether it is a
    // sheet, while the place shows.
    void eachOtherPlace(std::int64_t brainstorm, std::int64_t main,
                        const std::function<void(const std::string& place, bool sheet)>& visit) {
        AppModel& m = *model;
        m.select(Selection::app(brainstorm));
        visit("brainstorm", false);
        m.select(Selection::settings());
        visit("settings", false);
        m.select(Selection::none());
        visit("no app", false);

        m.select(Selection::app(main));
        m.setTab(MainTab::board);
        const auto app = m.currentApp();
        ASSERT_TRUE(app);
        const auto sheets = windowtest::everySheet(m, *app);
        for (const auto& sheet : sheets) {
            sheet.open();
            ASSERT_TRUE(topScrim()) << sheet.name;
            visit(std::string("sheet ") + sheet.name, true);
            sheet.close();
            QApplication::processEvents();
        }
    }

    testsupport::TempDir dir;
    std::shared_ptr<stillbrook::Wrenlow> core;
    std::map<std::string, std::int64_t> keys;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<MainWindow> window;
    decltype(ExportSheet::askFile) keepAsk;
    decltype(ExportSheet::reveal) keepReveal;
};

inline bool isControl(QWidget* widget) {
    return qobject_cast<QAbstractButton*>(widget) || qobject_cast<QLineEdit*>(widget) ||
           qobject_cast<QTextEdit*>(widget) || qobject_cast<QPlainTextEdit*>(widget) ||
           qobject_cast<QAbstractSpinBox*>(widget) || qobject_cast<QComboBox*>(widget) ||
           qobject_cast<Segments*>(widget) ||
           // A part that takes the keys itself (a shot tile, a list the
           // arrows walk, a panel) wears the ring.
           (FocusRing::of(widget) && (widget->focusPolicy() & Qt::TabFocus));
}

// Answers the next folder chooser from inside its own loop, as a person
// would, once it is shown: `answer` types into it and presses its keys.
// Looked for every 20 ms, for up to 15 s.
inline void answerNextChooser(bool& seen, std::function<void(FileChooser&)> answer) {
    auto* timer = new QTimer;
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, &seen, answer = std::move(answer)] {
        auto* shown = dynamic_cast<FileChooser*>(QApplication::activeModalWidget());
        const bool found = shown && shown->isVisible() && QApplication::activeWindow() == shown;
        if (!found && ++*tries < 750) return;
        timer->stop();
        timer->deleteLater();
        if (!found) return;
        seen = true;
        answer(*shown);
    });
    timer->start(20);
}

// Whether the widget's centre is inside every ancestor up to the window, so
// that it is on the screen and not scrolled or clipped away.
inline bool centreShown(QWidget* widget, QWidget* top) {
    if (widget->rect().isEmpty()) return false;
    const QPoint at = widget->mapTo(top, widget->rect().center());
    for (QWidget* up = widget->parentWidget(); up && up != top; up = up->parentWidget()) {
        if (!up->rect().contains(up->mapFrom(top, at))) return false;
    }
    return top->rect().contains(at);
}

inline std::string nameOf(QWidget* widget) {
    if (!widget) return "nothing";
    std::string name = widget->metaObject()->className();
    QString text;
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) text = button->text();
    if (text.isEmpty()) text = widget->accessibleName();
    if (text.isEmpty()) text = widget->objectName();
    if (!text.isEmpty()) name += " \"" + text.toStdString() + "\"";
    return name;
}

// Where `b` stands against `a` under their nearest common ancestor: the
// two children of that ancestor that hold them, in its coordinates.
inline std::pair<QRect, QRect> sideBySide(QWidget* a, QWidget* b) {
    QWidget* common = a;
    while (common && common != b && !common->isAncestorOf(b)) common = common->parentWidget();
    auto childHolding = [&](QWidget* w) {
        while (w->parentWidget() && w->parentWidget() != common) w = w->parentWidget();
        return w;
    };
    QWidget* ha = a == common ? a : childHolding(a);
    QWidget* hb = b == common ? b : childHolding(b);
    return {ha->geometry(), hb->geometry()};
}

// ---- The keys after an action --------------------------------------------------

// A flat picture for every shot, so the composer draws its tiles without
// the browser.
inline stillbrook::ComposerRenderer::Output flatShot(const stillbrook::ComposerRenderer::Job& job) {
    const std::int64_t w = job.pixelWidth.value_or(job.size.width);
    const std::int64_t h =
        stillbrook::ComposerRenderer::heightFor(job.size.logicalWidth, job.size.logicalHeight, w);
    stillbrook::ComposerRenderer::Output out;
    out.image = stillbrook::Bitmap::filled(w, h, 200, 205, 215);
    return out;
}

class Keys : public Reach {
protected:
    void SetUp() override {
        Reach::SetUp();
        ComposerThumbs::shared().setRender(flatShot);
    }
    void TearDown() override {
        ComposerThumbs::shared().settle();
        Reach::TearDown();
        ComposerThumbs::shared().setRender({});
    }
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(window->windowHandle(), Qt::Key(key), modifiers);
        QApplication::processEvents();
    }
    // Tab, as a person would, until the keys reach `target`; false when a
    // whole round never met it.
    bool tabTo(const std::function<bool(QWidget*)>& target, int most = 400) {
        for (int i = 0; i < most; ++i) {
            if (target(QApplication::focusWidget())) return true;
            press(Qt::Key_Tab);
        }
        return target(QApplication::focusWidget());
    }
    bool tabTo(QWidget* target) {
        return tabTo([target](QWidget* w) { return w == target; });
    }
    static std::string chain(QWidget* widget) {
        std::string out;
        for (; widget; widget = widget->parentWidget()) out += nameOf(widget) + " < ";
        return out;
    }
    static bool inside(const QWidget* root, const QWidget* widget) {
        return widget && root && (widget == root || root->isAncestorOf(widget));
    }
    // The composer of the demo's own app, shown by Ctrl+6.
    // The template editor's page at the screen's size and at the window's
    // least size, with the researcher shut and open: see the test below.
    void fitsAtEverySize(TemplateWrenlowPage* page, const QString& name);
    ComposerScreen* composer() {
        press(Qt::Key_6, Qt::ControlModifier);
        EXPECT_TRUE(settle());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
        return window->findChild<ComposerScreen*>();
    }
};

// Where the keys stand after an action that took down the part holding
// them: on a control of the screen, never on nothing, the window, or the
// sidebar. Empty when so; else what is wrong, for the test's message.
inline std::string keysLeftIn(QWidget* screen, QWidget* sidebar) {
    // The part that takes the place of the one gone lays itself out first.
    (void)QTest::qWaitFor(
        [&] {
            QWidget* now = QApplication::focusWidget();
            return now && now != screen && screen->isAncestorOf(now) && isTabStop(now);
        },
        2000);
    QWidget* now = QApplication::focusWidget();
    if (!now) return "the keys fell to nothing";
    if (sidebar && (now == sidebar || sidebar->isAncestorOf(now)))
        return "the keys went to the sidebar's " + nameOf(now);
    if (now == screen || !screen->isAncestorOf(now)) return "the keys left the screen for " + nameOf(now);
    if (!isTabStop(now)) return "the keys wait on " + nameOf(now) + ", which is no control";
    return {};
}

// A part planted in a screen whose one button takes the part down when
// pressed, by hiding it or deleting it: what a control added later may do.
inline QWidget* plantPanel(QWidget* screen, bool deletes) {
    auto* panel = new QWidget(screen);
    auto* button = new Pill(deletes ? QStringLiteral("Planted, deleted") : QStringLiteral("Planted, hidden"),
                            std::nullopt, PillKind::quiet, std::nullopt, panel);
    button->adjustSize();
    panel->resize(button->size());
    QObject::connect(button, &QAbstractButton::clicked, panel, [panel, deletes] {
        if (deletes)
            panel->deleteLater();
        else
            panel->hide();
    });
    panel->move(4, 4);
    panel->show();
    panel->raise();
    return button;
}

// What a screen reader says the control is called.
inline QString spokenName(QWidget* widget) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    return face ? face->text(QAccessible::Name).trimmed() : QString();
}

// Empty when the keys are on a control of `top` that is named and shown,
// not scrolled or clipped away; else what is wrong, for the message.
inline std::string keysOnANamedShownControl(QWidget* top) {
    QWidget* now = QApplication::focusWidget();
    if (!now) return "the keys fell to nothing";
    if (now->window() != top) return "the keys are in another window, on " + nameOf(now);
    if (!isTabStop(now)) return "the keys wait on " + nameOf(now) + ", which is no control";
    if (spokenName(now).isEmpty()) return "the keys are on " + nameOf(now) + ", which has no name";
    if (!centreShown(now, top)) return "the keys are on " + nameOf(now) + ", out of sight";
    return {};
}

// The menu popped up by the keys, once it shows.
inline QMenu* shownMenu() {
    (void)QTest::qWaitFor([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }, 5000);
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

// Picks the menu's item of that title by the keys: the item lit, then Return.
inline bool pickFromMenu(QMenu* menu, const QString& title) {
    if (!menu) return false;
    for (QAction* action : menu->actions()) {
        if (action->text() != title) continue;
        menu->setActiveAction(action);
        QTest::keyClick(menu, Qt::Key_Return);
        QApplication::processEvents();
        return true;
    }
    return false;
}

// The visible children of each widget under `root` that lie over one another:
// controls, texts and panels side by side never do. Layers drawn over their
// siblings on purpose are left out: those that let every click through (a
// focus ring, a picture's shine), the overlays of the window (sheets, notice,
// toast), and scroll bars over their area's view.
inline std::vector<std::string> overlaps(QWidget* root) {
    std::vector<std::string> out;
    auto named = [](QWidget* w) {
        std::string name = w->metaObject()->className();
        QString text;
        if (auto* button = qobject_cast<QAbstractButton*>(w)) text = button->text();
        if (auto* label = dynamic_cast<ThemedLabel*>(w); label && text.isEmpty()) text = label->text();
        if (text.isEmpty()) text = w->accessibleName();
        if (text.isEmpty()) text = w->objectName();
        if (!text.isEmpty()) name += " \"" + text.left(30).toStdString() + "\"";
        return name;
    };
    auto all = root->findChildren<QWidget*>();
    all.push_back(root);
    for (QWidget* parent : all) {
        if (!parent->isVisible()) continue;
        std::vector<QWidget*> kids;
        for (QObject* child : parent->children()) {
            auto* w = qobject_cast<QWidget*>(child);
            if (!w || w->isWindow() || !w->isVisible() || w->geometry().isEmpty()) continue;
            if (w->testAttribute(Qt::WA_TransparentForMouseEvents)) continue;
            if (qobject_cast<QScrollBar*>(w) || qobject_cast<ModalScrim*>(w) || dynamic_cast<ToastView*>(w) ||
                dynamic_cast<DataNoteBar*>(w) ||
                w->objectName() == QLatin1String("qt_scrollarea_hcontainer") ||
                w->objectName() == QLatin1String("qt_scrollarea_vcontainer"))
                continue;
            kids.push_back(w);
        }
        for (std::size_t i = 0; i < kids.size(); ++i)
            for (std::size_t j = i + 1; j < kids.size(); ++j) {
                // Edges that touch, or meet within a point of rounding, are no overlap.
                const QRect a = kids[i]->geometry().adjusted(1, 1, -1, -1);
                const QRect b = kids[j]->geometry().adjusted(1, 1, -1, -1);
                if (a.intersects(b))
                    out.push_back(named(kids[i]) + " over " + named(kids[j]) + " in " + named(parent));
            }
    }
    return out;
}

// The visible controls under `root` (buttons, texts, fields, shot pictures)
// that a user cannot bring into view: each lies inside every box that holds
// it, except that what a scroll area holds may run past its view where the
// area scrolls that way, far enough to bring it in.
inline std::vector<std::string> outOfView(QWidget* root) {
    std::vector<std::string> out;
    auto control = [](QWidget* w) {
        return qobject_cast<QAbstractButton*>(w) || dynamic_cast<ThemedLabel*>(w) ||
               dynamic_cast<SectionLabel*>(w) || qobject_cast<QLineEdit*>(w) ||
               qobject_cast<QAbstractSpinBox*>(w) || dynamic_cast<ShotPicture*>(w);
    };
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (!w->isVisible() || w->geometry().isEmpty() || !control(w)) continue;
        QWidget* inner = w;
        for (QWidget* up = w->parentWidget(); up && inner != root; inner = up, up = up->parentWidget()) {
            const QRect box = QRect(inner->mapTo(up, QPoint(0, 0)), inner->size()).adjusted(1, 1, -1, -1);
            auto* area = qobject_cast<QAbstractScrollArea*>(up->parentWidget());
            if (area && area->viewport() == up) {
                // The content may run past the view by as much as the bars
                // scroll. A bar with nothing to scroll that Qt leaves shown
                // lets what lies under it show through: there the view
                // reaches to the area's edge.
                QSize view = up->size();
                for (QScrollBar* bar : {area->verticalScrollBar(), area->horizontalScrollBar()})
                    if (bar->isVisible() && bar->maximum() == 0)
                        view = bar->orientation() == Qt::Vertical
                                   ? QSize(view.width() + bar->width(), view.height())
                                   : QSize(view.width(), view.height() + bar->height());
                const QRect reach =
                    QRect(QPoint(-area->horizontalScrollBar()->value(), -area->verticalScrollBar()->value()),
                          view + QSize(area->horizontalScrollBar()->maximum(),
                                       area->verticalScrollBar()->maximum()));
                if (!reach.adjusted(-1, -1, 1, 1).contains(box)) {
                    out.push_back(nameOf(w) + " past the reach of " + nameOf(area));
                    break;
                }
                continue;
            }
            if (!up->rect().contains(box)) {
                out.push_back(nameOf(w) + " past " + nameOf(up));
                break;
            }
            if (up == root) break;
        }
    }
    return out;
}

// How far the window's own content scrolls up and down.
inline int windowScroll(MainWindow& window) {
    auto* fit = qobject_cast<QScrollArea*>(window.centralWidget());
    return fit ? fit->verticalScrollBar()->maximum() : -1;
}

// How much taller the window's content is than its view and its own least
// size on its screen: zero where no page asks for more room than the window
// gives it.
inline int contentOverflow(MainWindow& window) {
    auto* fit = qobject_cast<QScrollArea*>(window.centralWidget());
    if (!fit || !fit->widget()) return -1;
    return fit->widget()->height() - std::max(fit->viewport()->height(), window.contentLeast().height());
}

// The texts under `root` that do not show whole where they stand: a label
// whose lines as drawn are not its text (cut with "…" or broken mid-word),
// whose lines need more height than it has, or a section title narrower
// than its text. Every label the widget tree holds is swept, so a line
// added later is held too.
inline std::vector<std::string> cutTexts(QWidget* root, int* swept = nullptr) {
    std::vector<std::string> found;
    int count = 0;
    for (auto* label : root->findChildren<ThemedLabel*>()) {
        if (!label->isVisibleTo(root->window()) || label->text().isEmpty()) continue;
        ++count;
        const QStringList lines = label->shownLines();
        const QString shown = lines.join(QLatin1Char(' '));
        const int needs = int(lines.size()) * QFontMetrics(label->font()).lineSpacing();
        if (shown != label->text().simplified()) {
            found.push_back("cut: " + shown.toStdString());
            continue;
        }
        // Whole inside every box that holds it; in a scroll area's view,
        // across its width (it scrolls up and down only).
        std::string clipped;
        QRect box = label->rect();
        for (QWidget* w = label; w != root && w->parentWidget(); w = w->parentWidget()) {
            QWidget* up = w->parentWidget();
            box.translate(w->pos());
            auto* area = qobject_cast<QAbstractScrollArea*>(up->parentWidget());
            if (area && area->viewport() == up) {
                if (box.left() < -1 || box.x() + box.width() > up->width() + 1)
                    clipped = "past the view of " + std::string(area->metaObject()->className());
                break;
            }
            if (!up->rect().adjusted(-1, -1, 1, 1).contains(box)) {
                clipped = "past " + std::string(up->metaObject()->className());
                break;
            }
        }
        if (!clipped.empty())
            found.push_back(clipped + ": " + shown.toStdString());
        else if (needs > label->contentsRect().height() + 1)
            found.push_back("too low (" + std::to_string(label->contentsRect().height()) + " for " +
                            std::to_string(needs) + "): " + shown.toStdString());
    }
    // A section title is no QObject of its own kind to find by.
    for (auto* widget : root->findChildren<QWidget*>()) {
        auto* title = dynamic_cast<SectionLabel*>(widget);
        if (!title || !title->isVisibleTo(root->window())) continue;
        ++count;
        if (title->width() < title->sizeHint().width())
            found.push_back("cut: " + title->shownText().toStdString());
    }
    if (swept) *swept = count;
    return found;
}

// The scroll areas under `root` that scroll sideways: there what a row
// holds runs past the view's edge and is cut there until scrolled to. Every
// area the widget tree holds is swept, so one added later is held too.
inline std::vector<std::string> sidewaysScrolls(QWidget* root) {
    std::vector<std::string> found;
    for (auto* area : root->findChildren<QAbstractScrollArea*>()) {
        if (!area->isVisibleTo(root->window()) || area->viewport()->width() <= 0) continue;
        if (const int far = area->horizontalScrollBar()->maximum(); far > 0)
            found.push_back(nameOf(area) + " scrolls " + std::to_string(far) + " sideways");
    }
    return found;
}

// Saves the window as it is, in light and in dark, to the test output.
inline void pictures(MainWindow& window, const QString& name) {
    std::filesystem::create_directories(TESSARINE_TEST_OUTPUT);
    for (bool dark : {false, true}) {
        Vedor::setAppearanceOverride(dark);
        QTest::qWait(100);
        window.grab().save(QString::fromUtf8(TESSARINE_TEST_OUTPUT) + "/" + name + "-at-" +
                           QString::number(window.devicePixelRatioF()) + (dark ? "-dark.png" : "-light.png"));
    }
    Vedor::setAppearanceOverride(std::nullopt);
    QApplication::processEvents();
}

// What a user of a step's page of the Optimize screen could not read or
// reach under `root`: a control past its view or over another, a field
// narrower than its placeholder, a button narrower than its title. Every
// control the widget tree holds is swept, so one added later is held too.
inline std::vector<std::string> optimizePageFaults(QWidget* root, QWidget* head = nullptr) {
    std::vector<std::string> found = overlaps(root);
    for (const auto& hidden : outOfView(root)) found.push_back(hidden);
    for (auto* edit : root->findChildren<QLineEdit*>()) {
        if (!edit->isVisibleTo(root->window()) || edit->placeholderText().isEmpty()) continue;
        const int frame = edit->hasFrame() ? 2 * edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) : 0;
        const QMargins text = edit->textMargins();
        const int needs = QFontMetrics(edit->font()).horizontalAdvance(edit->placeholderText()) + 2 * 2 +
                          frame + text.left() + text.right();
        if (edit->width() < needs)
            found.push_back("placeholder cut (" + std::to_string(edit->width()) + " for " +
                            std::to_string(needs) + "): " + edit->placeholderText().toStdString());
    }
    if (head)
        for (const auto& cut : cutTexts(head)) found.push_back(cut);
    for (auto* button : root->findChildren<QAbstractButton*>()) {
        if (!button->isVisibleTo(root->window()) || button->text().isEmpty()) continue;
        if (button->width() < button->sizeHint().width())
            found.push_back("title cut (" + std::to_string(button->width()) + " for " +
                            std::to_string(button->sizeHint().width()) +
                            "): " + button->text().toStdString());
    }
    return found;
}

// The sizes of the text buttons under `root` that keep one size whatever the
// layout gives them, by kind and title (the n-th of a kind and title when
// several share one).
inline std::map<std::string, QSize> fixedTextButtons(QWidget& root) {
    std::map<std::string, QSize> sizes;
    std::map<std::string, int> seen;
    for (auto* button : root.findChildren<QAbstractButton*>()) {
        if (!button->isVisibleTo(&root) || button->text().isEmpty()) continue;
        if (button->minimumSize() != button->maximumSize()) continue;
        std::string key = std::string(typeid(*button).name()) + " \"" + button->text().toStdString() + "\"";
        const int n = seen[key]++;
        if (n > 0) key += " #" + std::to_string(n + 1);
        sizes[key] = button->size();
    }
    return sizes;
}

inline void Keys::fitsAtEverySize(TemplateWrenlowPage* page, const QString& name) {
    const QSize sizes[] = {window->screen()->availableGeometry().size(), window->minimumSize()};
    for (const QSize& size : sizes) {
        for (bool researcher : {false, true}) {
            const QString place = QString::number(size.width()) + "x" + QString::number(size.height()) +
                                  (researcher ? "-researcher" : "");
            SCOPED_TRACE(place.toStdString());
            window->resize(size);
            model->sheets().setResearcherOpen(researcher);
            ASSERT_TRUE(settle());
            QTest::qWait(100);
            QApplication::processEvents();
            ASSERT_TRUE(page->isVisible());
            // The preview places its pictures once their sizes are known.
            (void)QTest::qWaitFor([&] { return overlaps(page).empty() && outOfView(page).empty(); }, 2000);
            const QRect shown(window->mapFromGlobal(page->mapToGlobal(QPoint())), page->size());
            EXPECT_TRUE(window->rect().contains(shown.adjusted(1, 1, -1, -1)))
                << "the page runs out of the window";
            const auto found = overlaps(page);
            EXPECT_TRUE(found.empty()) << testing::PrintToString(found);
            const auto hidden = outOfView(page);
            EXPECT_TRUE(hidden.empty()) << testing::PrintToString(hidden);
            // Every titled button of the chat (the image button, Undo, the
            // examples) is as wide and as tall as its title in the face shown.
            for (auto* widget : page->findChildren<QWidget*>()) {
                auto* button = dynamic_cast<WrenlowButton*>(widget);
                if (!button || !button->isVisibleTo(window.get()) || button->text().isEmpty()) continue;
                const QFontMetricsF metrics(
                    Fonts::system(button->look().textSize, button->look().textWeight));
                SCOPED_TRACE(button->text().toStdString());
                EXPECT_GE(button->width(), button->sizeHint().width());
                EXPECT_GE(button->height() + 0.5, metrics.height());
            }
            ThemedLabel* title = page->title();
            ASSERT_FALSE(title->shownLines().isEmpty());
            EXPECT_EQ(title->shownLines()[0], title->text());
            EXPECT_EQ(title->accessibleName(), title->text());
            WrenlowChat* chat = page->chat();
            struct Whole {
                const char* name;
                QWidget* widget;
            };
            const Whole wholes[] = {{"Save", page->savePill()},
                                    {"Cancel", page->cancelPill()},
                                    {"the image button", chat->addPicturesButton()},
                                    {"Name", page->nameField()},
                                    {"the route", page->routeChip()},
                                    {"the tweak panel", page->tweakHolder()},
                                    {"the preview", page->previewHolder()}};
            for (const auto& whole : wholes) {
                SCOPED_TRACE(whole.name);
                QWidget* w = whole.widget;
                ASSERT_TRUE(w->isVisible());
                if (w == page->tweakHolder()) {
                    EXPECT_GE(w->width(), TemplateWrenlowPage::tweaksWidth);
                } else if (w == page->previewHolder()) {
                    EXPECT_GE(w->width(), w->layout()->minimumSize().width());
                } else {
                    EXPECT_GE(w->width(), std::max(w->sizeHint().width(), w->minimumWidth()));
                }
                // Brought into view as a person would, by Tab, then pressed.
                QWidget* focus = w->focusProxy() ? w->focusProxy() : w;
                // (Save waits, off, until there is a template.)
                if ((focus->focusPolicy() & Qt::TabFocus) && focus->isEnabled()) {
                    page->backButton()->setFocus(Qt::OtherFocusReason);
                    bool reached = false;
                    for (int step = 0; step < 200 && !reached; ++step) {
                        press(Qt::Key_Tab);
                        reached = QApplication::focusWidget() == focus;
                    }
                    EXPECT_TRUE(reached) << "Tab never reaches it";
                }
                const QRect box(w->mapTo(window.get(), QPoint()), w->size());
                if (w != page->tweakHolder() && w != page->previewHolder()) {
                    EXPECT_TRUE(window->rect().contains(box.adjusted(1, 1, -1, -1)))
                        << box.x() << "," << box.y() << " " << box.width() << "x" << box.height();
                    EXPECT_TRUE(reaches(w));
                }
            }
            // A control of the tweak panel is reached by Tab too.
            bool tweakReached = false;
            page->backButton()->setFocus(Qt::OtherFocusReason);
            for (int step = 0; step < 200 && !tweakReached; ++step) {
                press(Qt::Key_Tab);
                tweakReached = page->tweakHolder()->isAncestorOf(QApplication::focusWidget());
            }
            EXPECT_TRUE(tweakReached || page->tweakHolder()->findChildren<QAbstractButton*>().isEmpty());
            page->backButton()->setFocus(Qt::OtherFocusReason);
            // The view the columns scroll in, if they scroll: at its top,
            // then at its end.
            QScrollArea* area = nullptr;
            for (QWidget* up = page->chat()->parentWidget(); up && up != page && !area;
                 up = up->parentWidget())
                area = qobject_cast<QScrollArea*>(up);
            if (area) area->verticalScrollBar()->setValue(0);
            pictures(*window, name + place);
            if (area && area->verticalScrollBar()->maximum() > 0) {
                area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
                pictures(*window, name + place + "-end");
                area->verticalScrollBar()->setValue(0);
            }
        }
    }
}

}  // namespace reachwalk

using namespace reachwalk;
