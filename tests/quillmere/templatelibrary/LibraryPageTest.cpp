// The template library page over a real database and template folder: the
// sections and cards, the selection and its fallbacks, the detail panel, and
// every action (use, duplicate, rename, delete, export, import, the editor
// pages) with its toast; pictures of the page in both looks.
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <fstream>

#include <nlohmann/json.hpp>

#include "ComposerFixture.h"
#include "quillmere/composer/ComposerPages.h"
#include "quillmere/composer/ComposerParts.h"
#include "quillmere/templatelibrary/TemplateActions.h"
#include "quillmere/templatelibrary/TemplateCards.h"
#include "quillmere/templatelibrary/TemplateDetail.h"
#include "quillmere/templatelibrary/TemplateLibraryPage.h"
#include "quillmere/theme/Fields.h"
#include "quillmere/window/ComposerSidePages.h"
#include "stillbrook/facade/composer/ComposerWork.h"
#include "stillbrook/model/Clock.h"
#include "stillbrook/templates/TemplateFile.h"
#include "stillbrook/templates/TemplateLibrary.h"

using namespace composertest;

namespace {

// Each test runs on one app and its ComposerState, with the page built on demand by open(). The
// file panels and the reveal step are replaced by callbacks that note what they were asked, so no
// system window opens. Tests act by clicks or through actions(), then check three places: the
// composer's state, the template folder through library(), and the toasts.
class LibraryPageTest : public ComposerFixture {
protected:
    void SetUp() override {
        ComposerFixture::SetUp();
        app = addApp();
        composer = state(app);
        watchToasts();
    }
    // The page holds a reference to the composer, so it goes first, and both go before the base
    // fixture takes down the model under them. The page registry and the fixed clock are static
    // and outlive a test: an editor installed here, or a clock stopped in June 2026, would
    // otherwise leak into the next one.
    void TearDown() override {
        page.reset();
        composer.reset();
        ComposerPages::uninstall(ComposerPage::Kind::wrenlow);
        ComposerPages::uninstall(ComposerPage::Kind::library);
        stillbrook::Clock::fixedNow.reset();
        ComposerFixture::TearDown();
    }
    // Builds a new page and drops the one from an earlier call, so a reference returned before is
    // dead after the next open(). The composer is kept: selection, set and composer page carry
    // over from one page to the next.
    TemplateLibraryPage& open() {
        page = std::make_unique<TemplateLibraryPage>(*composer);
        page->resize(1200, 860);
        // The callbacks read saveTo and openFrom when the panel is asked for, not now, so a test
        // can set them after open(). An empty value plays the user cancelling the panel.
        page->actions().setSavePicker([this](const QString& proposed) -> std::optional<fs::path> {
            proposals.push_back(proposed);
            return saveTo;
        });
        page->actions().setOpenPicker([this](const QString& message) -> std::optional<fs::path> {
            messages.push_back(message);
            return openFrom;
        });
        page->actions().setReveal([this](const fs::path& file) { revealed.push_back(file); });
        page->show();
        // Lets the events queued by show() run, so that layout and visibility are settled before a
        // test asks for cards in view or clicks on one.
        QCoreApplication::processEvents();
        return *page;
    }
    // A new library over the data folder at each call, apart from the one the page works with.
    // Tests use it to see what is really stored and to change files behind the page's back.
    TemplateLibrary library() const { return TemplateLibrary(core->dataDir()); }
    // A stored own template copied from a built-in, with the origin given.
    UserTemplate stored(const std::string& name, const std::string& origin,
                        const std::string& from = "edge") {
        auto lib = library();
        // The HTML and the version come from the built-in, so the template is a valid one. Name
        // and origin are then replaced, which lets a test pose it as AI made ("ai:claude"), copied
        // ("copy:edge") or of unknown origin ("").
        UserTemplate t = lib.duplicate(from);
        t.name = name;
        t.origin = origin;
        lib.save(t);
        return t;
    }
    // Changes a copy and publishes it whole, the way the state expects a new set, so that an open
    // page hears of the change. The composer must have a set: the pointer is not checked.
    void editSet(const std::function<void(ShotSet&)>& change) {
        ShotSet set = *composer->set();
        change(set);
        composer->publish(set);
    }
    // Shots count from 0, and the caption goes to the composer's current language. Only the first
    // shot's caption shows in thumbnails.
    void setCaption(std::size_t shot, const std::string& caption) {
        editSet([&](ShotSet& set) { set.shots[shot].texts[composer->locale()].caption = caption; });
    }
    // The titles in the panel's own order, so a comparison checks the order as well as the choice
    // of buttons. Needs an open page.
    std::vector<std::string> buttonTitles() const {
        std::vector<std::string> out;
        for (auto* b : page->detail()->buttons()) out.push_back(b->title().toStdString());
        return out;
    }
    // The toast showing now; a repeat of the same text shows no change.
    std::string lastToast() const { return model->toast().value_or(""); }
    // Clears both the toast on show and the recorded list. Without the first, an action that
    // repeats the last text could not be told from one that said nothing.
    void clearToast() {
        model->status().setToast(std::nullopt);
        toasts_.clear();
    }

