// The Settings screen over a real database: the write-through of the cards,
// the background switch against a canned systemctl, the never-track and
// backup cards, and pictures of every card in both looks.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QProgressDialog>
#include <QScrollBar>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>

#include "FacadeStorage.h"
#include "FixtureWork.h"
#include "NextChooser.h"
#include "OnScreen.h"
#include "SettingsFixture.h"
#include "TempDir.h"
#include "WriteLockHolder.h"
#include "quillmere/model/SettingsModel.h"
#include "quillmere/parts/AppleAdsSignIn.h"
#include "quillmere/services/FileChooser.h"
#include "quillmere/settings/BackupFlow.h"
#include "quillmere/settings/SettingsCards.h"
#include "quillmere/settings/SettingsView.h"
#include "quillmere/theme/Fields.h"
#include "quillmere/theme/Panels.h"
#include "quillmere/theme/ThemedLabel.h"
#include "quillmere/window/MainWindow.h"
#include "stillbrook/agent/CheckDueAgent.h"
#include "stillbrook/db/DataSafety.h"
#include "stillbrook/db/Denylist.h"
#include "stillbrook/db/RowStores.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/facade/background/BackgroundWork.h"
#include "stillbrook/facade/setup/SettingsWork.h"
#include "stillbrook/markets/Markets.h"
#include "stillbrook/mcp/MCPServer.h"
#include "stillbrook/model/Clock.h"
#include "stillbrook/platform/Paths.h"
#include "stillbrook/platform/UserDefaults.h"
#include "stillbrook/secrets/SecretStore.h"
#include "stillbrook/telemetry/Telemetry.h"

namespace {

using namespace settingstest;
using namespace quillmere;
namespace fs = std::filesystem;

class SettingsTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        AlertNotifier::setArguments({"tessarine"});
        saved = SettingsModel::agentRunner();
        SettingsModel::agentRunner() = [this](const std::vector<std::string>& args) {
            calls.push_back(args);
            return args.size() > 1 && args[1] == "enable" ? enableStatus : 0;
        };
    }
    void TearDown() override {
        SettingsModel::agentRunner() = saved;
        AlertNotifier::setArguments({});
        ModelTest::TearDown();
    }
    // The Apple Ads card of the model `m` alone in a shown window of its
    // own, its first reads done, as Settings shows it.
    static AdsCard* shownAdsCard(AppModel& m, QWidget& host) {
        auto* layout = new QVBoxLayout(&host);
        auto* card = new AdsCard(m.checks(), m, m, m, m, &host);
        layout->addWidget(card);
        host.resize(900, 700);
        host.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&host));
        host.activateWindow();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !card->busy(); }, 10000));
        return card;
    }
    // Refuses every write of the settings table, as a full disk would.
    void refuseSettingsWrites() {
        dbOf(*allowed(core))
            .exec(
                "CREATE TRIGGER no_insert BEFORE INSERT ON settings BEGIN SELECT RAISE(ABORT, 'database or "
                "disk "
                "is full'); END;"
                "CREATE TRIGGER no_update BEFORE UPDATE ON settings BEGIN SELECT RAISE(ABORT, 'database or "
                "disk "
                "is full'); END;");
    }
    std::function<int(const std::vector<std::string>&)> saved;
    std::vector<std::vector<std::string>> calls;
    int enableStatus = 0;
};

TEST(SettingsAnchor, ComesOnlyWithTheSnapshotMode) {
    struct Case {
        std::vector<std::string> arguments;
        std::optional<std::string> anchor;
    };
    const Case cases[] = {
        {{"t", "--snapshot", "settings", "--settings-at", "updates"}, "updates"},
        {{"t", "--settings-at", "alerts"}, std::nullopt},
        {{"t", "--snapshot", "x", "--settings-at"}, std::nullopt},
        {{"t", "--snapshot", "--settings-at", "never", "--settings-at", "ads"}, "never"},
        {{"t", "--snapshot", "--settings-at", "ai"}, "ai"},
    };
    for (const auto& c : cases) EXPECT_EQ(SettingsView::anchorFromArguments(c.arguments), c.anchor);
}

TEST_F(SettingsTest, FreshDatabaseShowsTheDefaultsAndControlsWriteThrough) {
    auto& m = model();
    ChecksCard checks(m.settingsModel());
    EXPECT_EQ(checks.speed()->selection(), "normal");
    EXPECT_EQ(checks.autoCheck()->selection(), "weekly");
    EXPECT_EQ(checks.push()->selection(), "25");
    EXPECT_FALSE(checks.background()->isOn());
    Q_EMIT checks.push()->picked("50");
    Q_EMIT checks.autoCheck()->picked("biweekly");
    EXPECT_EQ(checks.push()->selection(), "50");
    ASSERT_TRUE(settle(m));
    EXPECT_EQ(rowsOf(*allowed(core)).settings.settings().pushThreshold, 50);
    EXPECT_EQ(rowsOf(*allowed(core)).settings.settings().autoCheck, AutoCheck::biweekly);
    EXPECT_EQ(checks.push()->selection(), "50");

    BoardCard board(m.settingsModel());
    ASSERT_EQ(board.metrics().size(), 3u);
    for (auto* chip : board.metrics()) chip->click();  // all off
    ASSERT_TRUE(settle(m));
    EXPECT_TRUE(rowsOf(*allowed(core)).settings.settings().boardMetrics.empty());
    board.metrics()[2]->click();
    board.metrics()[0]->click();
    ASSERT_TRUE(settle(m));
    EXPECT_EQ(rowsOf(*allowed(core)).settings.settings().boardMetrics,
              (std::vector<std::string>{"difficulty", "rank"}));

    AICard ai(m.settingsModel(), m);
    EXPECT_EQ(ai.parallel()->selection(), "2");
    Q_EMIT ai.modelField()->textEdited("opus");
    ASSERT_TRUE(settle(m));
    EXPECT_EQ(rowsOf(*allowed(core)).settings.settings().aiModels.at("claude"), "opus");
}

TEST_F(SettingsTest, RefusedWriteShowsTheSentenceAndKeepsTheStoredValue) {
    auto& m = model();
    ChecksCard checks(m.settingsModel());
    refuseSettingsWrites();
    Q_EMIT checks.push()->picked("50");
    ASSERT_TRUE(settle(m));
    EXPECT_EQ(m.settings().pushThreshold, 25);
    EXPECT_EQ(checks.push()->selection(), "25");
    EXPECT_FALSE(toast(m).empty());
    EXPECT_NE(toast(m).find("full"), std::string::npos) << toast(m);

    AlertsCard alerts(m.settingsModel());
    alerts.kinds()[0]->click();
    ASSERT_TRUE(settle(m));
    EXPECT_TRUE(m.settingsModel().alerts().alertSettings().top10);
    EXPECT_TRUE(alerts.kinds()[0]->isOn());
}

