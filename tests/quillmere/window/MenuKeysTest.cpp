// Context menus by the keyboard in the shown window over the demo data: the
// board's menu key acts on the cursor's row, not the one at the grid's
// middle; and the sweep: in every screen and sheet, every control whose
// right click opens a menu opens the same menu, at the same place, by the
// Menu key and by Shift+F10 once it has the keys.
#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <map>
#include <sstream>

#include "EverySheet.h"
#include "FaultLines.h"
#include "TempDir.h"
#include "quillmere/board/BoardGrid.h"
#include "quillmere/board/BoardGridKeys.h"
#include "quillmere/board/BoardGridPlacement.h"
#include "quillmere/composer/ComposerThumbs.h"
#include "quillmere/model/AppModel.h"
#include "quillmere/model/SheetsModel.h"
#include "quillmere/theme/KeyFocus.h"
#include "quillmere/window/MainWindow.h"
#include "quillmere/window/ModalScrim.h"
#include "quillmere/window/Sidebar.h"
#include "stillbrook/demo/DemoSeed.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/model/Clock.h"

using namespace quillmere;

namespace {

// A menu as it opened: its titles and where its corner stood, from the
// corner of the control it was opened for at that moment. The window itself
// may move meanwhile (a window manager places it; the off-screen platform
// moves it by its frame a moment after it is shown), which says nothing of
// where the menu opened.
struct Opened {
    QStringList titles;
    QPoint corner;
};

// Notes where each menu is shown, measured from a control as the menu is
// placed: a menu is placed and shown in one call, with no event between.
class MenuPlacement : public QObject {
public:
    MenuPlacement() { qApp->installEventFilter(this); }
    ~MenuPlacement() override { qApp->removeEventFilter(this); }
    MenuPlacement(const MenuPlacement&) = delete;
    MenuPlacement& operator=(const MenuPlacement&) = delete;
    // The control the next menus are measured from.
    void measureFrom(QWidget* control) { from_ = control; }
    // The control's corner now.
    QPoint origin() const { return from_ ? from_->mapToGlobal(QPoint()) : QPoint(); }
    // Where `menu` stood from the control when it was shown, if it was.
    std::optional<QPoint> cornerOf(const QMenu* menu) const {
        if (menu != shown_) return std::nullopt;
        return corner_;
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            if (auto* menu = qobject_cast<QMenu*>(object); menu && menu->isWindow()) {
                shown_ = menu;
                corner_ = menu->geometry().topLeft() - origin();
            }
        }
        return false;
    }

private:
    QPointer<QWidget> from_;
    QPointer<QMenu> shown_;
    QPoint corner_;
};

// Takes the menu that opens, whether it runs its own loop (exec) or not, and
// closes it without choosing anything.
class MenuTaker : public QObject {
public:
    MenuTaker() {
        timer_.setInterval(5);
        connect(&timer_, &QTimer::timeout, this, [this] { take(); });
        timer_.start();
    }
    // The control the next menus' corners are measured from.
    void measureFrom(QWidget* control) { placement_.measureFrom(control); }
    // The menu opened since the last call, if any.
    std::optional<Opened> opened() {
        take();
        auto out = std::move(taken_);
        taken_.reset();
        return out;
    }

private:
    void take() {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        Opened o;
        for (QAction* action : menu->actions())
            if (!action->isSeparator()) o.titles << action->text();
        // A menu shown before the control was named is measured as it stands.
        o.corner = placement_.cornerOf(menu).value_or(menu->geometry().topLeft() - placement_.origin());
        taken_ = o;
        menu->close();
    }
    MenuPlacement placement_;
    QTimer timer_;
    std::optional<Opened> taken_;
};

std::string keysHolder(QWidget* widget) {
    if (!widget) return "nothing";
    const QString name = widget->accessibleName().isEmpty() ? widget->objectName() : widget->accessibleName();
    return std::string(widget->metaObject()->className()) + " \"" + name.toStdString() + "\"";
}

