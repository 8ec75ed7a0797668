// The composer's screens on the off-screen platform: the tab for competitors
// and own apps, the set page and its panels, the toolbar, the page switch and
// side pages, the editor, the export sheet and the snapshot hooks; pictures
// of each, light and dark.
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMimeData>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QUrl>
#include <fstream>

#include "ChildProcess.h"
#include "ComposerFixture.h"
#include "FacadeStorage.h"
#include "OnScreen.h"
#include "quillmere/composer/ComposerEditor.h"
#include "quillmere/composer/ComposerExportSheet.h"
#include "quillmere/composer/ComposerPages.h"
#include "quillmere/composer/ComposerParts.h"
#include "quillmere/composer/ComposerScreen.h"
#include "quillmere/composer/ComposerToolbar.h"
#include "quillmere/composer/LanguagesPanel.h"
#include "quillmere/composer/SetRow.h"
#include "quillmere/composer/ShotControls.h"
#include "quillmere/composer/ShotDetails.h"
#include "quillmere/model/SheetsModel.h"
#include "quillmere/parts/HighlightField.h"
#include "quillmere/theme/Fields.h"
#include "quillmere/theme/ThemedLabel.h"
#include "quillmere/window/MainWindow.h"
#include "quillmere/window/Screens.h"
#include "stillbrook/composer/RenderPace.h"
#include "stillbrook/facade/checks/CheckWork.h"

using namespace composertest;

namespace {

class ScreensTest : public ComposerFixture {
protected:
    std::unique_ptr<ComposerTab> tab(const TrackedApp& app) {
        auto made = std::make_unique<ComposerTab>(model->settingsModel(), *model, *model, app);
        made->resize(1440, 860);
        // The set is read on a worker; the tests begin once it is open.
        if (ComposerScreen* screen = made->screen()) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return !screen->state().loadingSet(); }, 20000));
        }
        return made;
    }
    // A set of the given shots and languages with captions and screens.
    void fill(ComposerState& s, int shots, std::vector<std::string> locales) {
        ShotSet set = *s.set();
        set.shots.resize(std::size_t(shots));
        set.locales = locales;
        const auto screen =
            s.files().add(picture(dir.path() / "screen.png", 1206, 2622, QColor(240, 240, 245)));
        const char* captions[] = {"Edit **every** photo",   "Fix light in **one tap**",
                                  "Share with **friends**", "Keep your **originals**",
                                  "Works **offline**",      "**Private** by design"};
        for (int i = 0; i < shots; ++i)
            for (const auto& locale : locales) {
                auto& t = set.shots[std::size_t(i)].texts[locale];
                t.caption = captions[i % 6];
                t.screen = screen;
            }
        s.publish(set);
        s.saver().saveNow();
        s.setSelected(s.set()->shots.front().id);
    }
    static void pictures(QWidget& widget, const std::string& name) {
        for (bool dark : {false, true}) {
            Vedor::setAppearanceOverride(dark);
            ComposerThumbs::shared().settle();
            QTest::qWait(50);
            save(widget, name + (dark ? "-dark.png" : "-light.png"));
        }
        Vedor::setAppearanceOverride(std::nullopt);
    }
    template <typename T>
    static T* find(QWidget& root) {
        auto* found = root.findChild<T*>();
        EXPECT_NE(found, nullptr);
        return found;
    }
};

}  // namespace

TEST_F(ScreensTest, ACompetitorIsToldScreenshotsAreForOwnApps) {
    for (auto kind : {AppKind::competitor, AppKind::brainstorm}) {
        auto app = addApp(kind, std::nullopt, {"us"}, kind == AppKind::competitor ? "Rival" : "sleep sounds");
        auto t = tab(app);
        t->show();
        EXPECT_EQ(t->screen(), nullptr);
        QStringList texts;
        for (auto* label : t->findChildren<QLabel*>()) texts << label->text();
        EXPECT_TRUE(texts.contains("Screenshots are for your own apps"));
        EXPECT_TRUE(texts.contains("Move this app to My Apps to make its store screenshots here."));
        EXPECT_EQ(shotSetWrites(app.id), 0);
        if (kind == AppKind::competitor) pictures(*t, "composer-competitor");
    }
}

// The set is opened on a worker: until it is back the screen says so, then
// it shows the set page.
TEST_F(ScreensTest, TheScreenSaysItIsOpeningTheSetUntilItIsBack) {
    auto app = addApp();
    auto t = std::make_unique<ComposerTab>(model->settingsModel(), *model, *model, app);
    t->resize(1440, 860);
    t->show();
    ASSERT_NE(t->screen(), nullptr);
    auto texts = [&] {
        QStringList out;
        for (auto* label : t->findChildren<QLabel*>())
            if (label->isVisibleTo(t.get())) out << label->text();
        return out;
    };
    EXPECT_TRUE(t->screen()->state().loadingSet());
    EXPECT_TRUE(texts().contains(QString::fromUtf8("Opening the screenshot set\u2026")))
        << texts().join(" | ").toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return t->screen()->showsCard(); }, 20000));
    EXPECT_FALSE(texts().contains(QString::fromUtf8("Opening the screenshot set\u2026")));
    EXPECT_TRUE(t->screen()->state().set());
}

TEST_F(ScreensTest, TheSetPageShowsTheCardUntilTheFirstScreen) {
    auto app = addApp();
    auto t = tab(app);
    t->show();
    ComposerScreen& screen = *t->screen();
    ComposerState& s = screen.state();
    EXPECT_TRUE(screen.showsCard());
    auto* card = find<GetScreensCard>(screen);
    EXPECT_TRUE(card->storeButton()->isEnabled());
    // Simulator capture is another area's page: disabled, and it says why.
    EXPECT_FALSE(card->simulatorButton()->isEnabled());
    EXPECT_EQ(card->simulatorButton()->toolTip(),
              ComposerPages::missingReason(ComposerPage::Kind::simulator));
    pictures(screen, "composer-empty-set");
    // One iPad screen of one shot in one language is enough.
    s.screens().addImages({picture(dir.path() / "tablet.png", 2064, 2752)}, s.set()->shots[2].id);
    EXPECT_FALSE(screen.showsCard());
    EXPECT_NE(screen.findChild<LanguagesPanel*>(), nullptr);
}