TEST_F(SettingsTest, BackgroundSwitchInstallsAndRemovesTheTimer) {
    auto& m = model();
    ChecksCard checks(m.settingsModel());
    const auto home = platform::userHome();
    Q_EMIT checks.background()->toggledByUser(true);
    ASSERT_TRUE(settle(m));
    EXPECT_TRUE(CheckDueAgent::isInstalled(home));
    EXPECT_TRUE(rowsOf(*allowed(core)).settings.settings().launchAgent);
    EXPECT_TRUE(checks.background()->isOn());
    EXPECT_EQ(toast(m), "Due checks now also run every 6 hours while the app is closed");
    const bool enabled = std::any_of(calls.begin(), calls.end(),
                                     [](const auto& c) { return c.size() > 1 && c[1] == "enable"; });
    EXPECT_TRUE(enabled);

    Q_EMIT checks.background()->toggledByUser(false);
    ASSERT_TRUE(settle(m));
    EXPECT_FALSE(CheckDueAgent::isInstalled(home));
    EXPECT_FALSE(rowsOf(*allowed(core)).settings.settings().launchAgent);
    EXPECT_EQ(toast(m), "Background checks off");

    enableStatus = 4;
    Q_EMIT checks.background()->toggledByUser(true);
    ASSERT_TRUE(settle(m));
    EXPECT_FALSE(checks.background()->isOn());
    EXPECT_FALSE(m.settings().launchAgent);
    EXPECT_EQ(toast(m),
              "Background checks could not be switched on because systemd did not accept them (systemctl "
              "ended with status 4), so the setting stays off.");
}

// In snapshot mode the switch moves with a click as every other setting's
// does, and nothing reaches the service manager, the unit folder or the
// database.
TEST_F(SettingsTest, InSnapshotModeTheBackgroundSwitchMovesAndInstallsNothing) {
    auto& m = model(true);
    ChecksCard checks(m.settingsModel());
    const auto home = platform::userHome();
    VedorSwitch* background = checks.background();
    ASSERT_FALSE(background->isOn());
    for (bool on : {true, false}) {
        SCOPED_TRACE(on);
        Q_EMIT background->toggledByUser(on);
        ASSERT_TRUE(settle(m));
        EXPECT_EQ(background->isOn(), on);
        EXPECT_EQ(m.settingsModel().backgroundChecksOn(), on);
        EXPECT_EQ(m.settings().launchAgent, on);
    }
    EXPECT_TRUE(calls.empty()) << calls.size() << " calls of systemctl";
    EXPECT_FALSE(CheckDueAgent::isInstalled(home));
    EXPECT_FALSE(fs::exists(CheckDueAgent::timerURL(home)));
    EXPECT_FALSE(rowsOf(*allowed(core)).settings.settings().launchAgent);
}

TEST_F(SettingsTest, ARefusedBackgroundCheckLeavesTheSwitchOffAtOnce) {
    auto& m = model();
    ChecksCard checks(m.settingsModel());
    checks.resize(560, checks.sizeHint().height());
    checks.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&checks));
    VedorSwitch* background = checks.background();
    // A user's click, delivered to whatever lies at the switch's centre.
    auto click = [&] {
        const QPoint at = background->mapTo(&checks, background->rect().center());
        QWidget* target = checks.childAt(at);
        ASSERT_TRUE(target == background || background->isAncestorOf(target));
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(&checks, at));
    };
    const QImage off = background->grab().toImage();

    enableStatus = 4;
    click();
    ASSERT_TRUE(settle(m));
    EXPECT_EQ(toast(m),
              "Background checks could not be switched on because systemd did not accept them (systemctl "
              "ended with status 4), so the setting stays off.");
    EXPECT_FALSE(rowsOf(*allowed(core)).settings.settings().launchAgent);
    EXPECT_FALSE(background->isOn());
    EXPECT_EQ(background->knobTarget(), 0.0);
    // The knob never stays over on: the switch looks as it did.
    QTest::qWait(400);
    EXPECT_TRUE(QTest::qWaitFor([&] { return background->grab().toImage() == off; }, 2000));

    // Accepted, the same click turns it on and it looks so.
    enableStatus = 0;
    click();
    ASSERT_TRUE(settle(m));
    EXPECT_TRUE(background->isOn());
    EXPECT_EQ(background->knobTarget(), 1.0);
    QTest::qWait(400);
    EXPECT_NE(background->grab().toImage(), off);
}

TEST_F(SettingsTest, SwitchShowsOffWhenTheUnitsWereDeletedByHand) {
    auto copy = rowsOf(*allowed(core)).settings.settings();
    copy.launchAgent = true;
    rowsOf(*allowed(core)).settings.saveSettings(copy);
    auto& m = model();
    ChecksCard checks(m.settingsModel());
    EXPECT_FALSE(checks.background()->isOn());
}

TEST_F(SettingsTest, NeverTrackSavesTheFourLineExample) {
    auto& m = model();
    NeverTrackCard card(m, m);
    card.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !card.busy(); }, 10000));
    EXPECT_TRUE(card.editor()->isEnabled());
    EXPECT_FALSE(card.problem()->isVisible());
    EXPECT_FALSE(card.saveButton()->isEnabled());
    auto saveWith = [&](const QString& text) {
        card.editor()->setPlainText(text);
        EXPECT_TRUE(card.saveButton()->isEnabled());
        EXPECT_EQ(card.saveButton()->kind(), PillKind::primary);
        QTest::mouseClick(card.saveButton(), Qt::LeftButton);
        // Stored on a worker: Save waits for it.
        EXPECT_FALSE(card.saveButton()->isEnabled());
        EXPECT_TRUE(QTest::qWaitFor([&] { return !card.busy(); }, 10000));
    };
    saveWith(QStringLiteral("1234567890, com.acme.habits\n\n   com.rival.*  \nCOM.ACME.HABITS"));
    EXPECT_EQ(rowsOf(*allowed(core)).apps.neverTrack().entries,
              (std::vector<std::string>{"1234567890", "com.acme.habits", "com.rival.*"}));
    EXPECT_EQ(toast(m), "Never track: 3 entries");
    EXPECT_FALSE(card.edited());
    EXPECT_EQ(card.editor()->toPlainText(), QStringLiteral("1234567890\ncom.acme.habits\ncom.rival.*"));

    saveWith(QStringLiteral("Sleep Tracker"));
    EXPECT_EQ(toast(m), "Never track: 1 entry");
    saveWith({});
    EXPECT_EQ(toast(m), "Never track is empty");
    EXPECT_TRUE(rowsOf(*allowed(core)).apps.neverTrack().entries.empty());
}

TEST_F(SettingsTest, NeverTrackKeepsTheTextWhenTheStoreRefuses) {
    auto& m = model();
    NeverTrackCard card(m, m);
    card.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !card.busy(); }, 10000));
    refuseSettingsWrites();
    card.editor()->setPlainText(QStringLiteral("com.acme.habits"));
    QTest::mouseClick(card.saveButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !card.busy(); }, 10000));
    EXPECT_TRUE(card.edited());
    EXPECT_TRUE(card.saveButton()->isEnabled());
    EXPECT_EQ(card.editor()->toPlainText(), QStringLiteral("com.acme.habits"));
    EXPECT_NE(toast(m).find("full"), std::string::npos) << toast(m);
}

