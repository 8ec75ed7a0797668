// The guide's line grammar, its search by section, and the Help and About
// windows built from them.
#include <gtest/gtest.h>
#include <QLabel>
#include <QLineEdit>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QScreen>
#include <QTest>
#include <QTextDocument>

#include "OnScreen.h"
#include "TempDir.h"
#include "quillmere/model/AppModel.h"
#include "quillmere/model/SettingsModel.h"
#include "quillmere/theme/KeyFocus.h"
#include "quillmere/theme/ThemedLabel.h"
#include "quillmere/theme/Vedor.h"
#include "quillmere/window/AboutWindow.h"
#include "quillmere/window/HelpGuide.h"
#include "quillmere/window/HelpWindow.h"
#include "quillmere/window/MainWindow.h"
#include "quillmere/window/Screens.h"
#include "stillbrook/db/WrenlowSettings.h"
#include "stillbrook/facade/Wrenlow.h"

using namespace quillmere;
using HelpGuide::Block;
using Kind = HelpGuide::Block::Kind;

TEST(HelpGuide, LinesBecomeBlocks) {
    struct Case {
        const char* text;
        std::vector<Block> blocks;
    };
    const Case cases[] = {
        {"", {}},
        {"2. Open the app", {{Kind::numbered, "Open the app", "2"}}},
        {"2.Open the app", {{Kind::para, "2.Open the app", ""}}},
        {"a2. Open the app", {{Kind::para, "a2. Open the app", ""}}},
        {". Open the app", {{Kind::para, ". Open the app", ""}}},
        {"2) Open the app", {{Kind::para, "2) Open the app", ""}}},
        {"\xd9\xa3. Arabic-Indic three", {{Kind::numbered, "Arabic-Indic three", "\xd9\xa3"}}},
        {"```sh\n  indented\n\nlast", {{Kind::code, "  indented\n\nlast", ""}}},
        {"one\n  two\n\tthree", {{Kind::para, "one two three", ""}}},
        {"words\n## Heading", {{Kind::para, "words", ""}, {Kind::heading, "Heading", ""}}},
        {"  # Title\n### Sub\n#### four\n#tag",
         {{Kind::title, "Title", ""}, {Kind::sub, "Sub", ""}, {Kind::para, "#### four #tag", ""}}},
        {"- a\n* b\ncontinued",
         {{Kind::bullet, "a", ""}, {Kind::bullet, "b", ""}, {Kind::para, "continued", ""}}},
        {"one\r\n\r\ntwo", {{Kind::para, "one\r \r two", ""}}},
        // A no-break space or another Unicode space indents like a space.
        {"\u00A0- indented item", {{Kind::bullet, "indented item", ""}}},
        {"\u3000## Ideographic\u2009", {{Kind::heading, "Ideographic", ""}}},
        {"\u202F\u2003Narrow and em\u00A0\n\u205F2. Medium",
         {{Kind::para, "Narrow and em", ""}, {Kind::numbered, "Medium", "2"}}},
        {"\u00A0\u00A0\nafter a line of no-break spaces",
         {{Kind::para, "after a line of no-break spaces", ""}}},
        // Not a space: a zero-width space and stray bytes stay.
        {"\u200B- not an item", {{Kind::para, "\u200B- not an item", ""}}},
        {"\xC2 - stray", {{Kind::para, "\xC2 - stray", ""}}},
    };
    for (const auto& c : cases) EXPECT_EQ(HelpGuide::blocks(c.text), c.blocks) << c.text;
}

TEST(HelpGuide, SearchKeepsWholeSections) {
    const auto all = HelpGuide::blocks(
        "# Guide\nIntro text.\n## Checks\nRun them.\n### Stopping\nPress STOP.\n## Data\nBackups live here.");
    auto titles = [](const std::vector<Block>& blocks) {
        std::string out;
        for (const auto& b : blocks) out += b.text + "|";
        return out;
    };
    EXPECT_EQ(HelpGuide::shown(all, "   ").size(), all.size());
    EXPECT_EQ(titles(HelpGuide::shown(all, "stop")), "Checks|Run them.|Stopping|Press STOP.|");
    EXPECT_EQ(HelpGuide::shown(all, " Stop\t"), HelpGuide::shown(all, "STOP"));
    EXPECT_EQ(titles(HelpGuide::shown(all, "intro")), "Guide|Intro text.|");
    EXPECT_TRUE(HelpGuide::shown(all, "nowhere").empty());
}