TEST_F(ScreensTest, UseMyStoreScreenshotsBySpaceLeavesTheKeysOnThePanelThatTakesTheCardsPlace) {
    auto app = addApp();
    auto t = tab(app);
    t->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(t.get()));
    QApplication::setActiveWindow(t.get());
    ComposerScreen& screen = *t->screen();
    ComposerState& s = screen.state();
    ASSERT_TRUE(screen.showsCard());
    // The store's lookup names one phone screenshot; the picture comes back.
    std::string png;
    {
        std::ifstream in(picture(dir.path() / "store.png", 1290, 2796), std::ios::binary);
        png.assign(std::istreambuf_iterator<char>(in), {});
    }
    s.screens().setTransportMaker([png] {
        return std::make_shared<MockTransport>([png](const HTTPRequest& request) -> HTTPResponse {
            if (request.url.find("/lookup?") != std::string::npos)
                return {200,
                        {},
                        R"({"resultCount":1,"results":[{"screenshotUrls":)"
                        R"(["https://is1-ssl.mzstatic.com/image/thumb/a/b/c/1290x2796bb.png"]}]})"};
            return {200, {}, png};
        });
    });
    auto* card = find<GetScreensCard>(screen);
    ASSERT_TRUE(card);
    QAbstractButton* store = card->storeButton();
    for (int i = 0; i < 60 && QApplication::focusWidget() != store; ++i)
        QTest::keyClick(t->windowHandle(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), store);
    QTest::keyClick(t->windowHandle(), Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen.showsCard(); }, 20000));
    auto* panel = screen.findChild<LanguagesPanel*>();
    ASSERT_TRUE(panel);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return QApplication::focusWidget() && panel->isAncestorOf(QApplication::focusWidget()); },
        2000))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");
    // On a control with a name to say, in sight: not scrolled away below
    // the panel's languages.
    QWidget* now = QApplication::focusWidget();
    ASSERT_TRUE(now);
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(now);
    ASSERT_TRUE(face);
    EXPECT_FALSE(face->text(QAccessible::Name).trimmed().isEmpty()) << now->metaObject()->className();
    const QPoint centre = now->mapTo(t.get(), now->rect().center());
    for (QWidget* up = now->parentWidget(); up && up != t.get(); up = up->parentWidget())
        EXPECT_TRUE(up->rect().contains(up->mapFrom(t.get(), centre)))
            << face->text(QAccessible::Name).toStdString() << " is out of sight in "
            << up->metaObject()->className();
}

// In the smallest window (1100 × 700 less the sidebar and the app's header)
// the card is narrow and low: its pills go onto more lines with their titles
// whole, its sentences wrap, and what is lower than the card scrolls; so
// under each of two font families.
TEST_F(ScreensTest, TheGetScreensCardKeepsItsPillsAndTextsWholeInTheSmallestWindow) {
    auto app = addApp();
    onscreen::underEachFamily([&](const QString&) {
        auto t = tab(app);
        t->resize(1100 - 250, 700 - 150);
        t->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(t.get()));
        QApplication::processEvents();
        auto* card = find<GetScreensCard>(*t->screen());
        ASSERT_NE(card, nullptr);
        std::vector<QRect> boxes;
        for (QWidget* pill :
             {static_cast<QWidget*>(card->storeButton()), static_cast<QWidget*>(card->simulatorButton())}) {
            const QRect box(pill->mapTo(card, QPoint()), pill->size());
            // Inside the card's width; below its bottom the card scrolls.
            EXPECT_TRUE(box.left() >= 0 && box.right() < card->width())
                << pill->width() << " in " << card->width();
            EXPECT_GE(pill->width(), pill->sizeHint().width());
            for (const QRect& other : boxes) EXPECT_FALSE(box.intersects(other));
            boxes.push_back(box);
        }
        const QStringList cut = onscreen::cutTexts(*card);
        EXPECT_TRUE(cut.isEmpty()) << cut.join(" | ").toStdString();
        // The card and the shot's details keep the height they read at: the
        // card shows all it says without scrolling inside, and the details
        // are as tall; the page under the strip scrolls instead.
        auto* inner = card->findChild<QScrollArea*>();
        ASSERT_NE(inner, nullptr);
        EXPECT_EQ(inner->verticalScrollBar()->maximum(), 0) << "the card is " << card->height() << " high";
        auto* details = find<ShotInspector>(*t->screen());
        ASSERT_NE(details, nullptr);
        EXPECT_GE(details->height(), card->height());
        pictures(*t->screen(), "composer-empty-set-smallest");
    });
}

TEST_F(ScreensTest, ToolbarSummaryFetchLineAndMenus) {
    auto app = addApp();
    auto t = tab(app);
    t->show();
    ComposerState& s = t->screen()->state();
    auto* toolbar = find<ComposerToolbar>(*t->screen());
    EXPECT_EQ(toolbar->summary(), "6 shots · 1 language · Bold");
    EXPECT_EQ(ComposerToolbar::fetchLine({2, 8}), "Downloading 2 of 8");
    EXPECT_EQ(ComposerToolbar::fetchLine({0, 0}), "Reading the App Store…");
    EXPECT_TRUE(toolbar->fetchText().isEmpty());
    // One language: no remove entry; two: "Remove <current>".
    auto titles = [](QMenu* menu) {
        QStringList out;
        for (QAction* a : menu->actions()) out << a->text();
        return out;
    };
    Q_EMIT toolbar->languageMenu()->aboutToShow();
    EXPECT_FALSE(titles(toolbar->languageMenu()).join("|").contains("Remove"));
    s.languages().addLanguage("de-DE");
    Q_EMIT toolbar->languageMenu()->aboutToShow();
    EXPECT_TRUE(titles(toolbar->languageMenu()).contains("Remove German"));
    EXPECT_EQ(toolbar->summary(), "6 shots · 2 languages · Bold");
    Q_EMIT toolbar->templateMenu()->aboutToShow();
    const auto templates = titles(toolbar->templateMenu());
    EXPECT_TRUE(templates.contains("Bold"));
    // The current template is marked before its title, as in the board's
    // sort menu; the title itself carries no mark.
    int marked = 0;
    for (QAction* a : toolbar->templateMenu()->actions()) {
        EXPECT_FALSE(a->text().contains(QString::fromUtf8("\u2713"))) << a->text().toStdString();
        if (!a->icon().isNull()) {
            ++marked;
            EXPECT_EQ(a->text(), "Bold");
        }
    }
    EXPECT_EQ(marked, 1);
    Q_EMIT toolbar->languageMenu()->aboutToShow();
    for (QAction* a : toolbar->languageMenu()->actions())
        EXPECT_FALSE(a->text().contains(QString::fromUtf8("\u2713"))) << a->text().toStdString();
    for (QAction* a : toolbar->templateMenu()->actions())
        if (a->text().startsWith("All templates…")) {
            EXPECT_FALSE(a->isEnabled());
        }
    // More than 40 addable languages: the first 40.
    QMenu add;
    ComposerToolbar::fillAddLanguages(&add, s);
    EXPECT_EQ(add.actions().size(),
              std::min<qsizetype>(40, qsizetype(s.languages().languageChoices().size())));
    // Without a store id the store entry is greyed; the others work.
    auto bare = app;
    bare.storeId.reset();
    auto other = tab(bare);
    auto* otherBar = find<ComposerToolbar>(*other->screen());
    Q_EMIT otherBar->screensMenu()->aboutToShow();
    EXPECT_FALSE(otherBar->screensMenu()->actions().front()->isEnabled());
    EXPECT_TRUE(otherBar->screensMenu()->actions()[1]->isEnabled());
}

