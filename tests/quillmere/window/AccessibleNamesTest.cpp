// What assistive technology reads of the drawn controls in the shown main
// window over the demo data: every segment row, switch, text field and
// sidebar app row has a name; a switch is a check box with its state and a
// segment row says which choice is picked, also after a click. And the
// sweep: every control Tab stops at, in every screen, sheet, panel and
// window of its own, light and dark, has a name of its own, the role of
// its kind and the state it shows, as a screen reader reads them.
#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <map>
#include <sstream>

#include "EverySheet.h"
#include "FacadeStorage.h"
#include "FaultLines.h"
#include "TempDir.h"
#include "quillmere/board/BoardGrid.h"
#include "quillmere/board/BoardView.h"
#include "quillmere/composer/ComposerExportSheet.h"
#include "quillmere/composer/ComposerPage.h"
#include "quillmere/composer/ComposerScreen.h"
#include "quillmere/composer/ComposerState.h"
#include "quillmere/model/AppModel.h"
#include "quillmere/model/SheetsModel.h"
#include "quillmere/theme/ControlsAccessible.h"
#include "quillmere/theme/Fields.h"
#include "quillmere/theme/KeyFocus.h"
#include "quillmere/theme/Panels.h"
#include "quillmere/theme/Vedor.h"
#include "quillmere/window/AboutWindow.h"
#include "quillmere/window/HelpWindow.h"
#include "quillmere/window/MainWindow.h"
#include "quillmere/window/ModalScrim.h"
#include "quillmere/window/Screens.h"
#include "quillmere/window/Sidebar.h"
#include "stillbrook/asc/PublishPlan.h"
#include "stillbrook/db/RowStores.h"
#include "stillbrook/demo/DemoSeed.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/facade/keywords/KeywordWork.h"
#include "stillbrook/markets/Markets.h"
#include "stillbrook/model/Clock.h"

using namespace quillmere;

