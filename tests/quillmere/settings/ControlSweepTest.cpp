// Every control of the Settings page, the welcome page and the sheets, found
// in the widget tree of the real window and pressed where it sits, as a
// person presses it: so that a control added later is swept too.
// - With another process holding the database's write lock, no press runs a
//   statement on the GUI thread (the checked build aborts on one, naming
//   it) and the window goes on: what a press stores waits on a worker.
// - Pressed by the keys, a control whose work rebuilds, hides or disables
//   its own row leaves the keys on its like (the control of the same kind
//   and spoken name) or on a named control of the same part, never on
//   another card's control, the window or nothing.
// Each sweep fails on a planted control that does what the sweep forbids.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QBoxLayout>
#include <QDialog>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ControlSweeps.h"
#include "EverySheet.h"
#include "FacadeStorage.h"
#include "OnScreen.h"
#include "SettingsFixture.h"
#include "TempDir.h"
#include "quillmere/model/SettingsModel.h"
#include "quillmere/services/AlertNotifier.h"
#include "quillmere/settings/SettingsCards.h"
#include "quillmere/settings/SettingsView.h"
#include "quillmere/theme/Fields.h"
#include "quillmere/theme/KeyFocus.h"
#include "quillmere/theme/Panels.h"
#include "quillmere/window/MainWindow.h"
#include "quillmere/window/ModalScrim.h"
#include "quillmere/window/Welcome.h"
#include "stillbrook/db/StorageThread.h"
#include "stillbrook/model/Clock.h"
#include "stillbrook/platform/UserDefaults.h"
#include "stillbrook/searchads/AppleAdsWeb.h"
#include "stillbrook/telemetry/Telemetry.h"

