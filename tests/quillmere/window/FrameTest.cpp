// The window's frame as a user sees it, on the off-screen platform: long
// outside texts cut in their columns, label inks, the sidebar's material,
// glows outside their shapes, menu reasons, the toast's lines, the
// welcome key fields, the stop-tracking question and a live switch of the
// desktop's colour scheme through a settings portal on a private bus. Each
// state is also written as a picture, light and dark.
#include <gio/gio.h>

#include <gtest/gtest.h>
#include <QApplication>
#include <QHelpEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "FacadeStorage.h"
#include "FixtureWork.h"
#include "OnScreen.h"
#include "TempDir.h"
#include "quillmere/model/AppModel.h"
#include "quillmere/model/ChecksModel.h"
#include "quillmere/model/SheetsModel.h"
#include "quillmere/model/WorkPool.h"
#include "quillmere/services/DesktopLook.h"
#include "quillmere/theme/Fields.h"
#include "quillmere/theme/Panels.h"
#include "quillmere/theme/ThemedLabel.h"
#include "quillmere/window/AppHeader.h"
#include "quillmere/window/MainWindow.h"
#include "quillmere/window/Screens.h"
#include "quillmere/window/Sidebar.h"
#include "quillmere/window/Welcome.h"
#include "stillbrook/db/Database.h"
#include "stillbrook/db/RowStores.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/model/Clock.h"

using namespace quillmere;
using stillbrook::AppKind;

namespace {

// Long enough that the 248-point sidebar has to cut it, yet short enough for the header to show it
// whole in a window 1100 points wide. The tests below assert both, so a shorter or longer name
// here can break either one.
const std::string longName = "Supercalifragilistic Productivity Suite Pro Max Edition for Teams";
// The single character U+2026. The tests look for it at the end of a cut line, and three full
// stops would not match it.
const QString ellipsis = QString::fromUtf8("\u2026");

// Forces the light or dark look for the length of a scope. The override is shared by the whole
// process, and the destructor clears it instead of putting back an earlier value, so two of these
// must not be nested. Declare it ahead of the model and the widgets: they are then built under the
// look and destroyed before it is lifted.
struct Look {
    explicit Look(bool dark) { Vedor::setAppearanceOverride(dark); }
    ~Look() { Vedor::setAppearanceOverride(std::nullopt); }
};

// Renders the widget into a PNG below the directory the build names in TESSARINE_TEST_OUTPUT,
// making that directory first if it is missing. The pictures are for people to look at; no
// assertion reads them back.
void saveShot(QWidget& widget, const std::string& name) {
    std::filesystem::create_directories(TESSARINE_TEST_OUTPUT);
    widget.grab().save(QString::fromStdString(std::string(TESSARINE_TEST_OUTPUT) + "/" + name), "PNG");
}

// Compares with the label's full text, not with what it shows, so a label cut with "…" is still
// found by its whole wording. The first match at any depth wins, and null comes back when there is
// none, which is why callers check the pointer before using it.
ThemedLabel* labelWithText(QWidget& root, const QString& text) {
    for (auto* label : root.findChildren<ThemedLabel*>()) {
        if (label->text() == text) return label;
    }
    return nullptr;
}

// The first child of a class without its own meta-object (findChild
// cannot tell those apart).
template <typename T>
T* childOfKind(QWidget* root) {
    // The search goes through all descendants, not just direct children, and leaves out the root
    // itself. The cast is what tells the classes apart.
    for (auto* child : root->findChildren<QWidget*>()) {
        if (auto* found = dynamic_cast<T*>(child)) return found;
    }
    return nullptr;
}

// Where the widget lies in the coordinates of `root`.
QRect within(QWidget* widget, QWidget* root) {
    // The root must be an ancestor of the widget for mapTo to work. QRect::right() is the last
    // column inside the rectangle, so a widget at 10 that is 228 wide has its right at 237, not
    // 238.
    return QRect(widget->mapTo(root, QPoint(0, 0)), widget->size());
}

// GoogleTest builds a new fixture for every test, so each one starts with a core over a database
// file in a directory of its own, and rows written by one test are not there in the next.
class FrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        core = std::make_shared<stillbrook::Wrenlow>((dir / "wrenlow.sqlite").string(), nullptr, nullptr,
                                                     nullptr, nullptr);
    }
    // Writes the row straight to the store without telling any model. The tests call it before
    // they build their model, which then reads the row as it loads; a row changed under a running
    // model needs a reloadAll, as the strip test further down does.
    std::int64_t addApp(const std::string& name, AppKind kind = AppKind::mine) {
        return rowsOf(*core).apps.insertApp(name, std::nullopt, kind, {"us", "gb", "de", "fr", "jp"}, "");
    }
    // Keeps the event loop turning while it waits, so that work finished elsewhere can reach the
    // GUI thread; a plain sleep would hold it up. It returns at once when the model is idle and
    // gives false after five seconds, so callers assert on the result.
    static bool settle(AppModel& model) {
        return QTest::qWaitFor([&] { return !model.busy(); }, 5000);
    }

    // Declared before the core because members are destroyed in reverse: the core lets go of its
    // database before the directory object goes.
    testsupport::TempDir dir;
    std::shared_ptr<stillbrook::Wrenlow> core;
};

}  // namespace

