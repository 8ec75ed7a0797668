// The History and Competitors tabs and the export sheet on Qt's off-screen
// platform over the neutral demo database (a real SQLite file), the time
// zone pinned by the test's environment: what they show, what their own reads
// bring back off the GUI thread, their actions and their pictures.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDate>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>
#include <filesystem>
#include <fstream>
#include <set>

#include "FacadeStorage.h"
#include "FileModes.h"
#include "FixtureWork.h"
#include "OnScreen.h"
#include "TempDir.h"
#include "quillmere/history/CompetitorsView.h"
#include "quillmere/history/ExportSheet.h"
#include "quillmere/history/FunnelCard.h"
#include "quillmere/history/HistoryView.h"
#include "quillmere/history/RankChart.h"
#include "quillmere/history/WhatWorked.h"
#include "quillmere/model/AppModel.h"
#include "quillmere/model/HistoryModel.h"
#include "quillmere/model/SheetsModel.h"
#include "quillmere/parts/EmptyHint.h"
#include "quillmere/parts/MapParts.h"
#include "quillmere/snapshot/SnapshotArgs.h"
#include "quillmere/theme/Fields.h"
#include "quillmere/theme/KeyFocus.h"
#include "quillmere/theme/Motion.h"
#include "quillmere/theme/Panels.h"
#include "quillmere/theme/ThemedLabel.h"
#include "quillmere/theme/Vedor.h"
#include "quillmere/window/ModalScrim.h"
#include "stillbrook/db/Database.h"
#include "stillbrook/db/RowStores.h"
#include "stillbrook/db/StorageThread.h"
#include "stillbrook/demo/DemoSeed.h"
#include "stillbrook/facade/Wrenlow.h"
#include "stillbrook/facade/reports/ReportWork.h"
#include "stillbrook/markets/Markets.h"
#include "stillbrook/model/Clock.h"
#include "stillbrook/secrets/MemorySecretStore.h"

using namespace quillmere;

namespace {

class HistoryScreens : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    std::shared_ptr<stillbrook::Wrenlow> core;
    std::map<std::string, std::int64_t> keys;

    void SetUp() override {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
        SnapshotArgs::set({});
        HistoryHooks::hover.reset();
        core =
            std::make_shared<stillbrook::Wrenlow>((dir / "wrenlow.sqlite").string(), nullptr, nullptr,
                                                  std::make_shared<stillbrook::MemorySecretStore>(), nullptr);
        keys = stillbrook::DemoSeed::seedNeutral(*core);
        stillbrook::Clock::fixedNow = stillbrook::DemoSeed::now();
    }
    void TearDown() override {
        // A model that was not a snapshot's started a listing read on the
        // core's own job thread, which reads the clock: the core ends its
        // jobs (joining their threads) before the clock is unfrozen. Work of
        // the model still on the window's pool holds a share of it first.
        EXPECT_TRUE(QTest::qWaitFor([&] { return core.use_count() == 1; }, 20000));
        core.reset();
        stillbrook::Clock::fixedNow.reset();
        SnapshotArgs::set({});
        HistoryHooks::hover.reset();
        Vedor::setAppearanceOverride(std::nullopt);
    }
    // The model on the demo's main app, its data loaded.
    std::unique_ptr<AppModel> model(bool snapshot = true) {
        auto m = std::make_unique<AppModel>(core, snapshot, keys.at("main"), std::nullopt);
        m->select(Selection::app(keys.at("main")));
        m->reloadCurrent();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !m->busy() && m->shown().board().has_value(); }, 20000));
        return m;
    }
    template <typename View>
    static void show(View& view, QSize size) {
        view.resize(size);
        view.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !view.loading(); }, 20000));
        QApplication::processEvents();
    }
    static void shoot(QWidget& widget, const std::string& name) {
        std::filesystem::create_directories(TESSARINE_TEST_OUTPUT);
        for (bool dark : {false, true}) {
            Vedor::setAppearanceOverride(dark);
            QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Vedor::abyss.now());
            widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
            image.save(QString::fromStdString(std::string(TESSARINE_TEST_OUTPUT) + "/" + name +
                                              (dark ? "-dark.png" : "-light.png")),
                       "PNG");
        }
        Vedor::setAppearanceOverride(std::nullopt);
    }
    std::int64_t count(const std::string& sql) { return dbOf(*core).scalar(sql, {}).int_().value_or(-1); }
};

}  // namespace

