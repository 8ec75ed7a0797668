// The window by the keyboard alone, over a real database whose stores are
// loopback fakes: an app added from the welcome page and from the add sheet
// with Tab, Space and Return only; the focus ring each control wears, drawn
// light and dark; Return pressing a sheet's default button; and a click on a
// button leaving the keyboard in the field the user types in.
#include <QAbstractButton>
#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>
#include <filesystem>
#include <set>
#include <utility>

#include "FacadeStorage.h"
#include "FixtureWork.h"
#include "ModelRoad.h"
#include "OnScreen.h"
#include "quillmere/board/BoardToolbar.h"
#include "quillmere/board/BoardView.h"
#include "quillmere/model/AIState.h"
#include "quillmere/model/SettingsModel.h"
#include "quillmere/model/SheetsModel.h"
#include "quillmere/parts/SheetParts.h"
#include "quillmere/setup/AddAppSheet.h"
#include "quillmere/setup/AppDetailsSheet.h"
#include "quillmere/theme/Fields.h"
#include "quillmere/theme/KeyFocus.h"
#include "quillmere/theme/Vedor.h"
#include "quillmere/window/MainWindow.h"
#include "quillmere/window/MainWindowActions.h"
#include "quillmere/window/ModalScrim.h"
#include "quillmere/window/Welcome.h"

using namespace modelroad;
using namespace quillmere;
using Layer = SheetLayers::Layer;

namespace {

std::string nameOf(QWidget* widget) {
    if (!widget) return "nothing";
    std::string name = widget->metaObject()->className();
    QString text;
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) text = button->text();
    if (text.isEmpty()) text = widget->accessibleName();
    if (auto* line = qobject_cast<QLineEdit*>(widget); line && text.isEmpty()) text = line->placeholderText();
    if (!text.isEmpty()) name += " \"" + text.toStdString() + "\"";
    return name;
}

QString titleOf(QWidget* widget) {
    auto* button = qobject_cast<QAbstractButton*>(widget);
    return button ? button->text() : QString();
}

class Keyboard : public ModelRoad {
protected:
    void TearDown() override {
        if (m) {
            EXPECT_TRUE(settle(*m));
        }
        window.reset();
        m.reset();
        ModelRoad::TearDown();
    }
    void showWindow() {
        m = model();
        ASSERT_TRUE(settle(*m));
        window = std::make_unique<MainWindow>(*m, "/opt/Tessarine/tessarine");
        window->resize(1280, 860);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(settle(*m));
        QApplication::processEvents();
    }
    void key(Qt::Key k, Qt::KeyboardModifiers mods = {}) {
        QTest::keyClick(window->windowHandle(), k, mods);
        QApplication::processEvents();
    }
    void type(const QString& text) {
        for (QChar c : text) QTest::keyClick(window->windowHandle(), c.toLatin1());
        QApplication::processEvents();
    }
    static QWidget* focused() { return QApplication::focusWidget(); }
    // Presses Tab until the focus is on a button of that title (at most
    // `limit` presses); the widgets met on the way, in order.
    std::vector<QWidget*> tabTo(const QString& title, int limit = 60) {
        std::vector<QWidget*> met;
        for (int i = 0; i < limit && titleOf(focused()) != title; ++i) {
            key(Qt::Key_Tab);
            met.push_back(focused());
        }
        return met;
    }
    ModalScrim* addSheetScrim() const { return window->sheets()->scrim(Layer::addApp); }
    AddAppSheet* addSheet() const {
        ModalScrim* scrim = addSheetScrim();
        return scrim ? qobject_cast<AddAppSheet*>(scrim->content()) : nullptr;
    }

    std::unique_ptr<AppModel> m;
    std::unique_ptr<MainWindow> window;
};

std::string walk(const std::vector<QWidget*>& met) {
    std::string out;
    for (QWidget* w : met) out += "  " + nameOf(w) + "\n";
    return out;
}

}  // namespace