// Opens four windows one after another, two looks times two widths, each with a new model over the
// same stored rows. Positions are measured in the sidebar's or the header's own coordinates, so
// the window's width does not enter into the limits.
TEST_F(FrameTest, LongNamesAreCutInTheirColumnsAndTheSidebarKeepsItsWidthCountsAndArc) {
    const std::int64_t id = addApp(longName);
    rowsOf(*core).apps.updateApp(id,
                                 {.subtitle = "Plan deep work sessions, block distractions and track every "
                                              "focus streak across all of your devices"});
    const std::int64_t folder = rowsOf(*core).apps.createFolder("Client projects", AppKind::mine);
    // The one app put in the folder, which is why the folder's count must read 1 below. The
    // long-named app stays outside it and keeps a row of its own.
    const std::int64_t filed = addApp("Focus Timer");
    rowsOf(*core).apps.updateApp(filed, {.folderId = folder});
    // A check runs for the long-named app, so its row shows the progress arc.
    stillbrook::Database otherDb((dir / "wrenlow.sqlite").string());
    // The job is written through a second connection to the same database file, not through the
    // core the window uses.
    stillbrook::RowStores other(otherDb);
    const std::int64_t job = other.jobs.createJob(id, "check", 40, std::string("Checking"));
    other.jobs.updateJob(job, 10, std::nullopt, std::nullopt, std::string("running"));

    for (bool dark : {false, true}) {
        for (int width : {1100, 3000}) {
            SCOPED_TRACE(std::to_string(width) + (dark ? " dark" : " light"));
            // The last model's search for the AI tools ends first, so that
            // four of them do not hold the work pool on a small machine.
            ASSERT_TRUE(QTest::qWaitFor([] { return workPool().activeThreadCount() == 0; }, 60000));
            // Stands before the model and the window on purpose: at the end of each round the
            // window goes first, still in its own look, and the override is lifted last.
            Look look(dark);
            AppModel model(core, false, id, std::nullopt);
            MainWindow window(model, "/opt/Tessarine/tessarine");
            window.resize(width, 900);
            window.show();
            ASSERT_TRUE(settle(model));
            // The first settle covers the model's initial load, the poll then asks about checks,
            // and the second settle waits for its outcome. The processEvents after it lets pending
            // layout work run, without which the geometry read below could be out of date.
            model.checks().poll();
            ASSERT_TRUE(settle(model));
            QApplication::processEvents();
            Sidebar* sidebar = window.sidebar();
            // The same 248 is expected at both window widths, so neither the long name nor a wide
            // window may stretch the column.
            EXPECT_EQ(sidebar->width(), 248);

            ThemedLabel* name = labelWithText(*sidebar, QString::fromStdString(longName));
            ASSERT_NE(name, nullptr);
            ASSERT_EQ(name->shownLines().size(), 1);
            EXPECT_TRUE(name->shownLines()[0].endsWith(ellipsis)) << name->shownLines()[0].toStdString();
            EXPECT_LE(within(name, sidebar).right(), 248 - 10);

            // The folder's count and the running check's arc stay inside the
            // column, right of the texts.
            auto* count = sidebar->findChild<ThemedLabel*>(QStringLiteral("folderCount"));
            ASSERT_NE(count, nullptr);
            EXPECT_TRUE(count->isVisible());
            EXPECT_EQ(count->text(), "1");
            EXPECT_LE(within(count, sidebar).right(), 248 - 10);
            // Searches from the parent of the name label, not from the whole sidebar, so that an
            // arc belonging to some other row is not taken for this one.
            auto* arc = childOfKind<ProgressArc>(name->parentWidget());
            ASSERT_NE(arc, nullptr);
            EXPECT_TRUE(arc->isVisible());
            EXPECT_LE(within(arc, sidebar).right(), 248 - 10);
            EXPECT_GT(within(arc, sidebar).left(), within(name, sidebar).right());

            // The name has the first claim on the header's width: at 1100
            // points the controls go on a line below it, and it reads whole
            // at both widths.
            auto* header = window.findChild<AppHeader*>();
            ASSERT_NE(header, nullptr);
            auto* title = header->findChild<ThemedLabel*>(QStringLiteral("appName"));
            ASSERT_NE(title, nullptr);
            EXPECT_FALSE(title->shownLines()[0].endsWith(ellipsis)) << title->shownLines()[0].toStdString();
            // No researcher panel is open at start, so a wide header shows
            // the market flags.
            EXPECT_FALSE(model.sheets().researcherOpen());
            // The flags are the part that gives way: at 3000 points they show beside the name, at
            // 1100 they do not.
            EXPECT_EQ(header->flagsShown(), width == 3000);
            EXPECT_LE(within(title, header).right(), header->width());
            saveShot(window,
                     "frame-long-name-" + std::to_string(width) + (dark ? "-dark" : "-light") + ".png");
        }
    }
}

// The header's second line (subtitle, ratings, category, a dot between two)
// at widths that cut it: its first item is cut with "…" and the rest reads
// whole, or drops with the dot before it; no dot stands at an end or beside
// a part cut to nothing.
TEST_F(FrameTest, TheHeadersDetailLineCutsItsFirstItemAndNeverLeavesADotDangling) {
    const std::int64_t id = addApp(longName);
    rowsOf(*core).apps.updateApp(id,
                                 {.subtitle = "Plan deep work sessions, block distractions and track every "
                                              "focus streak across all of your devices",
                                  .ratingCount = 12345,
                                  .category = "Productivity and Business Tools"});
    Look look(false);
    AppModel model(core, false, id, std::nullopt);
    MainWindow window(model, "/opt/Tessarine/tessarine");
    window.show();
    ASSERT_TRUE(settle(model));
    const auto app = model.currentApp();
    ASSERT_TRUE(app);
    const QStringList items = AppHeader::detailItems(*app);
    ASSERT_EQ(items.size(), 3);
    // Counts the rounds in which the first item was shortened. Without the check on it at the end,
    // the test would pass even if all the widths were roomy enough and no cutting was ever tried.
    int cut = 0;
    for (bool researcher : {false, true}) {
        model.sheets().setResearcherOpen(researcher);
        for (int width : {1100, 1250, 1400, 1600, 1900, 3000}) {
            SCOPED_TRACE(std::to_string(width) + (researcher ? " with the researcher" : ""));
            window.resize(width, 900);
            ASSERT_TRUE(settle(model));
            QApplication::processEvents();
            auto* header = window.findChild<AppHeader*>();
            ASSERT_TRUE(header);
            // The line's parts as shown, left to right: a text or a dot.
            std::vector<std::pair<int, QWidget*>> parts;
            // Items dropped at this width are hidden, so only visible labels count as parts. They
            // are recognised by their full text, which keeps a label that is cut on screen in the
            // list.
            for (auto* label : header->findChildren<ThemedLabel*>())
                if (label->isVisible() && items.contains(label->text()))
                    parts.emplace_back(within(label, header).left(), label);
            // The dots have no name to search for, so they are recognised by their size of 3 by 3
            // points.
            for (auto* shape : header->findChildren<ColourShape*>())
                if (shape->isVisible() && shape->size() == QSize(3, 3))
                    parts.emplace_back(within(shape, header).left(), shape);
            // findChildren does not return widgets in the order they stand on screen, so the parts
            // are sorted by their left edge. The checks below depend on that order.
            std::sort(parts.begin(), parts.end(),
                      [](const auto& a, const auto& b) { return a.first < b.first; });
            ASSERT_FALSE(parts.empty());
            std::string read;
            for (std::size_t i = 0; i < parts.size(); ++i) {
                auto* label = dynamic_cast<ThemedLabel*>(parts[i].second);
                // Read from the left, texts must fall on positions 0, 2 and 4 and dots on 1 and 3.
                // A dot in position 0 or two dots in a row breaks the pattern at once.
                EXPECT_EQ(label != nullptr, i % 2 == 0) << "a dot stands beside a dot or at an end";
                if (!label) {
                    read += " • ";
                    continue;
                }
                // value(0) gives an empty string when the label shows no line at all, so such a
                // label fails the comparisons below instead of causing an access out of range.
                const QString shown = label->shownLines().value(0);
                read += shown.toStdString();
                EXPECT_LE(within(label, header).right(), header->width());
                if (i == 0 && shown != label->text()) {
                    ++cut;
                    EXPECT_TRUE(shown.endsWith(ellipsis)) << shown.toStdString();
                    // More than two characters means at least two are left in front of the "…":
                    // "Pl…" passes, "P…" does not.
                    EXPECT_GT(shown.size(), 2) << "the first item is cut to nothing";
                } else {
                    EXPECT_EQ(shown.toStdString(), label->text().toStdString())
                        << "only the first item is cut";
                }
            }
            // An odd count closes the gap the alternation leaves open. Text, dot, text is three
            // parts; text, dot is two, alternates correctly and still ends in a dangling dot.
            EXPECT_EQ(parts.size() % 2, 1u) << read;
            saveShot(*header, "header-detail-line-" + std::to_string(width) +
                                  (researcher ? "-researcher" : "") + ".png");
            // With the most room and the researcher closed nothing may be dropped: three texts and
            // the two dots between them make five parts.
            if (width == 3000 && !researcher) {
                EXPECT_EQ(parts.size(), 5u) << read;
            }
        }
    }
    EXPECT_GT(cut, 0) << "no width cut the line";
}

