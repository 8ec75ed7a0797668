// The Optimize tab on a real database: writing, editing, measuring and
// choosing options; the language rows; the review, the publish sheet and its
// outcomes; the probe card; the export; and the pictures in both looks.
#include <QApplication>
#include <QScrollArea>
#include <QTest>
#include <algorithm>
#include <fstream>

#include "BrainstormRoad.h"
#include "FacadeStorage.h"
#include "FileModes.h"
#include "FixtureWork.h"
#include "OnScreen.h"
#include "quillmere/model/AppModel.h"
#include "quillmere/model/ChecksModel.h"
#include "quillmere/model/OptimizeModel.h"
#include "quillmere/model/SheetsModel.h"
#include "quillmere/optimize/CoverageCard.h"
#include "quillmere/optimize/LocaleRow.h"
#include "quillmere/optimize/OptimizeActions.h"
#include "quillmere/optimize/OptimizeView.h"
#include "quillmere/optimize/OptionCard.h"
#include "quillmere/optimize/ProbeCard.h"
#include "quillmere/optimize/PublishConfirmSheet.h"
#include "quillmere/optimize/ResearcherPanel.h"
#include "quillmere/parts/EmptyHint.h"
#include "quillmere/theme/Fields.h"
#include "quillmere/theme/Panels.h"
#include "quillmere/theme/ShadowLayer.h"
#include "quillmere/window/MainWindow.h"
#include "quillmere/window/MainWindowActions.h"
#include "quillmere/window/ModalScrim.h"
#include "stillbrook/audit/Audit.h"
#include "stillbrook/facade/audits/AuditRecords.h"
#include "stillbrook/facade/audits/AuditWork.h"
#include "stillbrook/markets/ProbeReading.h"
#include "stillbrook/model/Listing.h"

using namespace quillmere;
using namespace stillbrook;

namespace {

// Runs the Optimize view on a real model and database. Tests write audits straight into storage,
// call reload so the model takes them in, and then act on the view or on OptimizeActions. Results
// arrive later, from workers, so they are awaited and then read back from storage, from the
// widgets or from the toast.
class OptimizeScreen : public brainstormroad::BrainstormRoad {
protected:
    // The base sets up first because addApp and model need its storage. The app tracks two
    // markets, and the colon in its name matters to the export test, which expects the part before
    // it. The tab is switched before a view exists, so each view opens on this screen.
    void SetUp() override {
        BrainstormRoad::SetUp();
        app = addApp({"us", "de"}, AppKind::mine, "Foo: Bar Tools");
        m = model(app);
        EXPECT_TRUE(settle(*m));
        m->setTab(MainTab::optimize);
    }
    // The view holds references into the model, so it goes first, then the model, and the base's
    // storage last. Another order would leave live objects pointing at destroyed ones.
    void TearDown() override {
        view.reset();
        m.reset();
        BrainstormRoad::TearDown();
    }
    // Fills the three fields that the cards and rows edit and leaves the two optional ones as
    // nullopt, so whole listings can be compared with ==.
    static ListingFields fields(std::string name, std::string subtitle, std::string keywords) {
        return ListingFields{std::move(name), std::move(subtitle), std::move(keywords), std::nullopt,
                             std::nullopt};
    }
    // Two options over two measured phrases; the first one chosen when asked.
    void seedOptions(bool chosen = false) {
        // This goes to storage directly and not through the model, which is why a reload follows.
        // The measured demands are 40 for "photo editor" and 30 for "retouch"; the totals that the
        // card tests expect are worked out from these two numbers.
        rowsOf(*allowed(core)).audits.updateAudit(app, [&](Audit& a) {
            a.measures["photo editor"] =
                PhraseMeasure{"photo editor", "us", 4, 40, "autocomplete", 55, "2026-12-01"};
            a.measures["retouch"] = PhraseMeasure{"retouch", "us", 9, 30, "autocomplete", 30, "2026-12-01"};
            // The first option holds both measured phrases, one in the name and one in the
            // subtitle. The second holds neither, so its total starts at 0.
            a.options = {AuditOption{"o1",
                                     "Editor first",
                                     "Own the head phrase",
                                     {},
                                     fields("Photo Editor", "Retouch", "filters"),
                                     "ai",
                                     {},
                                     {}},
                         AuditOption{"o2", "Quiet", "", {}, fields("Lumen", "", ""), "manual", {}, {}}};
            a.stage = Audit::Stage::options;
            // A choice consists of three values that belong together: a copy of the option's
            // fields, the option's id and the stage.
            if (chosen) {
                a.chosen = a.options[0].fields;
                a.chosenOptionId = "o1";
                a.stage = Audit::Stage::chosen;
            }
        });
        reload();
    }
    // Waits until the model has finished loading. Without the wait a test could compare the
    // widgets with the state from before its own write.
    void reload() {
        m->reloadCurrent();
        EXPECT_TRUE(settle(*m));
    }
    // The model is passed three more times after its parts because it fills three separate roles
    // of the view's constructor. Waiting for exposure matters to the tests that click or take
    // pictures, as they need a window that is laid out and really on screen.
    OptimizeView& show() {
        view = std::make_unique<OptimizeView>(m->shown(), m->checks(), m->settingsModel(), m->optimizeModel(),
                                              *m, *m, *m);
        view->resize(1180, 900);
        view->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        return *view;
    }
    // Every write to the audit fails from now on.
    void breakAudits() {
        // RAISE(ABORT) makes SQLite reject the statement with the given message, which the tests
        // then look for in the toast. Reads keep working. Updates and inserts both get a trigger
        // because a save may use either. Call this after seeding, which needs those writes itself.
        dbOf(*allowed(core))
            .run(
                "CREATE TRIGGER no_audit_update BEFORE UPDATE ON audits BEGIN SELECT RAISE(ABORT, 'disk is "
                "full'); END");
        dbOf(*allowed(core))
            .run(
                "CREATE TRIGGER no_audit_insert BEFORE INSERT ON audits BEGIN SELECT RAISE(ABORT, 'disk is "
                "full'); END");
    }
    // No toast and an empty toast look the same here, so a test can clear the old message with
    // flash("") and then wait for a new one.
    std::string toast() { return m->toast().value_or(""); }
    // The publish line once the worker's read of the accounts is back.
    QString settledLinkStatus(OptimizeView& v) {
        // The status line first says that the accounts are being read. The wait ends when that
        // opening is gone, whatever text replaces it, so success and failure can both be checked
        // by the caller.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return !v.linkStatus().startsWith("Reading the App Store Connect accounts"); }, 10000));
        return v.linkStatus();
    }
    // Waits for the exact text, since the toast is set only when the work behind an action has
    // come back. The result is false after ten seconds.
    bool toastIs(const std::string& text) {
        return QTest::qWaitFor([&] { return m->toast() == text; }, 10000);
    }

