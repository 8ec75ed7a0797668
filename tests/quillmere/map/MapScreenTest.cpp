// The Map tab on a real database: what it shows with and without readings,
// the header's counts and help, hover, keys and the tooltip, the spoken
// nodes, the motion clock, and the keyword inspector's values and editors.
#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QTest>
#include <QToolTip>

#include "BrainstormRoad.h"
#include "FacadeStorage.h"
#include "FixtureWork.h"
#include "quillmere/board/BoardState.h"
#include "quillmere/inspector/KeywordDetails.h"
#include "quillmere/map/MapAmbient.h"
#include "quillmere/map/MapPlotArea.h"
#include "quillmere/map/MapView.h"
#include "quillmere/model/AppModel.h"
#include "quillmere/model/ChecksModel.h"
#include "quillmere/model/MapModel.h"
#include "quillmere/parts/BestOpeningCard.h"
#include "quillmere/parts/EmptyHint.h"
#include "quillmere/parts/MapParts.h"
#include "quillmere/parts/WaitingStrip.h"
#include "quillmere/theme/Fields.h"
#include "quillmere/theme/Labels.h"
#include "quillmere/theme/Motion.h"
#include "quillmere/theme/Panels.h"
#include "quillmere/theme/Vedor.h"
#include "stillbrook/db/WrenlowSettings.h"
#include "stillbrook/map/MapTexts.h"

using namespace quillmere;
using stillbrook::CheckRecord;
using stillbrook::Verdict;

namespace {

class MapScreen : public brainstormroad::BrainstormRoad {
protected:
    void SetUp() override {
        BrainstormRoad::SetUp();
        auto settings = rowsOf(*allowed(core)).settings.settings();
        settings.pushThreshold = 40;
        rowsOf(*allowed(core)).settings.saveSettings(settings);
    }
    void TearDown() override {
        Motion::setReduced(false);
        BrainstormRoad::TearDown();
    }
    // An app in two markets with 1,500 ratings and four checked keywords.
    std::int64_t seed() {
        std::int64_t app = addApp({"us", "de"});
        dbOf(*allowed(core)).run("UPDATE apps SET rating_count=1500 WHERE id=?", {app});
        struct K {
            const char* label;
            int demand, difficulty;
            std::optional<int> rank;
            Verdict verdict;
        };
        for (const auto& k : std::vector<K>{{"photo editor", 55, 30, 4, Verdict::push},
                                            {"photo filters", 42, 60, std::nullopt, Verdict::maybe},
                                            {"collage maker", 20, 80, 30, Verdict::hard},
                                            {"retouch", 70, 20, 1, Verdict::win}}) {
            std::int64_t id = rowsOf(*allowed(core)).keywords.addKeyword(app, k.label, "all", "idea");
            ids[k.label] = id;
            for (const char* market : {"us", "de"}) {
                CheckRecord c;
                c.keywordId = id;
                c.storefront = market;
                c.day = "2026-12-14";
                c.term = k.label;
                c.rank = k.rank;
                c.resultsSeen = 50;
                c.demand = k.demand;
                c.demandSource = stillbrook::DemandSource::autocomplete;
                c.autocomplete = 40;
                // An estimate keeps the stored demand; photo filters has an old
                // raw score only, which the board reads as 28.
                if (std::string(k.label) != "photo filters") c.autocompleteEstimate = k.demand;
                c.difficulty = k.difficulty;
                c.verdict = k.verdict;
                c.reason = std::string("Reason for ") + k.label;
                rowsOf(*allowed(core)).readings.saveCheck(c, "run");
            }
        }
        return app;
    }
    std::unique_ptr<AppModel> shown(std::int64_t app) {
        auto m = model(app);
        EXPECT_TRUE(settle(*m));
        m->setTab(MainTab::map);
        return m;
    }
    std::unique_ptr<MapView> view(AppModel& m) {
        auto v = std::make_unique<MapView>(m.shown(), m.checks(), m.settingsModel(), m.boardModel(),
                                           m.mapModel(), m, m, m);
        v->resize(1200, 760);
        v->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(v.get()));
        return v;
    }
    // Sends the key to the plot; whether the plot took it.
    static bool key(QWidget* plot, int k) {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
        QCoreApplication::sendEvent(plot, &press);
        return press.isAccepted();
    }
    std::map<std::string, std::int64_t> ids;
};