TEST_F(FrameTest, RowTextsUseThePaletteInkNotTheButtonText) {
    const std::int64_t id = addApp("Focus Timer");
    Look look(false);
    AppModel model(core, false, std::nullopt, std::nullopt);
    Sidebar sidebar(model.sheets(), model.checks(), model.sidebar(), model, model);
    sidebar.resize(248, 600);
    sidebar.show();
    ASSERT_TRUE(settle(model));
    QApplication::processEvents();
    ThemedLabel* name = labelWithText(sidebar, QStringLiteral("Focus Timer"));
    ASSERT_NE(name, nullptr);
    // The label is grabbed by itself, so no other widget's dark pixels can be mistaken for its
    // ink.
    const QImage picture = name->grab().toImage();
    // The darkest pixel of the name is the light look's ink, never black.
    QColor darkest = Qt::white;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            QColor c = picture.pixelColor(x, y);
            // The search starts from white, so the first opaque pixel that is darker takes over.
            // Pixels on the edge of a stroke are blended with what lies behind them and come out
            // lighter than the ink, which leaves the core of a stroke as the darkest.
            if (c.alpha() == 255 && c.lightness() < darkest.lightness()) darkest = c;
        }
    }
    const QColor ink = Vedor::ink.resolved(false);
    // A thin stroke may not reach the full ink colour in any pixel, so eight steps out of 255 are
    // allowed in each channel compared.
    EXPECT_LE(std::abs(darkest.red() - ink.red()), 8) << darkest.name().toStdString();
    EXPECT_LE(std::abs(darkest.blue() - ink.blue()), 8) << darkest.name().toStdString();
    (void)id;
}

TEST_F(FrameTest, SidebarShowsItsMaterialAndSectionTitlesKeepTheirMargin) {
    addApp("Focus Timer");
    for (bool dark : {false, true}) {
        Look look(dark);
        AppModel model(core, false, std::nullopt, std::nullopt);
        MainWindow window(model, "/opt/Tessarine/tessarine");
        window.show();
        ASSERT_TRUE(settle(model));
        QApplication::processEvents();
        Sidebar* sidebar = window.sidebar();
        // Grabs the sidebar's rectangle out of the window and not the sidebar alone, so that the
        // backdrop behind the column is in the picture too.
        const QImage picture = window.grab(within(sidebar, &window)).toImage();
        // Below the last section the list is empty: the column's material
        // over the backdrop, never the platform's grey.
        const QColor empty = picture.pixelColor(124, 500);
        if (dark) {
            EXPECT_LT(empty.lightness(), 40) << empty.name().toStdString();
        } else {
            // In a neutral grey the red and blue channels are equal, so asking for more blue than
            // red is enough to tell the light material from a plain grey.
            EXPECT_GT(empty.blue(), empty.red()) << empty.name().toStdString();
        }
        auto* title = childOfKind<SectionLabel>(sidebar);
        ASSERT_NE(title, nullptr);
        // The first inked column of "MY APPS" sits at 10 + 8 points.
        const QImage text = title->grab().toImage();
        // The width stands for "nothing found yet", and the outer loop stops as soon as it is
        // replaced. The top left pixel serves as the background to compare with. A title with no
        // ink at all leaves the value at the full width, which then counts against the upper limit
        // below.
        int first = text.width();
        for (int x = 0; x < text.width() && first == text.width(); ++x) {
            for (int y = 0; y < text.height(); ++y) {
                if (text.pixelColor(x, y).alpha() > 0 && qGray(text.pixel(x, y)) != qGray(text.pixel(0, 0))) {
                    first = x;
                    break;
                }
            }
        }
        // The label's own position and the first inked column inside it are added up, so it does
        // not matter which of them provides the margin: a label at 10 with ink from column 8 gives
        // 18. The two points above that allow for the blank space a font may leave before its
        // first letter.
        EXPECT_GE(within(title, sidebar).left() + first, 18);
        EXPECT_LE(within(title, sidebar).left() + first, 20);
        saveShot(*sidebar, std::string("frame-sidebar-") + (dark ? "dark" : "light") + ".png");
    }
}

