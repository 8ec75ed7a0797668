// The window as a screen reader hears it: not Qt's own accessibility layer
// but what Qt's AT-SPI bridge exports over the accessibility bus, read by a
// second program through libatspi (tests/support/atspi), with its cache, and
// the events it hears as they come. Real key events go to the real window on
// a virtual display under a window manager (the ctest entries
// "ScreenReader.at.*"); elsewhere these tests are skipped.
//
// Heard: the choice each row of segments stands on, after the arrows too; the
// shown tab alone selected after Ctrl+1…6; every failure sentence, as an
// alert; the board's cursor cell below the first screenful; and over every
// screen and sheet, no two controls the keys reach read alike and Tab lands
// on a named control each time.
#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <algorithm>
#include <iostream>
#include <map>
#include <set>
#include <sstream>

#include "EverySheet.h"
#include "FaultLines.h"
#include "ScreenReaderClient.h"
#include "TempDir.h"
#include "quillmere/board/BoardGrid.h"
#include "quillmere/board/BoardState.h"
#include "quillmere/board/BoardView.h"
#include "quillmere/composer/ComposerPage.h"
#include "quillmere/composer/ComposerScreen.h"
#include "quillmere/composer/ComposerState.h"
#include "quillmere/model/AppModel.h"
#include "quillmere/model/SheetsModel.h"
#include "quillmere/model/StatusState.h"
#include "quillmere/theme/Fields.h"
#include "quillmere/theme/KeyFocus.h"
#include "quillmere/window/MainWindow.h"
#include "quillmere/window/ModalScrim.h"
#include "quillmere/window/Screens.h"
#include "stillbrook/db/RowStores.h"
#include "stillbrook/demo/DemoSeed.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/facade/keywords/KeywordWork.h"
#include "stillbrook/model/Clock.h"
#include "tessarine_build_paths.h"

using namespace quillmere;
using nlohmann::json;
using testsupport::ScreenReaderClient;