// A list that cannot be read is not shown as an empty one, which Save would
// then store over it: the card says why and nothing can be saved.
TEST_F(SettingsTest, NeverTrackThatCannotBeReadSaysWhyAndKeepsTheList) {
    rowsOf(*allowed(core)).apps.setNeverTrack(NeverTrack({"com.acme.habits"}));
    auto& m = model();
    dbOf(*allowed(core)).exec("ALTER TABLE settings RENAME TO settings_away");
    NeverTrackCard card(m, m);
    card.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !card.busy(); }, 10000));
    EXPECT_TRUE(card.problem()->isVisible());
    EXPECT_TRUE(card.problem()->text().startsWith(QStringLiteral("The never-track list could not be read: ")))
        << card.problem()->text().toStdString();
    EXPECT_FALSE(card.editor()->isEnabled());
    EXPECT_FALSE(card.saveButton()->isEnabled());
    QTest::mouseClick(card.saveButton(), Qt::LeftButton);
    EXPECT_FALSE(card.busy());
    card.resize(640, card.sizeHint().height());
    QDir().mkpath(QString::fromUtf8(TESSARINE_TEST_OUTPUT));
    card.grab().save(QString::fromUtf8(TESSARINE_TEST_OUTPUT) +
                     QStringLiteral("/settings-never-unreadable.png"));
    dbOf(*allowed(core)).exec("ALTER TABLE settings_away RENAME TO settings");
    EXPECT_EQ(rowsOf(*allowed(core)).apps.neverTrack().entries, std::vector<std::string>{"com.acme.habits"});
    // A card made once the list reads again shows it.
    NeverTrackCard again(m, m);
    again.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !again.busy(); }, 10000));
    EXPECT_FALSE(again.problem()->isVisible());
    EXPECT_EQ(again.editor()->toPlainText(), QStringLiteral("com.acme.habits"));
}

TEST_F(SettingsTest, BackupsShowFiveRowsAndCountTheRest) {
    auto& m = model();
    struct Case {
        int backups;
        int rows;
        QString closing;
    };
    const Case cases[] = {{0, 0, QStringLiteral("No backups yet.")},
                          {5, 5, QString()},
                          {6, 5, QStringLiteral("1 older in the Backups folder")},
                          {12, 5, QStringLiteral("7 older in the Backups folder")}};
    int made = 0;
    for (const auto& c : cases) {
        for (; made < c.backups; ++made) DataSafety::backup(dbOf(*allowed(core)), "manual");
        BackupsCard card(m.settingsModel(), m, m);
        EXPECT_EQ(card.rowsShown(), c.rows) << c.backups;
        EXPECT_EQ(card.closingLine(), c.closing) << c.backups;
        if (c.backups == 12)
            drawBothLooks([&] { return new BackupsCard(m.settingsModel(), m, m); },
                          QStringLiteral("settings-backups-12"), 640);
    }
}

// The Data card cuts a long path in its middle, so the file's name stays;
// the backup rows write their time in the locale's short date and time; a
// row's Restore is a text button that opens the real confirmation, where
// Escape restores nothing.
TEST_F(SettingsTest, DataPathKeepsItsFileNameAndBackupRowsReadAsTheLocaleWrites) {
    auto& m = model();
    {
        // A database deep in folders with long names.
        testsupport::TempDir deep;
        const auto folder = deep.path() / "home-of-someone-with-a-long-name" / ".local" / "share" /
                            "Tessarine-data-kept-in-a-folder-with-a-long-name";
        fs::create_directories(folder);
        auto longCore = std::make_shared<Wrenlow>((folder / "wrenlow.sqlite").string(), nullptr, nullptr,
                                                  nullptr, nullptr);
        quillmere::AppModel longModel(longCore, true, std::nullopt, std::nullopt);
        const QString path = QString::fromStdString(longModel.settingsModel().files().databasePath());
        DataCard card(longModel.settingsModel(), longModel, longModel, longModel, longModel);
        card.resize(2400, card.sizeHint().height());
        card.show();
        QApplication::processEvents();
        EXPECT_EQ(card.shownPath(), path);
        card.resize(card.minimumSizeHint().width(), card.sizeHint().height());
        QApplication::processEvents();
        const QString cut = card.shownPath();
        EXPECT_TRUE(cut.contains(QString::fromUtf8("\u2026"))) << cut.toStdString();
        // The file's name stays whole, and so does the start of the path.
        EXPECT_TRUE(cut.endsWith(QStringLiteral("/wrenlow.sqlite"))) << cut.toStdString();
        EXPECT_TRUE(cut.startsWith(path.left(4))) << cut.toStdString();
        drawBothLooks(
            [&] {
                return new DataCard(longModel.settingsModel(), longModel, longModel, longModel, longModel);
            },
            QStringLiteral("settings-data-long-path"), 640);
    }

    // 28 December 2026, 14:05 UTC.
    const auto at = std::chrono::system_clock::time_point(std::chrono::seconds(1798466700));
    const QDateTime when = QDateTime::fromSecsSinceEpoch(1798466700);
    for (const char* name : {"en_GB", "en_US", "de_DE"}) {
        SCOPED_TRACE(name);
        QLocale::setDefault(QLocale(QString::fromLatin1(name)));
        const QLocale locale(QString::fromLatin1(name));
        EXPECT_EQ(BackupsCard::rowDate(at), (locale.toString(when.date(), QLocale::ShortFormat) + ", " +
                                             locale.toString(when.time(), QLocale::ShortFormat))
                                                .toStdString());
    }
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(QString::fromStdString(BackupsCard::rowDate(at)).left(8),
              when.toString(QStringLiteral("dd.MM.yy")));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));

    DataSafety::backup(dbOf(*allowed(core)), "manual");
    BackupsCard card(m.settingsModel(), m, m);
    card.resize(640, card.sizeHint().height());
    card.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));
    ASSERT_EQ(card.rowsShown(), 1);
    QAbstractButton* restore = nullptr;
    for (auto* button : card.findChildren<QAbstractButton*>())
        if (button->text() == QStringLiteral("Restore")) restore = button;
    ASSERT_NE(restore, nullptr);
    EXPECT_EQ(dynamic_cast<Pill*>(restore), nullptr);
    const auto appsBefore = fixture([&] { return rowsOf(*allowed(core)).apps.apps(std::nullopt).size(); });
    bool asked = false;
    // The real confirmation, once the backup is checked; Escape sends it away.
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || asked) return;
        asked = box->text().startsWith(QStringLiteral("Restore "));
        QTest::keyClick(box, Qt::Key_Escape);
    });
    watcher.start(5);
    ASSERT_TRUE(onscreen::click(*restore));
    // The backup is checked on a worker first.
    EXPECT_TRUE(QTest::qWaitFor([&] { return asked; }, 20000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m.busy(); }, 10000));
    EXPECT_EQ(fixture([&] { return rowsOf(*allowed(core)).apps.apps(std::nullopt).size(); }), appsBefore);
    drawBothLooks([&] { return new BackupsCard(m.settingsModel(), m, m); },
                  QStringLiteral("settings-backups-one"), 640);
}

TEST_F(SettingsTest, ShowBackupsCreatesTheFolder) {
    auto& m = model();
    BackupsCard card(m.settingsModel(), m, m);
    const auto folder = DataSafety::folder(m.settingsModel().files().databasePath());
    fs::remove_all(folder);
    card.showBackups();  // no file manager on this bus: the folder is still made
    EXPECT_TRUE(fs::is_directory(folder));
}

