// The modal sheets of the main window: each opens from its model member in a
// scrim, closes on a click outside the sheet (never on the sheet itself) by
// resetting that member, and stacks in its fixed order under the toast. And
// the window's shortcuts: every key fires exactly one action.
#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>
#include <map>

#include <QScreen>
#include "FacadeStorage.h"
#include "TempDir.h"
#include "quillmere/board/BoardView.h"
#include "quillmere/history/CompetitorsView.h"
#include "quillmere/model/AppModel.h"
#include "quillmere/model/SheetsModel.h"
#include "quillmere/theme/Panels.h"
#include "quillmere/theme/Vedor.h"
#include "quillmere/window/MainWindow.h"
#include "quillmere/window/MainWindowActions.h"
#include "quillmere/window/ModalScrim.h"
#include "quillmere/window/Screens.h"
#include "stillbrook/db/RowStores.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/model/Clock.h"

using namespace quillmere;
using Layer = SheetLayers::Layer;

namespace {

// Presses and releases the main button at a point of `top`, delivered to the
// widget that is really there, as a user's click would be.
void clickAt(QWidget& top, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
    QWidget* target = top.childAt(at);
    if (!target) target = &top;
    QTest::mouseClick(target, button, {}, target->mapFrom(&top, at));
}

QPoint centreOf(QWidget& top, QWidget* inner) {
    return inner->mapTo(&top, inner->rect().center());
}

// A sheet of a given height with one button on it.
QWidget* sheet(int height, QPushButton** button) {
    auto* card = new QWidget;
    card->setFixedSize(400, height);
    auto* column = new QVBoxLayout(card);
    *button = new QPushButton(QStringLiteral("Do it"), card);
    column->addWidget(*button);
    column->addStretch(1);
    return card;
}

TEST(ModalScrim, ClicksOutsideTheSheetDismissItClicksOnItDoNot) {
    QWidget host;
    host.resize(1000, 700);
    int dismissed = 0;
    QPushButton* button = nullptr;
    auto* scrim = new ModalScrim([&] { ++dismissed; }, sheet(200, &button), &host);
    scrim->setGeometry(host.rect());
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    EXPECT_EQ(scrim->accessibleName(), "Close");

    QSignalSpy pressed(button, &QPushButton::clicked);
    clickAt(host, centreOf(host, button));
    EXPECT_EQ(pressed.count(), 1);
    // The card's own empty area belongs to the sheet.
    QWidget* card = scrim->content();
    clickAt(host, card->mapTo(&host, QPoint(card->width() - 5, card->height() - 5)));
    clickAt(host, centreOf(host, card), Qt::RightButton);
    EXPECT_EQ(dismissed, 0);

    // The margin beside and above a short sheet, and the far corner.
    const QPoint outside[] = {card->mapTo(&host, QPoint(-20, card->height() / 2)),
                              card->mapTo(&host, QPoint(card->width() / 2, -20)), QPoint(3, 3)};
    for (QPoint at : outside) clickAt(host, at);
    EXPECT_EQ(dismissed, 3);
}

// Collects what Qt says about painters while it lives.
class PainterComplaints {
public:
    PainterComplaints() {
        said().clear();
        previous_ = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
            if (text.contains(QLatin1String("QPainter")) ||
                text.contains(QLatin1String("Painter not active")))
                said().push_back(text);
        });
    }
    ~PainterComplaints() { qInstallMessageHandler(previous_); }
    static std::vector<QString>& said() {
        static std::vector<QString> lines;
        return lines;
    }

private:
    QtMessageHandler previous_;
};

TEST(ModalScrim, ASheetWithAFadingPartEntersWithOnePainter) {
    PainterComplaints complaints;
    QWidget window;
    window.resize(900, 700);
    auto* sheet = new QWidget;
    sheet->setFixedSize(420, 300);
    auto* column = new QVBoxLayout(sheet);
    auto* fading = new QLabel(QStringLiteral("Half shown"), sheet);
    fading->setAutoFillBackground(true);
    fading->setPalette(QPalette(Qt::red));
    fading->setMinimumHeight(120);
    auto* half = new QGraphicsOpacityEffect(fading);
    half->setOpacity(0.5);
    fading->setGraphicsEffect(half);
    column->addWidget(fading);
    auto* scrim = new ModalScrim([] {}, sheet, &window);
    scrim->setGeometry(window.rect());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Every frame of the sheet's entrance is painted to the window.
    ASSERT_NE(scrim->scrollArea()->graphicsEffect(), nullptr);
    for (int frame = 0; frame < 20 && scrim->scrollArea()->graphicsEffect(); ++frame) {
        window.repaint();
        QTest::qWait(16);
    }
    EXPECT_EQ(scrim->scrollArea()->graphicsEffect(), nullptr);
    window.repaint();
    EXPECT_TRUE(complaints.said().empty()) << complaints.said().front().toStdString();
}