namespace {

using testsupport::lines;

std::string said(const json& node) {
    return ScreenReaderClient::role(node) + " \"" + ScreenReaderClient::name(node) + "\"";
}

bool showing(const json& node) {
    return ScreenReaderClient::has(node, "showing");
}

// The reader lives as long as the program: it joins the bus once.
ScreenReaderClient* reader() {
    static ScreenReaderClient* one =
        new ScreenReaderClient(QString::fromUtf8(SCREEN_READER), QCoreApplication::applicationPid());
    return one;
}

class ScreenReader : public ::testing::Test {
protected:
    void SetUp() override {
        if (qgetenv("TESSARINE_ACCESSIBILITY_BUS") != "1" || qgetenv("TESSARINE_TEST_DISPLAY") != "x11")
            GTEST_SKIP() << "needs the accessibility bus on a display (ctest: ScreenReader.at.*)";
        stillbrook::Clock::fixedNow = stillbrook::DemoSeed::now();
        core = std::make_shared<stillbrook::Wrenlow>((dir / "wrenlow.sqlite").string(), nullptr, nullptr,
                                                     nullptr, nullptr);
        keys = stillbrook::DemoSeed::seed(*core);
        model = std::make_unique<AppModel>(core, true, keys.at("quoravel"), std::nullopt);
        window = std::make_unique<MainWindow>(*model, "/opt/Tessarine/tessarine");
        window->resize(1280, 800);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        ASSERT_TRUE(QAccessible::isActive()) << "Qt's AT-SPI bridge is off";
        ASSERT_TRUE(reader()->error().empty()) << reader()->error();
        ASSERT_TRUE(settle());
        reader()->takeEvents();
    }
    void TearDown() override {
        if (model) {
            EXPECT_TRUE(settle());
        }
        window.reset();
        model.reset();
        stillbrook::Clock::fixedNow.reset();
    }
    bool settle() {
        const bool done = QTest::qWaitFor([&] { return !model->busy(); }, 20000);
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
        return done;
    }
    // The window's part of what the reader reads now (the application's
    // frame holding this window).
    json windowTree() {
        EXPECT_TRUE(reader()->sync());
        auto tree = reader()->tree();
        EXPECT_TRUE(tree.has_value());
        if (!tree) return json::object();
        // The main window is the active frame (Help and About are not open).
        for (const auto& frame : tree->value("children", json::array()))
            if (showing(frame) && ScreenReaderClient::has(frame, "active")) return frame;
        ADD_FAILURE() << "no active frame among the application's: " << tree->dump().substr(0, 2000);
        return json::object();
    }
    // Events heard once everything sent up to now is in.
    std::vector<json> heard() {
        EXPECT_TRUE(reader()->sync());
        return reader()->takeEvents();
    }
    // A key pressed and let go in the window. With a screen reader on, Qt's
    // bridge first offers each key to it and hands the key on to the window
    // only once the reader's side has answered: each half is awaited where
    // it lands, on the control that has the keys then.
    void key(int k, Qt::KeyboardModifiers mods = {}) {
        for (const bool press : {true, false}) {
            QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window.get();
            const std::string kind = target->metaObject()->className();
            KeySeen seen(target, press ? QEvent::KeyPress : QEvent::KeyRelease, k);
            if (press)
                QTest::keyPress(window->windowHandle(), Qt::Key(k), mods);
            else
                QTest::keyRelease(window->windowHandle(), Qt::Key(k), mods);
            // A control that goes meanwhile (a row rebuilt) gets no key.
            EXPECT_TRUE(QTest::qWaitFor([&] { return seen.landed || !seen.target_; }, 10000))
                << "a key never reached " << kind;
        }
        QApplication::processEvents();
    }
    // Where a key lands: on the control (an object's filter runs after the
    // application's, so after the bridge handed the key on), or, for a
    // shortcut's key (Ctrl+1), which the shortcut takes before the bridge
    // holds it and which never reaches the control, on the shortcut.
    struct KeySeen : QObject {
        struct Shortcuts : QObject {
            bool* landed;
            bool eventFilter(QObject*, QEvent* event) override {
                if (event->type() == QEvent::Shortcut) *landed = true;
                return false;
            }
        };
        KeySeen(QObject* target, QEvent::Type type, int key) : target_(target), type_(type), key_(key) {
            target_->installEventFilter(this);
            shortcuts_.landed = &landed;
            if (type_ == QEvent::KeyPress) qApp->installEventFilter(&shortcuts_);
        }
        ~KeySeen() override {
            if (target_) target_->removeEventFilter(this);
            qApp->removeEventFilter(&shortcuts_);
        }
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == type_ && static_cast<QKeyEvent*>(event)->key() == key_) landed = true;
            return false;
        }
        QPointer<QObject> target_;
        QEvent::Type type_;
        int key_;
        bool landed = false;
        Shortcuts shortcuts_;
    };
    static std::vector<const json*> named(const json& root, const std::string& role,
                                          const std::string& name) {
        return ScreenReaderClient::all(root, [&](const json& n) {
            return showing(n) && ScreenReaderClient::role(n) == role && ScreenReaderClient::name(n) == name;
        });
    }

    testsupport::TempDir dir;
    std::shared_ptr<stillbrook::Wrenlow> core;
    std::map<std::string, std::int64_t> keys;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<MainWindow> window;
};

// What the reader reads of every shown row of segments in the window against
// the row itself: a group named as the row, one radio button a choice by its
// title, the picked one alone checked and selected.
std::vector<std::string> choiceFaults(QWidget* scope, const json& tree, const std::string& place) {
    std::vector<std::string> faults;
    for (auto* row : scope->findChildren<Segments*>()) {
        if (!row->isVisible() || row->window() != scope->window()) continue;
        const QAccessibleInterface* face = QAccessible::queryAccessibleInterface(row);
        const std::string name = face ? face->text(QAccessible::Name).toStdString() : std::string();
        const auto found = ScreenReaderClient::all(tree, [&](const json& n) {
            return showing(n) && ScreenReaderClient::name(n) == name &&
                   !n.value("children", json::array()).empty() && ScreenReaderClient::role(n) != "label";
        });
        const auto nodes = ScreenReaderClient::all(
            tree, [&](const json& n) { return showing(n) && ScreenReaderClient::name(n) == name; });
        if (found.empty()) {
            faults.push_back(place + ": \"" + name + "\" is heard with no choices (" +
                             (nodes.empty() ? std::string("not heard at all") : said(*nodes.front())) + ")");
            continue;
        }
        const json& group = *found.front();
        const auto& children = group["children"];
        if (children.size() != row->items().size()) {
            faults.push_back(place + ": \"" + name + "\" has " + std::to_string(children.size()) +
                             " children for " + std::to_string(row->items().size()) + " choices");
            continue;
        }
        const int picked = row->indexOf(row->selection());
        for (std::size_t i = 0; i < children.size(); ++i) {
            const json& choice = children[i];
            const bool on = int(i) == picked;
            if (ScreenReaderClient::name(choice) != row->items()[i].second.toStdString() ||
                ScreenReaderClient::role(choice) != "radio button")
                faults.push_back(place + ": choice " + std::to_string(i) + " of \"" + name + "\" reads " +
                                 said(choice));
            if (ScreenReaderClient::has(choice, "checked") != on ||
                ScreenReaderClient::has(choice, "selected") != on)
                faults.push_back(place + ": \"" + ScreenReaderClient::name(choice) + "\" of \"" + name +
                                 "\" is heard " + (on ? "as not picked" : "as picked"));
        }
    }
    return faults;
}