TEST_F(Keyboard, AnAppIsAddedFromTheWelcomePageWithTheKeyboardAlone) {
    showWindow();
    auto* welcome = window->findChild<WelcomeView*>();
    ASSERT_TRUE(welcome && welcome->isVisible());
    // Once the key form is filled (the file dialog stands in for the chosen
    // key), Connect is a stop like the rest.
    testsupport::writeFile(dir.path() / "AuthKey_ABC123.p8",
                           "-----BEGIN PRIVATE KEY-----\nx\n-----END PRIVATE KEY-----\n");
    welcome->keyChosen((dir.path() / "AuthKey_ABC123.p8").string());
    welcome->issuerField()->setText("69a6de70-0000-47e3-e053-5b8c7c11a4d1");
    Q_EMIT welcome->issuerField()->textEdited(welcome->issuerField()->text());
    ASSERT_TRUE(welcome->connectPill()->isEnabled());
    // The AI cards show their terminal steps (and Copy) once the tools'
    // detection has answered, which on a busy machine is after the window
    // has settled.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !m->settingsModel().aiStatus().empty() && !AIState::shared().checking; }, 20000));
    QApplication::processEvents();

    // Round the whole window once: every button of the page is met.
    key(Qt::Key_Tab);
    QWidget* first = focused();
    std::vector<QWidget*> round{first};
    for (int i = 0; i < 80; ++i) {
        key(Qt::Key_Tab);
        if (focused() == first) break;
        round.push_back(focused());
    }
    ASSERT_EQ(focused(), first) << "Tab never came round:\n" << walk(round);
    std::set<QString> titles;
    for (QWidget* w : round) titles.insert(titleOf(w));
    // The key file's pill is titled with the chosen file's name.
    for (const QString title :
         {"Search the App Store", "Import an Astro export", "AuthKey_ABC123.p8", "Connect", "Copy"})
        EXPECT_TRUE(titles.count(title)) << title.toStdString() << " was skipped:\n" << walk(round);
    // In reading order: the page's first pill before the key form's.
    auto at = [&](const QString& title) {
        return std::find_if(round.begin(), round.end(), [&](QWidget* w) { return titleOf(w) == title; }) -
               round.begin();
    };
    EXPECT_LT(at("Search the App Store"), at("Import an Astro export"));
    EXPECT_LT(at("Import an Astro export"), at("AuthKey_ABC123.p8"));
    EXPECT_LT(at("AuthKey_ABC123.p8"), at("Connect"));
    EXPECT_LT(at("Connect"), at("Copy"));

    // The first step's pill, by Tab, wears the ring; Space opens the sheet,
    // whose search field takes the typing.
    tabTo("Search the App Store");
    ASSERT_EQ(titleOf(focused()), "Search the App Store");
    ASSERT_TRUE(FocusRing::of(focused()) && FocusRing::of(focused())->shown());
    key(Qt::Key_Space);
    ASSERT_TRUE(m->sheets().addAppOpen());
    AddAppSheet* sheet = addSheet();
    ASSERT_TRUE(sheet);
    ASSERT_EQ(focused(), sheet->searchField());
    type("lumen");
    key(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet->searching() && !sheet->results().empty(); }, 20000));
    QApplication::processEvents();

    // Tab: the kind (Mine), then the first result's "Add"; Space tracks it.
    key(Qt::Key_Tab);
    ASSERT_TRUE(qobject_cast<Segments*>(focused())) << nameOf(focused());
    EXPECT_EQ(static_cast<Segments*>(focused())->selection(), "mine");
    key(Qt::Key_Tab);
    ASSERT_EQ(titleOf(focused()), "Add") << nameOf(focused());
    EXPECT_TRUE(FocusRing::of(focused())->shown());
    key(Qt::Key_Space);
    EXPECT_FALSE(m->sheets().addAppOpen());
    ASSERT_TRUE(QTest::qWaitFor([&] { return m->toast() && m->toast()->starts_with("Tracking "); }, 20000));
    ASSERT_TRUE(settle(*m));
    const auto mine = fixture([&] { return rowsOf(*core).apps.apps(AppKind::mine); });
    ASSERT_EQ(mine.size(), 1u);
    EXPECT_EQ(*m->toast(), "Tracking " + mine[0].name);
    EXPECT_EQ(m->selection(), Selection::app(mine[0].id));
    jobsEnd();
}