TEST_F(HistoryScreens, HistoryShowsTheBestPhrasesLegendAndCards) {
    auto m = model();
    HistoryView view(m->shown(), m->checks(), m->historyModel(), *m, *m, *m);
    show(view, {1280, 800});
    ASSERT_FALSE(view.showsEmptyState());
    const auto& series = view.series();
    ASSERT_FALSE(series.empty());
    EXPECT_LE(series.size(), 8u);
    EXPECT_EQ(view.legend()->entries().size(), series.size());
    // Read through the model's market positions, the same as over the whole history.
    EXPECT_EQ(series, HistoryLogic::seriesFor(m->shown().board()->markets.front(), *m->shown().board(),
                                              m->shown().history()));
    EXPECT_EQ(view.chart()->series().size(), series.size());
    EXPECT_EQ(view.caption(), "Top 8 phrases by rank · dashed lines mark listing changes");
    EXPECT_EQ(view.chart()->accessibleName().toStdString(),
              "Daily rank in " + stillbrook::Markets::name(m->shown().board()->markets.front()));
    EXPECT_EQ(view.marketPicker()->selection(), m->historyModel().historyMarket());
    // The cross-app change log arrived from the worker: the four base tactics at least.
    EXPECT_GE(view.whatWorked()->tacticTexts().size(), 4);
    EXPECT_GT(view.funnelCard()->sourceRows(), 0);
    // Without an App Store Connect account there is no pill.
    EXPECT_FALSE(view.funnelCard()->pullPill()->isVisibleTo(&view));
    shoot(view, "history");

    // Switching a line off keeps the legend entry, dimmed, and the others' colours.
    const auto first = series.front().id;
    const auto secondColour = series.size() > 1 ? series[1].color.dark : 0;
    view.legend()->entries().front()->click();
    QApplication::processEvents();
    EXPECT_TRUE(view.hiddenSeries().count(first));
    EXPECT_EQ(view.chart()->series().size(), series.size() - 1);
    EXPECT_EQ(view.legend()->entries().front()->toolTip(), "Show this line");
    EXPECT_EQ(view.legend()->entries().front()->accessibleDescription(), "hidden");
    if (series.size() > 1) {
        EXPECT_EQ(view.series()[1].color.dark, secondColour);
    }
    view.toggle(first);
    EXPECT_EQ(view.chart()->series().size(), series.size());

    // A narrow window shortens the caption, a narrower one drops it.
    view.resize(900, 800);
    QApplication::processEvents();
    EXPECT_NE(view.caption(), "Top 8 phrases by rank · dashed lines mark listing changes");
    view.resize(560, 800);
    QApplication::processEvents();
    EXPECT_EQ(view.caption(), "");
}

TEST_F(HistoryScreens, FunnelDaysOlderThanTheWindowShowOneStateNotAConnectPrompt) {
    // Every stored funnel day lies before the last 28 days.
    dbOf(*core).run("UPDATE funnel SET date = date(date, '-60 days')", {});
    const std::string latest = dbOf(*core).scalar("SELECT MAX(date) FROM funnel", {}).string().value_or("");
    ASSERT_FALSE(latest.empty());
    const QString day = RankChart::shortDay(latest);
    for (bool connected : {false, true}) {
        SCOPED_TRACE(connected);
        if (connected) rowsOf(*core).settings.addASCAccount("Team", "issuer", "KEY1234567");
        auto m = model();
        ASSERT_TRUE(m->shown().funnel().empty());
        HistoryView view(m->shown(), m->checks(), m->historyModel(), *m, *m, *m);
        show(view, {1280, 900});
        FunnelCard* card = view.funnelCard();
        EXPECT_EQ(card->sourceRows(), 0);
        EXPECT_EQ(card->freshnessText(), QStringLiteral("Data through ") + day);
        EXPECT_EQ(card->emptyText().toStdString(), FunnelLogic::emptyText(connected, true));
        EXPECT_FALSE(card->emptyText().startsWith(QStringLiteral("Connect")));
        if (!connected) shoot(*card, "funnel-older-days");
    }
}

