// The main window as it opens on the screen it meets, with the frame the
// window manager puts around it: the frame lies inside the screen's free
// area, the least size leaves room for the frame, the window keeps its own
// size where that fits and opens maximised where it does not, and the
// sidebar's last row shows without the window scrolling. The run under a window manager
// (under-a-window-manager.sh) holds this for real frames on screens of
// 1920 × 1080, 1600 × 1000 and 1280 × 720 at 100 % and 150 %; the run on the
// off-screen platform holds it for the frame the window assumes.
#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWindow>
#include <cmath>
#include <filesystem>

#include "FacadeStorage.h"
#include "TempDir.h"
#include "quillmere/model/AppModel.h"
#include "quillmere/model/Navigation.h"
#include "quillmere/model/OptimizeModel.h"
#include "quillmere/model/SheetsModel.h"
#include "quillmere/window/MainWindow.h"
#include "quillmere/window/SecondaryWindow.h"
#include "quillmere/window/Sidebar.h"
#include "stillbrook/db/RowStores.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/facade/audits/AuditRecords.h"
#include "stillbrook/facade/audits/AuditWork.h"

using namespace quillmere;

namespace {

bool underAWindowManager() {
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

std::string text(const QRect& r) {
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
           std::to_string(r.height());
}

}  // namespace

TEST(WindowFit, TheWindowWithItsFrameOpensInsideTheScreensFreeArea) {
    testsupport::TempDir dir;
    auto core = std::make_shared<stillbrook::Wrenlow>((dir / "wrenlow.sqlite").string(), nullptr, nullptr,
                                                      nullptr, nullptr);
    rowsOf(*core).apps.insertApp("Focus Timer: Deep Work Planner", std::nullopt, stillbrook::AppKind::mine,
                                 {"us", "gb", "de"}, "");
    {
        AppModel model(core, false, std::nullopt, std::nullopt);
        MainWindow window(model, "/opt/Tessarine/tessarine");
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // The manager frames the window and tells its frame; the window
        // fits itself to it.
        if (underAWindowManager()) {
            ASSERT_TRUE(
                QTest::qWaitFor([&] { return !window.windowHandle()->frameMargins().isNull(); }, 5000));
        }
        if (!window.windowHandle()->frameMargins().isNull()) {
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return window.frame() == window.windowHandle()->frameMargins(); }, 5000));
            // The manager places it anew.
            QTest::qWait(underAWindowManager() ? 1000 : 50);
        }
        QApplication::processEvents();
        QScreen* screen = window.screen();
        ASSERT_TRUE(screen);
        const QRect room = screen->availableGeometry();
        const QMargins frame = window.frame();
        const QRect framed = window.geometry().marginsAdded(frame);
        const std::string seen = "room " + text(room) + ", window " + text(window.geometry()) +
                                 ", with frame " + text(framed) + ", scale " +
                                 std::to_string(window.devicePixelRatioF());
        // A pixel's rounding at a scale that is not whole.
        const int slack = window.devicePixelRatioF() == std::floor(window.devicePixelRatioF()) ? 0 : 1;
        EXPECT_TRUE(room.adjusted(-slack, -slack, slack, slack).contains(framed)) << seen;
        // The least size, framed, fits the room: the window can be made to fit by hand too.
        const QSize least = window.minimumSize().grownBy(frame);
        EXPECT_LE(least.width(), room.width() + slack) << seen;
        EXPECT_LE(least.height(), room.height() + slack) << seen;
        // Its own size where that fits with the frame, else the whole room.
        const QSize own = MainWindow::preferredSize.grownBy(frame);
        const bool fits = own.width() <= room.width() && own.height() <= room.height();
        if (fits) {
            EXPECT_EQ(window.size(), MainWindow::preferredSize) << seen;
            EXPECT_FALSE(window.isMaximized()) << seen;
            // Centred.
            EXPECT_LE(std::abs((framed.left() - room.left()) - (room.right() - framed.right())), 1 + slack)
                << seen;
            EXPECT_LE(std::abs((framed.top() - room.top()) - (room.bottom() - framed.bottom())), 1 + slack)
                << seen;
        } else {
            // A busy manager takes its time over the request.
            EXPECT_TRUE(
                QTest::qWaitFor([&] { return bool(window.windowState() & Qt::WindowMaximized); }, 5000))
                << seen;
            if (underAWindowManager()) {
                // Maximised, it takes the room: less than a frame is left over.
                auto whole = [&] { return window.geometry().marginsAdded(window.frame()); };
                (void)QTest::qWaitFor(
                    [&] {
                        return whole().width() >= room.width() - 2 * slack - 2 &&
                               whole().height() >= room.height() - 2 * slack - 2;
                    },
                    5000);
                EXPECT_GE(whole().width(), room.width() - 2 * slack - 2) << seen;
                EXPECT_GE(whole().height(), room.height() - 2 * slack - 2) << seen;
            }
        }
        // The sidebar's last row, Settings, lies whole on the screen.
        QAbstractButton* settings = nullptr;
        for (auto* button : window.sidebar()->findChildren<QAbstractButton*>())
            if (button->isVisible() &&
                (button->text() == "Settings" || button->accessibleName() == "Settings"))
                settings = button;
        ASSERT_TRUE(settings) << seen;
        // On a screen lower than the content's usual least room, that room
        // comes down to what the screen leaves: the window does not scroll.
        auto* fit = qobject_cast<QScrollArea*>(window.centralWidget());
        ASSERT_TRUE(fit);
        EXPECT_GE(fit->viewport()->height(), window.contentLeast().height()) << seen;
        EXPECT_GE(fit->viewport()->width(), window.contentLeast().width()) << seen;
        EXPECT_FALSE(fit->verticalScrollBar()->isVisible()) << seen;
        EXPECT_FALSE(fit->horizontalScrollBar()->isVisible()) << seen;
        const QRect row(settings->mapToGlobal(QPoint(0, 0)), settings->size());
        const QRect view(fit->viewport()->mapToGlobal(QPoint(0, 0)), fit->viewport()->size());
        EXPECT_TRUE(view.contains(row)) << seen << ", Settings at " << text(row) << " in " << text(view);
        EXPECT_TRUE(room.adjusted(-slack, -slack, slack, slack).contains(row))
            << seen << ", Settings at " << text(row);
        // A picture of the whole screen, frame and all.
        if (underAWindowManager()) {
            std::filesystem::create_directories(TESSARINE_TEST_OUTPUT);
            const QString name = QStringLiteral("/window-fit-%1x%2-at-%3.png")
                                     .arg(qRound(screen->geometry().width() * window.devicePixelRatioF()))
                                     .arg(qRound(screen->geometry().height() * window.devicePixelRatioF()))
                                     .arg(window.devicePixelRatioF());
            screen->grabWindow(0).save(QString::fromUtf8(TESSARINE_TEST_OUTPUT) + name);
        }
        window.close();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model.busy(); }, 10000));
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return core.use_count() == 1; }, 20000));
}

