// What a person's mouse and keys reach in the main window over the sample
// demo data: a press at the centre of every visible, enabled control of every
// screen and sheet lands on that control; the export sheet's buttons open the
// save panel and write their files when clicked at their point in the
// window; and an open sheet keeps the keyboard to itself.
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

namespace {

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

bool isControl(QWidget* widget) {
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
void answerNextChooser(bool& seen, std::function<void(FileChooser&)> answer) {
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
bool centreShown(QWidget* widget, QWidget* top) {
    if (widget->rect().isEmpty()) return false;
    const QPoint at = widget->mapTo(top, widget->rect().center());
    for (QWidget* up = widget->parentWidget(); up && up != top; up = up->parentWidget()) {
        if (!up->rect().contains(up->mapFrom(top, at))) return false;
    }
    return top->rect().contains(at);
}

std::string nameOf(QWidget* widget) {
    if (!widget) return "nothing";
    std::string name = widget->metaObject()->className();
    QString text;
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) text = button->text();
    if (text.isEmpty()) text = widget->accessibleName();
    if (text.isEmpty()) text = widget->objectName();
    if (!text.isEmpty()) name += " \"" + text.toStdString() + "\"";
    return name;
}

}  // namespace

TEST_F(Reach, EveryVisibleControlOfEveryScreenAndSheetTakesAPressAtItsCentre) {
    showWindow();
    AppModel& m = *model;
    std::vector<std::string> unreachable;
    int checked = 0;
    // Only the top sheet, or the window when none is open, takes presses.
    auto checkAll = [&](const std::string& place) {
        ASSERT_TRUE(settle());
        QApplication::processEvents();
        // The screen that was replaced goes first, as it does between frames.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
        QWidget* scope = topScrim() ? topScrim()->content() : window.get();
        for (QWidget* control : scope->findChildren<QWidget*>()) {
            if (!isControl(control) || !control->isVisible() || !control->isEnabled()) continue;
            // A control made a picture on purpose lets presses through itself.
            if (control->testAttribute(Qt::WA_TransparentForMouseEvents) || control->window() != window.get())
                continue;
            if (!centreShown(control, window.get())) continue;
            ++checked;
            if (!reaches(control))
                unreachable.push_back(place + ": " + nameOf(control) + " lies under " +
                                      nameOf(window->childAt(centreOf(control))));
        }
    };

    const std::int64_t main = keys.at("quoravel");
    const std::int64_t brainstorm = keys.at("brainstorm");
    const auto rivals = rowsOf(*core).apps.apps(stillbrook::AppKind::competitor);
    ASSERT_FALSE(rivals.empty());
    for (std::int64_t app : {main, rivals.front().id}) {
        m.select(Selection::app(app));
        for (MainTab tab : allTabs) {
            m.setTab(tab);
            checkAll("app " + std::to_string(app) + " tab " + std::to_string(int(tab)));
        }
    }
    eachOtherPlace(brainstorm, main, [&](const std::string& place, bool sheet) {
        // A sheet has grown in by the time a person aims at it.
        if (sheet) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !topScrim()->scrollArea()->graphicsEffect(); }, 10000))
                << place;
        }
        checkAll(place);
    });
    EXPECT_GT(checked, 100);
    std::ostringstream list;
    for (const auto& line : unreachable) list << line << "\n";
    EXPECT_TRUE(unreachable.empty()) << list.str();
}

// Where `b` stands against `a` under their nearest common ancestor: the
// two children of that ancestor that hold them, in its coordinates.
std::pair<QRect, QRect> sideBySide(QWidget* a, QWidget* b) {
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

TEST_F(Reach, TabWalksEveryScreenAndSheetThroughEachEnabledControlInReadingOrder) {
    showWindow();
    AppModel& m = *model;
    std::vector<std::string> faults;
    int walked = 0;
    auto walk = [&](const std::string& place, QWidget* only = nullptr) {
        ASSERT_TRUE(settle());
        // A card's own reads are not the model's: their answers, which
        // rebuild the card, land before the walk.
        ASSERT_TRUE(QTest::qWaitFor([] { return workPool().activeThreadCount() == 0; }, 20000));
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
        QWidget* scope = only ? only : topScrim() ? topScrim()->content() : window.get();
        // Round once from wherever the keyboard is.
        std::vector<QWidget*> round;
        for (int i = 0; i < 600; ++i) {
            QTest::keyClick(window->windowHandle(), Qt::Key_Tab);
            QWidget* now = QApplication::focusWidget();
            if (!now) {
                faults.push_back(place + ": Tab dropped the keys after " +
                                 (round.empty() ? std::string("the start") : nameOf(round.back())));
                return;
            }
            if (!round.empty() && now == round.front()) break;
            round.push_back(now);
        }
        if (round.empty() || QApplication::focusWidget() != round.front()) {
            std::string last;
            for (std::size_t i = round.size() > 6 ? round.size() - 6 : 0; i < round.size(); ++i)
                last += " " + nameOf(round[i]);
            faults.push_back(place + ": Tab never came round, ending" + last);
            return;
        }
        // A control taken down while the keys walk (a card drawn anew by a
        // read that lands) drops the keys of whoever is on it.
        const std::vector<QPointer<QWidget>> walkedOver(round.begin(), round.end());
        auto taken = [&] {
            for (std::size_t i = 0; i < walkedOver.size(); ++i)
                if (!walkedOver[i]) {
                    faults.push_back(place + ": stop " + std::to_string(i) +
                                     " of the walk was rebuilt under the keys");
                    return true;
                }
            return false;
        };
        std::set<QWidget*> met(round.begin(), round.end());
        for (QWidget* control : scope->findChildren<QWidget*>()) {
            if (!isControl(control) || !control->isVisible() || !control->isEnabled()) continue;
            if (control->testAttribute(Qt::WA_TransparentForMouseEvents) || control->window() != window.get())
                continue;
            if (control->rect().isEmpty()) continue;
            // A field's box hands the keyboard to its editor.
            QWidget* taker = control->focusProxy() ? control->focusProxy() : control;
            ++walked;
            if (!met.count(taker)) faults.push_back(place + ": Tab skips " + nameOf(control));
        }
        // Round the cycle, Tab goes back (up, or left in a row) exactly
        // once: from the last control to the first.
        if (taken()) return;
        std::vector<std::string> backs;
        for (std::size_t i = 0; i < round.size() && round.size() > 1; ++i) {
            QWidget* from = round[i];
            QWidget* to = round[(i + 1) % round.size()];
            auto [a, b] = sideBySide(from, to);
            const bool above = b.bottom() < a.top();
            const bool sameRow = b.top() <= a.bottom() && a.top() <= b.bottom();
            const bool leftInRow = sameRow && b.right() < a.left() && !(b.top() > a.top() + a.height() / 2);
            if (above || leftInRow) backs.push_back(nameOf(from) + " to " + nameOf(to));
        }
        if (round.size() > 1 && backs.size() != 1) {
            std::string all;
            for (const auto& back : backs) all += " [" + back + "]";
            faults.push_back(place + ": Tab goes back " + std::to_string(backs.size()) + " times:" + all);
        }
        // The control that has the keyboard shows it.
        for (QWidget* stop : round) {
            if (taken()) return;
            const FocusRing* ring = FocusRing::of(stop);
            // Buttons, fields and lists show the keys by the theme's ring;
            // the views that draw their own focus (the grid, segments) are
            // none of these.
            if (!ring && !qobject_cast<BoardGrid*>(stop) &&
                (qobject_cast<QAbstractButton*>(stop) || qobject_cast<QLineEdit*>(stop) ||
                 qobject_cast<QAbstractScrollArea*>(stop)))
                faults.push_back(place + ": no ring at all on " + nameOf(stop));
            if (!ring) continue;
            stop->setFocus(Qt::TabFocusReason);
            QApplication::processEvents();
            if (!ring->shown()) faults.push_back(place + ": no ring on " + nameOf(stop));
        }
    };

    const std::int64_t main = keys.at("quoravel");
    const auto rivals = rowsOf(*core).apps.apps(stillbrook::AppKind::competitor);
    ASSERT_FALSE(rivals.empty());
    auto press = [&](int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(window->windowHandle(), Qt::Key(key), modifiers);
        QApplication::processEvents();
    };
    auto tabInto = [&](QWidget* root) {
        for (int i = 0; i < 300; ++i) {
            QWidget* now = QApplication::focusWidget();
            if (now && root->isAncestorOf(now)) return true;
            press(Qt::Key_Tab);
        }
        return false;
    };
    for (std::int64_t app : {main, rivals.front().id}) {
        m.select(Selection::app(app));
        int digit = 0;
        for (MainTab tab : allTabs) {
            const std::string place = "app " + std::to_string(app) + " tab " + std::to_string(int(tab));
            // The tabs by their keys, from inside the screen shown: the keys
            // are never dropped, so the next Tab goes on from the new tab.
            QWidget* shown = window->screenArea();
            auto* strip = shown ? shown->findChild<TabStrip*>() : nullptr;
            QWidget* screen = nullptr;
            for (QObject* child : shown ? shown->children() : QObjectList()) {
                auto* part = qobject_cast<QWidget*>(child);
                if (part && part->isVisible() && part != strip && !dynamic_cast<AppHeader*>(part) &&
                    !readingStops(part).empty())
                    screen = part;
            }
            const bool fromScreen = strip && screen && tab != m.tab() && tabInto(screen);
            press(Qt::Key_1 + digit++, Qt::ControlModifier);
            ASSERT_TRUE(settle());
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QApplication::processEvents();
            ASSERT_EQ(m.tab(), tab) << place;
            QWidget* after = QApplication::focusWidget();
            if (!after || after == window.get() || (fromScreen && after != strip->tabButton(tab)))
                faults.push_back(place + ": the keys were dropped after Ctrl+" + std::to_string(digit) +
                                 ", now on " + nameOf(after));
            walk(place);
        }
    }

    // The composer's export sheet after an export by keys.
    m.select(Selection::app(main));
    press(Qt::Key_6, Qt::ControlModifier);
    ASSERT_TRUE(settle());
    QApplication::processEvents();
    auto* composer = window->findChild<ComposerScreen*>();
    ASSERT_TRUE(composer);
    ComposerState& s = composer->state();
    s.exports().setReveal([](const std::filesystem::path&) {});
    s.exports().setExportRun([](const stillbrook::ShotSet&, const std::vector<stillbrook::ExportItem>& items,
                                const stillbrook::ComposerContext&, const std::filesystem::path& into,
                                const std::function<void(int, int)>&, std::stop_token) {
        stillbrook::ExportSummary summary;
        summary.folder = into;
        summary.written = int(items.size());
        return summary;
    });
    s.exports().setExportOpen(true);
    QApplication::processEvents();
    ASSERT_TRUE(composer->exportSheet());
    QAbstractButton* go = composer->exportSheet()->actionButton();
    for (int i = 0; i < 100 && QApplication::focusWidget() != go; ++i) press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), go);
    // Through the real folder chooser: a folder typed, and Return.
    std::filesystem::create_directories(dir / "shots");
    bool seen = false;
    answerNextChooser(seen, [this](FileChooser& chooser) {
        for (char c : (dir / "shots").string()) QTest::keyClick(chooser.windowHandle(), c);
        QTest::keyClick(chooser.windowHandle(), Qt::Key_Return);
    });
    press(Qt::Key_Space);
    ASSERT_TRUE(seen);
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.exports().exportResult().has_value(); }, 10000));
    QApplication::processEvents();
    if (!composer->overlay()->isAncestorOf(QApplication::focusWidget()) ||
        QApplication::activeWindow() != window.get())
        faults.push_back("composer export sheet: the keys were dropped after an export, now on " +
                         nameOf(QApplication::focusWidget()));
    walk("composer export sheet after an export", composer->overlay());
    // The File menu by Alt+F over the sheet, and Escape out of it: the keys
    // are back in the sheet.
    press(Qt::Key_F, Qt::AltModifier);
    if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
        QTest::keyClick(menu, Qt::Key_Escape);
        QApplication::processEvents();
        if (QApplication::focusWidget() == window->menuBar()) press(Qt::Key_Escape);
    } else {
        faults.push_back("composer export sheet: Alt+F opened no menu");
    }
    if (!composer->overlay()->isAncestorOf(QApplication::focusWidget()))
        faults.push_back("composer export sheet: the keys were dropped after its File menu, now on " +
                         nameOf(QApplication::focusWidget()));
    walk("composer export sheet after its File menu", composer->overlay());
    press(Qt::Key_Escape);
    ASSERT_FALSE(s.exports().exportOpen());

    // "Keep all" on the board's suggested phrases and "Choose" on a listing
    // option, by Space: the keys stay in the screen.
    auto pressTitled = [&](const std::string& place, const QString& title,
                           const std::function<bool()>& done) {
        auto titled = [title](QWidget* w) {
            auto* button = qobject_cast<QAbstractButton*>(w);
            return button && button->text() == title && button->isVisible();
        };
        QWidget* screen = window->screenArea();
        for (int i = 0; i < 300 && !titled(QApplication::focusWidget()); ++i) press(Qt::Key_Tab);
        if (!titled(QApplication::focusWidget())) {
            faults.push_back(place + ": Tab never reached \"" + title.toStdString() + "\"");
            return;
        }
        press(Qt::Key_Space);
        if (!QTest::qWaitFor(done, 10000))
            faults.push_back(place + ": \"" + title.toStdString() + "\" did nothing");
        ASSERT_TRUE(settle());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
        QWidget* after = QApplication::focusWidget();
        if (!after || !screen->isAncestorOf(after))
            faults.push_back(place + ": the keys were dropped after \"" + title.toStdString() +
                             "\", now on " + nameOf(after));
        walk(place);
    };
    const auto words = core->keywords().keywords(main, false);
    ASSERT_GE(words.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i)
        core->keywords().setKeywordSection(words[i].id, std::string(stillbrook::suggestedSection));
    press(Qt::Key_1, Qt::ControlModifier);
    m.reloadAll();
    ASSERT_TRUE(settle());
    QApplication::processEvents();
    pressTitled("board after Keep all", "Keep all", [&] {
        for (const auto& word : core->keywords().keywords(main, false))
            if (word.section == stillbrook::suggestedSection) return false;
        return true;
    });
    press(Qt::Key_4, Qt::ControlModifier);
    ASSERT_TRUE(settle());
    const auto chosen = m.shown().audit().chosenOptionId;
    pressTitled("optimize after Choose", "Choose",
                [&] { return m.shown().audit().chosenOptionId != chosen; });

    eachOtherPlace(keys.at("brainstorm"), main, [&](const std::string& place, bool) { walk(place); });
    EXPECT_GT(walked, 100);
    std::ostringstream list;
    for (const auto& line : faults) list << line << "\n";
    EXPECT_TRUE(faults.empty()) << list.str();
}