TEST_F(ScreensTest, TheToolbarsControlsStandApartAtEveryWindowSize) {
    // At the window's smallest size the page switch was squeezed under its
    // neighbours, "Search preview" over "Captions"; the choices now shorten.
    auto app = addApp();
    auto t = tab(app);
    // The window gives the tab its room whatever the tab would like.
    t->setMinimumSize(1, 1);
    t->show();
    ComposerState& s = t->screen()->state();
    fill(s, 6, {"en-US", "de-DE", "fr-FR", "ja-JP", "pt-BR"});
    auto* toolbar = find<ComposerToolbar>(*t->screen());
    auto* pageSwitch = find<ComposerPageSwitch>(*t->screen());
    // The tab at 1440 × 900 and at the window's smallest size, 1100 × 700.
    for (const int width : {1200, 852}) {
        t->resize(width, 640);
        QApplication::processEvents();
        ASSERT_EQ(toolbar->width(), width);
        std::vector<QWidget*> controls;
        for (auto* child : toolbar->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (child->isVisible() && child != pageSwitch && !child->isAncestorOf(pageSwitch))
                controls.push_back(child);
        const auto items = pageSwitch->findChildren<QAbstractButton*>();
        ASSERT_EQ(items.size(), 3);
        for (auto* item : items) {
            const QRect box(item->mapTo(toolbar, QPoint(0, 0)), item->size());
            EXPECT_GE(item->width(),
                      QFontMetrics(Fonts::system(12.5, QFont::DemiBold)).horizontalAdvance(item->text()))
                << item->text().toStdString();
            for (auto* other : items)
                if (other != item) {
                    EXPECT_FALSE(box.intersects(QRect(other->mapTo(toolbar, QPoint(0, 0)), other->size())));
                }
            for (auto* control : controls)
                EXPECT_FALSE(box.intersects(control->geometry()))
                    << width << ": " << item->text().toStdString() << " under " << typeid(*control).name();
        }
        for (auto* control : controls)
            EXPECT_LE(control->geometry().right(), width) << typeid(*control).name();
        for (bool dark : {false, true}) {
            Vedor::setAppearanceOverride(dark);
            QApplication::processEvents();
            save(*toolbar, "composer-toolbar-" + std::to_string(width) + (dark ? "-dark.png" : "-light.png"));
        }
        Vedor::setAppearanceOverride(std::nullopt);
    }
}

TEST_F(ScreensTest, StripSelectsReordersAndTakesDroppedImages) {
    auto app = addApp();
    auto t = tab(app);
    t->show();
    ComposerState& s = t->screen()->state();
    fill(s, 4, {"en-US"});
    auto* strip = t->screen()->strip();
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->hint(), "Seen after a tap");
    EXPECT_DOUBLE_EQ(strip->bracketWidth(), 3 * strip->tileWidth() + 2 * 16);
    const auto ids = [&] {
        std::vector<std::int64_t> out;
        for (const auto& shot : s.set()->shots) out.push_back(shot.id);
        return out;
    };
    const auto before = ids();
    // The third shot dropped on the first becomes first; on itself, refused.
    std::unique_ptr<QMimeData> drag(strip->dragData(before[2]));
    EXPECT_EQ(drag->text(), QString::number(before[2]));
    EXPECT_EQ(drag->urls().size(), 1);
    EXPECT_FALSE(strip->drop(before[2], *drag));
    EXPECT_TRUE(strip->drop(before[0], *drag));
    EXPECT_EQ(ids(), (std::vector<std::int64_t>{before[2], before[0], before[1], before[3]}));
    // The hover marks a tile; leaving another tile keeps it.
    strip->dragEntered(before[1], *drag);
    strip->dragLeft(before[0]);
    EXPECT_EQ(strip->dropTarget(), before[1]);
    strip->dragLeft(before[1]);
    EXPECT_EQ(strip->dropTarget(), std::nullopt);
    // Files: only PNG and JPEG pass, from the tile's shot on.
    QMimeData files;
    files.setUrls(
        {QUrl::fromLocalFile(QString::fromStdString(picture(dir.path() / "UPPER.PNG", 300, 650).string())),
         QUrl::fromLocalFile(QString::fromStdString((dir.path() / "notes.txt").string()))});
    EXPECT_TRUE(strip->drop(before[3], files));
    EXPECT_EQ(s.edits().text(before[3]).screen, s.files().add(dir.path() / "UPPER.PNG"));
    QMimeData text;
    text.setUrls({QUrl::fromLocalFile(QString::fromStdString((dir.path() / "notes.txt").string()))});
    EXPECT_FALSE(strip->drop(before[3], text));
    QMimeData junk;
    junk.setText("12abc");
    EXPECT_FALSE(strip->drop(before[3], junk));
    EXPECT_EQ(SetRow::parseId("+42"), 42);
    EXPECT_EQ(SetRow::parseId("-7"), -7);
    EXPECT_EQ(SetRow::parseId("+"), std::nullopt);
    // The context menu: two entries for one shot, "Remove shot n" for more.
    std::unique_ptr<QMenu> menu(strip->tileMenu(s.set()->shots[2].id, nullptr));
    EXPECT_EQ(menu->actions().back()->text(), "Remove shot 3");
    pictures(*t->screen(), "composer-set");
}