TEST_F(MapScreen, ReadingsShowTheMapWithItsCountsAndHelp) {
    auto m = shown(seed());
    auto v = view(*m);
    ASSERT_TRUE(v->showsMap());
    auto* plot = v->plotArea();
    ASSERT_NE(plot, nullptr);
    EXPECT_EQ(plot->inputs().nodes.size(), 4u);
    // Reach 67 from 1,500 ratings: photo editor and retouch in both markets.
    EXPECT_EQ(v->statTexts(),
              (QStringList{"4 of 8 checked cells in the sweet spot", "4 of 8 checked cells in the top 10"}));
    EXPECT_EQ(v->statsHelp(),
              "Sweet spot: demand 40 or more, difficulty 67 or less (your reach, from your 1.5K ratings).");
    m->mapModel().setMapMarket(std::string("de"));
    EXPECT_EQ(v->statTexts(),
              (QStringList{"2 of 4 checked in the sweet spot", "2 of 4 checked in the top 10"}));
    EXPECT_EQ(v->marketPicker()->selection(), "de");
    // Picking a market never moves the axes.
    auto domain = v->plotArea()->inputs().domain;
    m->mapModel().setMapMarket(std::nullopt);
    EXPECT_EQ(v->plotArea()->inputs().domain, domain);
    shoot(*v, "map");
}

TEST_F(MapScreen, HoverKeysAndThreeEscapes) {
    auto m = shown(seed());
    auto v = view(*m);
    auto* plot = v->plotArea();
    plot->setFocus();
    // The first arrow lights the best node whatever the direction: retouch.
    EXPECT_TRUE(key(plot, Qt::Key_Left));
    EXPECT_EQ(m->mapModel().mapHover(), ids["retouch"]);
    EXPECT_TRUE(key(plot, Qt::Key_Right));
    EXPECT_NE(m->mapModel().mapHover(), ids["retouch"]);
    const auto lit = *m->mapModel().mapHover();
    EXPECT_TRUE(key(plot, Qt::Key_Return));
    ASSERT_TRUE(m->shown().selectedCell());
    EXPECT_EQ(m->shown().selectedCell()->keywordId, lit);
    ASSERT_NE(v->inspector(), nullptr);
    shoot(*v, "map-inspector");
    EXPECT_TRUE(key(plot, Qt::Key_Escape));
    EXPECT_FALSE(m->shown().selectedCell());
    EXPECT_TRUE(m->mapModel().mapHover());
    EXPECT_TRUE(key(plot, Qt::Key_Escape));
    EXPECT_FALSE(m->mapModel().mapHover());
    EXPECT_FALSE(key(plot, Qt::Key_Escape));  // passed on to the window
    EXPECT_FALSE(key(plot, Qt::Key_Return));

    // The pointer: a node within 26 points is hovered, and its tooltip shows.
    auto points = plot->positions();
    auto [id, p] = points.front();
    QTest::mouseMove(plot, QPoint(int(p.x) + 3, int(p.y)));
    EXPECT_EQ(m->mapModel().mapHover(), id);
    shoot(*v, "map-tooltip");
    {
        // The verdict reads as its tag: the dot of the verdict's colour
        // stands at the tag's left, where the card's header ends.
        const auto& nodes = plot->inputs().nodes;
        const auto hovered =
            std::find_if(nodes.begin(), nodes.end(), [&](const auto& n) { return n.id == id; });
        ASSERT_NE(hovered, nodes.end());
        QTest::qWait(400);  // the tooltip's fade
        const QImage picture = plot->grab().toImage();
        const QColor colour = Vedor::verdict(hovered->verdict).now();
        const QPointF centre = plot->tooltipCentre(*hovered);
        const double ratio = picture.devicePixelRatio();
        const double dotX = centre.x() + 140 - 13 - VerdictTag::width(hovered->verdict) + 11;
        int dot = 0;
        for (double y = centre.y() - 100; y < centre.y() + 100; y += 0.5) {
            const QColor at = picture.pixelColor(int(dotX * ratio), int(y * ratio));
            if (std::abs(at.red() - colour.red()) < 24 && std::abs(at.green() - colour.green()) < 24 &&
                std::abs(at.blue() - colour.blue()) < 24)
                ++dot;
        }
        EXPECT_GE(dot, 4);
    }
    QTest::mouseMove(plot, QPoint(5, 5));
    EXPECT_FALSE(m->mapModel().mapHover());
}

