// The add-app and app details sheets over a real database whose stores are
// loopback fakes: search timing and status lines, result rows, tracking an
// own app end to end, the details sheet's columns, checks and outcomes, and
// both sheets drawn light and dark.
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <filesystem>
#include <optional>

#include "FacadeStorage.h"
#include "FixtureWork.h"
#include "Instrumented.h"
#include "ModelRoad.h"
#include "OnScreen.h"
#include "quillmere/model/AIState.h"
#include "quillmere/model/SettingsModel.h"
#include "quillmere/model/SheetsModel.h"
#include "quillmere/parts/AIChoices.h"
#include "quillmere/parts/SheetParts.h"
#include "quillmere/setup/AddAppSheet.h"
#include "quillmere/setup/AppDetailsSheet.h"
#include "quillmere/theme/Fields.h"
#include "quillmere/theme/KeyFocus.h"
#include "quillmere/theme/Vedor.h"
#include "quillmere/window/MainWindow.h"
#include "quillmere/window/ModalScrim.h"
#include "stillbrook/ai/AIPolicy.h"
#include "stillbrook/ai/AIRoute.h"
#include "stillbrook/db/Database.h"
#include "stillbrook/facade/setup/SettingsWork.h"

using namespace modelroad;
using namespace quillmere;

namespace {

StoreApp found(const std::string& id, const std::string& name, int ratings = 0) {
    StoreApp app;
    app.id = id;
    app.name = name;
    app.ratingCount = ratings;
    return app;
}

std::vector<Pill*> pills(QWidget& widget, const QString& title) {
    std::vector<Pill*> out;
    for (auto* pill : widget.findChildren<Pill*>())
        if (pill->title() == title) out.push_back(pill);
    return out;
}

void drawBothLooks(const std::function<QWidget*()>& make, const QString& name) {
    std::filesystem::create_directories(TESSARINE_TEST_OUTPUT);
    for (bool dark : {false, true}) {
        Vedor::setAppearanceOverride(dark);
        std::unique_ptr<QWidget> sheet(make());
        sheet->show();
        QApplication::processEvents();
        sheet->adjustSize();
        QApplication::processEvents();
        QImage image(sheet->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(dark ? QColor(0x0A, 0x11, 0x20) : QColor(0xF5, 0xF7, 0xFB));
        sheet->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        image.save((QString::fromUtf8(TESSARINE_TEST_OUTPUT) + QStringLiteral("/")) + name +
                       (dark ? "-dark.png" : "-light.png"),
                   "PNG");
    }
    Vedor::setAppearanceOverride(std::nullopt);
}

class SetupSheets : public ModelRoad {};

TEST_F(SetupSheets, StatusLinesAndSearchTiming) {
    auto m = model();
    ASSERT_TRUE(settle(*m));
    AddAppSheet sheet(m->sheets(), m->checks(), m->settingsModel(), *m, *m, *m, *m, {}, std::nullopt);
    sheet.show();
    EXPECT_EQ(sheet.marketList()->markets(), (QStringList{"us", "gb", "de"}));
    EXPECT_EQ(sheet.statusText(),
              "Type an app's name, a phrase people search, an App Store link or an app id.");
    QTest::keyClicks(sheet.searchField(), "ph");
    EXPECT_EQ(sheet.statusText(), "Keep typing, or press Return to search.");
    QTest::qWait(AddAppSheet::debounceMs + 150);
    EXPECT_EQ(sheet.searchesStarted(), 0);
    QTest::keyClick(sheet.searchField(), Qt::Key_Return);
    EXPECT_EQ(sheet.searchesStarted(), 1);
    ASSERT_TRUE(settle(*m));

    // Three characters start one search after the pause; a fourth within it
    // starts only the four-character one. On a loaded machine the wait for
    // half the pause can outlast all of it, so that the three-character
    // search has started before the fourth is typed: that round is tried
    // again, and the rounds that came in time must each start one search.
    const int wait = static_cast<int>(testsupport::scaled(10000));
    int inTime = 0;
    for (int round = 0; round < 5 && inTime == 0; ++round) {
        sheet.setQuery({});
        QTest::qWait(AddAppSheet::debounceMs + 150);
        const int before = sheet.searchesStarted();
        QTest::keyClicks(sheet.searchField(), "zzz");
        QTest::qWait(AddAppSheet::debounceMs / 2);
        const bool early = sheet.searchesStarted() == before;
        QTest::keyClicks(sheet.searchField(), "z");
        ASSERT_TRUE(QTest::qWaitFor([&] { return sheet.searchesStarted() > before; }, wait));
        ASSERT_TRUE(settle(*m));
        // A search the fourth character did not stop would start only now.
        QTest::qWait(AddAppSheet::debounceMs + 150);
        if (!early) continue;
        ++inTime;
        EXPECT_EQ(sheet.searchesStarted(), before + 1) << "the three-character search started too";
    }
    ASSERT_EQ(inTime, 1) << "no round typed the fourth character within the pause";

    // Return within the pause searches at once, and the pause then starts
    // no second search of the same words: that one would rebuild the rows
    // under the user who has already tabbed to a result's Add.
    sheet.setQuery({});
    QTest::qWait(AddAppSheet::debounceMs + 150);
    const int beforeReturn = sheet.searchesStarted();
    QTest::keyClicks(sheet.searchField(), "photo");
    QTest::keyClick(sheet.searchField(), Qt::Key_Return);
    EXPECT_EQ(sheet.searchesStarted(), beforeReturn + 1);
    ASSERT_TRUE(settle(*m));
    QTest::qWait(AddAppSheet::debounceMs + 150);
    EXPECT_EQ(sheet.searchesStarted(), beforeReturn + 1) << "the pause searched the same words again";
    const int started = sheet.searchesStarted();

    // The store finds nothing for this phrase: its web page answers with no
    // page and its Search API with no apps.
    stores.override_("/us/iphone/search?term=nothing", [](const std::string&) {
        return HTTPResponse{404, {}, ""};
    });
    stores.override_("/search?term=nothing", [](const std::string&) {
        return HTTPResponse{200, {{"Content-Type", "application/json"}}, R"({"resultCount":0,"results":[]})"};
    });
    sheet.marketList()->setMarkets({});
    sheet.setQuery("nothing here");
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return sheet.searchesStarted() == started + 1 && !sheet.searching(); }, wait));
    ASSERT_EQ(stores.count("/search?term=nothing"), 1) << "the empty market list did not search in us";
    ASSERT_TRUE(sheet.results().empty());
    EXPECT_EQ(sheet.statusText(),
              "Nothing found in United States. Try the app's exact name or its App Store link.");
    sheet.marketList()->setMarkets({"xx"});
    EXPECT_EQ(sheet.statusText(),
              "Nothing found in the store. Try the app's exact name or its App Store link.");
}

