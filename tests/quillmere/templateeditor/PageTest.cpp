// The template editor page and its chat column on the off-screen platform:
// the header and its actions, the page inside the composer screen, the
// conversation, the history row, the prompt box with its pictures, dropped
// files, and pictures of the page in both looks.
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QScrollArea>
#include <QScrollBar>

#include "OnScreen.h"
#include "WrenlowFixture.h"
#include "quillmere/composer/ComposerPages.h"
#include "quillmere/composer/ComposerScreen.h"
#include "quillmere/composer/ScreenThumbCache.h"
#include "quillmere/model/WorkPool.h"
#include "quillmere/templateeditor/TemplateWrenlowPage.h"
#include "quillmere/templateeditor/WrenlowChat.h"
#include "quillmere/templateeditor/WrenlowParts.h"
#include "quillmere/theme/Fields.h"
#include "quillmere/theme/ThemedLabel.h"
#include "quillmere/window/ComposerSidePages.h"
#include "quillmere/window/Screens.h"

using namespace wrenlowtest;

namespace {

// The widgets of a type under a root: findChildren matches by the nearest
// class with its own meta-object, which the small parts do not have.
template <typename T>
std::vector<T*> under(QWidget* root) {
    // The root itself is left out, since findChildren returns descendants only. isHidden asks
    // about the widget's own flag, so a child counts even while its window is not on the screen;
    // isVisible would drop it.
    std::vector<T*> found;
    for (auto* widget : root->findChildren<QWidget*>())
        if (auto* typed = dynamic_cast<T*>(widget); typed && !widget->isHidden()) found.push_back(typed);
    return found;
}

// Tests build a composer first and the page second, so the page is destroyed before the composer
// state it refers to. Most of them then drive the page's state directly and read the widgets, or
// click the widgets and read the state.
class WrenlowPageTest : public WrenlowFixture {
protected:
    // The page registration and the two column factories are process-wide, and a test may leave a
    // lambda in them that captures its own locals. Clearing them here keeps a later test from
    // calling into a stack frame that is gone, and gives it empty holders again.
    void TearDown() override {
        ComposerPages::uninstall(ComposerPage::Kind::wrenlow);
        WrenlowColumns::preview = nullptr;
        WrenlowColumns::tweaks = nullptr;
        WrenlowFixture::TearDown();
    }
    // Makes a page and shows it at a fixed size, which the width checks rely on. The seam is set
    // before qWait first runs the event loop, so timers and queued work started by the constructor
    // find it in place. The caller owns the page.
    std::unique_ptr<TemplateWrenlowPage> page(ComposerState& c,
                                              std::optional<std::string> editing = std::nullopt) {
        auto made = std::make_unique<TemplateWrenlowPage>(c, editing);
        made->state().seams().checkPause = 40;
        made->resize(1440, 860);
        made->show();
        QTest::qWait(20);
        return made;
    }
    // Three versions with the last one, index 2, as the current one. The middle one is a tweak and
    // has no prompt, so tests can tell it from the two the AI wrote; its chip is v2 although its
    // index is 1.
    UserTemplate storedThree() {
        return store({version("One", "dark, bold captions", "ai:claude", "Dark navy, caption at the bottom."),
                      version("One", std::nullopt, "tweak", "Tilt 6°"),
                      version("Three", "warmer", "ai:claude", "A warmer gradient behind the phone.")},
                     2, "Evening glow");
    }
    // Saves one picture per look, for example name-light.png and name-dark.png. The thumbnails
    // must settle and the event loop must run after each switch, or the picture would still show
    // the former look. The override is lifted at the end because it applies to the whole process.
    static void pictures(QWidget& widget, const std::string& name) {
        for (bool dark : {false, true}) {
            Vedor::setAppearanceOverride(dark);
            ComposerThumbs::shared().settle();
            QTest::qWait(80);
            save(widget, name + (dark ? "-dark.png" : "-light.png"));
        }
        Vedor::setAppearanceOverride(std::nullopt);
    }
    // Sends the enter and the drop straight to the widget, as a real drag would in that order.
    // sendEvent returns only once the event is handled, so the mime data can live on this stack.
    // Only addresses are passed, so the files need not exist.
    static void dropFiles(QWidget& target, const std::vector<fs::path>& files) {
        QMimeData data;
        QList<QUrl> urls;
        for (const auto& file : files) urls << QUrl::fromLocalFile(QString::fromStdString(file.string()));
        data.setUrls(urls);
        QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&target, &enter);
        QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&target, &drop);
    }
};

}  // namespace

// ---- The header ----