// Controls the keys reach that read alike: the same role and name twice in
// one place.
std::vector<std::string> alikeFaults(const json& tree, const std::string& place) {
    std::map<std::string, int> seen;
    for (const json* node : ScreenReaderClient::all(tree, [](const json& n) {
             return showing(n) && ScreenReaderClient::has(n, "focusable") &&
                    ScreenReaderClient::has(n, "sensitive") && !ScreenReaderClient::name(n).empty() &&
                    ScreenReaderClient::role(n) != "radio button" &&
                    ScreenReaderClient::role(n) != "page tab" &&
                    ScreenReaderClient::role(n) != "table cell" &&
                    ScreenReaderClient::role(n) != "column header";
         }))
        ++seen[said(*node)];
    std::vector<std::string> faults;
    for (const auto& [what, count] : seen)
        if (count > 1)
            faults.push_back(place + ": " + what + " is heard on " + std::to_string(count) + " controls");
    return faults;
}

}  // namespace

TEST_F(ScreenReader, EachRowOfSegmentsSaysItsChoicesAndTheArrowsAreHeardPickingOne) {
    AppModel& m = *model;
    m.select(Selection::settings());
    ASSERT_TRUE(settle());
    json tree = windowTree();
    const auto faults = choiceFaults(window.get(), tree, "settings");
    EXPECT_TRUE(faults.empty()) << lines(faults);

    Segments* autoCheck = nullptr;
    for (auto* row : window->findChildren<Segments*>())
        if (row->isVisible() &&
            QAccessible::queryAccessibleInterface(row)->text(QAccessible::Name) == "Auto-check")
            autoCheck = row;
    ASSERT_TRUE(autoCheck);
    autoCheck->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(settle());
    // The keys on the row are on its picked choice.
    const QString before = autoCheck->items()[std::size_t(autoCheck->indexOf(autoCheck->selection()))].second;
    auto focusedOn = [](const std::vector<json>& events) {
        std::string last;
        for (const auto& e : events)
            if (e["event"] == "object:state-changed:focused" && e["detail1"] == 1) last = said(e);
        return last;
    };
    EXPECT_EQ(focusedOn(heard()), "radio button \"" + before.toStdString() + "\"");
    // An arrow picks the next choice: heard checked, the one left heard
    // unchecked, and the keys on the new one.
    const int at = autoCheck->indexOf(autoCheck->selection());
    const int toward = at + 1 < int(autoCheck->items().size()) ? Qt::Key_Right : Qt::Key_Left;
    key(toward);
    ASSERT_NE(autoCheck->indexOf(autoCheck->selection()), at)
        << "the arrow did not pick; the keys are on "
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");
    ASSERT_TRUE(settle());
    const QString after = autoCheck->items()[std::size_t(autoCheck->indexOf(autoCheck->selection()))].second;
    ASSERT_NE(before, after);
    const auto events = heard();
    std::set<std::string> checked, unchecked;
    for (const auto& e : events)
        if (e["event"] == "object:state-changed:checked")
            (e["detail1"] == 1 ? checked : unchecked).insert(ScreenReaderClient::name(e));
    EXPECT_TRUE(checked.count(after.toStdString())) << "the choice picked is not heard checked";
    EXPECT_TRUE(unchecked.count(before.toStdString())) << "the choice left is not heard unchecked";
    EXPECT_EQ(focusedOn(events), "radio button \"" + after.toStdString() + "\"");
    // And what the reader keeps of the row (its cache) is the new choice.
    tree = windowTree();
    const auto later = choiceFaults(window.get(), tree, "settings after an arrow");
    EXPECT_TRUE(later.empty()) << lines(later);
}

