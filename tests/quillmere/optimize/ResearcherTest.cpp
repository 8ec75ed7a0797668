// The researcher panel on a real database with the fake AI tool: starters,
// asking, hostile answers drawn as escaped text, applying proposed actions
// once, dictation being unavailable, and the pictures in both looks.
#include <QLabel>
#include <QPlainTextEdit>
#include <QDesktopServices>
#include <QTest>
#include <QUrl>
#include <fstream>

#include "BrainstormRoad.h"
#include "OnScreen.h"
#include "quillmere/optimize/ResearcherPanel.h"
#include "quillmere/optimize/VoiceInput.h"
#include "quillmere/theme/Fields.h"

using namespace quillmere;
using namespace stillbrook;

namespace {

// Takes the addresses the desktop would open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QStringList opened;
public slots:
    void open(const QUrl& url) { opened << url.toString(); }
};

class Researcher : public brainstormroad::BrainstormRoad {
protected:
    void SetUp() override {
        BrainstormRoad::SetUp();
        ResearcherPanel::reduceMotion() = true;
        app = addApp({"us"});
        m = model(app);
        EXPECT_TRUE(settle(*m));
    }
    void TearDown() override {
        panel.reset();
        m.reset();
        ResearcherPanel::reduceMotion() = false;
        BrainstormRoad::TearDown();
    }
    ResearcherPanel& show() {
        panel = std::make_unique<ResearcherPanel>(*m);
        panel->resize(328, 760);
        panel->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
        return *panel;
    }
    bool answered() {
        return QTest::qWaitFor([&] { return !m->busyAsk() && !m->busy(); }, 20000);
    }

    std::int64_t app = 0;
    std::unique_ptr<AppModel> m;
    std::unique_ptr<ResearcherPanel> panel;
};

TEST_F(Researcher, EmptyScopeShowsItsStartersAndComposer) {
    auto& p = show();
    EXPECT_TRUE(p.starterBlock()->isVisible());
    ASSERT_EQ(p.starterButtons().size(), 3u);
    EXPECT_EQ(p.starterButtons()[0]->text(), "Which phrases should I push first?");
    EXPECT_EQ(p.placeholder(), "Ask about your keywords");
    EXPECT_EQ(p.sendButton()->toolTip(), "Send (Ctrl+Return)");
    EXPECT_FALSE(p.sendButton()->isEnabled());
    // Dictation has no engine here: the button says why and does nothing.
    EXPECT_FALSE(p.micButton()->isEnabled());
    EXPECT_EQ(p.micButton()->toolTip(), "Dictation is not available on this computer");
    p.voice().toggle([](const QString&) { ADD_FAILURE() << "no transcript without an engine"; });
    EXPECT_FALSE(p.voice().listening());
    m->setChatScope("audit");
    EXPECT_EQ(p.starterButtons()[0]->text(), "Which listing option reaches the most demand?");
    EXPECT_EQ(p.placeholder(), "Ask about your listing");
    shoot(p, "researcher-empty");
}

TEST_F(Researcher, ThePlaceholderOnScreenFollowsAScopeSwitchedByAClick) {
    auto& p = show();
    ASSERT_TRUE(onscreen::upToDate(*p.field()->viewport()));
    // A click on "Listing" in the scope switch, where a user clicks it.
    Segments* scopes = p.scopes();
    const QPoint listing = scopes->itemRect(1).center().toPoint();
    QWidget* top = scopes->window();
    ASSERT_EQ(top->childAt(scopes->mapTo(top, listing)), scopes);
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, Qt::NoModifier, scopes->mapTo(top, listing));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m->chatScope() == "audit"; }, 2000));
    EXPECT_EQ(p.placeholder(), "Ask about your listing");
    // The field is empty, so the new placeholder is what it shows: the screen
    // must not keep the one drawn before.
    QTest::qWait(30);
    EXPECT_TRUE(onscreen::upToDate(*p.field()->viewport()));
    m->setChatScope("keywords");
    QTest::qWait(30);
    EXPECT_EQ(p.placeholder(), "Ask about your keywords");
    EXPECT_TRUE(onscreen::upToDate(*p.field()->viewport()));
}