TEST_F(FrameTest, GlowsAndShadowsReachOutsideTheirShapes) {
    for (bool dark : {false, true}) {
        Look look(dark);
        QWidget host;
        host.resize(300, 200);
        host.setAutoFillBackground(true);
        QPalette palette;
        palette.setColor(QPalette::Window, Vedor::abyss.now());
        // The plain background is set through the palette so that the whole host has one known
        // colour; a pixel that differs from it outside a shape must then have been tinted.
        host.setPalette(palette);
        auto* card = new GlassPanel(16, true, Vedor::ping, &host);
        // Covers columns 60 to 239 and rows 60 to 139. The point tested at (54, 100) is therefore
        // outside its left edge at half height, and (110, 156) lies four rows above the pill,
        // which starts at row 160.
        card->setGeometry(60, 60, 180, 80);
        auto* pill =
            new Pill(QStringLiteral("Check now"), std::nullopt, PillKind::primary, std::nullopt, &host);
        pill->setGeometry(100, 160, pill->sizeHint().width(), 30);
        host.show();
        QApplication::processEvents();
        const QImage picture = host.grab().toImage();
        // A corner far from both shapes, taken as the untouched background.
        const QColor plain = picture.pixelColor(5, 5);
        // 6 points left of the card and 4 above the pill the glow tints the
        // background; the pixel just beyond the card's corner is not square.
        EXPECT_NE(picture.pixelColor(54, 100), plain);
        EXPECT_NE(picture.pixelColor(110, 156), plain);
        saveShot(host, std::string("frame-glows-") + (dark ? "dark" : "light") + ".png");
    }
}

TEST(Frame, ToastWrapsToFourLinesAndCutsTheRest) {
    ToastView toast;
    toast.setText(QString::fromStdString(
        "Checked 48 keywords in 12 markets for " + longName +
        "; three markets answered slowly and 4 cells "
        "will be tried again at the next check of this app, which runs in six hours or when you press Check "
        "now; until then the board shows the readings it has and marks the cells that wait, so nothing of "
        "the "
        "last good check is lost and every market you track keeps its last rank"));
    // The toast stands in no layout here, so the test gives it the size it asks for. This has to
    // come after setText, because the hint depends on the text.
    toast.resize(toast.sizeHint());
    const auto lines = toast.shownLines();
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines[3].endsWith(ellipsis));
    EXPECT_LE(toast.panelRect().width(), 520);
    // Every line fits the panel's height.
    QFontMetrics metrics(Fonts::system(12.5, QFont::Medium));
    // Four line spacings plus 20 points of room above and below the text in all; a panel fixed at
    // the height of a shorter toast would fail here.
    EXPECT_GE(toast.panelRect().height(), 4 * metrics.lineSpacing() + 20);
    toast.setText(QStringLiteral("Copied"));
    // The toast is not resized after this text, so the lines must follow from the new text and not
    // from the size that the long one left behind.
    EXPECT_EQ(toast.shownLines(), QStringList{"Copied"});
    for (bool dark : {false, true}) {
        Look look(dark);
        toast.setText(
            QStringLiteral("Diagnostics copied (no keys or cookies), paste them into your message to us "
                           "together with what you were doing when it happened, and we will look"));
        toast.resize(toast.sizeHint());
        saveShot(toast, std::string("frame-toast-") + (dark ? "dark" : "light") + ".png");
    }
}

// The toasts as the window shows them, one after another: a short one stays
// on one line whatever came before it, and a whole sentence wraps in full.
TEST_F(FrameTest, TheWindowsToastShowsShortTextsOnOneLineAndSentencesWhole) {
    addApp("Alpha");
    AppModel model(core, false, std::nullopt, std::nullopt);
    MainWindow window(model, "/opt/Tessarine/tessarine");
    window.resize(1280, 800);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(settle(model));
    const QString sentence = QStringLiteral(
        "Claude Code could not reach its servers. Check the internet connection and try again. Nothing was "
        "changed. The brainstorm is kept without new ideas; press More ideas to ask again.");
    // The order of the cases is part of the test. One window and one toast take them in turn, so
    // "Checked 4 of 4" comes once before the three-line sentence and once straight after it;
    // sorting them or giving each a window of its own would lose that.
    struct Case {
        QString text;
        int lines;
    } cases[] = {
        {QStringLiteral("Checked 4 of 4"), 1},   {sentence, 3},
        {QStringLiteral("Checked 4 of 4"), 1},   {QStringLiteral("Saved German"), 1},
        {QStringLiteral("Checked 12 of 40"), 1},
    };
    for (bool dark : {false, true}) {
        Look look(dark);
        for (const auto& c : cases) {
            model.flash(c.text.toStdString());
            QApplication::processEvents();
            ToastView* toast = window.toast();
            ASSERT_TRUE(toast->isVisible());
            const QStringList lines = toast->shownLines();
            EXPECT_EQ(lines.size(), c.lines) << lines.join('|').toStdString();
            // Wrapping drops the space at each break, so joining the lines with a space gives back
            // the exact text, provided that nothing was cut or lost.
            EXPECT_EQ(lines.join(' ').toStdString(), c.text.toStdString());
            EXPECT_LE(toast->panelRect().width(), 520);
            // The panel holds every line.
            EXPECT_GE(toast->panelRect().height(),
                      lines.size() * QFontMetrics(Fonts::system(12.5, QFont::Medium)).lineSpacing() + 20);
        }
        // The last case left a short text in the toast, so the sentence is sent again for the
        // picture.
        model.flash(sentence.toStdString());
        // Once it has slid in, as the window shows it.
        QTest::qWait(600);
        // The toast's rectangle in the window is widened by 40 points on each side to take in what
        // is painted around the panel, then clipped to the window so that the grab does not reach
        // beyond it.
        const QRect around = window.toast()->geometry().adjusted(-40, -40, 40, 40) & window.rect();
        std::filesystem::create_directories(TESSARINE_TEST_OUTPUT);
        window.grab(around).save(
            QString::fromStdString(std::string(TESSARINE_TEST_OUTPUT) + "/frame-toast-sentence-" +
                                   (dark ? "dark" : "light") + ".png"),
            "PNG");
    }
}

TEST(Frame, StatusLinesTakeTheColumnWidthAndAtMostTwoLines) {
    struct Case {
        QString text;
        int lines;
        bool cut;
    } cases[] = {
        {QStringLiteral("Last check ended early with 8 cells to go"), 1, false},
        {QStringLiteral(
             "Apple is answering slowly: the check waits 30 seconds between markets and goes on when "
             "the answers come back, which may take a while"),
         2, true},
    };
    for (const auto& c : cases) {
        // The line and width limits are set before the size hint is read, since the hint has to
        // take both into account.
        ThemedLabel label(c.text, 10.5, QFont::Normal, Vedor::amber);
        label.setMaxLines(2);
        label.setMaximumWidth(270);
        label.resize(label.sizeHint());
        EXPECT_LE(label.width(), 270);
        EXPECT_EQ(label.shownLines().size(), c.lines) << c.text.toStdString();
        EXPECT_EQ(label.shownLines().last().endsWith(ellipsis), c.cut) << c.text.toStdString();
        // The height is exactly the lines shown times the line spacing, so a text of one line does
        // not hold the room of two.
        EXPECT_EQ(label.height(), c.lines * label.fontMetrics().lineSpacing());
    }
}