TEST_F(SettingsTest, MarketsFilterByNameOrExactCode) {
    EXPECT_EQ(MarketsCard::filtered({}).size(), 52u);
    EXPECT_EQ(MarketsCard::filtered(QStringLiteral("US")),
              (std::vector<std::string>{"us", "au", "at", "ru"}));
    EXPECT_TRUE(MarketsCard::filtered(QStringLiteral(" us")).empty());
    auto& m = model();
    MarketsCard card(m.settingsModel());
    EXPECT_EQ(card.tilesShown().size(), 52u);
    card.setQuery(QStringLiteral("germ"));
    EXPECT_EQ(card.tilesShown(), (std::vector<std::string>{"de"}));
}

// The storefront grid as Settings shows it, narrow and wide, under each of
// two font families: every tile holds its name and its language line whole
// ("HK · Chinese (Traditional)").
TEST_F(SettingsTest, MarketTilesHoldTheirNameAndLanguageLineWhole) {
    auto& m = model();
    onscreen::underEachFamily([&](const QString&) {
        for (int width : {1100, 1440, 2400}) {
            SCOPED_TRACE(width);
            MainWindow window(m, "/opt/Tessarine/tessarine");
            window.resize(width, 900);
            m.select(Selection::settings());
            window.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
            MarketsCard* card = nullptr;
            // The card has no meta-object of its own: found by its C++ type.
            auto find = [&] {
                for (auto* widget : window.findChildren<QWidget*>())
                    if (auto* markets = dynamic_cast<MarketsCard*>(widget)) return markets;
                return static_cast<MarketsCard*>(nullptr);
            };
            ASSERT_TRUE(QTest::qWaitFor([&] { return (card = find()) && card->isVisible(); }, 5000));
            // The grid settles its columns on the turn after its width is known.
            QTest::qWait(50);
            const QFontMetricsF name(Fonts::system(11.5, QFont::Medium)), detail(Fonts::system(9.5));
            std::size_t tiles = 0;
            for (const auto& front : stillbrook::Markets::all()) {
                PressButton* tile = nullptr;
                for (auto* button : card->findChildren<PressButton*>())
                    if ((button->accessibleName() == "Add " + QString::fromStdString(front.name) ||
                         button->accessibleName() == QString::fromStdString(front.name) + ", chosen") &&
                        button->isVisibleTo(card))
                        tile = button;
                ASSERT_NE(tile, nullptr) << front.name;
                ++tiles;
                QString line = QString::fromStdString(front.code).toUpper() + QString::fromUtf8(" · ") +
                               QString::fromStdString(front.languageName());
                if (!front.paymentsWork) line += QString::fromUtf8(" · no payments");
                // Padding, flag, gap and dial take 77 of the tile.
                const double room = tile->width() - 77;
                EXPECT_GE(room, name.horizontalAdvance(QString::fromStdString(front.name))) << front.name;
                EXPECT_GE(room, detail.horizontalAdvance(line)) << line.toStdString();
            }
            EXPECT_EQ(tiles, 52u);
            EXPECT_GE(card->gridColumns(), 2);
        }
    });
}

// Every row and card of Settings shows its text whole, at the window's least
// width and at a desktop's, under each of two font families: titles,
// explanations, the rows' labels, a backup's date and the controls beside
// them. The window shown when the application's font changes to the other
// family measures them again and shows them whole too.
TEST_F(SettingsTest, EveryRowShowsItsTextWholeUnderEachFamily) {
    addApp("Notes", "100");
    auto& m = model();
    DataSafety::backup(dbOf(*allowed(core)), "manual");
    const std::vector<QString> families = onscreen::fitFamilies();
    m.select(Selection::settings());
    ASSERT_TRUE(settle(m));
    onscreen::underEachFamily([&](const QString& family) {
        for (int width : {1100, 1440}) {
            SCOPED_TRACE(width);
            MainWindow window(m, "/opt/Tessarine/tessarine");
            window.resize(width, 900);
            window.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
            SettingsView* view = nullptr;
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return (view = window.findChild<SettingsView*>()) && view->isVisible(); }, 5000));
            // The cards read their rows on workers and lay out again when
            // they come.
            ASSERT_TRUE(settle(m));
            QStringList cut;
            (void)QTest::qWaitFor([&] { return (cut = onscreen::cutTexts(*view)).isEmpty(); }, 2000);
            EXPECT_TRUE(cut.isEmpty()) << cut.join(QStringLiteral(" | ")).toStdString();
            const auto backups = onscreen::childrenOf<BackupsCard>(*view);
            ASSERT_EQ(backups.size(), 1u);
            EXPECT_EQ(backups.front()->rowsShown(), 1);
            // The other family, set while the window shows.
            const QFont shown = QApplication::font();
            QFont other = shown;
            other.setFamilies({family == families.front() ? families.back() : families.front()});
            QApplication::setFont(other);
            ASSERT_TRUE(settle(m));
            (void)QTest::qWaitFor([&] { return (cut = onscreen::cutTexts(*view)).isEmpty(); }, 2000);
            EXPECT_TRUE(cut.isEmpty())
                << "after the font changed: " << cut.join(QStringLiteral(" | ")).toStdString();
            QApplication::setFont(shown);
        }
    });
}

// A host that paints the window's ground, so its pictures read as the screen.
class Ground : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Vedor::deep.now());
    }
};

// The chosen markets' chips as the window shows them, left to right.
std::vector<QAbstractButton*> chipsOf(QWidget& root) {
    std::vector<QAbstractButton*> chips;
    for (auto* button : root.findChildren<QAbstractButton*>())
        if (button->accessibleName().startsWith(QStringLiteral("Remove ")) && button->isVisible())
            chips.push_back(button);
    std::sort(chips.begin(), chips.end(), [](QAbstractButton* a, QAbstractButton* b) {
        return a->mapToGlobal(QPoint()).x() < b->mapToGlobal(QPoint()).x();
    });
    return chips;
}

QStringList chipCodes(QWidget& root) {
    QStringList codes;
    for (auto* chip : chipsOf(root)) codes << chip->accessibleName().mid(7);
    return codes;
}

// A market's tile, by the name it says whether chosen or not.
QAbstractButton* tile(QWidget& root, const QString& name) {
    for (auto* button : root.findChildren<QAbstractButton*>()) {
        const QString said = button->accessibleName();
        if ((said == "Add " + name || said == name + ", chosen") && button->isVisible()) return button;
    }
    return nullptr;
}

// Whether the screen shows something drawn on the chip: a chip painted
// blank is one colour all over.
bool drawnOnScreen(QWidget& chip) {
    const QImage shown = onscreen::shown(chip);
    QSet<QRgb> colours;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) colours.insert(shown.pixel(x, y));
    return colours.size() > 8;
}

