// The support sheet: the message limit, the diagnostics switch and preview,
// copying, and opening the mail draft with and without a mail program.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QLabel>
#include <QRegularExpression>
#include <QScrollArea>
#include <QClipboard>
#include <QPlainTextEdit>

#include "SettingsFixture.h"
#include "quillmere/settings/SupportSheet.h"
#include "quillmere/window/MainWindow.h"
#include "stillbrook/ai/AISignIn.h"
#include "stillbrook/support/SupportMail.h"

namespace {

using namespace settingstest;
using namespace quillmere;
using Kind = stillbrook::SupportMail::Kind;

class SupportSheetTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        saved = SupportSheet::opener();
        SupportSheet::opener() = [this](const QUrl& url) {
            opened.push_back(url);
            return mailAnswers;
        };
    }
    void TearDown() override {
        SupportSheet::opener() = saved;
        ModelTest::TearDown();
    }
    std::function<bool(const QUrl&)> saved;
    std::vector<QUrl> opened;
    bool mailAnswers = true;
};

TEST(AIToolsLine, NamesEachToolAndItsState) {
    stillbrook::AIProviderStatus claude{"claude", true, std::nullopt, "1.2.3"};
    stillbrook::AIProviderStatus codex{"codex", false};
    stillbrook::AIProviderStatus ollama{"ollama", true};
    EXPECT_EQ(AppModel::aiToolsLine({claude, codex}), "AI tools: claude 1.2.3, codex not installed");
    EXPECT_EQ(AppModel::aiToolsLine({ollama}), "AI tools: ollama installed");
    EXPECT_EQ(AppModel::aiToolsLine({}), "AI tools: not detected yet");
}

TEST_F(SupportSheetTest, DiagnosticsAreAnonymisedEverywhere) {
    auto& m = model();
    const std::string text = m.diagnosticsText();
    EXPECT_NE(text.find("\nAI tools: "), std::string::npos);
    EXPECT_EQ(text.find(dir.path().string()), std::string::npos) << text;
    EXPECT_NE(text.find("Database: ~/data/wrenlow.sqlite"), std::string::npos) << text;
    SupportSheet sheet(m, Kind::problem);
    EXPECT_EQ(sheet.diagnostics().toStdString(), text);
}

TEST_F(SupportSheetTest, MessageIsCutAt4000Characters) {
    auto& m = model();
    SupportSheet sheet(m, Kind::feedback);
    sheet.editor()->setPlainText(QString(5000, QLatin1Char('a')));
    EXPECT_EQ(sheet.editor()->toPlainText().size(), 4000);
    // A character of two code units counts once.
    sheet.editor()->setPlainText(QString::fromUtf8("\xF0\x9F\x98\x80").repeated(4001));
    EXPECT_EQ(sheet.editor()->toPlainText().size(), 8000);
}

TEST_F(SupportSheetTest, IncludeSwitchDecidesTheDraftAndThePreview) {
    auto& m = model();
    SupportSheet sheet(m, Kind::problem);
    sheet.show();
    EXPECT_FALSE(sheet.preview()->isVisible());
    sheet.setShowDiagnostics(true);
    EXPECT_TRUE(sheet.preview()->isVisible());
    EXPECT_NE(sheet.draft().fullBody.find("--- Diagnostics ---"), std::string::npos);
    emit sheet.includeSwitch()->toggledByUser(false);
    EXPECT_FALSE(sheet.preview()->isVisible());
    EXPECT_FALSE(sheet.showButton()->isEnabled());
    EXPECT_EQ(sheet.draft().fullBody, "(no message)");
    emit sheet.includeSwitch()->toggledByUser(true);
    EXPECT_TRUE(sheet.preview()->isVisible());
}

