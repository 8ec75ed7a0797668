#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "CaptionsFixture.h"
#include "quillmere/captions/CaptionsPage.h"
#include "quillmere/captions/IdeaRow.h"
#include "quillmere/theme/Fields.h"
#include "quillmere/theme/KeyFocus.h"
#include "quillmere/theme/Panels.h"
#include "quillmere/theme/Vedor.h"
#include "stillbrook/captions/CaptionFit.h"

namespace captionstest {
namespace {

std::vector<QString> texts(QWidget* root) {
    std::vector<QString> out;
    for (auto* label : root->findChildren<QLabel*>()) {
        if (label->isVisibleTo(root)) out.push_back(label->text());
    }
    return out;
}

bool shows(QWidget* root, const QString& text) {
    for (const auto& t : texts(root)) {
        if (t.contains(text)) return true;
    }
    return false;
}

class Page : public CaptionsTest {
protected:
    void make(CaptionsHost h, ShotSet set) {
        page = std::make_unique<CaptionsPage>(std::move(h));
        page->resize(1280, 900);
        page->setSet(set);
        page->show();
    }
    void pictures(const std::string& name) {
        const auto folder = std::filesystem::path(TESSARINE_TEST_OUTPUT) / "captions";
        std::filesystem::create_directories(folder);
        // Rows ask for their fits as they are drawn.
        page->grab();
        ASSERT_TRUE(settle());
        for (bool dark : {true, false}) {
            Vedor::setAppearanceOverride(dark);
            // The window sets the application palette of its look.
            QApplication::setPalette(Vedor::palette());
            QImage image(page->size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Vedor::deep.now());
            page->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
            EXPECT_FALSE(image.isNull());
            image.save(
                QString::fromStdString((folder / (name + (dark ? "-dark.png" : "-light.png"))).string()),
                "PNG");
        }
        Vedor::setAppearanceOverride(std::nullopt);
        QApplication::setPalette(Vedor::palette());
    }
    std::unique_ptr<CaptionsPage> page;
};

TEST_F(Page, ShowsTiersCardsAndTheSidePanel) {
    make(host(), habitSet());
    settle();
    auto cards = page->cards();
    ASSERT_EQ(cards.size(), 5u);
    int inSearch = 0;
    for (auto* card : cards) inSearch += shows(card, "IN SEARCH") ? 1 : 0;
    EXPECT_EQ(inSearch, 3);
    EXPECT_TRUE(shows(cards[4], "Shot 5"));
    EXPECT_TRUE(shows(page->ideasColumn(), "WINNING \u00B7 TOP 3"));
    EXPECT_TRUE(shows(page->ideasColumn(), "CLOSE \u00B7 RANKS 4\u201315"));
    EXPECT_TRUE(shows(page->sidePanel(), "carries no phrase"));
    // Shots 1 and 3 both carry "habit tracker".
    EXPECT_TRUE(shows(page->sidePanel(), "Two of the first three carry the same phrase."));
    for (auto* pill : page->sidePanel()->findChildren<Pill*>())
        EXPECT_TRUE(pill->isEnabled()) << pill->title().toStdString();
    // The language rows count the shots that carry a phrase.
    bool found = false;
    for (auto* row : page->languages()->findChildren<QAbstractButton*>()) {
        if (row->accessibleName() == "English (U.S.)" ||
            row->toolTip() == "2 of 5 shots carry a phrase from the Board") {
            found = found || row->toolTip() == "2 of 5 shots carry a phrase from the Board";
        }
    }
    EXPECT_TRUE(found);
    pictures("captions-page");
}

TEST_F(Page, ClickingAnIdeaMakesItCurrentAndFitsArrive) {
    make(host(), habitSet());
    auto rows = page->cards()[1]->rows();
    ASSERT_FALSE(rows.empty());
    auto* row = static_cast<IdeaRow*>(rows[0]);
    auto idea = row->idea();
    row->click();
    ASSERT_FALSE(published_.empty());
    EXPECT_EQ(published_.back().shots[1].texts.at("en-US").caption, idea.caption);
    settle();
    page->grab();
    ASSERT_TRUE(settle());
    auto* now = static_cast<IdeaRow*>(page->cards()[1]->rows()[0]);
    EXPECT_TRUE(now->current());
    EXPECT_NE(now->fit().kind, CaptionFit::Kind::checking);
}

// A window of its own for the page, whose Tab goes through the controls in
// reading order and scrolls each into view, as the main window's does.
class WalkedWindow : public QWidget {
protected:
    bool focusNextPrevChild(bool next) override { return stepFocus(readingStops(this), next); }
};

// Verdicts come in one by one while the user walks the ideas with Tab. The
// row the keys are on stays and keeps them, and shows its verdict once it
// is in, instead of the page being rebuilt under the keys at each verdict.
TEST_F(Page, TheIdeaWithTheKeysStaysWhileItsFitComesIn) {
    auto open = std::make_shared<std::atomic<bool>>(false);
    auto h = host();
    h.measure = [open](const ShotSet&, const Shot&, const std::string&, const std::string&,
                       const std::string&) {
        // Held until the keys are on a row; bounded, so a failing test ends.
        for (int i = 0; i < 20000 && !*open; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return CaptionFit::fits(1);
    };
    WalkedWindow window;
    // The held measurement ends with the test, however the test ends.
    struct Release {
        std::shared_ptr<std::atomic<bool>> open;
        ~Release() { *open = true; }
    } release{open};
    auto* walked = new CaptionsPage(std::move(h), &window);
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(walked);
    window.resize(1280, 900);
    walked->setSet(habitSet());
    window.show();
    // The tracking switch's read rebuilds the side panel once; the walk
    // starts after it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !walked->model()->readingHistory(); }, 20000));
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QApplication::processEvents();
    QPointer<IdeaRow> row;
    for (int i = 0; i < 60 && !row; ++i) {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window, Qt::Key_Tab);
        row = dynamic_cast<IdeaRow*>(QApplication::focusWidget());
    }
    ASSERT_TRUE(row) << "Tab never reached an idea";
    QApplication::processEvents();
    EXPECT_FALSE(row->visibleRegion().isEmpty()) << "the idea with the keys is out of sight";
    int paints = 0;
    struct Count : QObject {
        int* paints;
        explicit Count(int* p) : paints(p) {}
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint) ++*paints;
            return false;
        }
    } count(&paints);
    row->installEventFilter(&count);
    ASSERT_EQ(row->fit().kind, CaptionFit::Kind::checking);
    *open = true;
    ASSERT_TRUE(settle());
    ASSERT_TRUE(row) << "the row with the keys was rebuilt as the verdicts came in";
    EXPECT_TRUE(row->hasFocus());
    EXPECT_NE(row->fit().kind, CaptionFit::Kind::checking);
    EXPECT_TRUE(QTest::qWaitFor([&] { return paints > 0; }, 5000)) << "the row never showed its verdict";
    row->removeEventFilter(&count);
}