TEST_F(ScreensTest, LanguagesPanelCountsAndJudgesEachLanguage) {
    auto app = addApp();
    auto t = tab(app);
    t->show();
    ComposerState& s = t->screen()->state();
    fill(s, 5, {"en-US", "de-DE", "fr-FR"});
    auto* panel = find<LanguagesPanel>(*t->screen());
    EXPECT_EQ(panel->header(), "Languages · 3");
    EXPECT_EQ(panel->countText(), "15 images at 6.3\"");
    ASSERT_TRUE(ComposerThumbs::shared().settle());
    QTest::qWait(20);
    EXPECT_EQ(panel->verdict("fr-FR"), "All good");
    // A warning on shot 2 and a failure on shot 3: the failure is named.
    s.setLocale("de-DE");
    s.edits().setText(s.set()->shots[1].id, [](ShotText& t) { t.caption = "Too pale"; });
    s.edits().setText(s.set()->shots[2].id, [](ShotText& t) { t.caption = "Far too long"; });
    ASSERT_TRUE(ComposerThumbs::shared().settle());
    QTest::qWait(20);
    EXPECT_EQ(panel->verdict("de-DE"), "Shot 3: The caption takes 4 lines; this template allows 3.");
    EXPECT_EQ(panel->verdictColour("de-DE").dark, Vedor::coral.dark);
    EXPECT_EQ(panel->verdictTooltip("de-DE").split('\n').front(),
              "Shot 2: The caption reads at 3.1:1; aim for 4.5:1.");
    // Clicking a row makes its language current.
    panel->row("fr-FR")->click();
    EXPECT_EQ(s.locale(), "fr-FR");
    pictures(*t->screen(), "composer-languages");
}

TEST_F(ScreensTest, InspectorFieldsFollowTheTemplateAndTypingKeepsTheField) {
    auto app = addApp();
    auto t = tab(app);
    t->show();
    ComposerState& s = t->screen()->state();
    fill(s, 3, {"en-US"});
    auto* inspector = find<ShotInspector>(*t->screen());
    EXPECT_EQ(inspector->title(), "Shot 1 · English (US)");
    auto* fields = inspector->fields();
    ASSERT_NE(fields, nullptr);
    EXPECT_NE(fields->field("Subline (optional)"), nullptr);
    EXPECT_EQ(fields->field("Number"), nullptr);
    EXPECT_EQ(fields->counterText(), "3 words");
    auto* caption = fields->caption();
    caption->setMarkup("Edit photos");
    Q_EMIT caption->markupEdited("Edit photos");
    EXPECT_EQ(inspector->fields(), fields);
    EXPECT_EQ(s.edits().text().caption, "Edit photos");
    EXPECT_EQ(fields->counterText(), "2 words");
    ASSERT_TRUE(ComposerThumbs::shared().settle());
    QTest::qWait(20);
    EXPECT_EQ(fields->chips()->shownText(), "Fits · contrast OK · safe areas");
    EXPECT_EQ(ShotInspector::templateLabel(s), "Same as the set");
    // The set's background from the inspector; one screen per file.
    auto* swatches = inspector->findChild<BackgroundSwatches*>();
    ASSERT_NE(swatches, nullptr);
    ASSERT_FALSE(swatches->swatches().empty());
    swatches->swatches()[1]->click();
    EXPECT_TRUE(s.set()->options.colors.contains("--bg"));
    EXPECT_EQ(ScreenChoices::candidates(s).size(), 1u);
}

TEST_F(ScreensTest, TheInspectorKeepsEveryTextInsideItsWidthWithSixScreens) {
    // Six screens and the background swatches do not fit on one line of the
    // inspector: they once widened its content past its edge and cut "Open big
    // editor" and "Highlight" at the right.
    auto app = addApp();
    auto t = tab(app);
    t->show();
    ComposerState& s = t->screen()->state();
    fill(s, 6, {"en-US"});
    ShotSet set = *s.set();
    for (int i = 0; i < 6; ++i) {
        const auto file = dir.path() / ("screen" + std::to_string(i) + ".png");
        set.shots[std::size_t(i)].texts["en-US"].screen =
            s.files().add(picture(file, 1206, 2622, QColor(40 * i, 120, 200)));
    }
    set.shots[0].texts["en-US"].caption = "Edit photos";  // no highlight: the button reads "Highlight"
    s.publish(set);
    s.saver().saveNow();
    s.setSelected(s.set()->shots.front().id);
    auto* inspector = find<ShotInspector>(*t->screen());
    ASSERT_NE(inspector, nullptr);
    ASSERT_EQ(ScreenChoices::candidates(s).size(), 6u);
    // The checks' line changes once the thumbnails are drawn; the layout then
    // follows on the next turn of the event loop.
    ASSERT_TRUE(ComposerThumbs::shared().settle());
    QTest::qWait(20);
    // The tab in a tall window (the whole inspector shows), at 1440 × 900 and
    // at the window's smallest size.
    for (const QSize size : {QSize(1200, 1000), QSize(1200, 760), QSize(860, 580)}) {
        t->resize(size);
        QTest::qWait(20);
        for (bool dark : {false, true}) {
            Vedor::setAppearanceOverride(dark);
            QTest::qWait(20);
            auto* looks = inspector->looks();
            ASSERT_NE(looks, nullptr);
            auto* content = looks->parentWidget()->parentWidget();
            auto* viewport = content->parentWidget();
            EXPECT_LE(content->width(), viewport->width()) << size.width();
            EXPECT_LE(looks->mapTo(viewport, QPoint(looks->width(), 0)).x(), viewport->width())
                << size.width();
            const QStringList cut = onscreen::cutTexts(*inspector);
            EXPECT_TRUE(cut.isEmpty())
                << size.width() << ": " << cut.join(QStringLiteral("; ")).toStdString();
            save(*inspector, std::string("composer-inspector-six-screens-") + std::to_string(size.width()) +
                                 "x" + std::to_string(size.height()) + (dark ? "-dark.png" : "-light.png"));
        }
        Vedor::setAppearanceOverride(std::nullopt);
    }
    // The right-hand controls are where a click reaches them.
    QAbstractButton* open = nullptr;
    for (auto* button : inspector->findChildren<QAbstractButton*>())
        if (button->text() == "Open big editor") open = button;
    ASSERT_NE(open, nullptr);
    ASSERT_TRUE(onscreen::click(*open));
    EXPECT_TRUE(s.editorOpen());
}