TEST_F(SettingsTest, DefaultMarketChipsShowInOrderAndAClickAddsOrRemovesOne) {
    auto& m = model();
    m.settingsModel().changeSettings([](WrenlowSettings& settings) {
        settings.defaultMarkets = {"us", "gb", "de"};
    });
    ASSERT_TRUE(settle(m));
    Ground host;
    auto* column = new QVBoxLayout(&host);
    auto* card = new MarketsCard(m.settingsModel(), &host);
    column->addWidget(card);
    column->addStretch(1);
    host.resize(820, 900);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    QApplication::processEvents();
    auto picture = [&](const char* name) {
        QDir().mkpath(QString::fromUtf8(TESSARINE_TEST_OUTPUT));
        for (bool dark : {false, true}) {
            Vedor::setAppearanceOverride(dark);
            host.repaint();
            QApplication::processEvents();
            onscreen::shown(host)
                .copy(0, 0, host.width(), 220)
                .save(QString::fromUtf8(TESSARINE_TEST_OUTPUT) + "/" + name +
                          (dark ? "-dark.png" : "-light.png"),
                      "PNG");
        }
        Vedor::setAppearanceOverride(std::nullopt);
        host.repaint();
    };
    picture("markets-chips");

    EXPECT_EQ(chipCodes(host), (QStringList{"US", "GB", "DE"}));
    for (auto* chip : chipsOf(host)) {
        EXPECT_GE(chip->width(), 30) << chip->accessibleName().toStdString();
        EXPECT_EQ(chip->height(), 22);
        EXPECT_TRUE(drawnOnScreen(*chip)) << chip->accessibleName().toStdString();
    }

    // A click on Canada's tile, where it stands in the window.
    QAbstractButton* canada = tile(host, QStringLiteral("Canada"));
    ASSERT_NE(canada, nullptr);
    ASSERT_TRUE(onscreen::click(*canada));
    QApplication::processEvents();
    EXPECT_EQ(m.settings().defaultMarkets, (std::vector<std::string>{"us", "gb", "de", "ca"}));
    ASSERT_TRUE(settle(m));
    EXPECT_EQ(rowsOf(*allowed(core)).settings.settings().defaultMarkets, m.settings().defaultMarkets);
    ASSERT_EQ(chipCodes(host), (QStringList{"US", "GB", "DE", "CA"}));
    QApplication::processEvents();
    EXPECT_TRUE(drawnOnScreen(*chipsOf(host).back()));
    picture("markets-chips-added");

    // A click on a chip removes that market and keeps the others' order.
    ASSERT_TRUE(onscreen::click(*chipsOf(host)[1]));
    QApplication::processEvents();
    EXPECT_EQ(m.settings().defaultMarkets, (std::vector<std::string>{"us", "de", "ca"}));
    ASSERT_TRUE(settle(m));
    EXPECT_EQ(rowsOf(*allowed(core)).settings.settings().defaultMarkets, m.settings().defaultMarkets);
    EXPECT_EQ(chipCodes(host), (QStringList{"US", "DE", "CA"}));
    // Added again, it goes last.
    ASSERT_NE(tile(host, QStringLiteral("United Kingdom")), nullptr);
    ASSERT_TRUE(onscreen::click(*tile(host, QStringLiteral("United Kingdom"))));
    QApplication::processEvents();
    EXPECT_EQ(chipCodes(host), (QStringList{"US", "DE", "CA", "GB"}));
}

TEST_F(SettingsTest, AgentsAndDataCardsSayWhatTheyReach) {
    const int tools = McpCard::toolCount();
    stillbrook::MCPServer server([]() -> Wrenlow& { throw std::logic_error("unused"); },
                                 [](const std::string&) {});
    EXPECT_EQ(tools, int(server.toolNames().size()));
    EXPECT_TRUE(McpCard::explanation().contains(QString::number(tools) + QStringLiteral(" tools;")));
    const QString data = DataCard::explanation();
    for (const char* reach :
         {"Apple Ads", "RevenueCat", "image host", "AI policy", "update feed", "this computer"})
        EXPECT_TRUE(data.contains(QString::fromUtf8(reach))) << reach;
    auto& m = model();
    McpCard mcp(m);
    EXPECT_TRUE(mcp.command().startsWith(QStringLiteral("claude mcp add --scope user tessarine -- '")));
    EXPECT_TRUE(mcp.command().endsWith(QStringLiteral("' --mcp")));
}

TEST_F(SettingsTest, SharingSwitchStartsFromTheStoredChoice) {
    Telemetry::setDefaults(std::make_shared<platform::UserDefaults>((dir.path() / "defaults.json").string()));
    auto& m = model();
    {
        PrivacyCard card(m, m);
        EXPECT_TRUE(card.sharing()->isOn());
        card.resize(720, card.sizeHint().height());
        card.show();
        QApplication::processEvents();
        ASSERT_TRUE(onscreen::click(*card.sharing()));
        EXPECT_FALSE(Telemetry::enabled());
        EXPECT_EQ(toast(m), "Sharing off. Nothing more is sent, and saved crash reports are deleted.");
        // This build has no reporting address: switched on, the toast must
        // not claim that anything is shared.
        ASSERT_TRUE(onscreen::click(*card.sharing()));
        EXPECT_TRUE(Telemetry::enabled());
        EXPECT_EQ(toast(m), "Sharing on. This copy has no address to send to, so nothing is sent.");
        ASSERT_TRUE(onscreen::click(*card.sharing()));
    }
    PrivacyCard again(m, m);
    EXPECT_FALSE(again.sharing()->isOn());
    Telemetry::setDefaults(std::make_shared<platform::UserDefaults>());
}

// The Apple Ads card is drawn again when its own state or jobs change; a
// toast or another kind's job leaves it as it is, and a button a person is
// on when it is drawn again keeps the keys.
TEST_F(SettingsTest, TheAppleAdsCardKeepsTheKeysWhenItIsDrawnAgain) {
    auto& m = model();
    QWidget host;
    AdsCard* card = shownAdsCard(m, host);
    ASSERT_FALSE(HasFailure());
    auto signIn = [&] { return card->findChild<Pill*>(QStringLiteral("signIn")); };
    ASSERT_TRUE(signIn());
    // Tab by keys until the sign-in button has them.
    for (int i = 0; i < 40 && QApplication::focusWidget() != signIn(); ++i)
        QTest::keyClick(&host, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), signIn());
    QPointer<QWidget> before = signIn();
    // A toast reads the card's state again, and a job of another kind moves
    // the job list: nothing the card draws changed, so nothing is rebuilt.
    m.flash("Something else happened");
    const std::int64_t other = [&] {
        const stillbrook::StorageThread::Allowance preparing;  // the test's own writes
        return rowsOf(*core).jobs.createJob(std::nullopt, "check", 4);
    }();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (const auto& job : m.jobs())
                if (job.id == other) return true;
            return false;
        },
        10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !card->busy(); }, 10000));
    QApplication::processEvents();
    EXPECT_TRUE(before) << "a toast and another kind's job rebuilt the card";
    EXPECT_EQ(QApplication::focusWidget(), signIn());
    // A failed popularity read is drawn under the account line: the card is
    // built anew, and its sign-in button has the keys again.
    {
        const stillbrook::StorageThread::Allowance preparing;
        const std::int64_t failed = rowsOf(*core).jobs.createJob(std::nullopt, "appleads_web", 1);
        rowsOf(*core).jobs.updateJob(failed, std::nullopt, std::nullopt, std::string("The read failed."),
                                     std::string("failed"));
    }
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (auto* label : card->findChildren<QLabel*>())
                if (label->text() == QStringLiteral("The read failed.")) return true;
            return false;
        },
        10000));
    QApplication::processEvents();
    ASSERT_TRUE(signIn());
    EXPECT_EQ(QApplication::focusWidget(), signIn());
    // And the keys go on from there.
    QTest::keyClick(&host, Qt::Key_Tab);
    EXPECT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_NE(QApplication::focusWidget(), signIn());
}