// A click on a node opens the inspector over the map's right side; the hover
// card of that node keeps out from under it instead of staying drawn there.
TEST_F(MapScreen, AClickThatOpensTheInspectorMovesTheHoverCardOutFromUnderIt) {
    auto m = shown(seed());
    auto v = view(*m);
    Motion::setReduced(true);
    auto* plot = v->plotArea();
    const int rest = v->width() - 14 - 360;
    // Of the nodes left of where the panel comes, the one whose card, where
    // it stands with the whole plot free, reaches furthest right (under the
    // panel, where the plot's free part is wide enough for the card there).
    std::optional<std::pair<std::int64_t, stillbrook::MapPoint>> chosen;
    QPointF freeCentre;
    double furthest = 0;
    for (const auto& [id, p] : plot->positions()) {
        const stillbrook::MapNode* n = plot->node(id);
        ASSERT_NE(n, nullptr);
        const double right = plot->mapTo(v.get(), plot->tooltipCentre(*n).toPoint()).x() + 140;
        if (p.x < plot->mapFrom(v.get(), QPoint(rest, 0)).x() && (!chosen || right > furthest)) {
            chosen = std::make_pair(id, p);
            freeCentre = plot->tooltipCentre(*n);
            furthest = right;
        }
    }
    ASSERT_TRUE(chosen) << "the seeded map has a node left of the panel";
    const QPoint at(int(chosen->second.x), int(chosen->second.y));
    QTest::mouseMove(plot, at);
    ASSERT_EQ(m->mapModel().mapHover(), chosen->first);
    QTest::mouseClick(plot, Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_TRUE(m->shown().selectedCell());
    ASSERT_NE(v->inspector(), nullptr);
    EXPECT_EQ(v->inspector()->x(), rest);
    EXPECT_EQ(m->mapModel().mapHover(), chosen->first);
    // The map rebuilt its nodes for the selection: read the node again.
    const stillbrook::MapNode* n = plot->node(chosen->first);
    ASSERT_NE(n, nullptr);
    const QPointF centre = plot->tooltipCentre(*n);
    EXPECT_LE(plot->mapTo(v.get(), QPoint(int(centre.x() + 140), 0)).x(), v->inspector()->x());
    EXPECT_GE(centre.x() - 140, 0);
    shoot(*v, "map-hover-inspector");
    // Closed, the card goes back where it stood with the whole plot free.
    m->shown().setSelectedCell(std::nullopt);
    ASSERT_NE(plot->node(chosen->first), nullptr);
    EXPECT_EQ(plot->tooltipCentre(*plot->node(chosen->first)), freeCentre);
}

// The keys' cursor walks every node: its card hides no other node and stays
// inside the plot; with the inspector open, a hover card stays out from
// under the panel too.
TEST_F(MapScreen, TheCursorsCardHidesNoOtherNodeAndKeepsOutOfTheInspector) {
    auto m = shown(seed());
    auto v = view(*m);
    Motion::setReduced(true);
    auto* plot = v->plotArea();
    plot->setFocus();
    auto cardOf = [&](std::int64_t id) {
        const stillbrook::MapNode* n = plot->node(id);
        EXPECT_NE(n, nullptr);
        if (!n) return QRectF();
        const QPointF c = plot->tooltipCentre(*n);
        const double h = plot->tooltipHeight(*n);
        return QRectF(c.x() - MapPlotArea::tooltipWidth / 2, c.y() - h / 2, MapPlotArea::tooltipWidth, h);
    };
    auto hidden = [&](std::int64_t id, const QRectF& card) {
        QStringList covered;
        for (const auto& [other, p] : plot->positions())
            if (other != id && card.contains(QPointF(p.x, p.y))) covered << QString::number(other);
        return covered;
    };
    std::set<std::int64_t> met;
    for (int k : {Qt::Key_Left, Qt::Key_Right, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down, Qt::Key_Left}) {
        key(plot, k);
        ASSERT_TRUE(m->mapModel().mapHover());
        const auto id = *m->mapModel().mapHover();
        met.insert(id);
        const QRectF card = cardOf(id);
        EXPECT_TRUE(hidden(id, card).isEmpty())
            << id << " hides " << hidden(id, card).join(",").toStdString();
        EXPECT_TRUE(QRectF(plot->rect()).contains(card)) << id;
    }
    EXPECT_GE(met.size(), 2u);
    shoot(*v, "map-cursor-card");
    // The inspector open over the right side: every node's card keeps left of it.
    EXPECT_TRUE(key(plot, Qt::Key_Return));
    ASSERT_NE(v->inspector(), nullptr);
    for (const auto& [id, p] : plot->positions()) {
        if (p.x >= plot->coveredFrom()) continue;
        const QRectF card = cardOf(id);
        EXPECT_LE(card.right(), plot->coveredFrom()) << id;
        EXPECT_GE(card.left(), 0) << id;
    }
}

TEST_F(MapScreen, TheMapSpeaksItsNodes) {
    auto m = shown(seed());
    auto v = view(*m);
    auto* iface = QAccessible::queryAccessibleInterface(v->plotArea());
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->text(QAccessible::Name), "Opportunity map");
    EXPECT_NE(iface->text(QAccessible::Description).indexOf("Arrow keys move between them"), -1);
    ASSERT_EQ(iface->childCount(), 4);
    QStringList spoken;
    for (int i = 0; i < iface->childCount(); ++i) spoken << iface->child(i)->text(QAccessible::Value);
    EXPECT_TRUE(spoken.contains("Push, demand 55, difficulty 30, rank 4, top 10 in 100 percent of markets"))
        << spoken.join(" | ").toStdString();
    auto* first = iface->child(0);
    EXPECT_EQ(first->role(), QAccessible::Button);
    first->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_TRUE(m->shown().selectedCell());
    EXPECT_EQ(m->shown().selectedCell()->keywordId, v->plotArea()->inputs().nodes.front().id);
}