TEST_F(WrenlowPageTest, ANewPageOffersCancelAndAHalfTransparentSaveThatCannotActYet) {
    auto c = composer();
    auto p = page(*c);
    EXPECT_EQ(p->title()->text(), "New template");
    EXPECT_EQ(p->savePill()->title(), "Save to My templates");
    EXPECT_FALSE(p->savePill()->isEnabled());
    // The opacity tells two kinds of disabled apart: 0.5 while there is nothing to save, 1.0 while
    // a round is running on a template that could be saved.
    EXPECT_EQ(p->savePill()->disabledOpacity(), 0.5);
    EXPECT_FALSE(p->savePill()->toolTip().isEmpty());
    EXPECT_TRUE(p->cancelPill()->isEnabled());
    EXPECT_EQ(p->backButton()->toolTip(), "Back to templates");
    EXPECT_EQ(p->nameField()->text(), "");
    EXPECT_EQ(p->routeChip()->toolTip(),
              "Your own AI writes the template, on your plan or key. Tessarine sells no AI.");
    // The columns: chat 300 wide, tweaks 236, the preview the rest.
    EXPECT_EQ(p->chat()->width(), 300);
    EXPECT_EQ(p->tweakHolder()->width(), 236);
    // Of the 1440 points, 300 and 236 are taken, which leaves 904 at most. The bound of 700 allows
    // for borders and gaps without fixing them.
    EXPECT_GT(p->previewHolder()->width(), 700);
    // Until the preview and tweak columns are built the holders show nothing.
    EXPECT_TRUE(p->previewHolder()->findChildren<QLabel*>().isEmpty());
    // This holds only while both column factories are null, which is why they are cleared after
    // each test.
    EXPECT_TRUE(p->tweakHolder()->findChildren<QLabel*>().isEmpty());
}

// An agent (or Settings) switches the AI while the page is open: once the
// window holds the new settings, the chip names the AI the next round uses.
TEST_F(WrenlowPageTest, TheRouteChipFollowsAProviderChangedWhileThePageIsOpen) {
    auto c = composer();
    auto p = page(*c);
    const QString before = p->routeChip()->accessibleName();
    ASSERT_FALSE(before.isEmpty());
    auto settings = rowsOf(*allowed(core)).settings.settings();
    // Picks whichever provider is not set now, so the change is real whatever the default is:
    // codex becomes claude, anything else becomes codex.
    const std::string other = settings.aiProvider == "codex" ? "claude" : "codex";
    settings.aiProvider = other;
    // The key mode is switched on for the new provider as well, because the second half of the
    // chip's text, "your key", depends on it.
    settings.aiKeyMode = std::map<std::string, bool>{{other, true}};
    rowsOf(*allowed(core)).settings.saveSettings(settings);
    // Saving only writes the stored row; the window takes it up through this reload. The composer
    // may still be busy afterwards, so the chip is read only once that is over.
    model->reloadAll();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !c->handover().busy(); }, 10000));
    const QString expected = other == "codex" ? QString::fromUtf8("Codex \u00b7 your key")
                                              : QString::fromUtf8("Claude Code \u00b7 your key");
    EXPECT_EQ(p->routeChip()->accessibleName(), expected);
    EXPECT_NE(p->routeChip()->accessibleName(), before);
    // A chip that changed its text but kept its old size would cut the longer name, so the size
    // hint is checked against the new text.
    EXPECT_GE(p->routeChip()->sizeHint().width(),
              QFontMetrics(p->routeChip()->font()).horizontalAdvance(expected));
}

TEST_F(WrenlowPageTest, AnOpenedTemplateIsEditedAndSaveWaitsFullyOpaqueWhileTheAIWrites) {
    auto c = composer();
    const auto stored = storedThree();
    auto p = page(*c, stored.id);
    EXPECT_EQ(p->title()->text(), "Edit template");
    EXPECT_EQ(p->savePill()->title(), "Save");
    EXPECT_EQ(p->nameField()->text(), "Evening glow");
    // Waits out the check that opening starts, so the pill's later changes can only come from the
    // round sent below.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !p->state().shown().checking; }, 20000));
    EXPECT_TRUE(p->savePill()->isEnabled());

    // A held AI does not answer until its gate is released. That keeps the round open for as long
    // as the test needs to look at the disabled pill, without depending on timing.
    auto ai = heldAI(answer("Four"));
    p->state().seams().makerOverride = maker(ai);
    p->state().setInput("cooler");
    p->state().send();
    EXPECT_FALSE(p->savePill()->isEnabled());
    EXPECT_EQ(p->savePill()->disabledOpacity(), 1.0);
    ai->gate->release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !p->state().requesting(); }, 20000));
    EXPECT_TRUE(p->savePill()->isEnabled());

    // Typing the name goes to the state; a save switches to the library.
    p->nameField()->setText("Cooler glow");
    // setText does not emit textEdited, which Qt keeps for edits by the user, so the signal is
    // sent by hand to reach the state the way typing does.
    Q_EMIT p->nameField()->textEdited("Cooler glow");
    EXPECT_EQ(p->state().shown().name, "Cooler glow");
    p->savePill()->click();
    EXPECT_EQ(c->page(), ComposerPage::library());
    EXPECT_EQ(library().get(stored.id)->name, "Cooler glow");
    // The three stored versions plus the one the AI has just written.
    EXPECT_EQ(library().get(stored.id)->versions.size(), 4u);
}