// Help and About, asked for from a window that fills the screen, open inside
// the screen's free area with their frames: Help's own 780 × 760 is taller
// than a laptop's screen at 150 %, whose foot would be out of reach.
TEST(WindowFit, EverySecondaryWindowWithItsFrameFitsTheScreenItOpensOn) {
    testsupport::TempDir dir;
    auto core = std::make_shared<stillbrook::Wrenlow>((dir / "wrenlow.sqlite").string(), nullptr, nullptr,
                                                      nullptr, nullptr);
    {
        AppModel model(core, false, std::nullopt, std::nullopt);
        MainWindow window(model, "/opt/Tessarine/tessarine");
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QApplication::setActiveWindow(&window);
        QScreen* screen = window.screen();
        ASSERT_TRUE(screen);
        const QRect room = screen->availableGeometry();
        const int slack = window.devicePixelRatioF() == std::floor(window.devicePixelRatioF()) ? 0 : 1;
        for (const char* title : {"Tessarine Help", "About Tessarine"}) {
            SCOPED_TRACE(title);
            const auto before = QApplication::topLevelWidgets();
            window.action(QString::fromUtf8(title))->trigger();
            QWidget* shown = nullptr;
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    for (QWidget* top : QApplication::topLevelWidgets())
                        if (top != &window && top->isVisible() && top->isWindow() &&
                            !top->inherits("QMenu") && top->windowType() == Qt::Window)
                            shown = top;
                    return shown != nullptr;
                },
                5000));
            ASSERT_TRUE(QTest::qWaitForWindowExposed(shown));
            if (underAWindowManager()) {
                ASSERT_TRUE(
                    QTest::qWaitFor([&] { return !shown->windowHandle()->frameMargins().isNull(); }, 5000));
                // The manager places it and tells its frame; the window follows.
                QTest::qWait(2000);
            }
            const QMargins frame = shown->windowHandle()->frameMargins();
            const QRect framed = shown->geometry().marginsAdded(frame);
            const std::string seen =
                "room " + text(room) + ", window " + text(shown->geometry()) + ", with frame " + text(framed);
            EXPECT_TRUE(room.adjusted(-slack, -slack, slack, slack).contains(framed)) << seen;
            EXPECT_LE(shown->minimumSize().grownBy(frame).height(), room.height() + slack) << seen;
            shown->close();
            QApplication::processEvents();
        }
        window.close();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model.busy(); }, 10000));
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return core.use_count() == 1; }, 20000));
}