// The funnel's pull with a connected account whose key is not in the key
// store fails at once, before any tick sees the job run: the press still
// ends in the job's sentence as a toast.
TEST_F(HistoryScreens, AFunnelPullThatFailsAtOnceSaysWhy) {
    rowsOf(*core).settings.addASCAccount("Team", "issuer", "KEY1234567");
    auto m = model(false);
    HistoryView view(m->shown(), m->checks(), m->historyModel(), *m, *m, *m);
    show(view, {1280, 900});
    Pill* pull = view.funnelCard()->pullPill();
    ASSERT_TRUE(QTest::qWaitFor([&] { return pull->isVisibleTo(&view) && pull->isEnabled(); }, 10000));
    for (QWidget* up = pull->parentWidget(); up; up = up->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(up)) area->ensureWidgetVisible(pull);
    QApplication::processEvents();
    m->flash("before");
    ASSERT_TRUE(onscreen::click(*pull));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m->toast().value_or("before") != "before"; }, 10000));
    const std::string said = *m->toast();
    EXPECT_EQ(said.rfind("The App Store Connect key KEY1234567", 0), 0u) << said;
    EXPECT_EQ(said.back(), '.') << said;
    const auto jobs = [&] {
        const stillbrook::StorageThread::Allowance reading;  // the test's own look at the rows
        return rowsOf(*core).jobs.jobs(keys.at("main"), false, 5);
    }();
    ASSERT_FALSE(jobs.empty());
    EXPECT_EQ(jobs.front().kind, "funnel");
    EXPECT_EQ(jobs.front().status, "failed");
    EXPECT_EQ(jobs.front().message.value_or(""), said);
    // The card shows the same failure under its header.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return view.funnelCard()->failureText().toStdString() == said; }, 10000));
}

TEST_F(HistoryScreens, TheMarketPickerIsUsedByKeyboardAsOnTheMap) {
    auto m = model();
    HistoryView view(m->shown(), m->checks(), m->historyModel(), *m, *m, *m);
    show(view, {1280, 800});
    MarketPicker* picker = view.marketPicker();
    ASSERT_NE(picker, nullptr);
    const auto markets = m->shown().board()->markets;
    ASSERT_GE(markets.size(), 2u);
    EXPECT_TRUE(picker->focusPolicy() & Qt::TabFocus);
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    picker->setFocus(Qt::TabFocusReason);
    // No all-markets chip here: the keyboard starts on the shown market.
    EXPECT_EQ(picker->keyboardChip(), 0);
    // Right chooses the next market, as the arrows do in every row of
    // choices; Space on it keeps it.
    QTest::keyClick(picker, Qt::Key_Right);
    EXPECT_EQ(m->historyModel().historyMarket(), std::optional<std::string>(markets[1]));
    QTest::keyClick(picker, Qt::Key_Space);
    EXPECT_EQ(m->historyModel().historyMarket(), std::optional<std::string>(markets[1]));
    QAccessibleInterface* group = QAccessible::queryAccessibleInterface(picker);
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->childCount(), int(markets.size()));
    EXPECT_TRUE(group->child(1)->state().checked);
    EXPECT_TRUE(group->child(1)->state().focused);
    EXPECT_FALSE(group->child(0)->state().checked);
}

TEST_F(HistoryScreens, HoverHookIsReadInSnapshotRunsOnly) {
    HistoryHooks::hover = "0.5";
    {
        auto m = model(true);
        HistoryView view(m->shown(), m->checks(), m->historyModel(), *m, *m, *m);
        show(view, {1280, 800});
        EXPECT_EQ(view.hover(), 0.5);
        EXPECT_EQ(view.chart()->hover(), 0.5);
        shoot(view, "history-hover");
    }
    {
        auto m = model(false);
        HistoryView view(m->shown(), m->checks(), m->historyModel(), *m, *m, *m);
        EXPECT_FALSE(view.hover());
    }
    HistoryHooks::hover = "middle";
    auto m = model(true);
    HistoryView view(m->shown(), m->checks(), m->historyModel(), *m, *m, *m);
    EXPECT_FALSE(view.hover());
}

TEST_F(HistoryScreens, NoBoardShowsTheEmptyStateWithCheckNow) {
    auto m = std::make_unique<AppModel>(core, true, std::nullopt, std::nullopt);
    m->select(Selection::none());
    HistoryView view(m->shown(), m->checks(), m->historyModel(), *m, *m, *m);
    view.resize(900, 600);
    EXPECT_TRUE(view.showsEmptyState());
    EXPECT_EQ(view.emptyHint()->title(), "No history yet");
    ASSERT_NE(view.emptyHint()->action(), nullptr);
    EXPECT_EQ(view.emptyHint()->action()->title(), "Check now");
}