TEST(HelpGuide, TheBuiltInGuideParses) {
    const auto blocks = HelpGuide::blocks(HelpGuide::text());
    ASSERT_FALSE(blocks.empty());
    EXPECT_EQ(blocks.front(), (Block{Kind::title, "Tessarine", ""}));
    EXPECT_GT(
        std::count_if(blocks.begin(), blocks.end(), [](const Block& b) { return b.kind == Kind::heading; }),
        2);
}

TEST(HelpGuide, AutomaticChecksFollowTheAutoCheckSetting) {
    // The guide names the setting and its default as Settings shows them.
    std::string said;
    for (const auto& b : HelpGuide::blocks(HelpGuide::text()))
        if (b.text.find("Automatic checks") != std::string::npos) said = b.text;
    ASSERT_FALSE(said.empty());
    EXPECT_EQ(said.find("few hours"), std::string::npos) << said;
    EXPECT_NE(said.find("Auto-check in Settings"), std::string::npos) << said;
    EXPECT_EQ(stillbrook::WrenlowSettings{}.autoCheck, stillbrook::AutoCheck::weekly);
    EXPECT_NE(said.find("Weekly unless you change it"), std::string::npos) << said;
}

TEST(HelpWindow, SearchNarrowsAndSaysWhenNothingMatches) {
    HelpView view(HelpGuide::blocks("# Guide\n## Checks\nRun them.\n## Data\nBackups."));
    EXPECT_EQ(view.shownCount(), 5u);
    view.searchField()->setText(QStringLiteral("backup"));
    EXPECT_EQ(view.shownCount(), 2u);
    view.searchField()->setText(QStringLiteral(" zebra "));
    EXPECT_EQ(view.shownCount(), 0u);
    bool said = false;
    for (auto* label : view.findChildren<QLabel*>())
        said |= label->text() == "Nothing in the guide mentions \" zebra \".";
    EXPECT_TRUE(said);
    HelpView empty({});
    EXPECT_EQ(empty.shownCount(), 0u);
}

TEST(HelpWindow, ACodeBlockShowsEachOfItsLines) {
    HelpView view(HelpGuide::blocks(
        "# Guide\n```\nFile \u2192 Back Up Database Now\nFile \u2192 Restore From Backup\u2026\n```"));
    view.resize(1100, 700);
    view.show();
    QApplication::processEvents();
    QStringList lines;
    for (auto* label : view.findChildren<QLabel*>())
        if (label->text().startsWith(QStringLiteral("File"))) {
            lines << label->text();
            EXPECT_GE(label->height(), label->fontMetrics().height());
        }
    EXPECT_EQ(lines, (QStringList{QString::fromUtf8("File \u2192 Back Up Database Now"),
                                  QString::fromUtf8("File \u2192 Restore From Backup\u2026")}));
    EXPECT_TRUE(onscreen::cutTexts(view).isEmpty()) << onscreen::cutTexts(view).join("; ").toStdString();
}

TEST(HelpWindow, TheWholeGuideShowsEveryTextWholeAtEverySize) {
    // Its smallest size, a usual one and a large one, in both looks.
    for (QSize size : {QSize(620, 520), QSize(1100, 700), QSize(1440, 900)}) {
        for (bool dark : {false, true}) {
            SCOPED_TRACE(std::to_string(size.width()) + (dark ? " dark" : " light"));
            Vedor::setAppearanceOverride(dark);
            HelpView view(HelpGuide::blocks(HelpGuide::text()));
            view.resize(size);
            view.show();
            QApplication::processEvents();
            // Each text whole in its own box (whether the page holds them all
            // is not asked here).
            const QStringList cut = onscreen::cutTexts(view, false);
            EXPECT_TRUE(cut.isEmpty()) << cut.join(QStringLiteral("; ")).toStdString();
        }
    }
    Vedor::setAppearanceOverride(std::nullopt);
}