TEST_F(MapScreen, MotionRunsOnlyWhileAllowed) {
    auto m = shown(seed());
    {
        auto v = view(*m);
        ASSERT_NE(v->plotArea()->ambient(), nullptr);
        EXPECT_TRUE(v->plotArea()->clockRunning());
    }
    Motion::setReduced(true);
    auto v = view(*m);
    EXPECT_EQ(v->plotArea()->ambient(), nullptr);
    EXPECT_FALSE(v->plotArea()->clockRunning());
    m->mapModel().setMapMarket(std::string("us"));
    EXPECT_FALSE(v->plotArea()->clockRunning());
    shoot(*v, "map-still");
}

TEST_F(MapScreen, TheSelectionCapsuleSlidesToANewChoiceAndJumpsUnderReducedMotion) {
    MarketPicker picker({"us", "de", "gb"}, std::nullopt, true);
    picker.resize(picker.sizeHint());
    picker.show();
    QApplication::processEvents();
    const auto chips = picker.chips();
    ASSERT_EQ(chips.size(), 4u);
    picker.grab();  // the first paint puts the capsule on "all" without a slide
    EXPECT_EQ(picker.capsule().left(), chips[0].rect.left());

    picker.setSelection(std::string("gb"));
    EXPECT_LT(picker.capsule().left(), chips[3].rect.left());  // on its way
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return std::abs(picker.capsule().left() - chips[3].rect.left()) < 0.01; }, 3000));
    EXPECT_NEAR(picker.capsule().width(), chips[3].rect.width(), 0.01);

    Motion::setReduced(true);
    picker.setSelection(std::string("us"));
    EXPECT_EQ(picker.capsule().left(), chips[1].rect.left());
    Motion::setReduced(false);
}

// Tabs from the view until the keyboard reaches `target`; whether it did.
bool tabTo(QWidget& window, QWidget* target) {
    window.activateWindow();
    if (!QTest::qWaitForWindowActive(&window)) return false;
    window.setFocus(Qt::OtherFocusReason);
    for (int i = 0; i < 40 && QApplication::focusWidget() != target; ++i) {
        QWidget* at = QApplication::focusWidget() ? QApplication::focusWidget() : &window;
        QTest::keyClick(at, Qt::Key_Tab);
    }
    return QApplication::focusWidget() == target;
}

TEST_F(MapScreen, TheMarketPickerIsReachedAndUsedByKeyboard) {
    auto m = shown(seed());
    auto v = view(*m);
    MarketPicker* picker = v->marketPicker();
    ASSERT_NE(picker, nullptr);
    ASSERT_TRUE(tabTo(*v, picker)) << "Tab reaches the picker";
    // The keyboard starts on the choice: all markets.
    EXPECT_EQ(picker->keyboardChip(), 0);
    // The arrows choose, as in every row of choices.
    QTest::keyClick(picker, Qt::Key_Right);
    EXPECT_EQ(m->mapModel().mapMarket(), std::optional<std::string>("us"));
    QTest::keyClick(picker, Qt::Key_Right);
    EXPECT_EQ(picker->keyboardChip(), 2);
    EXPECT_EQ(m->mapModel().mapMarket(), std::optional<std::string>("de"));
    EXPECT_EQ(picker->selection(), std::optional<std::string>("de"));
    // Space on the chosen chip keeps it; the arrows stop at the ends.
    QTest::keyClick(picker, Qt::Key_Space);
    EXPECT_EQ(m->mapModel().mapMarket(), std::optional<std::string>("de"));
    QTest::keyClick(picker, Qt::Key_Right);
    EXPECT_EQ(picker->keyboardChip(), 2);
    QTest::keyClick(picker, Qt::Key_Left);
    QTest::keyClick(picker, Qt::Key_Left);
    QTest::keyClick(picker, Qt::Key_Left);
    EXPECT_EQ(picker->keyboardChip(), 0);
    EXPECT_EQ(m->mapModel().mapMarket(), std::nullopt);
    QTest::keyClick(picker, Qt::Key_Return);
    EXPECT_EQ(m->mapModel().mapMarket(), std::nullopt);
    // Other keys pass on: Tab leaves the picker.
    QTest::keyClick(picker, Qt::Key_Tab);
    EXPECT_NE(QApplication::focusWidget(), picker);
}

TEST_F(MapScreen, EachMarketChipIsANamedRadioButtonWithItsState) {
    auto m = shown(seed());
    m->mapModel().setMapMarket(std::string("us"));
    auto v = view(*m);
    QAccessibleInterface* group = QAccessible::queryAccessibleInterface(v->marketPicker());
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->childCount(), 3);
    const char* names[] = {"All markets", "United States", "Germany"};
    for (int i = 0; i < 3; ++i) {
        QAccessibleInterface* chip = group->child(i);
        ASSERT_NE(chip, nullptr);
        EXPECT_EQ(chip->role(), QAccessible::RadioButton);
        EXPECT_EQ(chip->text(QAccessible::Name).toStdString(), names[i]);
        EXPECT_EQ(chip->state().checked, i == 1) << names[i];
        EXPECT_EQ(chip->state().selected, i == 1) << names[i];
        EXPECT_EQ(group->indexOfChild(chip), i);
    }
    // Its press picks the market, as a click does.
    group->child(2)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(m->mapModel().mapMarket(), std::optional<std::string>("de"));
    EXPECT_TRUE(group->child(2)->state().checked);
    EXPECT_FALSE(group->child(1)->state().checked);
    // A press at a chip's place in the window picks it too.
    const QRectF all = v->marketPicker()->chips()[0].rect;
    const QPoint at = v->marketPicker()->mapTo(v.get(), all.center().toPoint());
    QWidget* under = v->childAt(at);
    ASSERT_EQ(under, v->marketPicker());
    QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFrom(v.get(), at));
    EXPECT_EQ(m->mapModel().mapMarket(), std::nullopt);
}