// Sign out of Apple Ads, clicked while another process holds the database's
// write lock: the click deletes nothing on the GUI thread (the checked
// build's storage-thread check would abort there), the window goes on, and
// once the lock is free the session is gone and the card says so.
TEST_F(SettingsTest, SigningOutOfAppleAdsWaitsForAnotherProcessOnAWorker) {
    AppleAdsWebSession session;
    session.cookies = {AppleAdsWebCookie{"XSRF-TOKEN-CM", "tok0", "127.0.0.1", "/", std::nullopt, true},
                       AppleAdsWebCookie{"myacinfo", "m", "127.0.0.1", "/", std::nullopt, true}};
    session.orgId = "4242";
    session.savedAt = Clock::nowISO();
    secrets->set("appleads.web", session.encode());
    auto& m = model();
    QWidget host;
    AdsCard* card = shownAdsCard(m, host);
    ASSERT_FALSE(HasFailure());
    auto pill = [&](const char* name) { return card->findChild<Pill*>(QString::fromUtf8(name)); };
    ASSERT_TRUE(QTest::qWaitFor([&] { return pill("signOut") != nullptr; }, 10000));
    auto says = [&](const QString& text) {
        for (auto* label : card->findChildren<ThemedLabel*>())
            if (label->text() == text) return true;
        return false;
    };
    ASSERT_FALSE(says(QStringLiteral("Not signed in")));
    host.resize(900, std::max(700, card->sizeHint().height() + 40));
    QApplication::processEvents();

    testsupport::WriteLockHolder other(dbOf(*allowed(core)).path());
    ASSERT_TRUE(other.start());
    ASSERT_TRUE(onscreen::click(*pill("signOut")));
    // The click came back with the work queued behind the lock.
    EXPECT_TRUE(m.busy());
    EXPECT_TRUE(secrets->get("appleads.web"));
    EXPECT_TRUE(testsupport::WriteLockHolder::held(dbOf(*allowed(core)).path()));
    ASSERT_TRUE(other.release());

    ASSERT_TRUE(QTest::qWaitFor([&] { return toast(m) == "Signed out of Apple Ads"; }, 20000)) << toast(m);
    EXPECT_FALSE(secrets->get("appleads.web"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return says(QStringLiteral("Not signed in")); }, 10000));
    EXPECT_FALSE(pill("signOut"));
    EXPECT_TRUE(std::filesystem::is_empty(AppleAdsSignIn::profileFolder()));
}

// The sign-in window answers when the user is done with it, which may be
// after the window's models are gone. While they live, a stored session
// reloads and is said, and so is an error's sentence; a window closed
// without a session says nothing; once the models are gone the answer is
// dropped (the checked build aborts on a use of them). Snapshot mode opens
// no window.
TEST_F(SettingsTest, TheSignInWindowsAnswerIsSaidWhileTheModelsLiveAndDroppedAfter) {
    struct Restore {
        AppleAdsSignIn::Window before = AppleAdsSignIn::installed();
        ~Restore() { AppleAdsSignIn::installed() = before; }
    } restore;
    std::vector<AppleAdsSignIn::Done> waiting;
    AppleAdsSignIn::installed().open = [&](Wrenlow&, AppleAdsSignIn::Done done) {
        waiting.push_back(std::move(done));
    };
    AppleAdsWebSession session;
    session.orgId = "4242";
    session.savedAt = Clock::nowISO();
    const AppleAdsSignIn::Result stored(std::in_place, session);

    auto& snapshot = model(true);
    AppleAdsSignIn::signIn(snapshot, snapshot, snapshot);
    EXPECT_TRUE(waiting.empty());

    auto& m = model();
    AppleAdsSignIn::signIn(m, m, m);
    ASSERT_EQ(waiting.size(), 1u);
    waiting[0](AppleAdsSignIn::Result(std::in_place,
                                      std::make_exception_ptr(SecretStoreError("The keyring is locked"))));
    EXPECT_EQ(toast(m), "The keyring is locked.");
    waiting[0](stored);
    EXPECT_EQ(toast(m), "Signed in to Apple Ads. Popularity reads from your account now.");
    EXPECT_TRUE(settle(m));
    m.flash("before");
    waiting[0](std::nullopt);
    EXPECT_EQ(toast(m), "before");

    AppleAdsSignIn::signIn(m, m, m);
    ASSERT_EQ(waiting.size(), 2u);
    models.clear();
    waiting[1](stored);
    waiting[1](AppleAdsSignIn::Result(std::in_place, std::make_exception_ptr(SecretStoreError("Gone"))));
}

TEST_F(SettingsTest, AppleAdsAccountLines) {
    AppleAdsWebStatus out;
    EXPECT_EQ(AdsCard::accountTitle(out), QStringLiteral("Not signed in"));
    EXPECT_EQ(AdsCard::accountDetail(out), QStringLiteral("Until then: weekly charts, Astro, autocomplete."));
    EXPECT_EQ(AdsCard::placeholder(out), QStringLiteral("App Store id"));
    AppleAdsWebStatus in;
    in.signedIn = true;
    in.orgId = "4242";
    in.savedAt = "garbled";
    EXPECT_EQ(AdsCard::accountTitle(in), QString::fromUtf8("Signed in · org 4242"));
    EXPECT_EQ(AdsCard::accountDetail(in), QStringLiteral("Not read yet"));
    in.expired = true;
    EXPECT_EQ(AdsCard::accountTitle(in), QStringLiteral("Sign-in expired"));
    EXPECT_EQ(AdsCard::accountDetail(in), QString());
    in.adamId = "1234567890";
    in.adamIdApp = "Habit Log: daily streaks";
    EXPECT_EQ(AdsCard::placeholder(in), QString::fromUtf8("1234567890 · Habit Log"));
    in.adamIdApp = "Meditation Timer Pro";
    EXPECT_EQ(AdsCard::placeholder(in), QString::fromUtf8("1234567890 · Meditation T"));
}