// The rule that places them: no larger than the room leaves with the frame,
// placed by the frame's box, centred where that fits and kept inside.
TEST(WindowFit, ASecondaryWindowIsMadeSmallerAndMovedToFitWithItsFrame) {
    const QMargins frame(4, 30, 4, 4);
    const QRect room(0, 0, 1280, 720);
    struct Case {
        QSize size;
        QPoint centre;
        QRect expected;
    };
    const Case cases[] = {
        // Fits as it is, centred.
        {{780, 500}, {640, 360}, {247, 94, 780, 500}},
        // Taller than the room: as high as the room leaves under the frame.
        {{780, 760}, {640, 360}, {247, 0, 780, 686}},
        // Centred on a point near the corner: moved in with its frame.
        {{780, 500}, {0, 0}, {0, 0, 780, 500}},
        {{780, 500}, {1280, 720}, {492, 186, 780, 500}},
        // Wider and taller than the room.
        {{3000, 3000}, {640, 360}, {0, 0, 1272, 686}},
    };
    for (const Case& c : cases) {
        const QRect box = fittedBox(c.size, frame, room, c.centre);
        EXPECT_EQ(box, c.expected) << text(box);
        EXPECT_TRUE(room.contains(QRect(box.topLeft(), box.size().grownBy(frame)))) << text(box);
    }
}

