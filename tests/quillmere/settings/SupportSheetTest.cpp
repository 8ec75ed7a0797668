// The support sheet: the message limit, the diagnostics switch and preview,
// copying, and opening the mail draft with and without a mail program.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTest>

#include <filesystem>
#include <fstream>

#include "TempDir.h"

#include "SettingsFixture.h"
#include "quillmere/model/SettingsModel.h"
#include "quillmere/model/SheetsModel.h"
#include "quillmere/settings/MailLink.h"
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
        SupportSheet::opener() = [this](const QUrl& url, QObject*,
                                        std::function<void(MailLink::Answer)> answered,
                                        std::function<void()>) {
            opened.push_back(url);
            answered(mailAnswers ? MailLink::Answer::opened : MailLink::Answer::refused);
        };
    }
    void TearDown() override {
        SupportSheet::opener() = saved;
        ModelTest::TearDown();
    }
    SupportSheet::Opener saved;
    std::vector<QUrl> opened;
    bool mailAnswers = true;
};

TEST(AIToolsLine, NamesEachToolAndItsState) {
    stillbrook::AIProviderStatus claude{"claude", true, std::nullopt, "1.2.3"};
    stillbrook::AIProviderStatus codex{"codex", false};
    stillbrook::AIProviderStatus ollama{"ollama", true};
    EXPECT_EQ(SettingsModel::aiToolsLine({claude, codex}), "AI tools: claude 1.2.3, codex not installed");
    EXPECT_EQ(SettingsModel::aiToolsLine({ollama}), "AI tools: ollama installed");
    EXPECT_EQ(SettingsModel::aiToolsLine({}), "AI tools: not detected yet");
}

TEST_F(SupportSheetTest, DiagnosticsAreAnonymisedEverywhere) {
    auto& m = model();
    std::string text;
    {
        // The test reads the report itself, on the GUI thread.
        const stillbrook::StorageThread::Allowance fixture;
        text = m.settingsModel().diagnosticsText();
    }
    EXPECT_NE(text.find("\nAI tools: "), std::string::npos);
    EXPECT_EQ(text.find(dir.path().string()), std::string::npos) << text;
    EXPECT_NE(text.find("Database: ~/data/wrenlow.sqlite"), std::string::npos) << text;
    // The sheet reads it on a worker and shows it once it is back.
    SupportSheet sheet(m.sheets(), m.settingsModel(), m, m, Kind::problem);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet.diagnostics().isEmpty(); }, 10000));
    EXPECT_EQ(sheet.diagnostics().toStdString(), text);
}

TEST_F(SupportSheetTest, MessageIsCutAt4000Characters) {
    auto& m = model();
    SupportSheet sheet(m.sheets(), m.settingsModel(), m, m, Kind::feedback);
    sheet.editor()->setPlainText(QString(5000, QLatin1Char('a')));
    EXPECT_EQ(sheet.editor()->toPlainText().size(), 4000);
    // A character of two code units counts once.
    sheet.editor()->setPlainText(QString::fromUtf8("\xF0\x9F\x98\x80").repeated(4001));
    EXPECT_EQ(sheet.editor()->toPlainText().size(), 8000);
}

TEST_F(SupportSheetTest, IncludeSwitchDecidesTheDraftAndThePreview) {
    auto& m = model();
    SupportSheet sheet(m.sheets(), m.settingsModel(), m, m, Kind::problem);
    sheet.show();
    EXPECT_FALSE(sheet.preview()->isVisible());
    sheet.setShowDiagnostics(true);
    EXPECT_TRUE(sheet.preview()->isVisible());
    EXPECT_NE(sheet.draft().fullBody.find("--- Diagnostics ---"), std::string::npos);
    Q_EMIT sheet.includeSwitch()->toggledByUser(false);
    EXPECT_FALSE(sheet.preview()->isVisible());
    EXPECT_FALSE(sheet.showButton()->isEnabled());
    EXPECT_EQ(sheet.draft().fullBody, "(no message)");
    Q_EMIT sheet.includeSwitch()->toggledByUser(true);
    EXPECT_TRUE(sheet.preview()->isVisible());
}