// Save pressed with the mouse as soon as an existing template opens, its
// first check still running: it saves and goes to the library.
TEST_F(WrenlowPageTest, SavePressedAsSoonAsATemplateOpensSaves) {
    auto c = composer();
    const auto stored = storedThree();
    // Built by hand instead of through page(), which shortens the check pause and waits 20 ms;
    // here the click should come as early as possible.
    auto p = std::make_unique<TemplateWrenlowPage>(*c, stored.id);
    p->resize(1440, 860);
    p->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(p.get()));
    // Whether the check is still running at this moment depends on the machine, so it is not
    // asserted, only printed if the save below fails.
    const bool firstCheckRunning = p->state().shown().checking && !p->state().shown().report;
    ASSERT_TRUE(p->savePill()->isEnabled());
    // A real press and release at the pill's centre, unlike click(), also fails if the pill is
    // disabled or does not take the mouse.
    QTest::mouseClick(p->savePill(), Qt::LeftButton, {}, p->savePill()->rect().center());
    EXPECT_NE(toasts().back(), "Wait for the checks to finish.");
    EXPECT_EQ(toasts().back(), "Saved to My templates") << "first check running: " << firstCheckRunning;
    EXPECT_EQ(c->page(), ComposerPage::library());
}

// An id that is not in the library must not leave an editor without content: the page falls back
// to the state of a new template, and its save makes a new entry.
TEST_F(WrenlowPageTest, AnIdMyTemplatesNoLongerHoldsOpensANewTemplate) {
    auto c = composer();
    auto p = page(*c, std::string("u-deleted1234"));
    EXPECT_EQ(p->title()->text(), "New template");
    EXPECT_EQ(p->savePill()->title(), "Save to My templates");
    EXPECT_FALSE(p->state().shown().template_);
}

TEST_F(WrenlowPageTest, BackAndCancelStopTheRoundAndBackAsksAboutUnsavedChanges) {
    auto c = composer();
    int asked = 0;
    bool leave = false;
    const auto kept = TemplateWrenlowPage::confirmLeave;
    TemplateWrenlowPage::confirmLeave = [&](QWidget*) {
        ++asked;
        return leave;
    };
    // Both ways out are tried with a round still running. The composer is set back to the editor
    // first, since each pass ends in the library and the page check would otherwise prove nothing.
    for (bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "Cancel" : "Back");
        c->setPage(ComposerPage::wrenlow());
        auto p = page(*c);
        auto ai = heldAI(answer("Glow"));
        p->state().seams().makerOverride = maker(ai);
        p->state().setInput("a glow");
        p->state().send();
        (cancel ? static_cast<QAbstractButton*>(p->cancelPill()) : p->backButton())->click();
        // Nothing to lose yet: no question, and the paid round ends with the page.
        EXPECT_EQ(asked, 0);
        EXPECT_EQ(c->page(), ComposerPage::library());
        EXPECT_FALSE(p->state().requesting());
        EXPECT_FALSE(p->state().shown().busy.has_value());
        // The worker is still held at the gate although the page has let go of the round. It is
        // released and waited for, so the late answer arrives while this pass still owns
        // everything it may touch.
        ai->gate->release();
        quillmere::workPool().waitForDone(20000);
    }
    // The late answers were dropped: neither round left a template behind.
    EXPECT_TRUE(library().all().empty());

    // With a version not saved, Back asks; staying keeps the page and the work.
    c->setPage(ComposerPage::wrenlow());
    auto p = page(*c);
    // Hands the state a finished result directly, which gives an unsaved version without running
    // an AI round.
    p->state().finish(goodResult("Glow"), "a glow", "claude");
    ASSERT_TRUE(p->state().shown().dirty);
    p->backButton()->click();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(c->page(), ComposerPage::wrenlow());
    EXPECT_TRUE(p->state().shown().template_);
    // The same click now gets the other answer, so only the answer decides between staying and
    // leaving.
    leave = true;
    p->backButton()->click();
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(c->page(), ComposerPage::library());
    // Cancel is the explicit way out: it never asks.
    c->setPage(ComposerPage::wrenlow());
    auto again = page(*c);
    again->state().finish(goodResult("Glow"), "a glow", "claude");
    again->cancelPill()->click();
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(c->page(), ComposerPage::library());
    TemplateWrenlowPage::confirmLeave = kept;
}

// ---- Inside the composer ----

