// The search preview at the window's least size: its facts show whole.
#include "ReachFixture.h"
#include "quillmere/preview/PreviewControls.h"

// The search preview's facts at the window's least size, and at 150 % on a
// laptop's screen: no two texts overlap, each is whole or cut with "…"
// only where its box is narrower than it, the three figures show, and what
// reaches below the page scrolls into view.
TEST_F(Keys, TheSearchPreviewsFactsShowWholeAtTheWindowsLeastSize) {
    showWindow();
    window->resize(window->minimumSize());
    QApplication::processEvents();
    ComposerScreen* screen = composer();
    ASSERT_TRUE(screen);
    ASSERT_TRUE(tabTo([](QWidget* w) {
        auto* button = qobject_cast<QAbstractButton*>(w);
        return button && button->text() == "Search preview";
    })) << nameOf(QApplication::focusWidget());
    press(Qt::Key_Space);
    ASSERT_TRUE(settle());
    PreviewFactsPanel* facts = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            QApplication::processEvents();
            facts = window->findChild<PreviewFactsPanel*>();
            return facts && facts->isVisible() && facts->texts().title != QString::fromUtf8("“”");
        },
        10000));
    ASSERT_TRUE(settle());
    QApplication::processEvents();
    const auto pieces = facts->pieces();
    using Kind = PreviewFactsPanel::Piece::Kind;
    std::vector<std::string> faults;
    int figures = 0;
    const QRect wall = facts->wallButton()->geometry();
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const auto& a = pieces[i];
        const std::string name = a.text.toStdString();
        const QFontMetricsF metrics(a.font);
        if (a.kind == Kind::figure) ++figures;
        if (a.box.left() < -0.5 || a.box.right() > facts->width() + 0.5)
            faults.push_back(name + ": past the panel's side");
        if (a.box.toAlignedRect().intersects(wall.adjusted(1, 1, -1, -1)))
            faults.push_back(name + ": under the wall's button");
        if (a.flags & Qt::TextWordWrap) {
            const QRectF needs =
                metrics.boundingRect(QRectF(0, 0, a.box.width(), 10000), Qt::TextWordWrap, a.shown);
            if (needs.height() > a.box.height() + 0.5) faults.push_back(name + ": lines cut");
        } else {
            if (metrics.horizontalAdvance(a.shown) > a.box.width() + 1)
                faults.push_back(name + ": wider than its box");
            if (a.shown != a.text && (!a.shown.endsWith(QString::fromUtf8("…")) ||
                                      metrics.horizontalAdvance(a.text) <= a.box.width()))
                faults.push_back(name + ": cut as \"" + a.shown.toStdString() + "\"");
        }
        for (std::size_t j = i + 1; j < pieces.size(); ++j) {
            // Boxes a pixel apart at most touch where their edges round.
            if (a.box.adjusted(0.5, 0.5, -0.5, -0.5).intersects(pieces[j].box.adjusted(0.5, 0.5, -0.5, -0.5)))
                faults.push_back(name + " overlaps " + pieces[j].text.toStdString());
        }
    }
    EXPECT_EQ(figures, 3);
    EXPECT_TRUE(faults.empty()) << testing::PrintToString(faults);
    // The market's name shows whole in the header.
    for (const auto& piece : pieces)
        if (piece.kind == Kind::header) {
            EXPECT_EQ(piece.shown, piece.text) << piece.shown.toStdString();
        }
    // The panel holds every text it lays out, and scrolls where the page is
    // lower: its last text comes into view.
    double bottom = 0;
    for (const auto& piece : pieces) bottom = std::max(bottom, piece.box.bottom());
    EXPECT_LE(bottom, facts->height() + 0.5);
    auto* scroll = qobject_cast<QScrollArea*>(facts->parentWidget()->parentWidget());
    ASSERT_TRUE(scroll);
    // It scrolls only up and down: it is no wider than its view.
    EXPECT_LE(facts->width(), scroll->viewport()->width());
    scroll->ensureVisible(0, int(bottom), 0, 0);
    // Where the screen is smaller than the content, the window scrolls it
    // too: the panel comes into view whole.
    auto* fit = qobject_cast<QScrollArea*>(window->centralWidget());
    ASSERT_TRUE(fit);
    fit->ensureWidgetVisible(scroll, 0, 0);
    QApplication::processEvents();
    const QRect seen(scroll->viewport()->mapTo(window.get(), QPoint(0, 0)), scroll->viewport()->size());
    const QRect room(fit->viewport()->mapTo(window.get(), QPoint(0, 0)), fit->viewport()->size());
    EXPECT_TRUE(room.contains(seen)) << "the facts at " << seen.x() << "," << seen.y() << " " << seen.width()
                                     << "x" << seen.height() << " in " << room.width() << "x"
                                     << room.height();
    EXPECT_GE(facts->mapTo(scroll->viewport(), QPoint(0, int(bottom))).y(), 0);
    EXPECT_LE(facts->mapTo(scroll->viewport(), QPoint(0, int(bottom))).y(), scroll->viewport()->height());
    // The page's columns scroll up and down only, and each country and
    // phrase row lies whole across the column that holds it.
    QWidget* page = screen->page();
    ASSERT_TRUE(page);
    const auto sideways = sidewaysScrolls(page);
    EXPECT_TRUE(sideways.empty()) << testing::PrintToString(sideways);
    int rows = 0;
    for (auto* row : page->findChildren<PreviewChoiceRow*>()) {
        if (!row->isVisibleTo(window.get())) continue;
        ++rows;
        for (QWidget* up = row->parentWidget(); up && up != page; up = up->parentWidget()) {
            const QRect box(row->mapTo(up, QPoint(0, 0)), row->size());
            if (box.left() < 0 || box.right() > up->width())
                ADD_FAILURE() << row->accessibleName().toStdString() << " runs past the side of "
                              << nameOf(up);
            if (qobject_cast<QAbstractScrollArea*>(up->parentWidget())) break;
        }
    }
    EXPECT_GE(rows, 4);
    // Pictures of the panel scrolled to its end and to its top.
    std::filesystem::create_directories(TESSARINE_TEST_OUTPUT);
    const QString scale = QString::number(window->devicePixelRatioF());
    for (const char* end : {"end", "top"}) {
        if (std::string(end) == "top") scroll->ensureVisible(0, 0, 0, 0);
        for (bool dark : {false, true}) {
            Vedor::setAppearanceOverride(dark);
            QApplication::processEvents();
            window->grab().save(QString::fromUtf8(TESSARINE_TEST_OUTPUT) + "/search-preview-" + end +
                                "-least-size-at-" + scale + (dark ? "-dark.png" : "-light.png"));
        }
    }
    Vedor::setAppearanceOverride(std::nullopt);
}