TEST_F(Reach, EachExportButtonClickedInTheWindowOpensTheSavePanelAndWritesItsFile) {
    showWindow();
    std::vector<QString> proposed;
    std::filesystem::path answer;
    ExportSheet::askFile = [&](QWidget*, const QString& name) -> std::optional<QString> {
        proposed.push_back(name);
        return QString::fromStdString(answer.string());
    };
    const struct {
        ExportLogic::Kind kind;
        const char* file;
        std::string starts;
    } cases[] = {
        {ExportLogic::Kind::csv, "report.csv", ""},
        {ExportLogic::Kind::html, "report.html", "<!"},
        {ExportLogic::Kind::pdf, "report.pdf", "%PDF-"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        model->sheets().setExportOpen(true);
        QApplication::processEvents();
        ExportSheet* sheet = exportSheet();
        ASSERT_TRUE(sheet);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !topScrim()->scrollArea()->graphicsEffect(); }, 10000));
        Pill* button = sheet->button(c.kind);
        ASSERT_TRUE(reaches(button)) << nameOf(window->childAt(centreOf(button)));
        answer = dir / c.file;
        const std::size_t before = proposed.size();
        clickAt(centreOf(button));
        ASSERT_EQ(proposed.size(), before + 1);
        EXPECT_TRUE(proposed.back().endsWith(
            QString::fromStdString(std::filesystem::path(c.file).extension().string())))
            << proposed.back().toStdString();
        // The PDF waits on the browser.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model->sheets().exportOpen(); }, 120000))
            << model->toast().value_or("");
        ASSERT_TRUE(std::filesystem::exists(answer));
        std::ifstream in(answer, std::ios::binary);
        std::string head(16, '\0');
        in.read(head.data(), 16);
        EXPECT_GT(std::filesystem::file_size(answer), 100u);
        EXPECT_EQ(head.substr(0, c.starts.size()), c.starts);
        EXPECT_EQ(model->toast(), "Saved " + std::string(c.file));
        QApplication::processEvents();
    }
}

TEST_F(Reach, AnOpenSheetKeepsTheKeyboardAndGivesItBackWhenItCloses) {
    showWindow();
    auto* board = window->findChild<BoardView*>();
    ASSERT_TRUE(board);
    QLineEdit* find = board->toolbar()->searchField();
    ASSERT_TRUE(find && find->isVisible());
    clickAt(centreOf(find));
    ASSERT_EQ(QApplication::focusWidget(), find);

    model->sheets().setExportOpen(true);
    QApplication::processEvents();
    ModalScrim* scrim = window->sheets()->scrim(Layer::exportReport);
    ASSERT_TRUE(scrim);
    auto insideSheet = [&] {
        QWidget* focused = QApplication::focusWidget();
        return focused && (focused == scrim || scrim->isAncestorOf(focused));
    };
    EXPECT_TRUE(insideSheet()) << nameOf(QApplication::focusWidget());
    // Round the sheet's own controls, both ways, and never behind it.
    std::set<QWidget*> visited;
    for (int i = 0; i < 12; ++i) {
        QTest::keyClick(window->windowHandle(), Qt::Key_Tab);
        EXPECT_TRUE(insideSheet()) << i << " " << nameOf(QApplication::focusWidget());
        visited.insert(QApplication::focusWidget());
    }
    // Tab meets the sheet's buttons and never goes behind.
    EXPECT_FALSE(visited.count(find));
    EXPECT_TRUE(visited.count(exportSheet()->button(ExportLogic::Kind::csv)));
    for (int i = 0; i < 12; ++i) {
        QTest::keyClick(window->windowHandle(), Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_TRUE(insideSheet()) << i << " " << nameOf(QApplication::focusWidget());
    }
    // Focus sent behind the sheet (a shortcut of the window) comes back.
    find->setFocus(Qt::ShortcutFocusReason);
    EXPECT_TRUE(insideSheet()) << nameOf(QApplication::focusWidget());
    // Typing never lands in the field behind.
    ExportSheet::askFile = [](QWidget*, const QString&) -> std::optional<QString> { return std::nullopt; };
    for (Qt::Key key : {Qt::Key_A, Qt::Key_B, Qt::Key_Space}) QTest::keyClick(window->windowHandle(), key);
    EXPECT_TRUE(find->text().isEmpty()) << find->text().toStdString();

    // Two sheets: the top one holds the keys.
    model->sheets().setAddAppOpen(true);
    QApplication::processEvents();
    ModalScrim* addApp = window->sheets()->scrim(Layer::addApp);
    ASSERT_TRUE(addApp);
    // The add-app sheet lies below the export sheet; the export sheet keeps them.
    EXPECT_TRUE(insideSheet()) << nameOf(QApplication::focusWidget());
    model->sheets().setAddAppOpen(false);
    QApplication::processEvents();

    QTest::keyClick(window->windowHandle(), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_FALSE(model->sheets().exportOpen());
    EXPECT_EQ(QApplication::focusWidget(), find);
}

// ---- The keys after an action --------------------------------------------------

namespace {

// A flat picture for every shot, so the composer draws its tiles without
// the browser.
stillbrook::ComposerRenderer::Output flatShot(const stillbrook::ComposerRenderer::Job& job) {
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

}  // namespace

TEST_F(Keys, TheComposerExportSheetKeepsTheKeysAfterASizeToggleAndAnExport) {
    showWindow();
    ComposerScreen* screen = composer();
    ASSERT_TRUE(screen);
    ComposerState& s = screen->state();
    ASSERT_TRUE(s.set());
    s.exports().setReveal([](const std::filesystem::path&) {});
    s.exports().setExportRun([](const stillbrook::ShotSet&, const std::vector<stillbrook::ExportItem>& items,
                                const stillbrook::ComposerContext&, const std::filesystem::path& into,
                                const std::function<void(int, int)>& progress, std::stop_token) {
        progress(int(items.size()), int(items.size()));
        stillbrook::ExportSummary summary;
        summary.folder = into;
        summary.written = int(items.size());
        return summary;
    });
    s.exports().setExportOpen(true);
    QApplication::processEvents();
    ComposerExportSheet* sheet = screen->exportSheet();
    ASSERT_TRUE(sheet);

    // A size toggled by Space twice: the row keeps the keys both times.
    QAbstractButton* ipad = sheet->sizeRow("ipad-13");
    ASSERT_TRUE(ipad);
    ASSERT_TRUE(tabTo(ipad)) << nameOf(QApplication::focusWidget());
    const bool had = s.exports().exportSizes().contains("ipad-13");
    press(Qt::Key_Space);
    EXPECT_NE(s.exports().exportSizes().contains("ipad-13"), had);
    EXPECT_EQ(QApplication::focusWidget(), ipad) << nameOf(QApplication::focusWidget());
    press(Qt::Key_Space);
    EXPECT_EQ(s.exports().exportSizes().contains("ipad-13"), had);
    press(Qt::Key_Tab);
    EXPECT_TRUE(inside(sheet, QApplication::focusWidget())) << nameOf(QApplication::focusWidget());

    // "Export to folder…" by Space; the chooser is the active window while
    // a picture finishes and the status is drawn again under it.
    std::unique_ptr<QWidget> chooser;
    s.exports().setFolderPicker([&](const QString&) {
        chooser = std::make_unique<QWidget>();
        auto* path = new QLineEdit(chooser.get());
        chooser->show();
        chooser->activateWindow();
        QApplication::setActiveWindow(chooser.get());
        path->setFocus();
        QTest::keyClicks(path, QString::fromStdString((dir / "shots").string()));
        emit s.thumbs().ticked();
        QApplication::processEvents();
        const QString typed = path->text();
        chooser->hide();
        QApplication::setActiveWindow(window.get());
        return std::optional<std::filesystem::path>(typed.toStdString());
    });
    QAbstractButton* go = sheet->actionButton();
    ASSERT_TRUE(go && go->text().startsWith("Export to folder"));
    ASSERT_TRUE(tabTo(go)) << nameOf(QApplication::focusWidget());
    press(Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.exports().exportResult().has_value(); }, 10000));
    QApplication::processEvents();
    EXPECT_TRUE(inside(sheet, QApplication::focusWidget())) << chain(QApplication::focusWidget());
    // Tab goes round the sheet, and Escape closes it.
    for (int i = 0; i < 6; ++i) {
        press(Qt::Key_Tab);
        EXPECT_TRUE(inside(sheet, QApplication::focusWidget())) << i << nameOf(QApplication::focusWidget());
    }
    press(Qt::Key_Escape);
    EXPECT_FALSE(s.exports().exportOpen());
    EXPECT_EQ(screen->exportSheet(), nullptr);
}

// An export's progress draws the status anew at every step: the keys stay
// on one Stop button the whole time, and thumbnails drawn meanwhile leave
// the Export button where it is.
TEST_F(Keys, AnExportsProgressLeavesTheKeysOnOneStopButtonAndTheThumbnailsLeaveExportInPlace) {
    showWindow();
    ComposerScreen* screen = composer();
    ASSERT_TRUE(screen);
    ComposerState& s = screen->state();
    ASSERT_TRUE(s.set());
    s.exports().setReveal([](const std::filesystem::path&) {});
    // Forty pictures drawn one after another, each a tick of the status.
    s.exports().setExportRun([](const stillbrook::ShotSet&, const std::vector<stillbrook::ExportItem>& items,
                                const stillbrook::ComposerContext&, const std::filesystem::path& into,
                                const std::function<void(int, int)>& progress, std::stop_token stop) {
        for (int i = 1; i <= 40 && !stop.stop_requested(); ++i) {
            progress(i, 40);
            std::this_thread::sleep_for(std::chrono::milliseconds(15));
        }
        stillbrook::ExportSummary summary;
        summary.folder = into;
        summary.written = int(items.size());
        return summary;
    });
    s.exports().setFolderPicker(
        [&](const QString&) { return std::optional<std::filesystem::path>(dir.path() / "shots"); });
    s.exports().setExportOpen(true);
    QApplication::processEvents();
    ComposerExportSheet* sheet = screen->exportSheet();
    ASSERT_TRUE(sheet);
    QAbstractButton* go = sheet->actionButton();
    ASSERT_TRUE(go);
    // Thumbnails drawn meanwhile draw the status anew: Export stays itself.
    for (int i = 0; i < 5; ++i) {
        emit s.thumbs().ticked();
        QApplication::processEvents();
    }
    EXPECT_EQ(sheet->actionButton(), go);
    ASSERT_TRUE(tabTo(go)) << nameOf(QApplication::focusWidget());

    // Each control the keys went to while the export ran, by name (the
    // ones taken down are gone by the end).
    std::vector<std::string> held;
    auto note = [&](QWidget*, QWidget* now) {
        if (s.exports().exporting()) held.push_back(nameOf(now));
    };
    auto watch = QObject::connect(qApp, &QApplication::focusChanged, note);
    press(Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.exports().exportResult().has_value(); }, 20000));
    QObject::disconnect(watch);
    QApplication::processEvents();
    // Once on Stop, the keys stay there until Show in the file manager
    // takes its place.
    std::string hops;
    for (const auto& name : held) hops += " [" + name + "]";
    EXPECT_LE(held.size(), 1u) << hops;
    if (!held.empty()) {
        EXPECT_EQ(held.front(), "quillmere::Pill \"Stop\"") << hops;
    }
    EXPECT_EQ(QApplication::focusWidget(), sheet->actionButton()) << nameOf(QApplication::focusWidget());
}

// At the window's least size, and at 150 % on a laptop's screen, the sheet
// stays inside the window: its panels scroll, Tab reaches every control
// and brings it into view, before and after an export.
TEST_F(Keys, TheComposerExportSheetFitsTheWindowAtItsLeastSize) {
    showWindow();
    window->resize(window->minimumSize());
    QApplication::processEvents();
    ComposerScreen* screen = composer();
    ASSERT_TRUE(screen);
    ComposerState& s = screen->state();
    ASSERT_TRUE(s.set());
    s.exports().setReveal([](const std::filesystem::path&) {});
    s.exports().setExportRun([](const stillbrook::ShotSet&, const std::vector<stillbrook::ExportItem>& items,
                                const stillbrook::ComposerContext&, const std::filesystem::path& into,
                                const std::function<void(int, int)>& progress, std::stop_token) {
        progress(int(items.size()), int(items.size()));
        stillbrook::ExportSummary summary;
        summary.folder = into;
        summary.written = int(items.size());
        return summary;
    });
    s.exports().setFolderPicker(
        [&](const QString&) { return std::optional<std::filesystem::path>(dir / "shots"); });
    s.exports().setExportOpen(true);
    QApplication::processEvents();
    ComposerExportSheet* sheet = screen->exportSheet();
    ASSERT_TRUE(sheet);
    const QRect room = window->rect();
    const QString scale = QString::number(window->devicePixelRatioF());
    std::filesystem::create_directories(TESSARINE_TEST_OUTPUT);
    auto picture = [&](const QString& name) {
        for (bool dark : {false, true}) {
            Vedor::setAppearanceOverride(dark);
            QApplication::processEvents();
            window->grab().save(QString::fromUtf8(TESSARINE_TEST_OUTPUT) + "/composer-export-" + name +
                                "-least-size-at-" + scale + (dark ? "-dark.png" : "-light.png"));
        }
        Vedor::setAppearanceOverride(std::nullopt);
        QApplication::processEvents();
    };
    // Each control of the sheet, reached by Tab, lies whole inside the
    // window and inside every panel that holds it.
    auto walk = [&](const std::string& when) {
        SCOPED_TRACE(when);
        QApplication::processEvents();
        EXPECT_TRUE(room.contains(QRect(sheet->mapTo(window.get(), QPoint(0, 0)), sheet->size())))
            << sheet->width() << "x" << sheet->height() << " in " << room.width() << "x" << room.height();
        std::set<QWidget*> met;
        for (int i = 0; i < 80; ++i) {
            press(Qt::Key_Tab);
            QWidget* now = QApplication::focusWidget();
            ASSERT_TRUE(inside(sheet, now)) << nameOf(now);
            if (met.count(now)) break;
            met.insert(now);
            const QRect box(now->mapTo(window.get(), QPoint(0, 0)), now->size());
            EXPECT_TRUE(room.contains(box)) << nameOf(now);
            for (QWidget* up = now->parentWidget(); up && up != sheet; up = up->parentWidget()) {
                const QRect inUp(now->mapTo(up, QPoint(0, 0)), now->size());
                EXPECT_TRUE(up->rect().adjusted(-1, -1, 1, 1).contains(inUp))
                    << nameOf(now) << " outside " << nameOf(up);
            }
        }
        std::vector<std::string> missed;
        for (QWidget* control : sheet->findChildren<QWidget*>()) {
            if (!isControl(control) || !control->isVisible() || !control->isEnabled()) continue;
            if (!met.count(control)) missed.push_back(nameOf(control));
        }
        EXPECT_TRUE(missed.empty()) << testing::PrintToString(missed);
        EXPECT_TRUE(met.count(sheet->closeButton()));
        EXPECT_TRUE(met.count(sheet->actionButton()));
        EXPECT_TRUE(onscreen::cutTexts(*sheet).isEmpty())
            << onscreen::cutTexts(*sheet).join(" | ").toStdString();
    };
    walk("ready");
    picture("ready");
    ASSERT_TRUE(sheet->actionButton() && sheet->actionButton()->text().startsWith("Export to folder"));
    ASSERT_TRUE(tabTo(sheet->actionButton()));
    press(Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.exports().exportResult().has_value(); }, 10000));
    walk("done");
    picture("done");
    // The close button, reached by the keys, closes it.
    ASSERT_TRUE(tabTo(sheet->closeButton()));
    press(Qt::Key_Space);
    EXPECT_FALSE(s.exports().exportOpen());
}