    TrackedApp app;
    // Declared before the page, because members are destroyed in reverse order and the page refers
    // to the composer.
    std::unique_ptr<ComposerState> composer;
    std::unique_ptr<TemplateLibraryPage> page;
    // Answers for the save and open panels; empty means cancelled.
    std::optional<fs::path> saveTo;
    std::optional<fs::path> openFrom;
    // What the panels were asked with: proposed file names here, the open panel's messages below.
    // Their sizes also tell how often a panel came up.
    std::vector<QString> proposals;
    std::vector<QString> messages;
};

std::vector<std::string> ids(const std::vector<TemplateCard*>& cards) {
    std::vector<std::string> out;
    for (auto* c : cards) out.push_back(c->id());
    return out;
}

// ---- Sections, cards and filter ----

TEST_F(LibraryPageTest, ListsOursThenMineWithCountsAndTheNewCardLast) {
    stored("Sunrise", "ai:claude");
    stored("Dusk", "copy:edge");
    stored("Found", "");
    auto& p = open();
    const auto gallery = ComposerTemplates::gallery();
    EXPECT_EQ(p.oursTitle().toStdString(), "Ours \u00B7 " + std::to_string(gallery.size()));
    EXPECT_EQ(p.mineTitle().toStdString(), "Mine \u00B7 3");
    ASSERT_EQ(p.mine().size(), 3u);
    std::vector<std::string> expected;
    for (const auto& t : gallery) expected.push_back(t.manifest.id);
    // The order of the own templates is taken from the page, because templates stored within the
    // same second have no fixed order. What is checked is that they follow the built-in ones and
    // that the cards match the lists.
    for (const auto& t : p.mine()) expected.push_back(t.id);
    EXPECT_EQ(ids(p.cards()), expected);
    ASSERT_NE(p.newCard(), nullptr);

    // Badges: none for ours; AI, copy and file (an empty origin too) for mine.
    std::map<std::string, std::optional<QString>> badges;
    for (auto* c : p.cards()) badges[c->name().toStdString()] = c->badge();
    EXPECT_EQ(badges["Bold"], std::nullopt);
    EXPECT_EQ(badges["Sunrise"], QString("AI"));
    EXPECT_EQ(badges["Dusk"], QString("copy"));
    EXPECT_EQ(badges["Found"], QString("file"));
    EXPECT_EQ(p.card("bold")->accessibleName(), "Bold, ours");
    // The name is read from the page's list for the same reason: which of the three stands last
    // can differ from run to run.
    EXPECT_EQ(p.card(p.mine()[2].id)->accessibleName(), QString::fromStdString(p.mine()[2].name + ", mine"));
}

TEST_F(LibraryPageTest, TheFilterShowsOursMineOrBoth) {
    auto& p = open();
    const auto gallery = ComposerTemplates::gallery().size();
    struct Case {
        QString filter;
        bool ours, mine;
        std::size_t cards;
    };
    // Nothing is stored, so "mine" gives 0 cards, yet the New template card is there: it is not
    // counted in cards(). An unknown word acts like "all" instead of hiding both sections.
    for (const Case& c : std::vector<Case>{{"ours", true, false, gallery},
                                           {"mine", false, true, 0},
                                           {"all", true, true, gallery},
                                           {"nonsense", true, true, gallery}}) {
        p.setFilter(c.filter);
        EXPECT_EQ(p.showsOurs(), c.ours) << c.filter.toStdString();
        EXPECT_EQ(p.showsMine(), c.mine) << c.filter.toStdString();
        EXPECT_EQ(p.cards().size(), c.cards) << c.filter.toStdString();
        EXPECT_EQ(p.newCard() != nullptr, c.mine) << "the New template card belongs to Mine";
    }
    EXPECT_EQ(p.mineTitle(), "Mine \u00B7 0");
    // The header's control sets the filter too.
    QTest::mouseClick(p.filterControl(), Qt::LeftButton, {},
                      p.filterControl()->itemRect(1).center().toPoint());
    // Item 1, counted from 0, is "ours". The loop ended on "nonsense", so this value can only come
    // from the click.
    EXPECT_EQ(p.filter(), "ours");
}

// ---- Selection ----

TEST_F(LibraryPageTest, SelectionFallsBackToTheSetTemplateThenBold) {
    auto& p = open();
    // Nothing has been selected yet, so the page answers with a fallback. The steps below go up in
    // rank: the set's template "paper" replaces "bold", then an explicit selection of "edge" beats
    // the set.
    EXPECT_EQ(p.selected(), "bold");
    editSet([](ShotSet& set) { set.template_ = "paper"; });
    EXPECT_EQ(p.selected(), "paper");
    composer->setLibrarySelection(std::string("edge"));
    EXPECT_EQ(p.selected(), "edge");
    // Exactly one card wears the ring.
    std::vector<std::string> ringed;
    // The ring is gathered from the cards themselves, which shows that they follow a selection
    // made on the composer and not through a click.
    for (auto* c : p.cards())
        if (c->selected()) ringed.push_back(c->id());
    EXPECT_EQ(ringed, std::vector<std::string>{"edge"});
}

TEST_F(LibraryPageTest, WithoutASetEveryCardIsEmptyAndBoldIsSelected) {
    // The state would otherwise create a set for an app without one. The hook has to be off before
    // the second ComposerState is built, and a model and app of its own keep the fixture's
    // composer out of it.
    ComposerHooks::createIfMissing = false;
    AppModel snapshotModel(core, true, std::nullopt, std::nullopt);
    auto other = addApp(AppKind::mine, std::nullopt, {"us"}, "No Set Yet");
    ComposerState bare(snapshotModel.settingsModel(), snapshotModel, snapshotModel, other);
    ASSERT_FALSE(bare.set());
    TemplateLibraryPage p(bare);
    p.resize(1200, 860);
    p.show();
    // Planning is asked for outright, so an empty picture below means there was no shot to draw
    // and not that the card was never reached.
    p.planVisible();
    EXPECT_EQ(p.selected(), "bold");
    for (auto* c : p.cards()) {
        EXPECT_FALSE(c->inSet()) << c->id();
        EXPECT_EQ(c->picture()->box(), nullptr) << c->id();
    }
    EXPECT_TRUE(p.card("bold")->selected());
    EXPECT_EQ(p.thumbFor(*ComposerTemplates::get("bold")), nullptr);
}

TEST_F(LibraryPageTest, ACardClickSelectsDisarmsDeleteAndLoadsTheName) {
    const auto mineOne = stored("Sunrise", "ai:claude");
    auto& p = open();
    composer->setLibrarySelection(mineOne.id);
    // The first remove() only arms the deletion, so the template is still there for the clicks
    // below. Clicking another card must take the arming back, or a later single press would
    // delete.
    p.actions().remove(*p.own(mineOne.id));
    ASSERT_EQ(p.confirmDelete(), mineOne.id);
    QTest::mouseClick(p.card("edge"), Qt::LeftButton);
    EXPECT_EQ(composer->librarySelection(), std::optional<std::string>("edge"));
    EXPECT_EQ(p.confirmDelete(), std::nullopt);
    EXPECT_TRUE(p.card("edge")->selected());
    EXPECT_FALSE(p.card(mineOne.id)->selected());
    // Selecting the own template again fills the name field with its name.
    QTest::mouseClick(p.card(mineOne.id), Qt::LeftButton);
    // renaming() is the text being edited, kept apart from the stored name. Selecting loads it, so
    // text typed for one template cannot end up on another.
    EXPECT_EQ(p.renaming(), "Sunrise");
    ASSERT_NE(p.detail()->nameField(), nullptr);
    EXPECT_EQ(p.detail()->nameField()->text(), "Sunrise");
    EXPECT_TRUE(toasts().empty());
}

TEST_F(LibraryPageTest, InThisSetMarksOnlyTheWholeSetTemplate) {
    editSet([](ShotSet& set) {
        set.template_ = "split";
        // Shot 0 has "card" as its own template while the set has "split". The mark follows the
        // set alone, so "card" stays unmarked although a shot uses it.
        set.shots[0].template_ = "card";
    });
    auto& p = open();
    std::vector<std::string> marked;
    for (auto* c : p.cards())
        if (c->inSet()) marked.push_back(c->id());
    EXPECT_EQ(marked, std::vector<std::string>{"split"});
}

// ---- Thumbnails ----

TEST_F(LibraryPageTest, ThumbnailsUseTheFirstShotInTheTemplatesOwnColours) {
    auto& p = open();
    const auto edge = *ComposerTemplates::get("edge");
    // Boxes are compared by pointer: an equal pointer means the page to draw came out the same and
    // the box was reused, a different one means it has to be drawn again.
    auto plain = p.thumbFor(edge);
    ASSERT_NE(plain, nullptr);
    // Colour choices of the set and its shots do not reach the thumbnail.
    editSet([](ShotSet& set) {
        // One colour at set level and one at shot level, since both would win over the template's
        // colours if the thumbnail took the set's options along.
        set.options.colors["--bg"] = "#FF0000";
        set.shots[0].options.colors["--ink"] = "#00FF00";
    });
    EXPECT_EQ(p.thumbFor(edge), plain) << "same page, same box";
    // A caption on another shot does not change it either; one on the first does.
    setCaption(1, "Second shot");
    EXPECT_EQ(p.thumbFor(edge), plain);
    setCaption(0, "First shot");
    EXPECT_NE(p.thumbFor(edge), plain);
    EXPECT_NE(p.thumbFor(*ComposerTemplates::get("paper")), p.thumbFor(edge));

    // Cards in view are planned and filled by the renderer.
    p.planVisible();
    ASSERT_TRUE(p.card("bold")->planned());
    // settle() waits for the renderer to finish, and the event loop must then run once so that the
    // finished picture reaches the card. Reading the card before both steps could find it still
    // empty.
    ASSERT_TRUE(ComposerThumbs::shared().settle());
    QCoreApplication::processEvents();
    ASSERT_NE(p.card("bold")->picture()->box(), nullptr);
    EXPECT_FALSE(p.card("bold")->picture()->box()->image().isNull());
}

TEST_F(LibraryPageTest, OnlyCardsInViewPlanTheirThumbnails) {
    // Thirty own templates, listed after the built-in ones, make the page far taller than its 860
    // pixels. The first card is planned on opening, the last one not until it is scrolled into
    // view, which keeps a big library from rendering everything at once.
    for (int i = 0; i < 30; ++i) stored("Mine " + std::to_string(i), "ai:claude");
    auto& p = open();
    EXPECT_TRUE(p.card("bold")->planned());
    const auto& last = p.mine().back();
    EXPECT_FALSE(p.card(last.id)->planned()) << "far below the fold";
}

// ---- Detail panel ----

TEST_F(LibraryPageTest, ABuiltInTemplateIsDescribedForUseAndDuplicationOnly) {
    auto& p = open();
    auto* d = p.detail();
    const auto bold = *ComposerTemplates::get("bold");
    EXPECT_FALSE(d->empty());
    EXPECT_EQ(d->shownName().toStdString(), bold.manifest.name);
    EXPECT_EQ(d->subline().toStdString(), bold.manifest.summary);
    EXPECT_EQ(d->nameField(), nullptr);
    // A built-in template has no name field and no edit, export or delete button: to change one,
    // the user duplicates it first.
    EXPECT_EQ(buttonTitles(), (std::vector<std::string>{"Use for this set", "Duplicate to change it"}));
    EXPECT_EQ(d->buttons()[0]->kind(), PillKind::primary);
    EXPECT_EQ(d->note(), TemplateDetail::builtInNote());
}

TEST_F(LibraryPageTest, AnOwnTemplateHasItsNameFieldOriginLineAndFiveButtons) {
    // The clock is stopped before the template is stored, so its date and the page's idea of today
    // come from the same moment and the line ends in "today" whenever the test runs.
    stillbrook::Clock::fixedNow =
        stillbrook::Moment(std::chrono::seconds(1781438400));  // 2026-06-14 12:00 UTC
    const auto t = stored("Sunrise: v2", "ai:claude");
    auto& p = open();
    composer->setLibrarySelection(t.id);
    auto* d = p.detail();
    ASSERT_NE(d->nameField(), nullptr);
    EXPECT_EQ(d->nameField()->text(), "Sunrise: v2");
    EXPECT_EQ(d->subline(), "Made with Claude Code \u00B7 1 version \u00B7 today");
    EXPECT_EQ(buttonTitles(), (std::vector<std::string>{"Use for this set", "Edit with AI", "Duplicate",
                                                        "Export file\u2026", "Delete"}));
    EXPECT_EQ(d->button("Delete")->kind(), PillKind::danger);
    // The file name is made from the template's name: in "Sunrise: v2" the colon and the space
    // together become one hyphen, giving "Sunrise-v2".
    EXPECT_EQ(d->note(),
              "Exports as Sunrise-v2.tesstemplate: one HTML file, its manifest and nothing else. "
              "Checked again when someone imports it.");
}

TEST_F(LibraryPageTest, AnUnknownSelectionLeavesThePanelEmpty) {
    auto& p = open();
    composer->setLibrarySelection(std::string("u-gone"));
    // The fallback to the set's template or bold is for no selection at all. An id that leads
    // nowhere leaves the panel empty, so the user is not shown another template's buttons in its
    // place.
    EXPECT_TRUE(p.detail()->empty());
    EXPECT_TRUE(p.detail()->buttons().empty());
    EXPECT_TRUE(p.detail()->note().isEmpty());
}

TEST_F(LibraryPageTest, SizeChipsFollowTheManifestsSizeList) {
    TemplateManifest every = ComposerTemplates::get("bold")->manifest;
    // A manifest without a size list supports every size, which differs from a list that names
    // some.
    every.sizes.reset();
    const std::vector<TemplateDetail::SizeChip> all{{"6.3\"", true},     {"6.9\"", true}, {"6.5\"", true},
                                                    {"iPad 13\"", true}, {"Play", true},  {"Duo", true}};
    EXPECT_EQ(TemplateDetail::sizeChips(every), all);
    TemplateManifest one = every;
    one.sizes = std::vector<std::string>{"iphone-63"};
    const auto chips = TemplateDetail::sizeChips(one);
    // All six chips stay even when the manifest lists one size; the others are shown as
    // unsupported. Asserted, because the lines below index into the list.
    ASSERT_EQ(chips.size(), 6u);
    EXPECT_TRUE(chips[0].supported);
    for (std::size_t i = 1; i < chips.size(); ++i) EXPECT_FALSE(chips[i].supported) << i;
}

TEST_F(LibraryPageTest, TheFontLineNamesTheFontTheBundledOneAndTheCJKFallback) {
    const auto bold = *ComposerTemplates::get("bold");
    ComposerTemplate noFont = bold;
    noFont.manifest.fonts.clear();
    ComposerTemplate georgia = bold;
    georgia.manifest.fonts = {"Georgia"};
    UserTemplate tweaked = stored("Tweaked", "ai:claude");
    // A font chosen in the version's tweak wins over the manifest's: Georgia in the manifest and
    // Futura in the tweak gives "Futura". Without a tweak the manifest's font is shown.
    tweaked.versions[0].tweak.font = "Futura";
    UserTemplate untweaked = tweaked;
    untweaked.versions[0].tweak.font.reset();
    ShotSet japanese = *composer->set();
    // Both Korean and Japanese are in the set, but the line names one system font, the Korean one.
    // The same template with the set as it was created gets no such addition.
    japanese.locales = {"en-US", "ko", "ja"};

    struct Case {
        // The cases point to the templates above and do not own them, so those must stay alive and
        // unmoved until the loop is done.
        const ComposerTemplate* tpl;
        const UserTemplate* own;
        std::optional<ShotSet> set;
        QString expected;
    };
    ComposerTemplate interManifest = bold;
    interManifest.manifest.fonts = {"Inter Tight"};
    const std::vector<Case> cases{
        {&noFont, nullptr, std::nullopt, "Inter Tight (built in)"},
        {&georgia, nullptr, std::nullopt, "Georgia"},
        {&georgia, &tweaked, std::nullopt, "Futura"},
        {&interManifest, &untweaked, std::nullopt, "Inter Tight (built in)"},
        {&georgia, nullptr, *composer->set(), "Georgia"},
        {&georgia, nullptr, japanese, "Georgia \u00B7 system font for Korean"},
    };
    for (const auto& c : cases) EXPECT_EQ(TemplateDetail::fontLine(*c.tpl, c.own, c.set), c.expected);
}

TEST_F(LibraryPageTest, WhenGivesTodayADayAndMonthOrNothing) {
    stillbrook::Clock::fixedNow =
        stillbrook::Moment(std::chrono::seconds(1781438400));  // 2026-06-14 12:00 UTC
    EXPECT_EQ(TemplateLibraryPage::when("2026-06-14T12:00:00Z"), "today");
    // Only the day is compared, which leaves the month's spelling open.
    const QString earlier = TemplateLibraryPage::when("2026-03-14T12:00:00Z");
    EXPECT_TRUE(earlier.startsWith("14 ")) << earlier.toStdString();
    EXPECT_NE(earlier, "today");
    // 14:00 at +02:00 is 12:00 UTC, the fixed moment itself. It shows that a numeric offset is
    // read as well as Z.
    EXPECT_EQ(TemplateLibraryPage::when("2026-06-14T14:00:00+02:00"), "today") << "an offset counts";
    // The whole text must be a full date and time in the expected form. A date alone, a space in
    // place of the T, fractions of a second, text after the end and numbers out of range (month
    // 13, hour 99) all give an empty string and not a wrong date.
    for (const char* bad : {"", "yesterday", "2026-03-14", "2026-03-14 12:00:00", "2026-13-40T99:00:00Z",
                            "2026-03-14T12:00:00.250Z", "2026-03-14T12:00:00Z trailing"})
        EXPECT_EQ(TemplateLibraryPage::when(bad), "") << bad;
}

// ---- Use, edit, new ----

TEST_F(LibraryPageTest, UseMakesTheTemplateTheSetsOnEveryShotWithoutColourChoices) {
    // Three choices that would keep the new template from looking the same everywhere: a colour on
    // the set, a template on shot 1 and a colour on shot 2. Using a template has to clear all
    // three.
    editSet([](ShotSet& set) {
        set.options.colors["--bg"] = "#123456";
        set.shots[1].template_ = "card";
        set.shots[2].options.colors["--ink"] = "#FFFFFF";
    });
    // The composer starts on the set, so it is moved to the library first; otherwise the return to
    // the set checked below would prove nothing.
    composer->setPage(ComposerPage::library());
    auto& p = open();
    p.actions().use("paper");
    const auto& set = *composer->set();
    EXPECT_EQ(set.template_, "paper");
    EXPECT_TRUE(set.options.colors.empty());
    for (const auto& shot : set.shots) {
        EXPECT_EQ(shot.template_, std::nullopt);
        EXPECT_TRUE(shot.options.colors.empty());
    }
    EXPECT_EQ(composer->page(), ComposerPage::set());
    // At this point the change is in memory and a save is scheduled. The database is read only
    // after the saved signal, since an earlier read would give the old set.
    EXPECT_TRUE(composer->saver().savePending());
    EXPECT_EQ(lastToast(), ComposerTemplates::get("paper")->manifest.name + " is on every shot");
    // The debounced save writes it.
    QSignalSpy saved(composer.get(), &ComposerState::saved);
    ASSERT_TRUE(saved.wait(3000));
    auto fromDisk = allowed(core)->composer().shotSets(app.id).front();
    EXPECT_EQ(fromDisk.template_, "paper");
    EXPECT_TRUE(fromDisk.options.colors.empty());

    // There is no manifest to take a name from for this id, so the toast falls back to the word
    // "Template".
    p.actions().use("no-such-template");
    EXPECT_EQ(lastToast(), "Template is on every shot");
}

TEST_F(LibraryPageTest, ADoubleClickUsesTheCardsTemplate) {
    auto& p = open();
    QTest::mouseDClick(p.card("split"), Qt::LeftButton);
    EXPECT_EQ(composer->set()->template_, "split");
    EXPECT_EQ(composer->page(), ComposerPage::set());
}

TEST_F(LibraryPageTest, EscapeAndTheBackButtonReturnToTheSet) {
    composer->setPage(ComposerPage::library());
    auto& p = open();
    p.activateWindow();
    p.setFocus();
    QTest::keyClick(&p, Qt::Key_Escape);
    EXPECT_EQ(composer->page(), ComposerPage::set());
    composer->setPage(ComposerPage::library());
    // findChild() gives the first button it meets in the page, so the tooltip is checked before
    // the click to be sure it is the back button.
    auto* back = p.findChild<QAbstractButton*>();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->toolTip(), "Back to the set");
    back->click();
    EXPECT_EQ(composer->page(), ComposerPage::set());
}