TEST_F(WrenlowPageTest, TheComposerMakesOnePagePerTemplateIdAndThePrepareHookRunsOncePerState) {
    // Registers the editor with the composer's pages, so that the screen builds it itself when the
    // page changes; the other tests make the page by hand.
    installComposerSidePages();
    const auto stored = storedThree();
    int prepared = 0;
    std::vector<QObject*> seen;
    // Records which state was handed over as well as how often, so the test can match it with the
    // state of the page that is shown. It must be set before the first page is made.
    WrenlowHooks::prepare = [&](QObject& state) {
        ++prepared;
        seen.push_back(&state);
    };
    auto app = addApp();
    ComposerTab tab(model->settingsModel(), *model, *model, app);
    tab.resize(1440, 860);
    tab.show();
    ComposerScreen& screen = *tab.screen();
    // The set is opened on a worker.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen.state().loadingSet(); }, 20000));
    screen.state().setPage(ComposerPage::wrenlow());
    auto* first = dynamic_cast<TemplateWrenlowPage*>(screen.page());
    ASSERT_NE(first, nullptr);
    // The object name is the template id, or "new" when there is none, which is the same key that
    // decides whether a page is kept or replaced.
    EXPECT_EQ(first->objectName(), "new");
    EXPECT_EQ(prepared, 1);
    EXPECT_EQ(seen.back(), &first->state());
    // A redraw (any composer change) keeps the page and its state.
    screen.state().setLocale(screen.state().locale());
    // Two different changes, a locale set to its own value and an added shot, both make the
    // composer redraw. Comparing pointers shows that the page was not rebuilt, which would have
    // lost the conversation and the text being typed.
    screen.state().edits().addShot();
    EXPECT_EQ(screen.page(), first);
    EXPECT_EQ(prepared, 1);
    // Another template makes a new page with a new state.
    screen.state().setPage(ComposerPage::wrenlow(stored.id));
    auto* second = dynamic_cast<TemplateWrenlowPage*>(screen.page());
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->objectName(), QString::fromStdString(stored.id));
    EXPECT_EQ(second->state().shown().name, "Evening glow");
    EXPECT_EQ(prepared, 2);
    // Lets the check started by opening the stored template end before the tab and its page are
    // destroyed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !second->state().shown().checking; }, 20000));
}

TEST_F(WrenlowPageTest, ColumnsMadeElsewhereFillTheirHolders) {
    auto c = composer();
    TemplateWrenlowState* given = nullptr;
    // Both factories have to be in place before the page is made, because it calls them while it
    // is built. The column is made with the given parent, which puts it inside the holder where
    // findChild looks for it.
    WrenlowColumns::preview = [&](TemplateWrenlowState& state, ComposerState&, QWidget* parent) {
        given = &state;
        auto* column = new QWidget(parent);
        column->setObjectName("preview column");
        return column;
    };
    WrenlowColumns::tweaks = [](TemplateWrenlowState&, ComposerState&, QWidget* parent) {
        auto* column = new QWidget(parent);
        column->setObjectName("tweak column");
        return column;
    };
    auto p = page(*c);
    // The column gets the page's own state and not a copy, so that the preview and the chat work
    // on the same template.
    EXPECT_EQ(given, &p->state());
    EXPECT_NE(p->previewHolder()->findChild<QWidget*>("preview column"), nullptr);
    EXPECT_NE(p->tweakHolder()->findChild<QWidget*>("tweak column"), nullptr);
}

// ---- The conversation ----

TEST_F(WrenlowPageTest, TheIntroShowsUntilTheFirstLineAndAnExampleOnlyFillsThePrompt) {
    auto c = composer();
    auto p = page(*c);
    WrenlowChat& chat = *p->chat();
    ASSERT_NE(chat.intro(), nullptr);
    // Asserted, not just expected, because the lines below index into the list.
    ASSERT_EQ(chat.exampleButtons().size(), 3u);
    EXPECT_EQ(chat.exampleButtons()[1]->text(),
              "light mint background, phone straight, soft cards behind it");
    EXPECT_EQ(chat.busyRow(), nullptr);
    EXPECT_TRUE(chat.history()->isHidden());
    EXPECT_EQ(chat.promptField()->placeholderText(), "Describe your template…");
    // Text already in the prompt shows that an example replaces it and is not added to it.
    p->state().setInput("half typed");
    chat.exampleButtons()[0]->click();
    EXPECT_EQ(p->state().shown().input,
              "dark, bold captions at the bottom, tilted phone, soft orange gradient");
    EXPECT_EQ(chat.promptField()->toPlainText().toStdString(), p->state().shown().input);
    EXPECT_TRUE(p->state().shown().lines.empty());
    EXPECT_FALSE(p->state().shown().busy);

    // The busy row shows with the intro, and Stop takes it away at once.
    auto ai = heldAI(answer("Glow"));
    p->state().seams().makerOverride = maker(ai);
    // The click updates the column before it returns, so the line, the missing intro and the busy
    // row can be checked without waiting.
    chat.sendButton()->click();
    EXPECT_EQ(chat.intro(), nullptr);
    ASSERT_EQ(chat.lineViews().size(), 1u);
    ASSERT_NE(chat.busyRow(), nullptr);
    auto* stop = chat.busyRow()->findChild<QAbstractButton*>("stop");
    ASSERT_NE(stop, nullptr);
    // The AI is still held here, so the busy row goes because of the stop itself and not because
    // an answer came.
    stop->click();
    EXPECT_EQ(chat.busyRow(), nullptr);
    ai->gate->release();
}