TEST_F(SetupSheets, ResultRowsSayWhatIsTrackedAlready) {
    auto mine = addApp({"us"});
    rowsOf(*core).apps.insertApp("Rival", "2000000002", AppKind::competitor, {"us"}, "");
    auto m = model();
    ASSERT_TRUE(settle(*m));
    std::vector<StoreApp> prefilled{found("1000000001", "Lumen Photo Editor", 1),
                                    found("2000000002", "Rival", 12000)};
    for (int i = 0; i < 6; ++i)
        prefilled.push_back(found(std::to_string(300 + i), "New " + std::to_string(i)));
    AddAppSheet sheet(m->sheets(), m->checks(), m->settingsModel(), *m, *m, *m, *m, "lumen", prefilled);
    sheet.show();
    QApplication::processEvents();
    EXPECT_EQ(sheet.searchesStarted(), 0);
    EXPECT_EQ(pills(sheet, "Open").size(), 2u);
    EXPECT_EQ(pills(sheet, "Add").size(), 4u);  // six rows shown of eight
    EXPECT_EQ(pills(sheet, "Open")[0]->toolTip(), "Already tracked as your app");
    EXPECT_EQ(pills(sheet, "Open")[1]->toolTip(), "Already tracked as a competitor");
    EXPECT_EQ(AddAppSheet::ratingsLabel(0), "No ratings");
    EXPECT_EQ(AddAppSheet::ratingsLabel(1), "1 rating");
    EXPECT_EQ(AddAppSheet::ratingsLabel(987), "987 ratings");
    EXPECT_EQ(AddAppSheet::ratingsLabel(12000), "12K ratings");
    StoreApp bare = found("9", "Bare");
    EXPECT_EQ(AddAppSheet::detailLine(bare), "");
    bare.developer = "Dev";
    EXPECT_EQ(AddAppSheet::detailLine(bare), "Dev");
    bare.subtitle = "Sub";
    EXPECT_EQ(AddAppSheet::detailLine(bare), QString::fromUtf8("Sub \u00b7 Dev"));

    m->sheets().setAddAppOpen(true);
    pills(sheet, "Open")[0]->click();
    EXPECT_FALSE(m->sheets().addAppOpen());
    EXPECT_EQ(m->selection(), Selection::app(mine));
    EXPECT_EQ(count("SELECT COUNT(*) FROM apps"), 2);

    // The topic is typed by keys; only one the stores can be searched for
    // lets the brainstorm start, and the button says what it waits for.
    sheet.setMode("brainstorm");
    QAbstractButton* start = pills(sheet, "Start brainstorm")[0];
    EXPECT_FALSE(start->isEnabled());
    EXPECT_EQ(start->toolTip(), "Type a topic to brainstorm from first.");
    auto* line = sheet.briefField()->findChild<QLineEdit*>();
    ASSERT_NE(line, nullptr);
    // Key presses carrying the characters, as an input method sends them
    // (QTest::keyClicks takes ASCII alone).
    const auto type = [line](const QString& text) {
        for (const QChar c : text) QTest::sendKeyEvent(QTest::Click, line, Qt::Key_unknown, QString(c), {});
    };
    for (const char* blank : {"  ", "\u2800", "\u3000\u2800 "}) {
        line->clear();
        type(QString::fromUtf8(blank));
        EXPECT_EQ(line->text(), QString::fromUtf8(blank));
        EXPECT_FALSE(start->isEnabled()) << blank;
        EXPECT_FALSE(start->toolTip().isEmpty()) << blank;
    }
    QTest::keyClicks(line, QStringLiteral("sleep sounds"));
    EXPECT_TRUE(start->isEnabled());
    EXPECT_TRUE(start->toolTip().isEmpty());
    const int apps = count("SELECT COUNT(*) FROM apps");
    line->clear();
    type(QString::fromUtf8("\u2800"));
    QTest::keyClick(line, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(count("SELECT COUNT(*) FROM apps"), apps);
}

TEST_F(SetupSheets, AddingAnOwnAppStartsItsFirstRunAndOpensTheMap) {
    auto m = model();
    ASSERT_TRUE(settle(*m));
    m->sheets().setAddAppOpen(true);
    AddAppSheet sheet(m->sheets(), m->checks(), m->settingsModel(), *m, *m, *m, *m, {},
                      std::vector<StoreApp>{found("1000000001", "Lumen Photo Editor")});
    sheet.show();
    QApplication::processEvents();
    pills(sheet, "Add")[0]->click();
    EXPECT_FALSE(m->sheets().addAppOpen());
    ASSERT_TRUE(QTest::qWaitFor([&] { return m->toast() && m->toast()->starts_with("Tracking "); }, 20000));
    ASSERT_TRUE(settle(*m));
    auto apps = fixture([&] { return rowsOf(*core).apps.apps(AppKind::mine); });
    ASSERT_EQ(apps.size(), 1u);
    EXPECT_EQ(*m->toast(), "Tracking Lumen Photo Editor");
    EXPECT_EQ(m->selection(), Selection::app(apps[0].id));
    EXPECT_EQ(m->tab(), MainTab::map);
    EXPECT_EQ(apps[0].markets, (std::vector<std::string>{"us", "gb", "de"}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM jobs WHERE kind='firstrun'"), 1);
    jobsEnd();
}

TEST_F(SetupSheets, DetailsColumnsAndChecks) {
    AppDetailsSheet::Edits edits;
    edits.brief = "  keeps blanks ";
    edits.autoCheck = AutoCheck::biweekly;
    edits.playPackage = "   ";
    edits.support = "  https://example.com/help  ";
    auto change = AppDetailsSheet::columns(edits);
    EXPECT_EQ(change.brief, "  keeps blanks ");
    EXPECT_EQ(change.markets, std::vector<std::string>{"us"});
    EXPECT_EQ(change.autoCheck, AutoCheck::biweekly);
    // Blank fields are written as empty, not left as they were.
    EXPECT_TRUE(change.playPackage.set && !change.playPackage.value);
    EXPECT_EQ(change.supportURL.value, "https://example.com/help");
    EXPECT_TRUE(change.termsURL.set && !change.termsURL.value);

    struct Case {
        const char* support;
        const char* terms;
        std::optional<std::string> bad;
    } cases[] = {
        {"", "", std::nullopt},
        {"http://a.example", "HTTPS://b.example/x?y=1", std::nullopt},
        {"javascript:alert(1)", "", "Support URL"},
        {"file:///etc/passwd", "", "Support URL"},
        {"https://ok.example", "example.com", "Terms URL"},
        {"https://", "", "Support URL"},
    };
    for (const auto& c : cases) {
        edits.support = c.support;
        edits.terms = c.terms;
        EXPECT_EQ(AppDetailsSheet::badURLField(edits), c.bad) << c.support << " " << c.terms;
    }

    std::map<std::string, double> shares;
    EXPECT_EQ(AppDetailsSheet::revenueLine(shares), "");
    const char* codes[] = {"us", "gb", "de", "fr", "jp", "it", "es", "ca", "au", "br"};
    double values[] = {0.3, 0.125, 0.1, 0.09, 0.08, 0.07, 0.06, 0.05, 0.04, 0.035};
    for (int i = 0; i < 10; ++i) shares[codes[i]] = values[i];
    EXPECT_EQ(AppDetailsSheet::revenueLine(shares),
              QString::fromUtf8(
                  "Revenue by market: US 30% \u00b7 GB 13% \u00b7 DE 10% \u00b7 FR 9% \u00b7 JP 8% \u00b7 "
                  "IT 7% \u00b7 ES 6% \u00b7 CA 5%. Opportunities are weighted by it."));
}

TEST_F(SetupSheets, DetailsSaveReportsEveryOutcome) {
    auto id = addApp({"us", "gb"});
    auto m = model(id);
    ASSERT_TRUE(settle(*m));
    m->sheets().setDetailsOpen(true);
    auto app = *fixture([&] { return rowsOf(*core).apps.app(id); });

    // The window's own route reads RevenueCat through the facade.
    {
        AppDetailsSheet sheet(m->sheets(), *m, *m, *m, *m, app);
        EXPECT_TRUE(sheet.revenuePill()->isEnabled());
        sheet.supportField()->setText("javascript:alert(1)");
        sheet.save();
        EXPECT_EQ(*m->toast(), "The Support URL must be an http:// or https:// address. Nothing was saved.");
        EXPECT_TRUE(m->sheets().detailsOpen());

        sheet.supportField()->setText(" https://lumen.example/help ");
        sheet.marketList()->remove("us");
        sheet.autoCheckSegments()->setSelection("off");
        sheet.save();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !m->sheets().detailsOpen(); }, 10000));
        EXPECT_EQ(*m->toast(), "Saved");
        auto saved = *fixture([&] { return rowsOf(*core).apps.app(id); });
        EXPECT_EQ(saved.supportURL, "https://lumen.example/help");
        EXPECT_EQ(saved.markets, (std::vector<std::string>{"gb"}));
        EXPECT_EQ(saved.autoCheck, AutoCheck::off);
    }

    // A revenue source that cannot be stored is reported; the sheet stays.
    AppDetailsSheet::RevenueRoute route;
    route.store = [](Wrenlow&, std::int64_t, const std::string&, const std::string&) {
        throw AIError("The keyring is locked. Nothing was changed.");
    };
    route.pull = [](Wrenlow&, std::int64_t) { return 7; };
    m->sheets().setDetailsOpen(true);
    AppDetailsSheet sheet(m->sheets(), *m, *m, *m, *m, *fixture([&] { return rowsOf(*core).apps.app(id); }),
                          route);
    EXPECT_TRUE(sheet.revenuePill()->isEnabled());
    sheet.save();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m->toast() && m->toast()->starts_with("RevenueCat"); }, 10000));
    EXPECT_EQ(*m->toast(), "RevenueCat: The keyring is locked. Nothing was changed.");
    EXPECT_TRUE(m->sheets().detailsOpen());
    sheet.readRevenue();
    EXPECT_TRUE(sheet.reading());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet.reading(); }, 10000));
    EXPECT_EQ(*m->toast(), "Read revenue for 7 markets");
}

