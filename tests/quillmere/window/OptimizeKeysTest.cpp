// The Optimize tab with the researcher open, at every width and on a
// laptop's screen: its steps, option cards and fields show whole and keep
// clear of Export.
#include "ReachFixture.h"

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

// On a laptop's screen (1280 × 720) and at the window's least size, each
// option card of Optimize's first step shows its name and subtitle whole:
// the limit counters stand on the captions' line, not in the fields' width.
TEST_F(Keys, EachOptionCardShowsItsNameAndSubtitleWholeOnALaptopScreen) {
    // Under each desktop face: a wider one (DejaVu Sans) must not cut a title.
    underEachFamily([&] {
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
    });
}