TEST_F(WrenlowPageTest, FromTheFirstVersionOnThePromptShowsDescribeAChange) {
    auto c = composer();
    auto p = page(*c);
    WrenlowChat& chat = *p->chat();
    // A text edit paints its text and placeholder on its viewport, so that is the widget whose
    // picture has to be current.
    QWidget& prompt = *chat.promptField()->viewport();
    EXPECT_EQ(chat.promptField()->placeholderText(), "Describe your template…");
    auto ai = std::make_shared<ScriptedAI>();
    ai->say(answer("Glow"));
    p->state().seams().makerOverride = maker(ai);
    p->state().setInput("dark, bold captions");
    ASSERT_TRUE(onscreen::click(*chat.sendButton()));
    // Waits for both the end of the request and the existence of a template, since the end alone
    // would also be true for a round that failed.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !p->state().requesting() && p->state().shown().template_; }, 20000));
    // Gives the queued repaint a chance to run before the drawn field is examined.
    QTest::qWait(30);
    // The field is empty again, so its placeholder is on the screen: the new
    // one, not the one drawn while no version existed.
    EXPECT_TRUE(chat.promptField()->toPlainText().isEmpty());
    EXPECT_EQ(chat.promptField()->placeholderText(), "Describe a change…");
    // The property alone can be right while the old words are still on the screen; this compares
    // what is drawn.
    EXPECT_TRUE(onscreen::upToDate(prompt));
}

TEST_F(WrenlowPageTest, LinesShowTheirTextReferencesChipAndChecksMark) {
    auto c = composer();
    const auto shot =
        picture(dir.path() / "refs" / "a-very-long-file-name-of-a-screenshot-we-liked-a-lot.png", 300, 600);
    const auto wide = picture(dir.path() / "refs" / "wide.png", 600, 200);
    // A state without a page: the round finishes first and the chat is made afterwards, so the
    // column has to build its lines from a conversation that already exists.
    TemplateWrenlowState holder(*c, std::nullopt);
    auto ai = std::make_shared<ScriptedAI>();
    ai->say(answer("Glow", "Short."));
    holder.seams().makerOverride = maker(ai);
    holder.addReferences({shot, wide});
    holder.setInput("dark");
    holder.send();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !holder.requesting(); }, 20000));
    WrenlowChat chat(holder);
    chat.resize(300, 700);
    chat.show();
    // The cache loads thumbnails in the background. Once it is idle, a short turn of the event
    // loop lets the finished images reach their widgets and change the sizes measured below.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ScreenThumbCache::shared().busy(); }, 5000));
    QTest::qWait(20);
    ASSERT_EQ(chat.lineViews().size(), 2u);
    // The user line: its text and one row per picture, thumbnail and name.
    QWidget* user = chat.lineViews()[0];
    auto thumbs = under<RefThumb>(user);
    ASSERT_EQ(thumbs.size(), 2u);
    EXPECT_EQ(thumbs[0]->url(), shot);
    EXPECT_EQ(thumbs[0]->height(), 46);
    // A picture of 300 by 600 scaled to a height of 46 comes to 23 wide. The wide one, 600 by 200,
    // would come to 138 and is limited to 46.
    EXPECT_LT(thumbs[0]->width(), 46);  // a tall picture is narrower
    EXPECT_EQ(thumbs[1]->width(), 46);  // a wide one is held to its height
    // The label keeps the whole file name as its text while only the drawn line is shortened, so
    // the test finds it by text() and looks for the ellipsis in shownLines().
    bool cut = false;
    for (auto* label : under<ThemedLabel>(user))
        if (label->text().startsWith("a-very-long"))
            cut = label->shownLines().value(0).endsWith(QChar(0x2026));
    EXPECT_TRUE(cut);
    // The AI line: 250 wide for one word, the chip then the checks mark.
    QWidget* ai1 = chat.lineViews()[1];
    ASSERT_EQ(under<Bubble>(ai1).size(), 1u);
    auto* bubble = under<Bubble>(ai1)[0];
    EXPECT_EQ(bubble->width(), 250);
    ASSERT_EQ(under<VersionChip>(ai1).size(), 1u);
    auto* chip = under<VersionChip>(ai1)[0];
    EXPECT_EQ(chip->n(), 1);
    // In a line the chip only tells which version the answer made: it is not marked as current
    // even though that version is, and it lets the mouse through. Stepping between versions
    // belongs to the history row.
    EXPECT_FALSE(chip->current());
    EXPECT_TRUE(chip->testAttribute(Qt::WA_TransparentForMouseEvents));
    bool passed = false;
    for (auto* mark : under<WrenlowButton>(ai1)) passed = passed || mark->text() == "checks passed";
    EXPECT_TRUE(passed);
}

