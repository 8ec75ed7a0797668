// The researcher panel on a real database with the fake AI tool: starters,
// asking, hostile answers drawn as escaped text, long unbroken words wrapped
// inside the panel, applying proposed actions once, dictation adding to the
// draft (or saying why it cannot, until a microphone appears), and the
// pictures in both looks.
#include <QDesktopServices>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QUrl>
#include <fstream>
#include <mutex>

#include "BrainstormRoad.h"
#include "FacadeStorage.h"
#include "OnScreen.h"
#include "quillmere/dictation/SoundSource.h"
#include "quillmere/dictation/SphinxDictation.h"
#include "quillmere/optimize/ResearcherPanel.h"
#include "quillmere/parts/ResearcherRules.h"
#include "quillmere/parts/VoiceInput.h"
#include "quillmere/theme/Fields.h"
#include "quillmere/theme/Motion.h"
#include "stillbrook/model/TextTools.h"

using namespace quillmere;
using namespace stillbrook;

namespace {

// Takes the addresses the desktop would open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QStringList opened;
public Q_SLOTS:
    void open(const QUrl& url) { opened << url.toString(); }
};

class Researcher : public brainstormroad::BrainstormRoad {
protected:
    void SetUp() override {
        BrainstormRoad::SetUp();
        Motion::setReduced(true);
        app = addApp({"us"});
        m = model(app);
        EXPECT_TRUE(settle(*m));
    }
    void TearDown() override {
        panel.reset();
        m.reset();
        Motion::setReduced(false);
        BrainstormRoad::TearDown();
    }
    ResearcherPanel& show() {
        panel = std::make_unique<ResearcherPanel>(m->shown(), m->optimizeModel(), *m);
        panel->resize(328, 760);
        panel->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
        return *panel;
    }
    bool answered() {
        return QTest::qWaitFor([&] { return !m->optimizeModel().busyAsk() && !m->busy(); }, 20000);
    }
    // A left click where the control shows, sent to its window as the
    // pointer would, so that whatever covers the point gets it.
    static void press(QWidget* control) {
        QWidget* window = control->window();
        const QPoint at = control->mapTo(window, control->rect().center());
        QWidget* hit = window->childAt(at);
        ASSERT_TRUE(hit == control || control->isAncestorOf(hit)) << "something covers the control";
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, at);
        QCoreApplication::processEvents();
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
    // This computer's own dictation: ready, or disabled saying why (a build
    // server has no microphone).
    if (auto why = p.voice().unavailable()) {
        EXPECT_FALSE(p.micButton()->isEnabled());
        EXPECT_EQ(p.micButton()->toolTip(), *why);
        p.voice().toggle([](const QString&) { ADD_FAILURE() << "no transcript without a microphone"; });
        EXPECT_FALSE(p.voice().listening());
        EXPECT_FALSE(p.voice().starting());
    } else {
        EXPECT_TRUE(p.micButton()->isEnabled());
        EXPECT_EQ(p.micButton()->toolTip(), "Dictate (on-device when available)");
    }
    m->optimizeModel().setChatScope("audit");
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return m->optimizeModel().chatScope() == "audit"; }, 2000));
    EXPECT_EQ(p.placeholder(), "Ask about your listing");
    // The field is empty, so the new placeholder is what it shows: the screen
    // must not keep the one drawn before.
    QTest::qWait(30);
    EXPECT_TRUE(onscreen::upToDate(*p.field()->viewport()));
    m->optimizeModel().setChatScope("keywords");
    QTest::qWait(30);
    EXPECT_EQ(p.placeholder(), "Ask about your keywords");
    EXPECT_TRUE(onscreen::upToDate(*p.field()->viewport()));
}