TEST_F(HistoryScreens, RecordingAChangeOnTheGooglePlayViewFilesItUnderTheAppStoreAndReportsFailure) {
    auto m = model();
    WhatWorked card(*m, *m, *m);
    card.setChanges(m->shown().changes());
    card.setRecording(true);
    const auto before = count("SELECT COUNT(*) FROM changelog");
    // Empty text: nothing written, the form stays open.
    card.save();
    EXPECT_EQ(count("SELECT COUNT(*) FROM changelog"), before);
    EXPECT_TRUE(card.recording());

    m->switchStore("play");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !m->busy(); }, 20000));
    card.localeField()->setText("de-DE");
    card.fieldChoice()->setSelection("subtitle");
    card.textField()->setText("Gewohnheiten");
    card.save();
    // Written on a worker: the pill waits meanwhile.
    EXPECT_TRUE(card.saving());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !card.saving() && !m->busy(); }, 20000));
    EXPECT_EQ(count("SELECT COUNT(*) FROM changelog"), before + 1);
    auto row = dbOf(*core).one(
        "SELECT store, locale, field, source, old, date FROM changelog ORDER BY id DESC LIMIT 1", {});
    ASSERT_TRUE(row);
    // Filed where the verdicts look: the Google Play view changes nothing.
    EXPECT_EQ(row->str("store"), "ios");
    EXPECT_EQ(row->str("locale"), "de-DE");
    EXPECT_EQ(row->str("field"), "subtitle");
    EXPECT_EQ(row->str("source"), "user");
    EXPECT_EQ(row->str("date"), stillbrook::Clock::today());
    EXPECT_FALSE(card.recording());
    EXPECT_EQ(card.textField()->text(), "");
    EXPECT_EQ(m->toast(), "Recorded under the App Store listing. Verdict in 21 days.");

    // A refused write: the sentence after "Record a change: ", the text kept.
    dbOf(*core).run(
        "CREATE TRIGGER refuse BEFORE INSERT ON changelog BEGIN SELECT RAISE(ABORT, 'disk is full'); END",
        {});
    card.setRecording(true);
    card.textField()->setText("Streaks");
    card.save();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !card.saving() && !m->busy(); }, 20000));
    ASSERT_TRUE(m->toast());
    EXPECT_EQ(m->toast()->rfind("Record a change: ", 0), 0u) << *m->toast();
    EXPECT_NE(*m->toast(), "Recorded. Verdict in 21 days.");
    EXPECT_TRUE(card.recording());
    EXPECT_EQ(card.textField()->text(), "Streaks");
}