TEST_F(Page, ALanguageWithoutPatternsWarnsAndDisablesMoreIdeas) {
    make(host(), habitSet());
    page->setLocale("nl-NL");
    settle();
    EXPECT_TRUE(shows(page->ideasColumn(),
                      "Built-in ideas cover English, German, French, Spanish, Portuguese, Italian "
                      "and Japanese. For Dutch"));
    for (auto* card : page->cards()) {
        EXPECT_FALSE(card->moreButton()->isEnabled());
        EXPECT_TRUE(card->emptyText().startsWith("No built-in ideas for Dutch") ||
                    card->emptyText() == "No phrases to build on in this market yet.")
            << card->emptyText().toStdString();
    }
    pictures("captions-no-patterns");
}

TEST_F(Page, NoBoardAndNoAI) {
    auto h = host();
    h.board.reset();
    ai_.ready = false;
    make(h, habitSet(2));
    settle();
    EXPECT_TRUE(shows(page->ideasColumn(), "No phrase ranks in the top 15 in United States yet."));
    EXPECT_TRUE(shows(page->sidePanel(), "Connect your AI in Settings"));
    for (auto* card : page->cards())
        EXPECT_EQ(card->emptyText(), "No phrases to build on in this market yet.");
    pictures("captions-empty-board");
}

TEST_F(Page, AIIdeasAndTheLastMark) {
    aiAnswer_ = {
        {"shots",
         {{{"shot", 1},
           {"ideas",
            {{{"caption", "Habits that **stick**"}, {"subline", "The habit tracker"}, {"pattern", "outcome"}},
             {{"caption", "Never break a **streak**"}, {"subline", ""}, {"pattern", "never again"}}}}}}}};
    make(host(), habitSet());
    page->model()->askAI();
    ASSERT_TRUE(settle());
    page->model()->markLive();
    ASSERT_TRUE(settle());
    EXPECT_TRUE(shows(page->sidePanel(), "Ideas by Claude Code \u00B7 your account"));
    EXPECT_TRUE(shows(page->sidePanel(), "Last marked 2026-12-18 \u00B7 measuring"));
    pictures("captions-ai-ideas");
}