    // A person's click: the press goes to whatever lies at the control's
    // centre in the view, after scrolling the control into sight.
    void clickOn(QWidget* control) {
        // A failed ASSERT leaves this helper but not the test that called it, so the caller's next
        // expectation still runs. The null check also catches a pillIn that found nothing.
        ASSERT_NE(control, nullptr);
        if (auto* scroll = view->findChild<QScrollArea*>()) scroll->ensureWidgetVisible(control, 10, 10);
        // Scrolling moves the control, and pending events must be handled before its position is
        // mapped; otherwise the click could land where it stood before.
        QApplication::processEvents();
        const QPoint at = control->mapTo(view.get(), control->rect().center());
        // childAt returns the deepest widget at the point. That may be a child of the control,
        // which still counts as a hit, but a foreign widget lying on top does not.
        QWidget* target = view->childAt(at);
        ASSERT_NE(target, nullptr);
        EXPECT_TRUE(target == control || control->isAncestorOf(target)) << "covered at the control's centre";
        // The event goes to the widget found, so the point is converted from the view's
        // coordinates into that widget's own.
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(view.get(), at));
    }
    // Hidden pills are skipped because the pages of the screen may hold several with the same
    // title. The result is null when no visible one matches.
    static Pill* pillIn(QWidget* root, const QString& title) {
        for (auto* pill : root->findChildren<Pill*>())
            if (pill->title() == title && pill->isVisible()) return pill;
        return nullptr;
    }
    // An absent row gives an empty list rather than a crash, so the function can be polled while
    // step 2 is still being built.
    QStringList mainRowText() {
        LocaleRow* row = view->mainRow();
        if (!row) return {};
        return {row->field(0)->text(), row->field(1)->text(), row->field(2)->text()};
    }

    // The view is declared after the model, so the default reverse order of destruction also
    // removes the view first.
    std::int64_t app = 0;
    std::unique_ptr<AppModel> m;
    std::unique_ptr<OptimizeView> view;
};

// Follows one request through all its stages: the empty screen, the steering text, the queued job,
// the prompt the AI tool receives and finally the card made from its answer.
TEST_F(OptimizeScreen, WritingOptionsRunsTheAuditJobAndShowsCards) {
    auto& v = show();
    ASSERT_NE(v.hint(), nullptr);
    EXPECT_EQ(v.hint()->title(), "No listing options yet");
    EXPECT_EQ(v.writePill()->title(), "Write 3 options");
    EXPECT_FALSE(v.morePill()->isVisible());
    shoot(v, "optimize-empty");
    // The reply is prepared before the click because the job may call the tool as soon as it
    // starts. It holds one option, so one card is expected later even though the pill offers
    // three.
    answer({{"options", nlohmann::json::array({{{"title", "Editor first"},
                                                {"why", "Own it"},
                                                {"name", "Photo Editor"},
                                                {"subtitle", "Crop"},
                                                {"keywords", "filters,retouch"}}})}});
    v.requestField()->setText("lean on editing");
    // Setting the text from code is not the same as typing, so the signal that typing would cause
    // is emitted by hand.
    Q_EMIT v.requestField()->textEdited("lean on editing");
    v.writePill()->click();
    // The click returns before the job is stored. Waiting for a non-empty list makes the front()
    // that follows valid.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !rowsOf(*allowed(core)).jobs.jobs(app, false, 10).empty(); }, 10000));
    auto job = rowsOf(*allowed(core)).jobs.jobs(app, false, 10).front();
    EXPECT_EQ(job.kind, "audit");
    job = waitJob(job.id);
    EXPECT_EQ(job.message, "Listing options ready");
    EXPECT_EQ(job.status, "done");
    // The steering text went to the AI as typed, in the prompt of its last
    // writing call (the start's tool detection may also have run the tool,
    // for its version only).
    std::ifstream calls(state.path() / "claude.calls");
    // The log holds one JSON object per line. Calls without "-p" carry no prompt and are skipped,
    // and each match overwrites the one before, so the last writing call remains.
    std::string line, prompt;
    while (std::getline(calls, line)) {
        if (line.empty()) continue;
        const auto call = nlohmann::json::parse(line);
        const auto& args = call["args"];
        if (std::find(args.begin(), args.end(), "-p") != args.end())
            prompt = call["stdin"].get<std::string>();
    }
    EXPECT_NE(prompt.find("lean on editing"), std::string::npos);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // The model learns of the finished job by polling, so the condition polls on each try;
            // merely waiting might never bring the card.
            m->checks().poll();
            return v.optionCards().size() == 1;
        },
        10000));
    // Once options exist, the same pill offers to replace them, and the pill for more options
    // appears beside it.
    EXPECT_EQ(v.writePill()->title(), "Rewrite options");
    EXPECT_TRUE(v.morePill()->isVisibleTo(&v));
}

// A phrase that stands in the name counts in full and one in the subtitle counts eight tenths: 40
// + 30 × 0.8 = 64. The total follows the text on screen, and unsaved typing must survive a reload
// caused by something else.
TEST_F(OptimizeScreen, CardsKeepEditsAcrossReloadsAndFollowTheTextOnScreen) {
    seedOptions();
    auto& v = show();
    ASSERT_EQ(v.optionCards().size(), 2u);
    OptionCard* first = v.optionCards().at("o1");
    OptionCard* second = v.optionCards().at("o2");
    // Photo editor (name + subtitle? no: name) 40, retouch in the subtitle 24.
    EXPECT_EQ(first->total(), 64);
    EXPECT_EQ(first->reachCaption(), "64 across 2 measured phrases");
    // Neither "photo editor" nor "retouch" occurs in this option, whose only text is "Lumen".
    EXPECT_EQ(second->total(), 0);
    EXPECT_EQ(second->scale(), 64);  // the strongest stored option fills its track
    // The edit is never saved. Moving "retouch" into the name raises its share from 24 to the full
    // 30, and "photo editor" still counts nothing.
    second->field(0)->setText("Retouch");
    Q_EMIT second->field(0)->textEdited("Retouch");
    EXPECT_EQ(second->total(), 40 * 0 + 30);  // retouch in the name
    EXPECT_EQ(second->reachCaption(), "30 across 1 measured phrase");
    // A reload of the audit (another card saved) keeps this card and its text.
    rowsOf(*allowed(core)).audits.updateAudit(app, [](Audit& a) { a.options[0].title = "Editor first!"; });
    // The stored second option still says "Lumen" at this point, so a card rebuilt from storage
    // would lose the typed name.
    reload();
    // Comparing pointers proves that the card was kept and not replaced by a new one with the same
    // text.
    EXPECT_EQ(v.optionCards().at("o2"), second);
    EXPECT_EQ(second->field(0)->text(), "Retouch");
    // The kept card is not frozen: the other card still takes the new title from storage, through
    // the pointer fetched before the reload.
    EXPECT_EQ(first->option().title, "Editor first!");
    shoot(v, "optimize-options");
}