// The record form by keys on the Google Play view, as a person meets it:
// Tab to "Record a change", Space opens the form and the focused "Cancel"
// stands whole inside its ring; Return in "New text" saves; the card says
// where the change went instead of claiming that there is none.
TEST_F(HistoryScreens, RecordingByKeysOnTheGooglePlayViewSaysWhereTheChangeWent) {
    auto m = model();
    m->switchStore("play");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m->busy(); }, 20000));
    QWidget host;
    auto* column = new QVBoxLayout(&host);
    auto* card = new WhatWorked(*m, *m, *m, &host);
    column->addWidget(card);
    card->setChanges(m->shown().changes());
    host.resize(440, 520);
    host.show();
    QApplication::setActiveWindow(&host);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    const QString note = QStringLiteral(
        "Changes you record here are filed under the App Store listing, where they get their verdict; its "
        "History lists them.");
    EXPECT_EQ(card->elsewhereText(), note);
    if (m->shown().changes().empty()) {
        EXPECT_EQ(card->emptyText(),
                  QStringLiteral("No Google Play listing changes recorded for this app yet."));
    }

    QAbstractButton* record = card->recordButton();
    for (int i = 0; i < 30 && QApplication::focusWidget() != record; ++i)
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &host, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), record);
    QTest::keyClick(record, Qt::Key_Space);
    ASSERT_TRUE(card->recording());
    EXPECT_EQ(record->text(), QStringLiteral("Cancel"));
    QApplication::processEvents();
    ASSERT_TRUE(FocusRing::of(record)->shown());
    // The ring's two lines take 4.5 points inside the edge on every side: the
    // title's box lies clear of them.
    const QFontMetricsF title(Fonts::system(11, QFont::DemiBold));
    EXPECT_GE(record->width(), title.horizontalAdvance(QStringLiteral("Cancel")) + 2 * 4.5);
    EXPECT_GE(record->height(), title.height() + 2 * 4.5);
    for (double scale : {1.0, 1.5}) {
        for (bool dark : {false, true}) {
            Vedor::setAppearanceOverride(dark);
            QApplication::processEvents();
            QImage image(card->size() * scale, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(scale);
            image.fill(Vedor::abyss.now());
            card->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
            image.save(QStringLiteral("%1/history-record-cancel-focused-%2@%3.png")
                           .arg(QString::fromUtf8(TESSARINE_TEST_OUTPUT), dark ? "dark" : "light")
                           .arg(scale),
                       "PNG");
        }
    }
    Vedor::setAppearanceOverride(std::nullopt);

    const auto before = count("SELECT COUNT(*) FROM changelog");
    QWidget* typing = card->textField()->findChild<QLineEdit*>();
    ASSERT_NE(typing, nullptr);
    for (int i = 0; i < 10 && QApplication::focusWidget() != typing; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), typing);
    QTest::keyClicks(typing, QStringLiteral("Focus timer for study"));
    QTest::keyClick(typing, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !card->saving() && !m->busy(); }, 20000));
    EXPECT_EQ(count("SELECT COUNT(*) FROM changelog"), before + 1);
    auto row = dbOf(*core).one("SELECT store, new FROM changelog ORDER BY id DESC LIMIT 1", {});
    ASSERT_TRUE(row);
    EXPECT_EQ(row->str("store"), "ios");
    EXPECT_EQ(row->str("new"), "Focus timer for study");
    EXPECT_FALSE(card->recording());
    EXPECT_EQ(m->toast(), "Recorded under the App Store listing. Verdict in 21 days.");
    // Still on the Google Play view: the card says where the change is.
    EXPECT_EQ(card->elsewhereText(), note);
    EXPECT_NE(card->emptyText(), QStringLiteral("No listing changes recorded for this app yet."));

    // The App Store view lists it, and says nothing of elsewhere.
    m->switchStore("ios");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m->busy(); }, 20000));
    card->setChanges(m->shown().changes());
    QApplication::processEvents();
    EXPECT_EQ(card->elsewhereText(), QString());
    ASSERT_FALSE(card->changeTexts().isEmpty());
    EXPECT_TRUE(card->changeTexts().front().contains(QStringLiteral("Keywords")))
        << card->changeTexts().front().toStdString();
}

TEST_F(HistoryScreens, CompetitorsListPanelKeysAndPicture) {
    auto m = model();
    ASSERT_FALSE(m->shown().losing().empty());
    CompetitorsView view(m->shown(), m->checks(), *m, *m, *m, *m);
    show(view, {1280, 800});
    ASSERT_TRUE(view.showsList());
    EXPECT_EQ(view.rowCount(), int(std::min<std::size_t>(m->shown().losing().size(), 40)));
    EXPECT_EQ(view.current(), m->shown().losing().front().app.id);
    // The first competitor's phrases came from a worker, as the facade says.
    EXPECT_EQ(view.gaps(),
              core->reports().gaps(m->shown().losing().front().app.id, keys.at("main"), m->store()));
    shoot(view, "competitors");
    if (m->shown().losing().size() > 1) {
        EXPECT_TRUE(view.step(1));
        EXPECT_EQ(view.focus(), m->shown().losing()[1].app.id);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !view.loading(); }, 20000));
        EXPECT_EQ(view.gaps(),
                  core->reports().gaps(m->shown().losing()[1].app.id, keys.at("main"), m->store()));
        EXPECT_TRUE(view.step(-1));
        EXPECT_TRUE(view.step(-1));  // the first row keeps the selection
        EXPECT_EQ(view.focus(), m->shown().losing().front().app.id);
    }
    view.choose("no such app");
    EXPECT_FALSE(view.step(1));
    EXPECT_TRUE(view.gaps().empty());
}