// On the screen it opens on, from a laptop's at 150 % up, the window as a
// whole never scrolls: on every tab and on Settings, with the researcher
// open and closed, its content fits the room below the menu bar, and what
// does not fit scrolls inside its own panel. Each state of the smallest
// room goes to a picture.
TEST(WindowFit, NoScreenMakesTheWholeWindowScroll) {
    testsupport::TempDir dir;
    auto core = std::make_shared<stillbrook::Wrenlow>((dir / "wrenlow.sqlite").string(), nullptr, nullptr,
                                                      nullptr, nullptr);
    const std::int64_t id = rowsOf(*core).apps.insertApp("Focus Timer: Deep Work Planner", std::nullopt,
                                                         stillbrook::AppKind::mine, {"us", "gb", "de"}, "");
    rowsOf(*core).apps.insertApp("Rival Clock", std::nullopt, stillbrook::AppKind::competitor, {"us"}, "");
    // A probe plan: step 3 of Optimize then shows its widest card whole,
    // with every button and the plan's words.
    core->audits().planProbe(id, {"en-US", "en-GB", "de-DE"});
    {
        AppModel model(core, false, id, std::nullopt);
        MainWindow window(model, "/opt/Tessarine/tessarine");
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        if (underAWindowManager()) {
            ASSERT_TRUE(
                QTest::qWaitFor([&] { return !window.windowHandle()->frameMargins().isNull(); }, 5000));
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return window.frame() == window.windowHandle()->frameMargins(); }, 5000));
            QTest::qWait(1000);
        }
        // The smallest room asked of it is a 1600 × 1000 screen's at 150 %;
        // below that (a 1280 × 720 screen at 150 %) the content may scroll.
        const QRect room = window.screen()->availableGeometry();
        if (room.width() < 1066 || room.height() < 666) {
            window.close();
            ASSERT_TRUE(QTest::qWaitFor([&] { return !model.busy(); }, 10000));
            GTEST_SKIP() << "a screen of " << text(room) << " in the window's units";
        }
        auto settle = [&] {
            EXPECT_TRUE(QTest::qWaitFor([&] { return !model.busy(); }, 10000));
            QApplication::processEvents();
            QTest::qWait(50);
        };
        settle();
        auto* fit = qobject_cast<QScrollArea*>(window.centralWidget());
        ASSERT_TRUE(fit);
        const std::string where = "window " + text(window.geometry()) + " at " +
                                  std::to_string(window.devicePixelRatioF()) + ", least content " +
                                  std::to_string(window.contentLeast().width()) + "x" +
                                  std::to_string(window.contentLeast().height());
        auto noScroll = [&](const std::string& state) {
            SCOPED_TRACE(state + ", " + where);
            const QSize view = fit->viewport()->size();
            const QSize held = fit->widget()->size();
            const std::string sizes = "view " + std::to_string(view.width()) + "x" +
                                      std::to_string(view.height()) + ", content " +
                                      std::to_string(held.width()) + "x" + std::to_string(held.height());
            EXPECT_FALSE(fit->verticalScrollBar()->isVisible()) << sizes;
            EXPECT_FALSE(fit->horizontalScrollBar()->isVisible()) << sizes;
            EXPECT_LE(held.height(), view.height()) << sizes;
            EXPECT_LE(held.width(), view.width()) << sizes;
            // What scrolls inside its own panel scrolls up and down only: a
            // page that cannot be narrowed to its view would lose its right
            // edge, as no sideways bar shows it.
            for (auto* inner : window.findChildren<QScrollArea*>()) {
                if (inner == fit || !inner->isVisible() || !inner->widget() || !inner->widgetResizable() ||
                    inner->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
                    continue;
                const int least = inner->widget()->minimumSizeHint().width();
                EXPECT_LE(least, inner->viewport()->width())
                    << inner->widget()->metaObject()->className() << " in "
                    << (inner->parentWidget() ? inner->parentWidget()->metaObject()->className() : "nothing");
            }
        };
        for (bool researcher : {false, true}) {
            model.sheets().setResearcherOpen(researcher);
            for (MainTab tab : allTabs) {
                model.select(Selection::app(id));
                model.setTab(tab);
                settle();
                const auto title = tabTitle(tab);
                noScroll(std::string(title) + (researcher ? " with the researcher" : ""));
                if (tab == MainTab::optimize) {
                    for (int step : {2, 3}) {
                        model.optimizeModel().setAuditStep(step);
                        settle();
                        noScroll(std::string(title) + " step " + std::to_string(step) +
                                 (researcher ? " with the researcher" : ""));
                        if (underAWindowManager() && researcher) {
                            std::filesystem::create_directories(TESSARINE_TEST_OUTPUT);
                            window.grab().save(QString::fromUtf8(TESSARINE_TEST_OUTPUT) +
                                               QStringLiteral("/window-fit-optimize-step%1-%2x%3-at-%4.png")
                                                   .arg(step)
                                                   .arg(window.width())
                                                   .arg(window.height())
                                                   .arg(window.devicePixelRatioF()));
                        }
                    }
                    model.optimizeModel().setAuditStep(1);
                }
                if (underAWindowManager() && researcher) {
                    std::filesystem::create_directories(TESSARINE_TEST_OUTPUT);
                    window.grab().save(QString::fromUtf8(TESSARINE_TEST_OUTPUT) +
                                       QStringLiteral("/window-fit-%1-%2x%3-at-%4.png")
                                           .arg(QString::fromUtf8(title.data(), int(title.size())).toLower())
                                           .arg(window.width())
                                           .arg(window.height())
                                           .arg(window.devicePixelRatioF()));
                }
            }
            model.select(Selection::settings());
            settle();
            noScroll(std::string("Settings") + (researcher ? " with the researcher" : ""));
        }
        window.close();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model.busy(); }, 10000));
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return core.use_count() == 1; }, 20000));
}