class MenuKeys : public ::testing::Test {
protected:
    void SetUp() override {
        stillbrook::Clock::fixedNow = stillbrook::DemoSeed::now();
        core = std::make_shared<stillbrook::Wrenlow>((dir / "wrenlow.sqlite").string(), nullptr, nullptr,
                                                     nullptr, nullptr);
        keys = stillbrook::DemoSeed::seed(*core);
        keepConfirm = BoardGrid::confirmRemove;
        model = std::make_unique<AppModel>(core, true, keys.at("quoravel"), std::nullopt);
        window = std::make_unique<MainWindow>(*model, "/opt/Tessarine/tessarine");
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        ASSERT_TRUE(settle());
    }
    void TearDown() override {
        if (model) {
            EXPECT_TRUE(settle());
        }
        ComposerThumbs::shared().settle();
        window.reset();
        model.reset();
        BoardGrid::confirmRemove = keepConfirm;
        EXPECT_TRUE(QTest::qWaitFor([&] { return core.use_count() == 1; }, 20000));
        core.reset();
        stillbrook::Clock::fixedNow.reset();
    }
    bool settle() {
        const bool done = QTest::qWaitFor([&] { return !model->busy(); }, 20000);
        QApplication::processEvents();
        return done;
    }
    // A key as a person presses it: through the window, to the control
    // with the keys.
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(window->windowHandle(), Qt::Key(key), modifiers);
        QApplication::processEvents();
    }

    testsupport::TempDir dir;
    std::shared_ptr<stillbrook::Wrenlow> core;
    std::map<std::string, std::int64_t> keys;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<MainWindow> window;
    std::function<bool(QWidget*, const QString&)> keepConfirm;
};

}  // namespace

// With the cursor on a row near the top, the grid's middle shows another
// row: the menu key's "Remove keyword" asks about the cursor's keyword.
TEST_F(MenuKeys, TheBoardsMenuKeyActsOnTheCursorsRowNotTheRowAtTheGridsMiddle) {
    model->setTab(MainTab::board);
    ASSERT_TRUE(settle());
    auto* grid = window->findChild<BoardGrid*>();
    ASSERT_TRUE(grid && grid->isVisible());
    grid->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), grid) << keysHolder(QApplication::focusWidget());
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    const auto cursor = grid->keys().cursorCell();
    ASSERT_TRUE(cursor);
    const auto middle = grid->placement().hitAt(QPointF(grid->viewport()->rect().center()));
    ASSERT_TRUE(middle.row) << "the demo board fills the grid";
    ASSERT_NE(middle.row->keyword.id, cursor->keywordId) << "the middle row must differ from the cursor's";
    QString cursorLabel;
    for (const auto& row : model->shown().board()->rows)
        if (row.keyword.id == cursor->keywordId) cursorLabel = QString::fromStdString(row.keyword.label);
    ASSERT_FALSE(cursorLabel.isEmpty());

    for (const auto& [key, modifiers] : std::vector<std::pair<int, Qt::KeyboardModifiers>>{
             {Qt::Key_Menu, Qt::NoModifier}, {Qt::Key_F10, Qt::ShiftModifier}}) {
        SCOPED_TRACE(key == Qt::Key_Menu ? "Menu" : "Shift+F10");
        std::vector<QString> asked;
        BoardGrid::confirmRemove = [&](QWidget*, const QString& label) {
            asked.push_back(label);
            return false;
        };
        MenuPlacement placement;
        placement.measureFrom(grid);
        press(key, modifiers);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_TRUE(menu) << "no menu opened";
        // It opens at the cursor's cell, not at the grid's middle.
        const QRect cell = grid->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        const auto corner = placement.cornerOf(menu);
        ASSERT_TRUE(corner);
        EXPECT_TRUE(cell.contains(*corner)) << "opens at " << corner->x() << "," << corner->y();
        // Up from the top goes round to the last entry, "Remove keyword".
        QTest::keyClick(menu, Qt::Key_Up);
        ASSERT_TRUE(menu->activeAction());
        ASSERT_EQ(menu->activeAction()->text(), "Remove keyword");
        QTest::keyClick(menu, Qt::Key_Return);
        QApplication::processEvents();
        EXPECT_EQ(asked, std::vector<QString>{cursorLabel});
        EXPECT_EQ(QApplication::focusWidget(), grid) << keysHolder(QApplication::focusWidget());
    }
}