TEST_F(ScreenReader, AfterEachTabKeyOnlyTheShownTabIsHeardSelected) {
    AppModel& m = *model;
    m.select(Selection::app(keys.at("quoravel")));
    m.setTab(MainTab::board);
    ASSERT_TRUE(settle());
    auto* strip = window->findChild<TabStrip*>();
    ASSERT_TRUE(strip);
    std::map<std::string, MainTab> byTitle;
    for (MainTab tab : allTabs)
        byTitle[QAccessible::queryAccessibleInterface(strip->tabButton(tab))
                    ->text(QAccessible::Name)
                    .toStdString()] = tab;
    // Read once, so that the reader keeps every tab's state from now on.
    (void)windowTree();
    int number = 0;
    for (MainTab tab : allTabs) {
        ++number;
        key(Qt::Key_0 + number, Qt::ControlModifier);
        ASSERT_TRUE(settle());
        ASSERT_EQ(m.tab(), tab);
        const json tree = windowTree();
        std::vector<std::string> selected;
        for (const json* node : ScreenReaderClient::all(tree, [&](const json& n) {
                 return showing(n) && ScreenReaderClient::role(n) == "page tab" &&
                        byTitle.count(ScreenReaderClient::name(n));
             }))
            if (ScreenReaderClient::has(*node, "selected"))
                selected.push_back(ScreenReaderClient::name(*node));
        std::string shown;
        for (const auto& [title, each] : byTitle)
            if (each == tab) shown = title;
        EXPECT_EQ(selected, std::vector<std::string>{shown}) << "after Ctrl+" << number;
    }
}

TEST_F(ScreenReader, EveryFailureSentenceIsHeardAsAnAlertAsItShows) {
    AppModel& m = *model;
    const std::string first = "Tessarine could not reach the App Store. Check the connection and try again.";
    const std::string second =
        "The key could not be kept: no keyring is running. Start the desktop's keyring (GNOME Keyring or "
        "KWallet), then connect again; nothing was saved.";
    heard();
    auto alerts = [&] {
        std::vector<std::string> out;
        for (const auto& e : heard())
            if (e["event"] == "object:state-changed:showing" && e["detail1"] == 1 &&
                (ScreenReaderClient::role(e) == "alert" || ScreenReaderClient::role(e) == "notification"))
                out.push_back(ScreenReaderClient::name(e));
        return out;
    };
    m.flash(first);
    ASSERT_TRUE(settle());
    EXPECT_EQ(alerts(), std::vector<std::string>{first});
    // A new sentence while the first still shows is heard too.
    m.flash(second);
    ASSERT_TRUE(settle());
    EXPECT_EQ(alerts(), std::vector<std::string>{second});
    // And a failure raised by the window's own work: its sentence is heard.
    m.fail(std::make_exception_ptr(std::runtime_error("disk full")), std::string("Saving the keyword"));
    ASSERT_TRUE(settle());
    const auto failure = alerts();
    ASSERT_EQ(failure.size(), 1u);
    EXPECT_EQ(failure.front(), *m.toast());
}

TEST_F(ScreenReader, TheBoardsCursorIsHeardOnEveryCellTheArrowsReachAlsoBelowTheFirstScreenful) {
    AppModel& m = *model;
    m.select(Selection::app(keys.at("quoravel")));
    m.setTab(MainTab::board);
    ASSERT_TRUE(settle());
    auto* board = window->findChild<BoardView*>();
    ASSERT_TRUE(board && board->grid());
    board->grid()->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(settle());
    for (int i = 0; i < 3 && !board->state().cursor(); ++i) key(Qt::Key_Down);
    ASSERT_TRUE(board->state().cursor())
        << "the keys are on "
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");
    heard();
    const int rows = int(core->keywords().keywords(keys.at("quoravel"), false).size());
    ASSERT_GT(rows, 12) << "the demo app's keywords should fill more than a screenful";
    std::vector<std::string> faults;
    bool scrolled = false;
    for (int i = 0; i < rows - 2; ++i) {
        const auto before = board->state().cursor();
        key(Qt::Key_Down);
        const auto cursor = board->state().cursor();
        if (!cursor || cursor == before) break;
        scrolled = scrolled || board->grid()->verticalScrollBar()->value() > 0;
        std::string last;
        for (const auto& e : heard())
            if (e["event"] == "object:state-changed:focused" && e["detail1"] == 1)
                last = ScreenReaderClient::name(e);
        const QString value = QAccessible::queryAccessibleInterface(board->grid())->text(QAccessible::Value);
        if (last != value.toStdString())
            faults.push_back("Down " + std::to_string(i + 1) + ": heard \"" + last + "\" for \"" +
                             value.toStdString() + "\"");
    }
    EXPECT_TRUE(scrolled) << "the arrows never went past the first screenful";
    EXPECT_TRUE(faults.empty()) << lines(faults);
}