// The columns of the change rows and the phrase gaps under each of two font
// families: a change's day column holds any day of the year whole, the
// record form's locale field shows every locale code from its first letter,
// the gaps' rank columns hold "#N" and "Not ranked" whole and line up, and
// nothing of the card or the list is cut. A window whose font changes while
// it shows measures them again, to the widths it has when opened under the
// new face.
TEST_F(HistoryScreens, ChangeAndGapColumnsHoldTheirTextWholeUnderEachFamily) {
    auto m = model();
    ASSERT_FALSE(m->shown().losing().empty());
    QStringList days;
    for (const auto& change : WhatWorkedLogic::recent(m->shown().changes()))
        days << RankChart::shortDay(change.date);
    ASSERT_FALSE(days.isEmpty()) << "the demo has changes to list";
    // The columns' widths as shown: the days', the ranks' and the locale field's.
    using Widths = std::map<std::string, int>;
    auto columns = [&](WhatWorked& card, CompetitorsView& view) {
        Widths found;
        for (auto* label : onscreen::childrenOf<ThemedLabel>(card))
            if (days.contains(label->text())) found["day " + label->text().toStdString()] = label->width();
        for (auto* label : onscreen::childrenOf<ThemedLabel>(view))
            if (label->text().startsWith(QLatin1Char('#')) || label->text() == QStringLiteral("Not ranked"))
                found["rank " + label->text().toStdString() + " " + std::to_string(label->font().weight())] =
                    label->width();
        found["locale field"] = card.localeField()->width();
        return found;
    };
    auto check = [&](WhatWorked& card, CompetitorsView& view) {
        QStringList cut = onscreen::cutTexts(card);
        EXPECT_TRUE(cut.isEmpty()) << cut.join(QStringLiteral(" | ")).toStdString();
        (void)QTest::qWaitFor([&] { return (cut = onscreen::cutTexts(view)).isEmpty(); }, 2000);
        EXPECT_TRUE(cut.isEmpty()) << cut.join(QStringLiteral(" | ")).toStdString();
        std::size_t dayLabels = 0;
        for (auto* label : onscreen::childrenOf<ThemedLabel>(card)) {
            if (!days.contains(label->text())) continue;
            ++dayLabels;
            const QFontMetrics metrics(label->font());
            for (int month = 1; month <= 12; ++month) {
                const QString day = QLocale().toString(QDate(2024, month, 28), QStringLiteral("d MMM"));
                EXPECT_GE(label->width(), metrics.horizontalAdvance(day)) << day.toStdString();
            }
        }
        EXPECT_EQ(dayLabels, std::size_t(days.size()));
        auto* editor = qobject_cast<QLineEdit*>(card.localeField()->focusProxy());
        ASSERT_NE(editor, nullptr);
        const QString kept = editor->text();
        for (const auto& code : stillbrook::Locales::all()) {
            editor->setText(QString::fromStdString(code));
            editor->end(false);
            // Scrolled, the field would show a later letter at its left.
            EXPECT_EQ(editor->cursorPositionAt(QPoint(3, editor->height() / 2)), 0) << code;
        }
        editor->setText(kept);
        // The "you" column lines up, ranked or not.
        std::set<int> ours;
        std::size_t ranks = 0;
        for (auto* label : onscreen::childrenOf<ThemedLabel>(view)) {
            if (label->text() == QStringLiteral("Not ranked") ||
                (label->text().startsWith(QLatin1Char('#')) && label->font().weight() != QFont::Bold))
                ours.insert(label->width());
            if (label->text().startsWith(QLatin1Char('#'))) ++ranks;
        }
        EXPECT_GT(ranks, 0u) << "the gaps show ranks";
        EXPECT_LE(ours.size(), 1u);
    };
    // Both parts shown under the application's font now; `change` runs
    // once they show, and the columns are read after it.
    auto shownUnder = [&](const std::function<void()>& change) {
        WhatWorked card(*m, *m, *m);
        card.setChanges(m->shown().changes());
        card.setRecording(true);
        card.resize(900, 640);
        card.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&card));
        CompetitorsView view(m->shown(), m->checks(), *m, *m, *m, *m);
        show(view, {1280, 800});
        EXPECT_TRUE(QTest::qWaitFor([&] { return !view.loading() && !view.gaps().empty(); }, 20000));
        change();
        QApplication::processEvents();
        QTest::qWait(50);
        check(card, view);
        return columns(card, view);
    };
    std::vector<Widths> opened;
    onscreen::underEachFamily([&](const QString&) { opened.push_back(shownUnder([] {})); });
    // Between the first two families, of different metrics.
    const std::vector<QString> families = onscreen::fitFamilies();
    ASSERT_GE(families.size(), 2u);
    ASSERT_EQ(opened.size(), families.size());
    const QFont keep = QApplication::font();
    for (std::size_t to = 0; to < 2; ++to) {
        SCOPED_TRACE(families[1 - to].toStdString() + " then " + families[to].toStdString());
        auto use = [&](const QString& family) {
            QFont font = keep;
            font.setFamilies({family});
            QApplication::setFont(font);
        };
        use(families[1 - to]);
        const Widths changed = shownUnder([&] { use(families[to]); });
        EXPECT_EQ(changed, opened[to]);
    }
    QApplication::setFont(keep);
}