// Where a widget stood each time it moved, and what it showed then.
class MoveTrail : public QObject {
public:
    explicit MoveTrail(InspectorPanel* panel) : panel_(panel), watched_(panel) {
        panel->installEventFilter(this);
    }
    std::vector<std::pair<int, QString>> steps;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Destroy && watched == watched_) panel_ = nullptr;
        if (panel_ && watched == watched_ && event->type() == QEvent::Move)
            steps.emplace_back(panel_->x(), panel_->title());
        return false;
    }

private:
    InspectorPanel* panel_;
    const QObject* watched_;
};

TEST_F(MapScreen, ClosingTheInspectorByItsButtonLetsTheHoverGo) {
    auto m = shown(seed());
    auto v = view(*m);
    Motion::setReduced(true);
    auto* plot = v->plotArea();
    std::optional<QPoint> at;
    for (const auto& [id, p] : plot->positions())
        if (id == ids["retouch"]) at = QPoint(int(p.x), int(p.y));
    ASSERT_TRUE(at);
    QTest::mouseMove(plot, *at);
    QTest::mouseClick(plot, Qt::LeftButton, Qt::NoModifier, *at);
    ASSERT_TRUE(m->shown().selectedCell());
    ASSERT_EQ(m->mapModel().mapHover(), ids["retouch"]);
    ASSERT_NE(v->inspector(), nullptr);
    auto* close = v->inspector()->findChild<PanelCloseButton*>();
    ASSERT_NE(close, nullptr);
    QTest::mouseMove(close, close->rect().center());
    QTest::mouseClick(close, Qt::LeftButton, Qt::NoModifier, close->rect().center());
    ASSERT_FALSE(m->shown().selectedCell());
    // No hover card of the node left, and no label dimmed for it.
    EXPECT_FALSE(m->mapModel().mapHover());
    shoot(*v, "map-after-inspector");

    // Escape on the map keeps the node under the keys' cursor.
    QTest::mouseMove(plot, *at);
    QTest::mouseClick(plot, Qt::LeftButton, Qt::NoModifier, *at);
    ASSERT_TRUE(m->shown().selectedCell());
    QTest::keyClick(plot, Qt::Key_Escape);
    EXPECT_FALSE(m->shown().selectedCell());
    EXPECT_EQ(m->mapModel().mapHover(), ids["retouch"]);
}

TEST_F(MapScreen, TheBestOpeningCardStandsClearOfNodesAndLabels) {
    std::int64_t app = seed();
    // Hard phrases that few people search for crowd the bottom right corner,
    // where the card stands first.
    int n = 0;
    for (const char* label :
         {"streak counter", "habit streaks", "daily streak app", "streak widget", "goal streaks"}) {
        std::int64_t id = rowsOf(*allowed(core)).keywords.addKeyword(app, label, "all", "idea");
        for (const char* market : {"us", "de"}) {
            CheckRecord c;
            c.keywordId = id;
            c.storefront = market;
            c.day = "2026-12-14";
            c.term = label;
            c.resultsSeen = 50;
            c.demand = 6 + 3 * n;
            c.demandSource = stillbrook::DemandSource::autocomplete;
            c.autocompleteEstimate = c.demand;
            c.difficulty = 96 - 2 * n;
            c.verdict = Verdict::hard;
            rowsOf(*allowed(core)).readings.saveCheck(c, "run");
        }
        ++n;
    }
    rowsOf(*allowed(core))
        .keywords.updateKeyword(ids["collage maker"], std::nullopt, std::nullopt, std::string("suggested"));
    auto m = shown(app);
    auto v = view(*m);
    Motion::setReduced(true);
    auto* plot = v->plotArea();
    auto* card = plot->card();
    ASSERT_NE(card, nullptr);
    ASSERT_TRUE(card->isVisible());
    QImage image(v->size(), QImage::Format_ARGB32_Premultiplied);
    v->render(&image);
    const QRectF box = card->geometry();
    for (const auto& [id, p] : plot->positions()) {
        const double r = stillbrook::MapMath::radius(*plot->node(id));
        EXPECT_FALSE(box.adjusted(-r, -r, r, r).contains(QPointF(p.x, p.y))) << plot->node(id)->phrase;
    }
    ASSERT_NE(plot->labels(), nullptr);
    for (const auto& [id, placed] : *plot->labels()) {
        const QRectF label(placed.rect.x, placed.rect.y, placed.rect.width, placed.rect.height);
        EXPECT_FALSE(label.intersects(box)) << plot->node(id)->phrase;
    }
    shoot(*v, "map-card-clear");
}