TEST_F(ScreenReader, EveryScreenAndSheetSaysItsChoicesAndTabLandsOnlyOnNamedControlsThatReadApart) {
    AppModel& m = *model;
    std::vector<std::string> faults;
    std::set<std::string> gone;
    int places = 0;
    auto sweep = [&](QWidget* scope, const std::string& place) {
        ASSERT_TRUE(settle());
        ++places;
        const json tree = windowTree();
        for (auto& line : choiceFaults(scope, tree, place)) faults.push_back(std::move(line));
        for (auto& line : alikeFaults(tree, place)) faults.push_back(std::move(line));
        // Tab through the place: every control the keys land on is named.
        QWidget* start = nullptr;
        for (QWidget* w : scope->findChildren<QWidget*>())
            if (!start && isTabStop(w) && w->window() == scope->window()) start = w;
        if (!start) return;
        start->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(settle());
        heard();
        // A control may go while the keys walk (a card rebuilt): it is
        // known by its place in the walk, never read after it went.
        std::vector<QPointer<QWidget>> visited;
        for (int i = 0; i < 60; ++i) {
            key(Qt::Key_Tab);
            QPointer<QWidget> now = QApplication::focusWidget();
            const std::string kind = now ? now->metaObject()->className() : "nothing";
            for (const auto& e : heard())
                if (e["event"] == "object:state-changed:focused" && e["detail1"] == 1 &&
                    ScreenReaderClient::role(e) == "invalid")
                    // Gone before the reader could ask (a row rebuilt while
                    // the keys were on it): told apart from a nameless one.
                    gone.insert(place + " (" + kind + ")");
                else if (e["event"] == "object:state-changed:focused" && e["detail1"] == 1 &&
                         ScreenReaderClient::name(e).empty())
                    faults.push_back(place + ": Tab lands on a nameless " + ScreenReaderClient::role(e) +
                                     " (" + kind + ")");
            if (!now || std::find(visited.begin(), visited.end(), now) != visited.end()) break;
            visited.push_back(now);
        }
    };
    const std::int64_t main = keys.at("quoravel");
    m.select(Selection::app(main));
    for (MainTab tab : allTabs) {
        m.setTab(tab);
        sweep(window.get(), "tab " + std::to_string(int(tab)));
    }
    m.setTab(MainTab::screenshots);
    ASSERT_TRUE(settle());
    if (auto* composer = window->findChild<ComposerScreen*>()) {
        const struct {
            const char* name;
            ComposerPage page;
        } pages[] = {{"preview", ComposerPage::preview()},         {"captions", ComposerPage::captions()},
                     {"library", ComposerPage::library()},         {"simulator", ComposerPage::simulator()},
                     {"template editor", ComposerPage::wrenlow()}, {"set", ComposerPage::set()}};
        for (const auto& page : pages) {
            composer->state().setPage(page.page);
            sweep(window.get(), std::string("composer ") + page.name);
        }
    }
    m.select(Selection::app(keys.at("brainstorm")));
    sweep(window.get(), "brainstorm");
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
    for (const auto& place : gone)
        std::cout << "the keys landed on a control that went at once: " << place << "\n";
    EXPECT_GT(places, 15);
    EXPECT_TRUE(faults.empty()) << faults.size() << " faults:\n" << lines(faults);
}

// A toast stays as long as its sentence takes to read: a short one 3.2 s,
// the longest failure sentences several times that.
TEST(Toast, StaysAsLongAsItsSentenceTakesToRead) {
    const struct {
        const char* text;
        int atLeast, atMost;
    } cases[] = {
        {"Copied.", 3200, 3200},
        {"Keyword added to Quoravel.", 3200, 3200},
        // 25 words, the keyring's sentence.
        {"The key could not be kept because no keyring is running on this desktop. Start GNOME Keyring or "
         "KWallet, "
         "then connect again.",
         7000, 12000},
        {"", 3200, 3200},
    };
    for (const auto& each : cases) {
        const int ms = StatusState::toastMillis(each.text);
        EXPECT_GE(ms, each.atLeast) << each.text;
        EXPECT_LE(ms, each.atMost) << each.text;
    }
    // However long, a toast does not stay for good.
    std::string endless;
    for (int i = 0; i < 2000; ++i) endless += "word ";
    EXPECT_LE(StatusState::toastMillis(endless), 20000);
}
