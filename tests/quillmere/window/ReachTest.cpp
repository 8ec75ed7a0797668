// What a person's mouse and keys reach in the main window over the sample
// demo data: a press at the centre of every visible, enabled control of every
// screen and sheet lands on that control, Tab walks each in reading order, the
// export sheet's buttons open the save panel and write their files when
// clicked at their point in the window, and an open sheet keeps the keyboard
// to itself.
#include "ReachFixture.h"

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