TEST(AboutWindow, ShowsVersionPathAndYear) {
    testsupport::TempDir dir;
    auto core = std::make_shared<stillbrook::Wrenlow>((dir / "wrenlow.sqlite").string(), nullptr, nullptr,
                                                      nullptr, nullptr);
    AppModel model(core, true, std::nullopt, std::nullopt);
    AboutView about(model.settingsModel(), model);
    about.show();
    EXPECT_EQ(about.width(), 420);
    QStringList texts;
    for (auto* label : about.findChildren<QLabel*>()) texts << label->text();
    EXPECT_TRUE(texts.contains("Version 1.1.0 (build 10)")) << texts.join("|").toStdString();
    EXPECT_TRUE(
        texts.contains("App Store and Google Play keyword research. Everything stays in one database on this "
                       "computer."));
    EXPECT_EQ(about.pathLabel()->toolTip().toStdString(), model.settingsModel().files().databasePath());
    EXPECT_TRUE(about.pathLabel()->text().contains(QStringLiteral("wrenlow.sqlite")));
    EXPECT_TRUE(AboutView::makerLine().startsWith(QStringLiteral("© 20")));
}

TEST(HelpWindow, InlineTextKeepsItsBlockMarkersAsText) {
    const struct {
        const char* line;
        const char* markdown;
    } cases[] = {
        // Inline mark-up stays mark-up.
        {"Press **Check now** or `Ctrl+R`.", "Press **Check now** or `Ctrl+R`."},
        {"*Tip:* open the map", "*Tip:* open the map"},
        {"_Note_ this", "_Note_ this"},
        {"`code` first", "`code` first"},
        {"#hashtag reading", "#hashtag reading"},
        // What the reader would take for a block shows as the text it is.
        {"2) Open the app", "2\\) Open the app"},
        {"12. Not a list here", "12\\. Not a list here"},
        {"> quoted", "\\> quoted"},
        {"+ plus", "\\+ plus"},
        {"- dash", "\\- dash"},
        {"* star", "\\* star"},
        {"---", "\\---"},
        {"* * *", "\\* * *"},
        {"## heading-like", "\\## heading-like"},
        {"#", "\\#"},
        {"```not a fence", "\\```not a fence"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(HelpView::inlineOnly(c.line), c.markdown) << c.line;
}

TEST(HelpWindow, OnlyInlineMarkupIsRead) {
    const struct {
        const char* line;
        const char* shown;  // the label's rich text
    } cases[] = {
        {"Press **Check now** today.", "Press <b>Check now</b> today."},
        {"*Tip:* open the map", "<i>Tip:</i> open the map"},
        {"Press `Ctrl+R`.", "Press <code>Ctrl+R</code>."},
        {"2) Open the app", "2) Open the app"},
        {"2\\) Open the app", "2) Open the app"},
        {"\\> not a quote", "&gt; not a quote"},
        {"> a quote marker", "&gt; a quote marker"},
        {"- dash", "- dash"},
        {"## not a heading", "## not a heading"},
        {"Tom & Jerry <b>raw</b>", "Tom &amp; Jerry &lt;b&gt;raw&lt;/b&gt;"},
        {"Read [the site](https://tessarine.app/help).",
         "Read <a href=\"https://tessarine.app/help\">the site</a>."},
        {"[no](javascript:alert(1))", "no"},
        {"**unclosed", "**unclosed"},
    };
    for (const auto& c : cases) EXPECT_EQ(HelpView::inlineHtml(c.line), QString::fromUtf8(c.shown)) << c.line;
}

// The guide as a person reads it: bold shows bold with no asterisks, and a
// drag of the mouse across a paragraph selects its text and shows the
// selection, at scale 1 and 1.5 in both looks.
TEST(HelpWindow, TextIsSelectedByTheMouseAndTheSelectionShows) {
    HelpView view(
        HelpGuide::blocks("# Guide\n## Checks\nPress **Check now** today to read every rank.\n"
                          "- A list item you can select too."));
    view.resize(700, 520);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QLabel* para = nullptr;
    for (auto* label : view.findChildren<QLabel*>())
        if (label->text().contains(QStringLiteral("<b>Check now</b>"))) para = label;
    ASSERT_NE(para, nullptr);
    EXPECT_EQ(para->textFormat(), Qt::RichText);
    QTextDocument read;
    read.setHtml(para->text());
    EXPECT_EQ(read.toPlainText(), QStringLiteral("Press Check now today to read every rank."));
    EXPECT_FALSE(para->hasSelectedText());
    auto picture = [&](double scale) {
        QImage image(view.size() * scale, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(scale);
        view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    };
    const QRect box(para->mapTo(&view, QPoint(0, 0)), para->size());
    const QImage before = picture(1).copy(box);
    // Press near the start of the line, drag to its middle, let go.
    const QPoint from(2, para->height() / 2), to(para->width() / 2, para->height() / 2);
    QTest::mousePress(para, Qt::LeftButton, {}, from);
    for (int x = from.x(); x <= to.x(); x += 20) QTest::mouseMove(para, QPoint(x, to.y()));
    QTest::mouseMove(para, to);
    QTest::mouseRelease(para, Qt::LeftButton, {}, to);
    ASSERT_TRUE(para->hasSelectedText());
    EXPECT_TRUE(para->selectedText().startsWith(QStringLiteral("Press Check")))
        << para->selectedText().toStdString();
    EXPECT_NE(picture(1).copy(box), before);
    QDir().mkpath(QString::fromUtf8(TESSARINE_TEST_OUTPUT));
    for (double scale : {1.0, 1.5})
        for (bool dark : {false, true}) {
            Vedor::setAppearanceOverride(dark);
            QApplication::processEvents();
            picture(scale).save(QStringLiteral("%1/help-selection-%2@%3.png")
                                    .arg(QString::fromUtf8(TESSARINE_TEST_OUTPUT), dark ? "dark" : "light")
                                    .arg(scale));
        }
    Vedor::setAppearanceOverride(std::nullopt);
}

TEST(HelpWindow, TheFocusedTextSelectsByShiftAndTheArrowsAndWearsTheRing) {
    HelpView view(
        HelpGuide::blocks("# Guide\n## Checks\nPress **Check now** today to read every rank.\n"
                          "## More\nA plain paragraph of the guide."));
    view.resize(700, 520);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QApplication::setActiveWindow(&view);
    for (const QString& start : {QStringLiteral("A plain paragraph"), QStringLiteral("Press ")}) {
        SCOPED_TRACE(start.toStdString());
        // Tab, as a reader would, to the text.
        auto isIt = [&](QWidget* w) {
            auto* label = qobject_cast<QLabel*>(w);
            return label && label->text().contains(start);
        };
        for (int i = 0; i < 40 && !isIt(QApplication::focusWidget()); ++i)
            QTest::keyClick(view.windowHandle(), Qt::Key_Tab);
        auto* para = qobject_cast<QLabel*>(QApplication::focusWidget());
        ASSERT_TRUE(isIt(para));
        ASSERT_TRUE(FocusRing::of(para));
        EXPECT_TRUE(FocusRing::of(para)->shown());
        QTest::keyClick(view.windowHandle(), Qt::Key_Home);
        for (int i = 0; i < 5; ++i) QTest::keyClick(view.windowHandle(), Qt::Key_Right, Qt::ShiftModifier);
        EXPECT_EQ(para->selectedText(), start.left(5));
        QTest::keyClick(view.windowHandle(), Qt::Key_End, Qt::ShiftModifier);
        EXPECT_TRUE(para->selectedText().endsWith(QLatin1Char('.'))) << para->selectedText().toStdString();
    }
    // The selection made by keys and the ring on its text, light and dark.
    QDir().mkpath(QString::fromUtf8(TESSARINE_TEST_OUTPUT));
    for (bool dark : {false, true}) {
        Vedor::setAppearanceOverride(dark);
        QApplication::processEvents();
        view.grab().save(QStringLiteral("%1/help-key-selection-%2.png")
                             .arg(QString::fromUtf8(TESSARINE_TEST_OUTPUT), dark ? "dark" : "light"));
    }
    Vedor::setAppearanceOverride(std::nullopt);
}

// Help (by its keys) and About (from the Help menu) open over the main
// window, wherever that window stands, and inside the screen.
TEST(HelpWindow, HelpAndAboutOpenOverTheWindow) {
    testsupport::TempDir dir;
    auto core = std::make_shared<stillbrook::Wrenlow>((dir / "wrenlow.sqlite").string(), nullptr, nullptr,
                                                      nullptr, nullptr);
    AppModel model(core, true, std::nullopt, std::nullopt);
    MainWindow window(model, "/opt/Tessarine/tessarine");
    const QRect room = window.screen()->availableGeometry();
    window.setGeometry(room.left() + 300, room.top() + 140, 1200, 760);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QApplication::setActiveWindow(&window);
    auto shownSecondary = [&](auto* kind) -> QWidget* {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible() && top != &window && qobject_cast<decltype(kind)>(top)) return top;
        return nullptr;
    };
    QTest::keyClick(window.windowHandle(), Qt::Key_Question, Qt::ControlModifier);
    QApplication::processEvents();
    QWidget* help = shownSecondary(static_cast<HelpView*>(nullptr));
    ASSERT_NE(help, nullptr);
    window.action(QStringLiteral("About Tessarine"))->trigger();
    QApplication::processEvents();
    QWidget* about = shownSecondary(static_cast<AboutView*>(nullptr));
    ASSERT_NE(about, nullptr);
    for (QWidget* secondary : {help, about}) {
        SCOPED_TRACE(secondary->windowTitle().toStdString());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(secondary));
        const QPoint centre = secondary->frameGeometry().center();
        const QPoint over = window.frameGeometry().center();
        EXPECT_LE(std::abs(centre.x() - over.x()), 2) << centre.x() << " " << over.x();
        EXPECT_LE(std::abs(centre.y() - over.y()), 2) << centre.y() << " " << over.y();
        EXPECT_TRUE(room.contains(secondary->frameGeometry())) << secondary->frameGeometry().x();
        secondary->close();
    }
    // Moved to the screen's corner, the window still gets Help over it, kept inside the screen.
    window.move(room.topLeft());
    QApplication::setActiveWindow(&window);
    QApplication::processEvents();
    QTest::keyClick(window.windowHandle(), Qt::Key_Question, Qt::ControlModifier);
    QApplication::processEvents();
    help = shownSecondary(static_cast<HelpView*>(nullptr));
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(room.contains(help->frameGeometry()));
    EXPECT_LE(std::abs(help->frameGeometry().center().x() - window.frameGeometry().center().x()), 2);
    help->close();
}

// "Copy Diagnostics" from the Help menu and from About puts the report on the
// clipboard and says, in the window's toast, that no secret went with it.
TEST(HelpWindow, CopyDiagnosticsSaysNoKeyOrCookieWasCopiedInEveryPlace) {
    testsupport::TempDir dir;
    auto core = std::make_shared<stillbrook::Wrenlow>((dir / "wrenlow.sqlite").string(), nullptr, nullptr,
                                                      nullptr, nullptr);
    AppModel model(core, true, std::nullopt, std::nullopt);
    MainWindow window(model, "/opt/Tessarine/tessarine");
    window.resize(1200, 760);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QString sentence = QStringLiteral("Diagnostics copied (no keys or cookies)");
    auto copiedAndSaid = [&] {
        return QTest::qWaitFor(
            [&] {
                return QApplication::clipboard()->text().contains(QStringLiteral("AI tools: ")) &&
                       window.toast()->isVisible() && window.toast()->shownLines() == QStringList{sentence};
            },
            10000);
    };

    QApplication::clipboard()->setText(QStringLiteral("before"));
    window.action(QStringLiteral("Copy Diagnostics"))->trigger();
    EXPECT_TRUE(copiedAndSaid()) << window.toast()->text().toStdString();

    model.flash("Something else");
    QApplication::clipboard()->setText(QStringLiteral("before"));
    window.action(QStringLiteral("About Tessarine"))->trigger();
    QApplication::processEvents();
    AboutView* about = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* view = qobject_cast<AboutView*>(top); view && view->isVisible()) about = view;
    ASSERT_NE(about, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(about));
    QAbstractButton* pill = nullptr;
    for (auto* button : about->findChildren<QAbstractButton*>())
        if (button->text() == QStringLiteral("Copy Diagnostics")) pill = button;
    ASSERT_NE(pill, nullptr);
    QTest::mouseClick(pill, Qt::LeftButton, {}, pill->rect().center());
    EXPECT_TRUE(copiedAndSaid()) << window.toast()->text().toStdString();
    about->close();
}
