// What a person's mouse and keys reach in the main window over the sample
// demo data: a press at the centre of every visible, enabled control of every
// screen and sheet lands on that control; the export sheet's buttons open the
// save panel and write their files when clicked at their point in the
// window; and an open sheet keeps the keyboard to itself.
#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextEdit>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "TempDir.h"
#include "quillmere/board/BoardToolbar.h"
#include "quillmere/board/BoardView.h"
#include "quillmere/history/ExportSheet.h"
#include "quillmere/model/AppModel.h"
#include "quillmere/theme/Fields.h"
#include "quillmere/theme/KeyFocus.h"
#include "quillmere/window/MainWindow.h"
#include "quillmere/window/MainWindowActions.h"
#include "quillmere/window/ModalScrim.h"
#include "stillbrook/asc/PublishPlan.h"
#include "stillbrook/db/Repo.h"
#include "stillbrook/demo/DemoSeed.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/model/Clock.h"

using namespace quillmere;
using Layer = SheetLayers::Layer;

namespace {

class Reach : public ::testing::Test {
protected:
    void SetUp() override {
        stillbrook::Clock::fixedNow = stillbrook::DemoSeed::now();
        core = std::make_shared<stillbrook::Wrenlow>((dir / "wrenlow.sqlite").string(), nullptr, nullptr,
                                                     nullptr, nullptr);
        keys = stillbrook::DemoSeed::seed(*core);
        keepAsk = ExportSheet::askFile;
        keepReveal = ExportSheet::reveal;
        ExportSheet::reveal = [](const std::string&) {};
    }
    void TearDown() override {
        if (model) {
            EXPECT_TRUE(settle());
        }
        window.reset();
        model.reset();
        ExportSheet::askFile = keepAsk;
        ExportSheet::reveal = keepReveal;
        stillbrook::Clock::fixedNow.reset();
    }
    bool settle() {
        return QTest::qWaitFor([&] { return !model->busy(); }, 20000);
    }
    // The window on the demo's main app, as the snapshot pictures show it.
    void showWindow() {
        model = std::make_unique<AppModel>(core, true, keys.at("quoravel"), std::nullopt);
        window = std::make_unique<MainWindow>(*model, "/opt/Tessarine/tessarine");
        window->resize(1440, 900);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(settle());
        QApplication::processEvents();
    }
    // A press and release of the main button at a point of the window, through
    // the window system's door: Qt finds the widget there as for a person.
    void clickAt(QPoint at) {
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, at);
        QApplication::processEvents();
    }
    QPoint centreOf(QWidget* widget) const { return widget->mapTo(window.get(), widget->rect().center()); }
    // Whether the press at the widget's centre reaches it (or a part of it).
    bool reaches(QWidget* widget) const {
        QWidget* hit = window->childAt(centreOf(widget));
        return hit == widget || (hit && widget->isAncestorOf(hit));
    }
    ModalScrim* topScrim() const {
        ModalScrim* top = nullptr;
        for (QObject* child : window->children()) {
            auto* scrim = qobject_cast<ModalScrim*>(child);
            if (scrim && scrim->isVisible()) top = scrim;
        }
        return top;
    }
    ExportSheet* exportSheet() const {
        ModalScrim* scrim = window->sheets()->scrim(Layer::exportReport);
        return scrim ? qobject_cast<ExportSheet*>(scrim->content()) : nullptr;
    }

    testsupport::TempDir dir;
    std::shared_ptr<stillbrook::Wrenlow> core;
    std::map<std::string, std::int64_t> keys;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<MainWindow> window;
    decltype(ExportSheet::askFile) keepAsk;
    decltype(ExportSheet::reveal) keepReveal;
};

bool isControl(QWidget* widget) {
    return qobject_cast<QAbstractButton*>(widget) || qobject_cast<QLineEdit*>(widget) ||
           qobject_cast<QTextEdit*>(widget) || qobject_cast<QPlainTextEdit*>(widget) ||
           qobject_cast<QAbstractSpinBox*>(widget) || qobject_cast<QComboBox*>(widget) ||
           qobject_cast<Segments*>(widget);
}