TEST_F(LibraryPageTest, TheEditorOpensForANewOrAnOwnTemplateWhenItIsInstalled) {
    const auto t = stored("Sunrise", "ai:claude");
    // An empty widget plays the editor. The page asks only whether this kind is installed, and the
    // test looks at where the composer is sent, not at what would be shown there.
    ComposerPages::install(ComposerPage::Kind::wrenlow, [](ComposerState&, const ComposerPage&,
                                                           QWidget* parent) { return new QWidget(parent); });
    auto& p = open();
    EXPECT_TRUE(p.newPill()->isEnabled());
    p.newPill()->click();
    // No id means a new template; "Edit with AI" below passes the id of the template to open. The
    // composer goes back to the library in between, so the pill and the card are each shown to
    // work.
    EXPECT_EQ(composer->page(), ComposerPage::wrenlow(std::nullopt));
    composer->setPage(ComposerPage::library());
    p.newCard()->click();
    EXPECT_EQ(composer->page(), ComposerPage::wrenlow(std::nullopt));
    composer->setLibrarySelection(t.id);
    p.detail()->button("Edit with AI")->click();
    EXPECT_EQ(composer->page(), ComposerPage::wrenlow(t.id));
    EXPECT_EQ(composer->librarySelection(), std::optional<std::string>(t.id)) << "the selection stays";
}