TEST_F(OptimizeScreen, BeforeMeasuringTheCardsWeighThePhrasesTheChecksRead) {
    // Two phrases checked in the app's first market, one in the second only,
    // and nothing measured yet.
    auto checked = [&](const std::string& phrase, const std::string& market, int demand) {
        // The check is tied to its phrase by the id that addKeyword returns, so the keyword has to
        // be stored first.
        CheckRecord c;
        c.keywordId = rowsOf(*allowed(core)).keywords.addKeyword(app, phrase);
        c.storefront = market;
        c.day = "2026-12-01";
        c.term = phrase;
        c.rank = 5;
        c.demand = demand;
        c.demandSource = DemandSource::autocomplete;
        rowsOf(*allowed(core)).readings.saveCheck(c, "test");
    };
    checked("photo editor", "us", 40);
    checked("retouch", "us", 30);
    checked("bildbearbeitung", "de", 50);
    // The option's keyword field contains the German phrase on purpose. If the second market were
    // weighed too, its demand of 50 would show up in the total.
    rowsOf(*allowed(core)).audits.updateAudit(app, [&](Audit& a) {
        a.options = {AuditOption{"o1",
                                 "Editor first",
                                 "",
                                 {},
                                 fields("Photo Editor", "Retouch", "bildbearbeitung"),
                                 "ai",
                                 {},
                                 {}}};
        a.stage = Audit::Stage::options;
    });
    reload();
    // States the precondition: with no measures stored, whatever the card counts can only come
    // from the checks.
    ASSERT_TRUE(m->shown().audit().measures.empty());
    auto& v = show();
    OptionCard* card = v.optionCards().at("o1");
    // Photo editor through the name 40, retouch through the subtitle 24; the
    // other market's phrase is not weighed.
    EXPECT_EQ(card->reachCaption(), "64 across 2 measured phrases");
    EXPECT_EQ(card->phraseLine(), "photo editor \u00B7 retouch");

    // A measured phrase counts as measured, over the check's reading.
    rowsOf(*allowed(core)).audits.updateAudit(app, [&](Audit& a) {
        // This value contradicts the stored check, 10 against 30, so the next total reveals which
        // of the two is used.
        a.measures["retouch"] = PhraseMeasure{"retouch", "us", 9, 10, "autocomplete", 30, "2026-12-02"};
    });
    reload();
    // The name still gives 40 from the check, and the subtitle now gives 10 × 0.8 = 8. With the
    // check's demand the total would have stayed at 64.
    EXPECT_EQ(card->reachCaption(), "48 across 2 measured phrases");
}

TEST_F(OptimizeScreen, GateLinesDropTheEmptyLocale) {
    seedOptions();
    auto& v = show();
    OptionCard* card = v.optionCards().at("o2");
    // Forty characters exceed the 30 allowed for a name, which forces at least one gate line to
    // appear.
    card->field(0)->setText(QString(40, QLatin1Char('x')));
    Q_EMIT card->field(0)->textEdited(card->field(0)->text());
    // Without this assertion the loop below would pass on an empty list and prove nothing.
    ASSERT_FALSE(card->gateLines().isEmpty());
    for (const QString& line : card->gateLines())
        EXPECT_FALSE(line.startsWith(QLatin1Char(':'))) << line.toStdString();
}

// Both phrases are stored as keywords first because measuring takes them from there; they account
// for the job's total of 2.
TEST_F(OptimizeScreen, SaveMeasureAndChooseStoreTheCardsText) {
    rowsOf(*allowed(core)).keywords.addKeyword(app, "photo editor", "all", "idea");
    rowsOf(*allowed(core)).keywords.addKeyword(app, "retouch", "all", "idea");
    seedOptions();
    auto& v = show();
    OptionCard* card = v.optionCards().at("o1");
    card->measure();
    // The job is stored asynchronously, so the list is awaited before its first entry is read.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !rowsOf(*allowed(core)).jobs.jobs(app, false, 10).empty(); }, 10000));
    auto job = rowsOf(*allowed(core)).jobs.jobs(app, false, 10).front();
    // The job starts as "Measuring 2 phrases"; its progress rewrites the message.
    EXPECT_EQ(job.kind, "audit");
    EXPECT_EQ(job.total, 2);
    EXPECT_EQ(waitJob(job.id).message, "Measured 2 phrases");
    jobsEnd();
    // No textEdited follows, so the stored result shows that choosing takes what the field holds
    // at that moment.
    card->field(2)->setText("Filters, RETOUCH");
    card->choose();
    // The step moves on once the choice is stored, which makes it the signal that the audit can be
    // read back.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m->optimizeModel().auditStep() == 2; }, 10000));
    EXPECT_EQ(rowsOf(*allowed(core)).audits.audit(app).chosenOptionId, "o1");
    // Keywords are normalised on the way to storage: "Filters, RETOUCH" loses its capitals and the
    // space after the comma.
    EXPECT_EQ(rowsOf(*allowed(core)).audits.audit(app).chosen->keywords, "filters,retouch");
}

// Phrases that cannot be read are said, not measured as none: no job starts
// that would end as "Measured 0 phrases".
TEST_F(OptimizeScreen, MeasureWhosePhrasesCannotBeReadSaysWhyAndStartsNothing) {
    rowsOf(*allowed(core)).keywords.addKeyword(app, "photo editor", "all", "idea");
    seedOptions();
    auto& v = show();
    OptionCard* card = v.optionCards().at("o1");
    // Renaming the table makes the real query fail, and the step can be undone. It happens after
    // the view is up, so that the failure belongs to the click and not to the loading of the
    // screen.
    dbOf(*allowed(core)).run("ALTER TABLE keywords RENAME TO keywords_away");
    clickOn(pillIn(card, QStringLiteral("Measure")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !toast().empty(); }, 10000));
    // The database's error names the table it could not find, and that detail has to reach the
    // toast.
    EXPECT_NE(toast().find("keywords"), std::string::npos) << toast();
    // Pending work is finished first; otherwise a job that started late would slip past the check
    // for an empty list.
    ASSERT_TRUE(settle(*m));
    EXPECT_TRUE(rowsOf(*allowed(core)).jobs.jobs(app, false, 10).empty());
    dbOf(*allowed(core)).run("ALTER TABLE keywords_away RENAME TO keywords");
}