// The key's chooser on the App Store Connect card, opened by a click on its
// pill: it starts in the home folder, not the folder the program started
// in, and offers the key's kind first.
TEST_F(SettingsTest, TheKeyChooserStartsAtHomeAndOffersTheKeyKindFirst) {
    testsupport::TempDir home;
    testsupport::TempDir elsewhere;
    testsupport::ScopedEnv homeVariable("HOME", home.path().c_str());
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(elsewhere.path().string())));
    auto& m = model();
    AscCard card(m.sheets(), m.checks(), m, m, m, m);
    card.resize(900, 600);
    card.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));
    Pill* choose = nullptr;
    for (auto* pill : card.findChildren<Pill*>())
        if (pill->title() == "Choose .p8" && pill->isVisible()) choose = pill;
    ASSERT_NE(choose, nullptr);
    QString folder;
    QStringList filters;
    QString selected;
    onscreen::onNextChooser([&](FileChooser* shown) {
        if (!shown) return;
        folder = shown->directory().absolutePath();
        filters = shown->nameFilters();
        selected = shown->selectedNameFilter();
    });
    const QPoint at = choose->mapTo(&card, choose->rect().center());
    QWidget* target = card.childAt(at);
    ASSERT_TRUE(target == choose || choose->isAncestorOf(target)) << "something covers the pill";
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(&card, at));
    QDir::setCurrent(before);
    EXPECT_EQ(folder.toStdString(),
              QDir(QString::fromStdString(home.path().string())).absolutePath().toStdString());
    EXPECT_EQ(filters, FileChooser::keyFileFilters());
    EXPECT_EQ(filters.value(0).toStdString(), "App Store Connect key (*.p8)");
    EXPECT_EQ(selected.toStdString(), "App Store Connect key (*.p8)");
    EXPECT_TRUE(card.keyPath()->text().isEmpty());
}

TEST_F(SettingsTest, KeyFilesAreCappedAndFailuresShown) {
    const auto big = dir.path() / "AuthKey_BIG.p8";
    std::ofstream(big) << std::string(100001, 'k');
    const auto exact = dir.path() / "exact.p8";
    std::ofstream(exact) << std::string(100000, 'k');
    EXPECT_EQ(KeyFile::read(exact.string()).size(), 100000u);
    try {
        KeyFile::read(big.string());
        ADD_FAILURE() << "an oversized key file was read";
    } catch (const std::exception& error) {
        EXPECT_NE(std::string(error.what()).find("larger than 100,000 bytes"), std::string::npos);
    }
    auto& m = model();
    AscCard card(m.sheets(), m.checks(), m, m, m, m);
    card.chooseKeyFile(QString::fromStdString(big.string()));
    EXPECT_EQ(card.keyId()->text(), QStringLiteral("BIG"));
    card.issuer()->setText(QStringLiteral("issuer"));
    card.connectKey();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !card.busy(); }, 10000));
    EXPECT_EQ(
        toast(m).rfind("Could not connect: The key file AuthKey_BIG.p8 is larger than 100,000 bytes", 0), 0u)
        << toast(m);
    EXPECT_EQ(card.keyPath()->text().toStdString(), big.string());  // the fields keep their text
    EXPECT_TRUE(rowsOf(*allowed(core)).settings.ascAccounts().empty());

    AscCard fresh(m.sheets(), m.checks(), m, m, m, m);
    fresh.keyId()->setText(QStringLiteral("XYZ"));
    fresh.chooseKeyFile(QStringLiteral("/keys/AuthKey_ABC123.p8"));
    EXPECT_EQ(fresh.keyId()->text(), QStringLiteral("XYZ"));
    AscCard plain(m.sheets(), m.checks(), m, m, m, m);
    plain.chooseKeyFile(QStringLiteral("/keys/AuthKey_.p8"));
    EXPECT_EQ(plain.keyId()->text(), QString());
}

// Accounts that cannot be read are said on the card, not shown as none.
TEST_F(SettingsTest, UnreadAccountsAreSaidOnTheCard) {
    auto& m = model();
    fixture([&] { return dbOf(*allowed(core)).run("ALTER TABLE asc_accounts RENAME TO asc_accounts_away"); });
    AscCard card(m.sheets(), m.checks(), m, m, m, m);
    card.resize(720, 480);
    card.show();
    // Read on a worker; the card says what came back.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !card.busy(); }, 10000));
    QApplication::processEvents();
    QStringList said;
    for (auto* label : card.findChildren<QLabel*>())
        if (label->isVisible() &&
            label->text().startsWith(QStringLiteral("The accounts could not be read. ")))
            said << label->text();
    EXPECT_EQ(said.size(), 1) << said.join(" | ").toStdString();
    fixture([&] { return dbOf(*allowed(core)).run("ALTER TABLE asc_accounts_away RENAME TO asc_accounts"); });
}

TEST_F(SettingsTest, ConnectWithPartsMissingSaysWhatIsMissing) {
    struct Case {
        QString issuer, keyId, path;
        std::string toast;
    } cases[] = {
        {"", "", "", "Type the issuer ID and the key ID, and choose the .p8 key file first."},
        {"69a6de70", "", "", "Type the key ID, and choose the .p8 key file first."},
        {"69a6de70", "ABC123", "", "Choose the .p8 key file first."},
        {" \t", "ABC123", "/keys/AuthKey_ABC123.p8", "Type the issuer ID first."},
        {"", "", "/keys/AuthKey_.p8", "Type the issuer ID and the key ID first."},
    };
    auto& m = model();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.toast);
        AscCard card(m.sheets(), m.checks(), m, m, m, m);
        card.resize(720, card.sizeHint().height());
        card.show();
        card.issuer()->setText(c.issuer);
        card.keyId()->setText(c.keyId);
        card.keyPath()->setText(c.path);
        QApplication::processEvents();
        Pill* connectPill = nullptr;
        for (auto* pill : card.findChildren<Pill*>())
            if (pill->title() == QStringLiteral("Connect")) connectPill = pill;
        ASSERT_NE(connectPill, nullptr);
        m.flash("before");
        ASSERT_TRUE(onscreen::click(*connectPill));
        EXPECT_EQ(toast(m), c.toast);
        EXPECT_FALSE(card.busy());                   // nothing was read or sent
        EXPECT_EQ(card.issuer()->text(), c.issuer);  // the fields keep their text
        EXPECT_TRUE(rowsOf(*allowed(core)).settings.ascAccounts().empty());
    }
    EXPECT_EQ(AscCard::missing(QStringLiteral("i"), QStringLiteral("k"), QStringLiteral("/k.p8")),
              std::nullopt);
}

TEST_F(SettingsTest, SettingsMenuOpensTheScreenAtItsAnchor) {
    auto& m = model();
    MainWindow window(m, "/opt/Tessarine/tessarine");
    window.show();
    m.select(Selection::settings());
    auto* view = qobject_cast<SettingsView*>(window.screenArea());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->cards().size(), 13u);
    ASSERT_NE(view->anchored("privacy"), nullptr);
    view->scrollTo("privacy");
    QApplication::processEvents();
    EXPECT_GT(view->scrollArea()->verticalScrollBar()->value(), 0);
    window.resize(1440, 900);
    QDir().mkpath(QString::fromUtf8(TESSARINE_TEST_OUTPUT));
    for (bool dark : {false, true}) {
        Vedor::setAppearanceOverride(dark);
        for (const char* anchor : {"alerts", "ads", "never", "privacy", "updates"}) {
            view->scrollTo(anchor);
            QApplication::processEvents();
            window.grab().save(
                (QString::fromUtf8(TESSARINE_TEST_OUTPUT) + QStringLiteral("/settings-at-%1-%2.png"))
                    .arg(QString::fromUtf8(anchor), dark ? "dark" : "light"));
        }
    }
    Vedor::setAppearanceOverride(std::nullopt);
    // Leaving Settings and coming back starts the drafts again.
    m.select(Selection::none());
    m.select(Selection::settings());
    EXPECT_NE(qobject_cast<SettingsView*>(window.screenArea()), view);
}