// The search preview's facts at the window's least size, and at 150 % on a
// laptop's screen: no two texts overlap, each is whole or cut with "…"
// only where its box is narrower than it, the three figures show, and what
// reaches below the page scrolls into view.
TEST_F(Keys, TheSearchPreviewsFactsShowWholeAtTheWindowsLeastSize) {
    showWindow();
    window->resize(window->minimumSize());
    QApplication::processEvents();
    ComposerScreen* screen = composer();
    ASSERT_TRUE(screen);
    ASSERT_TRUE(tabTo([](QWidget* w) {
        auto* button = qobject_cast<QAbstractButton*>(w);
        return button && button->text() == "Search preview";
    })) << nameOf(QApplication::focusWidget());
    press(Qt::Key_Space);
    ASSERT_TRUE(settle());
    PreviewFactsPanel* facts = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            QApplication::processEvents();
            facts = window->findChild<PreviewFactsPanel*>();
            return facts && facts->isVisible() && facts->texts().title != QString::fromUtf8("“”");
        },
        10000));
    ASSERT_TRUE(settle());
    QApplication::processEvents();
    const auto pieces = facts->pieces();
    using Kind = PreviewFactsPanel::Piece::Kind;
    std::vector<std::string> faults;
    int figures = 0;
    const QRect wall = facts->wallButton()->geometry();
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const auto& a = pieces[i];
        const std::string name = a.text.toStdString();
        const QFontMetricsF metrics(a.font);
        if (a.kind == Kind::figure) ++figures;
        if (a.box.left() < -0.5 || a.box.right() > facts->width() + 0.5)
            faults.push_back(name + ": past the panel's side");
        if (a.box.toAlignedRect().intersects(wall.adjusted(1, 1, -1, -1)))
            faults.push_back(name + ": under the wall's button");
        if (a.flags & Qt::TextWordWrap) {
            const QRectF needs =
                metrics.boundingRect(QRectF(0, 0, a.box.width(), 10000), Qt::TextWordWrap, a.shown);
            if (needs.height() > a.box.height() + 0.5) faults.push_back(name + ": lines cut");
        } else {
            if (metrics.horizontalAdvance(a.shown) > a.box.width() + 1)
                faults.push_back(name + ": wider than its box");
            if (a.shown != a.text && (!a.shown.endsWith(QString::fromUtf8("…")) ||
                                      metrics.horizontalAdvance(a.text) <= a.box.width()))
                faults.push_back(name + ": cut as \"" + a.shown.toStdString() + "\"");
        }
        for (std::size_t j = i + 1; j < pieces.size(); ++j) {
            // Boxes a pixel apart at most touch where their edges round.
            if (a.box.adjusted(0.5, 0.5, -0.5, -0.5).intersects(pieces[j].box.adjusted(0.5, 0.5, -0.5, -0.5)))
                faults.push_back(name + " overlaps " + pieces[j].text.toStdString());
        }
    }
    EXPECT_EQ(figures, 3);
    EXPECT_TRUE(faults.empty()) << testing::PrintToString(faults);
    // The market's name shows whole in the header.
    for (const auto& piece : pieces)
        if (piece.kind == Kind::header) {
            EXPECT_EQ(piece.shown, piece.text) << piece.shown.toStdString();
        }
    // The panel holds every text it lays out, and scrolls where the page is
    // lower: its last text comes into view.
    double bottom = 0;
    for (const auto& piece : pieces) bottom = std::max(bottom, piece.box.bottom());
    EXPECT_LE(bottom, facts->height() + 0.5);
    auto* scroll = qobject_cast<QScrollArea*>(facts->parentWidget()->parentWidget());
    ASSERT_TRUE(scroll);
    // It scrolls only up and down: it is no wider than its view.
    EXPECT_LE(facts->width(), scroll->viewport()->width());
    scroll->ensureVisible(0, int(bottom), 0, 0);
    // Where the screen is smaller than the content, the window scrolls it
    // too: the panel comes into view whole.
    auto* fit = qobject_cast<QScrollArea*>(window->centralWidget());
    ASSERT_TRUE(fit);
    fit->ensureWidgetVisible(scroll, 0, 0);
    QApplication::processEvents();
    const QRect seen(scroll->viewport()->mapTo(window.get(), QPoint(0, 0)), scroll->viewport()->size());
    const QRect room(fit->viewport()->mapTo(window.get(), QPoint(0, 0)), fit->viewport()->size());
    EXPECT_TRUE(room.contains(seen)) << "the facts at " << seen.x() << "," << seen.y() << " " << seen.width()
                                     << "x" << seen.height() << " in " << room.width() << "x"
                                     << room.height();
    EXPECT_GE(facts->mapTo(scroll->viewport(), QPoint(0, int(bottom))).y(), 0);
    EXPECT_LE(facts->mapTo(scroll->viewport(), QPoint(0, int(bottom))).y(), scroll->viewport()->height());
    // Pictures of the panel scrolled to its end and to its top.
    std::filesystem::create_directories(TESSARINE_TEST_OUTPUT);
    const QString scale = QString::number(window->devicePixelRatioF());
    for (const char* end : {"end", "top"}) {
        if (std::string(end) == "top") scroll->ensureVisible(0, 0, 0, 0);
        for (bool dark : {false, true}) {
            Vedor::setAppearanceOverride(dark);
            QApplication::processEvents();
            window->grab().save(QString::fromUtf8(TESSARINE_TEST_OUTPUT) + "/search-preview-" + end +
                                "-least-size-at-" + scale + (dark ? "-dark.png" : "-light.png"));
        }
    }
    Vedor::setAppearanceOverride(std::nullopt);
}

TEST_F(Keys, TheComposerExportSheetHoldsTheWholeWindowLikeEveryOtherSheet) {
    showWindow();
    ComposerScreen* screen = composer();
    ASSERT_TRUE(screen);
    screen->state().exports().setExportOpen(true);
    QApplication::processEvents();
    ASSERT_TRUE(screen->exportSheet());
    // The sidebar and the tab strip lie under the dimmed backdrop.
    auto* sidebar = window->findChild<Sidebar*>();
    auto* strip = window->findChild<TabStrip*>();
    ASSERT_TRUE(sidebar && strip);
    for (QWidget* behind : std::vector<QWidget*>{sidebar, strip->tabButton(MainTab::board)})
        EXPECT_TRUE(inside(screen->overlay(), window->childAt(centreOf(behind))))
            << nameOf(window->childAt(centreOf(behind)));
    // A click on the sidebar only closes the sheet, as outside any sheet.
    const auto selected = model->selection();
    clickAt(centreOf(strip->tabButton(MainTab::board)));
    EXPECT_EQ(model->tab(), MainTab::screenshots);
    EXPECT_EQ(model->selection(), selected);
    screen->state().exports().setExportOpen(true);
    QApplication::processEvents();
    // Ctrl+1 and the store and Settings keys wait while it is open.
    for (auto [key, modifiers] : {std::pair{Qt::Key_1, Qt::KeyboardModifiers(Qt::ControlModifier)},
                                  std::pair{Qt::Key_Comma, Qt::KeyboardModifiers(Qt::ControlModifier)}}) {
        press(key, modifiers);
        EXPECT_EQ(model->tab(), MainTab::screenshots) << key;
        EXPECT_EQ(model->selection(), selected) << key;
        EXPECT_TRUE(screen->state().exports().exportOpen()) << key;
    }
    EXPECT_FALSE(window->action("Board")->isEnabled());
    EXPECT_EQ(window->action("Board")->toolTip(), "Close the screenshot export sheet first.");
    press(Qt::Key_Escape);
    EXPECT_FALSE(screen->state().exports().exportOpen());
    EXPECT_TRUE(window->action("Board")->isEnabled());
    press(Qt::Key_1, Qt::ControlModifier);
    EXPECT_EQ(model->tab(), MainTab::board);
}

TEST_F(Keys, ShotTilesTakeTabSpaceAndTheirMenuByKeys) {
    showWindow();
    ComposerScreen* screen = composer();
    ASSERT_TRUE(screen && screen->strip());
    ComposerState& s = screen->state();
    ASSERT_TRUE(s.set() && s.set()->shots.size() >= 3);
    const std::int64_t second = s.set()->shots[1].id;
    const std::int64_t third = s.set()->shots[2].id;
    auto tileOf = [&](std::int64_t id) { return static_cast<QWidget*>(screen->strip()->picture(id)); };
    ASSERT_TRUE(tabTo(tileOf(second))) << nameOf(QApplication::focusWidget());
    EXPECT_TRUE(FocusRing::of(tileOf(second)) && FocusRing::of(tileOf(second))->shown());
    // Space selects the shot; its tile is drawn anew and keeps the keys.
    press(Qt::Key_Space);
    EXPECT_EQ(s.selected(), second);
    EXPECT_EQ(QApplication::focusWidget(), tileOf(second)) << nameOf(QApplication::focusWidget());
    press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), tileOf(third)) << nameOf(QApplication::focusWidget());
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_EQ(QApplication::focusWidget(), tileOf(second));
    // Shift+F10 opens the tile's menu; "Move right" by the arrows and Return.
    press(Qt::Key_F10, Qt::ShiftModifier);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_TRUE(menu) << chain(QApplication::focusWidget()) << " popup "
                      << (QApplication::activePopupWidget() ? "some" : "none");
    QStringList titles;
    for (QAction* item : menu->actions())
        if (!item->isSeparator()) titles << item->text();
    EXPECT_EQ(titles, (QStringList{"Open in editor", QString::fromUtf8("Add images from here…"), "Move left",
                                   "Move right", "Remove shot 2"}));
    // Opened by the keys, the menu stands on its first item at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->activeAction() != nullptr; }, 5000));
    EXPECT_EQ(menu->activeAction()->text(), "Open in editor");
    for (int i = 0; i < 3; ++i) QTest::keyClick(menu, Qt::Key_Down);
    ASSERT_EQ(menu->activeAction() ? menu->activeAction()->text() : QString(), "Move right");
    QTest::keyClick(menu, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(s.set()->shots[1].id, third);
    EXPECT_EQ(s.set()->shots[2].id, second);
    // The moved shot's tile keeps the keys.
    EXPECT_EQ(QApplication::focusWidget(), tileOf(second)) << nameOf(QApplication::focusWidget());
    // The menu key opens the same menu; Escape leaves the keys on the tile.
    press(Qt::Key_Menu);
    menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_TRUE(menu);
    QTest::keyClick(menu, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), tileOf(second)) << nameOf(QApplication::focusWidget());
}

TEST_F(Keys, TheCompetitorsListTakesTabAndTheArrowsWalkWhereTheyWin) {
    showWindow();
    model->setTab(MainTab::competitors);
    ASSERT_TRUE(settle());
    QApplication::processEvents();
    auto* view = window->findChild<CompetitorsView*>();
    ASSERT_TRUE(view && view->showsList());
    ASSERT_GE(view->rowCount(), 2);
    QScrollArea* list = nullptr;
    for (auto* area : view->findChildren<QScrollArea*>())
        if (area->focusPolicy() & Qt::TabFocus) list = area;
    ASSERT_TRUE(list);
    ASSERT_TRUE(tabTo(list)) << nameOf(QApplication::focusWidget());
    ASSERT_TRUE(FocusRing::of(list));
    EXPECT_TRUE(FocusRing::of(list)->shown());
    const auto first = view->current();
    press(Qt::Key_Down);
    ASSERT_TRUE(settle());
    EXPECT_NE(view->current(), first);
    press(Qt::Key_Up);
    EXPECT_EQ(view->current(), first);
}

// Track pressed by Space in the Competitors list: its row now says
// "Tracked", and the keys stay in the list that holds it, not back at the
// window's start; the next Tab goes on from there through the list.
TEST_F(Keys, TrackKeepsTheKeysAndTabMovesOnFromThere) {
    // The store's lookup over loopback HTTP knows every rival by its id.
    testsupport::LoopbackServer store;
    store.server().Get(".*", [](const httplib::Request& request, httplib::Response& response) {
        if (request.path != "/lookup") {
            response.status = 404;
            return;
        }
        const std::string id = request.get_param_value("id");
        response.set_content(R"({"resultCount": 1, "results": [{"trackId": )" + id +
                                 R"(, "trackName": "Rival )" + id + R"(", "kind": "software"}]})",
                             "application/json");
    });
    store.start();
    stillbrook::Hosts table = stillbrook::Hosts::current();
    table.appStoreWeb = table.searchAPI = table.searchHints = table.googlePlay = store.base();
    stillbrook::ScopedHosts hosts(table);
    core.reset();
    core = std::make_shared<stillbrook::Wrenlow>(
        (dir / "wrenlow.sqlite").string(),
        std::make_shared<stillbrook::StoreClient>(std::make_shared<stillbrook::CurlTransport>(45),
                                                  std::make_shared<stillbrook::DayCache>(dir / "cache"), 1,
                                                  std::make_shared<stillbrook::RealTime>(), nullptr),
        nullptr, nullptr, nullptr);
    showWindow();
    model->setTab(MainTab::competitors);
    ASSERT_TRUE(settle());
    QApplication::processEvents();
    auto* view = window->findChild<CompetitorsView*>();
    ASSERT_TRUE(view && view->showsList());
    auto trackPills = [&] {
        std::vector<QAbstractButton*> pills;
        for (auto* button : window->findChild<CompetitorsView*>()->findChildren<QAbstractButton*>())
            if (button->isVisible() && button->text() == "Track") pills.push_back(button);
        return pills;
    };
    ASSERT_GE(trackPills().size(), 2u);
    QAbstractButton* pill = trackPills().front();
    const QString tip = pill->toolTip();
    const std::size_t rivals = rowsOf(*core).apps.apps(stillbrook::AppKind::competitor).size();
    ASSERT_TRUE(tabTo(pill)) << nameOf(QApplication::focusWidget());
    press(Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return rowsOf(*core).apps.apps(stillbrook::AppKind::competitor).size() > rivals; }, 10000))
        << model->status().toast().value_or("no toast");
    ASSERT_TRUE(settle());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
    // The row's pill is gone: the list that held it has the keys.
    view = window->findChild<CompetitorsView*>();
    ASSERT_TRUE(view);
    for (QAbstractButton* still : trackPills()) EXPECT_NE(still->toolTip(), tip);
    QWidget* holder = QApplication::focusWidget();
    ASSERT_TRUE(inside(view, holder)) << chain(holder);
    QScrollArea* list = nullptr;
    for (auto* area : view->findChildren<QScrollArea*>())
        if (area->focusPolicy() & Qt::TabFocus) list = area;
    ASSERT_TRUE(list);
    EXPECT_TRUE(holder == list || list->isAncestorOf(holder)) << chain(holder);
    // Tab goes to the stop after it in reading order, the next row's Track.
    const auto stops = readingStops(window.get());
    const auto at = std::find(stops.begin(), stops.end(), holder);
    ASSERT_NE(at, stops.end());
    QWidget* expected = std::next(at) == stops.end() ? stops.front() : *std::next(at);
    press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), expected) << nameOf(QApplication::focusWidget());
    EXPECT_TRUE(inside(view, QApplication::focusWidget())) << chain(QApplication::focusWidget());
    EXPECT_FALSE(inside(window->findChild<Sidebar*>(), QApplication::focusWidget()));
}