TEST_F(FrameTest, DisabledMenuItemsShowTheirReasonAsATooltip) {
    AppModel model(core, false, std::nullopt, std::nullopt);
    MainWindow window(model, "/opt/Tessarine/tessarine");
    window.show();
    ASSERT_TRUE(settle(model));
    // A copy without an update feed cannot check for updates, and says why.
    QAction* astro = window.action(QString::fromUtf8("Check for Updates…"));
    ASSERT_NE(astro, nullptr);
    ASSERT_FALSE(astro->isEnabled());
    QMenu* file = nullptr;
    // Finds the menu by the action it contains, so the test goes on working if the entry moves to
    // another menu.
    for (QAction* menu : window.menuBar()->actions()) {
        if (menu->menu() && menu->menu()->actions().contains(astro)) file = menu->menu();
    }
    ASSERT_NE(file, nullptr);
    // popup shows the menu and returns, where exec would block the test until it closed. The
    // action's rectangle is read after the menu is on screen, when its items have been laid out.
    file->popup(QPoint(10, 10));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(file));
    const QPoint at = file->actionGeometry(astro).center();
    // The tooltip event is made by hand with its local and global positions, so the test need not
    // move a pointer and wait for the hover delay.
    QHelpEvent hover(QEvent::ToolTip, at, file->mapToGlobal(at));
    QApplication::sendEvent(file, &hover);
    // QMenu does not show the tooltips of its actions unless that is switched on for the menu, so
    // this also checks that it was. The two comparisons after it tie the shown text to this action
    // and then fix its wording.
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), astro->toolTip());
    EXPECT_EQ(astro->toolTip(),
              QString::fromUtf8("This copy was not built with an update feed (a development build), so it "
                                "cannot update itself."));
    file->close();
}

TEST(Frame, StopTrackingAsksInItsTextAndNamesTheActionOnItsButton) {
    // The name contains markup so that the checks below can tell whether it is taken literally: as
    // plain text the tags appear in the question as typed.
    auto ask = Sidebar::stopTrackingQuestion(QStringLiteral("Focus <b>Timer</b>"), nullptr);
    EXPECT_EQ(ask->text(), "Stop tracking Focus <b>Timer</b>?");
    EXPECT_EQ(ask->textFormat(), Qt::PlainText);
    QStringList destructive;
    // Collects all the buttons with the destructive role, so the comparison also fails if a second
    // one is added.
    for (auto* button : ask->buttons()) {
        if (ask->buttonRole(button) == QMessageBox::DestructiveRole) destructive << button->text();
    }
    EXPECT_EQ(destructive, QStringList{"Stop Tracking"});
    // The default button is the one Return presses, so a stray Return keeps the app.
    EXPECT_EQ(ask->buttonRole(ask->defaultButton()), QMessageBox::RejectRole);
}

TEST_F(FrameTest, WelcomeKeyFieldsStartOneLineTabMovesOnAndReturnSubmits) {
    AppModel model(core, false, std::nullopt, std::nullopt);
    WelcomeView view(model.sheets(), model.settingsModel(), model, model, model, model);
    view.resize(1100, 900);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    auto fields = view.findChildren<VedorField*>();
    ASSERT_GE(fields.size(), 2);
    // The first two fields found are taken to be the issuer and the key ID. A field created ahead
    // of them in the view would shift both.
    VedorField* issuer = fields[0];
    VedorField* keyId = fields[1];
    EXPECT_EQ(issuer->shownLines(), 1);
    // Key events must go to the inner widget that does the editing, not to the field around it. It
    // is recognised as a child that accepts focus and inherits a scroll area, which spares the
    // test from knowing its exact class.
    QWidget* input = nullptr;
    for (auto* child : issuer->findChildren<QWidget*>()) {
        if (child->focusPolicy() != Qt::NoFocus && child->inherits("QAbstractScrollArea")) input = child;
    }
    ASSERT_NE(input, nullptr);
    input->setFocus();
    int submitted = 0;
    QObject::connect(issuer, &VedorField::submitted, [&] { ++submitted; });
    QTest::keyClicks(input, QStringLiteral("57246542-96fe"));
    QTest::keyClick(input, Qt::Key_Return);
    // Return submits once, and the unchanged text after it shows that no line break was typed into
    // the field.
    EXPECT_EQ(submitted, 1);
    EXPECT_EQ(issuer->text(), "57246542-96fe");
    QTest::keyClick(input, Qt::Key_Tab);
    EXPECT_EQ(issuer->text(), "57246542-96fe");
    // The focus lands on an input inside the second field and not on the field itself, so the
    // check asks whether the field contains the focused widget.
    EXPECT_TRUE(keyId->isAncestorOf(view.focusWidget())) << view.focusWidget();
    // A long value wraps and the field grows, to three lines at most.
    issuer->setText(QString(400, QChar('a')).replace(QRegularExpression("(.{8})"), "\\1 "));
    QApplication::processEvents();
    // The value is 400 letters with a space after every eighth, 450 characters in all. The spaces
    // give the text places to wrap, and the count stops at three lines.
    EXPECT_EQ(issuer->shownLines(), 3);
}