TEST_F(Researcher, HostileAnswersAreEscapedAndActionsApplyOnce) {
    auto& p = show();
    answer({{"reply", "Push **photo editor** <img src=x onerror=alert(1)> [win](javascript:alert(1)) "
                      "and read [the guide](https://example.com/guide)."},
            {"actions", {{{"kind", "add_keyword"}, {"label", "photo editor"}}, {{"kind", "add_keyword"}}}}});
    p.setDraft("  What next?\n ");
    EXPECT_TRUE(p.canSend());
    p.send();
    EXPECT_EQ(p.draft(), "");
    EXPECT_TRUE(m->busyAsk());
    EXPECT_TRUE(p.busyRow()->isVisible());
    EXPECT_FALSE(p.starterBlock()->isVisible());
    // With reduce motion the arc stands still.
    ThinkingArc* arc = nullptr;
    for (QWidget* child : p.busyRow()->findChildren<QWidget*>())
        if (auto* found = dynamic_cast<ThinkingArc*>(child)) arc = found;
    ASSERT_NE(arc, nullptr);
    EXPECT_FALSE(arc->ticking());
    EXPECT_EQ(ThinkingArc::rotation(0.55, true), 180.0);
    EXPECT_EQ(ThinkingArc::rotation(0.55, false), 0.0);
    // The other scope while the answer is pending: its starters, disabled, and the busy row.
    m->setChatScope("audit");
    EXPECT_TRUE(p.starterBlock()->isVisible());
    EXPECT_FALSE(p.starterButtons()[0]->isEnabled());
    EXPECT_TRUE(p.busyRow()->isVisible());
    p.setDraft("Another");
    EXPECT_FALSE(p.canSend());
    EXPECT_FALSE(p.sendButton()->isEnabled());
    p.send();
    EXPECT_EQ(p.draft(), "Another");
    p.setDraft("");
    m->setChatScope("keywords");
    ASSERT_TRUE(answered());
    auto bubbles = p.bubbles();
    ASSERT_EQ(bubbles.size(), 2u);
    EXPECT_TRUE(bubbles[0]->mine());
    EXPECT_EQ(bubbles[0]->textLabel()->text(), "What next?");
    const QString answer = bubbles[1]->textLabel()->text();
    EXPECT_EQ(bubbles[1]->textLabel()->textFormat(), Qt::RichText);
    EXPECT_TRUE(answer.contains("<b>photo editor</b>"));
    EXPECT_FALSE(answer.contains("<img"));
    EXPECT_FALSE(answer.contains("javascript"));
    EXPECT_TRUE(answer.contains("<a href=\"https://example.com/guide\">the guide</a>"));
    // A click opens only a web address.
    UrlCatcher catcher;
    for (const char* scheme : {"https", "http", "javascript", "file"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &catcher, "open");
    emit bubbles[1]->textLabel()->linkActivated(QStringLiteral("https://example.com/guide"));
    emit bubbles[1]->textLabel()->linkActivated(QStringLiteral("javascript:alert(1)"));
    emit bubbles[1]->textLabel()->linkActivated(QStringLiteral("file:///etc/passwd"));
    for (const char* scheme : {"https", "http", "javascript", "file"})
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    EXPECT_EQ(catcher.opened, QStringList{"https://example.com/guide"});
    auto rows = bubbles[1]->actionRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]->description(), "Add \"photo editor\" and check it");
    EXPECT_EQ(rows[1]->description(), "Add \"\" and check it");
    EXPECT_EQ(rows[0]->applyButton()->toolTip(), "Starts a check on the App Store (read-only)");
    QCoreApplication::processEvents();  // the relayout the reload asked for
    shoot(p, "researcher-answer");

    // A second click while the first apply runs does nothing.
    rows[0]->applyButton()->click();
    EXPECT_FALSE(rows[0]->applyButton()->isEnabled());
    rows[0]->applyButton()->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m->toast() == std::optional<std::string>("Added \"photo editor\" and started a check"); }, 20000));
    jobsEnd();
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.bubbles().size() == 2 && p.bubbles()[1]->actionRows()[0]->applied(); }, 20000));
    EXPECT_EQ(count("SELECT COUNT(*) FROM keywords WHERE app_id=? AND label='photo editor'", {app}), 1);
    // Only the applied action is marked; the row turned quiet.
    EXPECT_FALSE(p.bubbles()[1]->actionRows()[1]->applied());
    EXPECT_TRUE(p.bubbles()[1]->actionRows()[0]->appliedMark()->isVisible());
}

