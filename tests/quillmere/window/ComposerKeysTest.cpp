// The composer's pages by keys and at the window's sizes: the export sheet,
// its progress and folder chooser, the shot tiles, the page switch, the
// toolbar and the languages panel, and the template editor's fit.
#include "ReachFixture.h"
#include "quillmere/templatelibrary/TemplateLibraryPage.h"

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
        Q_EMIT s.thumbs().ticked();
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
        Q_EMIT s.thumbs().ticked();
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

// The template editor on a screen of 1600 × 1000 at 150 % and at the
// window's least size, with the researcher shut and open: the header goes
// onto two rows and the columns below one another where the room is short,
// so no control of the header or the columns lies over another or outside
// the card and window that hold it, the title shows whole, and Save, the
// image button, the Name field and the tweak panel keep their widths and are
// reached by Tab and by a press at their centre. Pictures in light and dark
// go to the test output.
TEST_F(Keys, TheTemplateEditorFitsItsHeaderAndColumnsAtEverySize) {
    underEachFamily([&] {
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
    });
}

// The template editor opened by keys from a copy of a built-in template:
// its Cancel and its Save, pressed by Space, and closing the window while it
// is open, leave the window standing, back on the library for the first two,
// with the saved copies kept.
TEST_F(Keys, TheTemplateEditorsCancelAndSaveByKeysGoBackToTheLibrary) {
    showWindow();
    ComposerScreen* screen = composer();
    ASSERT_TRUE(screen);
    auto titled = [](const QString& title) {
        return [title](QWidget* w) {
            return w && nameOf(w).find('"' + title.toStdString()) != std::string::npos;
        };
    };
    auto library = [&] { return dynamic_cast<TemplateLibraryPage*>(screen->page()); };
    auto editor = [&] { return dynamic_cast<TemplateWrenlowPage*>(screen->page()); };
    ASSERT_TRUE(tabTo(titled(QStringLiteral("Template: "))));
    press(Qt::Key_Space);
    // Its menu: "All templates…", last, by the arrows.
    ASSERT_TRUE(
        QTest::qWaitFor([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }, 10000));
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    for (int i = 0;
         i < 20 && !(menu->activeAction() && menu->activeAction()->text().startsWith("All templates")); ++i)
        QTest::keyClick(menu, Qt::Key_Up);
    ASSERT_TRUE(menu->activeAction());
    QTest::keyClick(menu, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return library() && library()->isVisible(); }, 10000));
    ASSERT_TRUE(settle());
    ASSERT_TRUE(tabTo(titled(QStringLiteral("Duplicate to change it"))));
    const auto before = library()->mine().size();
    press(Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return library() && library()->mine().size() == before + 1; }, 10000));
    ASSERT_TRUE(settle());
    for (const char* leave : {"Cancel", "Save"}) {
        SCOPED_TRACE(leave);
        ASSERT_TRUE(tabTo(titled(QStringLiteral("Edit with AI")))) << nameOf(QApplication::focusWidget());
        press(Qt::Key_Space);
        ASSERT_TRUE(QTest::qWaitFor([&] { return editor() && editor()->isVisible(); }, 10000));
        ASSERT_TRUE(settle());
        QPointer<QWidget> button = std::string(leave) == "Cancel"
                                       ? static_cast<QWidget*>(editor()->cancelPill())
                                       : static_cast<QWidget*>(editor()->savePill());
        ASSERT_TRUE(tabTo(button)) << nameOf(QApplication::focusWidget());
        press(Qt::Key_Space);
        ASSERT_TRUE(QTest::qWaitFor([&] { return library() && library()->isVisible(); }, 10000));
        ASSERT_TRUE(settle());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
        EXPECT_EQ(library()->mine().size(), before + 1);
        EXPECT_EQ(keysLeftIn(library(), window->sidebar()), "");
    }
    ASSERT_TRUE(tabTo(titled(QStringLiteral("Edit with AI"))));
    press(Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor() && editor()->isVisible(); }, 10000));
    ASSERT_TRUE(settle());
    closeWindow();
    stillbrook::TemplateLibrary files(core->dataDir());
    EXPECT_EQ(files.all().size(), before + 1);
}