TEST_F(MapScreen, TheInspectorFadesInAndSlidesOutWithItsContent) {
    std::int64_t app = seed();
    Motion::setReduced(false);
    auto m = shown(app);
    auto v = view(*m);
    const int rest = v->width() - 14 - 360;
    m->shown().setSelectedCell(CellRef{ids["retouch"], "us"});
    InspectorPanel* shownPanel = v->inspector();
    ASSERT_TRUE(shownPanel);
    QPointer<QWidget> panel(shownPanel);
    // It starts out of view and see-through, then comes to rest opaque.
    EXPECT_LT(v->inspectorShown(), 0.5);
    EXPECT_GT(panel->x(), rest);
    ASSERT_TRUE(QTest::qWaitFor([&] { return v->inspectorShown() == 1 && panel->x() == rest; }, 5000));

    // Closing moves the same panel out, still showing its keyword, then it goes.
    MoveTrail trail(shownPanel);
    m->shown().setSelectedCell(std::nullopt);
    EXPECT_EQ(v->inspector(), nullptr);
    ASSERT_EQ(v->leavingInspector(), shownPanel);
    EXPECT_EQ(shownPanel->title(), "retouch");
    EXPECT_FALSE(panel->isEnabled()) << "a leaving panel takes no clicks";
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel.isNull(); }, 5000));
    EXPECT_EQ(v->leavingInspector(), nullptr);
    const auto between = std::count_if(trail.steps.begin(), trail.steps.end(), [&](const auto& step) {
        return step.first > rest && step.first < v->width();
    });
    EXPECT_GE(between, 1) << "seen on its way out";
    for (const auto& [x, title] : trail.steps) EXPECT_EQ(title, "retouch") << x;

    // With the desktop asking for less motion it simply comes and goes.
    Motion::setReduced(true);
    m->shown().setSelectedCell(CellRef{ids["retouch"], "de"});
    ASSERT_NE(v->inspector(), nullptr);
    EXPECT_EQ(v->inspector()->x(), rest);
    EXPECT_EQ(v->inspectorShown(), 1);
    m->shown().setSelectedCell(std::nullopt);
    EXPECT_EQ(v->leavingInspector(), nullptr);
}

TEST_F(MapScreen, TheBestOpeningCardLooksForItWhileTheListingIsRead) {
    std::int64_t app = addApp({"us"});
    rowsOf(*allowed(core)).jobs.createJob(app, "firstrun", 2, std::string("Reading your listing"));
    auto m = shown(app);
    m->checks().poll();
    ASSERT_TRUE(settle(*m));
    auto v = view(*m);
    ASSERT_TRUE(v->showsMap());
    auto* card = v->plotArea()->card();
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(card->isVisible());
    EXPECT_FALSE(card->fields().pick);
    EXPECT_TRUE(card->fields().running);
    EXPECT_EQ(card->fields().total, 0);
    EXPECT_TRUE(card->shownTexts().contains("Looking for it"))
        << card->shownTexts().join(" | ").toStdString();
    EXPECT_EQ(v->waitingStrip()->fields().finding, QString("Reading your listing"));
    dbOf(*allowed(core)).run("UPDATE jobs SET status='done'", {});
}