// Three different writes meet the same broken table: choosing, saving and the holdout switch. Each
// has to report the database's message, or at least some message, and leave the stored state as it
// was.
TEST_F(OptimizeScreen, FailedWritesSaySoAndChooseStaysOnStepOne) {
    seedOptions();
    auto& v = show();
    // The options must be seeded before this, because the triggers would reject the seeding as
    // well.
    breakAudits();
    OptionCard* card = v.optionCards().at("o1");
    card->choose();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !toast().empty(); }, 10000));
    EXPECT_NE(toast().find("disk is full"), std::string::npos) << toast();
    // Moving to step 2 would claim a choice that was never stored.
    EXPECT_EQ(m->optimizeModel().auditStep(), 1);
    // Clears the old message so that the next wait cannot be satisfied by the failure already
    // shown.
    m->flash("");
    card->save();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !toast().empty(); }, 10000));
    EXPECT_NE(toast().find("disk is full"), std::string::npos);
    m->flash("");
    OptimizeActions::setHoldout(m->optimizeModel(), *m, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !toast().empty(); }, 10000));
    // Read from storage and not from the switch, since the stored value is what decides whether
    // the change happened.
    EXPECT_FALSE(rowsOf(*allowed(core)).audits.audit(app).holdout);
}

// Each language has one row, found by its locale. The row shows the proposal beside the current
// listing, and it stays the same widget when its own save comes back.
TEST_F(OptimizeScreen, LanguageRowsAreKeptByLocaleAndSaveIntoTheAudit) {
    seedOptions(true);
    // French is inserted before German so that the expected order, German first, shows sorting by
    // locale. The two proposals differ in the note, the current listing and the last flag, which
    // the "Held out" badge reflects.
    rowsOf(*allowed(core)).audits.updateAudit(app, [](Audit& a) {
        a.locales["fr-FR"] = LocaleProposal{"fr-FR",       {"Lumen", "Retouche", "photo"},       {},
                                            "Short words", ListingFields{"", "Sub", "", {}, {}}, true};
        a.locales["de-DE"] = LocaleProposal{
            "de-DE", {"Lumen", "Fotos", "bild"}, {}, "", ListingFields{"Lumen", "Alt", "alt", {}, {}}, {}};
    });
    reload();
    // The step is set before the view is created, so step 2 is what it opens on.
    m->optimizeModel().setAuditStep(2);
    auto& v = show();
    ASSERT_NE(v.mainRow(), nullptr);
    EXPECT_EQ(v.mainRow()->badges(), QStringList{"Main listing"});
    std::vector<std::string> order;
    for (auto& [locale, row] : v.localeRows()) order.push_back(locale);
    EXPECT_EQ(order, (std::vector<std::string>{"de-DE", "fr-FR"}));
    LocaleRow* fr = v.localeRows().at("fr-FR");
    LocaleRow* de = v.localeRows().at("de-DE");
    EXPECT_EQ(fr->badges(), QStringList{"Held out"});
    EXPECT_EQ(fr->now(), "");  // a subtitle alone shows no "Now:" line
    EXPECT_EQ(de->notes(), "");
    EXPECT_EQ(de->now(), "Now: Lumen \u00B7 Alt \u00B7 alt");
    EXPECT_TRUE(de->flagsTip().contains("DE")) << de->flagsTip().toStdString();
    // The pill speaks of redoing because proposals for languages exist already.
    EXPECT_EQ(v.localizePill()->title(), "Redo all");
    // Capitals and a double space are typed so that the stored text and the shown text must differ
    // after the save.
    de->field(2)->setText("Bild,  FOTO");
    de->save();
    ASSERT_TRUE(toastIs("Saved German"));
    // Storage receives the normalised form "bild,foto", while the row goes on showing exactly what
    // was typed.
    EXPECT_EQ(rowsOf(*allowed(core)).audits.audit(app).locales.at("de-DE").fields.keywords, "bild,foto");
    // The row stays and still shows what was typed.
    EXPECT_EQ(v.localeRows().at("de-DE"), de);
    EXPECT_EQ(de->field(2)->text(), "Bild,  FOTO");
    shoot(v, "optimize-localize");
}

// The "Now:" line names what the store listing holds; a field it leaves empty
// takes no place and no dot.
TEST_F(OptimizeScreen, TheNowLineJoinsOnlyTheValuesTheListingHas) {
    seedOptions(true);
    // The cases leave out the name, the subtitle or the keywords in turn, and the last leaves out
    // none. A separator must appear only between two values that are present.
    struct Case {
        std::string locale;
        ListingFields current;
        QString shown;
    } cases[] = {
        {"es-ES", fields("", "", "editor de fotos,filtros"), "Now: editor de fotos,filtros"},
        {"it-IT", fields("Lumen", "", "foto"), "Now: Lumen \u00B7 foto"},
        {"pt-BR", fields("Lumen", "Fotos", ""), "Now: Lumen \u00B7 Fotos"},
        {"nl-NL", fields("", "Sub", "foto"), "Now: Sub \u00B7 foto"},
        {"sv-SE", fields("Lumen", "Sub", "foto"), "Now: Lumen \u00B7 Sub \u00B7 foto"},
    };
    rowsOf(*allowed(core)).audits.updateAudit(app, [&](Audit& a) {
        // The proposed fields are the same in all cases, so the expected lines can only come from
        // the current listing.
        for (const auto& c : cases)
            a.locales[c.locale] =
                LocaleProposal{c.locale, fields("Lumen", "Neu", "x"), {}, "", c.current, {}};
    });
    reload();
    m->optimizeModel().setAuditStep(2);
    auto& v = show();
    for (const auto& c : cases) {
        // Asserted first because at() throws on a missing locale, and the streamed locale says
        // which row was absent.
        ASSERT_TRUE(v.localeRows().count(c.locale)) << c.locale;
        EXPECT_EQ(v.localeRows().at(c.locale)->now(), c.shown) << c.locale;
    }
}