TEST_F(SetupSheets, BothSheetsDrawnLightAndDark) {
    auto id = addApp({"us", "gb", "de"});
    rowsOf(*core).apps.updateApp(id, {.ascAppId = "6400000001"});
    auto m = model(id);
    ASSERT_TRUE(settle(*m));
    std::vector<StoreApp> results{
        found("1000000001", "Lumen Photo Editor", 48200),
        found("2000000002", "A very long app name that goes on and on past the row's end", 1),
        found("3000000003", "Darkroom", 0)};
    results[0].subtitle = "Edit photos in one tap";
    results[0].developer = "Lumen Labs";
    drawBothLooks(
        [&] {
            return new AddAppSheet(m->sheets(), m->checks(), m->settingsModel(), *m, *m, *m, *m, "photo",
                                   results);
        },
        "add-app-sheet");
    auto app = *fixture([&] { return rowsOf(*core).apps.app(id); });
    drawBothLooks([&] { return new AppDetailsSheet(m->sheets(), *m, *m, *m, *m, app); }, "app-details-sheet");
    ASSERT_TRUE(settle(*m));
}

TEST_F(SetupSheets, ProviderChooserLinesChoiceAndLooks) {
    auto m = model();
    ASSERT_TRUE(settle(*m));
    AIState& ui = AIState::shared();
    ui.policy = {};
    AIChoices choices(m->settingsModel(), *m, ui, true);
    // Before any detection every tool reads "Checking".
    if (m->settingsModel().aiStatus().empty()) {
        EXPECT_EQ(choices.statusLine("claude").text, "Checking");
    }
    ui.policy.providers["codex"] = {false, std::nullopt};
    auto off = choices.statusLine("codex");
    EXPECT_TRUE(
        off.text.endsWith(QString::fromUtf8(" is switched off in Tessarine for now. Pick another route in "
                                            "Settings \u2192 AI.")))
        << off.text.toStdString();
    EXPECT_EQ(off.colour.dark, Vedor::coral.dark);
    ui.policy = {};
    EXPECT_EQ(
        AIChoices::stepHint(std::string("or: npm install -g @anthropic-ai/claude-code")),
        "Open a terminal, paste the command, and follow the prompts. Then press Check again. Also works: npm "
        "install -g @anthropic-ai/claude-code");
    EXPECT_EQ(AIChoices::stepHint(std::nullopt),
              "Open a terminal, paste the command, and follow the prompts. Then press Check again.");

    m->settingsModel().chooseAI("ollama");
    EXPECT_EQ(m->settings().aiProvider, "ollama");
    ASSERT_TRUE(settle(*m));
    EXPECT_EQ(fixture([&] { return rowsOf(*core).settings.settings().aiProvider; }), "ollama");
    m->settingsModel().setAIKeyMode("claude", true);
    m->settingsModel().setAIKeyMode("claude", false);
    ASSERT_TRUE(settle(*m));
    EXPECT_EQ(fixture([&] { return rowsOf(*core).settings.settings().aiKeyMode; }),
              (std::map<std::string, bool>{{"claude", false}}));
    m->settingsModel().chooseAI("claude");
    drawBothLooks([&] { return new AIChoices(m->settingsModel(), *m, ui, true); }, "ai-choices");
}

