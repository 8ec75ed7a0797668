// A live switch of the desktop's look against a window first built in the
// other look: after the switch, every shown widget of every screen and sheet
// has the colours (palette and style sheet) that a window built fresh in the
// new look gives the same widget, so no colour stays as it was set when the
// widget was made.
#include <gtest/gtest.h>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <functional>
#include <map>
#include <sstream>

#include "EverySheet.h"
#include "FaultLines.h"
#include "TempDir.h"
#include "quillmere/model/AppModel.h"
#include "quillmere/model/SheetsModel.h"
#include "quillmere/parts/SheetParts.h"
#include "quillmere/services/DesktopLook.h"
#include "quillmere/theme/Vedor.h"
#include "quillmere/window/MainWindow.h"
#include "quillmere/window/ModalScrim.h"
#include "stillbrook/demo/DemoSeed.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/model/Clock.h"

using namespace quillmere;

namespace {

// The widget's place under `root`: each step its class, its object name and
// its rank among the siblings of that class, so one window's widget finds
// the same widget of another window built alike.
QString placeInTree(QWidget* widget, QWidget* root) {
    QStringList steps;
    for (QWidget* at = widget; at && at != root; at = at->parentWidget()) {
        int rank = 0;
        if (QWidget* up = at->parentWidget()) {
            for (QObject* sibling : up->children()) {
                if (sibling == at) break;
                if (sibling->metaObject() == at->metaObject()) ++rank;
            }
        }
        steps.prepend(QString::fromUtf8(at->metaObject()->className()) + QLatin1Char('#') + at->objectName() +
                      QLatin1Char('[') + QString::number(rank) + QLatin1Char(']'));
    }
    return steps.join(QLatin1Char('/'));
}

// What the look decides of each shown widget under `root`, by its place.
std::map<QString, std::string> coloursUnder(QWidget* root) {
    static const std::pair<QPalette::ColorRole, const char*> roles[] = {
        {QPalette::Window, "Window"},
        {QPalette::WindowText, "WindowText"},
        {QPalette::Base, "Base"},
        {QPalette::Text, "Text"},
        {QPalette::PlaceholderText, "Placeholder"},
        {QPalette::Button, "Button"},
        {QPalette::ButtonText, "ButtonText"},
        {QPalette::Highlight, "Highlight"}};
    // Shown as a person sees it: a widget that follows the look on paint
    // has painted.
    (void)root->grab();
    std::map<QString, std::string> out;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (!w->isVisible()) continue;
        std::ostringstream text;
        for (const auto& [role, name] : roles)
            text << name << '='
                 << w->palette().color(QPalette::Active, role).name(QColor::HexArgb).toStdString() << ' ';
        if (!w->styleSheet().isEmpty()) text << "sheet={" << w->styleSheet().toStdString() << '}';
        out[placeInTree(w, root)] = text.str();
    }
    return out;
}

class LookSwitch : public ::testing::Test {
protected:
    void SetUp() override {
        stillbrook::Clock::fixedNow = stillbrook::DemoSeed::now();
        core = std::make_shared<stillbrook::Wrenlow>((dir / "wrenlow.sqlite").string(), nullptr, nullptr,
                                                     nullptr, nullptr);
        keys = stillbrook::DemoSeed::seed(*core);
        before = QApplication::palette();
    }
    void TearDown() override {
        Vedor::setDesktopScheme(std::nullopt);
        QApplication::setPalette(before);
        stillbrook::Clock::fixedNow.reset();
    }