TEST_F(Keyboard, TheAddSheetTracksACompetitorByTheKeyboardAlone) {
    addApp({"us"});
    showWindow();
    key(Qt::Key_N, Qt::ControlModifier);
    ASSERT_TRUE(m->sheets().addAppOpen());
    AddAppSheet* sheet = addSheet();
    ASSERT_TRUE(sheet);
    QApplication::processEvents();
    ASSERT_EQ(focused(), sheet->searchField());
    ASSERT_EQ(sheet->marketList()->markets(), (QStringList{"us", "gb", "de"}));
    type("photo");
    key(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet->searching() && !sheet->results().empty(); }, 20000));
    QApplication::processEvents();

    // Round the sheet from its field: each control once, in reading order.
    std::vector<QWidget*> round;
    for (int i = 0; i < 40; ++i) {
        key(Qt::Key_Tab);
        if (focused() == sheet->searchField()) break;
        round.push_back(focused());
    }
    ASSERT_EQ(focused(), sheet->searchField()) << walk(round);
    // Where the first widget whose name ends so stands in the round.
    auto at = [&](const std::string& ending, std::size_t from = 0) {
        for (std::size_t i = from; i < round.size(); ++i)
            if (nameOf(round[i]).ends_with(ending)) return i;
        return round.size();
    };
    const std::size_t kind = at("Segments \"Whose app\"");
    const std::size_t firstResult = std::min(at("\"Open\""), at("\"Add\""));
    const std::size_t us = at("\"Remove US\""), gb = at("\"Remove GB\""), plus = at("\"Add a market\"");
    const std::size_t modes = at("Segments \"What to add\"", kind + 1), close = at("\"Close\"");
    for (std::size_t found : {kind, firstResult, us, gb, plus, modes, close})
        ASSERT_LT(found, round.size()) << walk(round);
    EXPECT_EQ(static_cast<Segments*>(round[kind])->selection(), "mine");
    EXPECT_LT(kind, firstResult) << walk(round);
    EXPECT_LT(firstResult, us) << walk(round);
    EXPECT_LT(us, gb) << walk(round);
    EXPECT_LT(gb, plus) << walk(round);
    // The header's mode and close come round after the brief: the walk
    // started in the field below them.
    EXPECT_LT(plus, modes) << walk(round);
    EXPECT_LT(modes, close) << walk(round);
    EXPECT_TRUE(
        std::any_of(round.begin(), round.end(), [](QWidget* w) { return qobject_cast<QLineEdit*>(w); }))
        << "the brief field was skipped:\n"
        << walk(round);

    // Space on a market chip removes that market.
    for (int i = 0; i < 40 && !nameOf(focused()).ends_with("\"Remove GB\""); ++i) key(Qt::Key_Tab);
    ASSERT_TRUE(nameOf(focused()).ends_with("\"Remove GB\"")) << nameOf(focused());
    key(Qt::Key_Space);
    QApplication::processEvents();
    EXPECT_EQ(sheet->marketList()->markets(), (QStringList{"us", "de"}));

    // Back to the kind: Right picks Competitor; Tab goes on to the first
    // result that is not tracked yet, and Space tracks it as a competitor.
    for (int i = 0; i < 40; ++i) {
        auto* segments = qobject_cast<Segments*>(focused());
        if (segments && segments->selection() == "mine") break;
        key(Qt::Key_Tab);
    }
    ASSERT_TRUE(qobject_cast<Segments*>(focused())) << nameOf(focused());
    key(Qt::Key_Right);
    EXPECT_EQ(sheet->kind(), AppKind::competitor);
    tabTo("Add");
    ASSERT_EQ(titleOf(focused()), "Add");
    const int before = count("SELECT COUNT(*) FROM apps WHERE kind='competitor'");
    key(Qt::Key_Space);
    EXPECT_FALSE(m->sheets().addAppOpen());
    ASSERT_TRUE(QTest::qWaitFor([&] { return m->toast() && m->toast()->starts_with("Tracking "); }, 20000));
    ASSERT_TRUE(settle(*m));
    EXPECT_EQ(count("SELECT COUNT(*) FROM apps WHERE kind='competitor'"), before + 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM apps WHERE kind='competitor' AND markets='[\"us\",\"de\"]'"), 1);
    jobsEnd();
}