TEST(ModalScrim, AShortSheetIsCentredATallOneScrollsWithItsMargins) {
    QWidget host;
    host.resize(1000, 600);
    QPushButton* button = nullptr;
    auto* shortScrim = new ModalScrim([] {}, sheet(200, &button), &host);
    shortScrim->setGeometry(host.rect());
    auto* tallScrim = new ModalScrim([] {}, sheet(1000, &button), &host);
    tallScrim->setGeometry(host.rect());
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));

    QWidget* small = shortScrim->content();
    QPoint top = small->mapTo(shortScrim, QPoint(0, 0));
    EXPECT_NEAR(top.y(), (600 - 200) / 2, 1);
    EXPECT_NEAR(top.x(), (1000 - 400) / 2, 1);
    EXPECT_EQ(shortScrim->scrollArea()->verticalScrollBar()->maximum(), 0);

    QScrollBar* bar = tallScrim->scrollArea()->verticalScrollBar();
    EXPECT_EQ(bar->maximum(), 1000 + 24 + 24 - tallScrim->scrollArea()->viewport()->height());
    EXPECT_EQ(tallScrim->content()->y(), 24);
    // The entrance ends with the sheet drawn directly.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !tallScrim->scrollArea()->graphicsEffect(); }));
}

class SheetsTest : public ::testing::Test {
protected:
    void SetUp() override {
        core = std::make_shared<stillbrook::Wrenlow>((dir / "wrenlow.sqlite").string(), nullptr, nullptr,
                                                     nullptr, nullptr);
    }
    std::int64_t addApp(const std::string& name) {
        return rowsOf(*core).apps.insertApp(name, std::nullopt, stillbrook::AppKind::mine, {"us"}, "");
    }
    static bool settle(AppModel& model) {
        return QTest::qWaitFor([&] { return !model.busy(); }, 5000);
    }
    // The model and the shown main window over the test's database.
    void showWindow() {
        model = std::make_unique<AppModel>(core, false, std::nullopt, std::nullopt);
        window = std::make_unique<MainWindow>(*model, "/opt/Tessarine/tessarine");
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        ASSERT_TRUE(settle(*model));
        QApplication::setActiveWindow(window.get());
    }
    void TearDown() override {
        if (model) {
            EXPECT_TRUE(settle(*model));
        }
        window.reset();
        model.reset();
    }
    // A built sheet answers by its name; a sheet still to come by its card's text.
    static QString sheetText(ModalScrim* scrim) {
        if (!scrim->content()->accessibleName().isEmpty()) return scrim->content()->accessibleName();
        auto* label = scrim->content()->findChild<QLabel*>();
        return label ? label->text() : QString();
    }
    // The visible overlays of the window, bottom to top.
    static std::vector<QWidget*> stack(MainWindow& window) {
        std::vector<QWidget*> shown;
        for (QObject* child : window.children()) {
            auto* widget = qobject_cast<QWidget*>(child);
            if (widget && widget->isVisible() &&
                (qobject_cast<ModalScrim*>(widget) || qobject_cast<ToastView*>(widget) ||
                 qobject_cast<DataNoteBar*>(widget)))
                shown.push_back(widget);
        }
        return shown;
    }

    testsupport::TempDir dir;
    std::shared_ptr<stillbrook::Wrenlow> core;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<MainWindow> window;
};