// The line under the ideas names the tool that wrote them: a change of AI in
// Settings renames the button that asks, not the ideas already shown.
TEST_F(Page, TheIdeasLineNamesTheToolThatWroteThem) {
    aiAnswer_ = {{"shots",
                  {{{"shot", 1},
                    {"ideas",
                     {{{"caption", "Habits that **stick**"},
                       {"subline", "The habit tracker"},
                       {"pattern", "outcome"}}}}}}}};
    make(host(), habitSet());
    page->model()->askAI();
    ASSERT_TRUE(settle());
    ASSERT_TRUE(shows(page->sidePanel(), "Ideas by Claude Code \u00B7 your account"));

    ai_ = CaptionsAI{"codex", std::nullopt, true};
    page->model()->aiChanged();
    QApplication::processEvents();
    EXPECT_TRUE(shows(page->sidePanel(), "Ideas by Claude Code \u00B7 your account"));
    EXPECT_FALSE(shows(page->sidePanel(), "Ideas by Codex"));
    Pill* ask = nullptr;
    for (auto* pill : page->sidePanel()->findChildren<Pill*>())
        if (pill->isVisibleTo(page.get()) && pill->title() == "Ask Codex again") ask = pill;
    ASSERT_NE(ask, nullptr);
    QTest::mouseClick(ask, Qt::LeftButton);
    ASSERT_TRUE(settle());
    ASSERT_FALSE(routes_.empty());
    EXPECT_EQ(routes_.back().provider, "codex");
    EXPECT_TRUE(shows(page->sidePanel(), "Ideas by Codex \u00B7 your account"));
    EXPECT_FALSE(shows(page->sidePanel(), "Ideas by Claude Code"));
}

TEST_F(Page, ALanguageRowMakesItsLanguageCurrent) {
    make(host(), habitSet());
    settle();
    std::vector<QString> asked;
    QObject::connect(page.get(), &CaptionsPage::localeRequested,
                     [&](const QString& code) { asked.push_back(code); });
    QAbstractButton* german = nullptr;
    for (auto* row : page->languages()->findChildren<QAbstractButton*>()) {
        if (row->isVisibleTo(page->languages()) && row->accessibleName().startsWith("German")) german = row;
    }
    ASSERT_TRUE(german);
    german->click();
    EXPECT_EQ(asked, (std::vector<QString>{"de-DE"}));
    EXPECT_EQ(page->model()->locale(), "de-DE");
    settle();
    EXPECT_TRUE(shows(page->ideasColumn(), "Germany"));
}

TEST_F(Page, WithoutASetThePageIsEmpty) {
    page = std::make_unique<CaptionsPage>(host());
    EXPECT_TRUE(page->cards().empty());
    page->setSet(habitSet(0));
    settle();
    EXPECT_TRUE(page->cards().empty());
    EXPECT_TRUE(shows(page->sidePanel(), "One phrase per shot."));
}

// "They went live today", pressed with the mouse: the mark is written on a
// worker, the pill waits meanwhile and says why, and the day shows once it
// is stored.
TEST_F(Page, TheLivePillWaitsWhileItsMarkIsWritten) {
    make(host(), habitSet());
    ASSERT_TRUE(settle());
    // The side panel is rebuilt on each change: the newest pill counts, the
    // old one waits for its deletion.
    auto pill = [&]() -> Pill* {
        Pill* newest = nullptr;
        for (auto* each : page->sidePanel()->findChildren<Pill*>())
            if (each->title() == "They went live today") newest = each;
        return newest;
    };
    ASSERT_NE(pill(), nullptr);
    EXPECT_TRUE(pill()->isEnabled());
    QTest::mouseClick(pill(), Qt::LeftButton);
    ASSERT_NE(pill(), nullptr);
    EXPECT_FALSE(pill()->isEnabled());
    EXPECT_EQ(pill()->toolTip(), "Being written to History.");
    ASSERT_TRUE(settle());
    ASSERT_NE(pill(), nullptr);
    EXPECT_TRUE(pill()->isEnabled());
    EXPECT_TRUE(shows(page->sidePanel(), "Last marked 2026-12-18"));
    EXPECT_EQ(rows_->audits.changes(app_.id).size(), 1u);
}