TEST_F(WrenlowPageTest, TheConversationScrollsToTheNewestLineOnlyWhenTheCountChanges) {
    auto c = composer();
    // The long prompts and notes make the conversation taller than the 600-point window set below;
    // without that there would be nothing to scroll. Each version gives two lines, the request and
    // the answer, so six in all.
    const auto stored = store({version("One", std::string(400, 'r'), "ai:claude", std::string(300, 'n')),
                               version("Two", std::string(400, 's'), "ai:claude", std::string(300, 'm')),
                               version("Three", std::string(400, 't'), "ai:claude", std::string(300, 'o'))},
                              2);
    auto p = page(*c, stored.id);
    p->resize(1440, 600);
    QTest::qWait(50);
    QScrollBar* bar = p->chat()->conversation()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), 0);  // opened at the oldest lines
    // Goes to the version that is already current, which refreshes the column but leaves the
    // number of lines at six.
    p->state().go(2);
    QTest::qWait(50);
    EXPECT_EQ(bar->value(), 0);  // the same lines: nothing moves
    // Without animation the bar is set to its end value at once, so it can be compared exactly.
    Motion::setReduced(true);
    p->state().undo();  // fewer lines: to the new last one
    // Stepping back from the third version to the second hides the third one's request and answer:
    // six lines become four.
    ASSERT_TRUE(QTest::qWaitFor([&] { return p->chat()->lineViews().size() == 4; }, 2000));
    QTest::qWait(50);
    QWidget* last = p->chat()->lineViews().back();
    // The value that puts the last line's lower edge at the lower edge of the view.
    // QRect::bottom() is one less than top plus height, hence the added 1: a line from 900 with
    // height 200 has bottom 1099, and with a view of 400 the bar stands at 700. The clamp covers a
    // conversation shorter than the view.
    EXPECT_EQ(bar->value(),
              std::clamp(last->geometry().bottom() + 1 - p->chat()->conversation()->viewport()->height(),
                         bar->minimum(), bar->maximum()));
    // Reduced motion is a global setting, so it is switched back for the tests that follow.
    Motion::setReduced(false);
}

// ---- History and prompt box ----

TEST_F(WrenlowPageTest, TheHistoryRowStepsBetweenVersions) {
    auto c = composer();
    const auto stored = storedThree();
    auto p = page(*c, stored.id);
    WrenlowChat& chat = *p->chat();
    EXPECT_FALSE(chat.history()->isHidden());
    EXPECT_EQ(chat.promptField()->placeholderText(), "Describe a change…");
    auto chips = chat.chips();
    ASSERT_EQ(chips.size(), 3u);
    EXPECT_EQ(std::vector<bool>({chips[0]->current(), chips[1]->current(), chips[2]->current()}),
              std::vector<bool>({false, false, true}));
    // The dashed look comes from the version's origin, "tweak", and not from its position.
    EXPECT_TRUE(chips[1]->tweak());
    EXPECT_EQ(chips[1]->text(), "v2");
    EXPECT_EQ(chips[1]->toolTip(), "Tilt 6°");
    EXPECT_EQ(chips[2]->toolTip(), "A warmer gradient behind the phone.");
    EXPECT_TRUE(chat.undoButton()->isEnabled());
    chat.undoButton()->click();
    EXPECT_EQ(p->state().shown().template_->current, 1);
    // The chips are fetched again after each step, because the row may have been rebuilt and the
    // old pointers would then be stale.
    chips = chat.chips();
    // Undo only moves the current index; the later version stays in the row and can be chosen
    // again.
    ASSERT_EQ(chips.size(), 3u);
    EXPECT_TRUE(chips[1]->current());
    EXPECT_TRUE(chips[1]->tweak());  // current and dashed
    chips[2]->click();
    EXPECT_EQ(p->state().shown().template_->current, 2);
    // The current chip still calls go: the version is checked again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !p->state().shown().checking; }, 20000));
    // The wait above brings checking to false first, so the true value below can only come from
    // this click.
    chat.chips()[2]->click();
    EXPECT_TRUE(p->state().shown().checking);
    // The first version has nothing before it, so undo is disabled there.
    chat.chips()[0]->click();
    EXPECT_FALSE(chat.undoButton()->isEnabled());
    EXPECT_EQ(chat.undoButton()->disabledOpacity(), 1.0);
}