TEST_F(Keys, FocusStaysOnTheControlUsedOrTheOneInItsPlace) {
    showWindow();
    AppModel& m = *model;
    auto* strip = window->findChild<TabStrip*>();
    auto* sidebar = window->findChild<Sidebar*>();
    ASSERT_TRUE(strip && sidebar);
    // Ctrl+1 to 6 from inside a screen: the keys go to the strip's new tab.
    for (int digit : {1, 2, 3, 4, 5, 0}) {
        const MainTab tab = allTabs[digit];
        ASSERT_TRUE(tabTo([&](QWidget* w) {
            return w && !inside(sidebar, w) && !inside(strip, w) &&
                   !inside(window->findChild<AppHeader*>(), w);
        })) << digit;
        press(Qt::Key_1 + digit, Qt::ControlModifier);
        ASSERT_TRUE(settle());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
        EXPECT_EQ(m.tab(), tab);
        EXPECT_EQ(QApplication::focusWidget(), strip->tabButton(tab))
            << digit << " " << nameOf(QApplication::focusWidget());
    }

    // A check's end rebuilds the header: "Check now" keeps the keys.
    press(Qt::Key_1, Qt::ControlModifier);
    auto* header = window->findChild<AppHeader*>();
    ASSERT_TRUE(header && header->checkPill());
    ASSERT_TRUE(tabTo(header->checkPill())) << nameOf(QApplication::focusWidget());
    rowsOf(*core).apps.updateApp(keys.at("quoravel"), {.subtitle = "Read faster"});
    m.reloadAll();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->findChild<AppHeader*>() != header; }, 10000));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            auto* now = window->findChild<AppHeader*>();
            return now && QApplication::focusWidget() == now->checkPill();
        },
        5000))
        << nameOf(QApplication::focusWidget());

    // Escape from the inspector gives the keys to the grid, whose arrows work.
    auto* board = window->findChild<BoardView*>();
    ASSERT_TRUE(board && board->grid());
    ASSERT_TRUE(tabTo(board->grid())) << nameOf(QApplication::focusWidget());
    // From the heads down to the cells, then Return opens the cell.
    for (int i = 0; i < 3 && !board->state().cursor(); ++i) press(Qt::Key_Down);
    ASSERT_TRUE(board->state().cursor());
    press(Qt::Key_Return);
    ASSERT_TRUE(m.shown().selectedCell());
    auto* panel = board->findChild<InspectorPanel*>();
    ASSERT_TRUE(panel);
    ASSERT_TRUE(tabTo(panel)) << nameOf(QApplication::focusWidget());
    EXPECT_TRUE(FocusRing::of(panel) && FocusRing::of(panel)->shown());
    press(Qt::Key_Escape);
    EXPECT_FALSE(m.shown().selectedCell());
    EXPECT_EQ(QApplication::focusWidget(), board->grid()) << nameOf(QApplication::focusWidget());
    const auto cursor = board->state().cursor();
    press(Qt::Key_Down);
    EXPECT_NE(board->state().cursor(), cursor);

    // A market picked in Settings by Space: its new tile keeps the keys.
    m.select(Selection::settings());
    ASSERT_TRUE(settle());
    QApplication::processEvents();
    // The card has no meta-object of its own: findChild cannot tell it.
    MarketsCard* markets = nullptr;
    for (QWidget* each : window->findChildren<QWidget*>())
        if (auto* card = dynamic_cast<MarketsCard*>(each)) markets = card;
    ASSERT_TRUE(markets);
    auto stops = readingStops(markets);
    ASSERT_FALSE(stops.empty());
    QWidget* tile = stops.back();
    // The new tile is the same market's, which now says it is chosen.
    std::string name = nameOf(tile);
    const auto add = name.find("\"Add ");
    ASSERT_NE(add, std::string::npos) << name;
    name = name.substr(0, add + 1) + name.substr(add + 5, name.size() - add - 6) + ", chosen\"";
    const std::size_t before = m.settings().defaultMarkets.size();
    ASSERT_TRUE(tabTo(tile));
    press(Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.settings().defaultMarkets.size() == before + 1; }, 5000));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            QWidget* now = QApplication::focusWidget();
            return now && now != tile && inside(markets, now) && nameOf(now) == name;
        },
        5000))
        << nameOf(QApplication::focusWidget()) << " not " << name;
}

// Where the keys stand after an action that took down the part holding
// them: on a control of the screen, never on nothing, the window, or the
// sidebar. Empty when so; else what is wrong, for the test's message.
std::string keysLeftIn(QWidget* screen, QWidget* sidebar) {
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
QWidget* plantPanel(QWidget* screen, bool deletes) {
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

TEST(FocusAfterAction, TheCheckCatchesAPanelThatDropsTheKeys) {
    // A window with a side column and a screen, and none of ours to keep the
    // keys: the planted part that takes itself down sends them off.
    QWidget top;
    top.resize(400, 300);
    auto* side = new QWidget(&top);
    side->setGeometry(0, 0, 100, 300);
    auto* plus = new QPushButton(QStringLiteral("+"), side);
    plus->move(10, 10);
    auto* screen = new QWidget(&top);
    screen->setGeometry(100, 0, 300, 300);
    auto* other = new QPushButton(QStringLiteral("Other"), screen);
    other->move(10, 200);
    for (bool deletes : {false, true}) {
        QWidget* planted = plantPanel(screen, deletes);
        top.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&top));
        QApplication::setActiveWindow(&top);
        planted->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), planted);
        QTest::keyClick(planted, Qt::Key_Space);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
        EXPECT_FALSE(keysLeftIn(screen, side).empty()) << deletes;
    }
    // Kept inside the screen, the same parts leave the keys on its control.
    keepFocusInside(screen);
    for (bool deletes : {false, true}) {
        QWidget* planted = plantPanel(screen, deletes);
        planted->setFocus(Qt::TabFocusReason);
        QTest::keyClick(planted, Qt::Key_Space);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
        EXPECT_EQ(keysLeftIn(screen, side), "") << deletes;
        EXPECT_EQ(QApplication::focusWidget(), other) << deletes;
    }
}

TEST_F(Keys, EachActionThatTakesDownThePartWithTheKeysLeavesThemOnTheScreen) {
    showWindow();
    AppModel& m = *model;
    auto* sidebar = window->findChild<Sidebar*>();
    ASSERT_TRUE(sidebar);
    std::vector<std::string> faults;
    auto settled = [&] {
        EXPECT_TRUE(settle());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    };
    auto check = [&](const std::string& row, QWidget* expected = nullptr) {
        settled();
        QWidget* screen = window->screenArea();
        if (std::string fault = keysLeftIn(screen, sidebar); !fault.empty())
            faults.push_back(row + ": " + fault);
        else if (expected && QApplication::focusWidget() != expected)
            faults.push_back(row + ": the keys went to " + nameOf(QApplication::focusWidget()) + ", not " +
                             nameOf(expected));
    };
    const auto words = core->keywords().keywords(keys.at("quoravel"), false);
    ASSERT_FALSE(words.empty());

    // Escape from the inspector opened from the map: back to the plot.
    press(Qt::Key_2, Qt::ControlModifier);
    settled();
    auto* map = window->findChild<MapView*>();
    ASSERT_TRUE(map && map->plotArea());
    m.shown().setSelectedCell(CellRef{words.front().id, "us"});
    settled();
    auto* inspector = map->findChild<InspectorPanel*>();
    ASSERT_TRUE(inspector);
    ASSERT_TRUE(tabTo([&](QWidget* w) { return inside(inspector, w); }))
        << nameOf(QApplication::focusWidget());
    press(Qt::Key_Escape);
    EXPECT_FALSE(m.shown().selectedCell());
    check("Escape from the map's inspector", map->plotArea());

    // History's "Record a change", saved by Return in its field and by Space
    // on Save: the form goes, the keys go back to the button that opened it.
    for (const bool byReturn : {true, false}) {
        press(Qt::Key_5, Qt::ControlModifier);
        settled();
        auto* card = window->findChild<WhatWorked*>();
        ASSERT_TRUE(card);
        auto titled = [&](const QString& title) {
            return [title](QWidget* w) {
                auto* button = qobject_cast<QAbstractButton*>(w);
                return button && button->isVisible() && button->text() == title;
            };
        };
        ASSERT_TRUE(tabTo(titled(QStringLiteral("Record a change"))));
        QWidget* toggle = QApplication::focusWidget();
        press(Qt::Key_Space);
        ASSERT_TRUE(tabTo([&](QWidget* w) {
            auto* field = qobject_cast<QLineEdit*>(w);
            return field && inside(card, field) && field->placeholderText() == QStringLiteral("New text");
        })) << nameOf(QApplication::focusWidget());
        for (QChar c : QStringLiteral("Read faster")) QTest::keyClick(window->windowHandle(), c.toLatin1());
        if (byReturn) {
            press(Qt::Key_Return);
        } else {
            ASSERT_TRUE(tabTo(titled(QStringLiteral("Save"))));
            press(Qt::Key_Space);
        }
        // The form closes once the change is written.
        const QPointer<QWidget> opener = toggle;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !opener || titled(QStringLiteral("Record a change"))(opener.data()); }, 10000));
        check(byReturn ? "Record a change, Return" : "Record a change, Save", toggle);
    }

    // A part planted in each screen that takes itself down, hidden or
    // deleted: the keys stay on the screen as for the parts above, also for
    // a part added later.
    for (MainTab tab : allTabs) {
        m.setTab(tab);
        settled();
        for (bool deletes : {false, true}) {
            QWidget* planted = plantPanel(window->screenArea(), deletes);
            ASSERT_TRUE(tabTo(planted)) << int(tab);
            press(Qt::Key_Space);
            check("planted part " + std::string(deletes ? "deleted" : "hidden") + " on tab " +
                  std::to_string(int(tab)));
        }
    }
    std::ostringstream list;
    for (const auto& line : faults) list << line << "\n";
    EXPECT_TRUE(faults.empty()) << list.str();
}

namespace {

// What a screen reader says the control is called.
QString spokenName(QWidget* widget) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    return face ? face->text(QAccessible::Name).trimmed() : QString();
}

// Empty when the keys are on a control of `top` that is named and shown,
// not scrolled or clipped away; else what is wrong, for the message.
std::string keysOnANamedShownControl(QWidget* top) {
    QWidget* now = QApplication::focusWidget();
    if (!now) return "the keys fell to nothing";
    if (now->window() != top) return "the keys are in another window, on " + nameOf(now);
    if (!isTabStop(now)) return "the keys wait on " + nameOf(now) + ", which is no control";
    if (spokenName(now).isEmpty()) return "the keys are on " + nameOf(now) + ", which has no name";
    if (!centreShown(now, top)) return "the keys are on " + nameOf(now) + ", out of sight";
    return {};
}

