// The board, the suggested line and the Competitors tab by keys and at the
// window's sizes: Track, Keep all and Choose keep the keys where they were
// used, the competitors list takes Tab and the arrows.
#include "ReachFixture.h"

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
        for (const auto& [size, researcher] :
             {std::pair{window->minimumSize(), false}, std::pair{room, false},
              std::pair{window->minimumSize(), true}, std::pair{room, true}}) {
            SCOPED_TRACE(std::to_string(size.width()) + " x " + std::to_string(size.height()) +
                         (researcher ? " with the researcher" : ""));
            window->resize(size);
            model->sheets().setResearcherOpen(researcher);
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
            // Each row shows whole across the list: nothing scrolls sideways
            // and no label runs past an edge.
            const auto sideways = sidewaysScrolls(view);
            EXPECT_TRUE(sideways.empty()) << testing::PrintToString(sideways);
            std::vector<std::string> past;
            for (auto& cut : cutTexts(view))
                if (cut.rfind("cut: ", 0) != 0) past.push_back(std::move(cut));
            EXPECT_TRUE(past.empty()) << testing::PrintToString(past);
            if (size == room)
                pictures(*window, researcher ? QStringLiteral("competitors-room-researcher")
                                             : QStringLiteral("competitors-room"));
            if (size != room && researcher) pictures(*window, QStringLiteral("competitors-least-researcher"));
        }
        model->sheets().setResearcherOpen(false);
        model->setTab(MainTab::board);
        ASSERT_TRUE(settle());
        QApplication::processEvents();
        EXPECT_EQ(fit->verticalScrollBar()->value(), 0);
    });
}

// The sweep for sideways scrolling names an area planted in the Competitors
// screen whose row is wider than its view, and none once the row fits.
TEST_F(Keys, TheSidewaysSweepNamesAPlantedListWhoseRowIsWiderThanItsView) {
    showWindow();
    model->setTab(MainTab::competitors);
    ASSERT_TRUE(settle());
    CompetitorsView* view = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (auto* each : window->findChildren<CompetitorsView*>())
                if (each->isVisible()) view = each;
            return view != nullptr;
        },
        5000));
    EXPECT_TRUE(sidewaysScrolls(view).empty());
    auto* planted = new QScrollArea(view);
    planted->setObjectName(QStringLiteral("planted"));
    planted->setWidgetResizable(true);
    auto* row = new QWidget;
    row->setMinimumWidth(600);
    planted->setWidget(row);
    planted->setGeometry(0, 0, 300, 120);
    planted->show();
    planted->raise();
    QApplication::processEvents();
    EXPECT_EQ(sidewaysScrolls(view),
              std::vector<std::string>{"QScrollArea \"planted\" scrolls " +
                                       std::to_string(600 - planted->viewport()->width()) + " sideways"});
    row->setMinimumWidth(0);
    QApplication::processEvents();
    EXPECT_TRUE(sidewaysScrolls(view).empty());
    delete planted;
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