// Three choices are made in different ways: a plain click, a click after an unsaved edit, and a
// direct action while step 2 is already open. After each the main row must show the newest fields,
// never those of the choice before.
TEST_F(OptimizeScreen, EveryChoiceShowsItsFieldsInTheMainRowAndSaveWritesWhatIsShown) {
    seedOptions(true);  // "Editor first" is chosen
    auto& v = show();
    // Choose the other option: step 2 opens on its fields, not the earlier ones.
    clickOn(pillIn(v.optionCards().at("o2"), "Choose"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // The step and the text are tested together, because step 2 may open before the row
            // has received the new fields.
            return v.shownStep() == 2 && mainRowText() == QStringList{"Lumen", "", ""};
        },
        10000))
        << mainRowText().join(" | ").toStdString();
    EXPECT_EQ(rowsOf(*allowed(core)).audits.audit(app).chosenOptionId, "o2");
    // Back to step 1, edit the first option and choose it again.
    clickOn(v.stepButton(0));
    ASSERT_EQ(v.shownStep(), 1);
    OptionCard* first = v.optionCards().at("o1");
    // The card is edited but not saved. Choosing has to carry the edit along, so the row is
    // expected to say "Photo Editor Pro" and not the stored name.
    first->field(0)->setText("Photo Editor Pro");
    clickOn(pillIn(first, "Choose"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return v.shownStep() == 2 &&
                   mainRowText() == QStringList{"Photo Editor Pro", "Retouch", "filters"};
        },
        10000))
        << mainRowText().join(" | ").toStdString();
    // The same option chosen again while step 2 stays (the reload arrives
    // later) still shows the newest choice.
    OptimizeActions::choose(m->optimizeModel(), *m, "o2", fields("Lumen Two", "Sub", "kw"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Step 2 is already open, so the step number gives no signal here and only the text
            // can show that the new choice has arrived.
            return mainRowText() == QStringList{"Lumen Two", "Sub", "kw"};
        },
        10000))
        << mainRowText().join(" | ").toStdString();
    // Save stores what the row shows, under the chosen option's id; the row
    // keeps the typed text after its own save.
    QTest::qWait(50);  // the new row comes on screen
    // The row is fetched after the last choice because that choice may have put a new widget in
    // place of the earlier one. The pointer is also kept for the comparison after the save.
    LocaleRow* row = v.mainRow();
    row->field(2)->setText("KW,  Extra");
    clickOn(pillIn(row, "Save"));
    ASSERT_TRUE(toastIs("Saved English (US)")) << toast();
    reload();
    // Read after the reload, so it is the state in the database that is compared. The id must
    // still be "o2": saving from the main row changes the fields of the choice, not which option
    // was chosen.
    const Audit stored = rowsOf(*allowed(core)).audits.audit(app);
    EXPECT_EQ(stored.chosenOptionId, "o2");
    EXPECT_EQ(stored.chosen, fields("Lumen Two", "Sub", "kw,extra"));
    // The same pointer and the raw text show that the reload caused by the row's own save did not
    // rebuild it or overwrite the typing with "kw,extra".
    EXPECT_EQ(v.mainRow(), row);
    EXPECT_EQ(mainRowText(), (QStringList{"Lumen Two", "Sub", "KW,  Extra"}));
}