TEST_F(SettingsTest, EveryCardInBothLooks) {
    auto& m = model();
    addApp("Habit Log: daily streaks", "1000000001");
    m.reloadAll();
    settle(m);
    const std::pair<const char*, std::function<QWidget*()>> cards[] = {
        {"ai", [&] { return new AICard(m.settingsModel(), m); }},
        {"checks", [&] { return new ChecksCard(m.settingsModel()); }},
        {"alerts", [&] { return new AlertsCard(m.settingsModel()); }},
        {"board", [&] { return new BoardCard(m.settingsModel()); }},
        {"asc", [&] { return new AscCard(m.sheets(), m.checks(), m, m, m, m); }},
        {"ads", [&] { return new AdsCard(m.checks(), m, m, m, m); }},
        {"markets", [&] { return new MarketsCard(m.settingsModel()); }},
        {"never", [&] { return new NeverTrackCard(m, m); }},
        {"mcp", [&] { return new McpCard(m); }},
        {"data", [&] { return new DataCard(m.settingsModel(), m, m, m, m); }},
        {"privacy", [&] { return new PrivacyCard(m, m); }},
        {"backups", [&] { return new BackupsCard(m.settingsModel(), m, m); }},
    };
    for (const auto& [name, make] : cards) {
        drawBothLooks(
            [&, make = make, name = name] {
                return SettingsView::card(QString::fromUtf8(name),
                                          QStringLiteral("What this card does, in a sentence or two."),
                                          make(), nullptr);
            },
            QStringLiteral("settings-card-") + QString::fromUtf8(name), 1000);
    }
}

}  // namespace

namespace {

using namespace settingstest;
using namespace quillmere;

class AlertsCardTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        AlertNotifier::setArguments({"tessarine"});
    }
    void TearDown() override {
        AlertNotifier::setArguments({});
        ModelTest::TearDown();
    }
};

TEST_F(AlertsCardTest, WithoutANotificationServiceTheCardSaysSo) {
    // No session bus in this test: nothing can show a notification.
    testsupport::ScopedEnv noBus{"DBUS_SESSION_BUS_ADDRESS", ""};
    testsupport::ScopedEnv noRuntime{"XDG_RUNTIME_DIR", dir.path().c_str()};
    auto& m = model();
    AlertsCard card(m.settingsModel());
    card.show();
    EXPECT_FALSE(card.unavailableNote()->isVisible());
    Q_EMIT card.enabled()->toggledByUser(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.settingsModel().alerts().alertSettings().enabled; }, 10000));
    ASSERT_TRUE(settle(m));
    EXPECT_EQ(m.settingsModel().alerts().alertPermission(), AlertNotifier::Permission::unavailable);
    EXPECT_TRUE(allowed(core)->setup().alertSettings().enabled);
    EXPECT_EQ(toast(m).rfind("Alerts on, but no notification service answers on this desktop", 0), 0u)
        << toast(m);
    EXPECT_TRUE(card.unavailableNote()->isVisible());
    EXPECT_TRUE(card.enabled()->isOn());
    drawBothLooks(
        [&] {
            return SettingsView::card(QStringLiteral("Alerts"), QString(), new AlertsCard(m.settingsModel()),
                                      nullptr);
        },
        QStringLiteral("settings-card-alerts-unavailable"), 1000);
    Q_EMIT card.enabled()->toggledByUser(false);
    EXPECT_FALSE(card.unavailableNote()->isVisible());
    ASSERT_TRUE(settle(m));
    EXPECT_EQ(toast(m), "Alerts off");
    EXPECT_FALSE(allowed(core)->setup().alertSettings().enabled);
    EXPECT_FALSE(card.unavailableNote()->isVisible());
}

TEST_F(AlertsCardTest, SnapshotModeStoresNothing) {
    auto& m = model(true);
    m.settingsModel().alerts().setAlerts(true);
    EXPECT_TRUE(m.settingsModel().alerts().alertSettings().enabled);
    EXPECT_FALSE(allowed(core)->setup().alertSettings().enabled);
    EXPECT_EQ(toast(m), "");
    m.settingsModel().alerts().setAlertThreshold(3);
    EXPECT_EQ(m.settingsModel().alerts().alertSettings().moveThreshold, 3);
    EXPECT_EQ(allowed(core)->setup().alertSettings().moveThreshold, 10);
}

}  // namespace

// A large backup is checked on a worker before the question: the window
// goes on answering meanwhile (its timers run, its events are handled),
// the check's progress shows over the window until the question comes,
// and a backup that fails the check is said in the toast with nothing
// restored.
TEST_F(SettingsTest, RestoresCheckRunsOnAWorkerWithItsProgressShown) {
    auto& m = model();
    fixture([&] {
        auto& db = dbOf(*allowed(core));
        db.run("CREATE TABLE filler(b BLOB)", {});
        for (int i = 0; i < 48; ++i) db.run("INSERT INTO filler VALUES (randomblob(1048576))", {});
        return true;
    });
    const auto backup = fixture([&] { return DataSafety::backup(dbOf(*allowed(core)), "manual"); });
    ASSERT_GT(fs::file_size(backup), 48u << 20);
    QWidget owner;
    owner.resize(800, 600);
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    // The GUI thread is kept from storage, as the window's is: in the checked
    // build a read of the backup there (the check run in its place, or
    // waited on) aborts naming the statement, however the threads are
    // scheduled.
    ASSERT_TRUE(stillbrook::StorageThread::keptHere());
    bool asked = false;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || asked) return;
        asked = box->text().startsWith(QStringLiteral("Restore "));
        QTest::keyClick(box, Qt::Key_Escape);
    });
    watcher.start(1);
    BackupFlow::confirmRestore(&owner, m.settingsModel(), QString::fromStdString(backup.string()));
    // Back at once: nothing asked yet, the check's progress over the window.
    EXPECT_FALSE(asked);
    auto* progress = owner.findChild<QProgressDialog*>(QStringLiteral("backupCheck"));
    ASSERT_NE(progress, nullptr);
    EXPECT_TRUE(progress->isVisible());
    EXPECT_TRUE(progress->labelText().startsWith(QStringLiteral("Checking ")))
        << progress->labelText().toStdString();
    // The question comes from the check's result; the bound only guards
    // against a hang.
    ASSERT_TRUE(QTest::qWaitFor([&] { return asked; }, 60000));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return !owner.findChild<QProgressDialog*>(QStringLiteral("backupCheck")); }, 5000));

    // A file that is no database: said, the progress gone, nothing asked.
    asked = false;
    const fs::path junk = dir.path() / "junk.sqlite";
    std::ofstream(junk) << std::string(4096, 'x');
    BackupFlow::confirmRestore(&owner, m.settingsModel(), QString::fromStdString(junk.string()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m.busy(); }, 20000));
    EXPECT_NE(toast(m).find("junk.sqlite"), std::string::npos) << toast(m);
    EXPECT_FALSE(asked);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return !owner.findChild<QProgressDialog*>(QStringLiteral("backupCheck")); }, 5000));
}