TEST_F(Researcher, HostileAnswersAreEscapedAndActionsApplyOnce) {
    auto& p = show();
    answer({{"reply",
             "Push **photo editor** <img src=x onerror=alert(1)> [win](javascript:alert(1)) "
             "and read [the guide](https://example.com/guide)."},
            {"actions", {{{"kind", "add_keyword"}, {"label", "photo editor"}}, {{"kind", "add_keyword"}}}}});
    p.setDraft("  What next?\n ");
    EXPECT_TRUE(p.canSend());
    p.send();
    EXPECT_EQ(p.draft(), "");
    EXPECT_TRUE(m->optimizeModel().busyAsk());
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
    m->optimizeModel().setChatScope("audit");
    EXPECT_TRUE(p.starterBlock()->isVisible());
    EXPECT_FALSE(p.starterButtons()[0]->isEnabled());
    EXPECT_TRUE(p.busyRow()->isVisible());
    p.setDraft("Another");
    EXPECT_FALSE(p.canSend());
    EXPECT_FALSE(p.sendButton()->isEnabled());
    p.send();
    EXPECT_EQ(p.draft(), "Another");
    p.setDraft("");
    m->optimizeModel().setChatScope("keywords");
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
    Q_EMIT bubbles[1]->textLabel()->linkActivated(QStringLiteral("https://example.com/guide"));
    Q_EMIT bubbles[1]->textLabel()->linkActivated(QStringLiteral("javascript:alert(1)"));
    Q_EMIT bubbles[1]->textLabel()->linkActivated(QStringLiteral("file:///etc/passwd"));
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
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return m->toast() == std::optional<std::string>("Added \"photo editor\" and started a check");
        },
        20000));
    jobsEnd();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return p.bubbles().size() == 2 && p.bubbles()[1]->actionRows()[0]->applied(); }, 20000));
    EXPECT_EQ(count("SELECT COUNT(*) FROM keywords WHERE app_id=? AND label='photo editor'", {app}), 1);
    // Only the applied action is marked; the row turned quiet.
    EXPECT_FALSE(p.bubbles()[1]->actionRows()[1]->applied());
    EXPECT_TRUE(p.bubbles()[1]->actionRows()[0]->appliedMark()->isVisible());
}

TEST_F(Researcher, LongUnbrokenWordsWrapInsideThePanelAndTheirActionsApplyByClick) {
    // A keyword field is one long word of commas.
    std::string field;
    for (const char* word :
         {"routine", "planner", "goal", "habit", "tracker", "focus", "timer", "daily", "streak", "journal",
          "mood", "reminder", "schedule", "productivity", "checklist", "todo"})
        field += std::string(field.empty() ? "" : ",") + word;
    m->optimizeModel().setChatScope("audit");
    auto& p = show();
    answer({{"reply", "Try this keyword field: " + field + " and keep the name."},
            {"actions", {{{"kind", "audit_field"}, {"label", "keywords"}, {"text", field}}}}});
    p.setDraft(QString::fromStdString("Does this fit? " + field));
    press(p.sendButton());
    ASSERT_TRUE(answered());
    QCoreApplication::processEvents();  // the relayout the reload asked for
    auto bubbles = p.bubbles();
    ASSERT_EQ(bubbles.size(), 2u);
    shoot(p, "researcher-long-words");
    // The list keeps the panel's width: every bubble and every line of text
    // lies inside the visible part of the list.
    QWidget* view = p.list()->viewport();
    EXPECT_EQ(p.list()->widget()->width(), view->width());
    for (MessageBubble* bubble : bubbles) {
        const QRect inView(bubble->mapTo(view, QPoint(0, 0)), bubble->size());
        EXPECT_GE(inView.left(), 0);
        EXPECT_LE(inView.right(), view->width() - 1) << (bubble->mine() ? "question" : "answer");
        QWidget* text = bubble->textLabel();
        EXPECT_LE(text->mapTo(view, QPoint(text->width(), 0)).x(), view->width());
    }
    // The text is all there, broken across lines, not cut.
    EXPECT_TRUE(bubbles[0]->textLabel()->text().contains(QString::fromStdString(field)));
    EXPECT_GT(bubbles[0]->textLabel()->height(), 2 * bubbles[0]->textLabel()->fontMetrics().height());
    ASSERT_EQ(bubbles[1]->actionRows().size(), 1u);
    PressButton* apply = bubbles[1]->actionRows()[0]->applyButton();
    EXPECT_LE(apply->mapTo(view, QPoint(apply->width(), 0)).x(), view->width());
    // A click where the button shows applies it.
    p.list()->ensureWidgetVisible(apply);
    QCoreApplication::processEvents();
    press(apply);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return m->toast() == std::optional<std::string>("Updated the chosen keywords"); }, 20000))
        << m->toast().value_or("no toast");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return p.bubbles().size() == 2 && p.bubbles()[1]->actionRows()[0]->applied(); }, 20000));
    const Audit audit = rowsOf(*allowed(core)).audits.audit(app);
    ASSERT_TRUE(audit.chosen);
    EXPECT_EQ(audit.chosen->keywords, TextTools::cleanKeywordField(field));
}