// The long explanation and the keyword list make this card taller than the seeded ones, so a
// layout that squeezes its labels would show here.
TEST_F(OptimizeScreen, ChosenCardGlowsPastTheGridAndItsLabelsKeepTheirHeight) {
    rowsOf(*allowed(core)).audits.updateAudit(app, [&](Audit& a) {
        a.options = {
            AuditOption{
                "o1",
                "Streaks first",
                "Puts streak tracker, the phrase you can win soonest, whole in the subtitle and keeps "
                "habit tracker in the name.",
                {},
                fields("Foo: Habit Tracker", "Streak Tracker & Daily Goals",
                       "routine,planner,calendar,checklist,habits,reminder,self,care,morning,build,mood"),
                "ai",
                {},
                {}},
            AuditOption{"o2", "Quiet", "Short.", {}, fields("Lumen", "", ""), "manual", {}, {}}};
        a.chosen = a.options[0].fields;
        a.chosenOptionId = "o1";
        a.stage = Audit::Stage::chosen;
    });
    reload();
    auto& v = show();
    // Gives the layout and the glow time to settle before any geometry is read.
    QTest::qWait(100);
    OptionCard* card = v.optionCards().at("o1");
    // The three-line keyword field has its room: every caption is whole.
    int captions = 0;
    // The dynamic_cast asks for the C++ class itself, so the search does not depend on how that
    // class is registered with Qt's meta-object system.
    for (auto* child : card->findChildren<QWidget*>())
        if (auto* caption = dynamic_cast<SectionLabel*>(child)) {
            ++captions;
            EXPECT_GE(caption->height(), caption->sizeHint().height()) << caption->shownText().toStdString();
        }
    // The count keeps the loop from passing with nothing examined.
    EXPECT_EQ(captions, 4);  // name, subtitle, keyword field, reach
    // The card's height depends on its width because the text wraps, so it is compared with the
    // height needed at the width it actually has.
    EXPECT_GE(card->height(), card->heightForWidth(card->width()));
    // Its glow lies around it in a parent that has room for it.
    const ShadowLayer* glow = nullptr;
    // The glow is a sibling of the card, not its child, hence the search among the parent's direct
    // children. It is recognised by its geometry, which is the card's rectangle widened by the
    // shadow margin on all four sides.
    for (auto* child : card->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (auto* layer = dynamic_cast<ShadowLayer*>(child);
            layer && layer->geometry() == card->geometry().adjusted(-glassShadowMargin, -glassShadowMargin,
                                                                    glassShadowMargin, glassShadowMargin))
            glow = layer;
    ASSERT_NE(glow, nullptr);
    // Qt clips a child to its parent's rectangle. The parent must therefore extend at least 20
    // points beside the card and 16 above and below it, or the glow would be cut off.
    EXPECT_TRUE(glow->parentWidget()->rect().contains(card->geometry().adjusted(-20, -16, 20, 16)));
    shoot(v, "optimize-chosen-card");
}

// The shadows and glows drawn on screen whose widget is not there with them:
// a layer is a stray when no visible sibling stands where it draws around.
std::vector<QRect> strayLayers(QWidget& root) {
    std::vector<QRect> stray;
    for (auto* child : root.findChildren<QWidget*>()) {
        auto* layer = dynamic_cast<ShadowLayer*>(child);
        // Visibility is judged relative to the root, so the function also works when the root
        // itself is not on screen.
        if (!layer || !layer->isVisibleTo(&root)) continue;
        const int m = layer->margin();
        // Shrinking the layer by its margin gives the rectangle it draws around. With a margin of
        // 20, a layer of 140 by 90 at the origin surrounds a widget of 100 by 50 at 20, 20.
        const QRect inner = layer->geometry().adjusted(m, m, -m, -m);
        bool placed = false;
        // children() also returns objects that are not widgets, such as layouts, and the cast
        // filters those out. The layer itself is excluded, as otherwise a margin of 0 would let it
        // match its own rectangle.
        for (QObject* sibling : layer->parentWidget()->children()) {
            auto* widget = qobject_cast<QWidget*>(sibling);
            if (widget && widget != layer && widget->isVisibleTo(&root) && widget->geometry() == inner)
                placed = true;
        }
        // The rectangle is converted to the root's coordinates so that strays from different
        // parents can be compared in one message.
        if (!placed)
            stray.push_back(
                QRect(inner.topLeft() + layer->parentWidget()->mapTo(&root, QPoint()), inner.size()));
    }
    return stray;
}

TEST_F(OptimizeScreen, NoShadowOrGlowStandsWhereItsWidgetIsNot) {
    // A fresh start on step 1 with stored options (the empty-state panel is
    // hidden before the page is ever shown), then step 3 without a plan (the
    // probe card's glowing Read results is hidden there).
    seedOptions();
    auto& v = show();
    QTest::qWait(100);
    // Saves what is really on screen in the light and the dark look. The events are processed
    // after the repaint so that the picture is not taken from the look before.
    auto pictureOnScreen = [&](const char* name) {
        std::filesystem::create_directories(TESSARINE_TEST_OUTPUT);
        for (bool dark : {false, true}) {
            Vedor::setAppearanceOverride(dark);
            v.repaint();
            QApplication::processEvents();
            onscreen::shown(v).save(QString::fromStdString(std::string(TESSARINE_TEST_OUTPUT) + "/" + name +
                                                           (dark ? "-dark.png" : "-light.png")),
                                    "PNG");
        }
        // The override outlasts this view, so it is cleared; later tests would otherwise run in
        // the dark look.
        Vedor::setAppearanceOverride(std::nullopt);
    };
    // Turns the rectangles into "x,y widthxheight" so that a failure says where the stray layer
    // lies.
    auto describe = [](const std::vector<QRect>& rects) {
        std::string text;
        for (const QRect& r : rects)
            text += std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) +
                    "x" + std::to_string(r.height()) + "; ";
        return text;
    };
    EXPECT_TRUE(strayLayers(v).empty()) << "step 1: " << describe(strayLayers(v));
    pictureOnScreen("optimize-step1-top");
    m->optimizeModel().setAuditStep(3);
    QTest::qWait(100);
    // Confirms that the page with the probe card exists; without it the check for strays would say
    // little about step 3.
    ASSERT_NE(v.findChild<ProbeCard*>(), nullptr);
    EXPECT_TRUE(strayLayers(v).empty()) << "step 3: " << describe(strayLayers(v));
    pictureOnScreen("optimize-step3-top");
    // Shown later, a hidden control brings its own glow back with it.
    m->optimizeModel().setAuditStep(1);
    QTest::qWait(100);
    // Going back covers layers that were hidden and shown again, which the first visit to step 1
    // could not.
    EXPECT_TRUE(strayLayers(v).empty()) << "step 1 again: " << describe(strayLayers(v));
}

// The seeded options contain no choice, so step 2 has no main listing to work on and shows a hint
// with an action instead of rows.
TEST_F(OptimizeScreen, StepTwoWithoutChoiceOffersTheWayBack) {
    seedOptions();
    m->optimizeModel().setAuditStep(2);
    auto& v = show();
    ASSERT_NE(v.hint(), nullptr);
    EXPECT_EQ(v.hint()->title(), "Choose a main listing first");
    v.hint()->action()->click();
    // The model and the view are checked separately: the action changes the step in the model, and
    // the view has to follow it.
    EXPECT_EQ(m->optimizeModel().auditStep(), 1);
    EXPECT_EQ(v.shownStep(), 1);
}

TEST_F(OptimizeScreen, ReviewWithoutChoiceGoesBackToStepOne) {
    seedOptions();
    m->optimizeModel().setAuditStep(3);
    auto& v = show();
    EXPECT_EQ(v.shownStep(), 3);
    // The toast is read without waiting, so the refusal has to come at once, before any plan is
    // built.
    OptimizeActions::review(m->shown(), m->optimizeModel(), *m, *m);
    EXPECT_EQ(toast(), "Choose a listing option first");
    EXPECT_EQ(m->optimizeModel().auditStep(), 1);
    // An open plan is what brings up the publish sheet, so its absence means that no sheet would
    // appear.
    EXPECT_FALSE(m->sheets().publishPlan());
}

// Accounts that cannot be read are not shown as no account.
TEST_F(OptimizeScreen, UnreadAccountsAreSaidNotShownAsUnlinked) {
    seedOptions(true);
    m->optimizeModel().setAuditStep(3);
    // The table is renamed before the view is shown because the view reads the accounts on its
    // own, on a worker, once it is up.
    dbOf(*allowed(core)).run("ALTER TABLE asc_accounts RENAME TO asc_accounts_away");
    auto& v = show();
    EXPECT_EQ(v.shownStep(), 3);
    EXPECT_TRUE(settledLinkStatus(v).startsWith(
        "The App Store Connect accounts could not be read, so this shows a preview. "))
        << v.linkStatus().toStdString();
    // The general sentence is followed by the database's own error, which contains the name of the
    // table.
    EXPECT_TRUE(v.linkStatus().contains("asc_accounts")) << v.linkStatus().toStdString();
    dbOf(*allowed(core)).run("ALTER TABLE asc_accounts_away RENAME TO asc_accounts");
}