namespace {

// A name that is no name of its own: no word at all, or for a text field a
// sample of what to type in it ("https://", "sk-ant-…").
bool placeholderLike(const QString& name, bool field) {
    static const QRegularExpression letters(QStringLiteral("\\p{L}{2,}"));
    static const QRegularExpression sample(QStringLiteral("^[a-z]+://|(\u2026|\\.\\.\\.)$"));
    return !name.contains(letters) || (field && name.contains(sample));
}

// What a screen reader would get wrong about the controls Tab stops at
// under `scope` (and `scope` itself): one line each, naming the place.
std::vector<std::string> accessibleFaults(QWidget* scope, const std::string& place) {
    std::vector<std::string> faults;
    std::vector<QWidget*> stops;
    if (isTabStop(scope)) stops.push_back(scope);
    for (QWidget* w : scope->findChildren<QWidget*>())
        if (isTabStop(w) && w->window() == scope->window()) stops.push_back(w);
    std::map<QString, int> bare;
    auto fault = [&](QWidget* w, const QString& name, const std::string& what) {
        QString where = w->objectName().isEmpty() ? w->toolTip() : w->objectName();
        for (QWidget* up = w->parentWidget(); where.isEmpty() && up && up != scope; up = up->parentWidget())
            if (!up->objectName().isEmpty()) where = QStringLiteral("in ") + up->objectName();
        faults.push_back(place + ": " + w->metaObject()->className() + " \"" + name.toStdString() + "\" " +
                         what + (where.isEmpty() ? std::string() : " (" + where.toStdString() + ")"));
    };
    for (QWidget* w : stops) {
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(w);
        if (!face) {
            fault(w, {}, "has no accessible interface");
            continue;
        }
        const QString name = face->text(QAccessible::Name).trimmed();
        const QAccessible::Role role = face->role();
        const QAccessible::State state = face->state();
        if (name.isEmpty()) {
            fault(w, name, "has no name");
        } else if (placeholderLike(name, qobject_cast<QLineEdit*>(w) || qobject_cast<QPlainTextEdit*>(w))) {
            fault(w, name, "is named by a placeholder");
        } else if (name.endsWith(QLatin1Char(':'))) {
            fault(w, name, "ends at a colon with nothing after it");
        } else if (!name.contains(QLatin1Char(' '))) {
            ++bare[name];
        }
        // A filler says nothing of what the stop is.
        if (role == QAccessible::Client || role == QAccessible::NoRole)
            fault(w, name, "is an unnamed filler, role " + std::to_string(int(role)));
        if (auto* button = qobject_cast<QAbstractButton*>(w); button && button->isCheckable()) {
            if (role == QAccessible::PageTab) {
                if (bool(state.selected) != button->isChecked())
                    fault(w, name, "is a tab whose selection is not said");
            } else if (!state.checkable || bool(state.checked) != button->isChecked() ||
                       (role != QAccessible::CheckBox && role != QAccessible::RadioButton &&
                        role != QAccessible::Button)) {
                fault(w, name, "is a toggle whose state is not said");
            }
        }
        // A kind the control declares is the role read.
        if (const QVariant kind = w->property("quillmere.accessibleKind"); kind.isValid()) {
            const QAccessible::Role declared[] = {QAccessible::PageTab,      QAccessible::List,
                                                  QAccessible::Pane,         QAccessible::Button,
                                                  QAccessible::AlertMessage, QAccessible::ListItem,
                                                  QAccessible::RadioButton,  QAccessible::CheckBox};
            static_assert(sizeof(declared) / sizeof(declared[0]) == std::size_t(AccessibleKind::toggle) + 1,
                          "every kind has the role it is read with");
            if (role != declared[kind.toInt()]) fault(w, name, "is read with another role than its kind");
        }
        if ((role == QAccessible::List || role == QAccessible::Table || role == QAccessible::Tree) &&
            face->text(QAccessible::Value).isEmpty())
            fault(w, name, "is a list that says no selected row");
    }
    for (QWidget* w : stops) {
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(w);
        const QString name = face ? face->text(QAccessible::Name).trimmed() : QString();
        if (bare.count(name) && bare[name] > 1) fault(w, name, "is a bare word shared by several controls");
    }
    return faults;
}

using testsupport::lines;

class AccessibleNames : public ::testing::Test {
protected:
    void SetUp() override {
        stillbrook::Clock::fixedNow = stillbrook::DemoSeed::now();
        core = std::make_shared<stillbrook::Wrenlow>((dir / "wrenlow.sqlite").string(), nullptr, nullptr,
                                                     nullptr, nullptr);
        keys = stillbrook::DemoSeed::seed(*core);
        model = std::make_unique<AppModel>(core, true, keys.at("quoravel"), std::nullopt);
        window = std::make_unique<MainWindow>(*model, "/opt/Tessarine/tessarine");
        window->resize(1440, 900);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(settle());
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
    static QAccessibleInterface* face(QWidget* widget) {
        return QAccessible::queryAccessibleInterface(widget);
    }
    static QString name(QWidget* widget) {
        auto* f = face(widget);
        return f ? f->text(QAccessible::Name) : QString();
    }
    // Every shown control of the kinds that had no name, with what it reads.
    void walk(const std::string& place) {
        ASSERT_TRUE(settle());
        for (QWidget* w : window->findChildren<QWidget*>()) {
            if (!w->isVisible()) continue;
            const bool field = (qobject_cast<QLineEdit*>(w) || qobject_cast<QPlainTextEdit*>(w)) &&
                               qobject_cast<VedorField*>(w->parentWidget());
            if (auto* s = qobject_cast<VedorSwitch*>(w)) {
                ++switches;
                ASSERT_TRUE(face(s));
                EXPECT_EQ(face(s)->role(), QAccessible::CheckBox) << place;
                EXPECT_TRUE(face(s)->state().checkable) << place;
                EXPECT_EQ(bool(face(s)->state().checked), s->isOn()) << place;
                EXPECT_FALSE(name(s).isEmpty()) << place << ": a switch without a name";
            } else if (auto* seg = qobject_cast<Segments*>(w)) {
                ++segments;
                EXPECT_FALSE(name(seg).isEmpty()) << place << ": segments without a name";
                const int at = seg->indexOf(seg->selection());
                if (at >= 0) {
                    EXPECT_EQ(face(seg)->text(QAccessible::Value), seg->items()[std::size_t(at)].second)
                        << place;
                }
            } else if (field) {
                ++fields;
                EXPECT_FALSE(name(w).isEmpty()) << place << ": a text field without a name";
            }
        }
    }

    testsupport::TempDir dir;
    std::shared_ptr<stillbrook::Wrenlow> core;
    std::map<std::string, std::int64_t> keys;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<MainWindow> window;
    int switches = 0, segments = 0, fields = 0;
};

}  // namespace

TEST_F(AccessibleNames, DrawnControlsSayWhatTheyAreAndHowTheyStand) {
    AppModel& m = *model;
    m.select(Selection::app(keys.at("quoravel")));
    for (MainTab tab : allTabs) {
        m.setTab(tab);
        walk("tab " + std::to_string(int(tab)));
    }
    m.select(Selection::settings());
    walk("settings");
    EXPECT_GT(switches, 0);
    EXPECT_GT(segments, 0);
    EXPECT_GT(fields, 0);

    // Sidebar app rows read the app's whole name.
    auto* sidebar = window->findChild<Sidebar*>();
    ASSERT_TRUE(sidebar);
    ASSERT_FALSE(sidebar->shownRows().empty());
    int rows = 0;
    for (const auto& app : rowsOf(*core).apps.apps(std::nullopt))
        for (auto* button : sidebar->findChildren<QAbstractButton*>())
            if (button->isVisible() && button->toolTip() == QString::fromStdString(app.name)) {
                ++rows;
                EXPECT_EQ(name(button), QString::fromStdString(app.name));
            }
    EXPECT_GE(rows, int(sidebar->shownRows().size()));

    // In Settings a click on a segment changes what the row reads, and the
    // row is named by its label.
    Segments* autoCheck = nullptr;
    for (auto* seg : window->findChildren<Segments*>())
        if (seg->isVisible() && name(seg) == QStringLiteral("Auto-check")) autoCheck = seg;
    ASSERT_TRUE(autoCheck);
    const int daily = autoCheck->indexOf(QStringLiteral("daily"));
    ASSERT_GE(daily, 0);
    QTest::mouseClick(autoCheck, Qt::LeftButton, {}, autoCheck->itemRect(daily).center().toPoint());
    ASSERT_TRUE(settle());
    EXPECT_EQ(face(autoCheck)->text(QAccessible::Value), QStringLiteral("Daily"));
}

TEST(AccessibleSweep, CatchesAnUnnamedButtonAPlaceholderARepeatedVerbAFillerAndAnUnsaidToggle) {
    QWidget top;
    top.resize(600, 400);
    auto* row = new QHBoxLayout(&top);
    auto* named = new QPushButton(QStringLiteral("Save the change"), &top);
    row->addWidget(named);
    std::vector<std::string> found;
    top.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&top));
    EXPECT_TRUE(accessibleFaults(&top, "fixture").empty())
        << testsupport::lines(accessibleFaults(&top, "fixture"));
    // Each planted control is caught alone, saying what is wrong with it.
    const struct {
        const char* plant;
        std::function<void()> add;
        const char* said;
    } cases[] = {
        {"an icon-only button", [&] { row->addWidget(new QPushButton(&top)); }, "has no name"},
        {"a field named by its sample",
         [&] {
             auto* field = new QLineEdit(&top);
             field->setAccessibleName(QStringLiteral("https://"));
             row->addWidget(field);
         },
         "is named by a placeholder"},
        {"a bare verb on every row",
         [&] {
             for (int i = 0; i < 2; ++i) row->addWidget(new QPushButton(QStringLiteral("Track"), &top));
         },
         "is a bare word shared by several controls"},
        {"a panel that takes the keys",
         [&] {
             auto* panel = new QWidget(&top);
             panel->setFocusPolicy(Qt::StrongFocus);
             panel->setMinimumSize(20, 20);
             panel->setAccessibleName(QStringLiteral("Some panel"));
             row->addWidget(panel);
         },
         "is an unnamed filler"},
        {"a name whose value is missing",
         [&] {
             auto* tile = new QPushButton(&top);
             tile->setAccessibleName(QStringLiteral("Shot 1, shown in search:"));
             row->addWidget(tile);
         },
         "ends at a colon with nothing after it"},
        {"a toggle announced as something else",
         [&] {
             auto* toggle = new QPushButton(QStringLiteral("Weekly digest"), &top);
             toggle->setCheckable(true);
             toggle->setChecked(true);
             setAccessibleKind(toggle, AccessibleKind::list);
             row->addWidget(toggle);
         },
         "is a toggle whose state is not said"},
        {"a list that says no row",
         [&] {
             auto* list = new QWidget(&top);
             list->setFocusPolicy(Qt::StrongFocus);
             list->setMinimumSize(20, 20);
             list->setAccessibleName(QStringLiteral("Ranked above you"));
             setAccessibleKind(list, AccessibleKind::list);
             row->addWidget(list);
         },
         "is a list that says no selected row"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.plant);
        // Everything but the named button comes and goes with each case.
        for (QWidget* w : top.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (w != named) delete w;
        each.add();
        QApplication::processEvents();
        const auto faults = accessibleFaults(&top, "fixture");
        ASSERT_FALSE(faults.empty());
        EXPECT_NE(testsupport::lines(faults).find(each.said), std::string::npos)
            << testsupport::lines(faults);
    }
}