namespace {

using namespace settingstest;
using namespace quillmere;

using controlsweep::controlsOf;
using controlsweep::spoken;

class ControlSweep : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        // Whatever a press installs or remembers lands in the test's own folders.
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
            env.push_back(std::make_unique<testsupport::ScopedEnv>(name, home.path().c_str()));
        saved = SettingsModel::agentRunner();
        SettingsModel::agentRunner() = [](const std::vector<std::string>&) { return 0; };
        AlertNotifier::setArguments({"tessarine"});
        Telemetry::setDefaults(
            std::make_shared<stillbrook::platform::UserDefaults>((home.path() / "defaults.json").string()));
        // Signed in to Apple Ads, so that its card offers Sign out too.
        AppleAdsWebSession session;
        session.cookies = {AppleAdsWebCookie{"XSRF-TOKEN-CM", "tok0", "127.0.0.1", "/", std::nullopt, true},
                           AppleAdsWebCookie{"myacinfo", "m", "127.0.0.1", "/", std::nullopt, true}};
        session.savedAt = Clock::nowISO();
        secrets->set("appleads.web", session.encode());
        // A dialog or menu a press opens is closed as a person would close it,
        // from inside its own loop.
        closer.setInterval(50);
        QObject::connect(&closer, &QTimer::timeout, [this] {
            if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                ++dialogs;
                dialog->reject();
            }
        });
        closer.start();
    }
    void TearDown() override {
        closer.stop();
        if (!models.empty()) {
            EXPECT_TRUE(settle(*models.back()));
        }
        window.reset();
        SettingsModel::agentRunner() = saved;
        AlertNotifier::setArguments({});
        Telemetry::setDefaults(std::make_shared<stillbrook::platform::UserDefaults>());
        ModelTest::TearDown();
    }
    MainWindow& show(AppModel& m) {
        window = std::make_unique<MainWindow>(m, "/opt/Tessarine/tessarine");
        window->resize(1280, 860);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->activateWindow();
        QApplication::setActiveWindow(window.get());
        return *window;
    }
    ModalScrim* topScrim() const {
        ModalScrim* top = nullptr;
        for (QObject* child : window->children())
            if (auto* scrim = qobject_cast<ModalScrim*>(child); scrim && scrim->isVisible()) top = scrim;
        return top;
    }
    // The part presses go to while the place shows: the top sheet, else the screen.
    QWidget* scope() const { return topScrim() ? topScrim()->content() : window->screenArea(); }
    // Settings, the welcome page (no app chosen), then each sheet over the
    // app's board; `visit` runs while the place shows, `again` shows it anew.
    void eachPlace(AppModel& m,
                   const std::function<void(const std::string&, const std::function<void()>&)>& visit) {
        // The welcome page shows while no app is tracked.
        const std::function<void()> welcome = [&m] { m.select(Selection::none()); };
        welcome();
        ready(m);
        ASSERT_TRUE(window->screenArea()->findChild<WelcomeView*>());
        visit("welcome", welcome);
        app = addApp("Alpha Planner", "1234567890");
        m.reloadAll();
        ASSERT_TRUE(QTest::qWaitFor([&m] { return !m.apps().empty(); }, 10000));
        const std::function<void()> settings = [&m] { m.select(Selection::settings()); };
        settings();
        ready(m);
        visit("settings", settings);
        m.select(Selection::app(app));
        ready(m);
        auto shown = m.currentApp();
        ASSERT_TRUE(shown);
        for (const auto& sheet : windowtest::everySheet(m, *shown)) {
            const std::function<void()> open = [this, &m, sheet, shown] {
                if (!topScrim()) {
                    m.select(Selection::app(app));
                    sheet.open();
                }
            };
            open();
            ready(m);
            ASSERT_TRUE(topScrim()) << sheet.name;
            visit(std::string("sheet ") + sheet.name, open);
            sheet.close();
            ready(m);
        }
    }
    void ready(AppModel& m) {
        EXPECT_TRUE(settle(m));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }
    // Each control pressed with the write lock held by another process; then
    // the lock is let go, the work it queued ends, and the place shows again.
    int pressEachUnderTheLock(AppModel& m, const controlsweep::Controls& controls, bool inSheet,
                              const std::function<void()>& again, qint64& longestMs) {
        // Apart from the call: the allowance lives to the end of its expression.
        const std::filesystem::path database = dbOf(*allowed(core)).path();
        return controlsweep::pressEachUnderTheLock(
            window.get(), database, controls,
            [&] {
                ready(m);
                // A sheet a press opened over a screen is closed by its key.
                if (!inSheet && topScrim()) QTest::keyClick(window->windowHandle(), Qt::Key_Escape);
                again();
                ready(m);
            },
            longestMs);
    }

    // Each button of the part pressed by Space with the keys on it: the
    // lines of those that lost them.
    std::vector<std::string> keysLostBy(AppModel& m, const std::string& place,
                                        const controlsweep::Controls& controls,
                                        const std::function<void()>& again) {
        controlsweep::KeysPlace at;
        at.window = window.get();
        at.scope = [this] { return scope(); };
        // A sheet or a dialog (closed by the closer) a press opened.
        at.over = [this] {
            return std::vector<const void*>{topScrim(),
                                            reinterpret_cast<const void*>(std::intptr_t(dialogs))};
        };
        at.ready = [this, &m] { ready(m); };
        at.again = [&](const std::vector<const void*>& before) {
            if (!before.front() && topScrim()) QTest::keyClick(window->windowHandle(), Qt::Key_Escape);
            again();
            ready(m);
        };
        return controlsweep::keysLostBy(at, place, controls);
    }

    testsupport::TempDir home;
    std::vector<std::unique_ptr<testsupport::ScopedEnv>> env;
    std::function<int(const std::vector<std::string>&)> saved;
    std::int64_t app = 0;
    QTimer closer;
    int dialogs = 0;
    std::unique_ptr<MainWindow> window;
};

}  // namespace

TEST_F(ControlSweep, NoPressRunsStorageOnTheGuiThreadWhileAnotherProcessHoldsTheWriteLock) {
    auto& m = model();
    show(m);
    qint64 longest = 0;
    int pressed = 0;
    eachPlace(m, [&](const std::string& place, const std::function<void()>& again) {
        SCOPED_TRACE(place);
        const int here = pressEachUnderTheLock(
            m, [&] { return controlsOf(scope()); }, place.rfind("sheet", 0) == 0, again, longest);
        RecordProperty(place, here);
        pressed += here;
    });
    EXPECT_GT(pressed, 40);
    // The figure, for the record only.
    RecordProperty("longest_press_ms", static_cast<int>(longest));
}