TEST_F(Keyboard, ReturnPressesTheSheetsDefaultButtonAndSpaceNeverLeavesAField) {
    const auto app = addApp({"us"});
    showWindow();
    m->select(Selection::app(app));
    ASSERT_TRUE(settle(*m));
    m->sheets().setDetailsOpen(true);
    QApplication::processEvents();
    auto* scrim = window->sheets()->scrim(Layer::details);
    ASSERT_TRUE(scrim);
    auto* sheet = qobject_cast<AppDetailsSheet*>(scrim->content());
    ASSERT_TRUE(sheet);
    auto* brief = sheet->briefField()->findChild<QLineEdit*>();
    ASSERT_TRUE(brief);
    for (int i = 0; i < 40 && focused() != brief; ++i) key(Qt::Key_Tab);
    ASSERT_EQ(focused(), brief);
    key(Qt::Key_End);
    type(" for travellers");
    key(Qt::Key_Return);
    // Save writes off the window's thread and closes the sheet when done.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !m->sheets().detailsOpen(); }, 10000))
        << "Return did not press Save";
    ASSERT_TRUE(settle(*m));
    EXPECT_EQ(count("SELECT COUNT(*) FROM apps WHERE brief='A photo editor for travellers'"), 1);

    // In the add sheet's search field Return searches and presses nothing else.
    key(Qt::Key_N, Qt::ControlModifier);
    AddAppSheet* add = addSheet();
    ASSERT_TRUE(add);
    QApplication::processEvents();
    type("ab");
    key(Qt::Key_Return);
    EXPECT_TRUE(m->sheets().addAppOpen());
    EXPECT_EQ(add->searchesStarted(), 1);
    ASSERT_TRUE(settle(*m));
    // A blank typed into a field stays in the field.
    key(Qt::Key_Space);
    EXPECT_EQ(add->searchField()->text(), "ab ");
    key(Qt::Key_Escape);
    EXPECT_FALSE(m->sheets().addAppOpen());
}

TEST_F(Keyboard, AClickOnAButtonLeavesTheKeyboardInTheFieldTheUserTypesIn) {
    const auto app = addApp({"us"});
    showWindow();
    m->select(Selection::app(app));
    ASSERT_TRUE(settle(*m));
    auto* board = window->findChild<BoardView*>();
    ASSERT_TRUE(board);
    QLineEdit* find = board->toolbar()->searchField();
    ASSERT_TRUE(onscreen::click(*find));
    ASSERT_EQ(focused(), find);
    type("pho");
    const auto& chips = board->toolbar()->chips();
    ASSERT_FALSE(chips.empty());
    // The verdict chips show on a wide window.
    window->resize(1800, 900);
    QApplication::processEvents();
    ASSERT_TRUE(QTest::qWaitFor([&] { return chips.front()->isVisible(); }, 2000));
    ASSERT_TRUE(onscreen::click(*chips.front()))
        << nameOf(window->childAt(chips.front()->mapTo(window.get(), chips.front()->rect().center())));
    QApplication::processEvents();
    EXPECT_EQ(focused(), find) << nameOf(focused());
    ASSERT_TRUE(onscreen::click(*chips.front()));
    type("to");
    EXPECT_EQ(find->text(), "photo");
    // A sheet opened by a click hands its first control the keyboard without
    // a ring; the first key shows where the keyboard is.
    ASSERT_TRUE(onscreen::click(*board->toolbar()->exportPill()));
    ASSERT_TRUE(m->sheets().exportOpen());
    QApplication::processEvents();
    ASSERT_TRUE(window->sheets()->scrim(Layer::exportReport)->isAncestorOf(focused())) << nameOf(focused());
    auto ringsShown = [&] {
        int shown = 0;
        for (QWidget* ring : window->findChildren<QWidget*>(QStringLiteral("FocusRing")))
            shown += ring->isVisible();
        return shown;
    };
    EXPECT_EQ(ringsShown(), 0);
    for (int i = 0; i < 10 && !dynamic_cast<PressButton*>(focused()); ++i) key(Qt::Key_Tab);
    auto* button = dynamic_cast<PressButton*>(focused());
    ASSERT_TRUE(button) << nameOf(focused());
    EXPECT_TRUE(FocusRing::of(button)->shown());
    EXPECT_EQ(ringsShown(), 1);
    key(Qt::Key_Escape);
    EXPECT_FALSE(m->sheets().exportOpen());
}