// Without an account the review still builds a full plan, but one that cannot be sent. The sheet
// shows the same content as a real one with its write pill disabled, and both go() and the Return
// key must leave it without effect.
TEST_F(OptimizeScreen, UnlinkedReviewShowsThePreviewSheet) {
    seedOptions(true);
    m->optimizeModel().setAuditStep(7);  // any other value shows step 3
    auto& v = show();
    EXPECT_EQ(v.shownStep(), 3);
    EXPECT_EQ(settledLinkStatus(v),
              "App Store Connect is not connected, so this shows a preview. Nothing can be sent.");
    EXPECT_EQ(v.logLines(), QStringList{"Nothing published from here yet."});
    shoot(v, "optimize-publish");
    OptimizeActions::review(m->shown(), m->optimizeModel(), *m, *m);
    // The plan is put together asynchronously, and the sheet below needs it, so the test waits
    // until the sheets model holds one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m->sheets().publishPlan().has_value(); }, 10000));
    PublishConfirmSheet sheet(m->sheets(), m->optimizeModel(), *m, *m, *m->sheets().publishPlan());
    sheet.resize(sheet.sizeHint());
    sheet.show();
    // value() returns an empty string when the list is too short, so a missing line fails the
    // comparison without stopping the program.
    EXPECT_EQ(sheet.headerLines().value(0), "Foo: Bar Tools");
    EXPECT_EQ(sheet.headerLines().value(1), "Preview of the next version");
    EXPECT_EQ(sheet.gateTexts().value(0),
              "Preview only. Connect App Store Connect in Settings to create the version; nothing is sent "
              "from this preview.");
    EXPECT_EQ(sheet.writePill()->title(), "Preview only");
    EXPECT_FALSE(sheet.writePill()->isEnabled());
    EXPECT_EQ(sheet.writeTitles().value(0), "English (US) \u00B7 App info");
    sheet.go();  // refused: the plan is blocked
    EXPECT_FALSE(sheet.working());
    shoot(sheet, "publish-preview");
    // Return would normally confirm a sheet. Here the plan must still be there afterwards, which
    // shows that the key neither wrote nor closed anything.
    QTest::keyClick(&sheet, Qt::Key_Return);
    EXPECT_TRUE(m->sheets().publishPlan());
    // Escape closes the sheet by clearing the plan in the sheets model, the same value whose
    // presence opens it.
    QTest::keyClick(&sheet, Qt::Key_Escape);
    EXPECT_FALSE(m->sheets().publishPlan());
}

TEST_F(OptimizeScreen, AgentSwitchStoresTheColumn) {
    seedOptions(true);
    m->optimizeModel().setAuditStep(3);
    auto& v = show();
    EXPECT_FALSE(v.agentSwitch()->isOn());
    // The signal is emitted directly, as though a person had flipped the switch. The emission does
    // not itself move the switch, so seeing it on means that the new value came back through the
    // model.
    Q_EMIT v.agentSwitch()->toggledByUser(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return v.agentSwitch()->isOn(); }, 10000));
    // The stored column is read as well, because a switch that merely looks on would not have
    // changed the permission.
    EXPECT_TRUE(rowsOf(*allowed(core)).apps.app(app)->allowMCPPublish);
}

TEST_F(OptimizeScreen, ExportProposesTheNameAndSaysWhereItFailed) {
    seedOptions();
    auto& v = show();
    std::string proposed;
    std::string target = (dir.path() / "out.md").string();
    // savePanel returns a reference to a replaceable function, which lets the test answer in place
    // of a file dialog. The lambda refers to local variables, so another one has to replace it
    // before the test ends.
    OptimizeView::savePanel() = [&](const std::string& name) -> std::optional<std::string> {
        proposed = name;
        return target;
    };
    v.exportMarkdown();
    EXPECT_EQ(proposed, "Foo listing audit.md");
    EXPECT_EQ(toast(), "Saved out.md");
    std::ifstream written(target);
    std::string first;
    std::getline(written, first);
    // Only the first line is read; the point is that something was written, not what the export
    // contains.
    EXPECT_FALSE(first.empty());
    // Neither folder exists, so the file cannot be opened for writing.
    target = (dir.path() / "missing" / "folder" / "out.md").string();
    v.exportMarkdown();
    // Searching backwards from position 0 matches only at the very start, so this tests the prefix
    // and leaves the rest of the message open.
    EXPECT_EQ(toast().rfind("Could not save: ", 0), 0u) << toast();
    OptimizeView::savePanel() = [](const std::string&) { return std::optional<std::string>(); };
    // Clearing the toast first makes the empty toast afterwards meaningful: a cancelled panel
    // reports neither success nor failure.
    m->flash("");
    v.exportMarkdown();  // cancelled: nothing
    EXPECT_EQ(toast(), "");
}

// The exported listing is made to be shared: readable as the user's other
// files are, whatever the umask. Pressed on the pill where it sits.
TEST_F(OptimizeScreen, TheExportedListingTakesTheUmasksMode) {
    seedOptions();
    auto& v = show();
    std::string target;
    // The lambda reads target at the time of the call, so changing the variable in the loop is
    // enough to redirect each export.
    OptimizeView::savePanel() = [&](const std::string&) -> std::optional<std::string> { return target; };
    for (mode_t mask : testsupport::commonUmasks) {
        SCOPED_TRACE(mask);
        // The mask belongs to the whole process, so it is held for one pass of the loop at a time.
        testsupport::ScopedUmask scoped(mask);
        // Each mask gets its own file because writing to an existing file keeps the mode it was
        // created with.
        target = (dir.path() / ("out-" + std::to_string(mask) + ".md")).string();
        clickOn(pillIn(&v, QStringLiteral("Export Markdown")));
        EXPECT_EQ(toast(), "Saved " + std::filesystem::path(target).filename().string());
        // A new file starts from 0666 and loses the bits in the mask: 022 gives 0644, and 077
        // gives 0600.
        EXPECT_EQ(testsupport::permissionsOf(target), 0666 & ~mask);
    }
    // Replaces the lambda that refers to the local target before that variable goes out of scope.
    OptimizeView::savePanel() = [](const std::string&) { return std::optional<std::string>(); };
}

// The brand words are read on a worker; the cards take them when they are back.
TEST_F(OptimizeScreen, OptionCardsWarnOfARivalsBrandOnceTheBrandWordsAreRead) {
    // The competitor's name is where the brand word comes from, so it has to be in storage before
    // the view reads the brand words.
    addApp({"us"}, AppKind::competitor, "Snapseed");
    seedOptions();
    rowsOf(*allowed(core)).audits.updateAudit(app, [](Audit& a) {
        a.options[1].fields.name = "Snapseed Lumen";
    });
    reload();
    auto& v = show();
    ASSERT_EQ(v.optionCards().count("o2"), 1u);
    OptionCard* card = v.optionCards().at("o2");
    // The card may first appear without the warning, so the line is awaited. The search ignores
    // case because the gate may write the word differently from the listing.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return card->gateLines().join(" ").contains("snapseed", Qt::CaseInsensitive); }, 10000))
        << card->gateLines().join(" | ").toStdString();
    // The first option does not contain the word, which shows that the warning belongs to the text
    // of a card and is not shown on all of them.
    EXPECT_FALSE(v.optionCards().at("o1")->gateLines().join(" ").contains("snapseed", Qt::CaseInsensitive));
}