// The diagnostics as the sheet shows them: every line inside the preview's
// width, wrapped where it is longer, none running past the right edge.
TEST_F(SupportSheetTest, TheDiagnosticsPreviewWrapsItsLinesInItsWidth) {
    auto& m = model();
    SupportSheet sheet(m.sheets(), m.settingsModel(), m, m, Kind::problem);
    sheet.resize(sheet.sizeHint());
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    QTest::mouseClick(sheet.showButton(), Qt::LeftButton);
    ASSERT_TRUE(sheet.preview()->isVisible());
    // The report is read on a worker and laid out once it is back.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet.diagnostics().isEmpty(); }, 10000));
    QApplication::processEvents();
    auto* area = qobject_cast<QScrollArea*>(sheet.preview());
    ASSERT_NE(area, nullptr);
    auto* text = qobject_cast<QLabel*>(area->widget());
    ASSERT_NE(text, nullptr);
    const QFontMetrics metrics(text->font());
    const int room = text->contentsRect().width();
    // The sample holds lines far wider than the sheet.
    int widest = 0;
    for (const QString& line : text->text().split('\n'))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    ASSERT_GT(widest, area->viewport()->width());
    EXPECT_LE(text->width(), area->viewport()->width());
    for (const QString& word :
         text->text().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
        EXPECT_LE(metrics.horizontalAdvance(word), room) << word.toStdString();
    EXPECT_GE(text->height(), text->heightForWidth(text->width()));
}

TEST_F(SupportSheetTest, CopyPutsTheWholeMailOnTheClipboardAndStaysOpen) {
    auto& m = model();
    m.settingsModel().openSupport(SupportKind::problem);
    SupportSheet sheet(m.sheets(), m.settingsModel(), m, m, Kind::problem);
    sheet.editor()->setPlainText(QStringLiteral("It froze"));
    sheet.copy();
    const QString copied = QApplication::clipboard()->text();
    EXPECT_TRUE(copied.startsWith(QStringLiteral("To: ") +
                                  QString::fromStdString(stillbrook::SupportMail::address()) +
                                  QStringLiteral("\nSubject: Tessarine problem report (")));
    EXPECT_TRUE(copied.contains(QStringLiteral("\n\nIt froze\n\n--- Diagnostics ---\n")));
    EXPECT_EQ(toast(m).rfind("Copied. Paste it into an email to ", 0), 0u);
    EXPECT_TRUE(m.sheets().support().has_value());
}

TEST_F(SupportSheetTest, MailOpensTheDraftOrFallsBackToTheClipboard) {
    auto& m = model();
    m.settingsModel().openSupport(SupportKind::feedback);
    {
        SupportSheet sheet(m.sheets(), m.settingsModel(), m, m, Kind::feedback);
        sheet.editor()->setPlainText(QStringLiteral("More markets"));
        sheet.mail();
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_EQ(opened[0].scheme(), QStringLiteral("mailto"));
        EXPECT_EQ(toast(m), "Mail draft opened. Check it, then send.");
        EXPECT_FALSE(m.sheets().support().has_value());
    }
    m.settingsModel().openSupport(SupportKind::feedback);
    mailAnswers = false;
    SupportSheet sheet(m.sheets(), m.settingsModel(), m, m, Kind::feedback);
    sheet.mail();
    EXPECT_TRUE(QApplication::clipboard()->text().startsWith(QStringLiteral("To: ")));
    EXPECT_EQ(
        toast(m).rfind("No mail app answered, so it is on your clipboard. Paste it into an email to ", 0),
        0u);
    EXPECT_TRUE(m.sheets().support().has_value());
}

// The desktop's own opener, as the program runs it: the real xdg-mime on a
// desktop of the test's own folders (with or without a program for mail
// links) and a fake xdg-open first on the path, which fails, opens, or stays
// while its mail program is open. The sheet is opened from the menu, the
// message typed and "Open in Mail" clicked in the shown window.
class MailProgramTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        namespace fs = std::filesystem;
        fs::create_directories(home / "bin");
        fs::create_directories(home / "share" / "applications");
        fs::create_directories(home / "config");
        for (const char* name :
             {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID"})
            envs.push_back(std::make_unique<testsupport::ScopedEnv>(name, nullptr));
        const std::pair<const char*, fs::path> dirs[] = {{"XDG_DATA_HOME", home / "share"},
                                                         {"XDG_DATA_DIRS", home / "system"},
                                                         {"XDG_CONFIG_HOME", home / "config"},
                                                         {"XDG_CONFIG_DIRS", home / "system-config"}};
        for (const auto& [name, path] : dirs)
            envs.push_back(std::make_unique<testsupport::ScopedEnv>(name, path.c_str()));
        const std::string path =
            (home / "bin").string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "");
        envs.push_back(std::make_unique<testsupport::ScopedEnv>("PATH", path.c_str()));
    }
    void TearDown() override {
        envs.clear();
        ModelTest::TearDown();
    }
    // A desktop entry that opens mail links.
    void installMailProgram() {
        std::ofstream(home / "share" / "applications" / "mailer.desktop")
            << "[Desktop Entry]\nType=Application\nName=Mailer\nExec=mailer "
               "%u\nMimeType=x-scheme-handler/mailto;\n";
    }
    // xdg-open that records its argument, then runs `then`.
    void fakeOpener(const std::string& then) {
        // Written aside and moved in place: a shell still running the
        // opener of an earlier case keeps reading its own file.
        const auto file = home / "bin" / "xdg-open";
        const auto next = home / "bin" / "xdg-open.next";
        std::ofstream(next) << "#!/bin/sh\nprintf '%s' \"$1\" > '" << (home / "opened.txt").string() << "'\n"
                            << then << "\n";
        std::filesystem::permissions(next, std::filesystem::perms::owner_all);
        std::filesystem::rename(next, file);
    }
    std::string openedLink() const { return testsupport::readFile(home / "opened.txt"); }

    SupportSheet* openFromMenu(MainWindow& window) {
        window.action(QString::fromUtf8("Report a Problem…"))->trigger();
        QApplication::processEvents();
        return window.findChild<SupportSheet*>();
    }
    static Pill* pill(QWidget* sheet, const QString& title) {
        for (auto* found : sheet->findChildren<Pill*>())
            if (found->title() == title) return found;
        return nullptr;
    }

    testsupport::TempDir dirs;
    std::filesystem::path home = dirs.path();
    std::vector<std::unique_ptr<testsupport::ScopedEnv>> envs;
};