namespace {

// The desktop's settings portal on a private session bus: answers Read for
// the colour scheme and the animations switch, and announces changes.
class FakePortal {
public:
    // Bringing the test bus up also points the process's session bus address at it, so code that
    // connects to the session bus later lands here. The constructor then waits until the portal's
    // name is owned; without that, a client could ask before anybody answers. The flag is checked
    // under the lock, so a notification sent before the wait begins is not missed.
    FakePortal() {
        bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
        g_test_dbus_up(bus_);
        thread_ = std::thread([this] { serve(); });
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return owned_; });
    }
    // The constructor returned only after a callback had run inside the loop, so the loop exists
    // by now. The thread is joined before the bus is stopped, which gives it time to close its
    // connection while the bus is still there.
    ~FakePortal() {
        g_main_loop_quit(loop_);
        thread_.join();
        g_test_dbus_down(bus_);
        g_object_unref(bus_);
    }
    // Stores the new value before announcing it, so a client that answers the signal with a Read
    // gets the new one. The key alone decides which field is set; the group is just passed on in
    // the signal.
    void set(const char* group, const char* key, GVariant* value) {
        // The callers pass a fresh variant whose reference is still floating. Sinking it gives
        // this function a reference of its own; otherwise building the signal's tuple would take
        // over the floating one and the unref at the end would be one too many.
        g_variant_ref_sink(value);
        {
            std::lock_guard lock(mutex_);
            if (g_strcmp0(key, "color-scheme") == 0) scheme_ = g_variant_get_uint32(value);
            if (g_strcmp0(key, "enable-animations") == 0) animations_ = g_variant_get_boolean(value);
        }
        // The lock is released by now, so a Read that arrives while the signal goes out is not
        // held up. With no destination named, the signal goes to everyone who listens for it.
        g_dbus_connection_emit_signal(connection_, nullptr, "/org/freedesktop/portal/desktop",
                                      "org.freedesktop.portal.Settings", "SettingChanged",
                                      g_variant_new("(ssv)", group, key, value), nullptr);
        g_variant_unref(value);
    }

private:
    void serve() {
        // GDBus delivers callbacks to the context that is the thread's default at the time of
        // registration. Pushing a private one before connecting keeps the method calls and the
        // name callback on this thread, away from the GUI thread's loop.
        GMainContext* context = g_main_context_new();
        g_main_context_push_thread_default(context);
        loop_ = g_main_loop_new(context, FALSE);
        // Opens a connection of its own by address and does not use the shared session connection,
        // so the portal is a separate peer on the bus, as a real one is. The message bus flag
        // makes it register with the bus, which it needs in order to own a name.
        connection_ = g_dbus_connection_new_for_address_sync(
            g_test_dbus_get_bus_address(bus_),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(
            "<node><interface name='org.freedesktop.portal.Settings'><method name='Read'>"
            "<arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='v' direction='out'/>"
            "</method></interface></node>",
            nullptr);
        static const GDBusInterfaceVTable vtable = {
            [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
               GDBusMethodInvocation* invocation, gpointer self) {
                // The handler has to be a plain function pointer and so cannot capture anything;
                // the object comes back through the user data given at registration.
                auto* portal = static_cast<FakePortal*>(self);
                const gchar* key = nullptr;
                // "&s" lends a pointer into the message, so the key must not be freed. The null
                // skips the group, as the two keys are told apart without it.
                g_variant_get(parameters, "(&s&s)", nullptr, &key);
                // This runs on the portal's thread while set may be writing from the test's
                // thread.
                std::lock_guard lock(portal->mutex_);
                // Older portals wrap the value twice, as this one does.
                GVariant* value = g_strcmp0(key, "color-scheme") == 0
                                      ? g_variant_new_uint32(portal->scheme_)
                                      : g_variant_new_boolean(portal->animations_);
                g_dbus_method_invocation_return_value(invocation,
                                                      g_variant_new("(v)", g_variant_new_variant(value)));
            },
            nullptr,
            nullptr,
            {}};
        // The object is registered before the name is requested, so that by the time clients can
        // see the name there is something to answer them.
        g_dbus_connection_register_object(connection_, "/org/freedesktop/portal/desktop", node->interfaces[0],
                                          &vtable, this, nullptr, nullptr);
        g_bus_own_name_on_connection(
            connection_, "org.freedesktop.portal.Desktop", G_BUS_NAME_OWNER_FLAGS_NONE,
            [](GDBusConnection*, const gchar*, gpointer self) {
                auto* portal = static_cast<FakePortal*>(self);
                std::lock_guard lock(portal->mutex_);
                portal->owned_ = true;
                portal->ready_.notify_all();
            },
            nullptr, this, nullptr);
        g_main_loop_run(loop_);
        g_dbus_connection_close_sync(connection_, nullptr, nullptr);
        g_object_unref(connection_);
        g_dbus_node_info_unref(node);
        g_main_loop_unref(loop_);
        g_main_context_pop_thread_default(context);
        g_main_context_unref(context);
    }

    GTestDBus* bus_ = nullptr;
    GDBusConnection* connection_ = nullptr;
    GMainLoop* loop_ = nullptr;
    std::thread thread_;
    // Guards owned_, scheme_ and animations_. The loop and connection pointers are written before
    // the name is owned, and the constructor sees owned_ through this lock, so the test's thread
    // can read both pointers afterwards.
    std::mutex mutex_;
    std::condition_variable ready_;
    bool owned_ = false;
    // In the portal's numbering 1 is a preference for dark and 2 for light.
    std::uint32_t scheme_ = 1;
    bool animations_ = true;
};

}  // namespace

TEST_F(FrameTest, TheLookFollowsALiveSwitchOfTheDesktopsColourScheme) {
    gchar* daemon = g_find_program_in_path("dbus-daemon");
    g_free(daemon);
    if (!daemon) GTEST_SKIP() << "dbus-daemon is not installed";
    // A change of look replaces the application's palette, which all tests in the process share,
    // so it is kept here and put back at the end.
    const QPalette before = QApplication::palette();
    addApp("Focus Timer");
    FakePortal portal;  // starts out preferring dark
    {
        AppModel model(core, false, std::nullopt, std::nullopt);
        MainWindow window(model, "/opt/Tessarine/tessarine");
        window.resize(1100, 800);
        window.show();
        ASSERT_TRUE(settle(model));
        ThemedLabel* name = labelWithText(*window.sidebar(), QStringLiteral("Focus Timer"));
        ASSERT_NE(name, nullptr);
        // Takes the lightest pixel in the dark look and the darkest in the light one, starting
        // from the background at the left edge. Asking for the look at the time of the grab lets
        // the same helper serve before and after the switch.
        auto inkOf = [&] {
            // The label's darkest or lightest pixel over the window's own
            // background: its ink on this look.
            const QImage picture = window.grab(within(name, &window)).toImage();
            QColor extreme = picture.pixelColor(0, picture.height() / 2);
            for (int y = 0; y < picture.height(); ++y)
                for (int x = 0; x < picture.width(); ++x) {
                    QColor c = picture.pixelColor(x, y);
                    bool darkLook = Vedor::darkAppearance();
                    if (darkLook ? c.lightness() > extreme.lightness() : c.lightness() < extreme.lightness())
                        extreme = c;
                }
            return extreme;
        };
        // Created after the portal, so that it finds the private bus, and after the window, so
        // that the window has to follow even the first change of look. The block around them ends
        // before the portal goes away.
        DesktopLook look;
        // The answer arrives over the bus from another thread, so the look cannot be expected to
        // have changed as soon as the object exists.
        ASSERT_TRUE(QTest::qWaitFor([] { return Vedor::darkAppearance(); }, 5000));
        EXPECT_GT(inkOf().lightness(), 200);
        saveShot(window, "frame-live-scheme-dark.png");

        portal.set("org.freedesktop.appearance", "color-scheme", g_variant_new_uint32(2));
        ASSERT_TRUE(QTest::qWaitFor([] { return !Vedor::darkAppearance(); }, 5000));
        QApplication::processEvents();
        EXPECT_LT(inkOf().lightness(), 60);
        saveShot(window, "frame-live-scheme-light.png");

        // Checked first, so that the wait below proves that the signal turned reduced motion on
        // and that it was not on already.
        EXPECT_FALSE(Motion::reduced());
        portal.set("org.gnome.desktop.interface", "enable-animations", g_variant_new_boolean(false));
        ASSERT_TRUE(QTest::qWaitFor([] { return Motion::reduced(); }, 5000));
        // Reduced motion: a spring lands on its target at once.
        SpringValue value(0, Vedor::springSnap);
        value.setTarget(1);
        // No time is given for a frame to pass, so a spring that still animated would not have
        // reached 1 yet.
        EXPECT_EQ(value.value(), 1);
    }
    // The scheme and the motion switch outlive the objects that set them and are reset here for
    // the tests that follow.
    Vedor::setDesktopScheme(std::nullopt);
    Motion::setReduced(false);
    QApplication::setPalette(before);
}