TEST_F(Researcher, FailedQuestionSaysResearcherAndKeepsTheStoredQuestion) {
    auto& p = show();
    std::ofstream(state.path() / "claude.run.json") << R"({"stdout":"","stderr":"boom","exit":3})";
    m->ask("Lost?");
    ASSERT_TRUE(answered());
    ASSERT_TRUE(m->toast());
    EXPECT_EQ(m->toast()->rfind("Researcher: ", 0), 0u) << *m->toast();
    ASSERT_EQ(p.bubbles().size(), 1u);
    EXPECT_EQ(p.bubbles()[0]->textLabel()->text(), "Lost?");
}

TEST_F(Researcher, NewAnswersAddRowsAndKeepTheOthers) {
    for (int i = 0; i < 3; ++i) {
        core->repo().addChat(app, "keywords", "user", "q" + std::to_string(i), {});
        core->repo().addChat(app, "keywords", "assistant", "a" + std::to_string(i), {});
    }
    m->reloadCurrent();
    settle(*m);
    auto& p = show();
    auto before = p.bubbles();
    ASSERT_EQ(before.size(), 6u);
    core->repo().addChat(app, "audit", "user", "elsewhere", {});
    core->repo().addChat(app, "keywords", "assistant", "a3", {});
    m->reloadCurrent();
    settle(*m);
    auto after = p.bubbles();
    ASSERT_EQ(after.size(), 7u);
    for (std::size_t i = 0; i < before.size(); ++i) EXPECT_EQ(after[i], before[i]);
}

// A backend that records what the driver asks of it and hands back results.
class ScriptedBackend : public DictationBackend {
public:
    std::optional<QString> unavailable() const override { return std::nullopt; }
    bool start(Deliver deliver) override {
        ++starts;
        if (failStart) return false;
        deliver_ = std::move(deliver);
        return true;
    }
    void stop() override { ++stops; }
    void send(Result result) { deliver_(std::move(result)); }
    int starts = 0, stops = 0;
    bool failStart = false;
    Deliver deliver_;
};

TEST(VoiceInputDriver, ResultsReplaceTheTextAndAFinalOneStops) {
    auto owned = std::make_unique<ScriptedBackend>();
    ScriptedBackend* backend = owned.get();
    VoiceInput voice(std::move(owned));
    QStringList seen;
    voice.toggle([&](const QString& text) { seen << text; });
    EXPECT_TRUE(voice.listening());
    backend->send({QStringLiteral("hello"), false, false});
    backend->send({std::nullopt, false, false});  // nothing, and no stop
    backend->send({QStringLiteral("hello there"), true, false});
    QTest::qWait(50);
    EXPECT_EQ(seen, (QStringList{"hello", "hello there"}));
    EXPECT_FALSE(voice.listening());
    voice.stop();
    voice.stop();
    EXPECT_FALSE(voice.listening());
    backend->failStart = true;
    voice.toggle([](const QString&) {});
    EXPECT_FALSE(voice.listening());
    backend->failStart = false;
    voice.toggle([](const QString&) {});
    EXPECT_TRUE(voice.listening());
    voice.toggle([](const QString&) {});
    EXPECT_FALSE(voice.listening());
    EXPECT_EQ(backend->starts, 3);
}

}  // namespace

#include "ResearcherTest.moc"