TEST_F(MenuKeys, EveryControlWithAMenuOpensItByTheMenuKeyAndShiftF10AtItsCurrentItem) {
    AppModel& m = *model;
    MenuTaker taker;
    std::vector<std::string> faults;
    std::map<std::string, int> withMenus;
    auto sweep = [&](QWidget* scope, const std::string& place) {
        ASSERT_TRUE(settle());
        auto collect = [&] {
            std::vector<QPointer<QWidget>> found;
            for (QWidget* w : scope->findChildren<QWidget*>())
                if (isTabStop(w) && w->window() == window.get()) found.emplace_back(w);
            return found;
        };
        auto stops = collect();
        for (std::size_t i = 0; i < stops.size(); ++i) {
            // What the last control did may have built the place again:
            // the walk goes on over the new controls from the same count.
            if (!stops[i]) {
                stops = collect();
                if (i >= stops.size()) break;
            }
            const QPointer<QWidget> w = stops[i];
            if (!w || !w->isVisible() || !w->isEnabled()) continue;
            // The right click where the control's current item stands, when
            // nothing covers the control there.
            const QRect item = w->inputMethodQuery(Qt::ImCursorRectangle).toRect();
            const QPoint at =
                item.isValid() && w->rect().intersects(item) ? item.center() : w->rect().center();
            const QPoint inWindow = w->mapTo(window.get(), at);
            QWidget* hit = window->childAt(inWindow);
            if (!(hit == w || (hit && w->isAncestorOf(hit)))) continue;
            taker.measureFrom(w);
            QTest::mousePress(window->windowHandle(), Qt::RightButton, {}, inWindow);
            QApplication::processEvents();
            const auto byMouse = taker.opened();
            QTest::mouseRelease(window->windowHandle(), Qt::RightButton, {}, inWindow);
            QApplication::processEvents();
            (void)taker.opened();
            if (!byMouse || !w) continue;
            ++withMenus[w->metaObject()->className()];
            if (window->sidebar() && window->sidebar()->isAncestorOf(w)) ++withMenus["in the sidebar"];
            for (const auto& [key, modifiers, what] :
                 std::vector<std::tuple<int, Qt::KeyboardModifiers, const char*>>{
                     {Qt::Key_Menu, Qt::NoModifier, "the Menu key"},
                     {Qt::Key_F10, Qt::ShiftModifier, "Shift+F10"}}) {
                if (!w) break;
                // A closed menu may leave no window active.
                QApplication::setActiveWindow(window.get());
                w->setFocus(Qt::OtherFocusReason);
                QApplication::processEvents();
                if (QApplication::focusWidget() != w) {
                    faults.push_back(place + ": " + keysHolder(w) + " does not take the keys");
                    break;
                }
                press(key, modifiers);
                const auto byKey = taker.opened();
                if (!byKey) {
                    faults.push_back(place + ": " + what + " opens nothing on " + keysHolder(w));
                } else if (byKey->titles != byMouse->titles) {
                    faults.push_back(place + ": " + what + " on " + keysHolder(w) + " opens \"" +
                                     byKey->titles.join(", ").toStdString() + "\", a right click \"" +
                                     byMouse->titles.join(", ").toStdString() + "\"");
                } else if ((byKey->corner - byMouse->corner).manhattanLength() > 4) {
                    faults.push_back(place + ": " + what + " on " + keysHolder(w) +
                                     " opens its menu away from the item");
                }
                (void)taker.opened();
            }
        }
    };
    const std::int64_t main = keys.at("quoravel");
    m.select(Selection::app(main));
    // The board's current item is its cursor cell: one is placed by the keys.
    m.setTab(MainTab::board);
    ASSERT_TRUE(settle());
    auto* grid = window->findChild<BoardGrid*>();
    ASSERT_TRUE(grid);
    grid->setFocus(Qt::MouseFocusReason);
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    ASSERT_TRUE(grid->keys().cursorCell());
    for (MainTab tab : allTabs) {
        m.setTab(tab);
        sweep(window.get(), "tab " + std::to_string(int(tab)));
    }
    m.select(Selection::settings());
    sweep(window.get(), "settings");
    m.select(Selection::app(main));
    m.setTab(MainTab::board);
    ASSERT_TRUE(settle());
    const auto app = m.currentApp();
    ASSERT_TRUE(app);
    for (const auto& sheet : windowtest::everySheet(m, *app)) {
        sheet.open();
        ASSERT_TRUE(settle());
        ModalScrim* top = nullptr;
        for (QObject* child : window->children())
            if (auto* scrim = qobject_cast<ModalScrim*>(child); scrim && scrim->isVisible()) top = scrim;
        ASSERT_TRUE(top) << sheet.name;
        sweep(top->content(), std::string("sheet ") + sheet.name);
        sheet.close();
        ASSERT_TRUE(settle());
    }
    // The sweep met the menus a person meets first: the board's and the
    // sidebar's.
    EXPECT_GT(withMenus["quillmere::BoardGrid"], 0);
    EXPECT_GT(withMenus["in the sidebar"], 0);
    EXPECT_TRUE(faults.empty()) << faults.size() << " faults:\n" << testsupport::lines(faults);
}