TEST_F(FrameTest, AReloadOrAStoreSwitchKeepsTheStripSoItsIndicatorsGlide) {
    const std::int64_t id = addApp("Focus Timer");
    // The Play package gives the app a second store to switch to further down.
    rowsOf(*core).apps.updateApp(id, {.playPackage = "com.focus.timer"});
    AppModel model(core, false, id, std::nullopt);
    MainWindow window(model, "/opt/Tessarine/tessarine");
    window.show();
    ASSERT_TRUE(settle(model));
    auto* strip = window.findChild<TabStrip*>();
    auto* header = window.findChild<AppHeader*>();
    ASSERT_NE(strip, nullptr);
    ASSERT_NE(header, nullptr);
    model.reloadAll();
    ASSERT_TRUE(settle(model));
    // Comparing with a list of the one old pointer checks two things: the strip is the same
    // object, and no second one was added beside it.
    EXPECT_EQ(window.findChildren<TabStrip*>(), QList<TabStrip*>{strip});
    EXPECT_EQ(window.findChildren<AppHeader*>(), QList<AppHeader*>{header});
    // A store switch from the menu moves the switch's indicator in place.
    model.switchStore("play");
    ASSERT_TRUE(settle(model));
    EXPECT_EQ(window.findChildren<TabStrip*>(), QList<TabStrip*>{strip});
    auto* segments = strip->findChild<Segments*>();
    ASSERT_NE(segments, nullptr);
    EXPECT_EQ(segments->selection(), "play");
    // A changed app rebuilds only its header.
    fixture([&] { return rowsOf(*core).apps.updateApp(id, {.subtitle = "Deep work, made simple"}); });
    model.reloadAll();
    ASSERT_TRUE(settle(model));
    EXPECT_EQ(window.findChildren<TabStrip*>(), QList<TabStrip*>{strip});
    ASSERT_EQ(window.findChildren<AppHeader*>().size(), 1);
    EXPECT_NE(window.findChild<AppHeader*>(), header);
}

TEST_F(FrameTest, HeaderCheckedTimeFollowsTheClockWhileShown) {
    namespace Clock = stillbrook::Clock;
    const auto start = *Clock::parseISO("2026-03-14T09:00:00Z");
    // Replaces the clock for the whole process, so the ages below are exact. It has to be reset at
    // the end, or later tests would run at this fixed time.
    Clock::fixedNow = start;
    const std::int64_t id = addApp("Focus Timer");
    rowsOf(*core).apps.updateApp(id, {.lastChecked = "2026-03-14T08:59:45Z"});
    AppModel model(core, false, id, std::nullopt);
    MainWindow window(model, "/opt/Tessarine/tessarine");
    window.show();
    ASSERT_TRUE(settle(model));
    auto* header = window.findChild<AppHeader*>();
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->statusText(), QStringLiteral("Checked 15 seconds ago"));

    // The header's own tick, made quick here, rereads the clock.
    auto* tick = header->findChild<QTimer*>(QStringLiteral("minuteTick"));
    ASSERT_NE(tick, nullptr);
    EXPECT_TRUE(tick->isActive());
    // The real interval is checked before the next line replaces it, because start(10) also
    // changes the timer's interval.
    EXPECT_EQ(tick->interval(), 60 * 1000);
    tick->start(10);
    // The last check was 15 seconds before the start, so the age is now 3 minutes and 15 seconds
    // and is shown in whole minutes, rounded down.
    Clock::fixedNow = start + std::chrono::minutes(3);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return header->statusText() == QStringLiteral("Checked 3 minutes ago"); }, 2000))
        << header->statusText().toStdString();
    Clock::fixedNow = start + std::chrono::hours(2);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return header->statusText() == QStringLiteral("Checked 2 hours ago"); }, 2000))
        << header->statusText().toStdString();

    // Hidden, it stops ticking; shown again it reads the clock at once.
    window.hide();
    EXPECT_FALSE(tick->isActive());
    Clock::fixedNow = start + std::chrono::hours(5);
    window.show();
    // Read without waiting or running the event loop, so the refresh has to come from showing the
    // header and not from a later tick.
    EXPECT_EQ(header->statusText(), QStringLiteral("Checked 5 hours ago"));
    EXPECT_TRUE(tick->isActive());
    Clock::fixedNow.reset();
}