TEST_F(ScreensTest, PageSwitchHostsInstalledSidePagesAndSaysWhyOthersWait) {
    auto app = addApp();
    auto t = tab(app);
    t->show();
    ComposerScreen& screen = *t->screen();
    ComposerState& s = screen.state();
    auto* pageSwitch = find<ComposerPageSwitch>(screen);
    EXPECT_EQ(pageSwitch->accessibleName(), "Screenshots page");
    EXPECT_EQ(pageSwitch->chosen(), 0);
    pageSwitch->item(2)->click();
    EXPECT_EQ(s.page(), ComposerPage::set());
    EXPECT_EQ(pageSwitch->item(2)->toolTip(), ComposerPages::missingReason(ComposerPage::Kind::captions));
    ComposerPages::install(ComposerPage::Kind::captions,
                           [](ComposerState&, const ComposerPage&, QWidget* parent) {
                               auto* page = new QLabel(QStringLiteral("captions here"), parent);
                               page->setObjectName("captions-page");
                               return page;
                           });
    auto again = tab(app);
    again->show();
    auto* second = find<ComposerPageSwitch>(*again->screen());
    second->item(2)->click();
    ComposerState& s2 = again->screen()->state();
    EXPECT_EQ(s2.page(), ComposerPage::captions());
    auto* side = find<ComposerSidePage>(*again->screen());
    EXPECT_EQ(side->body()->objectName(), "captions-page");
    EXPECT_NE(side->findChild<ComposerToolbar*>(), nullptr);
    // A page without an item: none of the three is chosen.
    s2.setPage(ComposerPage::library());
    EXPECT_EQ(second->chosen(), std::nullopt);
    s2.setPage(ComposerPage::set());
    // The editor covers the side pages; closing it shows the page assigned.
    s2.setEditorOpen(true);
    s2.setPage(ComposerPage::captions());
    EXPECT_NE(dynamic_cast<ComposerEditor*>(again->screen()->page()), nullptr);
    s2.setEditorOpen(false);
    EXPECT_NE(dynamic_cast<ComposerSidePage*>(again->screen()->page()), nullptr);
    ComposerPages::uninstall(ComposerPage::Kind::captions);
    EXPECT_EQ(ComposerPage::wrenlow().title(), "New template");
    EXPECT_NE(ComposerPage::wrenlow(), ComposerPage::wrenlow(std::string()));
    EXPECT_NE(ComposerPage::wrenlow("u-a"), ComposerPage::wrenlow("u-b"));
    EXPECT_NE(ComposerPage::wrenlow().hash(), ComposerPage::wrenlow(std::string()).hash());
}

TEST_F(ScreensTest, EditorTitleSizesChecksAndEscape) {
    auto app = addApp();
    auto t = tab(app);
    t->show();
    ComposerState& s = t->screen()->state();
    fill(s, 6, {"en-US"});
    s.setSelected(s.set()->shots[1].id);
    s.setEditorOpen(true);
    auto* editor = dynamic_cast<ComposerEditor*>(t->screen()->page());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->title(), "Shot 2 of 6");
    EXPECT_EQ(editor->checksHeading(), "Checks · 6.3\"");
    EXPECT_EQ(editor->dimensions(), "1206×2622");
    ASSERT_EQ(editor->columnRows().size(), 6u);
    EXPECT_EQ(editor->columnRows()[2]->accessibleName(), "Shot 3, shown in search");
    EXPECT_EQ(editor->columnRows()[3]->accessibleName(), "Shot 4");
    ASSERT_TRUE(ComposerThumbs::shared().settle());
    QTest::qWait(20);
    ASSERT_NE(editor->checks(), nullptr);
    EXPECT_EQ(editor->checks()->shownLines().size(), 4);
    pictures(*t->screen(), "composer-editor");
    // A failure, a warning: render findings first, one line each.
    s.edits().setText(std::nullopt, [](ShotText& t) { t.caption = "long and pale"; });
    ASSERT_TRUE(ComposerThumbs::shared().settle());
    QTest::qWait(20);
    EXPECT_EQ(editor->checks()->shownLines(),
              (QStringList{"! The caption takes 4 lines; this template allows 3.",
                           "· The caption reads at 3.1:1; aim for 4.5:1."}));
    s.setEditorSize("ipad-13");
    EXPECT_EQ(editor->checksHeading(), "Checks · 13\"");
    s.setEditorSize("nothing");
    EXPECT_EQ(editor->dimensions(), "");
    EXPECT_EQ(editor->checksHeading(), "");
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_FALSE(s.editorOpen());
    // No shot selected: Shot 1 of n and nothing drawn.
    s.setSelected(std::nullopt);
    s.setEditorOpen(true);
    editor = dynamic_cast<ComposerEditor*>(t->screen()->page());
    EXPECT_EQ(editor->title(), "Shot 1 of 6");
    EXPECT_EQ(editor->canvasPicture(), nullptr);
}