TEST_F(SheetsTest, EachMemberOpensItsSheetAndClosingResetsIt) {
    std::int64_t id = addApp("Alpha");
    showWindow();
    AppModel& model = *this->model;
    MainWindow& window = *this->window;
    auto app = model.currentApp();
    ASSERT_TRUE(app);

    struct Case {
        Layer layer;
        std::function<void()> open;
        std::function<bool()> isOpen;
        const char* text;
    };
    const Case cases[] = {
        {Layer::addApp, [&] { model.sheets().setAddAppOpen(true); },
         [&] { return model.sheets().addAppOpen(); }, "Add"},
        {Layer::details, [&] { model.sheets().setDetailsOpen(true); },
         [&] { return model.sheets().detailsOpen(); }, "App details"},
        {Layer::exportReport, [&] { model.sheets().setExportOpen(true); },
         [&] { return model.sheets().exportOpen(); }, "Export"},
        {Layer::publish, [&] { model.sheets().setPublishPlan(stillbrook::PublishPlan()); },
         [&] { return model.sheets().publishPlan().has_value(); }, "Publish confirmation"},
        {Layer::reportsConfirm, [&] { model.sheets().setReportsConfirm(app); },
         [&] { return model.sheets().reportsConfirm().has_value(); }, "Start Apple's daily reports"},
        {Layer::support, [&] { model.sheets().setSupport(SupportKind::problem); },
         [&] { return model.sheets().support().has_value(); }, "Report a problem"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(window.sheets()->scrim(c.layer), nullptr);
        c.open();
        ModalScrim* scrim = window.sheets()->scrim(c.layer);
        ASSERT_NE(scrim, nullptr);
        EXPECT_TRUE(scrim->isVisible());
        EXPECT_EQ(sheetText(scrim), c.text);
        EXPECT_EQ(scrim->geometry(), window.centralWidget()->geometry());
        // A user's click comes after the scrim has been laid out.
        QApplication::processEvents();
        clickAt(window, QPoint(window.width() - 4, window.height() - 4));
        EXPECT_FALSE(c.isOpen());
        EXPECT_EQ(window.sheets()->scrim(c.layer), nullptr);
        QApplication::processEvents();
    }
    EXPECT_EQ(model.selection(), Selection::app(id));
}

TEST_F(SheetsTest, SheetsStackInOrderAndOnlyTheTopOneCloses) {
    addApp("Alpha");
    showWindow();
    AppModel& model = *this->model;
    MainWindow& window = *this->window;
    // Opened in the reverse of their order, so the stacking is the layers'
    // own and not the order of opening.
    model.sheets().setSupport(SupportKind::feedback);
    model.sheets().setDataNote(std::string("Apple changed its search page."));
    model.sheets().setExportOpen(true);
    model.sheets().setAddAppOpen(true);
    model.flash("Saved");
    QApplication::processEvents();
    auto* addApp = window.sheets()->scrim(Layer::addApp);
    auto* exportSheet = window.sheets()->scrim(Layer::exportReport);
    auto* support = window.sheets()->scrim(Layer::support);
    auto shown = stack(window);
    ASSERT_EQ(shown.size(), 5u);
    EXPECT_EQ(shown[0], addApp);
    EXPECT_EQ(shown[1], exportSheet);
    EXPECT_NE(qobject_cast<DataNoteBar*>(shown[2]), nullptr);
    EXPECT_EQ(shown[3], support);
    EXPECT_EQ(shown[4], window.toast());

    clickAt(window, QPoint(4, window.height() - 4));
    EXPECT_FALSE(model.sheets().support());
    EXPECT_TRUE(model.sheets().exportOpen());
    EXPECT_TRUE(model.sheets().addAppOpen());
    clickAt(window, QPoint(4, window.height() - 4));
    EXPECT_FALSE(model.sheets().exportOpen());
    EXPECT_TRUE(model.sheets().addAppOpen());
    EXPECT_TRUE(model.sheets().dataNote());
    QApplication::processEvents();
}

TEST_F(SheetsTest, AnAppSheetWaitsForAnAppAndSwitchingSupportKindMakesAFreshSheet) {
    std::int64_t id = addApp("Alpha");
    showWindow();
    AppModel& model = *this->model;
    MainWindow& window = *this->window;
    model.select(Selection::none());
    model.sheets().setDetailsOpen(true);
    EXPECT_EQ(window.sheets()->scrim(Layer::details), nullptr);
    model.select(Selection::app(id));
    ASSERT_TRUE(settle(model));
    EXPECT_NE(window.sheets()->scrim(Layer::details), nullptr);

    model.sheets().setSupport(SupportKind::problem);
    QPointer<ModalScrim> problem = window.sheets()->scrim(Layer::support);
    ASSERT_TRUE(problem);
    model.sheets().setSupport(SupportKind::feedback);
    QPointer<ModalScrim> feedback = window.sheets()->scrim(Layer::support);
    ASSERT_TRUE(feedback);
    EXPECT_NE(problem.data(), feedback.data());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(problem.isNull());
    // A closed sheet opens fresh.
    model.sheets().setSupport(std::nullopt);
    model.sheets().setSupport(SupportKind::feedback);
    EXPECT_NE(window.sheets()->scrim(Layer::support), feedback.data());
    ASSERT_TRUE(settle(model));
}

// Every key of the window belongs to one action: pressing it fires that one
// action and no other (a key bound twice would fire neither).
TEST_F(SheetsTest, EveryShortcutFiresExactlyOneAction) {
    std::int64_t id = addApp("Alpha");
    rowsOf(*core).apps.updateApp(id, {.playPackage = "com.example.alpha"});
    showWindow();
    MainWindow& window = *this->window;

    std::map<QString, int> bound;
    for (QAction* item : window.findChildren<QAction*>()) {
        for (const QKeySequence& keys : item->shortcuts()) ++bound[keys.toString()];
    }
    for (QShortcut* shortcut : window.findChildren<QShortcut*>()) ++bound[shortcut->key().toString()];
    for (const auto& [keys, count] : bound) EXPECT_EQ(count, 1) << keys.toStdString();
    EXPECT_EQ(bound.count(QKeySequence(Qt::CTRL | Qt::Key_N).toString()), 1u);

    // The actions' own work (checks, quitting, windows) is not what is
    // measured here: only which actions a key triggers.
    std::vector<QAction*> actions;
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    for (QAction* item : window.findChildren<QAction*>()) {
        if (item->shortcut().isEmpty()) continue;
        QObject::disconnect(item, &QAction::triggered, nullptr, nullptr);
        actions.push_back(item);
        spies.push_back(std::make_unique<QSignalSpy>(item, &QAction::triggered));
    }
    EXPECT_GE(actions.size(), 15u);
    for (std::size_t i = 0; i < actions.size(); ++i) {
        QAction* item = actions[i];
        SCOPED_TRACE(item->text().toStdString());
        ASSERT_TRUE(item->isEnabled());
        for (auto& spy : spies) spy->clear();
        QTest::keySequence(&window, item->shortcut());
        int fired = 0;
        for (auto& spy : spies) fired += static_cast<int>(spy->count());
        EXPECT_EQ(spies[i]->count(), 1);
        EXPECT_EQ(fired, 1);
    }
}

TEST_F(SheetsTest, CtrlNOpensTheAddAppSheetOverTheWindow) {
    showWindow();
    AppModel& model = *this->model;
    MainWindow& window = *this->window;
    const QColor plain = window.grab().toImage().pixelColor(5, 300);
    QTest::keyClick(&window, Qt::Key_N, Qt::ControlModifier);
    EXPECT_TRUE(model.sheets().addAppOpen());
    ModalScrim* scrim = window.sheets()->scrim(Layer::addApp);
    ASSERT_NE(scrim, nullptr);
    // The scrim covers the window's content under the menu bar.
    EXPECT_EQ(scrim->geometry().top(), window.menuBar()->geometry().bottom() + 1);
    EXPECT_EQ(scrim->geometry().bottom(), window.height() - 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !scrim->scrollArea()->graphicsEffect(); }));
    std::filesystem::create_directories(TESSARINE_TEST_OUTPUT);
    window.grab().save((QString::fromUtf8(TESSARINE_TEST_OUTPUT) + QStringLiteral("/add-app-sheet.png")),
                       "PNG");
    // Black at 45 % over the window.
    const QColor dimmed = window.grab().toImage().pixelColor(5, 300);
    EXPECT_NEAR(dimmed.red(), plain.red() * 0.55, 3);
    EXPECT_NEAR(dimmed.green(), plain.green() * 0.55, 3);
    // Pressing it again while open changes nothing.
    QTest::keyClick(&window, Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(window.sheets()->scrim(Layer::addApp), scrim);
}

}  // namespace