// The diagnostics as the sheet shows them: every line inside the preview's
// width, wrapped where it is longer, none running past the right edge.
TEST_F(SupportSheetTest, TheDiagnosticsPreviewWrapsItsLinesInItsWidth) {
    auto& m = model();
    SupportSheet sheet(m, Kind::problem);
    sheet.resize(sheet.sizeHint());
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    QTest::mouseClick(sheet.showButton(), Qt::LeftButton);
    ASSERT_TRUE(sheet.preview()->isVisible());
    QApplication::processEvents();
    auto* area = qobject_cast<QScrollArea*>(sheet.preview());
    ASSERT_NE(area, nullptr);
    auto* text = qobject_cast<QLabel*>(area->widget());
    ASSERT_NE(text, nullptr);
    const QFontMetrics metrics(text->font());
    const int room = text->contentsRect().width();
    // The sample holds lines far wider than the sheet.
    int widest = 0;
    for (const QString& line : text->text().split('\n')) widest = std::max(widest, metrics.horizontalAdvance(line));
    ASSERT_GT(widest, area->viewport()->width());
    EXPECT_LE(text->width(), area->viewport()->width());
    for (const QString& word : text->text().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
        EXPECT_LE(metrics.horizontalAdvance(word), room) << word.toStdString();
    EXPECT_GE(text->height(), text->heightForWidth(text->width()));
}

TEST_F(SupportSheetTest, CopyPutsTheWholeMailOnTheClipboardAndStaysOpen) {
    auto& m = model();
    m.openSupport(SupportKind::problem);
    SupportSheet sheet(m, Kind::problem);
    sheet.editor()->setPlainText(QStringLiteral("It froze"));
    sheet.copy();
    const QString copied = QApplication::clipboard()->text();
    EXPECT_TRUE(copied.startsWith(QStringLiteral("To: ") + QString::fromStdString(stillbrook::SupportMail::address()) +
                                  QStringLiteral("\nSubject: Tessarine problem report (")));
    EXPECT_TRUE(copied.contains(QStringLiteral("\n\nIt froze\n\n--- Diagnostics ---\n")));
    EXPECT_EQ(toast(m).rfind("Copied. Paste it into an email to ", 0), 0u);
    EXPECT_TRUE(m.support().has_value());
}

TEST_F(SupportSheetTest, MailOpensTheDraftOrFallsBackToTheClipboard) {
    auto& m = model();
    m.openSupport(SupportKind::feedback);
    {
        SupportSheet sheet(m, Kind::feedback);
        sheet.editor()->setPlainText(QStringLiteral("More markets"));
        sheet.mail();
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_EQ(opened[0].scheme(), QStringLiteral("mailto"));
        EXPECT_EQ(toast(m), "Mail draft opened. Check it, then send.");
        EXPECT_FALSE(m.support().has_value());
    }
    m.openSupport(SupportKind::feedback);
    mailAnswers = false;
    SupportSheet sheet(m, Kind::feedback);
    sheet.mail();
    EXPECT_TRUE(QApplication::clipboard()->text().startsWith(QStringLiteral("To: ")));
    EXPECT_EQ(toast(m).rfind("No mail app answered, so it is on your clipboard. Paste it into an email to ", 0), 0u);
    EXPECT_TRUE(m.support().has_value());
}

TEST_F(SupportSheetTest, MenuOpensTheSheetInBothLooks) {
    auto& m = model();
    MainWindow window(m, "/opt/Tessarine/tessarine");
    window.action(QString::fromUtf8("Report a Problem…"))->trigger();
    EXPECT_EQ(m.support(), SupportKind::problem);
    EXPECT_TRUE(window.action(QStringLiteral("Copy Diagnostics"))->isEnabled());
    window.action(QStringLiteral("Copy Diagnostics"))->trigger();
    EXPECT_TRUE(QApplication::clipboard()->text().contains(QStringLiteral("AI tools: ")));
    for (Kind kind : {Kind::problem, Kind::feedback}) {
        drawBothLooks(
            [&, kind] {
                auto* sheet = new SupportSheet(m, kind);
                sheet->editor()->setPlainText(QStringLiteral("The board stays empty after a check."));
                sheet->setShowDiagnostics(kind == Kind::feedback);
                return sheet;
            },
            kind == Kind::problem ? QStringLiteral("support-problem") : QStringLiteral("support-feedback-preview"));
    }
}

}  // namespace