// Space on "Ideas from Claude Code" asks for ideas: the side panel is built
// anew for each state, and the keys stay on the button that takes the
// pressed one's place, while the ideas are written and once they are in. A
// second Space meanwhile neither asks again nor reaches "They went live
// today", which would mark the captions live unasked.
TEST_F(Page, TheKeysStayOnTheIdeasButtonWhileTheIdeasAreWrittenAndAfter) {
    aiAnswer_ = {{"shots",
                  {{{"shot", 1},
                    {"ideas",
                     {{{"caption", "Habits that **stick**"},
                       {"subline", "The habit tracker"},
                       {"pattern", "outcome"}}}}}}}};
    // The AI answers once let go, so that keys are pressed while it writes.
    auto open = std::make_shared<std::atomic<bool>>(false);
    CaptionsHost h = host();
    h.runAI = [open, run = h.runAI](const std::string& prompt, const CaptionsAI& ai) {
        while (!*open) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return run(prompt, ai);
    };
    make(std::move(h), habitSet());
    // As in the window, whose screens are kept so.
    keepFocusInside(page.get());
    page->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
    ASSERT_TRUE(settle());
    auto focusedTitle = [&]() -> QString {
        auto* pill = qobject_cast<Pill*>(QApplication::focusWidget());
        return pill && page->sidePanel()->isAncestorOf(pill) ? pill->title() : QStringLiteral("(elsewhere)");
    };
    auto settleWidgets = [] {
        for (int i = 0; i < 5; ++i) {
            QApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    };
    Pill* ask = nullptr;
    for (auto* pill : page->sidePanel()->findChildren<Pill*>())
        if (pill->isVisibleTo(page.get()) && pill->title() == "Ideas from Claude Code") ask = pill;
    ASSERT_NE(ask, nullptr);
    ask->setFocus(Qt::TabFocusReason);
    QTest::keyClick(ask, Qt::Key_Space);
    settleWidgets();
    EXPECT_EQ(focusedTitle(), QString::fromUtf8("Writing…"));
    ASSERT_TRUE(QApplication::focusWidget());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    settleWidgets();
    EXPECT_EQ(focusedTitle(), QString::fromUtf8("Writing…"));
    *open = true;
    ASSERT_TRUE(settle());
    settleWidgets();
    EXPECT_EQ(focusedTitle(), "Ask Claude Code again");
    EXPECT_EQ(routes_.size(), 1u);
    EXPECT_TRUE(rows_->audits.changes(app_.id).empty()) << "a live day was marked";
    EXPECT_TRUE(shows(page->sidePanel(), "Ideas by Claude Code \u00B7 your account"));
}

// The switch and the last mark are read on a worker: until they are back
// the switch cannot be moved and says why, and nothing can be marked over a
// mark not shown yet. Then it shows what is stored and a click moves it.
TEST_F(Page, TheTrackingSwitchWaitsForItsReadAndThenMovesWithAClick) {
    CaptionHistory::setTracking(*core_, app_.id, false);
    make(host(), habitSet());
    auto toggle = [&]() -> VedorSwitch* {
        VedorSwitch* newest = nullptr;
        for (auto* each : page->sidePanel()->findChildren<VedorSwitch*>())
            if (each->accessibleName() == "Track in History") newest = each;
        return newest;
    };
    ASSERT_NE(toggle(), nullptr);
    EXPECT_TRUE(page->model()->readingHistory());
    EXPECT_FALSE(toggle()->isEnabled());
    EXPECT_EQ(toggle()->toolTip(), "Being read from History.");
    page->model()->markLive();
    EXPECT_FALSE(page->model()->storing());
    ASSERT_TRUE(settle());
    ASSERT_NE(toggle(), nullptr);
    EXPECT_FALSE(page->model()->readingHistory());
    EXPECT_TRUE(toggle()->isEnabled());
    EXPECT_FALSE(toggle()->isOn());
    EXPECT_TRUE(rows_->audits.changes(app_.id).empty());
    // The switch clicked is the one that moves: the side panel's rebuild
    // keeps it, so the keys stay on it and its change is a change of state.
    const QPointer<VedorSwitch> clicked = toggle();
    QTest::mouseClick(toggle(), Qt::LeftButton);
    ASSERT_TRUE(settle());
    QApplication::processEvents();
    EXPECT_TRUE(page->model()->tracking());
    EXPECT_TRUE(CaptionHistory::isTracking(*core_, app_.id));
    ASSERT_TRUE(clicked) << "the rebuild deleted the switch clicked";
    EXPECT_EQ(toggle(), clicked.data());
    EXPECT_TRUE(clicked->isOn());
    EXPECT_TRUE(clicked->isEnabled());
    EXPECT_EQ(page->sidePanel()->findChildren<VedorSwitch*>().size(), 1u);
}

// Every field of a shot's card shows its placeholder whole, at a page as
// narrow as the window's least size leaves it with the researcher open, so
// the field still says what it is for ("What this screen shows").
TEST_F(Page, EveryCardFieldShowsItsPlaceholderWholeOnANarrowPage) {
    make(host(), habitSet());
    page->resize(480, 900);
    settle();
    QApplication::processEvents();
    int swept = 0;
    for (auto* card : page->cards()) {
        for (auto* editor : card->findChildren<QLineEdit*>()) {
            if (!editor->isVisibleTo(page.get()) || editor->placeholderText().isEmpty() ||
                !editor->text().isEmpty())
                continue;
            ++swept;
            const int needed = QFontMetrics(editor->font()).horizontalAdvance(editor->placeholderText());
            EXPECT_GE(editor->contentsRect().width() - 4, needed) << editor->placeholderText().toStdString();
        }
    }
    EXPECT_GT(swept, 0);
}

}  // namespace
}  // namespace captionstest