// At scale 1 and at 150 %, where the ring's edges fall between pixels.
TEST_F(Keyboard, EachKindOfControlWearsTheFocusRingLightAndDark) {
    std::filesystem::create_directories(TESSARINE_TEST_OUTPUT);
    for (const auto& [dark, scale] :
         {std::pair{false, 1.0}, std::pair{true, 1.0}, std::pair{false, 1.5}, std::pair{true, 1.5}}) {
        SCOPED_TRACE(std::string(dark ? "dark" : "light") + " at " + std::to_string(scale));
        Vedor::setAppearanceOverride(dark);
        // The pictures at 1.5 are named so; those at 1 keep their names.
        const QString at = scale == 1.0 ? QString() : QStringLiteral("-at-1.5");
        GlassPanel panel(14, true, std::nullopt);
        auto* row = new QHBoxLayout(&panel);
        row->setContentsMargins(16, 16, 16, 16);
        row->setSpacing(10);
        auto* primary =
            new Pill("Search the App Store", QStringLiteral("magnifyingglass"), PillKind::primary);
        auto* quiet = new Pill("Copy", QStringLiteral("doc.on.doc"), PillKind::quiet);
        auto* segments = new Segments({{"mine", "Mine"}, {"competitor", "Competitor"}}, "mine");
        auto* toggle = new VedorSwitch(true);
        auto* close = new CloseButton;
        for (QWidget* w : std::initializer_list<QWidget*>{primary, quiet, segments, toggle, close})
            row->addWidget(w);
        MarketList markets({"us", "gb"});
        row->addWidget(&markets);
        panel.resize(760, 64);
        panel.show();
        QApplication::setActiveWindow(&panel);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
        auto draw = [&] {
            QApplication::processEvents();
            QImage image(panel.size() * scale, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(scale);
            image.fill(dark ? QColor(0x0A, 0x11, 0x20) : QColor(0xF5, 0xF7, 0xFB));
            panel.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
            return image;
        };
        // The window's activation hands the first control the keyboard;
        // the picture before shows none with it.
        if (QWidget* holder = QApplication::focusWidget()) holder->clearFocus();
        const QImage before = draw();
        before.save(QString::fromUtf8(TESSARINE_TEST_OUTPUT) +
                    (dark ? "/focus-none-dark" : "/focus-none-light") + at + ".png");
        const std::vector<QWidget*> controls{primary, quiet, segments, toggle, close};
        QTest::keyClick(&panel, Qt::Key_Tab);
        for (std::size_t i = 0; i < controls.size(); ++i) {
            SCOPED_TRACE(nameOf(controls[i]));
            ASSERT_EQ(QApplication::focusWidget(), controls[i]) << nameOf(QApplication::focusWidget());
            const QImage now = draw();
            // The ring is drawn where the control is, and nowhere else.
            const QRect box = QRectF(QPointF(controls[i]->geometry().topLeft()) * scale,
                                     QSizeF(controls[i]->size()) * scale)
                                  .toAlignedRect();
            EXPECT_NE(now.copy(box), before.copy(box));
            QImage outside = now, outsideBefore = before;
            for (QImage* picture : {&outside, &outsideBefore}) {
                // The box is in the picture's pixels.
                picture->setDevicePixelRatio(1);
                QPainter blank(picture);
                blank.fillRect(box, Qt::black);
            }
            EXPECT_EQ(outside, outsideBefore);
            if (auto* button = dynamic_cast<PressButton*>(controls[i])) {
                EXPECT_TRUE(FocusRing::of(button)->shown());
            }
            now.save(QString::fromUtf8(TESSARINE_TEST_OUTPUT) +
                     QStringLiteral("/focus-%1-%2%3.png").arg(i).arg(dark ? "dark" : "light").arg(at));
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        // The market chips come after, each with its ring over the chip.
        for (int k = 0; k < 3 && !nameOf(QApplication::focusWidget()).ends_with("\"Remove US\""); ++k)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_TRUE(nameOf(QApplication::focusWidget()).ends_with("\"Remove US\""))
            << nameOf(QApplication::focusWidget());
        draw().save(QString::fromUtf8(TESSARINE_TEST_OUTPUT) +
                    (dark ? "/focus-chip-dark" : "/focus-chip-light") + at + ".png");
        EXPECT_NE(draw(), before);
    }
    Vedor::setAppearanceOverride(std::nullopt);
}