// Where the screen under an open sheet is not dimmed: the bounding box of
// every pixel below the menu bar and outside the sheet's card (and its
// shadow) that kept more than 70 % of its brightness; empty when none did.
QRect undimmed(const QImage& before, const QImage& after, const QRect& card, int top) {
    QRect bright;
    for (int y = top; y < before.height(); y += 2)
        for (int x = 0; x < before.width(); x += 2) {
            if (card.adjusted(-40, -40, 40, 40).contains(x, y)) continue;
            const int was = qGray(before.pixel(x, y)), now = qGray(after.pixel(x, y));
            // Measured against the brightest pixel near it before, so that a
            // thin dark line that went (a focus ring or an outline that the
            // sheet's taking of the focus removed) does not read as a bright
            // spot; a part left undimmed keeps its own brightness all over.
            int near = was;
            for (int dy = -4; dy <= 4; dy += 2)
                for (int dx = -4; dx <= 4; dx += 2) {
                    const int nx = x + dx, ny = y + dy;
                    if (nx >= 0 && ny >= 0 && nx < before.width() && ny < before.height())
                        near = std::max(near, qGray(before.pixel(nx, ny)));
                }
            if (was > 60 && now > was * 0.7 && now > near * 0.7) bright |= QRect(x, y, 2, 2);
        }
    return bright;
}