TEST_F(MapScreen, InspectorValuesAndEditors) {
    std::int64_t app = seed();
    auto m = shown(app);
    auto v = view(*m);
    m->shown().setSelectedCell(CellRef{ids["photo filters"], "de"});
    auto* panel = v->inspector();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->title(), "photo filters");
    EXPECT_EQ(panel->sparkLabel(), "Rank history: one check so far");
    EXPECT_NE(panel->facts().indexOf("App Store autocomplete: 28 · raw 40 (old)"), -1)
        << panel->facts().toStdString();
    m->shown().setSelectedCell(CellRef{ids["photo editor"], "de"});
    panel = v->inspector();
    EXPECT_EQ(panel->title(), "photo editor");
    EXPECT_NE(panel->facts().indexOf("Rank #4, no change"), -1) << panel->facts().toStdString();

    // Rename: empty or invisible text does nothing, a duplicate is refused,
    // anything else renames.
    panel->rename();
    EXPECT_FALSE(m->toast());
    panel->labelField()->setText(QString::fromUtf8("\u200b\u202e"));
    Q_EMIT panel->labelField()->textEdited(QString::fromUtf8("\u200b\u202e"));
    panel->rename();
    ASSERT_TRUE(settle(*m));
    EXPECT_FALSE(m->toast());
    EXPECT_EQ(rowsOf(*allowed(core)).keywords.keyword(ids["photo editor"])->label, "photo editor");
    panel->labelField()->setText("Photo Filters");
    Q_EMIT panel->labelField()->textEdited("Photo Filters");
    panel->rename();
    // The rename and the phrase are written on a worker.
    ASSERT_TRUE(settle(*m));
    EXPECT_EQ(m->toast(), "\u201Cphoto filters\u201D is already a keyword of this app. Nothing was changed.");
    EXPECT_EQ(rowsOf(*allowed(core)).keywords.keyword(ids["photo editor"])->label, "photo editor");

    // Save: an empty field with no own phrase changes nothing and says so.
    panel = v->inspector();
    panel->save();
    ASSERT_TRUE(settle(*m));
    EXPECT_EQ(m->toast(), "Type the phrase people search for in Germany first. Nothing was changed.");
    panel = v->inspector();
    panel->phraseField()->setText("Fotoeditor");
    Q_EMIT panel->phraseField()->textEdited("Fotoeditor");
    panel->save();
    ASSERT_TRUE(settle(*m));
    EXPECT_EQ(m->toast(), "Saved \u201Cfotoeditor\u201D as the phrase in Germany.");
    EXPECT_EQ(rowsOf(*allowed(core)).keywords.terms(ids["photo editor"]).at("de"), "fotoeditor");
    ASSERT_TRUE(settle(*m));
    panel = v->inspector();
    panel->save();
    ASSERT_TRUE(settle(*m));
    EXPECT_EQ(m->toast(), "Removed the own phrase of Germany; it searches \u201Cphoto editor\u201D again.");
    EXPECT_EQ(rowsOf(*allowed(core)).keywords.terms(ids["photo editor"]).count("de"), 0u);
    ASSERT_TRUE(settle(*m));
    shoot(*v->inspector(), "inspector");
}

TEST_F(MapScreen, TheBestOpeningCardOfSuggestedKeywords) {
    std::int64_t app = seed();
    rowsOf(*allowed(core))
        .keywords.updateKeyword(ids["collage maker"], std::nullopt, std::nullopt, std::string("suggested"));
    auto m = shown(app);
    auto v = view(*m);
    auto* card = v->plotArea()->card();
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(card->isVisible());
    ASSERT_TRUE(card->fields().pick);
    EXPECT_EQ(card->fields().pick->cell.keywordId, ids["photo editor"]);
    EXPECT_EQ(
        card->fields().pick->line,
        "People search for it and your ratings can reach it. You sit #4 now, so a place in your name or "
        "subtitle could move you up.");
    card->fields().onShow(card->fields().pick->cell);
    EXPECT_EQ(m->mapModel().mapHover(), ids["photo editor"]);
    shoot(*v, "map-card");
    // An open cell hides the card; closing the card keeps it closed for the app.
    m->shown().setSelectedCell(CellRef{ids["retouch"], "us"});
    EXPECT_FALSE(card->isVisible());
    m->shown().setSelectedCell(std::nullopt);
    EXPECT_TRUE(card->isVisible());
    card->fields().onClose();
    EXPECT_FALSE(card->isVisible());
    EXPECT_TRUE(v->bestCardClosed().count(app));
}

TEST_F(MapScreen, TheBestOpeningCardsButtonsAreReachedByTabAndPressedBySpace) {
    std::int64_t app = seed();
    rowsOf(*allowed(core))
        .keywords.updateKeyword(ids["collage maker"], std::nullopt, std::nullopt, std::string("suggested"));
    auto m = shown(app);
    auto v = view(*m);
    QApplication::setActiveWindow(v.get());
    auto* card = v->plotArea()->card();
    ASSERT_TRUE(card && card->isVisible());
    // From the plot, Tab by Tab: the card's buttons are stops of their own.
    v->plotArea()->setFocus(Qt::TabFocusReason);
    auto press = [&](Qt::Key k) {
        QTest::keyClick(v->windowHandle(), k);
        QApplication::processEvents();
    };
    auto title = [](QWidget* w) {
        auto* button = qobject_cast<QAbstractButton*>(w);
        return !button ? QString() : button->text().isEmpty() ? button->accessibleName() : button->text();
    };
    QStringList met;
    for (int i = 0; i < 60 && !met.contains(QStringLiteral("Why this one")); ++i) {
        press(Qt::Key_Tab);
        ASSERT_TRUE(QApplication::focusWidget()) << met.join(", ").toStdString();
        if (card->isAncestorOf(QApplication::focusWidget())) met << title(QApplication::focusWidget());
    }
    EXPECT_TRUE(met.contains(QStringLiteral("Show on the Map"))) << met.join(", ").toStdString();
    ASSERT_TRUE(met.contains(QStringLiteral("Why this one"))) << met.join(", ").toStdString();
    EXPECT_GE(met.size(), 3) << "the close button: " << met.join(", ").toStdString();
    // Show on the Map by Space marks its phrase, and the keys stay on it.
    while (title(QApplication::focusWidget()) != QStringLiteral("Show on the Map")) {
        QTest::keyClick(v->windowHandle(), Qt::Key_Tab, Qt::ShiftModifier);
        QApplication::processEvents();
    }
    press(Qt::Key_Space);
    EXPECT_EQ(m->mapModel().mapHover(), ids["photo editor"]);
    // The card drawn anew for the mark gives the keys to its own button.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return title(QApplication::focusWidget()) == QStringLiteral("Show on the Map"); }, 2000))
        << title(QApplication::focusWidget()).toStdString();
    press(Qt::Key_Tab);
    ASSERT_EQ(title(QApplication::focusWidget()), QStringLiteral("Why this one"));
    press(Qt::Key_Space);
    ASSERT_TRUE(m->shown().selectedCell());
    EXPECT_EQ(m->shown().selectedCell()->keywordId, ids["photo editor"]);
}