TEST_F(ScreensTest, ExportSheetShowsTheTreeEstimateAndRunStates) {
    // Nothing measured yet in this process: the estimate's fixed rate.
    stillbrook::RenderPace::forget();
    auto app = addApp();
    auto t = tab(app);
    t->show();
    ComposerScreen& screen = *t->screen();
    ComposerState& s = screen.state();
    fill(s, 5, {"en-US", "de-DE", "fr-FR"});
    for (const auto& id :
         std::vector<std::string>(s.exports().exportSizes().begin(), s.exports().exportSizes().end()))
        s.exports().toggleExportSize(id);
    s.exports().setExportOpen(true);
    auto* sheet = screen.exportSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->summary(),
              "5 shots in 3 languages. Each size is drawn at its own pixels, never scaled from another.");
    EXPECT_EQ(sheet->items().size(), 15u);
    EXPECT_TRUE(sheet->statusTexts().contains("images · about 4 seconds"));
    EXPECT_TRUE(sheet->tree().startsWith("Lumen screenshots/\n├ App Store/\n│ ├ en-US/"));
    // The required size's row changes nothing.
    sheet->sizeRow("iphone-63")->click();
    EXPECT_EQ(s.exports().exportSizes(), (std::set<std::string>{"iphone-63"}));
    // Each size row is announced with its state, which a click at its place changes.
    {
        auto state = [&](const char* id) {
            return QAccessible::queryAccessibleInterface(sheet->sizeRow(id))->state();
        };
        EXPECT_TRUE(state("iphone-63").checkable);
        EXPECT_TRUE(state("iphone-63").checked);
        EXPECT_TRUE(state("ipad-13").checkable);
        EXPECT_FALSE(state("ipad-13").checked);
        QWidget* row = sheet->sizeRow("ipad-13");
        QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
        QApplication::processEvents();
        EXPECT_TRUE(s.exports().exportSizes().count("ipad-13"));
        EXPECT_TRUE(state("ipad-13").checked);
        row = sheet->sizeRow("ipad-13");
        QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
        QApplication::processEvents();
        EXPECT_FALSE(state("ipad-13").checked);
        EXPECT_EQ(s.exports().exportSizes(), (std::set<std::string>{"iphone-63"}));
    }
    ASSERT_TRUE(ComposerThumbs::shared().settle());
    // The checklist's sentences wrap whole in their panel.
    QWidget* status = sheet->findChild<QWidget*>(QStringLiteral("exportStatus"));
    ASSERT_NE(status, nullptr);
    EXPECT_TRUE(sheet->statusTexts().contains("No transparency (every image is flattened)"));
    EXPECT_EQ(onscreen::shortenedTexts(*status), QStringList());
    pictures(screen, "composer-export");

    std::atomic<bool> finish = false;
    s.exports().setExportRun([&finish](const ShotSet&, const std::vector<ExportItem>& items,
                                       const ComposerContext&, const fs::path& into,
                                       const std::function<void(int, int)>& progress, std::stop_token stop) {
        progress(2, int(items.size()));
        while (!finish && !stop.stop_requested()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ExportSummary summary;
        summary.folder = into;
        summary.written = 12;
        summary.failed = {"App Store/de-DE/02_iphone-6.3.png: The page did not finish loading.", "b", "c"};
        summary.seconds = 2.5;
        summary.lines = {{true, "No transparency (every image is flattened)"},
                         {true, "Every caption reads (4.5:1 or more)"}};
        for (int i = 0; i < 26; ++i) summary.issues["shot-" + std::to_string(i)] = {ComposerIssue{}};
        return summary;
    });
    s.exports().setFolderPicker([this](const QString& message) {
        EXPECT_EQ(message, "Tessarine makes a “Lumen screenshots” folder inside the folder you pick.");
        return std::optional<fs::path>(dir.path() / "out");
    });
    sheet->actionButton()->click();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return s.exports().exporting() && s.exports().exporting()->first == 2; }, 5000));
    EXPECT_TRUE(sheet->statusTexts().contains("Drawing 2 of 15"));
    EXPECT_FALSE(sheet->closeButton()->isEnabled());
    EXPECT_FALSE(sheet->sizeRow("ipad-13")->isEnabled());
    screen.backdropClicked();
    EXPECT_TRUE(s.exports().exportOpen());
    pictures(screen, "composer-export-running");
    finish = true;
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.exports().exportResult().has_value(); }, 5000));
    EXPECT_EQ(sheet->statusLabel(), "Done");
    const auto texts = sheet->statusTexts();
    EXPECT_TRUE(texts.contains("images written in 3 seconds"));
    EXPECT_TRUE(
        texts.contains("3 images could not be written: App Store/de-DE/02_iphone-6.3.png: The page did not "
                       "finish loading."));
    // Failed files: no file manager.
    EXPECT_TRUE(revealed.empty());
    // Done, the three panels still stand side by side, none over another,
    // and every text in them is whole.
    // The panels' row is the one that holds the status panel.
    auto* statusBox = sheet->findChild<QWidget*>(QStringLiteral("exportStatus"));
    ASSERT_TRUE(statusBox && statusBox->parentWidget() && statusBox->parentWidget()->parentWidget());
    QWidget* row = statusBox->parentWidget()->parentWidget();
    std::vector<QRect> panels;
    for (auto* panel : onscreen::childrenOf<GlassPanel>(*row, Qt::FindDirectChildrenOnly))
        if (panel->isVisible()) panels.push_back(panel->geometry());
    ASSERT_EQ(panels.size(), 3u);
    for (std::size_t i = 0; i < panels.size(); ++i)
        for (std::size_t j = i + 1; j < panels.size(); ++j)
            EXPECT_FALSE(panels[i].intersects(panels[j])) << i << " and " << j;
    for (const QRect& panel : panels) EXPECT_LE(panel.right(), row->width());
    EXPECT_LE(row->mapTo(sheet, QPoint(row->width(), 0)).x(), sheet->width());
    const QStringList cut = onscreen::cutTexts(*sheet);
    EXPECT_TRUE(cut.isEmpty()) << cut.join(QStringLiteral("; ")).toStdString();
    EXPECT_TRUE(texts.contains("26 images carry a note; the editor shows each."));
    EXPECT_EQ(onscreen::shortenedTexts(*status), QStringList());
    pictures(screen, "composer-export-done");
    // The backdrop closes it now and keeps the result.
    screen.backdropClicked();
    EXPECT_FALSE(s.exports().exportOpen());
    EXPECT_TRUE(s.exports().exportResult().has_value());
}

TEST_F(ScreensTest, HooksApplyEachTimeTheScreenShowsWithTheirOrder) {
    auto app = addApp();
    auto t = tab(app);
    ComposerState& s = t->screen()->state();
    fill(s, 3, {"en-US", "de-DE"});
    ComposerHooks::locale = "de-DE";
    ComposerHooks::selectIndex = 2;
    PreviewHooks::page = ComposerPage::captions();
    SnapshotComposerP2b::page = ComposerPage::library();
    SnapshotComposerP2b::librarySelection = "bold";
    t->show();
    EXPECT_EQ(s.locale(), "de-DE");
    EXPECT_EQ(s.selected(), s.set()->shots[2].id);
    // The snapshot page comes last and wins.
    EXPECT_EQ(s.page(), ComposerPage::library());
    EXPECT_EQ(s.librarySelection(), "bold");
    t->hide();
    s.setPage(ComposerPage::set());
    ComposerHooks::openEditor = true;
    SnapshotComposerP2b::page.reset();
    t->show();
    EXPECT_EQ(s.page(), ComposerPage::captions());
    EXPECT_TRUE(s.editorOpen());
    // A language the set lacks is not taken.
    t->hide();
    ComposerHooks::locale = "ja";
    t->show();
    EXPECT_EQ(s.locale(), "de-DE");
}