    // One window over the demo data and the walk through its places.
    struct Shown {
        std::unique_ptr<AppModel> model;
        std::unique_ptr<MainWindow> window;
        bool settle() {
            const bool done = QTest::qWaitFor([&] { return !model->busy(); }, 20000);
            QApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QApplication::processEvents();
            return done;
        }
    };
    std::unique_ptr<Shown> open() {
        auto shown = std::make_unique<Shown>();
        shown->model = std::make_unique<AppModel>(core, true, keys.at("quoravel"), std::nullopt);
        shown->window = std::make_unique<MainWindow>(*shown->model, "/opt/Tessarine/tessarine");
        shown->window->resize(1440, 900);
        shown->window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(shown->window.get()));
        EXPECT_TRUE(shown->settle());
        return shown;
    }
    // Each place of the window with what it shows, as `visit` takes it.
    void walk(Shown& s, const std::function<void(const std::string&, QWidget*)>& visit) {
        AppModel& m = *s.model;
        const std::int64_t main = keys.at("quoravel");
        m.select(Selection::app(main));
        for (MainTab tab : allTabs) {
            m.setTab(tab);
            ASSERT_TRUE(s.settle());
            visit("tab " + std::to_string(int(tab)), s.window.get());
        }
        m.select(Selection::app(keys.at("brainstorm")));
        ASSERT_TRUE(s.settle());
        visit("brainstorm", s.window.get());
        m.select(Selection::settings());
        ASSERT_TRUE(s.settle());
        visit("settings", s.window.get());
        m.select(Selection::app(main));
        m.setTab(MainTab::board);
        ASSERT_TRUE(s.settle());
        const auto app = m.currentApp();
        ASSERT_TRUE(app);
        for (const auto& sheet : windowtest::everySheet(m, *app)) {
            sheet.open();
            ASSERT_TRUE(s.settle());
            ModalScrim* top = nullptr;
            for (QObject* child : s.window->children())
                if (auto* scrim = qobject_cast<ModalScrim*>(child); scrim && scrim->isVisible()) top = scrim;
            ASSERT_TRUE(top) << sheet.name;
            visit(std::string("sheet ") + sheet.name, top->content());
            sheet.close();
            ASSERT_TRUE(s.settle());
        }
    }

    testsupport::TempDir dir;
    std::shared_ptr<stillbrook::Wrenlow> core;
    std::map<std::string, std::int64_t> keys;
    QPalette before;
};

}  // namespace

TEST_F(LookSwitch, EveryColourOfEveryPlaceFollowsALiveSwitchAsAFreshWindowShowsIt) {
    // 1 is the desktop's dark scheme, 2 its light one.
    for (std::uint32_t first : {2u, 1u}) {
        const std::uint32_t then = first == 1 ? 2 : 1;
        const std::string direction = first == 1 ? "dark to light" : "light to dark";
        SCOPED_TRACE(direction);
        DesktopLook::applyScheme(first);
        auto switched = open();
        // Each place is shown in the first look, then the look switches
        // under it and back again before the walk goes on: what a place
        // builds as it opens is met built in the first look.
        std::map<std::string, std::map<QString, std::string>> after;
        walk(*switched, [&](const std::string& place, QWidget* root) {
            DesktopLook::applyScheme(then);
            QApplication::processEvents();
            after[place] = coloursUnder(root);
            DesktopLook::applyScheme(first);
            QApplication::processEvents();
        });
        switched.reset();

        DesktopLook::applyScheme(then);
        auto fresh = open();
        std::vector<std::string> faults;
        int compared = 0;
        walk(*fresh, [&](const std::string& place, QWidget* root) {
            const auto& old = after[place];
            for (const auto& [path, colours] : coloursUnder(root)) {
                auto it = old.find(path);
                if (it == old.end()) continue;
                ++compared;
                if (it->second != colours)
                    faults.push_back(direction + ", " + place + ": " + path.toStdString() +
                                     "\n  after the switch " + it->second + "\n  built in the look " +
                                     colours);
            }
        });
        fresh.reset();
        // The walk met the window, not a handful of stray widgets.
        EXPECT_GT(compared, 1000) << direction;
        EXPECT_TRUE(faults.empty()) << faults.size() << " widgets keep the old look's colours:\n"
                                    << testsupport::lines(faults);
    }
}

// The sweep's own check: a field made by the shared helper in one look,
// switched live, reads like one made in the new look; a field whose ink was
// fixed at creation does not.
TEST_F(LookSwitch, APlainFieldsInkFollowsTheSwitchAndAFixedInkIsCaught) {
    DesktopLook::applyScheme(1);
    QWidget holder;
    QLineEdit* helped = plainLineEdit(QFont(), &holder);
    auto* fixed = new QLineEdit(&holder);
    QPalette palette = fixed->palette();
    palette.setColor(QPalette::Text, Vedor::ink.now());
    fixed->setPalette(palette);
    holder.show();
    DesktopLook::applyScheme(2);
    QApplication::processEvents();
    (void)holder.grab();
    const QColor ink = Vedor::ink.now();
    EXPECT_EQ(helped->palette().color(QPalette::Active, QPalette::Text), ink);
    EXPECT_EQ(helped->palette().color(QPalette::Active, QPalette::PlaceholderText), Vedor::inkGhost.now());
    EXPECT_NE(fixed->palette().color(QPalette::Active, QPalette::Text), ink);
}