TEST_F(AccessibleNames, EveryControlTabStopsAtInEveryPlaceHasANameRoleAndStateOfItsOwn) {
    AppModel& m = *model;
    std::vector<std::string> faults;
    int swept = 0;
    auto sweep = [&](QWidget* scope, const std::string& place) {
        ASSERT_TRUE(settle());
        for (QWidget* w : scope->findChildren<QWidget*>())
            if (isTabStop(w)) ++swept;
        for (auto& line : accessibleFaults(scope, place)) faults.push_back(std::move(line));
    };
    // What a screen reader reads first as a sheet or window opens: the
    // control with the keys, named and of its kind.
    auto opensOnto = [&](QWidget* focused, const std::string& place) {
        if (!focused) {
            faults.push_back(place + ": opens with the keys on nothing");
            return;
        }
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(focused);
        const QAccessible::Role role = face ? face->role() : QAccessible::NoRole;
        if (!face || face->text(QAccessible::Name).trimmed().isEmpty() || role == QAccessible::Client)
            faults.push_back(place + ": opens onto an unnamed " + focused->metaObject()->className());
    };
    auto topScrim = [&]() -> ModalScrim* {
        ModalScrim* top = nullptr;
        for (QObject* child : window->children())
            if (auto* scrim = qobject_cast<ModalScrim*>(child); scrim && scrim->isVisible()) top = scrim;
        return top;
    };
    const std::int64_t main = keys.at("quoravel");
    const auto rivals = rowsOf(*core).apps.apps(stillbrook::AppKind::competitor);
    ASSERT_FALSE(rivals.empty());
    const auto words = core->keywords().keywords(main, false);
    ASSERT_FALSE(words.empty());
    for (bool dark : {false, true}) {
        Vedor::setAppearanceOverride(dark);
        const std::string look = dark ? "dark " : "light ";
        for (std::int64_t app : {main, rivals.front().id}) {
            m.select(Selection::app(app));
            for (MainTab tab : allTabs) {
                m.setTab(tab);
                sweep(window.get(), look + "app " + std::to_string(app) + " tab " + std::to_string(int(tab)));
            }
        }
        // The inspector, over the board and over the map.
        m.select(Selection::app(main));
        for (MainTab tab : {MainTab::board, MainTab::map}) {
            m.setTab(tab);
            m.shown().setSelectedCell(CellRef{words.front().id, "us"});
            sweep(window.get(), look + "inspector on tab " + std::to_string(int(tab)));
            m.shown().setSelectedCell(std::nullopt);
        }
        // The researcher beside the screen, each page of the composer and
        // its export sheet.
        m.sheets().setResearcherOpen(true);
        sweep(window.get(), look + "researcher");
        m.sheets().setResearcherOpen(false);
        m.setTab(MainTab::screenshots);
        ASSERT_TRUE(settle());
        auto* composer = window->findChild<ComposerScreen*>();
        ASSERT_TRUE(composer);
        const struct {
            const char* name;
            ComposerPage page;
        } pages[] = {{"preview", ComposerPage::preview()},         {"captions", ComposerPage::captions()},
                     {"library", ComposerPage::library()},         {"simulator", ComposerPage::simulator()},
                     {"template editor", ComposerPage::wrenlow()}, {"set", ComposerPage::set()}};
        for (const auto& page : pages) {
            composer->state().setPage(page.page);
            ASSERT_TRUE(settle());
            sweep(window.get(), look + "composer " + page.name);
        }
        composer->state().exports().setExportOpen(true);
        ASSERT_TRUE(settle());
        ASSERT_TRUE(composer->exportSheet());
        sweep(composer->overlay(), look + "composer export sheet");
        composer->state().exports().setExportOpen(false);
        ASSERT_TRUE(settle());
        m.select(Selection::app(keys.at("brainstorm")));
        sweep(window.get(), look + "brainstorm");
        m.select(Selection::settings());
        sweep(window.get(), look + "settings");
        m.select(Selection::none());
        sweep(window.get(), look + "no app");

        m.select(Selection::app(main));
        m.setTab(MainTab::board);
        const auto app = m.currentApp();
        ASSERT_TRUE(app);
        const auto sheets = windowtest::everySheet(m, *app);
        for (const auto& sheet : sheets) {
            sheet.open();
            ASSERT_TRUE(settle());
            ModalScrim* scrim = topScrim();
            ASSERT_TRUE(scrim) << sheet.name;
            sweep(scrim->content(), look + "sheet " + sheet.name);
            opensOnto(QApplication::focusWidget(), look + "sheet " + sheet.name);
            sheet.close();
            ASSERT_TRUE(settle());
        }
        // Help and About, windows of their own.
        for (const char* item : {"Tessarine Help", "About Tessarine"}) {
            window->action(item)->trigger();
            QWidget* shown = nullptr;
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top->isVisible() && (qobject_cast<HelpView*>(top) || qobject_cast<AboutView*>(top)))
                    shown = top;
            ASSERT_TRUE(shown) << item;
            ASSERT_TRUE(QTest::qWaitForWindowExposed(shown));
            sweep(shown, look + item);
            QApplication::setActiveWindow(shown);
            QApplication::processEvents();
            opensOnto(shown->focusWidget(), look + item);
            shown->close();
            QApplication::setActiveWindow(window.get());
        }
        Vedor::setAppearanceOverride(std::nullopt);
    }
    EXPECT_GT(swept, 400);
    EXPECT_TRUE(faults.empty()) << faults.size() << " faults:\n" << testsupport::lines(faults);
}