// A choice the database refuses to store is not taken: the toast says why,
// the chooser draws the stored choice again, and once writes work the same
// click stores it.
TEST_F(SetupSheets, AProviderChoiceTheDatabaseRefusesIsNotShownAsMade) {
    auto m = model();
    ASSERT_TRUE(settle(*m));
    AIState& ui = AIState::shared();
    ui.policy = {};
    ASSERT_EQ(m->settings().aiProvider, "claude");
    AIChoices choices(m->settingsModel(), *m, ui, true);
    choices.resize(900, 700);
    choices.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&choices));
    const QString title = QString::fromStdString(stillbrook::AIRoute::title("ollama"));
    const auto card = [&]() -> QAbstractButton* {
        for (auto* button : choices.findChildren<QAbstractButton*>())
            if (button->isCheckable() && button->isVisible() && button->accessibleName().startsWith(title))
                return button;
        return nullptr;
    };
    ASSERT_NE(card(), nullptr);
    EXPECT_FALSE(card()->isChecked());

    // Another process holds the database's write lock past the busy time-out;
    // the write waits for it on a worker.
    stillbrook::Database other(dbPath());
    other.run("BEGIN IMMEDIATE");
    QTest::mouseClick(card(), Qt::LeftButton);
    ASSERT_TRUE(settle(*m));
    other.run("ROLLBACK");
    ASSERT_TRUE(m->toast());
    EXPECT_EQ(
        *m->toast(),
        "Another Tessarine process is using the database, so nothing was changed; try again in a moment.");
    EXPECT_EQ(m->settings().aiProvider, "claude");
    EXPECT_EQ(fixture([&] { return rowsOf(*core).settings.settings().aiProvider; }), "claude");
    // The chooser is drawn again from the stored choice.
    const auto drawn = [&](bool checked) {
        return QTest::qWaitFor([&] { return card() && card()->isChecked() == checked; }, 2000);
    };
    EXPECT_TRUE(drawn(false));

    QTest::mouseClick(card(), Qt::LeftButton);
    EXPECT_EQ(m->settings().aiProvider, "ollama");
    ASSERT_TRUE(settle(*m));
    EXPECT_EQ(fixture([&] { return rowsOf(*core).settings.settings().aiProvider; }), "ollama");
    EXPECT_TRUE(drawn(true));
}