TEST_F(LibraryPageTest, WithoutTheEditorItsControlsAreDisabledAndSayWhy) {
    stored("Sunrise", "ai:claude");
    auto& p = open();
    const QString why = ComposerPages::missingReason(ComposerPage::Kind::wrenlow);
    EXPECT_FALSE(p.newPill()->isEnabled());
    EXPECT_EQ(p.newPill()->toolTip(), why);
    EXPECT_FALSE(p.newCard()->isEnabled());
    EXPECT_EQ(p.newCard()->subline(), why) << "said on the card itself";
    composer->setLibrarySelection(p.mine()[0].id);
    EXPECT_FALSE(p.detail()->button("Edit with AI")->isEnabled());
    // The actions are also called directly, past the disabled buttons. They must refuse by
    // themselves, or the composer would be sent to a page nobody can make.
    p.actions().newTemplate();
    p.actions().edit(p.mine()[0].id);
    EXPECT_EQ(composer->page(), ComposerPage::set());
}

// ---- Duplicate and rename ----

TEST_F(LibraryPageTest, DuplicatingABuiltInAddsSelectsAndNamesTheCopy) {
    auto& p = open();
    p.detail()->button("Duplicate to change it")->click();
    ASSERT_EQ(p.mine().size(), 1u);
    // Taken by value: the next duplicate reads the list again, and a reference into the old one
    // would no longer hold.
    const auto copy = p.mine()[0];
    EXPECT_EQ(copy.name, "Bold copy");
    EXPECT_EQ(copy.origin, "copy:bold");
    EXPECT_EQ(composer->librarySelection(), std::optional<std::string>(copy.id));
    EXPECT_EQ(p.renaming(), "Bold copy");
    EXPECT_EQ(lastToast(), "Made Bold copy");
    EXPECT_NE(p.card(copy.id), nullptr);
    EXPECT_EQ(p.mineTitle(), "Mine \u00B7 1");
    // A second copy of the copy gets a free name.
    p.actions().duplicate(copy.id);
    ASSERT_EQ(p.mine().size(), 2u);
    // The two are compared with each other and not with fixed names, as their order in the list is
    // not certain.
    EXPECT_NE(p.mine()[0].name, p.mine()[1].name);
    // Made while only ours show, the copy shows with its card: the filter
    // goes back to both.
    p.setFilter("ours");
    // The copy made before is still selected, and "Duplicate to change it" is offered for built-in
    // templates only, so a built-in has to be selected first.
    p.select("bold");
    p.detail()->button("Duplicate to change it")->click();
    ASSERT_EQ(p.mine().size(), 3u);
    EXPECT_EQ(p.filter(), "all");
    // The header's control has to follow the filter, or it would still show "ours" above a list of
    // both.
    EXPECT_EQ(p.filterControl()->selection(), "all");
    EXPECT_NE(p.card(*composer->librarySelection()), nullptr);
}