TEST_F(ScreensTest, LeavingTheScreenSavesAtOnce) {
    auto app = addApp();
    auto t = tab(app);
    t->show();
    ComposerState& s = t->screen()->state();
    s.edits().setText(std::nullopt, [](ShotText& t) { t.caption = "Saved on leaving"; });
    t->hide();
    // The save starts with no wait for the edit delay, on the save worker.
    EXPECT_TRUE(s.saver().savePending());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !s.saver().savePending(); }, 10000));
    EXPECT_EQ(
        ShotSetRepo(dbOf(*allowed(core))).shotSets(app.id).front().shots.front().texts.at("en-US").caption,
        "Saved on leaving");
}

TEST_F(ScreensTest, TheMainWindowsScreenshotsTabHoldsTheComposer) {
    auto own = addApp();
    auto rival = addApp(AppKind::competitor, std::nullopt, {"us"}, "Rival");
    AppModel m(core, false, own.id, MainTab::screenshots);
    MainWindow window(m, "/opt/Tessarine/tessarine");
    window.resize(1440, 900);
    window.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m.busy(); }, 10000));
    auto* tab = window.screenArea()->findChild<ComposerTab*>();
    ASSERT_NE(tab, nullptr);
    EXPECT_NE(tab->screen(), nullptr);
    save(window, "composer-window.png");
    m.select(Selection::app(rival.id));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m.busy(); }, 10000));
    QTest::qWait(0);
    bool told = false;
    for (auto* t : window.screenArea()->findChildren<ComposerTab*>())
        if (!t->screen()) told = true;
    EXPECT_TRUE(told);
}

namespace {

// The caption field of the shot the editor shows, in its shown window.
OneLineTextEdit* captionEditor(ComposerTab& tab) {
    // Fields of a shot no longer shown may wait, hidden, for their deletion.
    ShotFields* fields = nullptr;
    for (auto* each : tab.findChildren<ShotFields*>())
        if (each->isVisible()) fields = each;
    if (!fields) return nullptr;
    auto* editor = fields->caption()->editor();
    QTest::mouseClick(editor, Qt::LeftButton);
    QTest::keyClick(editor, Qt::Key_End);
    return editor;
}

// Types the text into the caption field key by key, as a person would; the
// field is looked up for each key, since the editor may rebuild it.
bool typeCaption(ComposerTab& tab, const QString& text) {
    for (const QChar c : text) {
        auto* editor = captionEditor(tab);
        if (!editor) return false;
        QTest::keyClicks(editor, QString(c));
    }
    return true;
}

// Another process that holds the database's write lock until released: a
// real sqlite3 in a transaction, waiting on a file.
class HeldWriteLock {
public:
    HeldWriteLock(const std::string& database, const fs::path& folder)
        : locked_(folder / "locked"), release_(folder / "release"), other_({"sqlite3", database}) {
        other_.send("BEGIN IMMEDIATE;\nINSERT INTO settings(key,value) VALUES('held','1');\n.shell touch '" +
                    locked_.string() + "'\n.shell while [ ! -e '" + release_.string() +
                    "' ]; do sleep 0.05; done\nCOMMIT;\n.quit");
        other_.closeInput();
    }
    ~HeldWriteLock() { release(); }
    bool held() {
        return QTest::qWaitFor([&] { return fs::exists(locked_); }, 10000);
    }
    bool release() {
        if (released_) return true;
        { std::ofstream(release_) << ""; }
        released_ = true;
        return other_.wait(std::chrono::seconds(10)) == 0;
    }

private:
    fs::path locked_, release_;
    // Started by spawn (a bare fork of this threaded program is refused
    // under ThreadSanitizer).
    ChildProcess other_;
    bool released_ = false;
};

std::string storedCaption(Wrenlow& core, std::int64_t app) {
    const auto sets = ShotSetRepo(dbOf(*allowed(&core))).shotSets(app);
    if (sets.empty() || sets.front().shots.empty()) return {};
    const auto& texts = sets.front().shots.front().texts;
    auto text = texts.find("en-US");
    return text == texts.end() ? std::string() : text->second.caption;
}

}  // namespace

// A typed caption is written on a worker: while another process holds the
// database's write lock, the window goes on and nothing fails; once the lock
// goes the caption lands.
TEST_F(ScreensTest, TypedCaptionsAreSavedOffTheGUIThread) {
    auto app = addApp();
    auto t = tab(app);
    t->show();
    ComposerState& s = t->screen()->state();
    fill(s, 2, {"en-US"});
    s.setEditorOpen(true);
    watchToasts();

    HeldWriteLock lock(dbOf(*allowed(core)).path(), dir.path());
    ASSERT_TRUE(lock.held());

    QSignalSpy saved(&s, &ComposerState::saved);
    ASSERT_TRUE(typeCaption(*t, QStringLiteral(" now")));
    EXPECT_EQ(s.edits().text().caption, "Edit **every** photo now");
    // Past the save's delay the write waits for the lock on its worker.
    QTest::qWait(ComposerState::saveDelayMs + 600);
    EXPECT_TRUE(s.saver().savePending());
    EXPECT_TRUE(toasts().empty()) << toasts().front();
    // (No read here: the process's one connection is the worker's until the
    // lock goes.)
    ASSERT_TRUE(lock.release());
    ASSERT_TRUE(saved.count() > 0 || saved.wait(10000)) << (toasts().empty() ? "" : toasts().back());
    EXPECT_FALSE(s.saver().savePending());
    EXPECT_EQ(storedCaption(*core, app.id), "Edit **every** photo now");
    EXPECT_TRUE(toasts().empty()) << toasts().front();
}