// Under each of two font families, at a desktop's size and the least one.
TEST_F(SetupSheets, ABrainstormsLabelsShowWholeOverTheWindow) {
    auto m = model();
    ASSERT_TRUE(settle(*m));
    onscreen::underEachFamily([&](const QString&) {
        for (QSize window : {QSize(1440, 900), QSize(1100, 700)}) {
            for (bool dark : {false, true}) {
                SCOPED_TRACE(std::to_string(window.width()) + (dark ? " dark" : " light"));
                Vedor::setAppearanceOverride(dark);
                QWidget host;
                host.resize(window);
                auto* sheet =
                    new AddAppSheet(m->sheets(), m->checks(), m->settingsModel(), *m, *m, *m, *m, "", {});
                auto* scrim = new ModalScrim([] {}, sheet, &host);
                scrim->resize(window);
                host.show();
                QApplication::processEvents();
                // "A brainstorm", clicked where a user clicks it.
                Segments* mode = nullptr;
                for (auto* segments : sheet->findChildren<Segments*>())
                    if (segments->indexOf(QStringLiteral("brainstorm")) >= 0) mode = segments;
                ASSERT_NE(mode, nullptr);
                const QPoint at = mode->mapTo(
                    &host, mode->itemRect(mode->indexOf(QStringLiteral("brainstorm"))).center().toPoint());
                QTest::mouseClick(host.windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
                QApplication::processEvents();
                ASSERT_EQ(mode->selection(), QStringLiteral("brainstorm"));
                QStringList titles;
                for (auto* title : onscreen::childrenOf<SectionLabel>(*sheet))
                    if (title->isVisibleTo(sheet)) titles << title->shownText();
                EXPECT_TRUE(titles.contains(QStringLiteral("MARKETS, IN ORDER")))
                    << titles.join(",").toStdString();
                EXPECT_TRUE(titles.contains(QStringLiteral("TOPIC"))) << titles.join(",").toStdString();
                const QStringList cut = onscreen::cutTexts(*sheet);
                EXPECT_TRUE(cut.isEmpty()) << cut.join(QStringLiteral("; ")).toStdString();
            }
        }
        Vedor::setAppearanceOverride(std::nullopt);
    });
}

// Tab brings the keys to a provider's card: its ring runs around the
// header, clear of "Signed in with your Claude plan (Pro)" and of every
// other text of it, at scale 1 and 1.5 in both looks.
TEST_F(SetupSheets, TheProviderCardsRingRunsClearOfItsTexts) {
    auto m = model();
    ASSERT_TRUE(settle(*m));
    AIState& ui = AIState::shared();
    // The model's own look for the tools ends first: it would answer over
    // the status given here.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ui.checking; }, 30000));
    ui.policy = {};
    auto claude =
        stillbrook::AIProviderStatus::make("claude", true, "/usr/local/bin/claude", "2.1.311 (Claude Code)");
    claude.signIn = stillbrook::AISignIn::plan;
    claude.plan = "Pro";
    m->settingsModel().setAIStatus({claude, stillbrook::AIProviderStatus::make("codex", false),
                                    stillbrook::AIProviderStatus::make("ollama", false)});
    m->settingsModel().chooseAI("claude");
    ASSERT_TRUE(settle(*m));
    AIChoices choices(m->settingsModel(), *m, ui, true);
    choices.resize(720, choices.sizeHint().height());
    choices.show();
    QApplication::setActiveWindow(&choices);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&choices));
    QApplication::processEvents();
    QWidget* header = nullptr;
    QStringList seen;
    for (auto* found : choices.findChildren<QWidget*>(QStringLiteral("aiRouteHeader")))
        for (auto* label : found->findChildren<QLabel*>()) {
            seen << label->text();
            if (label->text() == QStringLiteral("Signed in with your Claude plan (Pro)")) header = found;
        }
    ASSERT_NE(header, nullptr) << seen.join(" | ").toStdString();
    // Tab, at least once, until the keys are on the header.
    int tabs = 0;
    do {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &choices, Qt::Key_Tab);
    } while (QApplication::focusWidget() != header && ++tabs < 30);
    ASSERT_EQ(QApplication::focusWidget(), header);
    QApplication::processEvents();
    ASSERT_TRUE(FocusRing::of(header)->shown());
    // The ring's lines lie within 4.5 points of the header's edge.
    const QRect clear = header->rect().adjusted(5, 5, -5, -5);
    for (auto* label : header->findChildren<QLabel*>()) {
        const QRect box(label->mapTo(header, QPoint(0, 0)), label->size());
        EXPECT_TRUE(clear.contains(box)) << label->text().toStdString();
    }
    for (double scale : {1.0, 1.5}) {
        for (bool dark : {false, true}) {
            Vedor::setAppearanceOverride(dark);
            QApplication::processEvents();
            QImage image(choices.size() * scale, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(scale);
            image.fill(dark ? QColor(0x0A, 0x11, 0x20) : QColor(0xF5, 0xF7, 0xFB));
            choices.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
            image.save(QStringLiteral("%1/ai-card-focused-%2@%3.png")
                           .arg(QString::fromUtf8(TESSARINE_TEST_OUTPUT), dark ? "dark" : "light")
                           .arg(scale));
        }
    }
    Vedor::setAppearanceOverride(std::nullopt);
}