TEST_F(LibraryPageTest, DuplicatingWhatCannotBeFoundOnlySaysSo) {
    auto& p = open();
    // A selection made beforehand shows that a failed duplicate leaves it alone.
    composer->setLibrarySelection(std::string("edge"));
    for (const char* id : {"u-missing", "feature", "nothing"}) {
        clearToast();
        p.actions().duplicate(id);
        EXPECT_EQ(lastToast(), "That template could not be found.") << id;
    }
    EXPECT_TRUE(p.mine().empty());
    EXPECT_EQ(composer->librarySelection(), std::optional<std::string>("edge"));
}

TEST_F(LibraryPageTest, RenameTrimsAcceptsOneToFortyCharactersAndKeepsTheTypedText) {
    const auto t = stored("Sunrise", "ai:claude");
    auto& p = open();
    composer->setLibrarySelection(t.id);
    struct Case {
        QString typed;
        std::string stored;
        std::string toast;
    };
    // The limit counts after trimming. The third case types 43 characters, 40 of them letters, and
    // is accepted; the second has 41 letters and is refused. The cases build on each other: the
    // refused ones must leave "Sunrise" for those after them.
    const QString forty(40, QChar('a'));
    const std::vector<Case> cases{
        {"   ", "Sunrise", "A template name is 1 to 40 characters."},
        {forty + "b", "Sunrise", "A template name is 1 to 40 characters."},
        {"  " + forty + " ", forty.toStdString(), ""},
        {"  Dawn  ", "Dawn", ""},
    };
    for (const auto& c : cases) {
        clearToast();
        // The field is asked for again in each round and before Return, so the test does not rest
        // on the panel keeping the same widget after a change.
        auto* field = p.detail()->nameField();
        ASSERT_NE(field, nullptr);
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, c.typed);
        EXPECT_EQ(p.renaming(), c.typed);
        QTest::keyClick(p.detail()->nameField(), Qt::Key_Return);
        EXPECT_EQ(library().get(t.id)->name, c.stored) << c.typed.toStdString();
        EXPECT_EQ(lastToast(), c.toast) << c.typed.toStdString();
        EXPECT_EQ(p.renaming(), c.typed) << "the field keeps what was typed";
        EXPECT_EQ(p.own(t.id)->name, c.stored) << "the list is read again";
    }
    // Selecting another template and back shows the stored name.
    p.select("bold");
    // Up to here the field still held "  Dawn  " as typed. Selecting loads the stored, trimmed
    // name.
    p.select(t.id);
    EXPECT_EQ(p.detail()->nameField()->text(), "Dawn");
}