// Whether the widget's centre is inside every ancestor up to the window, so
// that it is on the screen and not scrolled or clipped away.
bool centreShown(QWidget* widget, QWidget* top) {
    if (widget->rect().isEmpty()) return false;
    const QPoint at = widget->mapTo(top, widget->rect().center());
    for (QWidget* up = widget->parentWidget(); up && up != top; up = up->parentWidget()) {
        if (!up->rect().contains(up->mapFrom(top, at))) return false;
    }
    return top->rect().contains(at);
}

std::string nameOf(QWidget* widget) {
    if (!widget) return "nothing";
    std::string name = widget->metaObject()->className();
    QString text;
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) text = button->text();
    if (text.isEmpty()) text = widget->accessibleName();
    if (text.isEmpty()) text = widget->objectName();
    if (!text.isEmpty()) name += " \"" + text.toStdString() + "\"";
    return name;
}

}  // namespace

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
    const auto rivals = core->repo().apps(stillbrook::AppKind::competitor);
    ASSERT_FALSE(rivals.empty());
    for (std::int64_t app : {main, rivals.front().id}) {
        m.select(Selection::app(app));
        for (MainTab tab : allTabs) {
            m.setTab(tab);
            checkAll("app " + std::to_string(app) + " tab " + std::to_string(int(tab)));
        }
    }
    m.select(Selection::app(brainstorm));
    checkAll("brainstorm");
    m.select(Selection::settings());
    checkAll("settings");
    m.select(Selection::none());
    checkAll("no app");

    m.select(Selection::app(main));
    m.setTab(MainTab::board);
    const auto app = m.currentApp();
    ASSERT_TRUE(app);
    const struct {
        const char* name;
        std::function<void()> open;
        std::function<void()> close;
    } sheets[] = {
        {"add app", [&] { m.setAddAppOpen(true); }, [&] { m.setAddAppOpen(false); }},
        {"details", [&] { m.setDetailsOpen(true); }, [&] { m.setDetailsOpen(false); }},
        {"export", [&] { m.setExportOpen(true); }, [&] { m.setExportOpen(false); }},
        {"publish", [&] { m.setPublishPlan(stillbrook::PublishPlan()); },
         [&] { m.setPublishPlan(std::nullopt); }},
        {"reports", [&] { m.setReportsConfirm(app); }, [&] { m.setReportsConfirm(std::nullopt); }},
        {"problem", [&] { m.setSupport(SupportKind::problem); }, [&] { m.setSupport(std::nullopt); }},
        {"feedback", [&] { m.setSupport(SupportKind::feedback); }, [&] { m.setSupport(std::nullopt); }},
    };
    for (const auto& sheet : sheets) {
        sheet.open();
        ASSERT_TRUE(topScrim()) << sheet.name;
        // The sheet has grown in by the time a person aims at it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !topScrim()->scrollArea()->graphicsEffect(); }, 2000))
            << sheet.name;
        checkAll(std::string("sheet ") + sheet.name);
        sheet.close();
        QApplication::processEvents();
    }
    EXPECT_GT(checked, 100);
    std::ostringstream list;
    for (const auto& line : unreachable) list << line << "\n";
    EXPECT_TRUE(unreachable.empty()) << list.str();
}

// Where `b` stands against `a` under their nearest common ancestor: the
// two children of that ancestor that hold them, in its coordinates.
std::pair<QRect, QRect> sideBySide(QWidget* a, QWidget* b) {
    QWidget* common = a;
    while (common && common != b && !common->isAncestorOf(b)) common = common->parentWidget();
    auto childHolding = [&](QWidget* w) {
        while (w->parentWidget() && w->parentWidget() != common) w = w->parentWidget();
        return w;
    };
    QWidget* ha = a == common ? a : childHolding(a);
    QWidget* hb = b == common ? b : childHolding(b);
    return {ha->geometry(), hb->geometry()};
}

