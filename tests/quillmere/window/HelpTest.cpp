// The guide's line grammar, its search by section, and the Help and About
// windows built from them.
#include <gtest/gtest.h>
#include <QLabel>
#include <QLineEdit>

#include <QApplication>

#include "OnScreen.h"
#include "TempDir.h"
#include "quillmere/model/AppModel.h"
#include "quillmere/theme/ThemedLabel.h"
#include "quillmere/theme/Vedor.h"
#include "quillmere/window/AboutWindow.h"
#include "quillmere/window/HelpGuide.h"
#include "quillmere/window/HelpWindow.h"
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
    for (auto* label : onscreen::childrenOf<ThemedLabel>(view))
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
    AboutView about(model);
    about.show();
    EXPECT_EQ(about.width(), 420);
    QStringList texts;
    for (auto* label : about.findChildren<QLabel*>()) texts << label->text();
    EXPECT_TRUE(texts.contains("Version 1.1.0 (build 10)")) << texts.join("|").toStdString();
    EXPECT_TRUE(
        texts.contains("App Store and Google Play keyword research. Everything stays in one database on this "
                       "computer."));
    EXPECT_EQ(about.pathLabel()->toolTip().toStdString(), model.databasePath());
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