TEST_F(AccessibleNames, TabsArePageTabsThatSayWhichIsShownAndTheBoardSaysItsCursorCell) {
    AppModel& m = *model;
    m.select(Selection::app(keys.at("quoravel")));
    m.setTab(MainTab::board);
    ASSERT_TRUE(settle());
    auto* strip = window->findChild<TabStrip*>();
    ASSERT_TRUE(strip);
    auto selectedTabs = [&] {
        std::vector<MainTab> on;
        for (MainTab tab : allTabs) {
            QAccessibleInterface* f = face(strip->tabButton(tab));
            EXPECT_EQ(f->role(), QAccessible::PageTab);
            EXPECT_FALSE(f->state().checkable);
            EXPECT_FALSE(f->text(QAccessible::Name).isEmpty());
            if (f->state().selected) on.push_back(tab);
        }
        return on;
    };
    EXPECT_EQ(selectedTabs(), std::vector<MainTab>{MainTab::board});
    QTest::keyClick(window->windowHandle(), Qt::Key_2, Qt::ControlModifier);
    ASSERT_TRUE(settle());
    EXPECT_EQ(selectedTabs(), std::vector<MainTab>{MainTab::map});

    // The arrows on the board: the grid reads as its selected cell the one
    // they stand on, by that cell's own name.
    QTest::keyClick(window->windowHandle(), Qt::Key_1, Qt::ControlModifier);
    ASSERT_TRUE(settle());
    auto* board = window->findChild<BoardView*>();
    ASSERT_TRUE(board && board->grid());
    board->grid()->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(face(board->grid())->text(QAccessible::Value), QStringLiteral("No cell selected"));
    for (int i = 0; i < 3 && !board->state().cursor(); ++i)
        QTest::keyClick(window->windowHandle(), Qt::Key_Down);
    ASSERT_TRUE(board->state().cursor());
    std::vector<QString> read;
    for (Qt::Key key : {Qt::Key_Down, Qt::Key_Right}) {
        QTest::keyClick(window->windowHandle(), key);
        const auto cursor = board->state().cursor();
        ASSERT_TRUE(cursor);
        read.push_back(face(board->grid())->text(QAccessible::Value));
        // The same words as the cell's own interface, a child of the grid.
        const auto cells = board->grid()->placement().visibleCells();
        const auto at = std::find(cells.begin(), cells.end(), *cursor);
        ASSERT_NE(at, cells.end());
        QAccessibleInterface* cell =
            face(board->grid())
                ->child(int(board->grid()->placement().markets().size()) + int(at - cells.begin()));
        ASSERT_TRUE(cell);
        EXPECT_EQ(read.back(), cell->text(QAccessible::Name));
    }
    EXPECT_NE(read[0], read[1]);
}

