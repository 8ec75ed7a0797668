// What assistive technology reads of the drawn controls in the shown main
// window over the demo data: every segment row, switch, text field and
// sidebar app row has a name; a switch is a check box with its state and a
// segment row says which choice is picked, also after a click.
#include <gtest/gtest.h>
#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include "FacadeStorage.h"
#include "TempDir.h"
#include "quillmere/model/AppModel.h"
#include "quillmere/theme/Fields.h"
#include "quillmere/window/MainWindow.h"
#include "quillmere/window/Sidebar.h"
#include "stillbrook/db/Repo.h"
#include "stillbrook/demo/DemoSeed.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/model/Clock.h"

using namespace quillmere;

namespace {

class AccessibleNames : public ::testing::Test {
protected:
    void SetUp() override {
        stillbrook::Clock::fixedNow = stillbrook::DemoSeed::now();
        core = std::make_shared<stillbrook::Wrenlow>((dir / "wrenlow.sqlite").string(), nullptr, nullptr,
                                                     nullptr, nullptr);
        keys = stillbrook::DemoSeed::seed(*core);
        model = std::make_unique<AppModel>(core, true, keys.at("quoravel"), std::nullopt);
        window = std::make_unique<MainWindow>(*model, "/opt/Tessarine/tessarine");
        window->resize(1440, 900);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(settle());
    }
    void TearDown() override {
        if (model) {
            EXPECT_TRUE(settle());
        }
        window.reset();
        model.reset();
        stillbrook::Clock::fixedNow.reset();
    }
    bool settle() {
        const bool done = QTest::qWaitFor([&] { return !model->busy(); }, 20000);
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
        return done;
    }
    static QAccessibleInterface* face(QWidget* widget) {
        return QAccessible::queryAccessibleInterface(widget);
    }
    static QString name(QWidget* widget) {
        auto* f = face(widget);
        return f ? f->text(QAccessible::Name) : QString();
    }
    // Every shown control of the kinds that had no name, with what it reads.
    void walk(const std::string& place) {
        ASSERT_TRUE(settle());
        for (QWidget* w : window->findChildren<QWidget*>()) {
            if (!w->isVisible()) continue;
            const bool field = (qobject_cast<QLineEdit*>(w) || qobject_cast<QPlainTextEdit*>(w)) &&
                               qobject_cast<VedorField*>(w->parentWidget());
            if (auto* s = qobject_cast<VedorSwitch*>(w)) {
                ++switches;
                ASSERT_TRUE(face(s));
                EXPECT_EQ(face(s)->role(), QAccessible::CheckBox) << place;
                EXPECT_TRUE(face(s)->state().checkable) << place;
                EXPECT_EQ(bool(face(s)->state().checked), s->isOn()) << place;
                EXPECT_FALSE(name(s).isEmpty()) << place << ": a switch without a name";
            } else if (auto* seg = qobject_cast<Segments*>(w)) {
                ++segments;
                EXPECT_FALSE(name(seg).isEmpty()) << place << ": segments without a name";
                const int at = seg->indexOf(seg->selection());
                if (at >= 0) {
                    EXPECT_EQ(face(seg)->text(QAccessible::Value), seg->items()[std::size_t(at)].second)
                        << place;
                }
            } else if (field) {
                ++fields;
                EXPECT_FALSE(name(w).isEmpty()) << place << ": a text field without a name";
            }
        }
    }

    testsupport::TempDir dir;
    std::shared_ptr<stillbrook::Wrenlow> core;
    std::map<std::string, std::int64_t> keys;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<MainWindow> window;
    int switches = 0, segments = 0, fields = 0;
};

}  // namespace

TEST_F(AccessibleNames, DrawnControlsSayWhatTheyAreAndHowTheyStand) {
    AppModel& m = *model;
    m.select(Selection::app(keys.at("quoravel")));
    for (MainTab tab : allTabs) {
        m.setTab(tab);
        walk("tab " + std::to_string(int(tab)));
    }
    m.select(Selection::settings());
    walk("settings");
    EXPECT_GT(switches, 0);
    EXPECT_GT(segments, 0);
    EXPECT_GT(fields, 0);

    // Sidebar app rows read the app's whole name.
    auto* sidebar = window->findChild<Sidebar*>();
    ASSERT_TRUE(sidebar);
    ASSERT_FALSE(sidebar->shownRows().empty());
    int rows = 0;
    for (const auto& app : repoOf(*core).apps(std::nullopt))
        for (auto* button : sidebar->findChildren<QAbstractButton*>())
            if (button->isVisible() && button->toolTip() == QString::fromStdString(app.name)) {
                ++rows;
                EXPECT_EQ(name(button), QString::fromStdString(app.name));
            }
    EXPECT_GE(rows, int(sidebar->shownRows().size()));

    // In Settings a click on a segment changes what the row reads, and the
    // row is named by its label.
    Segments* autoCheck = nullptr;
    for (auto* seg : window->findChildren<Segments*>())
        if (seg->isVisible() && name(seg) == QStringLiteral("Auto-check")) autoCheck = seg;
    ASSERT_TRUE(autoCheck);
    const int daily = autoCheck->indexOf(QStringLiteral("daily"));
    ASSERT_GE(daily, 0);
    QTest::mouseClick(autoCheck, Qt::LeftButton, {}, autoCheck->itemRect(daily).center().toPoint());
    ASSERT_TRUE(settle());
    EXPECT_EQ(face(autoCheck)->text(QAccessible::Value), QStringLiteral("Daily"));
}