TEST_F(SetupSheets, APassedAITestShowsItsCheckMarkBeforeItsTime) {
    auto m = model();
    ASSERT_TRUE(settle(*m));
    AIState& ui = AIState::shared();
    ui.policy = {};
    auto claude =
        stillbrook::AIProviderStatus::make("claude", true, "/usr/local/bin/claude", "2.1.311 (Claude Code)");
    claude.signIn = stillbrook::AISignIn::plan;
    m->settingsModel().setAIStatus({claude, stillbrook::AIProviderStatus::make("codex", false),
                                    stillbrook::AIProviderStatus::make("ollama", false)});
    m->settingsModel().chooseAI("claude");
    ui.tests["claude"] = stillbrook::AITestResult{true, 0.1, "ready"};
    ui.announce();
    AIChoices choices(m->settingsModel(), *m, ui, true);
    choices.resize(720, choices.sizeHint().height());
    choices.show();
    QApplication::processEvents();
    QLabel* line = nullptr;
    for (auto* label : choices.findChildren<QLabel*>())
        if (label->isVisible() && label->text() == QStringLiteral("Answered in 0.1 s")) line = label;
    ASSERT_NE(line, nullptr);
    QWidget* mark = choices.findChild<QWidget*>(QStringLiteral("testPassedMark"));
    ASSERT_NE(mark, nullptr);
    EXPECT_TRUE(mark->isVisible());
    // On the line's row, just before it.
    const QRect markBox(mark->mapTo(&choices, QPoint(0, 0)), mark->size());
    const QRect lineBox(line->mapTo(&choices, QPoint(0, 0)), line->size());
    EXPECT_LE(markBox.right(), lineBox.left());
    EXPECT_LE(lineBox.left() - markBox.right(), 8);
    EXPECT_LE(std::abs(markBox.center().y() - lineBox.center().y()), 2);

    // A failed test shows no mark.
    ui.tests["claude"] = stillbrook::AITestResult{false, 0, "Claude Code is not signed in."};
    ui.announce();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            for (auto* shown : choices.findChildren<QWidget*>(QStringLiteral("testPassedMark")))
                if (shown->isVisible()) return false;
            return true;
        },
        2000));
    ui.tests.clear();
    ui.announce();
}