// The card starts with no plan and one pill. Planning adds the other two, adding words changes the
// chosen keywords once, and stored readings fill the grid.
TEST_F(OptimizeScreen, ProbeCardPlansAddsWordsAndShowsReadings) {
    seedOptions(true);
    m->optimizeModel().setAuditStep(3);
    auto& v = show();
    ProbeCard* probe = v.probeCard();
    // The card reads its plan on a worker, and its pills are meaningful only after that has
    // finished.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !probe->loading(); }, 10000));
    EXPECT_EQ(probe->pillTitles(), QStringList{"Plan probe"});
    probe->plan();
    ASSERT_TRUE(toastIs("Probe planned"));
    // The toast can arrive before the card has been redrawn, so the pills are awaited separately.
    ASSERT_TRUE(QTest::qWaitFor([&] { return probe->pillTitles().size() == 3; }, 10000));
    EXPECT_EQ(probe->pillTitles(), (QStringList{"New plan", "Add words to the proposal", "Read results"}));
    ASSERT_EQ(probe->chips().size(), 1);
    EXPECT_TRUE(probe->controls().startsWith("Controls: "));
    probe->addWords();
    ASSERT_TRUE(toastIs("Probe words added to the proposal"));
    // The word is taken from the stored plan, since the test cannot know in advance which one was
    // picked.
    const auto plan = *allowed(core)->audits().probePlan(app);
    EXPECT_NE(rowsOf(*allowed(core)).audits.audit(app).chosen->keywords.find(plan.words.begin()->second),
              std::string::npos);
    m->flash("");
    // The word is in the field by now, so the second press changes nothing and has to say so.
    probe->addWords();
    ASSERT_TRUE(toastIs("No probe word was added."));
    // One reading ranks at position 3 and the other has no rank at all. They use different
    // storefronts and locales, so half of the grid's cells stay without a reading.
    ProbeReading us{"us", "en-US", "w", 3, true, "2026-12-01"};
    ProbeReading gb{"gb", "en-GB", "w", std::nullopt, false, "2026-12-01"};
    rowsOf(*allowed(core)).listings.saveProbe(app, us);
    rowsOf(*allowed(core)).listings.saveProbe(app, gb);
    // The readings were written straight to storage, so the card has to be told to read them.
    probe->refresh();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !probe->grid().empty(); }, 10000));
    auto grid = probe->grid();
    // A header row and one row for each of the two storefronts. The rows are indexed below, hence
    // the assertion.
    ASSERT_EQ(grid.size(), 3u);
    EXPECT_EQ(grid[0], (QStringList{"", "en-GB", "en-US"}));
    // mid(1) drops the row's own label. The row for "gb" has "no" under en-GB, where a reading
    // found no rank, and a dash under en-US, where nothing was read. The two marks must stay
    // distinct.
    EXPECT_EQ(grid[1].mid(1), (QStringList{"no", "\u2014"}));
    EXPECT_EQ(grid[2].mid(1), (QStringList{"\u2014", "#3"}));
    QCoreApplication::processEvents();
    shoot(v, "optimize-probe");
}

TEST_F(OptimizeScreen, CoverageCardListsUncoveredDemand) {
    auto& v = show();
    // Without checks the board lists nothing uncovered.
    ASSERT_TRUE(m->shown().board().has_value());
    EXPECT_EQ(v.coverageCard()->uncoveredRows(), QStringList{"Every phrase with demand is covered."});
}

// The other tests show the view or the sheet alone. This one checks that the window creates and
// removes them when the model's state changes.
TEST_F(OptimizeScreen, TheWindowHostsTheTabTheSheetAndTheResearcher) {
    seedOptions(true);
    MainWindow window(*m, "/opt/Tessarine/tessarine");
    window.show();
    ASSERT_TRUE(settle(*m));
    ASSERT_NE(window.screenArea()->findChild<OptimizeView*>(), nullptr);
    EXPECT_EQ(window.findChild<ResearcherPanel*>(), nullptr);
    m->sheets().setResearcherOpen(true);
    // The panel is looked up right after the model changes, without a wait, so the window has to
    // create it directly in response.
    auto* panel = window.findChild<ResearcherPanel*>();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->width(), 328);
    QCoreApplication::processEvents();
    shoot(window, "window-optimize");
    OptimizeActions::review(m->shown(), m->optimizeModel(), *m, *m);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m->sheets().publishPlan().has_value(); }, 10000));
    // The sheet lies in a scrim on the publish layer, and the content of that scrim must be the
    // confirm sheet itself.
    ModalScrim* scrim = window.sheets()->scrim(SheetLayers::Layer::publish);
    ASSERT_NE(scrim, nullptr);
    EXPECT_NE(qobject_cast<PublishConfirmSheet*>(scrim->content()), nullptr);
    m->sheets().setPublishPlan(std::nullopt);
    m->sheets().setResearcherOpen(false);
    // Widgets released with deleteLater live until their deferred-delete events are handled.
    // Sending those events now makes the panel's absence testable at once.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(window.findChild<ResearcherPanel*>(), nullptr);
}

}  // namespace

// Each step of the header keeps room after its title as before it, so the
// focus ring around a step ("Localize") stays clear of its last letter, in
// the weight the title has when the step is current.
TEST_F(OptimizeScreen, EveryStepKeepsRoomAfterItsTitleForTheFocusRing) {
    auto& v = show();
    // The titles are measured in the bolder weight because the current step uses it. A width that
    // fits only the normal weight would become too tight once the step is selected.
    const QFontMetrics widest(Fonts::system(13, QFont::DemiBold));
    for (int i = 0; i < 3; ++i) {
        // The width of the button is compared with where its title ends. A title 50 points wide
        // ends at 31 + 50 = 81, so that button must be at least 90 wide.
        QAbstractButton* step = v.stepButton(i);
        ASSERT_TRUE(step);
        SCOPED_TRACE(step->text().toStdString());
        // The title starts 31 points in, after the circle and its gap of 9.
        EXPECT_GE(step->width() - (31 + widest.horizontalAdvance(step->text())), 9);
    }
}
