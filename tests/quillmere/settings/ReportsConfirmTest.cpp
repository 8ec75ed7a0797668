// The analytics-reports confirmation: the App Store Connect card opens it for
// the shown own app, Escape sends nothing, Confirm sends once and closes with
// one toast whatever the answer.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QTest>

#include "FacadeStorage.h"
#include "FixtureWork.h"
#include "OnScreen.h"
#include "SettingsFixture.h"
#include "quillmere/model/SheetsModel.h"
#include "quillmere/settings/ReportsConfirmSheet.h"
#include "quillmere/settings/SettingsCards.h"
#include "quillmere/theme/Panels.h"
#include "quillmere/window/MainWindow.h"
#include "quillmere/window/Screens.h"
#include "stillbrook/db/RowStores.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/facade/audits/AuditWork.h"
#include "stillbrook/facade/publishing/PublishWork.h"

using namespace settingstest;
using namespace quillmere;

namespace {

class ReportsConfirmTest : public ModelTest {
protected:
    static Pill* pill(QWidget& root, const QString& title) {
        for (auto* found : root.findChildren<Pill*>())
            if (found->title() == title) return found;
        return nullptr;
    }
};

TEST_F(ReportsConfirmTest, TheCardOffersTheRequestOnlyForTheShownOwnApp) {
    const auto mine = addApp("Notes", "100");
    const auto rival = addApp("Rival", "200", AppKind::competitor);
    auto& m = model();

    m.select(Selection::app(rival));
    settle(m);
    {
        AscCard card(m.sheets(), m.checks(), m, m, m, m);
        auto* start = pill(card, QStringLiteral("Start Apple's daily reports"));
        ASSERT_NE(start, nullptr);
        EXPECT_FALSE(start->isEnabled());
        EXPECT_EQ(pill(card, QStringLiteral("Pull analytics")), nullptr);
    }

    m.select(Selection::app(mine));
    settle(m);
    rowsOf(*allowed(core)).settings.addASCAccount("Team", "69a6de70", "ABC123");
    {
        AscCard card(m.sheets(), m.checks(), m, m, m, m);
        // The card reads the accounts on a worker and builds its pills again
        // when they come: the pill waits for them.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                auto* shown = pill(card, QStringLiteral("Start Apple's daily reports"));
                return shown && shown->isEnabled();
            },
            10000));
        auto* start = pill(card, QStringLiteral("Start Apple's daily reports"));
        ASSERT_NE(start, nullptr);
        start->click();
        ASSERT_TRUE(m.sheets().reportsConfirm().has_value());
        EXPECT_EQ(m.sheets().reportsConfirm()->id, mine);
        m.sheets().setReportsConfirm(std::nullopt);
    }

    // Once requested, the card says so instead of offering it again.
    fixture([&] {
        return rowsOf(*allowed(core))
            .settings.setKV("analytics." + std::to_string(mine) + ".ongoing", "requested");
    });
    AscCard card(m.sheets(), m.checks(), m, m, m, m);
    // Read on a worker; the card shows what came back.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !card.busy(); }, 10000));
    EXPECT_EQ(pill(card, QStringLiteral("Start Apple's daily reports")), nullptr);
    auto* done = pill(card, QStringLiteral("Already requested"));
    ASSERT_NE(done, nullptr);
    EXPECT_FALSE(done->isEnabled());
    EXPECT_EQ(done->toolTip(),
              QStringLiteral("Apple's daily reports already run for Notes. Pull analytics reads them."));
}

// Without a connected key neither the apps it would see nor Apple's reports
// can be asked for: both pills wait, each with the reason beside it, and a
// press does nothing; once a key is there both are offered.
TEST_F(ReportsConfirmTest, WithoutAKeyAddingAppsAndStartingReportsWaitAndSayWhy) {
    const auto mine = addApp("Notes", "100");
    auto& m = model();
    m.select(Selection::app(mine));
    settle(m);
    const QString addAll = QStringLiteral("Add every app this key sees");
    const QString start = QStringLiteral("Start Apple's daily reports");
    auto shownTexts = [](QWidget& card) {
        QStringList texts;
        for (auto* label : card.findChildren<QLabel*>())
            if (label->isVisible()) texts << label->text();
        return texts;
    };
    {
        AscCard card(m.sheets(), m.checks(), m, m, m, m);
        card.resize(720, card.sizeHint().height());
        card.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));
        for (const QString& title : {addAll, start}) {
            SCOPED_TRACE(title.toStdString());
            Pill* found = pill(card, title);
            ASSERT_NE(found, nullptr);
            EXPECT_FALSE(found->isEnabled());
            m.flash("before");
            ASSERT_TRUE(onscreen::click(*found));
            QApplication::processEvents();
            EXPECT_EQ(toast(m), "before");
            EXPECT_FALSE(m.sheets().reportsConfirm().has_value());
            EXPECT_FALSE(m.busy());
        }
        const QStringList texts = shownTexts(card);
        EXPECT_TRUE(
            texts.contains(QStringLiteral("Connect a key first; the apps it sees can be added then.")))
            << texts.join(" | ").toStdString();
        EXPECT_TRUE(
            texts.contains(QStringLiteral("Connect a key above first; the reports are requested with it.")))
            << texts.join(" | ").toStdString();
        EXPECT_TRUE(onscreen::cutTexts(card).isEmpty()) << onscreen::cutTexts(card).join(" | ").toStdString();
    }
    rowsOf(*allowed(core)).settings.addASCAccount("Team", "69a6de70", "ABC123");
    AscCard card(m.sheets(), m.checks(), m, m, m, m);
    card.resize(720, card.sizeHint().height());
    card.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !card.busy(); }, 10000));
    // The key's row came in: the card is laid out anew before a press.
    card.resize(720, card.sizeHint().height());
    QApplication::processEvents();
    for (const QString& title : {addAll, start}) {
        Pill* found = pill(card, title);
        ASSERT_NE(found, nullptr);
        EXPECT_TRUE(found->isEnabled()) << title.toStdString();
    }
    const QStringList texts = shownTexts(card);
    EXPECT_FALSE(texts.contains(QStringLiteral("Connect a key first; the apps it sees can be added then.")));
    EXPECT_FALSE(
        texts.contains(QStringLiteral("Connect a key above first; the reports are requested with it.")));
    ASSERT_TRUE(onscreen::click(*pill(card, start)));
    ASSERT_TRUE(m.sheets().reportsConfirm().has_value());
    EXPECT_EQ(m.sheets().reportsConfirm()->id, mine);
    m.sheets().setReportsConfirm(std::nullopt);
}