// ---- The keys in the sidebar after its list is built again ----

namespace {

// The app rows of the sidebar Tab stops at, in reading order, with the app
// each names.
std::vector<std::pair<QWidget*, QString>> sidebarAppRows(Sidebar& sidebar, const AppModel& model) {
    std::vector<std::pair<QWidget*, QString>> rows;
    for (QWidget* stop : readingStops(&sidebar))
        for (const auto& app : model.apps())
            if (stop->accessibleName() == QString::fromStdString(app.name))
                rows.emplace_back(stop, stop->accessibleName());
    return rows;
}

}  // namespace

TEST_F(MenuKeys, TheKeysStayOnTheSidebarRowAfterAPickACheckAndAStopTracking) {
    Sidebar& sidebar = *window->sidebar();
    auto focusedName = [] {
        QWidget* now = QApplication::focusWidget();
        return now ? now->accessibleName() : QString();
    };
    auto inSidebar = [&] {
        QWidget* now = QApplication::focusWidget();
        return now && now->isVisible() && sidebar.isAncestorOf(now);
    };
    auto tabToRow = [&](const QString& name) {
        for (int i = 0; i < 300; ++i) {
            if (inSidebar() && focusedName() == name) return true;
            press(Qt::Key_Tab);
        }
        return false;
    };
    auto rows = sidebarAppRows(sidebar, *model);
    ASSERT_GE(rows.size(), 3u);

    // Space picks another app: the list is built anew, the keys stay on its row.
    const QString picked = rows[1].second;
    ASSERT_TRUE(tabToRow(picked));
    press(Qt::Key_Space);
    ASSERT_TRUE(settle());
    QApplication::processEvents();
    EXPECT_EQ(model->currentApp() ? QString::fromStdString(model->currentApp()->name) : QString(), picked);
    EXPECT_TRUE(inSidebar()) << keysHolder(QApplication::focusWidget());
    EXPECT_EQ(focusedName(), picked);

    // A check's end reloads the lists and builds the rows again.
    model->reloadAll();
    ASSERT_TRUE(settle());
    QApplication::processEvents();
    EXPECT_TRUE(inSidebar()) << keysHolder(QApplication::focusWidget());
    EXPECT_EQ(focusedName(), picked);

    // Stop tracking by the keys: the row's menu, its last entry, the question
    // answered; the keys go to the entry now in the removed one's place.
    rows = sidebarAppRows(sidebar, *model);
    std::size_t at = 0;
    while (at < rows.size() && rows[at].second != picked) ++at;
    ASSERT_LT(at + 1, rows.size());
    const QString following = rows[at + 1].second;
    QTimer answer;
    answer.setInterval(10);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* ask = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!ask) return;
        for (QAbstractButton* button : ask->buttons())
            if (button->text() == "Stop Tracking") button->click();
        // The window manager gives the window back its activation as the
        // question closes; the off-screen platform does not.
        QTimer::singleShot(0, window.get(), [&] { QApplication::setActiveWindow(window.get()); });
    });
    answer.start();
    // The row's menu runs its own loop: driven by the keys from a timer.
    QString chosenEntry;
    QTimer drive;
    drive.setInterval(10);
    QObject::connect(&drive, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        drive.stop();
        QTest::keyClick(menu, Qt::Key_Up);
        chosenEntry = menu->activeAction() ? menu->activeAction()->text() : QString();
        if (chosenEntry == "Stop tracking") {
            QTest::keyClick(menu, Qt::Key_Return);
        } else {
            menu->close();
        }
    });
    drive.start();
    press(Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_EQ(chosenEntry, "Stop tracking") << keysHolder(QApplication::focusWidget());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return std::none_of(model->apps().begin(), model->apps().end(),
                                [&](const auto& app) { return QString::fromStdString(app.name) == picked; });
        },
        20000));
    ASSERT_TRUE(settle());
    answer.stop();
    QTest::qWait(20);
    EXPECT_TRUE(inSidebar()) << keysHolder(QApplication::focusWidget());
    EXPECT_EQ(focusedName(), following);
    // Tab goes on from there, not from the sidebar's top.
    press(Qt::Key_Tab);
    EXPECT_NE(focusedName(), "Add app");
}