TEST_F(MailProgramTest, OnlyAMailProgramThatTookTheDraftClosesTheSheet) {
    enum class Then { kept, closed, closedOnTheClipboard };
    struct Case {
        const char* name;
        bool handler;
        const char* opener;  // what the fake xdg-open does after recording
        bool calledOpener;
        Then then;
    } cases[] = {
        // What a machine without a mail program does: the opener fails.
        {"no mail program, the opener fails", false, "exit 3", false, Then::kept},
        // An opener that would hand the link to a browser: still no mail program.
        {"no mail program, the opener succeeds", false, "exit 0", false, Then::kept},
        {"a mail program that fails", true, "exit 4", true, Then::kept},
        {"a mail program that opens the draft", true, "exit 0", true, Then::closed},
        // Some openers wait until the mail program closes: it answered, but
        // it may fail yet, so the mail is on the clipboard as well.
        {"a mail program that fails late", true, "sleep 7; touch \"$(dirname \"$0\")/ended\"; exit 4", true,
         Then::closedOnTheClipboard},
        {"a mail program that stays open, then ends well", true,
         "sleep 8; touch \"$(dirname \"$0\")/ended\"; exit 0", true, Then::closedOnTheClipboard},
    };
    auto& m = model();
    MainWindow window(m, "/opt/Tessarine/tessarine");
    window.resize(1200, 800);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(home / "opened.txt");
        std::filesystem::remove(home / "share" / "applications" / "mailer.desktop");
        if (c.handler) installMailProgram();
        fakeOpener(c.opener);
        QApplication::clipboard()->clear();
        m.flash("");
        SupportSheet* sheet = openFromMenu(window);
        ASSERT_NE(sheet, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet->window()));
        sheet->editor()->setFocus();
        QTest::keyClicks(sheet->editor(), QStringLiteral("It froze on Save & quit"));
        Pill* mail = pill(sheet, QStringLiteral("Open in Mail"));
        ASSERT_NE(mail, nullptr);
        QPointer<SupportSheet> shown(sheet);
        QTest::mouseClick(mail, Qt::LeftButton, {}, mail->rect().center());
        EXPECT_TRUE(sheet->mailing());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !shown || !shown->mailing(); }, 3 * MailLink::stepMs));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (c.calledOpener) {
            const std::string link = openedLink();
            EXPECT_EQ(link.rfind("mailto:", 0), 0u) << link;
            EXPECT_NE(link.find("It%20froze%20on%20Save%20%26%20quit"), std::string::npos) << link;
        } else {
            EXPECT_FALSE(std::filesystem::exists(home / "opened.txt"));
        }
        auto onTheClipboard = [] {
            const QString copied = QApplication::clipboard()->text();
            return copied.startsWith(QStringLiteral("To: ") +
                                     QString::fromStdString(stillbrook::SupportMail::address())) &&
                   copied.contains(QStringLiteral("\n\nIt froze on Save & quit\n\n--- Diagnostics ---\n"));
        };
        if (c.then == Then::closed) {
            EXPECT_EQ(toast(m), "Mail draft opened. Check it, then send.");
            EXPECT_FALSE(m.sheets().support().has_value());
            EXPECT_EQ(shown, nullptr);
        } else if (c.then == Then::closedOnTheClipboard) {
            // Only what is known: the mail program started, not that the
            // draft is open.
            const std::string started =
                "Mail program started. Check the draft there, then send; the whole mail is on your clipboard "
                "too.";
            EXPECT_EQ(toast(m), started);
            EXPECT_FALSE(m.sheets().support().has_value());
            EXPECT_EQ(shown, nullptr);
            EXPECT_TRUE(onTheClipboard()) << QApplication::clipboard()->text().toStdString();
            // However the opener ends later, the mail stays there; a late
            // failure is told as well, long after the sheet closed.
            const auto ended = home / "bin" / "ended";
            const bool failsLate = std::string(c.opener).find("exit 4") != std::string::npos;
            const std::string failed =
                "The mail program failed after it started, so the mail is on your clipboard. Paste it into "
                "an email to " +
                stillbrook::SupportMail::address() + ".";
            QApplication::clipboard()->setText(QStringLiteral("something the user copied since"));
            ASSERT_TRUE(
                QTest::qWaitFor([&] { return std::filesystem::exists(ended); }, 4 * MailLink::stepMs));
            if (failsLate) {
                EXPECT_TRUE(QTest::qWaitFor([&] { return toast(m) == failed; }, MailLink::stepMs))
                    << toast(m);
                // The failure's sentence says where the mail is: it is there.
                EXPECT_TRUE(onTheClipboard()) << QApplication::clipboard()->text().toStdString();
            } else {
                // An opener that ends well says nothing more, and leaves the clipboard alone.
                QTest::qWait(500);
                EXPECT_NE(toast(m), failed);
                EXPECT_EQ(QApplication::clipboard()->text(),
                          QStringLiteral("something the user copied since"));
            }
            std::filesystem::remove(ended);
        } else {
            // Nothing is lost: the whole mail is on the clipboard and the sheet stays with the text.
            EXPECT_EQ(toast(m),
                      "No mail app answered, so it is on your clipboard. Paste it into an email to " +
                          stillbrook::SupportMail::address());
            const QString copied = QApplication::clipboard()->text();
            EXPECT_TRUE(copied.startsWith(QStringLiteral("To: ") +
                                          QString::fromStdString(stillbrook::SupportMail::address())));
            EXPECT_TRUE(
                copied.contains(QStringLiteral("\n\nIt froze on Save & quit\n\n--- Diagnostics ---\n")));
            EXPECT_EQ(m.sheets().support(), SupportKind::problem);
            EXPECT_EQ(window.findChild<SupportSheet*>(), sheet);
            EXPECT_EQ(sheet->editor()->toPlainText(), QStringLiteral("It froze on Save & quit"));
            sheet->close();
            QApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
}

TEST_F(SupportSheetTest, MenuOpensTheSheetInBothLooks) {
    auto& m = model();
    MainWindow window(m, "/opt/Tessarine/tessarine");
    window.action(QString::fromUtf8("Report a Problem…"))->trigger();
    EXPECT_EQ(m.sheets().support(), SupportKind::problem);
    EXPECT_TRUE(window.action(QStringLiteral("Copy Diagnostics"))->isEnabled());
    window.action(QStringLiteral("Copy Diagnostics"))->trigger();
    // Made on a worker; copied once it is back.
    EXPECT_TRUE(QTest::qWaitFor(
        [] { return QApplication::clipboard()->text().contains(QStringLiteral("AI tools: ")); }, 10000));
    for (Kind kind : {Kind::problem, Kind::feedback}) {
        drawBothLooks(
            [&, kind] {
                auto* sheet = new SupportSheet(m.sheets(), m.settingsModel(), m, m, kind);
                sheet->editor()->setPlainText(QStringLiteral("The board stays empty after a check."));
                sheet->setShowDiagnostics(kind == Kind::feedback);
                return sheet;
            },
            kind == Kind::problem ? QStringLiteral("support-problem")
                                  : QStringLiteral("support-feedback-preview"));
    }
}

}  // namespace