TEST_F(LibraryPageTest, RenamingWithTheSameNameTouchesTheDate) {
    auto t = stored("Sunrise", "ai:claude");
    // save() keeps the date it is given, which makes it possible to store an old one. rename()
    // sets the date anew even when the name stays the same.
    t.updated = "2020-01-05T10:00:00Z";
    library().save(t);
    auto& p = open();
    composer->setLibrarySelection(t.id);
    EXPECT_FALSE(p.detail()->subline().endsWith("today"));
    p.actions().rename(t.id);
    EXPECT_TRUE(p.detail()->subline().endsWith("\u00B7 today")) << p.detail()->subline().toStdString();
    EXPECT_TRUE(toasts().empty());
}

TEST_F(LibraryPageTest, RenamingATemplateWhoseFileWentAwayDoesNothing) {
    const auto t = stored("Sunrise", "ai:claude");
    auto& p = open();
    composer->setLibrarySelection(t.id);
    // Removed behind the page's back, so the page still lists it when the rename comes.
    fs::remove(*library().file(t.id));
    p.setRenaming("Other");
    p.actions().rename(t.id);
    EXPECT_TRUE(toasts().empty());
    EXPECT_TRUE(p.mine().empty()) << "the list is read again";
}

// ---- Delete ----

TEST_F(LibraryPageTest, DeleteArmsOnTheFirstPressAndDeletesOnTheSecond) {
    const auto a = stored("Sunrise", "ai:claude");
    const auto b = stored("Dusk", "ai:claude");
    // Template a is on the whole set and on shot 2, b on shot 1. Deleting a must also deal with
    // b's shot, as the end result below shows.
    editSet([&](ShotSet& set) {
        set.template_ = a.id;
        set.shots[1].template_ = b.id;
        set.shots[2].template_ = a.id;
    });
    auto& p = open();
    composer->setLibrarySelection(a.id);
    p.detail()->button("Delete")->click();
    EXPECT_EQ(p.confirmDelete(), a.id);
    EXPECT_NE(p.detail()->button("Delete for good?"), nullptr);
    EXPECT_TRUE(fs::exists(*library().file(a.id)));
    EXPECT_TRUE(toasts().empty());

    // Pressing Delete on another template moves the arming and deletes nothing.
    p.actions().remove(*p.own(b.id));
    EXPECT_EQ(p.confirmDelete(), b.id);
    EXPECT_EQ(p.mine().size(), 2u);
    // The arming had moved to b, so a has to be armed again; the press after this one deletes it.
    p.actions().remove(*p.own(a.id));
    ASSERT_EQ(p.confirmDelete(), a.id);

    p.detail()->button("Delete for good?")->click();
    EXPECT_EQ(lastToast(), "Deleted Sunrise");
    EXPECT_EQ(p.confirmDelete(), std::nullopt);
    EXPECT_EQ(composer->librarySelection(), std::nullopt);
    EXPECT_FALSE(fs::exists(*library().file(a.id)));
    ASSERT_EQ(p.mine().size(), 1u);
    EXPECT_EQ(p.card(a.id), nullptr);
    const auto& set = *composer->set();
    EXPECT_EQ(set.template_, "bold") << "the set falls back to bold on every shot";
    // Shot 1 loses b as well, although b still exists: when the set's own template goes, all shots
    // start again from bold.
    for (const auto& shot : set.shots) EXPECT_EQ(shot.template_, std::nullopt);
    EXPECT_TRUE(composer->saver().savePending());
    EXPECT_EQ(p.selected(), "bold");
    EXPECT_EQ(p.detail()->button("Delete"), nullptr) << "the panel shows bold now";

    // A template only some shots use: those shots follow the set again.
    const auto c = stored("Noon", "ai:claude");
    editSet([&](ShotSet& edited) {
        edited.shots[3].template_ = c.id;
        edited.shots[4].template_ = b.id;
    });
    // c was stored after the page opened and is passed in directly. The first call arms and the
    // second deletes. The set's template is not c, so just shot 3 is cleared and shot 4 keeps b.
    p.actions().remove(c);
    p.actions().remove(c);
    EXPECT_EQ(composer->set()->template_, "bold");
    EXPECT_EQ(composer->set()->shots[3].template_, std::nullopt);
    EXPECT_EQ(composer->set()->shots[4].template_, std::optional<std::string>(b.id))
        << "other templates stay";
    QSignalSpy saved(composer.get(), &ComposerState::saved);
    ASSERT_TRUE(saved.wait(3000));
    const auto fromDisk = allowed(core)->composer().shotSets(app.id).front();
    EXPECT_EQ(fromDisk.shots[3].template_, std::nullopt);
    EXPECT_EQ(fromDisk.shots[4].template_, std::optional<std::string>(b.id));
}

