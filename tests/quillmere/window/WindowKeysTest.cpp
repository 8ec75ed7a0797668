// The keys across the whole window: where they settle after each action,
// what an open sheet lets through, Help and About, the fields' rings, the
// header while a check runs, and what a font change or the least size does
// to every screen.
#include "FaultLines.h"
#include "ReachFixture.h"
#include "quillmere/theme/FocusFence.h"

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

// A sheet over the window (fenced) while a dialog opened from it is the
// active window: its button is swapped for the next step's, and what the
// window would give the keys back to lies behind the sheet. As the window
// comes back, the keys go straight to the sheet's own control, never first
// to the header's "Stop" behind it: not after a move by class and name
// made meanwhile, not after the window's own return to its first control
// once the one it held is gone, and not by the keeper of the screen.
TEST(FocusAfterAction, BackFromADialogTheKeysNeverLandBehindTheOpenSheet) {
    const struct {
        const char* what;
        // What happens behind the sheet while the dialog is active.
        std::function<void(QWidget* headerStop)> meanwhile;
    } cases[] = {
        // A handover that matches the control gone by kind and name.
        {"moved by kind and name", [](QWidget* headerStop) { headerStop->setFocus(Qt::OtherFocusReason); }},
        // Nothing moves: the window's control is gone, and it would give
        // the keys to its first one.
        {"the window's own return", [](QWidget*) {}},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        QWidget top;
        top.resize(600, 400);
        auto* screen = new QWidget(&top);
        screen->setGeometry(0, 0, 600, 400);
        keepFocusInside(screen);
        auto* headerStop = new QPushButton(QStringLiteral("Stop"), screen);
        headerStop->move(10, 10);
        auto* check = new QPushButton(QStringLiteral("Checking"), screen);
        check->move(120, 10);
        auto* sheet = new QWidget(&top);
        sheet->setGeometry(0, 0, 600, 400);
        new FocusFence(sheet);
        auto* go = new QPushButton(QStringLiteral("Export to folder…"), sheet);
        go->move(200, 200);
        sheet->hide();
        top.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&top));
        QApplication::setActiveWindow(&top);
        check->setFocus(Qt::TabFocusReason);
        sheet->show();
        go->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), go);
        // Every control the keys go to from here on.
        std::vector<QPointer<QWidget>> moves;
        QObject::connect(qApp, &QApplication::focusChanged, &top, [&](QWidget*, QWidget* now) {
            if (now) moves.emplace_back(now);
        });
        QWidget dialog;
        auto* name = new QLineEdit(&dialog);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        QApplication::setActiveWindow(&dialog);
        name->setFocus(Qt::OtherFocusReason);
        // The sheet's button swapped while the dialog is active.
        auto* stop = new QPushButton(QStringLiteral("Stop"), sheet);
        stop->move(200, 200);
        stop->show();
        go->hide();
        delete go;
        each.meanwhile(headerStop);
        dialog.hide();
        QApplication::setActiveWindow(&top);
        QApplication::processEvents();
        EXPECT_EQ(QApplication::focusWidget(), stop) << nameOf(QApplication::focusWidget());
        std::vector<std::string> behind;
        for (const auto& moved : moves)
            if (moved && moved->window() == &top && !sheet->isAncestorOf(moved))
                behind.push_back(nameOf(moved));
        EXPECT_TRUE(behind.empty()) << testsupport::lines(behind);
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

// The application's font changes while the window is open (a user picks
// another face for the desktop): each text button of a fixed size on the
// board and on the composer's set page, with the researcher open, takes the
// size a window opened under the new face gives it, in both directions
// between two families of different metrics.
TEST_F(Keys, AfterTheApplicationsFontChangesTheOpenWindowSizesItsButtonsAsIfOpenedUnderIt) {
    // The first two families, of different metrics.
    const std::vector<QString> families = onscreen::fitFamilies();
    ASSERT_GE(families.size(), 2u);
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
// the whole name, the demo's own and a longer one of 24 characters, under
// each face the text-fit sweeps use: the status lines give way first, or
// the controls go on a line of their own, and nothing in the header
// overlaps. Pictures in light and dark go to the test output.
TEST_F(Keys, WhileACheckRunsTheHeaderShowsTheAppsWholeNameAtEverySize) {
    std::filesystem::create_directories(TESSARINE_TEST_OUTPUT);
    const std::int64_t main = keys.at("quoravel");
    const std::string names[] = {rowsOf(*core).apps.app(main)->name, "Vaverezed: Habit Tracker"};
    int face = 0;
    onscreen::underEachFamily([&](const QString&) {
        ++face;
        for (const std::string& appName : names) {
            SCOPED_TRACE(appName);
            rowsOf(*core).apps.updateApp(main, {.name = appName});
            showWindow();
            const auto app = model->currentApp();
            ASSERT_TRUE(app);
            ASSERT_EQ(app->name, appName);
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
            const QSize sizes[] = {{1440, 900}, {1280, 720}, window->minimumSize()};
            for (const QSize& size : sizes) {
                for (bool researcher : {false, true}) {
                    const std::string place = std::to_string(size.width()) + "x" +
                                              std::to_string(size.height()) +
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
                    // As a person sees it, once the layouts have settled (the
                    // header's rows turned takes a few rounds of layout).
                    (void)QTest::qWaitFor(
                        [&] {
                            return !name->shownLines().isEmpty() &&
                                   name->shownLines()[0] == QString::fromStdString(appName);
                        },
                        2000);
                    ASSERT_FALSE(name->shownLines().isEmpty());
                    EXPECT_EQ(name->shownLines()[0].toStdString(), appName);
                    // Each poll brings the check's progress: the name stays
                    // whole through the header's next layout, not only after
                    // it has settled again.
                    for (int step = 1; step <= 3; ++step) {
                        stillbrook::Job later = check;
                        later.progress = check.progress + step;
                        later.detail->done = detail.done + step;
                        later.detail->left = detail.left - step;
                        model->status().setJobs({later});
                        for (int round = 0; round < 3; ++round) QApplication::processEvents();
                        ASSERT_FALSE(name->shownLines().isEmpty());
                        EXPECT_EQ(name->shownLines()[0].toStdString(), appName) << "after poll " << step;
                    }
                    const auto found = overlaps(header);
                    EXPECT_TRUE(found.empty()) << testing::PrintToString(found);
                    for (bool dark : {false, true}) {
                        Vedor::setAppearanceOverride(dark);
                        QApplication::processEvents();
                        header->grab().save(
                            QString::fromUtf8(TESSARINE_TEST_OUTPUT) + "/header-checking-" +
                            QString::number(size.width()) + "x" + QString::number(size.height()) +
                            (researcher ? "-researcher" : "") + (appName == names[0] ? "" : "-long-name") +
                            "-face" + QString::number(face) + (dark ? "-dark.png" : "-light.png"));
                    }
                    Vedor::setAppearanceOverride(std::nullopt);
                }
            }
            model->status().setJobs({});
            model->sheets().setResearcherOpen(false);
            closeWindow();
        }
    });
}