// A market code that names no storefront shows no flag and takes no room:
// the header needs no more width than with its known markets alone.
TEST_F(FrameTest, AMarketWithoutAStorefrontTakesNoRoomInTheHeader) {
    // Builds the app by hand, with no row in the store, since the header takes the app itself. It
    // also checks that the flags are shown; with them hidden, the widths would be equal whatever
    // the markets were.
    const auto minimumWidth = [&](std::vector<std::string> markets) {
        stillbrook::TrackedApp app;
        app.id = 1;
        app.name = "Focus Timer";
        app.kind = AppKind::mine;
        app.markets = std::move(markets);
        AppModel model(core, false, std::nullopt, std::nullopt);
        AppHeader header(model.sheets(), model.checks(), model, app);
        header.resize(1440, 90);
        header.show();
        QApplication::processEvents();
        EXPECT_TRUE(header.flagsShown());
        return header.minimumSizeHint().width();
    };
    const int known = minimumWidth({"us", "gb"});
    EXPECT_LT(known, 1100);
    // The unknown code stands between two known ones, so an empty slot or a doubled gap left for
    // it would widen the header.
    EXPECT_EQ(minimumWidth({"us", "zz", "gb"}), known);
}

TEST_F(FrameTest, HeaderDetailLineHasDotsOnlyBetweenItems) {
    // Before the listing is read an app has a rating count but no subtitle.
    struct Case {
        std::optional<std::string> subtitle;
        std::optional<std::string> category;
        int dots;
    } cases[] = {
        {std::nullopt, std::nullopt, 0},
        {std::nullopt, std::string("Productivity"), 1},
        {std::string("Deep work"), std::nullopt, 1},
        {std::string("Deep work"), std::string("Productivity"), 2},
    };
    // The rating count is present in every case, so the dots equal the number of optional parts
    // set: none gives 0, a subtitle or a category gives 1, and both give 2.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.subtitle.value_or("-") + " / " + c.category.value_or("-"));
        stillbrook::TrackedApp app;
        app.id = 1;
        app.name = "Focus Timer";
        app.kind = AppKind::mine;
        app.ratingCount = 16000;
        app.subtitle = c.subtitle;
        app.category = c.category;
        AppModel model(core, false, std::nullopt, std::nullopt);
        AppHeader header(model.sheets(), model.checks(), model, app);
        header.resize(1200, 90);
        header.show();
        QApplication::processEvents();
        ThemedLabel* rating = labelWithText(header, QStringLiteral("16K ratings"));
        ASSERT_NE(rating, nullptr);
        std::vector<QWidget*> dots;
        for (auto* shape : onscreen::childrenOf<ColourShape>(header))
            if (shape->size() == QSize(3, 3)) dots.push_back(shape);
        EXPECT_EQ(static_cast<int>(dots.size()), c.dots);
        // No dot stands before the line's first item.
        const int firstItem =
            c.subtitle ? labelWithText(header, QString::fromStdString(*c.subtitle))->x() : rating->x();
        for (auto* dot : dots) EXPECT_GT(dot->x(), firstItem);
    }
}

// A live switch of the desktop's look reaches the field the user is typing
// in as well: in the light look and then the dark one, a focused field in a
// scrolled column (as on Settings) shows the look's own box, not the other
// look's, with the same pixels an unfocused field beside it shows.
TEST(LiveLook, AFocusedFieldTakesTheNewLookAtOnce) {
    const QPalette before = QApplication::palette();
    QWidget window;
    window.setAttribute(Qt::WA_StyledBackground, false);
    auto* column = new QVBoxLayout(&window);
    auto* scroll = clearScrollArea(&window);
    auto* inside = new QWidget;
    auto* fields = new QVBoxLayout(inside);
    auto* focused = new VedorField(QStringLiteral("Filter 52 storefronts"), false, std::nullopt, inside);
    auto* other = new VedorField(QStringLiteral("Filter 52 storefronts"), false, std::nullopt, inside);
    fields->addWidget(focused);
    fields->addWidget(other);
    fields->addStretch(1);
    scroll->setWidget(inside);
    column->addWidget(scroll);
    window.resize(420, 200);
    // Starts in the light look, so the first scheme in the loop is already a real change for the
    // focused field.
    DesktopLook::applyScheme(2);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* line = focused->findChild<QLineEdit*>();
    ASSERT_NE(line, nullptr);
    // The focus comes from a click, as it does for a user, and the loop checks that the field
    // still has it after each switch.
    QTest::mouseClick(line, Qt::LeftButton, {}, line->rect().center());
    ASSERT_TRUE(line->hasFocus());
    auto picture = [&](VedorField* field) {
        // The field's box right of the caret, away from the placeholder, as
        // the window shows it.
        const QPoint at = field->mapTo(&window, QPoint(field->width() - 40, 4));
        // The sample begins 40 points from the field's right edge and is 30 wide, which leaves 10
        // points there and 4 at the top and bottom, so the border stays out of it. It is grabbed
        // through the window, with whatever shows behind the field.
        return window.grab(QRect(at, QSize(30, field->height() - 8))).toImage();
    };
    // Dark, light and dark again, so that every round is a change and both directions are covered.
    for (std::uint32_t scheme : {1u, 2u, 1u}) {
        SCOPED_TRACE(scheme == 1 ? "dark" : "light");
        DesktopLook::applyScheme(scheme);
        QApplication::processEvents();
        EXPECT_TRUE(line->hasFocus());
        // A field first shown in this look, to hold the others against.
        auto* fresh = new VedorField(QStringLiteral("Filter 52 storefronts"), false, std::nullopt, inside);
        // Goes in after the two lasting fields and before the stretch, so the positions of those
        // two stay the same from round to round.
        fields->insertWidget(2, fresh);
        fresh->show();
        QApplication::processEvents();
        const QImage shown = picture(focused), beside = picture(other), own = picture(fresh);
        const QColor middle = shown.pixelColor(shown.width() / 2, shown.height() / 2);
        EXPECT_EQ(middle, beside.pixelColor(beside.width() / 2, beside.height() / 2))
            << middle.name().toStdString();
        EXPECT_EQ(middle, own.pixelColor(own.width() / 2, own.height() / 2)) << middle.name().toStdString();
        // The two limits lie far apart, so a box still painted in the other look cannot pass for
        // this one. The comparisons above would miss the case in which all three fields kept the
        // old colour.
        if (scheme == 1) {
            EXPECT_LT(middle.lightness(), 90) << middle.name().toStdString();
        } else {
            EXPECT_GT(middle.lightness(), 160) << middle.name().toStdString();
        }
        saveShot(window,
                 scheme == 1 ? "live-look-focused-field-dark.png" : "live-look-focused-field-light.png");
        // Removed so that the next round's field is once more created, and first shown, in that
        // round's look.
        delete fresh;
    }
    Vedor::setDesktopScheme(std::nullopt);
    QApplication::setPalette(before);
}