// A pull that fails at once (here: no key is connected) ends before any
// tick sees it run: its sentence still reaches the window's toast.
TEST_F(ReportsConfirmTest, APullThatFailsAtOnceShowsItsSentenceInTheWindow) {
    const auto mine = addApp("Notes", "100");
    auto& m = model();
    m.select(Selection::app(mine));
    settle(m);
    m.select(Selection::settings());
    MainWindow window(m, "/opt/Tessarine/tessarine");
    window.resize(1280, 860);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    AscCard* card = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            auto cards = onscreen::childrenOf<AscCard>(window);
            card = cards.empty() ? nullptr : cards.front();
            return card && card->isVisible() && !card->busy() &&
                   pill(*card, QStringLiteral("Pull analytics"));
        },
        10000));
    Pill* pull = pill(*card, QStringLiteral("Pull analytics"));
    ASSERT_TRUE(pull->isEnabled());
    // Clear of the window's foot, where the toast below shows.
    for (QWidget* up = card->parentWidget(); up; up = up->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(up)) area->ensureWidgetVisible(pull, 50, 160);
    QApplication::processEvents();
    m.flash("before");
    ASSERT_TRUE(onscreen::click(*pull));
    const QString sentence =
        QStringLiteral("Connect App Store Connect in Settings first (issuer id, key id and the .p8 key).");
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return window.toast()->isVisible() && window.toast()->text() == sentence; }, 10000))
        << window.toast()->text().toStdString();
    // The job is stored as failed with that sentence: nothing else was said.
    const auto jobs = fixture([&] { return rowsOf(*allowed(core)).jobs.jobs(mine, false, 10); });
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].status, "failed");
    EXPECT_EQ(jobs[0].message.value_or(""), sentence.toStdString());
}

TEST_F(ReportsConfirmTest, EscapeSendsNothingAndConfirmSendsOnceThenCloses) {
    const auto mine = addApp("Notes", "100");
    auto& m = model();
    auto app = *fixture([&] { return rowsOf(*allowed(core)).apps.app(mine); });

    m.sheets().setReportsConfirm(app);
    {
        ReportsConfirmSheet sheet(m.sheets(), m, m, app);
        EXPECT_EQ(sheet.requestLine(),
                  QStringLiteral("Create an analytics report request for Notes in App Store Connect."));
        sheet.show();
        QTest::keyClick(&sheet, Qt::Key_Escape);
        EXPECT_FALSE(m.sheets().reportsConfirm().has_value());
        EXPECT_FALSE(fixture([&] { return allowed(core)->publishing().analyticsRequested(mine); }));
    }

    // No key is connected: the request fails, the sheet closes with one
    // toast holding the plain sentence, and nothing is recorded.
    m.sheets().setReportsConfirm(app);
    ReportsConfirmSheet sheet(m.sheets(), m, m, app);
    sheet.confirm();
    EXPECT_TRUE(sheet.working());
    EXPECT_EQ(sheet.confirmButton()->title(), QString::fromUtf8("Sending\u2026"));
    EXPECT_FALSE(sheet.confirmButton()->isEnabled());
    EXPECT_TRUE(sheet.cancelButton()->isEnabled());
    sheet.confirm();  // a second click while sending does nothing
    ASSERT_TRUE(settle(m));
    EXPECT_FALSE(m.sheets().reportsConfirm().has_value());
    EXPECT_FALSE(sheet.working());
    EXPECT_FALSE(toast(m).empty());
    EXPECT_EQ(toast(m).find("Sending"), std::string::npos);
    EXPECT_FALSE(fixture([&] { return allowed(core)->publishing().analyticsRequested(mine); }));
}

TEST_F(ReportsConfirmTest, CancelWhileSendingClosesAtOnceAndTheToastStillComes) {
    const auto mine = addApp("Notes", "100");
    auto& m = model();
    auto app = *fixture([&] { return rowsOf(*allowed(core)).apps.app(mine); });
    m.sheets().setReportsConfirm(app);
    auto sheet = std::make_unique<ReportsConfirmSheet>(m.sheets(), m, m, app);
    sheet->confirm();
    sheet->cancel();
    EXPECT_FALSE(m.sheets().reportsConfirm().has_value());
    sheet.reset();  // the window drops the closed sheet
    ASSERT_TRUE(settle(m));
    EXPECT_FALSE(toast(m).empty());
}

TEST_F(ReportsConfirmTest, SheetInBothLooks) {
    const auto mine = addApp("A very long app name that runs on and on across the whole sheet width", "100");
    auto& m = model();
    auto app = *fixture([&] { return rowsOf(*allowed(core)).apps.app(mine); });
    drawBothLooks([&] { return new ReportsConfirmSheet(m.sheets(), m, m, app); },
                  QStringLiteral("reports-confirm"), 520);
}

}  // namespace