// The question is stored only with its answer; a failed one stays shown.
TEST_F(Researcher, FailedQuestionSaysResearcherAndKeepsTheQuestionShown) {
    auto& p = show();
    std::ofstream(state.path() / "claude.run.json") << R"({"stdout":"","stderr":"boom","exit":3})";
    m->optimizeModel().ask("Lost?");
    ASSERT_TRUE(answered());
    ASSERT_TRUE(m->toast());
    EXPECT_EQ(m->toast()->rfind("Researcher: ", 0), 0u) << *m->toast();
    ASSERT_EQ(p.bubbles().size(), 1u);
    EXPECT_EQ(p.bubbles()[0]->textLabel()->text(), "Lost?");
    EXPECT_TRUE(rowsOf(*allowed(core)).audits.chat(app, std::string("keywords")).empty());
}

TEST_F(Researcher, NewAnswersAddRowsAndKeepTheOthers) {
    for (int i = 0; i < 3; ++i) {
        rowsOf(*allowed(core)).audits.addChat(app, "keywords", "user", "q" + std::to_string(i), {});
        rowsOf(*allowed(core)).audits.addChat(app, "keywords", "assistant", "a" + std::to_string(i), {});
    }
    m->reloadCurrent();
    settle(*m);
    auto& p = show();
    auto before = p.bubbles();
    ASSERT_EQ(before.size(), 6u);
    rowsOf(*allowed(core)).audits.addChat(app, "audit", "user", "elsewhere", {});
    rowsOf(*allowed(core)).audits.addChat(app, "keywords", "assistant", "a3", {});
    m->reloadCurrent();
    settle(*m);
    auto after = p.bubbles();
    ASSERT_EQ(after.size(), 7u);
    for (std::size_t i = 0; i < before.size(); ++i) EXPECT_EQ(after[i], before[i]);
}

// Where the list's scroll bar stands after each change, until it rests.
struct ScrollTrail {
    explicit ScrollTrail(QScrollBar* bar) : bar(bar) {
        watch = QObject::connect(bar, &QScrollBar::valueChanged, bar,
                                 [this](int value) { values.push_back(value); });
    }
    ~ScrollTrail() { QObject::disconnect(watch); }
    std::string shown() const {
        std::string text;
        for (int value : values) text += std::to_string(value) + " ";
        return text;
    }
    bool restsAtBottom() {
        return QTest::qWaitFor([&] { return bar->maximum() > 0 && bar->value() == bar->maximum(); }, 5000);
    }
    QScrollBar* bar;
    std::vector<int> values;
    QMetaObject::Connection watch;
};