TEST_F(SheetsTest, TheDimmingCoversTheInspectorAndTheRivalsPanelAndAClickThereCloses) {
    std::int64_t id = addApp("Alpha");
    std::int64_t kw = rowsOf(*core).keywords.addKeyword(id, "focus timer");
    // Rivals above the unranked app, so the Competitors tab has its panel.
    stillbrook::CheckRecord reading;
    reading.keywordId = kw;
    reading.storefront = "us";
    reading.day = stillbrook::Clock::today();
    reading.term = "focus timer";
    for (int j = 0; j < 5; ++j) {
        stillbrook::StoreApp rival;
        rival.id = std::to_string(5000 + j);
        rival.name = "Rival " + std::to_string(j);
        reading.topApps.push_back(rival);
    }
    rowsOf(*core).readings.saveCheck(reading, "check");
    showWindow();
    std::filesystem::create_directories(TESSARINE_TEST_OUTPUT);
    const struct {
        const char* name;
        std::function<QWidget*()> open;
    } screens[] = {
        {"inspector",
         [&]() -> QWidget* {
             model->shown().setSelectedCell(CellRef{kw, "us"});
             QTest::qWait(700);  // slid in
             auto* board = window->screenArea()->findChild<BoardView*>();
             return board ? board->sidePanel() : nullptr;
         }},
        {"rivals",
         [&]() -> QWidget* {
             QTest::keyClick(window.get(), Qt::Key_3, Qt::ControlModifier);
             QTest::qWait(900);  // the tab's accent has glided there
             auto* rivals = window->screenArea()->findChild<CompetitorsView*>();
             return rivals && rivals->showsList() ? rivals->gapsPanel() : nullptr;
         }},
    };
    for (const auto& screen : screens) {
        SCOPED_TRACE(screen.name);
        QWidget* panel = screen.open();
        ASSERT_NE(panel, nullptr);
        ASSERT_TRUE(settle(*model));
        for (bool dark : {false, true}) {
            Vedor::setAppearanceOverride(dark);
            // The keys that opened the screen ring the focused control, and the
            // sheet takes the focus, so the ring's colour would go from under
            // the dimming and read as a brighter spot: the picture before is
            // taken with no control focused.
            if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
            window->repaint();
            QApplication::processEvents();
            const QImage before = window->screen()->grabWindow(window->winId()).toImage();
            QTest::keyClick(window.get(), Qt::Key_E, Qt::ControlModifier);
            ModalScrim* scrim = window->sheets()->scrim(Layer::exportReport);
            ASSERT_NE(scrim, nullptr);
            ASSERT_TRUE(QTest::qWaitFor([&] { return !scrim->scrollArea()->graphicsEffect(); }, 10000));
            QApplication::processEvents();
            const QImage after = window->screen()->grabWindow(window->winId()).toImage();
            const QString look = dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png");
            before.save(QString::fromUtf8(TESSARINE_TEST_OUTPUT) + "/sheet-over-" + screen.name + "-before" +
                        look);
            after.save(QString::fromUtf8(TESSARINE_TEST_OUTPUT) + "/sheet-over-" + screen.name + look);
            const QRect card(scrim->content()->mapTo(window.get(), QPoint()), scrim->content()->size());
            const QRect bright = undimmed(before, after, card, window->menuBar()->height());
            EXPECT_TRUE(bright.isEmpty()) << "undimmed at " << bright.x() << "," << bright.y() << " "
                                          << bright.width() << "x" << bright.height();
            // The panel lies outside the sheet: a click on it is a click on
            // the dimming, which closes the sheet and reaches nothing below.
            const QPoint at = panel->mapTo(window.get(), panel->rect().center());
            EXPECT_FALSE(card.contains(at));
            QWidget* hit = window->childAt(at);
            ASSERT_NE(hit, nullptr);
            EXPECT_TRUE(scrim == hit || scrim->isAncestorOf(hit));
            QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
            QApplication::processEvents();
            EXPECT_FALSE(model->sheets().exportOpen());
            EXPECT_EQ(window->sheets()->scrim(Layer::exportReport), nullptr);
        }
        Vedor::setAppearanceOverride(std::nullopt);
    }
}