// GCC 12 false alarm: an inlined std::string concatenation is judged on a length above max_size().
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
TEST_F(Reach, TabWalksEveryScreenAndSheetThroughEachEnabledControlInReadingOrder) {
    showWindow();
    AppModel& m = *model;
    std::vector<std::string> faults;
    int walked = 0;
    auto walk = [&](const std::string& place) {
        ASSERT_TRUE(settle());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
        QWidget* scope = topScrim() ? topScrim()->content() : window.get();
        // Round once from wherever the keyboard is.
        std::vector<QWidget*> round;
        for (int i = 0; i < 600; ++i) {
            QTest::keyClick(window->windowHandle(), Qt::Key_Tab);
            QWidget* now = QApplication::focusWidget();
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
            const FocusRing* ring = FocusRing::of(stop);
            if (!ring) continue;
            stop->setFocus(Qt::TabFocusReason);
            QApplication::processEvents();
            if (!ring->shown()) faults.push_back(place + ": no ring on " + nameOf(stop));
        }
    };

    const std::int64_t main = keys.at("quoravel");
    const auto rivals = core->repo().apps(stillbrook::AppKind::competitor);
    ASSERT_FALSE(rivals.empty());
    for (std::int64_t app : {main, rivals.front().id}) {
        m.select(Selection::app(app));
        for (MainTab tab : allTabs) {
            m.setTab(tab);
            walk("app " + std::to_string(app) + " tab " + std::to_string(int(tab)));
        }
    }
    m.select(Selection::app(keys.at("brainstorm")));
    walk("brainstorm");
    m.select(Selection::settings());
    walk("settings");
    m.select(Selection::none());
    walk("no app");

    m.select(Selection::app(main));
    m.setTab(MainTab::board);
    const auto app = m.currentApp();
    ASSERT_TRUE(app);
    const struct {
        const char* name;
        std::function<void()> open;
        std::function<void()> close;
    } sheets[] = {
        {"add app", [&] { m.setAddAppOpen(true); }, [&] { m.setAddAppOpen(false); }},
        {"details", [&] { m.setDetailsOpen(true); }, [&] { m.setDetailsOpen(false); }},
        {"export", [&] { m.setExportOpen(true); }, [&] { m.setExportOpen(false); }},
        {"publish", [&] { m.setPublishPlan(stillbrook::PublishPlan()); },
         [&] { m.setPublishPlan(std::nullopt); }},
        {"reports", [&] { m.setReportsConfirm(app); }, [&] { m.setReportsConfirm(std::nullopt); }},
        {"problem", [&] { m.setSupport(SupportKind::problem); }, [&] { m.setSupport(std::nullopt); }},
        {"feedback", [&] { m.setSupport(SupportKind::feedback); }, [&] { m.setSupport(std::nullopt); }},
    };
    for (const auto& sheet : sheets) {
        sheet.open();
        ASSERT_TRUE(topScrim()) << sheet.name;
        walk(std::string("sheet ") + sheet.name);
        sheet.close();
        QApplication::processEvents();
    }
    EXPECT_GT(walked, 100);
    std::ostringstream list;
    for (const auto& line : faults) list << line << "\n";
    EXPECT_TRUE(faults.empty()) << list.str();
}
#pragma GCC diagnostic pop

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
        model->setExportOpen(true);
        QApplication::processEvents();
        ExportSheet* sheet = exportSheet();
        ASSERT_TRUE(sheet);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !topScrim()->scrollArea()->graphicsEffect(); }, 2000));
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
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model->exportOpen(); }, 120000))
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

    model->setExportOpen(true);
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
    model->setAddAppOpen(true);
    QApplication::processEvents();
    ModalScrim* addApp = window->sheets()->scrim(Layer::addApp);
    ASSERT_TRUE(addApp);
    // The add-app sheet lies below the export sheet; the export sheet keeps them.
    EXPECT_TRUE(insideSheet()) << nameOf(QApplication::focusWidget());
    model->setAddAppOpen(false);
    QApplication::processEvents();

    QTest::keyClick(window->windowHandle(), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_FALSE(model->exportOpen());
    EXPECT_EQ(QApplication::focusWidget(), find);
}