TEST_F(LibraryPageTest, ADeleteThatFailsSaysSoAndChangesNothing) {
    const auto t = stored("Sunrise", "ai:claude");
    editSet([&](ShotSet& set) { set.template_ = t.id; });
    auto& p = open();
    composer->setLibrarySelection(t.id);
    // A copy from before the file is replaced, so both calls below get a full template even if the
    // page reads its list again.
    const UserTemplate shown = *p.own(t.id);
    // A file that cannot be removed: a folder with something in it.
    const fs::path file = *library().file(t.id);
    // The file has to go before a folder can take its path. Removing a folder that is not empty
    // fails, which gives a delete error without touching permissions.
    fs::remove(file);
    fs::create_directories(file / "inside");
    p.actions().remove(shown);
    p.actions().remove(shown);
    // Only the start is compared, because the text in the brackets is the system's own and differs
    // between platforms.
    EXPECT_EQ(lastToast().rfind("That template could not be deleted (", 0), 0u) << lastToast();
    EXPECT_EQ(composer->set()->template_, t.id);
    EXPECT_EQ(composer->librarySelection(), std::optional<std::string>(t.id));
    // A failed delete also takes the arming back, so another try needs two presses again.
    EXPECT_EQ(p.confirmDelete(), std::nullopt);
}

// ---- Export and import ----

TEST_F(LibraryPageTest, ExportAndImportRoundTripThroughAnExchangeFile) {
    const auto t = stored("Ember: tilt", "ai:claude");
    auto& p = open();
    composer->setLibrarySelection(t.id);
    saveTo = dir.path() / "out" / "ember.tesstemplate";
    fs::create_directories(saveTo->parent_path());
    p.detail()->button("Export file\u2026")->click();
    // The proposal follows the template's name ("Ember: tilt" becomes "Ember-tilt") and not the
    // path the test picked.
    EXPECT_EQ(proposals, std::vector<QString>{"Ember-tilt.tesstemplate"});
    ASSERT_TRUE(fs::exists(*saveTo));
    EXPECT_EQ(revealed, std::vector<fs::path>{*saveTo});
    EXPECT_TRUE(toasts().empty()) << "a successful export shows the file instead";
    const auto file = nlohmann::json::parse(testsupport::readFile(*saveTo));
    EXPECT_EQ(file["format"], "tessarine-template");

    openFrom = saveTo;
    p.importPill()->click();
    EXPECT_EQ(messages, std::vector<QString>{TemplateLibraryPage::importMessage});
    ASSERT_EQ(p.mine().size(), 2u);
    // Made in the same second, the two are ordered by their random ids.
    const auto imported = p.mine()[p.mine()[0].id == t.id ? 1 : 0];
    // The file comes from a template that is still in the library. A new id keeps the import from
    // overwriting it, and a free name keeps the two apart in the list.
    EXPECT_NE(imported.id, t.id);
    EXPECT_NE(imported.name, t.name) << "a free name";
    // The badge tells how the template arrived here: the original was AI made, the imported one
    // counts as a file.
    EXPECT_EQ(imported.badge(), "file");
    EXPECT_EQ(imported.versions[0].html, t.versions[0].html);
    EXPECT_EQ(composer->librarySelection(), std::optional<std::string>(imported.id));
    EXPECT_EQ(lastToast(), "Imported " + imported.name);
}

TEST_F(LibraryPageTest, CancelledPanelsChangeNothing) {
    const auto t = stored("Sunrise", "ai:claude");
    auto& p = open();
    composer->setLibrarySelection(t.id);
    // saveTo and openFrom were never set, so both panels come back cancelled. The counts below
    // show that each was really asked for once.
    p.actions().exportTo(*p.own(t.id));
    p.actions().importFile();
    EXPECT_EQ(proposals.size(), 1u);
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_TRUE(revealed.empty());
    EXPECT_TRUE(toasts().empty());
    EXPECT_EQ(p.mine().size(), 1u);
}

TEST_F(LibraryPageTest, ExportingATemplateThatIsGoneSaysSo) {
    const auto t = stored("Sunrise", "ai:claude");
    auto& p = open();
    saveTo = dir.path() / "gone.tesstemplate";
    fs::remove(*library().file(t.id));
    // Passes the test's own copy of a template whose file is gone. The error must come without
    // leaving an empty or partial file at the chosen place.
    p.actions().exportTo(t);
    EXPECT_EQ(lastToast(), "That template could not be found.");
    EXPECT_FALSE(fs::exists(*saveTo));
    EXPECT_TRUE(revealed.empty());
}