// The menu popped up by the keys, once it shows.
QMenu* shownMenu() {
    (void)QTest::qWaitFor([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }, 5000);
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

// Picks the menu's item of that title by the keys: the item lit, then Return.
bool pickFromMenu(QMenu* menu, const QString& title) {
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

}  // namespace

TEST_F(Keys, AfterEachActionTheKeysAreOnANamedControlInSight) {
    showWindow();
    AppModel& m = *model;
    auto settled = [&] {
        EXPECT_TRUE(settle());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    };
    // The composer's screenshots come from a store that lists none, at once.
    auto quietStore = [](ComposerScreen* screen) {
        screen->state().screens().setTransportMaker([] {
            return std::make_shared<stillbrook::MockTransport>([](const stillbrook::HTTPRequest&) {
                return stillbrook::HTTPResponse{200, {}, R"({"resultCount":1,"results":[{}]})"};
            });
        });
    };
    struct Action {
        std::string name;
        // Does it by the keys; returns the control the keys should be on
        // after it, or null where any named control in sight will do.
        std::function<QWidget*()> act;
    };
    const std::vector<Action> actions = {
        {"About, opened from the Help menu and closed by Escape",
         [&]() -> QWidget* {
             press(Qt::Key_1, Qt::ControlModifier);
             settled();
             QWidget* before = QApplication::focusWidget();
             press(Qt::Key_H, Qt::AltModifier);
             EXPECT_TRUE(pickFromMenu(shownMenu(), QStringLiteral("About Tessarine")));
             AboutView* about = nullptr;
             for (QWidget* top : QApplication::topLevelWidgets())
                 if (auto* view = qobject_cast<AboutView*>(top); view && view->isVisible()) about = view;
             EXPECT_TRUE(about);
             if (!about) return before;
             EXPECT_TRUE(QTest::qWaitForWindowExposed(about));
             QApplication::setActiveWindow(about);
             QTest::keyClick(about->windowHandle(), Qt::Key_Escape);
             QApplication::processEvents();
             EXPECT_FALSE(about->isVisible());
             // The window manager gives the main window back its activity.
             QApplication::setActiveWindow(window.get());
             return before;
         }},
        {"the File menu, opened by Alt+F and closed by Escape",
         [&]() -> QWidget* {
             press(Qt::Key_2, Qt::ControlModifier);
             settled();
             QWidget* before = QApplication::focusWidget();
             press(Qt::Key_F, Qt::AltModifier);
             QMenu* menu = shownMenu();
             EXPECT_TRUE(menu);
             if (menu) QTest::keyClick(menu, Qt::Key_Escape);
             QApplication::processEvents();
             // The bar keeps the keys after its menu closes; a second
             // Escape leaves it.
             if (QApplication::focusWidget() && qobject_cast<QMenuBar*>(QApplication::focusWidget()))
                 press(Qt::Key_Escape);
             return before;
         }},
        {"Escape from the inspector opened from the map's plot",
         [&]() -> QWidget* {
             press(Qt::Key_2, Qt::ControlModifier);
             settled();
             auto* map = window->findChild<MapView*>();
             EXPECT_TRUE(map && map->plotArea());
             if (!map || !map->plotArea()) return nullptr;
             EXPECT_TRUE(tabTo(map->plotArea())) << nameOf(QApplication::focusWidget());
             press(Qt::Key_Left);
             press(Qt::Key_Return);
             settled();
             EXPECT_TRUE(m.shown().selectedCell());
             auto* inspector = map->findChild<InspectorPanel*>();
             EXPECT_TRUE(inspector);
             if (!inspector) return map->plotArea();
             // From its last control: the widget made after the panel (the
             // best opening's card) is where Qt would send the keys next.
             const auto stops = readingStops(inspector);
             EXPECT_FALSE(stops.empty());
             if (!stops.empty()) {
                 EXPECT_TRUE(tabTo(stops.back())) << nameOf(QApplication::focusWidget());
             }
             press(Qt::Key_Escape);
             EXPECT_FALSE(m.shown().selectedCell());
             return map->plotArea();
         }},
        {"the composer's export sheet, opened by Space on Export",
         [&]() -> QWidget* {
             ComposerScreen* screen = composer();
             EXPECT_TRUE(screen);
             if (!screen) return nullptr;
             EXPECT_TRUE(tabTo([](QWidget* w) {
                 auto* pill = qobject_cast<Pill*>(w);
                 return pill && pill->title() == QStringLiteral("Export");
             })) << nameOf(QApplication::focusWidget());
             press(Qt::Key_Space);
             settled();
             ComposerExportSheet* sheet = screen->exportSheet();
             EXPECT_TRUE(sheet && inside(sheet, QApplication::focusWidget()))
                 << chain(QApplication::focusWidget());
             return nullptr;
         }},
        {"the composer's export sheet, opened by Return on Export",
         [&]() -> QWidget* {
             ComposerScreen* screen = composer();
             EXPECT_TRUE(screen);
             if (!screen) return nullptr;
             EXPECT_TRUE(tabTo([](QWidget* w) {
                 auto* pill = qobject_cast<Pill*>(w);
                 return pill && pill->title() == QStringLiteral("Export");
             })) << nameOf(QApplication::focusWidget());
             press(Qt::Key_Return);
             settled();
             EXPECT_TRUE(screen->state().exports().exportOpen());
             ComposerExportSheet* sheet = screen->exportSheet();
             EXPECT_TRUE(sheet && inside(sheet, QApplication::focusWidget()))
                 << chain(QApplication::focusWidget());
             return nullptr;
         }},
        {"\"Use my store screenshots\" from the composer's Screens menu",
         [&]() -> QWidget* {
             ComposerScreen* screen = composer();
             EXPECT_TRUE(screen);
             if (!screen) return nullptr;
             quietStore(screen);
             auto* toolbar = screen->findChild<ComposerToolbar*>();
             EXPECT_TRUE(toolbar);
             if (!toolbar) return nullptr;
             EXPECT_TRUE(tabTo([&](QWidget* w) {
                 return w && inside(toolbar, w) && qobject_cast<QAbstractButton*>(w) &&
                        static_cast<QAbstractButton*>(w)->text() == QStringLiteral("Get screens");
             })) << nameOf(QApplication::focusWidget());
             QWidget* opener = QApplication::focusWidget();
             press(Qt::Key_Space);
             EXPECT_TRUE(pickFromMenu(shownMenu(), QStringLiteral("Use my store screenshots")));
             EXPECT_TRUE(QTest::qWaitFor([&] { return !screen->state().screens().fetching(); }, 10000));
             return opener;
         }},
    };

    std::vector<std::string> faults;
    for (const Action& action : actions) {
        SCOPED_TRACE(action.name);
        QWidget* expected = action.act();
        settled();
        if (QApplication::activeWindow() != window.get()) {
            faults.push_back(action.name + ": the window is not active");
            QApplication::setActiveWindow(window.get());
            continue;
        }
        if (std::string fault = keysOnANamedShownControl(window.get()); !fault.empty())
            faults.push_back(action.name + ": " + fault);
        else if (expected && QApplication::focusWidget() != expected)
            faults.push_back(action.name + ": the keys went to " + nameOf(QApplication::focusWidget()) +
                             ", not " + nameOf(expected));
        // Whatever the action left open closes before the next one.
        if (auto* screen = window->findChild<ComposerScreen*>())
            screen->state().exports().setExportOpen(false);
        QApplication::processEvents();
    }
    std::ostringstream list;
    for (const auto& line : faults) list << line << "\n";
    EXPECT_TRUE(faults.empty()) << list.str();
}

TEST_F(Keys, HelpAndAboutCloseOnEscapeAndCtrlW) {
    showWindow();
    for (const char* item : {"Tessarine Help", "About Tessarine"}) {
        for (auto [key, modifiers] : {std::pair{Qt::Key_Escape, Qt::KeyboardModifiers(Qt::NoModifier)},
                                      std::pair{Qt::Key_W, Qt::KeyboardModifiers(Qt::ControlModifier)}}) {
            SCOPED_TRACE(std::string(item) + " " + std::to_string(key));
            window->action(item)->trigger();
            QWidget* shown = nullptr;
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top->isVisible() && top != window.get() &&
                    (qobject_cast<HelpView*>(top) || qobject_cast<AboutView*>(top)))
                    shown = top;
            ASSERT_TRUE(shown);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(shown));
            QApplication::setActiveWindow(shown);
            QTest::keyClick(shown->windowHandle(), key, modifiers);
            QApplication::processEvents();
            EXPECT_FALSE(shown->isVisible());
        }
    }
}

TEST_F(Keys, AFieldsFrameWearsTheRingExactlyWhileItHasTheKeys) {
    showWindow();
    press(Qt::Key_N, Qt::ControlModifier);
    ModalScrim* scrim = window->sheets()->scrim(Layer::addApp);
    ASSERT_TRUE(scrim);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !scrim->scrollArea()->graphicsEffect(); }, 10000));
    auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_TRUE(field) << nameOf(QApplication::focusWidget());
    const FocusRing* ring = FocusRing::of(field);
    ASSERT_TRUE(ring);
    auto picture = [&](const std::string& name) {
        for (bool dark : {false, true}) {
            Vedor::setAppearanceOverride(dark);
            QApplication::processEvents();
            std::filesystem::create_directories(TESSARINE_TEST_OUTPUT);
            scrim->content()->grab().save(QString::fromStdString(std::string(TESSARINE_TEST_OUTPUT) + "/" +
                                                                 name + (dark ? "-dark.png" : "-light.png")),
                                          "PNG");
        }
        Vedor::setAppearanceOverride(std::nullopt);
    };
    EXPECT_TRUE(ring->shown());
    picture("add-app-search-focused");
    // Tab on: the search box no longer looks like the place typing goes.
    press(Qt::Key_Tab);
    EXPECT_NE(QApplication::focusWidget(), field);
    EXPECT_FALSE(ring->shown());
    picture("add-app-search-unfocused");
    press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), field);
    EXPECT_TRUE(ring->shown());
    // A click into the field shows it too: the caret alone is too faint.
    press(Qt::Key_Tab);
    clickAt(centreOf(field));
    EXPECT_EQ(QApplication::focusWidget(), field);
    EXPECT_TRUE(ring->shown());
}

TEST_F(Keys, TheComposerPageSwitchKeepsTheKeysOnThePagePicked) {
    showWindow();
    ComposerScreen* screen = composer();
    ASSERT_TRUE(screen);
    auto titled = [](const QString& title) {
        return [title](QWidget* w) {
            auto* button = qobject_cast<QAbstractButton*>(w);
            return button && button->text() == title;
        };
    };
    for (const QString& title :
         {QStringLiteral("Search preview"), QStringLiteral("Captions"), QStringLiteral("Set")}) {
        SCOPED_TRACE(title.toStdString());
        ASSERT_TRUE(tabTo(titled(title))) << nameOf(QApplication::focusWidget());
        press(Qt::Key_Space);
        ASSERT_TRUE(settle());
        EXPECT_EQ(screen->state().page().title(), title);
        // A page built anew: its switch's item for the page takes the keys.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                QWidget* now = QApplication::focusWidget();
                return now && titled(title)(now) && screen->page()->isAncestorOf(now);
            },
            5000))
            << nameOf(QApplication::focusWidget());
    }
}

// "Export to folder…" by keys opens the real folder chooser; a folder typed
// there and Return, or Escape, both give the keys and the active window
// back to the sheet, where Tab, Shift+Tab and Escape go on working.
TEST_F(Keys, TheKeysComeBackToTheExportSheetAfterTheRealFolderChooserByEitherButton) {
    showWindow();
    ComposerScreen* screen = composer();
    ASSERT_TRUE(screen);
    ComposerState& s = screen->state();
    ASSERT_TRUE(s.set());
    s.exports().setReveal([](const std::filesystem::path&) {});
    s.exports().setExportRun([](const stillbrook::ShotSet&, const std::vector<stillbrook::ExportItem>& items,
                                const stillbrook::ComposerContext&, const std::filesystem::path& into,
                                const std::function<void(int, int)>& progress, std::stop_token) {
        progress(int(items.size()), int(items.size()));
        stillbrook::ExportSummary summary;
        summary.folder = into;
        summary.written = int(items.size());
        return summary;
    });
    const std::filesystem::path shots = dir / "shots";
    std::filesystem::create_directories(shots);
    auto titled = [](const QString& title) {
        return [title](QWidget* w) {
            auto* button = qobject_cast<QAbstractButton*>(w);
            return button && button->text() == title;
        };
    };
    // The toolbar's Export by Tab and Space opens the sheet.
    ASSERT_TRUE(tabTo(titled("Export"))) << nameOf(QApplication::focusWidget());
    press(Qt::Key_Space);
    ComposerExportSheet* sheet = screen->exportSheet();
    ASSERT_TRUE(sheet);
    auto keysInSheet = [&](const std::string& when) {
        SCOPED_TRACE(when);
        // Under a window manager its word on the focus comes later; the
        // window is still the active one after it.
        QTest::qWait(1000);
        EXPECT_EQ(QApplication::activeWindow(), window.get()) << nameOf(QApplication::activeWindow());
        EXPECT_TRUE(inside(sheet, QApplication::focusWidget())) << chain(QApplication::focusWidget());
        // Tab and Shift+Tab go round the sheet's own controls.
        QWidget* first = QApplication::focusWidget();
        press(Qt::Key_Tab);
        EXPECT_NE(QApplication::focusWidget(), first);
        EXPECT_TRUE(inside(sheet, QApplication::focusWidget())) << chain(QApplication::focusWidget());
        press(Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(QApplication::focusWidget(), first) << chain(QApplication::focusWidget());
    };

    // Cancelled by Escape in the chooser: the keys are back on the button.
    QAbstractButton* go = sheet->actionButton();
    ASSERT_TRUE(go && go->text().startsWith("Export to folder"));
    ASSERT_TRUE(tabTo(go)) << nameOf(QApplication::focusWidget());
    bool seen = false;
    answerNextChooser(seen,
                      [](FileChooser& chooser) { QTest::keyClick(chooser.windowHandle(), Qt::Key_Escape); });
    press(Qt::Key_Space);
    ASSERT_TRUE(seen);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == window.get(); }, 2000));
    QApplication::processEvents();
    EXPECT_FALSE(s.exports().exportResult().has_value());
    EXPECT_EQ(QApplication::focusWidget(), sheet->actionButton()) << chain(QApplication::focusWidget());
    keysInSheet("cancelled");

    // A folder typed into the chooser and Return: the files are written, and
    // "Show in …" that took the button's place has the keys.
    ASSERT_TRUE(tabTo(sheet->actionButton())) << nameOf(QApplication::focusWidget());
    seen = false;
    answerNextChooser(seen, [&](FileChooser& chooser) {
        // The chooser opens with the keys in its name field.
        EXPECT_EQ(QApplication::focusWidget(), chooser.findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            << nameOf(QApplication::focusWidget());
        for (char c : shots.string()) QTest::keyClick(chooser.windowHandle(), c);
        QTest::keyClick(chooser.windowHandle(), Qt::Key_Return);
    });
    press(Qt::Key_Space);
    ASSERT_TRUE(seen);
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.exports().exportResult().has_value(); }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == window.get(); }, 2000));
    QApplication::processEvents();
    ASSERT_TRUE(s.exports().exportResult()->folder);
    EXPECT_EQ(s.exports().exportResult()->folder->parent_path(), shots);
    EXPECT_EQ(QApplication::focusWidget(), sheet->actionButton()) << chain(QApplication::focusWidget());
    keysInSheet("accepted");
    press(Qt::Key_Escape);
    EXPECT_FALSE(s.exports().exportOpen());
    EXPECT_EQ(screen->exportSheet(), nullptr);
}

// "Keep all" on the board's suggested phrases, and "Choose" on a listing
// option, pressed by Space: the keys stay where they were used (the board's
// grid, once the suggested section and its button are gone; the button of
// the step the listing moved on to, once the options' page has gone), and
// the keys go on from there, never from the window's start.
TEST_F(Keys, KeepAllAndChooseKeepTheKeysWhereTheyWereUsed) {
    const std::int64_t main = keys.at("quoravel");
    const auto words = core->keywords().keywords(main, false);
    ASSERT_GE(words.size(), 3u);
    for (std::size_t i = 0; i < 2; ++i)
        core->keywords().setKeywordSection(words[i].id, std::string(stillbrook::suggestedSection));
    showWindow();
    auto* sidebar = window->findChild<Sidebar*>();
    ASSERT_TRUE(sidebar);
    auto titled = [](const QString& title) {
        return [title](QWidget* w) {
            auto* button = qobject_cast<QAbstractButton*>(w);
            return button && button->text() == title && button->isVisible();
        };
    };
    // The stop after `w` in the window's reading order.
    auto stopAfter = [&](QWidget* w) -> QWidget* {
        const auto stops = readingStops(window.get());
        const auto at = std::find(stops.begin(), stops.end(), w);
        if (at == stops.end()) return nullptr;
        return std::next(at) == stops.end() ? stops.front() : *std::next(at);
    };

    auto* board = window->findChild<BoardView*>();
    ASSERT_TRUE(board && board->grid());
    ASSERT_TRUE(tabTo(titled("Keep all"))) << nameOf(QApplication::focusWidget());
    press(Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (const auto& word : core->keywords().keywords(main, false))
                if (word.section == stillbrook::suggestedSection) return false;
            return true;
        },
        10000));
    ASSERT_TRUE(settle());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
    board = window->findChild<BoardView*>();
    ASSERT_TRUE(board && board->grid());
    EXPECT_EQ(QApplication::focusWidget(), board->grid()) << chain(QApplication::focusWidget());
    // The grid's arrows work from there.
    const auto cursor = board->state().cursor();
    press(Qt::Key_Down);
    EXPECT_NE(board->state().cursor(), cursor);
    EXPECT_EQ(QApplication::focusWidget(), board->grid()) << chain(QApplication::focusWidget());

    // Choose on the second listing option.
    model->setTab(MainTab::optimize);
    ASSERT_TRUE(settle());
    QApplication::processEvents();
    ASSERT_FALSE(model->shown().audit().options.empty());
    const auto chosenBefore = model->shown().audit().chosenOptionId;
    ASSERT_TRUE(tabTo(titled("Choose"))) << nameOf(QApplication::focusWidget());
    press(Qt::Key_Space);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return model->shown().audit().chosenOptionId != chosenBefore; }, 10000));
    ASSERT_TRUE(settle());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
    // Chosen, the listing moves on to its next step: the step's own button
    // in the steps above has the keys, as the tab strip's does after Ctrl+1.
    EXPECT_EQ(model->optimizeModel().auditStep(), 2);
    QWidget* now = QApplication::focusWidget();
    ASSERT_TRUE(now) << "no focus";
    EXPECT_TRUE(titled(QString::fromUtf8(OptimizeRules::stepTitles[1]))(now)) << chain(now);
    EXPECT_TRUE(inside(window->findChild<OptimizeView*>(), now)) << chain(now);
    QWidget* next = stopAfter(now);
    press(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), next) << nameOf(QApplication::focusWidget());
    EXPECT_FALSE(inside(sidebar, QApplication::focusWidget())) << chain(QApplication::focusWidget());
}