TEST_F(HistoryScreens, ExportSheetOverTheWindowShowsEveryTextWhole) {
    // As the window shows it: in the modal scrim over a window of the usual
    // size and of the smallest one, in both looks.
    auto m = model();
    for (QSize window : {QSize(1440, 900), QSize(1100, 700)}) {
        for (bool dark : {false, true}) {
            SCOPED_TRACE(std::to_string(window.width()) + (dark ? " dark" : " light"));
            Vedor::setAppearanceOverride(dark);
            QWidget host;
            host.resize(window);
            auto* sheet = new ExportSheet(m->shown(), m->sheets(), *m, *m, *m, *m->currentApp());
            auto* scrim = new ModalScrim([] {}, sheet, &host);
            scrim->resize(window);
            host.show();
            QApplication::processEvents();
            // The day choice has its title above it.
            SectionLabel* since = nullptr;
            for (auto* label : onscreen::childrenOf<SectionLabel>(*sheet))
                if (label->shownText() == QStringLiteral("WINS AND LOSSES SINCE")) since = label;
            ASSERT_NE(since, nullptr);
            EXPECT_TRUE(since->isVisible());
            EXPECT_GE(since->height(), since->sizeHint().height());
            EXPECT_GE(since->width(), since->sizeHint().width());
            // Each wrapped text is as high as its lines at its width.
            int wrapped = 0;
            for (auto* label : onscreen::childrenOf<ThemedLabel>(*sheet)) {
                if (!label->isVisible() || !label->wordWrap()) continue;
                ++wrapped;
                EXPECT_GE(label->height(), label->heightForWidth(label->width()))
                    << label->text().toStdString();
            }
            EXPECT_GE(wrapped, 3);
            shoot(host, "export-over-window-" + std::to_string(window.width()) + (dark ? "-dark" : "-light"));
        }
    }
    Vedor::setAppearanceOverride(std::nullopt);
}

// Every kind of report the sheet saves is made to be shared: readable as the
// user's other files are, whatever the umask.
TEST_F(HistoryScreens, EveryExportedReportTakesTheUmasksMode) {
    auto m = model();
    const auto keepAsk = ExportSheet::askFile;
    const auto keepReveal = ExportSheet::reveal;
    std::optional<QString> answer;
    ExportSheet::askFile = [&](QWidget*, const QString&) { return answer; };
    ExportSheet::reveal = [](const std::string&) {};
    ExportSheet sheet(m->shown(), m->sheets(), *m, *m, *m, *m->currentApp());
    sheet.show();
    bool ended = false;
    QObject::connect(&sheet, &ExportSheet::finished, [&] { ended = true; });
    for (auto kind : {ExportLogic::Kind::csv, ExportLogic::Kind::html, ExportLogic::Kind::pdf}) {
        for (mode_t mask : testsupport::commonUmasks) {
            const std::string name = "report-" + std::to_string(mask) + "." + ExportLogic::toRaw(kind);
            SCOPED_TRACE(name);
            testsupport::ScopedUmask scoped(mask);
            m->sheets().setExportOpen(true);
            ended = false;
            answer = QString::fromStdString((dir / name).string());
            QTest::mouseClick(sheet.button(kind), Qt::LeftButton);
            ASSERT_TRUE(QTest::qWaitFor([&] { return ended; }, 60000));
            EXPECT_EQ(m->toast(), "Saved " + name);
            EXPECT_EQ(testsupport::permissionsOf(dir / name), 0666 & ~mask);
        }
    }
    ExportSheet::askFile = keepAsk;
    ExportSheet::reveal = keepReveal;
}