TEST_F(LibraryPageTest, HostileOrBrokenFilesAreRefusedWithOneSentence) {
    const auto t = stored("Sunrise", "ai:claude");
    const fs::path good = dir.path() / "good.tesstemplate";
    library().exportTo(t.id, good);
    const auto valid = nlohmann::json::parse(testsupport::readFile(good));
    // Starts from a real export and changes one thing, so a refusal can only come from that change
    // and not from some other gap in the file.
    auto variant = [&](const std::function<void(nlohmann::json&)>& change) {
        auto json = valid;
        change(json);
        return json.dump();
    };
    struct Case {
        std::string name;
        std::string bytes;
        std::string toastStart;
    };
    // The expected texts are compared from the start only, which lets the script case leave out
    // the detailed reason. The last case is 300001 bytes, one over 300000, and is all spaces: the
    // answer is about its size, not about broken JSON.
    const std::vector<Case> cases{
        {"not json", "\x89PNG\r\n\x1a\n binary",
         "Import: That file is not a Tessarine template. Nothing was imported."},
        {"other format", variant([](auto& j) { j["format"] = "other"; }),
         "Import: That file is not a Tessarine template. Nothing was imported."},
        {"newer", variant([](auto& j) { j["formatVersion"] = 2; }),
         "Import: That template was made by a newer Tessarine. Update Tessarine, then import it again."},
        {"no html", variant([](auto& j) { j.erase("html"); }),
         "Import: That template file is incomplete (it needs a manifest and HTML). Nothing was imported."},
        {"script", variant([](auto& j) {
             // In a generic lambda the type of j depends on the parameter, so the compiler needs
             // the word template to read get<...> as a template call.
             j["html"] = j["html"].template get<std::string>() + "<script>fetch('x')</script>";
         }),
         "Import: Tessarine did not import that template: "},
        {"too large", std::string(300001, ' '),
         "Import: That file is 300 KB; a template file is at most 300 KB. Nothing was imported."},
    };
    auto& p = open();
    composer->setLibrarySelection(std::string("edge"));
    for (const auto& c : cases) {
        clearToast();
        openFrom = dir.path() / (c.name + ".tesstemplate");
        testsupport::writeFile(*openFrom, c.bytes);
        p.actions().importFile();
        EXPECT_EQ(lastToast().rfind(c.toastStart, 0), 0u) << c.name << ": " << lastToast();
        // The one template is the stored "Sunrise". A refused file adds nothing and leaves the
        // selection where it was.
        EXPECT_EQ(p.mine().size(), 1u) << c.name;
        EXPECT_EQ(composer->librarySelection(), std::optional<std::string>("edge")) << c.name;
    }
    openFrom = dir.path() / "missing.tesstemplate";
    p.actions().importFile();
    EXPECT_EQ(lastToast().rfind("Import: Tessarine could not read that file (", 0), 0u) << lastToast();
}

// ---- In the composer ----

TEST_F(LibraryPageTest, TheComposerShowsThisPageForTheLibrary) {
    // The other tests build the page directly and TearDown() uninstalls it, so the registry starts
    // without it here and the installation below is what puts it there.
    EXPECT_FALSE(ComposerPages::installed(ComposerPage::Kind::library));
    installComposerSidePages();
    ASSERT_TRUE(ComposerPages::installed(ComposerPage::Kind::library));
    // Declared before the page it is parent to, so the page is destroyed first and leaves the
    // host. The other way round the host would delete its child and the pointer would delete it
    // again.
    QWidget host;
    std::unique_ptr<QWidget> made(ComposerPages::make(*composer, ComposerPage::library(), &host));
    EXPECT_NE(dynamic_cast<TemplateLibraryPage*>(made.get()), nullptr);
    // The installer registers these kinds too. TearDown() takes out just the editor and the
    // library, so the rest is removed here for the tests that follow.
    for (auto kind :
         {ComposerPage::Kind::preview, ComposerPage::Kind::captions, ComposerPage::Kind::simulator})
        ComposerPages::uninstall(kind);
}

// ---- Pictures ----

TEST_F(LibraryPageTest, PicturesInBothLooks) {
    // Keeps the dates shown in the panel the same from run to run, so the pictures can be
    // compared.
    stillbrook::Clock::fixedNow = stillbrook::Moment(std::chrono::seconds(1781438400));
    const auto a = stored("Ember tilt", "ai:claude");
    stored("Bold copy with a rather long name that runs on", "copy:bold", "bold");
    stored("Found", "import", "paper");
    setCaption(0, "Edit photos **in seconds**");
    composer->setLibrarySelection(a.id);
    for (bool dark : {false, true}) {
        // Set before open(), so that the page is built in this look from the start. Each file name
        // carries the look, and the second round does not overwrite the first.
        Vedor::setAppearanceOverride(dark);
        auto& p = open();
        p.resize(1200, 860);
        QCoreApplication::processEvents();
        p.planVisible();
        ASSERT_TRUE(ComposerThumbs::shared().settle());
        QCoreApplication::processEvents();
        save(p, std::string("template-library-") + (dark ? "dark" : "light") + ".png");
        // A single remove() arms and deletes nothing, which gives a picture of the panel asking
        // for confirmation. The template is still there for the dark round.
        p.actions().remove(*p.own(a.id));
        save(*p.detail(), std::string("template-library-armed-") + (dark ? "dark" : "light") + ".png");
        p.setFilter("mine");
        composer->setLibrarySelection(std::string("bold"));
        QCoreApplication::processEvents();
        ASSERT_TRUE(ComposerThumbs::shared().settle());
        QCoreApplication::processEvents();
        save(p, std::string("template-library-mine-") + (dark ? "dark" : "light") + ".png");
        // The selection lives in the composer and outlasts the page, so it is put back for the
        // next round to start on the same panel.
        composer->setLibrarySelection(a.id);
        p.setFilter("all");
    }
}

}  // namespace