// A control added to a Settings card that reads the database in its click:
// the checked build stops the sweep there, naming the statement.
TEST_F(ControlSweep, APlantedControlThatReadsOnTheGuiThreadStopsTheSweep) {
    if (!stillbrook::StorageThread::checked()) GTEST_SKIP() << "only the checked build checks the thread";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto& m = model();
    show(m);
    m.select(Selection::settings());
    ready(m);
    auto* view = qobject_cast<SettingsView*>(window->screenArea());
    ASSERT_TRUE(view);
    auto* panel = new QWidget(view);
    auto* planted =
        new Pill(QStringLiteral("Planted read"), std::nullopt, PillKind::quiet, std::nullopt, panel);
    QObject::connect(planted, &QAbstractButton::clicked, [this] { rowsOf(*core).settings.kv("app"); });
    planted->adjustSize();
    panel->resize(planted->size());
    panel->move(view->width() / 2, view->height() / 2);
    panel->show();
    panel->raise();
    ready(m);
    const std::function<void()> stay = [] {};
    EXPECT_DEATH(
        {
            qint64 longest = 0;
            pressEachUnderTheLock(
                m, [&] { return controlsOf(panel); }, false, stay, longest);
        },
        "Storage was called on the GUI thread");
}

TEST_F(ControlSweep, EachButtonWhoseWorkTakesDownItsRowLeavesTheKeysOnItsLike) {
    auto& m = model();
    show(m);
    std::vector<std::string> faults;
    eachPlace(m, [&](const std::string& place, const std::function<void()>& again) {
        const auto lost = keysLostBy(
            m, place, [&] { return controlsOf(scope()); }, again);
        faults.insert(faults.end(), lost.begin(), lost.end());
    });
    std::ostringstream list;
    for (const auto& line : faults) list << line << "\n";
    EXPECT_TRUE(faults.empty()) << list.str();
}

// A row added later to a Settings card whose button draws the row anew and
// hands the keys to nothing: they fall on to the next card, and the sweep
// says so.
TEST_F(ControlSweep, APlantedRowThatDropsTheKeysIsCaught) {
    auto& m = model();
    show(m);
    m.select(Selection::settings());
    ready(m);
    auto* view = qobject_cast<SettingsView*>(window->screenArea());
    ASSERT_TRUE(view);
    auto* checks = onscreen::childrenOf<ChecksCard>(*view).front();
    auto* column = qobject_cast<QBoxLayout*>(checks->layout());
    ASSERT_TRUE(column);
    auto* rows = new QWidget(checks);
    auto* rowsLayout = new QVBoxLayout(rows);
    rowsLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(rows);
    std::function<void()> draw;
    draw = [rows, rowsLayout, &draw] {
        while (auto* item = rowsLayout->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        auto* row = new QWidget(rows);
        auto* line = new QHBoxLayout(row);
        auto* redraw =
            new Pill(QStringLiteral("Planted redraw"), std::nullopt, PillKind::quiet, std::nullopt, row);
        QObject::connect(redraw, &QAbstractButton::clicked, rows, [&draw] { QTimer::singleShot(0, draw); });
        line->addWidget(redraw);
        rowsLayout->addWidget(row);
    };
    draw();
    // A control another card made later: the next in the keys' chain, where
    // Qt puts them when the planted row goes with them.
    auto* board = onscreen::childrenOf<BoardCard>(*view).front();
    auto* later = new Pill(QStringLiteral("Made later"), std::nullopt, PillKind::quiet, std::nullopt, board);
    qobject_cast<QBoxLayout*>(board->layout())->addWidget(later);
    later->show();
    ready(m);
    const std::function<void()> stay = [] {};
    ASSERT_EQ(controlsOf(rows).size(), 1u);
    const auto caught = keysLostBy(
        m, "settings", [&] { return controlsOf(rows); }, stay);
    ASSERT_FALSE(caught.empty()) << spoken(QApplication::focusWidget());
    EXPECT_NE(caught.front().find("Planted redraw"), std::string::npos) << caught.front();
}