// While a sheet is open, the composer's export sheet or one of the window's,
// the menus and shortcuts that would open another sheet or act behind it do
// nothing: Ctrl+E and Ctrl+N open nothing, Ctrl+1 changes no tab, and the
// File menu opened by Alt+F has only what acts elsewhere enabled. Escape
// out of the menu leaves the keys where they were in the sheet.
TEST_F(Keys, WhileASheetIsOpenTheMenusAndShortcutsBehindItDoNothing) {
    showWindow();
    ComposerScreen* screen = composer();
    ASSERT_TRUE(screen);
    auto titled = [](const QString& title) {
        return [title](QWidget* w) {
            auto* button = qobject_cast<QAbstractButton*>(w);
            return button && button->text() == title;
        };
    };
    // What stays in the File menu while a sheet is open: the data folder in
    // the file manager, and Quit.
    const QString dataFolder =
        QString::fromStdString(stillbrook::platform::localWords("Show Data Folder in Finder"));
    auto menuKeeps = [&](const std::string& place, QWidget* sheet) {
        SCOPED_TRACE(place);
        QWidget* before = QApplication::focusWidget();
        ASSERT_TRUE(inside(sheet, before)) << chain(before);
        const MainTab tab = model->tab();
        for (auto [key, modifiers] : {std::pair{Qt::Key_E, Qt::KeyboardModifiers(Qt::ControlModifier)},
                                      std::pair{Qt::Key_N, Qt::KeyboardModifiers(Qt::ControlModifier)},
                                      std::pair{Qt::Key_1, Qt::KeyboardModifiers(Qt::ControlModifier)}}) {
            press(key, modifiers);
            EXPECT_FALSE(model->sheets().addAppOpen()) << key;
            EXPECT_EQ(model->tab(), tab) << key;
            EXPECT_EQ(QApplication::focusWidget(), before)
                << key << " " << chain(QApplication::focusWidget());
        }
        // A check, the researcher and the support sheet wait too.
        for (const char* title : {"Check Now", "Researcher", "Report a Problem…", "Settings…"})
            EXPECT_FALSE(window->action(QString::fromUtf8(title))->isEnabled()) << title;
        for (const char* title : {"Tessarine Help", "Copy Diagnostics", "About Tessarine"})
            EXPECT_TRUE(window->action(QString::fromUtf8(title))->isEnabled()) << title;
        press(Qt::Key_F, Qt::AltModifier);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_TRUE(menu) << "Alt+F opened no menu";
        QStringList enabled;
        for (QAction* item : menu->actions())
            if (!item->isSeparator() && item->isVisible() && item->isEnabled()) enabled << item->text();
        EXPECT_EQ(enabled, (QStringList{dataFolder, "Quit"}));
        for (QAction* item : menu->actions()) {
            if (!item->isSeparator() && item->isVisible() && !item->isEnabled()) {
                EXPECT_TRUE(item->toolTip().startsWith("Close the")) << item->text().toStdString();
            }
        }
        // Escape closes the menu, and a second leaves the menu bar.
        QTest::keyClick(menu, Qt::Key_Escape);
        QApplication::processEvents();
        if (QApplication::focusWidget() == window->menuBar()) press(Qt::Key_Escape);
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        EXPECT_EQ(QApplication::focusWidget(), before) << chain(QApplication::focusWidget());
    };

    // The composer's export sheet, opened by its toolbar's Export.
    ASSERT_TRUE(tabTo(titled("Export"))) << nameOf(QApplication::focusWidget());
    QWidget* opener = QApplication::focusWidget();
    press(Qt::Key_Space);
    ComposerExportSheet* sheet = screen->exportSheet();
    ASSERT_TRUE(sheet);
    menuKeeps("composer export sheet", sheet);
    EXPECT_FALSE(model->sheets().exportOpen());
    press(Qt::Key_Escape);
    EXPECT_EQ(screen->exportSheet(), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), opener) << chain(QApplication::focusWidget());
    // Closed, the menus are back.
    EXPECT_TRUE(window->action(QString::fromUtf8("Add App…"))->isEnabled());
    EXPECT_TRUE(window->action(QString::fromUtf8("Export Report…"))->isEnabled());

    // The report sheet, opened by Ctrl+E.
    press(Qt::Key_E, Qt::ControlModifier);
    ModalScrim* scrim = window->sheets()->scrim(Layer::exportReport);
    ASSERT_TRUE(scrim);
    menuKeeps("report sheet", scrim);
    EXPECT_TRUE(model->sheets().exportOpen());
    EXPECT_EQ(screen->state().exports().exportOpen(), false);
    press(Qt::Key_Escape);
    EXPECT_FALSE(model->sheets().exportOpen());
    EXPECT_EQ(QApplication::focusWidget(), opener) << chain(QApplication::focusWidget());
    EXPECT_TRUE(window->action(QString::fromUtf8("Add App…"))->isEnabled());
}