// A default-market tile only adds; the chip above removes. So each tile is
// a button saying what a press does ("Add Japan") or that it is chosen
// ("Japan, chosen"), never a check box that Space is expected to clear; a
// chosen market's chip is a Tab stop named for what it does.
TEST_F(AccessibleNames, EachDefaultMarketTileSaysWhatItDoesAndTheChipAboveRemoves) {
    AppModel& m = *model;
    m.select(Selection::settings());
    ASSERT_TRUE(settle());
    auto chosen = [&](const std::string& code) {
        const auto& markets = m.settings().defaultMarkets;
        return std::find(markets.begin(), markets.end(), code) != markets.end();
    };
    // The tiles, by the market each is named after.
    auto tiles = [&] {
        std::map<std::string, QAbstractButton*> found;
        for (const auto& front : stillbrook::Markets::all())
            for (auto* button : window->findChildren<QAbstractButton*>()) {
                const QString named = name(button), market = QString::fromStdString(front.name);
                if (button->isVisible() && (named == QStringLiteral("Add ") + market ||
                                            named == market + QStringLiteral(", chosen")))
                    found[front.code] = button;
            }
        return found;
    };
    auto shown = tiles();
    ASSERT_EQ(shown.size(), stillbrook::Markets::all().size());
    std::string fresh, already;
    for (const auto& [code, tile] : shown) {
        const QString market = QString::fromStdString(stillbrook::Markets::get(code)->name);
        EXPECT_EQ(face(tile)->role(), QAccessible::Button) << code;
        EXPECT_FALSE(face(tile)->state().checkable) << code;
        EXPECT_EQ(name(tile),
                  chosen(code) ? market + QStringLiteral(", chosen") : QStringLiteral("Add ") + market)
            << code;
        if (!chosen(code) && fresh.empty()) fresh = code;
        if (chosen(code) && already.empty()) already = code;
    }
    ASSERT_FALSE(fresh.empty());
    ASSERT_FALSE(already.empty());

    // Space on a tile not chosen adds its market; the tile then says so.
    shown.at(fresh)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(window->windowHandle(), Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return chosen(fresh); }, 5000));
    ASSERT_TRUE(settle());
    QApplication::processEvents();
    auto after = tiles();
    ASSERT_TRUE(after.count(fresh));
    EXPECT_EQ(name(after.at(fresh)),
              QString::fromStdString(stillbrook::Markets::get(fresh)->name) + ", chosen");

    // The chip of a chosen market is reached by Shift+Tab from the grid and
    // named for what it does; Space on it removes the market.
    const QString chipName = QStringLiteral("Remove ") + QString::fromStdString(already).toUpper();
    after.at(fresh)->setFocus(Qt::TabFocusReason);
    for (int i = 0; i < 80 && name(QApplication::focusWidget()) != chipName; ++i)
        QTest::keyClick(window->windowHandle(), Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_EQ(name(QApplication::focusWidget()), chipName);
    QTest::keyClick(window->windowHandle(), Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !chosen(already); }, 5000));
    ASSERT_TRUE(settle());
    QApplication::processEvents();
    after = tiles();
    ASSERT_TRUE(after.count(already));
    EXPECT_EQ(name(after.at(already)),
              QStringLiteral("Add ") + QString::fromStdString(stillbrook::Markets::get(already)->name));
}