TEST_F(Researcher, ANewMessageScrollsIntoViewAlongACurveUnlessMotionIsReduced) {
    for (int i = 0; i < 12; ++i) {
        rowsOf(*allowed(core)).audits.addChat(app, "keywords", "user", "question " + std::to_string(i), {});
        rowsOf(*allowed(core)).audits.addChat(app, "keywords", "assistant", std::string(300, 'a'), {});
    }
    rowsOf(*allowed(core)).audits.addChat(app, "audit", "user", "listing question", {});
    m->reloadCurrent();
    settle(*m);
    Motion::setReduced(false);
    auto& p = show();
    QScrollBar* bar = p.list()->verticalScrollBar();
    // Coming on screen: straight to the newest message.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->maximum() > 0 && bar->value() == bar->maximum(); }, 5000))
        << bar->value() << " of " << bar->maximum() << ", " << p.bubbles().size() << " rows";

    bar->setValue(0);
    {
        ScrollTrail trail(bar);
        rowsOf(*allowed(core)).audits.addChat(app, "keywords", "assistant", "newest", {});
        m->reloadCurrent();
        settle(*m);
        ASSERT_TRUE(trail.restsAtBottom());
        // Its first step falls short of the bottom: the list glides there.
        ASSERT_FALSE(trail.values.empty());
        EXPECT_LT(trail.values.front(), bar->maximum()) << trail.shown();
        EXPECT_EQ(trail.values.back(), bar->maximum()) << trail.shown();
    }

    // A change of scope jumps to that scope's newest message.
    bar->setValue(0);
    {
        ScrollTrail trail(bar);
        m->optimizeModel().setChatScope("audit");
        m->optimizeModel().setChatScope("keywords");
        ASSERT_TRUE(trail.restsAtBottom());
        for (int value : trail.values) EXPECT_TRUE(value == 0 || value == bar->maximum()) << value;
    }

    // With the desktop asking for less motion the same move is one step.
    Motion::setReduced(true);
    bar->setValue(0);
    {
        ScrollTrail trail(bar);
        rowsOf(*allowed(core)).audits.addChat(app, "keywords", "assistant", "one more", {});
        m->reloadCurrent();
        settle(*m);
        ASSERT_TRUE(trail.restsAtBottom());
        EXPECT_EQ(trail.values, std::vector<int>{bar->maximum()}) << "straight to the bottom";
    }
}

TEST_F(Researcher, TheBusyArcFollowsTheDesktopsMotionSetting) {
    auto& p = show();
    answer({{"reply", "Fine."}});
    Motion::setReduced(false);
    m->optimizeModel().ask("Turning?");
    ASSERT_TRUE(p.busyRow()->isVisible());
    EXPECT_TRUE(p.busyArc()->animated());
    EXPECT_TRUE(p.busyArc()->ticking());
    ASSERT_TRUE(answered());
    Motion::setReduced(true);
    answer({{"reply", "Still."}});
    m->optimizeModel().ask("Still?");
    EXPECT_FALSE(p.busyArc()->animated());
    EXPECT_FALSE(p.busyArc()->ticking());
    ASSERT_TRUE(answered());
}

// A dictation backend the panel is given, answering when the test says.
class PanelDictation : public DictationBackend {
public:
    std::optional<QString> unavailable() const override { return reason; }
    void start(Deliver d, Opened o) override {
        ++starts;
        deliver = std::move(d);
        opened = std::move(o);
    }
    void stop() override {
        ++stops;
        if (onStop) onStop();
    }
    void finish() override { ++finishes; }
    void open(std::optional<QString> failure = std::nullopt) {
        opened(failure);
        QTest::qWait(20);
    }
    void send(const QString& text, bool final = false) {
        deliver({text, final, false});
        QTest::qWait(20);
    }
    std::optional<QString> reason;
    int starts = 0, stops = 0, finishes = 0;
    Deliver deliver;
    Opened opened;
    std::function<void()> onStop;
};

class ResearcherDictation : public Researcher {
protected:
    void SetUp() override {
        Researcher::SetUp();
        ResearcherPanel::dictation() = [this] {
            auto made = std::make_unique<PanelDictation>();
            made->reason = reason;
            backend = made.get();
            return made;
        };
    }
    void TearDown() override {
        Researcher::TearDown();
        ResearcherPanel::dictation() = [] { return DictationBackend::platform(); };
    }