// ---- The AI chooser as the window's start leaves it --------------------------

// The secret store of the tests, counting what is asked of it, as the
// desktop keyring would be asked (each request may prompt).
class CountingSecrets : public MemorySecretStore {
public:
    std::optional<std::string> get(const std::string& account) override {
        asked.push_back(account);
        return MemorySecretStore::get(account);
    }
    std::vector<std::string> asked;
};

// Presses and releases the main button at a point of `top`, delivered to the
// widget that is really there, as a person's click would be.
void clickAt(QWidget& top, QPoint at) {
    QWidget* target = top.childAt(at);
    ASSERT_NE(target, nullptr) << "nothing at " << at.x() << "," << at.y();
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(&top, at));
}

class AIChooserStart : public ModelRoad {
protected:
    void SetUp() override {
        secrets = counting;
        ModelRoad::SetUp();
        // The maker's policy document, served where the window fetches it.
        stores.override_("/config/ai.json", [](const std::string&) {
            return HTTPResponse{
                200,
                {{"Content-Type", "application/json"}},
                R"({"codex": {"enabled": false, "message": "Codex is paused for everyone."}})"};
        });
        Hosts table = Hosts::current();
        table.aiPolicy = server.base();
        policyHost.emplace(table);
        // The chooser's state lives as long as the process: start clean.
        AIState& ui = AIState::shared();
        ui.policy = {};
        ui.keyStored.clear();
        ui.tests.clear();
        ui.keyDrafts.clear();
    }
    void TearDown() override {
        AIState& ui = AIState::shared();
        ui.policy = {};
        ui.keyStored.clear();
        ModelRoad::TearDown();
        policyHost.reset();
    }
    void keyMode(const std::string& provider) {
        WrenlowSettings settings = rowsOf(*core).settings.settings();
        settings.aiKeyMode = std::map<std::string, bool>{{provider, true}};
        rowsOf(*core).settings.saveSettings(settings);
    }
    // The header button of a tool card, found by its accessible name.
    static QAbstractButton* header(QWidget& choices, const std::string& provider) {
        const QString title = QString::fromStdString(AIRoute::title(provider)) + QStringLiteral(". ");
        for (auto* button : choices.findChildren<QAbstractButton*>())
            if (button->isVisible() && button->accessibleName().startsWith(title)) return button;
        return nullptr;
    }
    static Pill* visiblePill(QWidget& root, const QString& title) {
        for (auto* pill : pills(root, title))
            if (pill->isVisible()) return pill;
        return nullptr;
    }
    int keyReads() const {
        return int(std::count_if(counting->asked.begin(), counting->asked.end(),
                                 [](const std::string& a) { return a.rfind("ai.apikey.", 0) == 0; }));
    }

    std::shared_ptr<CountingSecrets> counting = std::make_shared<CountingSecrets>();
    std::optional<ScopedHosts> policyHost;
};

// The model's start neither asks the keyring nor the maker's server while
// the window is being built: both wait for the event loop, the tools count
// as being checked until then, and then the answers arrive as before.
TEST_F(AIChooserStart, TheStartsDetectionAndPolicyWaitForTheEventLoop) {
    core->setup().saveAIKey("claude", std::string("sk-ant-stored"));
    keyMode("claude");
    counting->asked.clear();
    AIState& ui = AIState::shared();
    ui.checking = false;
    auto m = model();
    EXPECT_TRUE(ui.checking);
    EXPECT_EQ(keyReads(), 0);
    EXPECT_TRUE(ui.policy.enabled("codex"));
    ASSERT_TRUE(settle(*m));
    // Bounds for a loaded machine: the login shells and the policy's answer
    // each take a worker of their own, one after another.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ui.checking; }, 30000));
    EXPECT_EQ(keyReads(), 1);
    EXPECT_TRUE(ui.keyStored.at("claude"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ui.policy.enabled("codex"); }, 30000));
}