// Adding and removing shots is written on the worker too: while another
// process holds the write lock, two clicks on the add tile give two shots of
// their own and the window goes on; a caption typed into the newest lands on
// it, and a removal by the tile's menu is stored once the lock goes.
TEST_F(ScreensTest, ShotsAddedAndRemovedWhileTheDatabaseIsBusyAreSavedOffTheGUIThread) {
    auto app = addApp();
    auto t = tab(app);
    t->show();
    ComposerState& s = t->screen()->state();
    fill(s, 2, {"en-US"});
    SetRow* strip = t->findChild<SetRow*>();
    ASSERT_NE(strip, nullptr);
    watchToasts();
    HeldWriteLock lock(dbOf(*allowed(core)).path(), dir.path());
    ASSERT_TRUE(lock.held());

    for (int i = 0; i < 2; ++i) {
        QApplication::processEvents();
        auto* add = strip->addTile();
        ASSERT_NE(add, nullptr);
        ASSERT_TRUE(add->isVisible());
        QTest::mouseClick(add, Qt::LeftButton);
    }
    const auto shown = s.set()->shots;
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_NE(shown[2].id, shown[3].id);
    EXPECT_EQ(s.selected(), shown[3].id);
    EXPECT_TRUE(s.saver().savePending());
    s.setEditorOpen(true);
    QApplication::processEvents();
    ASSERT_TRUE(typeCaption(*t, QStringLiteral("Fourth")));
    EXPECT_TRUE(toasts().empty()) << toasts().front();

    ASSERT_TRUE(lock.release());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !s.saver().savePending(); }, 10000));
    auto stored = ShotSetRepo(dbOf(*allowed(core))).shotSets(app.id).front().shots;
    ASSERT_EQ(stored.size(), 4u);
    EXPECT_EQ(s.set()->shots, stored);
    EXPECT_GT(stored[3].id, 0);
    EXPECT_EQ(s.selected(), stored[3].id);
    EXPECT_EQ(stored[3].texts.at("en-US").caption, "Fourth");

    // Back on the set page, whose strip the editor's opening rebuilt.
    s.setEditorOpen(false);
    QApplication::processEvents();
    strip = nullptr;
    for (auto* each : t->findChildren<SetRow*>())
        if (each->isVisible()) strip = each;
    ASSERT_NE(strip, nullptr);
    std::unique_ptr<QMenu> menu(strip->tileMenu(stored[1].id, nullptr));
    QAction* remove = menu->actions().back();
    EXPECT_EQ(remove->text(), "Remove shot 2");
    menu->popup(t->mapToGlobal(QPoint(40, 40)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu.get()));
    QTest::mouseClick(menu.get(), Qt::LeftButton, {}, menu->actionGeometry(remove).center());
    ASSERT_EQ(s.set()->shots.size(), 3u);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !s.saver().savePending(); }, 10000));
    const auto ids = [](const std::vector<Shot>& shots) {
        std::vector<std::int64_t> out;
        for (const auto& shot : shots) out.push_back(shot.id);
        return out;
    };
    const auto left = ShotSetRepo(dbOf(*allowed(core))).shotSets(app.id).front().shots;
    EXPECT_EQ(ids(left), (std::vector<std::int64_t>{stored[0].id, stored[2].id, stored[3].id}));
    EXPECT_EQ(ids(s.set()->shots), ids(left));
    EXPECT_TRUE(toasts().empty()) << toasts().front();
}

// A refused write of a typed caption is one toast; the window and the typed
// text stay, and the next edit stores both.
TEST_F(ScreensTest, ARefusedCaptionSaveIsShownAndTheTextStays) {
    auto app = addApp();
    auto t = tab(app);
    t->show();
    ComposerState& s = t->screen()->state();
    fill(s, 2, {"en-US"});
    s.setEditorOpen(true);
    watchToasts();
    dbOf(*allowed(core))
        .exec(
            "CREATE TRIGGER no_save BEFORE UPDATE ON shot_sets BEGIN SELECT RAISE(ABORT, 'database or disk "
            "is "
            "full'); END;");

    ASSERT_TRUE(typeCaption(*t, QStringLiteral(" now")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !toasts().empty(); }, 10000));
    EXPECT_FALSE(s.saver().savePending());
    EXPECT_NE(toasts().back().find("full"), std::string::npos) << toasts().back();
    EXPECT_EQ(s.edits().text().caption, "Edit **every** photo now");
    EXPECT_EQ(storedCaption(*core, app.id), "Edit **every** photo");

    dbOf(*allowed(core)).exec("DROP TRIGGER no_save");
    QSignalSpy saved(&s, &ComposerState::saved);
    ASSERT_TRUE(typeCaption(*t, QStringLiteral("!")));
    ASSERT_TRUE(saved.wait(10000));
    EXPECT_EQ(storedCaption(*core, app.id), "Edit **every** photo now!");
    EXPECT_EQ(toasts().size(), 1u);
}

// A shot tile says whether it is the selected shot, as its ring shows, and
// the strip lists its tiles in the order they show, also once the tiles
// whose selection changed are made anew.
TEST_F(ScreensTest, EachShotTileIsHeardSelectedOrNotInTheOrderTheTilesShow) {
    auto app = addApp();
    auto t = tab(app);
    t->show();
    ComposerState& s = t->screen()->state();
    fill(s, 4, {"en-US"});
    const auto shots = s.set()->shots;
    ASSERT_EQ(shots.size(), 4u);
    auto heard = [&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
        std::vector<std::string> out;
        SetRow* strip = nullptr;
        for (auto* each : t->findChildren<SetRow*>())
            if (each->isVisible()) strip = each;
        if (!strip || !strip->picture(shots[0].id)) return out;
        QWidget* tiles = strip->picture(shots[0].id)->parentWidget()->parentWidget();
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(tiles);
        for (int i = 0; face && i < face->childCount(); ++i) {
            QAccessibleInterface* tile = face->child(i);
            for (int j = 0; tile && j < tile->childCount(); ++j)
                if (QAccessibleInterface* part = tile->child(j);
                    part && part->role() == QAccessible::Button &&
                    part->text(QAccessible::Name).startsWith("Shot"))
                    out.push_back(QRegularExpression(QStringLiteral("^Shot \\d+"))
                                      .match(part->text(QAccessible::Name))
                                      .captured(0)
                                      .toStdString() +
                                  (part->state().selectable ? "" : " unselectable") +
                                  (part->state().selected ? " selected" : ""));
        }
        return out;
    };
    s.setSelected(shots[0].id);
    EXPECT_EQ(heard(), (std::vector<std::string>{"Shot 1 selected", "Shot 2", "Shot 3", "Shot 4"}));
    s.setSelected(shots[1].id);
    EXPECT_EQ(heard(), (std::vector<std::string>{"Shot 1", "Shot 2 selected", "Shot 3", "Shot 4"}));
    s.setSelected(shots[3].id);
    EXPECT_EQ(heard(), (std::vector<std::string>{"Shot 1", "Shot 2", "Shot 3", "Shot 4 selected"}));
}