TEST_F(WrenlowPageTest, ThePromptBoxSendsAndHoldsUpToThreePictures) {
    auto c = composer();
    auto p = page(*c);
    WrenlowChat& chat = *p->chat();
    auto& state = p->state();
    // The button counts spaces and tabs as empty but a line break as content, so "\n" enables it.
    // Sending is stricter and trims line breaks too, which the Return key shows further down.
    struct Case {
        std::string input;
        bool enabled;
    };
    for (const auto& item :
         std::vector<Case>{{"", false}, {" \t  ", false}, {"\n", true}, {" \n ", true}, {"a", true}}) {
        state.setInput(item.input);
        EXPECT_EQ(chat.sendButton()->isEnabled(), item.enabled) << item.input;
        EXPECT_EQ(chat.sendButton()->disabledOpacity(), 0.4);
    }
    // The field grows from one line to four, then scrolls.
    for (const auto& [text, lines] : std::vector<std::pair<std::string, int>>{
             {"one", 1}, {"one\ntwo", 2}, {"1\n2\n3\n4", 4}, {"1\n2\n3\n4\n5\n6", 4}}) {
        state.setInput(text);
        EXPECT_EQ(chat.promptField()->shownLines(), lines) << text;
    }
    // The last text has six lines, so the field stands at its limit of four and must be taller
    // than three.
    EXPECT_GT(chat.promptField()->height(), 3 * QFontMetrics(chat.promptField()->font()).lineSpacing());
    // Return with only line breaks does nothing: send() trims them too.
    state.setInput("\n\n");
    QTest::keyClick(chat.promptField(), Qt::Key_Return);
    EXPECT_TRUE(state.shown().lines.empty());
    EXPECT_EQ(state.shown().input, "\n\n");

    const fs::path r = dir.path() / "refs";
    // Sets the list directly, without the checks a dropped or chosen file goes through, so neither
    // the doubled path nor the absence of a file on the disk matters.
    state.setPending({r / "a.png", r / "a.png"});
    EXPECT_EQ(chat.pendingCount()->text(), "2 of 3");
    EXPECT_TRUE(chat.addPicturesButton()->isEnabled());
    EXPECT_EQ(chat.addPicturesButton()->toolTip(), "Add up to three reference pictures");
    // The same file twice: either badge removes both.
    ASSERT_EQ(chat.removeBadges().size(), 2u);
    // Removal goes by path and not by position, which is why one click empties a list with the
    // same path twice.
    chat.removeBadges()[1]->click();
    EXPECT_TRUE(state.shown().pending.empty());
    EXPECT_TRUE(chat.removeBadges().empty());
    state.setPending({r / "a.png", r / "b.png", r / "c.png"});
    EXPECT_EQ(chat.pendingCount()->text(), "3 of 3");
    EXPECT_FALSE(chat.addPicturesButton()->isEnabled());

    // Typing goes to the state, Return sends; the field empties.
    auto ai = heldAI(answer("Glow"));
    state.seams().makerOverride = maker(ai);
    // The state still holds the two line breaks from above. Clearing the field passes on to it, so
    // the typed word stands alone.
    chat.promptField()->clear();
    QTest::keyClicks(chat.promptField(), "warm");
    EXPECT_EQ(state.shown().input, "warm");
    QTest::keyClick(chat.promptField(), Qt::Key_Return);
    EXPECT_EQ(state.shown().lines.size(), 1u);
    EXPECT_EQ(chat.promptField()->toPlainText(), "");
    // The three pictures go out with the message and leave the prompt box, just as the text does.
    EXPECT_TRUE(state.shown().pending.empty());
    EXPECT_FALSE(chat.sendButton()->isEnabled());
    // While busy: typing works, sending does not.
    QTest::keyClicks(chat.promptField(), "more");
    // The field holds "more" again, so the running round is now the only reason for the disabled
    // button; it becomes enabled by itself once the round ends.
    EXPECT_FALSE(chat.sendButton()->isEnabled());
    ai->gate->release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state.requesting(); }, 20000));
    EXPECT_TRUE(chat.sendButton()->isEnabled());
}

TEST_F(WrenlowPageTest, DroppedFilesReachThePromptOneByOne) {
    auto c = composer();
    auto p = page(*c);
    WrenlowChat& chat = *p->chat();
    const fs::path r = dir.path() / "refs";
    // Six files for three places: the text file is skipped and takes no place, so 1, 2 and 3 are
    // kept in the order they were dropped, and 4 and 5 are over the limit.
    dropFiles(chat, {r / "1.png", r / "notes.txt", r / "2.jpg", r / "3.webp", r / "4.png", r / "5.png"});
    EXPECT_FALSE(chat.dropping());
    // The outline goes as soon as the drop is handled, while the paths are read only after the
    // event loop has run.
    QTest::qWait(20);
    EXPECT_EQ(p->state().shown().pending, (std::vector<fs::path>{r / "1.png", r / "2.jpg", r / "3.webp"}));
    // Pictures past the third are refused with the toast.
    ASSERT_FALSE(toasts().empty());
    EXPECT_EQ(toasts().back(), "Up to three reference pictures.");

    // A drag without files shows no outline; a drag with files does.
    QMimeData text;
    text.setText("just words");
    QDragEnterEvent words(QPoint(10, 10), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&chat, &words);
    EXPECT_FALSE(chat.dropping());
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile("/tmp/x.png")});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&chat, &enter);
    EXPECT_TRUE(chat.dropping());
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(&chat, &leave);
    EXPECT_FALSE(chat.dropping());
}