// With the window, they wait until its first frame is drawn, so that they
// do not compete with drawing it, and begin right after.
TEST_F(AIChooserStart, TheStartsDetectionBeginsOnceTheWindowsFirstFrameIsDrawn) {
    core->setup().saveAIKey("claude", std::string("sk-ant-stored"));
    keyMode("claude");
    counting->asked.clear();
    AIState& ui = AIState::shared();
    auto m = model();
    MainWindow window(*m, "/opt/Tessarine/tessarine");
    struct PaintSeen : QObject {
        bool painted = false;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint) painted = true;
            return false;
        }
    } seen;
    window.installEventFilter(&seen);
    std::optional<bool> paintedAtFirstWord;
    QObject::connect(&ui, &AIState::changed, &window, [&] {
        if (!paintedAtFirstWord) paintedAtFirstWord = seen.painted;
    });
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.painted; }, 10000));
    // Right after the frame, not only once the window's wait runs out.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    ASSERT_TRUE(paintedAtFirstWord.has_value());
    EXPECT_TRUE(*paintedAtFirstWord);
    // Bounds for a loaded machine: the login shells and the policy's answer
    // each take a worker of their own, one after another.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ui.checking; }, 30000));
    EXPECT_EQ(keyReads(), 1);
    EXPECT_TRUE(ui.keyStored.at("claude"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ui.policy.enabled("codex"); }, 30000));
}

TEST_F(AIChooserStart, APolicySwitchedOffAtStartCannotBeChosenByAClick) {
    auto m = model();
    ASSERT_TRUE(settle(*m));
    AIState& ui = AIState::shared();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ui.policy.enabled("codex"); }, 10000));
    QWidget window;
    auto* choices = new AIChoices(m->settingsModel(), *m, ui, true, &window);
    window.resize(900, 700);
    choices->resize(900, 700);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(choices->statusLine("codex").text.startsWith("Codex is paused for everyone."))
        << choices->statusLine("codex").text.toStdString();
    QAbstractButton* codex = header(*choices, "codex");
    ASSERT_NE(codex, nullptr);
    clickAt(window, codex->mapTo(&window, codex->rect().center()));
    QApplication::processEvents();
    EXPECT_EQ(m->settings().aiProvider, "claude");
    EXPECT_EQ(fixture([&] { return rowsOf(*core).settings.settings().aiProvider; }), "claude");
    // A provider the policy allows is chosen by the same click.
    m->settingsModel().chooseAI("ollama");
    QApplication::processEvents();
    QAbstractButton* claude = header(*choices, "claude");
    ASSERT_NE(claude, nullptr);
    clickAt(window, claude->mapTo(&window, claude->rect().center()));
    EXPECT_EQ(m->settings().aiProvider, "claude");
}

TEST_F(AIChooserStart, AStoredKeyShowsRemoveAtStartAndOnlyKeyedProvidersAreAsked) {
    core->setup().saveAIKey("claude", std::string("sk-ant-stored"));
    core->setup().saveAIKey("codex", std::string("sk-proj-stored"));
    keyMode("claude");
    counting->asked.clear();
    auto m = model();
    ASSERT_TRUE(settle(*m));
    AIState& ui = AIState::shared();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ui.keyStored.count("claude") > 0; }, 10000));
    AIChoices choices(m->settingsModel(), *m, ui, false);
    choices.resize(700, 1100);
    choices.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&choices));
    EXPECT_TRUE(ui.keyStored.at("claude"));
    EXPECT_NE(visiblePill(choices, "Remove"), nullptr);
    // Only the provider in own-key mode was asked about, once.
    EXPECT_EQ(counting->asked, (std::vector<std::string>{"ai.apikey.claude"}));
}

TEST_F(AIChooserStart, PlanModeAsksNoSecretUntilKeyModeIsChosen) {
    core->setup().saveAIKey("codex", std::string("sk-proj-stored"));
    counting->asked.clear();
    auto m = model();
    ASSERT_TRUE(settle(*m));
    AIState& ui = AIState::shared();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ui.checking; }, 30000));
    EXPECT_EQ(keyReads(), 0);
    // The policy leaves codex off: its card has no mode switch. Allow it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ui.policy.enabled("codex"); }, 30000));
    ui.policy = {};
    ui.announce();
    AIChoices choices(m->settingsModel(), *m, ui, false);
    choices.resize(700, 1100);
    choices.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&choices));
    // The codex card's "My API key" segment, pressed where it is drawn.
    QAbstractButton* codex = header(choices, "codex");
    ASSERT_NE(codex, nullptr);
    Segments* codexMode = nullptr;
    for (auto* segments : codex->parentWidget()->findChildren<Segments*>())
        if (segments->isVisible() && segments->indexOf("key") >= 0) codexMode = segments;
    ASSERT_NE(codexMode, nullptr);
    const QPoint at = codexMode->itemRect(codexMode->indexOf("key")).center().toPoint();
    clickAt(choices, codexMode->mapTo(&choices, at));
    EXPECT_TRUE(m->settings().usesAPIKey("codex"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ui.keyStored.count("codex") > 0; }, 10000));
    QApplication::processEvents();
    EXPECT_TRUE(ui.keyStored.at("codex"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return visiblePill(choices, "Remove") != nullptr; }, 3000));
    EXPECT_EQ(counting->asked, (std::vector<std::string>{"ai.apikey.codex"}));
}

}  // namespace