    std::optional<QString> reason;
    PanelDictation* backend = nullptr;
};

TEST_F(ResearcherDictation, WordsFollowTheTypedDraftAsOneUndoStepAndSendStopsDictationFirst) {
    auto& p = show();
    p.field()->setFocus();
    QTest::keyClicks(p.field(), "Typed by hand: which keywords");
    ASSERT_EQ(p.draft(), "Typed by hand: which keywords");
    ASSERT_TRUE(p.micButton()->isEnabled());
    EXPECT_EQ(p.micButton()->toolTip(), "Dictate (on-device when available)");
    press(p.micButton());
    EXPECT_EQ(backend->starts, 1);
    // While the recogniser loads the button says so, and offers to cancel.
    EXPECT_TRUE(p.voice().starting());
    EXPECT_EQ(p.micButton()->accessibleName(), "Cancel dictation");
    EXPECT_EQ(p.micButton()->toolTip(), "Starting dictation; press to cancel.");
    shoot(p, "researcher-starting");
    EXPECT_EQ(p.placeholder(), "Ask about your keywords");
    backend->open();
    EXPECT_TRUE(p.voice().listening());
    EXPECT_EQ(p.micButton()->accessibleName(), "Stop dictation");
    backend->send("which phrases");
    EXPECT_EQ(p.draft(), "Typed by hand: which keywords which phrases");
    backend->send("which phrases should I push");
    EXPECT_EQ(p.draft(), "Typed by hand: which keywords which phrases should I push");
    shoot(p, "researcher-dictating");
    // A press stops listening; the recogniser's last words still come in.
    press(p.micButton());
    EXPECT_EQ(backend->finishes, 1);
    EXPECT_TRUE(p.voice().listening());
    backend->send("which phrases should I push first", true);
    EXPECT_FALSE(p.voice().listening());
    EXPECT_EQ(p.micButton()->accessibleName(), "Dictate");
    EXPECT_EQ(p.draft(), "Typed by hand: which keywords which phrases should I push first");
    // The whole dictation is one step back, and forward again.
    QTest::keyClick(p.field(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(p.draft(), "Typed by hand: which keywords");
    QTest::keyClick(p.field(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(p.draft(), "Typed by hand: which keywords which phrases should I push first");

    // A second dictation adds to the first one's words; what is typed
    // meanwhile stays where it was typed.
    press(p.micButton());
    backend->open();
    backend->send("and why");
    EXPECT_EQ(p.draft(), "Typed by hand: which keywords which phrases should I push first and why");
    QTest::keyClicks(p.field(), " today");
    backend->send("and why not");
    EXPECT_EQ(p.draft(), "Typed by hand: which keywords which phrases should I push first and why not today");
    // The user mends the dictated words while dictating: the mend stays, the
    // words said after them follow them.
    QTextCursor caret = p.field()->textCursor();
    caret.setPosition(int(p.draft().indexOf("and why not") + 4));
    p.field()->setTextCursor(caret);
    QTest::keyClicks(p.field(), "so ");
    backend->send("and why not this week");
    EXPECT_EQ(
        p.draft(),
        "Typed by hand: which keywords which phrases should I push first and so why not this week today");

    // Send: the dictation stops before the question goes out.
    std::optional<bool> askedBeforeStop;
    backend->onStop = [&] {
        if (!askedBeforeStop) askedBeforeStop = m->optimizeModel().busyAsk();
    };
    ASSERT_TRUE(p.sendButton()->isEnabled());
    press(p.sendButton());
    EXPECT_EQ(askedBeforeStop, std::optional<bool>(false));
    EXPECT_FALSE(p.voice().listening());
    EXPECT_TRUE(m->optimizeModel().busyAsk());
    EXPECT_EQ(p.draft(), "");
    EXPECT_EQ(p.micButton()->accessibleName(), "Dictate");
    // A result that was on its way does not bring the sent words back.
    backend->send("and why not this week at all");
    EXPECT_EQ(p.draft(), "");
    ASSERT_TRUE(answered());
    ASSERT_FALSE(p.bubbles().empty());
    EXPECT_EQ(
        p.bubbles()[0]->textLabel()->text(),
        "Typed by hand: which keywords which phrases should I push first and so why not this week today");
}

TEST_F(ResearcherDictation, APressWhileTheRecogniserLoadsCancelsTheStart) {
    auto& p = show();
    p.setDraft("keep me");
    press(p.micButton());
    ASSERT_TRUE(p.voice().starting());
    const int stops = backend->stops;
    press(p.micButton());
    EXPECT_FALSE(p.voice().starting());
    EXPECT_EQ(backend->stops, stops + 1);
    EXPECT_EQ(p.micButton()->accessibleName(), "Dictate");
    EXPECT_EQ(p.micButton()->toolTip(), "Dictate (on-device when available)");
    // The recogniser answers late: nothing listens, nothing is written.
    backend->open();
    backend->send("too late");
    EXPECT_FALSE(p.voice().listening());
    EXPECT_EQ(p.draft(), "keep me");
    // The next press starts again.
    press(p.micButton());
    EXPECT_EQ(backend->starts, 2);
    EXPECT_TRUE(p.voice().starting());
}

TEST_F(ResearcherDictation, NoMicrophoneLeavesTheButtonDisabledWithItsReason) {
    reason = QStringLiteral("No microphone found");
    auto& p = show();
    EXPECT_FALSE(p.micButton()->isEnabled());
    EXPECT_EQ(p.micButton()->toolTip(), "No microphone found");
    press(p.micButton());
    EXPECT_EQ(backend->starts, 0);
    EXPECT_FALSE(p.voice().listening());
}

TEST_F(ResearcherDictation, AMicrophoneThatWillNotOpenDisablesTheButtonAndChangesNothingElse) {
    auto& p = show();
    p.setDraft("keep me");
    press(p.micButton());
    ASSERT_EQ(backend->starts, 1);
    backend->open(QStringLiteral("The microphone could not be opened."));
    EXPECT_FALSE(p.voice().listening());
    EXPECT_FALSE(p.micButton()->isEnabled());
    EXPECT_EQ(p.micButton()->toolTip(), "The microphone could not be opened.");
    EXPECT_EQ(p.draft(), "keep me");
    EXPECT_EQ(p.placeholder(), "Ask about your keywords");
    EXPECT_TRUE(p.sendButton()->isEnabled());
}

TEST_F(ResearcherDictation, TheMessageHoldsAtMostItsLimit) {
    auto& p = show();
    p.setDraft(QString(6000, QLatin1Char('a')));
    EXPECT_EQ(p.draft().size(), ResearcherRules::messageLimit);
    // Typing into a full field adds nothing.
    p.field()->setFocus();
    QTest::keyClick(p.window()->windowHandle(), Qt::Key_B);
    EXPECT_EQ(p.draft().size(), ResearcherRules::messageLimit);
    EXPECT_FALSE(p.draft().contains('b'));
    // Dictated words stop at the same limit, and so does the dictation.
    p.setDraft("");
    press(p.micButton());
    backend->open();
    backend->send(QString(6000, QLatin1Char('c')));
    EXPECT_EQ(p.draft(), QString(ResearcherRules::messageLimit, QLatin1Char('c')));
    EXPECT_FALSE(p.voice().listening());
}

// The microphone socket as the sound server shows it: devices appear in and
// vanish from its list without a signal to anybody, as PulseAudio does.
struct Socket {
    std::mutex lock;
    QString devices;
    bool opens = true;
    void set(const QString& list, bool open = true) {
        std::lock_guard hold(lock);
        devices = list;
        opens = open;
    }
};

class SocketSource : public SoundSource {
public:
    explicit SocketSource(std::shared_ptr<Socket> socket) : socket_(std::move(socket)) {}
    std::optional<QString> missing() const override {
        std::lock_guard hold(socket_->lock);
        if (socket_->devices.isEmpty()) return QStringLiteral("No microphone found");
        return std::nullopt;
    }
    QString devices() const override {
        std::lock_guard hold(socket_->lock);
        return socket_->devices;
    }
    std::optional<QString> start(Sink) override {
        std::lock_guard hold(socket_->lock);
        if (!socket_->opens) return QStringLiteral("The microphone could not be opened.");
        return std::nullopt;
    }
    QAudioFormat format() const override {
        QAudioFormat f;
        f.setSampleFormat(QAudioFormat::Int16);
        f.setChannelCount(1);
        f.setSampleRate(16000);
        return f;
    }
    void stop() override {}

private:
    std::shared_ptr<Socket> socket_;
};

class ResearcherMicrophone : public Researcher {
protected:
    void SetUp() override {
        Researcher::SetUp();
        ResearcherPanel::dictation() = [this] {
            return std::make_unique<SphinxDictation>(std::make_unique<SocketSource>(socket));
        };
    }
    void TearDown() override {
        Researcher::TearDown();
        ResearcherPanel::dictation() = [] { return DictationBackend::platform(); };
    }
    // The pointer comes onto the control from outside it, as a user's would.
    static void pointAt(QWidget* control) {
        QWidget* window = control->window();
        QTest::mouseMove(window->windowHandle(), QPoint(2, 2));
        QCoreApplication::processEvents();
        QTest::mouseMove(window->windowHandle(), control->mapTo(window, control->rect().center()));
        QCoreApplication::processEvents();
    }
    std::shared_ptr<Socket> socket = std::make_shared<Socket>();
};

TEST_F(ResearcherMicrophone, AMicrophonePluggedInLaterIsNoticedWhenPointedAtAndInAWhile) {
    if (!SphinxDictation::installed(SphinxDictation::defaultModel()))
        GTEST_SKIP() << "PocketSphinx's American English model is not installed (pocketsphinx-en-us)";
    auto& p = show();
    PressButton* mic = p.micButton();
    EXPECT_FALSE(mic->isEnabled());
    EXPECT_EQ(mic->toolTip(), "No microphone found");
    // Plugged in: the list shows it at once, nobody says so. Pointing at the
    // disabled button is enough for it to look again.
    socket->set(QStringLiteral("usb-mic"));
    QCoreApplication::processEvents();
    EXPECT_FALSE(mic->isEnabled());
    pointAt(mic);
    EXPECT_TRUE(mic->isEnabled());
    EXPECT_EQ(mic->toolTip(), "Dictate (on-device when available)");
    // Unplugged and plugged in again with no pointer near: the shown panel
    // looks again now and then.
    QTest::mouseMove(p.window()->windowHandle(), QPoint(2, 2));
    socket->set(QString());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !mic->isEnabled(); }, 3 * ResearcherPanel::recheckEvery));
    EXPECT_EQ(mic->toolTip(), "No microphone found");
    socket->set(QStringLiteral("usb-mic"), false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return mic->isEnabled(); }, 3 * ResearcherPanel::recheckEvery));

    // It will not open: the button says so, and looking again at the same
    // devices changes nothing.
    press(mic);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !p.voice().starting(); }, 60000));
    EXPECT_FALSE(p.voice().listening());
    EXPECT_FALSE(mic->isEnabled());
    EXPECT_EQ(mic->toolTip(), "The microphone could not be opened.");
    pointAt(mic);
    EXPECT_FALSE(mic->isEnabled());
    // Another microphone: worth another try, and it opens.
    socket->set(QStringLiteral("usb-mic\nheadset"));
    pointAt(mic);
    ASSERT_TRUE(mic->isEnabled());
    press(mic);
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.voice().listening(); }, 60000));
    EXPECT_EQ(mic->accessibleName(), "Stop dictation");
}

}  // namespace

#include "ResearcherTest.moc"
#include "quillmere/model/OptimizeModel.h"