// ---- Pictures ----

TEST_F(WrenlowPageTest, PicturesOfThePageWithAConversation) {
    auto c = composer();
    auto empty = page(*c);
    pictures(*empty, "wrenlow-page-new");
    // The first request while the AI writes: the line and the busy row.
    auto writing = heldAI(answer("Glow"));
    // The held answer keeps the page in its writing state while both looks are saved, which takes
    // several turns of the event loop.
    empty->state().seams().makerOverride = maker(writing);
    empty->state().setInput(WrenlowChat::examples()[0].toStdString());
    empty->state().send();
    pictures(*empty, "wrenlow-page-writing");
    // The gate is opened before the page is destroyed, so the worker is not left waiting.
    writing->gate->release();
    empty.reset();

    const auto stored = storedThree();
    auto p = page(*c, stored.id);
    auto& state = p->state();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state.shown().checking; }, 20000));
    auto ai = std::make_shared<ScriptedAI>();
    // Two replies without JSON are queued, so a second try in the same round finds none either,
    // and the conversation gets a failed request to draw.
    ai->say("No JSON here.");
    ai->say("Still no JSON.");
    // Without a gate the replies come at once, as sendAndWait needs the round to end.
    ai->gate = nullptr;
    state.seams().makerOverride = maker(ai);
    sendAndWait(state, "make the caption much larger and put a soft grain over the background");
    // A request with pictures, still being written.
    auto waiting = heldAI(answer("Four"));
    state.seams().makerOverride = maker(waiting);
    state.addReferences(
        {picture(dir.path() / "refs" / "Calm Sunday screenshot.png", 300, 650, QColor(250, 220, 190)),
         picture(dir.path() / "refs" / "banner.png", 600, 240, QColor(40, 80, 160))});
    state.setInput("like these two: cream paper and a small phone low on the page");
    state.send();
    // Added after the send, so this picture and the text below stay in the prompt box for the next
    // request while the current one is being written.
    state.addReferences({picture(dir.path() / "refs" / "next.png", 200, 400, QColor(120, 200, 160))});
    state.setInput("then a serif caption");
    // The thumbnails have to be loaded before the pictures are saved, or they would show
    // placeholders.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ScreenThumbCache::shared().busy(); }, 5000));
    pictures(*p, "wrenlow-page-conversation");
    waiting->gate->release();
}

TEST_F(WrenlowPageTest, KeysSendFromTheColumnAndUndoTypingBeforeVersions) {
    auto c = composer();
    const auto stored = storedThree();
    auto p = page(*c, stored.id);
    p->activateWindow();
    // Keyboard focus is only given in an active window, and the setFocus calls below depend on it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(p.get()));
    WrenlowChat& chat = *p->chat();
    auto& state = p->state();
    // Ctrl+Z in the prompt field undoes the typing, not a version.
    chat.promptField()->setFocus();
    QTest::keyClicks(chat.promptField(), "abc");
    QTest::keyClick(chat.promptField(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(state.shown().template_->current, 2);
    // How much one undo takes back is up to the text field, so the test only asks that the typed
    // word is no longer whole.
    EXPECT_NE(state.shown().input, "abc");
    // With the focus elsewhere in the column it steps one version back.
    chat.conversation()->setFocus();
    // The same keys mean a version step here, from index 2 to 1, because the focused widget has no
    // typing of its own to undo.
    QTest::keyClick(chat.conversation(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(state.shown().template_->current, 1);
    // Ctrl+Return sends what the field holds.
    auto ai = heldAI(answer("Four"));
    state.seams().makerOverride = maker(ai);
    state.setInput("cooler");
    // Sent to the conversation and not to the field, which shows that the shortcut works for the
    // whole column.
    QTest::keyClick(chat.conversation(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_TRUE(state.shown().busy);
    EXPECT_EQ(state.shown().lines.back().text, "cooler");
    ai->gate->release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state.requesting(); }, 20000));
}

TEST_F(WrenlowPageTest, APictureThatCannotBeReadKeepsItsPlaceholder) {
    auto c = composer();
    // Two ways to fail: this file exists but cannot be decoded, and the other one does not exist
    // at all. Both must end the same way.
    testsupport::writeFile(dir.path() / "refs" / "broken.png", "not a picture");
    RefThumb broken(dir.path() / "refs" / "broken.png", 40);
    RefThumb missing(dir.path() / "refs" / "gone.png", 40);
    // An idle cache means that both loads have ended, so a missing image is a final result and not
    // one still on its way.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ScreenThumbCache::shared().busy(); }, 5000));
    QCoreApplication::processEvents();
    for (RefThumb* thumb : {&broken, &missing}) {
        EXPECT_FALSE(thumb->hasImage());
        // With no picture there are no proportions to follow, so the thumb keeps the full square
        // of its given height.
        EXPECT_EQ(thumb->sizeHint(), QSize(40, 40));
    }
}