TEST_F(MapScreen, AFirstRunUnderWayShowsTheMapAndItsWaitingPhrases) {
    std::int64_t app = addApp({"us", "de"});
    rowsOf(*allowed(core)).keywords.addKeyword(app, "photo editor", "all", "suggested");
    rowsOf(*allowed(core)).keywords.addKeyword(app, "photo filters", "all", "suggested");
    rowsOf(*allowed(core))
        .jobs.createJob(app, "firstrun", 2, std::string("Checking \u201Cphoto editor\u201D \u00B7 US"));
    auto m = shown(app);
    m->checks().poll();
    ASSERT_TRUE(settle(*m));
    auto v = view(*m);
    ASSERT_TRUE(v->showsMap());
    EXPECT_EQ(v->plotArea()->inputs().domain, stillbrook::MapDomain::firstRun());
    EXPECT_EQ(v->statTexts(), (QStringList{"0 in the sweet spot", "0 of 2 checked in US"}));
    auto* strip = v->waitingStrip();
    ASSERT_NE(strip, nullptr);
    EXPECT_TRUE(strip->isVisible());
    EXPECT_EQ(strip->fields().phrases, (std::vector<QString>{"photo editor", "photo filters"}));
    EXPECT_EQ(strip->fields().current, QString("photo editor"));
    EXPECT_EQ(strip->fields().market, "US");
    EXPECT_FALSE(strip->fields().finding);
    shoot(*v, "map-first-run");
    dbOf(*allowed(core)).run("UPDATE jobs SET status='done'", {});
}

TEST_F(MapScreen, EmptyStates) {
    std::int64_t app = addApp({"us"});
    auto m = shown(app);
    auto v = view(*m);
    ASSERT_FALSE(v->showsMap());
    ASSERT_NE(v->emptyHint(), nullptr);
    EXPECT_EQ(v->emptyHint()->title(), "No keywords yet");
    ASSERT_EQ(v->emptyHint()->actions().size(), 2u);
    EXPECT_EQ(v->emptyHint()->actions()[0]->title(), "Find keywords");
    EXPECT_EQ(v->emptyHint()->actions()[1]->title(), "Open the Board");
    shoot(*v, "map-empty");

    std::int64_t entry = addEntry();
    auto bm = shown(entry);
    auto bv = view(*bm);
    ASSERT_NE(bv->emptyHint(), nullptr);
    ASSERT_EQ(bv->emptyHint()->actions().size(), 1u);
    EXPECT_EQ(bv->emptyHint()->action()->title(), "Open the Board");

    rowsOf(*allowed(core)).keywords.addKeyword(app, "photo editor", "all", "idea");
    m->reloadCurrent();
    ASSERT_TRUE(settle(*m));
    EXPECT_EQ(v->emptyHint()->title(), "Nothing on the map yet");
    EXPECT_EQ(v->emptyHint()->text(), "Check your keywords to place them by demand and difficulty.");

    // The shared empty state: its items 12 points apart, the text at most
    // 360 points wide, wrapping inside that.
    EmptyHint* hint = v->emptyHint();
    QApplication::processEvents();
    std::vector<QWidget*> items;
    for (int i = 0; i < hint->layout()->count(); ++i) {
        QLayoutItem* item = hint->layout()->itemAt(i);
        if (item->widget()) items.push_back(item->widget());
        if (item->layout() && item->layout()->count() > 1) items.push_back(hint->action());
    }
    ASSERT_EQ(items.size(), 4u);  // symbol, title, text, the action's row
    for (std::size_t i = 1; i < items.size(); ++i) {
        const QRect above = items[i - 1]->geometry(), below = items[i]->geometry();
        EXPECT_EQ(below.top() - above.bottom() - 1, 12) << i;
    }
    QLabel* text = nullptr;
    for (auto* label : hint->findChildren<QLabel*>())
        if (label->text() == hint->text()) text = label;
    ASSERT_NE(text, nullptr);
    EXPECT_LE(text->width(), 360);
    EXPECT_GT(text->height(), 1.5 * text->fontMetrics().height());
}

}  // namespace