namespace {

// The visible children of each widget under `root` that lie over one another:
// controls, texts and panels side by side never do. Layers drawn over their
// siblings on purpose are left out: those that let every click through (a
// focus ring, a picture's shine), the overlays of the window (sheets, notice,
// toast), and scroll bars over their area's view.
std::vector<std::string> overlaps(QWidget* root) {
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
std::vector<std::string> outOfView(QWidget* root) {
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
int windowScroll(MainWindow& window) {
    auto* fit = qobject_cast<QScrollArea*>(window.centralWidget());
    return fit ? fit->verticalScrollBar()->maximum() : -1;
}

// How much taller the window's content is than its view and its own least
// size on its screen: zero where no page asks for more room than the window
// gives it.
int contentOverflow(MainWindow& window) {
    auto* fit = qobject_cast<QScrollArea*>(window.centralWidget());
    if (!fit || !fit->widget()) return -1;
    return fit->widget()->height() - std::max(fit->viewport()->height(), window.contentLeast().height());
}

}  // namespace

// At the window's least size with the researcher open, and at 150 % on a
// laptop's screen: no two controls, texts or panels side by side overlap in
// the app's header and tab strip on the board, the composer's set page (its
// toolbar, shot tiles and panels), its Captions page and its search preview,
// nor in the board's
// toolbar; every control of the composer lies in view or where its panel
// scrolls to; no page makes the window's content taller; and the app's name
// shows more than a letter or two.
// Pictures in light and dark go to the test output.
TEST_F(Keys, AtTheLeastSizeWithTheResearcherOpenNothingOverlaps) {
    underEachFamily([&] {
        showWindow();
        window->resize(window->minimumSize());
        model->sheets().setResearcherOpen(true);
        ASSERT_TRUE(settle());
        QApplication::processEvents();
        const QString scale = QString::number(window->devicePixelRatioF());
        std::filesystem::create_directories(TESSARINE_TEST_OUTPUT);
        auto picture = [&](const QString& name) {
            for (bool dark : {false, true}) {
                Vedor::setAppearanceOverride(dark);
                QApplication::processEvents();
                window->grab().save(QString::fromUtf8(TESSARINE_TEST_OUTPUT) + "/" + name +
                                    "-least-size-at-" + scale + (dark ? "-dark.png" : "-light.png"));
            }
            Vedor::setAppearanceOverride(std::nullopt);
            QApplication::processEvents();
        };
        // The app's header and tab strip on every screen, and the screen's own
        // parts where `screen` is given; the controls of `page` in view.
        auto check = [&](const std::string& place, QWidget* screen = nullptr, QWidget* page = nullptr) {
            SCOPED_TRACE(place);
            ASSERT_TRUE(settle());
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            // As a person sees it, once the layouts have settled (a page built
            // anew takes a few rounds of layout).
            QTest::qWait(100);
            if (screen)
                (void)QTest::qWaitFor(
                    [&] { return overlaps(screen).empty() && contentOverflow(*window) == 0; }, 2000);
            for (QWidget* part : std::vector<QWidget*>{window->findChild<AppHeader*>(),
                                                       window->findChild<TabStrip*>(), screen}) {
                if (!part) continue;
                const auto found = overlaps(part);
                EXPECT_TRUE(found.empty()) << testing::PrintToString(found);
            }
            if (page) {
                const auto hidden = outOfView(page);
                EXPECT_TRUE(hidden.empty()) << testing::PrintToString(hidden);
            }
            EXPECT_EQ(contentOverflow(*window), 0);
            // The app's name in the header shows more than its first letters.
            auto* header = window->findChild<AppHeader*>();
            ASSERT_TRUE(header);
            auto* name = header->findChild<ThemedLabel*>(QStringLiteral("appName"));
            ASSERT_TRUE(name);
            ASSERT_FALSE(name->shownLines().isEmpty());
            EXPECT_GE(name->shownLines()[0].size(), 8) << name->shownLines()[0].toStdString();
        };
        check("board", window->findChild<BoardToolbar*>());
        picture("board-researcher");

        ComposerScreen* screen = composer();
        ASSERT_TRUE(screen && screen->strip());
        ASSERT_TRUE(screen->state().selected()) << "the details panel shows a shot";
        check("composer", screen, screen->page());
        picture("composer-researcher");

        // The Captions page.
        auto titled = [](const QString& title) {
            return [title](QWidget* w) {
                auto* button = qobject_cast<QAbstractButton*>(w);
                return button && button->text() == title;
            };
        };
        ASSERT_TRUE(tabTo(titled("Captions"))) << nameOf(QApplication::focusWidget());
        press(Qt::Key_Space);
        ASSERT_EQ(screen->state().page(), ComposerPage::captions());
        check("captions", screen, screen->page());
        picture("captions-researcher");

        // The search preview, under the same toolbar.
        ASSERT_TRUE(tabTo(titled("Search preview"))) << nameOf(QApplication::focusWidget());
        press(Qt::Key_Space);
        ASSERT_EQ(screen->state().page(), ComposerPage::preview());
        check("search preview", screen, screen->page());
        picture("preview-researcher");
    });
}

// On a desktop's screen, 1440 × 900, with the researcher shut and open:
// every page of the composer's page switch fits the window, whose own
// content never scrolls, and no two of a page's controls overlap nor lie
// out of reach. Pictures in light and dark go to the test output.
TEST_F(Keys, OnADesktopScreenEveryComposerPageFitsTheWindow) {
    underEachFamily([&] {
        showWindow();
        window->resize(1440, 900);
        ASSERT_TRUE(settle());
        ComposerScreen* screen = composer();
        ASSERT_TRUE(screen);
        std::filesystem::create_directories(TESSARINE_TEST_OUTPUT);
        for (bool researcher : {false, true}) {
            model->sheets().setResearcherOpen(researcher);
            ASSERT_TRUE(settle());
            for (const QString& title :
                 {QStringLiteral("Search preview"), QStringLiteral("Captions"), QStringLiteral("Set")}) {
                const std::string place = title.toStdString() + (researcher ? " with the researcher" : "");
                SCOPED_TRACE(place);
                QAbstractButton* item = nullptr;
                for (auto* button : screen->findChildren<QAbstractButton*>())
                    if (button->isVisible() && button->text() == title &&
                        dynamic_cast<ComposerPageSwitch*>(button->parentWidget()))
                        item = button;
                ASSERT_TRUE(item);
                ASSERT_TRUE(onscreen::click(*item));
                ASSERT_TRUE(settle());
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                EXPECT_EQ(screen->state().page().title(), title);
                // As a person sees it, once the layouts have settled (a page
                // built anew takes a few rounds of layout).
                (void)QTest::qWaitFor([&] { return overlaps(screen).empty() && windowScroll(*window) == 0; },
                                      2000);
                EXPECT_EQ(windowScroll(*window), 0);
                const auto found = overlaps(screen);
                EXPECT_TRUE(found.empty()) << testing::PrintToString(found);
                const auto hidden = outOfView(screen->page());
                EXPECT_TRUE(hidden.empty()) << testing::PrintToString(hidden);
                for (bool dark : {false, true}) {
                    Vedor::setAppearanceOverride(dark);
                    QTest::qWait(200);
                    window->grab().save(QString::fromUtf8(TESSARINE_TEST_OUTPUT) + "/composer-" +
                                        title.toLower().replace(' ', '-') +
                                        (researcher ? "-researcher" : "") +
                                        (dark ? "-1440x900-dark.png" : "-1440x900-light.png"));
                }
                Vedor::setAppearanceOverride(std::nullopt);
                QApplication::processEvents();
            }
        }
    });
}

// At the window's least size with the researcher open (and at 150 % on a
// laptop's screen), no title of the composer's toolbar is cut: a sweep
// over the toolbar's widget tree finds every choice and every label that
// may cut its text, and each shows its text whole on the set page and on
// the Captions page. The toolbar moves its buttons onto a line of their
// own instead. The sweep fails on a planted title too long for any line.
TEST_F(Keys, AtTheLeastSizeTheComposerToolbarShowsEveryTitleWhole) {
    underEachFamily([&] {
        showWindow();
        window->resize(window->minimumSize());
        model->sheets().setResearcherOpen(true);
        ASSERT_TRUE(settle());
        ComposerScreen* screen = composer();
        ASSERT_TRUE(screen);
        ASSERT_TRUE(QTest::qWaitFor([&] { return screen->state().set().has_value(); }, 20000));
        // The texts cut in the toolbar: "what it shows" against "its text".
        auto cut = [&] {
            std::vector<std::string> found;
            auto* toolbar = screen->findChild<ComposerToolbar*>();
            if (!toolbar) {
                ADD_FAILURE() << "no toolbar";
                return found;
            }
            int swept = 0;
            for (auto* select : onscreen::childrenOf<ToolbarSelect>(*toolbar)) {
                if (!select->isVisibleTo(window.get())) continue;
                ++swept;
                if (select->shownText() != select->text()) found.push_back(select->shownText().toStdString());
            }
            for (auto* label : toolbar->findChildren<ThemedLabel*>()) {
                if (!label->isVisibleTo(window.get()) || label->text().isEmpty()) continue;
                ++swept;
                const QString shown = label->shownLines().join(QLatin1Char(' '));
                if (shown != label->text()) found.push_back(shown.toStdString());
            }
            EXPECT_GE(swept, 3) << "the sweep found the toolbar's choices and labels";
            return found;
        };
        auto settleLayout = [&] {
            ASSERT_TRUE(settle());
            QTest::qWait(100);
            QApplication::processEvents();
        };
        settleLayout();
        EXPECT_TRUE(cut().empty()) << testing::PrintToString(cut());
        screen->state().setPage(ComposerPage::captions());
        settleLayout();
        EXPECT_TRUE(cut().empty()) << testing::PrintToString(cut());
        screen->state().setPage(ComposerPage::set());
        settleLayout();
        // The sweep sees a cut title: one planted too long for the toolbar.
        auto selects = onscreen::childrenOf<ToolbarSelect>(*screen);
        ASSERT_FALSE(selects.empty());
        auto* select = selects.front();
        select->setText(QString(400, QLatin1Char('W')));
        select->updateGeometry();
        settleLayout();
        EXPECT_FALSE(cut().empty());
    });
}

namespace {

// The texts under `root` that do not show whole where they stand: a label
// whose lines as drawn are not its text (cut with "…" or broken mid-word),
// whose lines need more height than it has, or a section title narrower
// than its text. Every label the widget tree holds is swept, so a line
// added later is held too.
std::vector<std::string> cutTexts(QWidget* root, int* swept = nullptr) {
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

// Saves the window as it is, in light and in dark, to the test output.
void pictures(MainWindow& window, const QString& name) {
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

}  // namespace

// At the window's least size with the researcher open (and at 150 % on a
// laptop's screen), every line of the composer's languages panel shows its
// text whole: the shot a language's verdict names with its finding, the
// language's name, the panel's title and count. A row takes the lines its
// texts need. The sweep over the panel's labels catches a verdict cut at
// two lines and a row too low for its verdict.
TEST_F(Keys, AtTheLeastSizeTheLanguagesPanelShowsEveryLineWhole) {
    underEachFamily([&] {
        showWindow();
        window->resize(window->minimumSize());
        model->sheets().setResearcherOpen(true);
        ASSERT_TRUE(settle());
        ComposerScreen* screen = composer();
        ASSERT_TRUE(screen);
        ASSERT_TRUE(QTest::qWaitFor([&] { return screen->state().set().has_value(); }, 20000));
        auto settleLayout = [&] {
            ASSERT_TRUE(settle());
            ComposerThumbs::shared().settle();
            QApplication::processEvents();
            QTest::qWait(100);
            QApplication::processEvents();
        };
        settleLayout();
        // A plain screen for every shot, and the first shot's caption missing
        // in the set's last language: that language's verdict names the shot.
        ComposerState& s = screen->state();
        std::vector<std::filesystem::path> files;
        for (std::size_t i = 0; i < s.set()->shots.size(); ++i) {
            QImage image(1206, 2622, QImage::Format_RGB32);
            image.fill(QColor(240, 240, 245));
            files.push_back(dir / ("screen-" + std::to_string(i) + ".png"));
            ASSERT_TRUE(image.save(QString::fromStdString(files.back().string())));
        }
        s.screens().addImages(files, s.set()->shots.front().id);
        // A second language with a longer name, its captions still to write.
        s.languages().addLanguage("pt-BR");
        settleLayout();
        const std::vector<std::string> locales = s.set()->locales;
        ASSERT_GE(locales.size(), 2u);
        ASSERT_FALSE(locales.empty());
        s.setLocale(locales.back());
        s.edits().setText(s.set()->shots.front().id, [](stillbrook::ShotText& t) { t.caption.clear(); });
        s.setLocale(locales.front());
        settleLayout();
        auto* panel = screen->findChild<LanguagesPanel*>();
        ASSERT_TRUE(panel);
        ASSERT_TRUE(panel->isVisible());
        // The verdicts are in: a shot is named with its finding.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                for (const auto& locale : locales)
                    if (panel->verdict(locale) == QStringLiteral("Checking…")) return false;
                return true;
            },
            20000));
        settleLayout();
        bool named = false;
        for (const auto& locale : locales)
            named |= panel->verdict(locale).startsWith(QStringLiteral("Shot "));
        EXPECT_TRUE(named) << "a verdict names a shot";
        int swept = 0;
        auto found = cutTexts(panel, &swept);
        // Each row's language and verdict, the flag, the title and the count.
        EXPECT_GE(swept, 3 * int(locales.size()) + 2);
        EXPECT_TRUE(found.empty()) << testing::PrintToString(found);
        const auto hidden = outOfView(panel);
        EXPECT_TRUE(hidden.empty()) << testing::PrintToString(hidden);
        // The panel brought into view where the page scrolls, for the pictures.
        for (QWidget* up = panel->parentWidget(); up; up = up->parentWidget())
            if (auto* area = qobject_cast<QScrollArea*>(up)) {
                area->ensureWidgetVisible(panel, 0, 0);
                break;
            }
        QTest::qWait(100);
        pictures(*window, QStringLiteral("composer-languages-least-size"));

        // The sweep sees a cut line: a verdict held to two lines, and a row held
        // to its thumbnails' height, each with a finding too long for them.
        const QString longFinding = QStringLiteral(
            "Shot 1: No caption in English (United Kingdom), and the caption of the second shot runs past "
            "the frame of the device on the smallest of the sizes asked for");
        const struct {
            const char* name;
            std::function<void(QAbstractButton* row, ThemedLabel* verdict)> plant;
        } plants[] = {
            {"held to two lines", [](QAbstractButton*, ThemedLabel* verdict) { verdict->setMaxLines(2); }},
            {"a row held low", [](QAbstractButton* row, ThemedLabel*) { row->setFixedHeight(58); }},
        };
        for (const auto& plant : plants) {
            SCOPED_TRACE(plant.name);
            QAbstractButton* row = panel->row(locales.front());
            ASSERT_TRUE(row);
            ThemedLabel* verdict = nullptr;
            for (auto* label : row->findChildren<ThemedLabel*>())
                if (label->text() == panel->verdict(locales.front())) verdict = label;
            ASSERT_TRUE(verdict);
            plant.plant(row, verdict);
            verdict->setText(longFinding);
            verdict->updateGeometry();
            settleLayout();
            EXPECT_FALSE(cutTexts(panel).empty());
            // Built anew, the row shows it whole again.
            s.setLocale(locales.back());
            s.setLocale(locales.front());
            settleLayout();
        }
    });
}

// With the researcher open, at the window's least size, at 1067 points wide
// (a 1600 × 1000 screen at 150 %) and on a desktop's 1440, no two visible
// controls of the Optimize screen's header lie over one another: the steps
// go onto a second line before they run into Export Markdown. Each step's
// title shows whole inside the header. Pictures at 1067 in light and dark
// go to the test output.
TEST_F(Keys, WithTheResearcherOpenTheOptimizeStepsKeepClearOfExportAtEveryWidth) {
    underEachFamily([&] {
        showWindow();
        model->sheets().setResearcherOpen(true);
        model->setTab(MainTab::optimize);
        ASSERT_TRUE(settle());
        for (int width : {window->minimumWidth(), 1067, 1440}) {
            SCOPED_TRACE("width " + std::to_string(width));
            window->resize(std::max(width, window->minimumWidth()), std::max(window->minimumHeight(), 667));
            ASSERT_TRUE(settle());
            QTest::qWait(100);
            QApplication::processEvents();
            auto* view = window->findChild<OptimizeView*>();
            ASSERT_TRUE(view && view->isVisible());
            ASSERT_TRUE(view->stepButton(0));
            QWidget* header = view->stepButton(0);
            while (header->parentWidget() && header->parentWidget() != view) header = header->parentWidget();
            ASSERT_EQ(header->parentWidget(), view);
            // Every visible control the header's tree holds, in the view's
            // points, apart from every other.
            std::vector<QAbstractButton*> controls;
            for (auto* button : header->findChildren<QAbstractButton*>())
                if (button->isVisible()) controls.push_back(button);
            ASSERT_GE(controls.size(), 4u) << "three steps and Export Markdown";
            auto box = [&](QWidget* w) { return QRect(w->mapTo(view, QPoint(0, 0)), w->size()); };
            for (std::size_t i = 0; i < controls.size(); ++i)
                for (std::size_t j = i + 1; j < controls.size(); ++j)
                    EXPECT_FALSE(box(controls[i]).adjusted(1, 1, -1, -1).intersects(box(controls[j])))
                        << controls[i]->text().toStdString() << " over " << controls[j]->text().toStdString();
            const auto found = overlaps(header);
            EXPECT_TRUE(found.empty()) << testing::PrintToString(found);
            const auto hidden = outOfView(header);
            EXPECT_TRUE(hidden.empty()) << testing::PrintToString(hidden);
            // Each step's title, in the weight of a current step, fits after its
            // circle, and the step lies whole inside the header and the view.
            const QFontMetrics widest(Fonts::system(13, QFont::DemiBold));
            for (int i = 0; i < 3; ++i) {
                QAbstractButton* step = view->stepButton(i);
                SCOPED_TRACE(step->text().toStdString());
                EXPECT_TRUE(step->isVisible());
                EXPECT_GE(step->width() - 31, widest.horizontalAdvance(step->text()));
                EXPECT_TRUE(header->rect().contains(QRect(step->mapTo(header, QPoint(0, 0)), step->size())));
                EXPECT_TRUE(view->rect().contains(box(step)));
            }
            EXPECT_EQ(contentOverflow(*window), 0);
            if (width == 1067) pictures(*window, QStringLiteral("optimize-researcher-1067"));
        }
    });
}

namespace {

// What a user of a step's page of the Optimize screen could not read or
// reach under `root`: a control past its view or over another, a field
// narrower than its placeholder, a button narrower than its title. Every
// control the widget tree holds is swept, so one added later is held too.
std::vector<std::string> optimizePageFaults(QWidget* root, QWidget* head = nullptr) {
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

}  // namespace

// With the researcher open, at the window's least size, at 1067 points wide
// (a 1600 × 1000 screen at 150 %) and on a desktop's 1440, each step's page
// of the Optimize screen shows every control whole and in reach: the
// request field keeps its placeholder's width and step 1's buttons go onto
// a line below it where they do not fit beside it. Pictures of each step at
// 1067 in light and dark go to the test output.
TEST_F(Keys, WithTheResearcherOpenEachOptimizeStepShowsItsControlsWholeAtEveryWidth) {
    underEachFamily([&] {
        showWindow();
        model->sheets().setResearcherOpen(true);
        model->setTab(MainTab::optimize);
        ASSERT_TRUE(settle());
        auto* view = window->findChild<OptimizeView*>();
        ASSERT_TRUE(view);
        for (int step = 1; step <= 3; ++step) {
            SCOPED_TRACE("step " + std::to_string(step));
            model->optimizeModel().setAuditStep(step);
            ASSERT_TRUE(settle());
            ASSERT_EQ(view->shownStep(), step);
            for (int width : {window->minimumWidth(), 1067, 1440}) {
                SCOPED_TRACE("width " + std::to_string(width));
                window->resize(std::max(width, window->minimumWidth()),
                               std::max(window->minimumHeight(), 667));
                ASSERT_TRUE(settle());
                QTest::qWait(100);
                QApplication::processEvents();
                ASSERT_TRUE(view->isVisible());
                if (step == 1) {
                    ASSERT_TRUE(view->requestField() && view->requestField()->isVisible());
                    ASSERT_TRUE(view->writePill() && view->writePill()->isVisible());
                }
                // The page's first row: its texts show whole too.
                auto* area = view->findChild<QScrollArea*>();
                ASSERT_TRUE(area && area->widget() && area->widget()->layout());
                QWidget* head = area->widget()->layout()->itemAt(0)->widget();
                // Once the width has settled the page lays its texts out
                // again, whenever that comes on a loaded machine; a page that
                // never does stays squeezed past the bound.
                static_cast<void>(QTest::qWaitFor([&] { return optimizePageFaults(view, head).empty(); },
                                                  static_cast<int>(testsupport::scaled(3000))));
                const auto found = optimizePageFaults(view, head);
                EXPECT_TRUE(found.empty()) << testing::PrintToString(found);
                EXPECT_EQ(contentOverflow(*window), 0);
                if (width == 1067) pictures(*window, QStringLiteral("optimize-step-%1-1067").arg(step));
            }
        }

        // The sweep sees a field squeezed below its placeholder and a button
        // narrower than its title, planted in the page.
        model->optimizeModel().setAuditStep(1);
        ASSERT_TRUE(settle());
        QWidget* page = view->requestField()->parentWidget();
        while (page->parentWidget() && !qobject_cast<QScrollArea*>(page->parentWidget()->parentWidget()))
            page = page->parentWidget();
        auto* squeezed = new QLineEdit(page);
        squeezed->setPlaceholderText(QStringLiteral("What should the listing lean into? (optional)"));
        squeezed->setGeometry(0, 0, 40, 24);
        squeezed->show();
        auto* narrow = new Pill(QStringLiteral("Add my own"), QStringLiteral("square.and.pencil"),
                                PillKind::quiet, std::nullopt, page);
        narrow->setGeometry(page->width() - 30, 0, 30, narrow->sizeHint().height());
        narrow->show();
        QApplication::processEvents();
        const auto planted = optimizePageFaults(view);
        const std::string all = testing::PrintToString(planted);
        EXPECT_NE(all.find("placeholder cut"), std::string::npos) << all;
        EXPECT_NE(all.find("title cut"), std::string::npos) << all;
        delete squeezed;
        delete narrow;
    });
}

// On the Competitors tab with the demo app's real rivals, the first one's
// "Where they win" shown, at the window's least size and in the screen's
// whole room (on a laptop's screen at 150 % too): the window's own content
// never scrolls, the sidebar shows whole from its header to its foot, each
// Track button shows its title whole inside the list, and the next screen
// is not left scrolled.
TEST_F(Keys, OnTheCompetitorsTabTheWindowsOwnContentNeverScrolls) {
    underEachFamily([&] {
        showWindow();
        model->setTab(MainTab::competitors);
        ASSERT_TRUE(settle());
        auto* view = window->findChild<CompetitorsView*>();
        ASSERT_TRUE(view && view->showsList());
        ASSERT_GE(view->rowCount(), 2);
        ASSERT_TRUE(view->current()) << "a rival is chosen, so where it wins shows";
        auto* fit = qobject_cast<QScrollArea*>(window->centralWidget());
        ASSERT_TRUE(fit);
        const QSize room = window->screen()->availableGeometry().size().expandedTo(window->minimumSize());
        for (const QSize& size : {window->minimumSize(), room}) {
            SCOPED_TRACE(std::to_string(size.width()) + " x " + std::to_string(size.height()));
            window->resize(size);
            ASSERT_TRUE(settle());
            QTest::qWait(100);
            QApplication::processEvents();
            EXPECT_EQ(windowScroll(*window), 0);
            EXPECT_EQ(contentOverflow(*window), 0);
            auto* sidebar = window->findChild<Sidebar*>();
            ASSERT_TRUE(sidebar);
            const QRect side(sidebar->mapTo(fit->viewport(), QPoint(0, 0)), sidebar->size());
            EXPECT_TRUE(fit->viewport()->rect().contains(side))
                << "sidebar at " << side.y() << ", " << side.height() << " high";
            int tracks = 0;
            for (auto* button : view->findChildren<QAbstractButton*>()) {
                if (!button->isVisibleTo(window.get()) || button->text() != QStringLiteral("Track")) continue;
                ++tracks;
                EXPECT_GE(button->width(), button->sizeHint().width()) << "Track cut";
                const QRect box(button->mapTo(view, QPoint(0, 0)), button->size());
                EXPECT_GE(box.left(), 0);
                EXPECT_LE(box.right(), view->width());
            }
            EXPECT_GE(tracks, 1);
            const auto hidden = outOfView(view);
            EXPECT_TRUE(hidden.empty()) << testing::PrintToString(hidden);
            if (size == room) pictures(*window, QStringLiteral("competitors-room"));
        }
        model->setTab(MainTab::board);
        ASSERT_TRUE(settle());
        QApplication::processEvents();
        EXPECT_EQ(fit->verticalScrollBar()->value(), 0);
    });
}

// With the researcher open beside a window 1280 points wide (a 1920 × 1080
// screen at 150 %), every option card's fields show their text whole: a
// keyword field is as high as the lines its text wraps to, none scrolled
// out of it, and a one-line field that cannot show all its text shows it
// from its first letter.
TEST_F(Keys, WithTheResearcherOpenEveryOptionCardFieldShowsItsTextWhole) {
    underEachFamily([&] {
        showWindow();
        model->sheets().setResearcherOpen(true);
        model->setTab(MainTab::optimize);
        model->optimizeModel().setAuditStep(1);
        ASSERT_TRUE(settle());
        window->resize(std::max(1280, window->minimumWidth()), std::max(window->minimumHeight(), 720));
        ASSERT_TRUE(settle());
        QTest::qWait(100);
        QApplication::processEvents();
        auto* view = window->findChild<OptimizeView*>();
        ASSERT_TRUE(view);
        ASSERT_FALSE(view->optionCards().empty());
        int wrapped = 0, single = 0;
        for (const auto& [id, card] : view->optionCards()) {
            for (auto* field : card->findChildren<VedorField*>()) {
                if (!field->isVisibleTo(window.get())) continue;
                SCOPED_TRACE(field->text().toStdString());
                if (auto* lines = field->findChild<QPlainTextEdit*>()) {
                    ++wrapped;
                    EXPECT_EQ(lines->verticalScrollBar()->maximum(), 0) << "a line scrolled out of the field";
                    EXPECT_EQ(lines->verticalScrollBar()->value(), 0);
                } else if (auto* line = field->findChild<QLineEdit*>()) {
                    ++single;
                    const int room = line->contentsRect().width() - line->textMargins().left() -
                                     line->textMargins().right();
                    if (QFontMetrics(line->font()).horizontalAdvance(line->text()) > room) {
                        EXPECT_EQ(line->cursorPosition(), 0) << "shown from a cut letter";
                    }
                }
            }
        }
        EXPECT_GE(wrapped, 1);
        EXPECT_GE(single, 2);
    });
}

namespace {

// The sizes of the text buttons under `root` that keep one size whatever the
// layout gives them, by kind and title (the n-th of a kind and title when
// several share one).
std::map<std::string, QSize> fixedTextButtons(QWidget& root) {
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

}  // namespace

// The application's font changes while the window is open (a user picks
// another face for the desktop): each text button of a fixed size on the
// board and on the composer's set page, with the researcher open, takes the
// size a window opened under the new face gives it, in both directions
// between two families of different metrics.
TEST_F(Keys, AfterTheApplicationsFontChangesTheOpenWindowSizesItsButtonsAsIfOpenedUnderIt) {
    const std::vector<QString> families = onscreen::fitFamilies();
    ASSERT_EQ(families.size(), 2u);
    const QFont keep = QApplication::font();
    auto use = [&](const QString& family) {
        QFont font = keep;
        font.setFamilies({family});
        QApplication::setFont(font);
    };
    auto settleLayout = [&] {
        ASSERT_TRUE(settle());
        QTest::qWait(100);
        QApplication::processEvents();
    };
    // The window on the board, or on the composer, under `built`; its
    // buttons' sizes under `shown`, set once the place shows.
    auto sizes = [&](bool onComposer, const QString& built, const QString& shown) {
        std::map<std::string, QSize> found;
        use(built);
        showWindow();
        window->resize(window->minimumSize());
        model->sheets().setResearcherOpen(true);
        settleLayout();
        if (onComposer) {
            ComposerScreen* screen = composer();
            EXPECT_TRUE(screen && screen->state().selected()) << "the details panel shows a shot";
            settleLayout();
        }
        if (shown != built) {
            use(shown);
            settleLayout();
        }
        found = fixedTextButtons(*window);
        closeWindow();
        return found;
    };
    for (std::size_t from = 0; from < 2; ++from) {
        const QString before = families[from], after = families[1 - from];
        for (bool onComposer : {false, true}) {
            SCOPED_TRACE((onComposer ? "composer, " : "board, ") + before.toStdString() + " then " +
                         after.toStdString());
            const auto opened = sizes(onComposer, after, after);
            const auto changed = sizes(onComposer, before, after);
            EXPECT_GE(opened.size(), 6u) << "the sweep found the window's text buttons";
            auto shown = [](QSize size) {
                return std::to_string(size.width()) + "x" + std::to_string(size.height());
            };
            std::vector<std::string> differ;
            for (const auto& [button, size] : opened) {
                const auto at = changed.find(button);
                if (at == changed.end())
                    differ.push_back(button + " missing");
                else if (at->second != size)
                    differ.push_back(button + " " + shown(at->second) + " for " + shown(size));
            }
            for (const auto& [button, size] : changed)
                if (!opened.contains(button)) differ.push_back(button + " besides");
            EXPECT_TRUE(differ.empty()) << testing::PrintToString(differ);
        }
    }
    QApplication::setFont(keep);
}

// The app's name has the first claim on the header's width. While a check
// runs with its longest lines (message, progress and pace, a warning), at a
// desktop's window, at a laptop's screen at 150 % (1280 × 720) and at the
// window's least size, with the researcher shut and open, the header shows
// the whole name: the status lines give way first, or the controls go on a
// line of their own, and nothing in the header overlaps. Pictures in light
// and dark go to the test output.
TEST_F(Keys, WhileACheckRunsTheHeaderShowsTheAppsWholeNameAtEverySize) {
    showWindow();
    const auto app = model->currentApp();
    ASSERT_TRUE(app);
    stillbrook::Job check;
    check.id = 1;
    check.appId = app->id;
    check.kind = "check";
    check.status = "running";
    check.progress = 12;
    check.total = 42;
    check.message = "Checking 14 keywords in 6 markets on the App Store";
    stillbrook::JobDetail detail;
    detail.done = 12;
    detail.left = 30;
    detail.perMinute = 12;
    detail.etaSeconds = 150;
    detail.warnings = {"Apple is slow to answer; the check goes on at a slower pace"};
    check.detail = detail;
    std::filesystem::create_directories(TESSARINE_TEST_OUTPUT);
    const QSize sizes[] = {{1440, 900}, {1280, 720}, window->minimumSize()};
    for (const QSize& size : sizes) {
        for (bool researcher : {false, true}) {
            const std::string place = std::to_string(size.width()) + "x" + std::to_string(size.height()) +
                                      (researcher ? " with the researcher" : "");
            SCOPED_TRACE(place);
            window->resize(size);
            model->sheets().setResearcherOpen(researcher);
            model->status().setJobs({check});
            ASSERT_TRUE(settle());
            auto* header = window->findChild<AppHeader*>();
            ASSERT_TRUE(header && header->isVisible());
            ASSERT_EQ(header->statusText(), "Checking 14 keywords in 6 markets on the App Store");
            auto* name = header->findChild<ThemedLabel*>(QStringLiteral("appName"));
            ASSERT_TRUE(name);
            // As a person sees it, once the layouts have settled (the header's
            // rows turned takes a few rounds of layout).
            (void)QTest::qWaitFor(
                [&] {
                    return !name->shownLines().isEmpty() &&
                           name->shownLines()[0] == QString::fromStdString(app->name);
                },
                2000);
            ASSERT_FALSE(name->shownLines().isEmpty());
            EXPECT_EQ(name->shownLines()[0].toStdString(), app->name);
            const auto found = overlaps(header);
            EXPECT_TRUE(found.empty()) << testing::PrintToString(found);
            for (bool dark : {false, true}) {
                Vedor::setAppearanceOverride(dark);
                QApplication::processEvents();
                header->grab().save(QString::fromUtf8(TESSARINE_TEST_OUTPUT) + "/header-checking-" +
                                    QString::number(size.width()) + "x" + QString::number(size.height()) +
                                    (researcher ? "-researcher" : "") + (dark ? "-dark.png" : "-light.png"));
            }
            Vedor::setAppearanceOverride(std::nullopt);
        }
    }
    model->status().setJobs({});
    model->sheets().setResearcherOpen(false);
}

// The template editor on a screen of 1600 × 1000 at 150 % and at the
// window's least size, with the researcher shut and open: the header goes
// onto two rows and the columns below one another where the room is short,
// so no control of the header or the columns lies over another or outside
// the card and window that hold it, the title shows whole, and Save, the
// image button, the Name field and the tweak panel keep their widths and are
// reached by Tab and by a press at their centre. Pictures in light and dark
// go to the test output.
TEST_F(Keys, TheTemplateEditorFitsItsHeaderAndColumnsAtEverySize) {
    showWindow();
    ComposerScreen* screen = composer();
    ASSERT_TRUE(screen);
    // A new template with nothing written yet, then one with every tweak.
    for (bool written : {false, true}) {
        SCOPED_TRACE(written ? "a template written" : "a new template");
        screen->state().setPage(ComposerPage::library());
        ASSERT_TRUE(settle());
        screen->state().setPage(ComposerPage::wrenlow());
        ASSERT_TRUE(settle());
        auto* page = dynamic_cast<TemplateWrenlowPage*>(screen->page());
        ASSERT_TRUE(page);
        if (written) {
            stillbrook::TemplateLibrary library(model->wrenlow().dataDir());
            stillbrook::UserTemplate made = library.duplicate("bold");
            auto chat = TemplateWrenlowState::lines(made);
            page->state().restore(std::move(made), std::move(chat));
            ASSERT_TRUE(settle());
            ASSERT_TRUE(page->savePill()->isEnabled());
        }
        fitsAtEverySize(page, written ? "template-editor-written-" : "template-editor-new-");
    }
    model->sheets().setResearcherOpen(false);
}

void Keys::fitsAtEverySize(TemplateWrenlowPage* page, const QString& name) {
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

// The board's suggested line keeps "Keep all" whole inside the grid on a
// laptop's screen (1280 × 720) and at the window's least size with the
// researcher open: its hint gives way instead, and a press at the pill's
// centre reaches it.
TEST_F(Keys, TheSuggestedLineKeepsKeepAllWholeWithTheResearcherOpen) {
    for (const char* phrase : {"sleep sounds for focus", "white noise at night", "smart alarm clock"})
        core->keywords().addKeyword(keys.at("quoravel"), phrase, "all", "suggested", {}, std::nullopt);
    showWindow();
    model->setTab(MainTab::board);
    for (const QSize& size : {QSize(1280, 720), window->minimumSize()}) {
        SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
        window->resize(size);
        model->sheets().setResearcherOpen(true);
        ASSERT_TRUE(settle());
        QApplication::processEvents();
        auto* grid = window->findChild<BoardGrid*>();
        ASSERT_TRUE(grid && grid->isVisible());
        ASSERT_FALSE(grid->placement().rows().suggested.empty());
        // Scrolled until the whole line is in view.
        QScrollBar* bar = grid->verticalScrollBar();
        for (int at = 0; at <= bar->maximum(); at += 10) {
            bar->setValue(at);
            QApplication::processEvents();
            QWidget* shown = grid->suggestedHeaderWidget();
            if (shown && shown->isVisible() && shown->geometry().bottom() < grid->viewport()->height()) break;
        }
        auto* line = dynamic_cast<SuggestedHeader*>(grid->suggestedHeaderWidget());
        ASSERT_TRUE(line && line->isVisible());
        Pill* keep = line->keepAll();
        const QRect pill(keep->mapTo(grid->viewport(), QPoint()), keep->size());
        EXPECT_TRUE(grid->viewport()->rect().contains(pill))
            << pill.x() << "," << pill.y() << " " << pill.width() << "x" << pill.height() << " in "
            << grid->viewport()->width() << "x" << grid->viewport()->height();
        EXPECT_GE(keep->width(), keep->sizeHint().width());
        EXPECT_TRUE(reaches(keep));
        const auto found = overlaps(line);
        EXPECT_TRUE(found.empty()) << testing::PrintToString(found);
    }
    model->sheets().setResearcherOpen(false);
}

// On a laptop's screen (1280 × 720) and at the window's least size, each
// option card of Optimize's first step shows its name and subtitle whole:
// the limit counters stand on the captions' line, not in the fields' width.
TEST_F(Keys, EachOptionCardShowsItsNameAndSubtitleWholeOnALaptopScreen) {
    showWindow();
    model->setTab(MainTab::optimize);
    model->optimizeModel().setAuditStep(1);
    ASSERT_TRUE(settle());
    auto* view = window->findChild<OptimizeView*>();
    ASSERT_TRUE(view);
    for (const QSize& size : {QSize(1280, 720), window->minimumSize()}) {
        SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
        window->resize(size);
        ASSERT_TRUE(settle());
        QApplication::processEvents();
        std::vector<std::string> cut;
        int seen = 0;
        for (auto* card : view->findChildren<OptionCard*>()) {
            if (!card->isVisibleTo(window.get())) continue;
            for (auto* field : card->findChildren<VedorField*>()) {
                auto* edit = qobject_cast<QLineEdit*>(field->focusProxy());
                if (!edit || !field->isVisibleTo(window.get()) || edit->text().isEmpty()) continue;
                ++seen;
                const QMargins text = edit->textMargins();
                const int needs = QFontMetrics(edit->font()).horizontalAdvance(edit->text()) + 2 * 2 +
                                  text.left() + text.right();
                if (edit->width() < needs)
                    cut.push_back(edit->text().toStdString() + " (" + std::to_string(edit->width()) +
                                  " for " + std::to_string(needs) + ")");
                if (field->counter()) {
                    const QRect counter(field->counter()->mapTo(window.get(), QPoint()),
                                        field->counter()->size());
                    const QRect box(edit->mapTo(window.get(), QPoint()), edit->size());
                    if (counter.intersects(box))
                        cut.push_back(edit->text().toStdString() + " under its counter");
                }
            }
        }
        EXPECT_GT(seen, 0) << "the demo's options are shown";
        EXPECT_TRUE(cut.empty()) << testing::PrintToString(cut);
        const auto found = optimizePageFaults(view);
        EXPECT_TRUE(found.empty()) << testing::PrintToString(found);
        pictures(*window, QStringLiteral("optimize-options-%1").arg(size.width()));
    }
}