TEST_F(HistoryScreens, ExportSavesTheProposedFileAndReportsFailures) {
    auto m = model();
    m->sheets().setExportOpen(true);
    const auto keepAsk = ExportSheet::askFile;
    const auto keepReveal = ExportSheet::reveal;
    std::vector<std::string> revealed;
    QString proposed;
    std::optional<QString> answer = QString::fromStdString((dir / "report.csv").string());
    ExportSheet::askFile = [&](QWidget*, const QString& name) {
        proposed = name;
        return answer;
    };
    ExportSheet::reveal = [&](const std::string& path) { revealed.push_back(path); };
    ExportSheet sheet(m->shown(), m->sheets(), *m, *m, *m, *m->currentApp());
    sheet.show();
    EXPECT_EQ(sheet.days(), 30);
    EXPECT_EQ(sheet.since(), "2026-09-26");
    EXPECT_EQ(sheet.sinceText(), "26 September 2026");
    EXPECT_EQ(sheet.dayChoice()->selection(), "30");
    shoot(sheet, "export");

    bool ended = false;
    QObject::connect(&sheet, &ExportSheet::finished, [&] { ended = true; });
    sheet.save(ExportLogic::Kind::csv);
    EXPECT_EQ(proposed, "Vaverezed keywords 2026-10-26.csv");
    EXPECT_EQ(sheet.working(), "csv");
    EXPECT_EQ(sheet.button(ExportLogic::Kind::csv)->title(), "Saving…");
    // Only the button that saves can be reached meanwhile: it keeps the
    // keys, and a second press starts nothing.
    auto enabled = [&] {
        return std::vector<bool>{sheet.button(ExportLogic::Kind::csv)->isEnabled(),
                                 sheet.button(ExportLogic::Kind::pdf)->isEnabled(),
                                 sheet.button(ExportLogic::Kind::html)->isEnabled(),
                                 sheet.dayChoice()->isEnabled()};
    };
    EXPECT_EQ(enabled(), (std::vector<bool>{true, false, false, false}));
    proposed.clear();
    sheet.button(ExportLogic::Kind::csv)->click();
    EXPECT_TRUE(proposed.isEmpty()) << "a second save was asked for";
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended; }, 20000));
    EXPECT_TRUE(std::filesystem::file_size(dir / "report.csv") > 0);
    EXPECT_FALSE(m->sheets().exportOpen());
    EXPECT_EQ(m->toast(), "Saved report.csv");
    EXPECT_EQ(revealed, std::vector<std::string>{(dir / "report.csv").string()});
    EXPECT_FALSE(sheet.working());
    EXPECT_EQ(enabled(), (std::vector<bool>{true, true, true, true}));

    // A folder that is not there: the sheet stays open and says why.
    m->sheets().setExportOpen(true);
    ended = false;
    answer = QString::fromStdString((dir / "missing" / "report.html").string());
    sheet.save(ExportLogic::Kind::html);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended; }, 20000));
    EXPECT_TRUE(m->sheets().exportOpen());
    ASSERT_TRUE(m->toast());
    EXPECT_EQ(m->toast()->rfind("Could not save: ", 0), 0u) << *m->toast();
    EXPECT_EQ(revealed.size(), 1u);

    // Cancelled: nothing happens. First reading: the oldest reading's day.
    answer.reset();
    ended = false;
    sheet.save(ExportLogic::Kind::csv);
    EXPECT_FALSE(sheet.working());
    sheet.setDays(0);
    EXPECT_EQ(sheet.since(), m->shown().history().front().day);
    ExportSheet::askFile = keepAsk;
    ExportSheet::reveal = keepReveal;
}

// A reload whose change-log read fails keeps the What worked card as it was
// and says why in the toast, instead of showing an empty card; the other
// parts of the same read still arrive. Once the log reads again, the card
// follows it.
TEST_F(HistoryScreens, AFailedReadKeepsWhatWasShownAndIsSaid) {
    auto m = model(false);
    HistoryView view(m->shown(), m->checks(), m->historyModel(), *m, *m, *m);
    show(view, {1280, 800});
    const QStringList before = view.whatWorked()->tacticTexts();
    ASSERT_GE(before.size(), 4);
    const int rows = view.funnelCard()->sourceRows();
    fixture([&] {
        dbOf(*allowed(core)).run("ALTER TABLE changelog RENAME TO changelog_away", {});
        return true;
    });
    Q_EMIT m->shown().dataChanged();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m->toast().has_value(); }, 20000));
    EXPECT_EQ(m->toast()->rfind("The change log not read: ", 0), 0u) << *m->toast();
    EXPECT_EQ(view.whatWorked()->tacticTexts(), before);
    EXPECT_EQ(view.funnelCard()->sourceRows(), rows);
    fixture([&] {
        dbOf(*allowed(core)).run("ALTER TABLE changelog_away RENAME TO changelog", {});
        return true;
    });
    Q_EMIT m->shown().dataChanged();
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.whatWorked()->tacticTexts() == before; }, 20000));
}
