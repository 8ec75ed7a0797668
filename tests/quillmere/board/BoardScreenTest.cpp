// The board screen against a real database whose stores are the loopback
// fakes: what it shows in each state (with dark and light pictures written
// to the test output), its keys, menus and toolbar, and what they write.
#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPaintEvent>
#include <QPalette>
#include <QRegion>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>

#include "BlankForms.h"
#include "ChildProcess.h"
#include "FacadeStorage.h"
#include "FixtureWork.h"
#include "ModelRoad.h"
#include "OnScreen.h"
#include "SmallDisk.h"
#include "quillmere/board/BoardGrid.h"
#include "quillmere/board/BoardGridKeys.h"
#include "quillmere/board/BoardGridPainter.h"
#include "quillmere/board/BoardGridPointer.h"
#include "quillmere/board/BoardGridRings.h"
#include "quillmere/board/BoardToolbar.h"
#include "quillmere/board/BoardView.h"
#include "quillmere/board/ListingDetails.h"
#include "quillmere/board/SuggestedHeader.h"
#include "quillmere/boardrules/BoardLogic.h"
#include "quillmere/inspector/KeywordDetails.h"
#include "quillmere/model/AppModel.h"
#include "quillmere/model/BoardModel.h"
#include "quillmere/model/ChecksModel.h"
#include "quillmere/model/SheetsModel.h"
#include "quillmere/parts/CardText.h"
#include "quillmere/parts/EmptyHint.h"
#include "quillmere/parts/WhatChangedStrip.h"
#include "quillmere/theme/Fields.h"
#include "quillmere/theme/Motion.h"
#include "quillmere/theme/Panels.h"
#include "quillmere/theme/ThemedLabel.h"
#include "quillmere/theme/Vedor.h"
#include "stillbrook/alerts/RankAlerts.h"
#include "stillbrook/facade/keywords/KeywordWork.h"
#include "stillbrook/facade/setup/SettingsWork.h"
#include "stillbrook/markets/Markets.h"
#include "stillbrook/model/Listing.h"

using namespace modelroad;
using namespace quillmere;

namespace {

class BoardScreen : public ModelRoad {
protected:
    void SetUp() override {
        ModelRoad::SetUp();
        BoardGrid::confirmRemove = [this](QWidget*, const QString& label) {
            asked.push_back(label);
            return answer;
        };
    }
    void TearDown() override {
        screen.reset();
        m.reset();
        ModelRoad::TearDown();
    }

    // An app tracked in five markets with a German listing, two keywords
    // and readings in every market.
    void fill() {
        app = addApp({"us", "de", "fr", "gb", "jp"});
        photo = allowed(core)->keywords().addKeyword(app, "photo editor", "all", "listing",
                                                     {{"de", "Fotoeditor"}}, std::nullopt);
        collage = allowed(core)->keywords().addKeyword(app, "collage maker", "all", "idea", {},
                                                       std::string("Seen in Apple's hints"));
        int rank = 2;
        for (const auto& market : {"us", "de", "fr", "gb", "jp"}) {
            for (auto [id, term] :
                 {std::pair{photo, std::string(market) == "de" ? "Fotoeditor" : "photo editor"},
                  std::pair{collage, "collage maker"}}) {
                CheckRecord r;
                r.keywordId = id;
                r.storefront = market;
                r.day = Clock::today();
                r.term = term;
                r.rank = id == photo ? std::optional(rank) : std::nullopt;
                r.resultsSeen = 200;
                r.demand = 40 + rank;
                r.demandSource = DemandSource::autocomplete;
                r.difficulty = 30 + rank;
                r.verdict = id == photo ? Verdict::push : Verdict::maybe;
                r.reason = "A reason";
                rowsOf(*allowed(core)).readings.saveCheck(r, "test");
            }
            rank += 3;
        }
        Listing german;
        german.locale = "de-DE";
        german.source = "store";
        german.name = "Lumen Fotoeditor";
        german.subtitle = "Bilder schnell bearbeiten";
        german.fetchedAt = Clock::nowISO();
        rowsOf(*allowed(core)).listings.saveListing(app, german);
    }
    void open() {
        m = model(app);
        ASSERT_TRUE(settle(*m));
        ASSERT_TRUE(m->shown().board());
        screen = std::make_unique<BoardView>(m->shown(), m->sheets(), m->checks(), m->settingsModel(),
                                             m->boardModel(), *m, *m, *m);
        screen->resize(1200, 760);
        screen->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(screen.get()));
    }
    BoardGrid& grid() { return *screen->grid(); }
    QPoint centre(const QRectF& rect) { return rect.center().toPoint(); }
    // Right-clicks the point and triggers the menu item of that title.
    bool choose(const QRectF& at, const QString& title) {
        QMenu* menu = grid().pointer().menuAt(at.center());
        if (!menu) return false;
        for (QAction* action : menu->actions())
            if (action->text() == title) {
                action->trigger();
                return true;
            }
        return false;
    }
    void press(int key) { QTest::keyClick(grid().viewport(), Qt::Key(key)); }
    // Dark and light pictures of the screen as it stands.
    void pictures(const std::string& name) {
        const auto folder = std::filesystem::path(TESSARINE_TEST_OUTPUT) / "board";
        std::filesystem::create_directories(folder);
        // A side panel slides in first.
        if (QWidget* panel = screen->sidePanel()) {
            EXPECT_TRUE(
                QTest::qWaitFor([&] { return panel->geometry().right() <= screen->width() - 14; }, 3000));
        }
        for (bool dark : {true, false}) {
            Vedor::setAppearanceOverride(dark);
            // On the window's deep ground, as the main window shows it.
            QImage image(screen->size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Vedor::deep.now());
            screen->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
            EXPECT_FALSE(image.isNull());
            image.save(
                QString::fromStdString((folder / (name + (dark ? "-dark.png" : "-light.png"))).string()),
                "PNG");
        }
        Vedor::setAppearanceOverride(std::nullopt);
    }

    std::int64_t app = 0, photo = 0, collage = 0;
    std::unique_ptr<AppModel> m;
    std::unique_ptr<BoardView> screen;
    std::vector<QString> asked;
    bool answer = false;
};

TEST_F(BoardScreen, ShowsTheGridWithItsSummaryAndAccessibleCells) {
    fill();
    open();
    ASSERT_TRUE(screen->grid());
    EXPECT_FALSE(screen->emptyHint());
    EXPECT_EQ(grid().keys().accessibleName(), QStringLiteral("Keyword board, 2 keywords by 5 markets"));
    EXPECT_EQ(grid().placement().rows().summary.cells, 10);
    EXPECT_EQ(grid().placement().rows().summary.top10, 3);  // ranks 2, 5 and 8 of the photo editor
    // The summary comes from the overview the model made with the board.
    ASSERT_TRUE(m->shown().boardOverview());
    EXPECT_EQ(*m->shown().boardOverview(), m->shown().board()->overview());
    // The listing keyword first, then the idea.
    ASSERT_EQ(grid().placement().rows().ordered.size(), 2u);
    EXPECT_EQ(grid().placement().rows().ordered[0]->keyword.id, photo);
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&grid());
    ASSERT_TRUE(face);
    EXPECT_EQ(face->text(QAccessible::Name), QStringLiteral("Keyword board, 2 keywords by 5 markets"));
    ASSERT_GT(face->childCount(), 0);
    // The five market heads come first, then the cells in view, then each
    // market's row of searched-listing chips, one element each.
    const int cells = int(grid().placement().visibleCells().size());
    const auto claims = grid().placement().visibleClaims();
    EXPECT_EQ(face->childCount(), 5 + cells + int(claims.size()));
    ASSERT_FALSE(claims.empty());
    for (std::size_t i = 0; i < claims.size(); ++i) {
        QAccessibleInterface* row = face->child(5 + cells + int(i));
        ASSERT_TRUE(row);
        EXPECT_EQ(row->role(), QAccessible::StaticText);
        const auto& listing =
            *std::find_if(m->shown().board()->listingRows.begin(), m->shown().board()->listingRows.end(),
                          [&](const auto& r) { return r.storefront == claims[i].first; });
        QStringList all;
        for (const auto& [text, lit] : BoardRules::claimChips(listing)) all << text;
        EXPECT_EQ(row->text(QAccessible::Name), QStringLiteral("Searched listings: ") + all.join(", "));
        EXPECT_EQ(face->indexOfChild(row), 5 + cells + int(i));
        // Where the chips are drawn, the element is found.
        EXPECT_EQ(face->childAt(row->rect().center().x(), row->rect().center().y()), row);
    }
    QAccessibleInterface* first = face->child(5);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->role(), QAccessible::Cell);
    // The board judges the readings itself; the words lead with the phrase,
    // the market and the rank.
    EXPECT_TRUE(first->text(QAccessible::Name)
                    .startsWith(QStringLiteral("photo editor, United States, rank 2, demand ")))
        << first->text(QAccessible::Name).toStdString();
    EXPECT_EQ(face->indexOfChild(first), 5);
    // Cells are drawn from kept pictures: a second paint draws none again.
    grid().viewport()->repaint();
    const int drawn = grid().painter().paintedPictures();
    EXPECT_GT(drawn, 0);
    grid().viewport()->repaint();
    EXPECT_EQ(grid().painter().paintedPictures(), drawn);
    pictures("grid");
}

TEST_F(BoardScreen, ReturnInTheAddFieldAddsAnIdeaAndChecksItAlone) {
    fill();
    open();
    QLineEdit* add = screen->toolbar()->addField();
    add->setFocus();
    QTest::keyClicks(add, "sleep sounds");
    QTest::keyClick(add, Qt::Key_Return);
    ASSERT_TRUE(settle(*m));
    EXPECT_TRUE(add->text().isEmpty());  // once the keyword is stored
    const int added = count("SELECT id FROM keywords WHERE label='sleep sounds' AND section='idea'");
    ASSERT_GT(added, 0);
    auto jobs = rowsOf(*allowed(core)).jobs.jobs(app, false, 10);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].kind, "check");
    ASSERT_TRUE(jobs[0].params);
    EXPECT_EQ(jobs[0].params->keywordIds, (std::optional<std::vector<std::int64_t>>{{added}}));
    ASSERT_TRUE(jobsEnd());
    // Blank text only empties the field, and so does pasted text of
    // invisible characters alone: the core's rule for a phrase.
    QTest::keyClicks(add, "   ");
    QTest::keyClick(add, Qt::Key_Return);
    EXPECT_TRUE(add->text().isEmpty());
    add->insert(QString::fromUtf8("\u200b\u202e\u2060"));
    ASSERT_FALSE(add->text().isEmpty());
    QTest::keyClick(add, Qt::Key_Return);
    EXPECT_TRUE(add->text().isEmpty());
    ASSERT_TRUE(settle(*m));
    EXPECT_EQ(count("SELECT COUNT(*) FROM keywords"), 3);
    // So does every other form with nothing to see, the Braille blank too.
    for (const auto& blank : testsupport::blankForms()) {
        SCOPED_TRACE(nlohmann::json(blank).dump());
        add->insert(QString::fromUtf8(blank.data(), qsizetype(blank.size())));
        QTest::keyClick(add, Qt::Key_Return);
        EXPECT_TRUE(add->text().isEmpty());
    }
    ASSERT_TRUE(settle(*m));
    EXPECT_EQ(count("SELECT COUNT(*) FROM keywords"), 3);
    // A phrase pasted with a zero-width space is the phrase already there.
    add->insert(QString::fromUtf8("sleep sounds\u200b"));
    QTest::keyClick(add, Qt::Key_Return);
    ASSERT_TRUE(settle(*m));
    ASSERT_TRUE(jobsEnd());
    EXPECT_EQ(count("SELECT COUNT(*) FROM keywords"), 3);
    EXPECT_EQ(count("SELECT COUNT(*) FROM keywords WHERE label='sleep sounds'"), 1);
}

// Typing a phrase that the first run only suggested keeps it: the one row
// leaves the suggestions for the kept keywords, and is checked.
TEST_F(BoardScreen, TypingAPhraseThatIsOnlyASuggestionKeepsIt) {
    fill();
    const std::int64_t sleep =
        allowed(core)->keywords().addKeyword(app, "sleep sounds", "all", "suggested", {}, std::nullopt);
    open();
    ASSERT_EQ(grid().placement().rows().suggested.size(), 1u);
    QLineEdit* add = screen->toolbar()->addField();
    add->setFocus();
    QTest::keyClicks(add, "Sleep  Sounds");
    QTest::keyClick(add, Qt::Key_Return);
    ASSERT_TRUE(settle(*m));
    EXPECT_EQ(count("SELECT COUNT(*) FROM keywords WHERE label='sleep sounds'"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM keywords WHERE id=? AND section='idea'", {sleep}), 1);
    EXPECT_TRUE(grid().placement().rows().suggested.empty());
    EXPECT_FALSE(grid().suggestedHeaderWidget());
    auto jobs = rowsOf(*allowed(core)).jobs.jobs(app, false, 10);
    ASSERT_EQ(jobs.size(), 1u);
    ASSERT_TRUE(jobs[0].params);
    EXPECT_EQ(jobs[0].params->keywordIds, (std::optional<std::vector<std::int64_t>>{{sleep}}));
    ASSERT_TRUE(jobsEnd());
}

// A refused add keeps the phrase in the field, to try again once the
// database takes writes.
TEST_F(BoardScreen, AnAddTheDatabaseRefusesKeepsThePhraseInTheField) {
    fill();
    open();
    dbOf(*allowed(core))
        .exec(
            "CREATE TRIGGER refuse_keywords BEFORE INSERT ON keywords "
            "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END");
    QLineEdit* add = screen->toolbar()->addField();
    add->setFocus();
    QTest::keyClicks(add, "sleep sounds");
    QTest::keyClick(add, Qt::Key_Return);
    ASSERT_TRUE(settle(*m));
    EXPECT_EQ(add->text(), QStringLiteral("sleep sounds"));
    EXPECT_TRUE(m->toast());
    EXPECT_EQ(count("SELECT COUNT(*) FROM keywords WHERE label='sleep sounds'"), 0);

    dbOf(*allowed(core)).exec("DROP TRIGGER refuse_keywords");
    QTest::keyClick(add, Qt::Key_Return);
    ASSERT_TRUE(settle(*m));
    EXPECT_TRUE(add->text().isEmpty());
    EXPECT_EQ(count("SELECT COUNT(*) FROM keywords WHERE label='sleep sounds'"), 1);
    ASSERT_TRUE(jobsEnd());
}

// The database on a small file system of its own, which a test fills for real.
class BoardScreenOnASmallDisk : public BoardScreen {
protected:
    void SetUp() override {
        if (!disk.mounted()) GTEST_SKIP() << "this process cannot mount a small file system";
        BoardScreen::SetUp();
    }

    testsupport::SmallDisk disk{dir.path() / "data", "8m"};
};

// An add that the full disk refuses says so in the user's words, naming the
// keyword, and keeps the phrase in the field; once space is back, the same
// key stores it.
TEST_F(BoardScreenOnASmallDisk, AnAddOnAFullDiskSaysTheKeywordWasNotSavedAndKeepsThePhrase) {
    fill();
    open();
    // Every page written so far goes into the database file first: the add
    // then has no room left anywhere, not even in the write-ahead log.
    fixture([&] { dbOf(*core).exec("PRAGMA wal_checkpoint(TRUNCATE)"); });
    const auto ballast = disk.fill();
    QLineEdit* add = screen->toolbar()->addField();
    add->setFocus();
    QTest::keyClicks(add, "sleep sounds");
    QTest::keyClick(add, Qt::Key_Return);
    ASSERT_TRUE(settle(*m));
    EXPECT_EQ(add->text(), QStringLiteral("sleep sounds"));
    EXPECT_EQ(m->toast().value_or("(no toast)"),
              "The disk that holds the database is full, so the keyword was not saved. Free some space and "
              "try again.");
    EXPECT_EQ(count("SELECT COUNT(*) FROM keywords WHERE label='sleep sounds'"), 0);

    std::filesystem::remove(ballast);
    QTest::keyClick(add, Qt::Key_Return);
    ASSERT_TRUE(settle(*m));
    EXPECT_TRUE(add->text().isEmpty());
    EXPECT_EQ(count("SELECT COUNT(*) FROM keywords WHERE label='sleep sounds'"), 1);
    ASSERT_TRUE(jobsEnd());
}

TEST_F(BoardScreen, CheckNowInACellMenuForcesOneMarket) {
    fill();
    open();
    ASSERT_TRUE(choose(grid().placement().cellRect(photo, "de"), QStringLiteral("Check DE now")));
    ASSERT_TRUE(settle(*m));
    auto jobs = rowsOf(*allowed(core)).jobs.jobs(app, false, 10);
    ASSERT_EQ(jobs.size(), 1u);
    ASSERT_TRUE(jobs[0].params);
    EXPECT_EQ(jobs[0].params->storefronts, (std::optional<std::vector<std::string>>{{"de"}}));
    EXPECT_EQ(jobs[0].params->keywordIds, (std::optional<std::vector<std::int64_t>>{{photo}}));
    EXPECT_TRUE(jobs[0].params->force);
    ASSERT_TRUE(jobsEnd());
}

TEST_F(BoardScreen, CopyPhraseCopiesTheCellsPhraseAndNothingOnceTheCellOrPhraseHasGone) {
    fill();
    open();
    // Each change reaches the database from elsewhere while the menu is open.
    const struct {
        const char* what;
        const char* market;
        const char* phrase;
        std::string sql;
    } gone[] = {
        {"the phrase", "de", "fotoeditor",
         "INSERT OR REPLACE INTO terms(keyword_id, storefront, text) VALUES(?, 'de', '-')"},
        {"the cell", "fr", "photo editor",
         "UPDATE apps SET markets='[\"us\",\"gb\"]' WHERE id=(SELECT app_id FROM keywords WHERE id=?)"},
    };
    for (const auto& c : gone) {
        SCOPED_TRACE(c.what);
        QMenu* menu = grid().pointer().menuAt(grid().placement().cellRect(photo, c.market).center());
        ASSERT_TRUE(menu);
        QAction* copy = nullptr;
        QString titles;
        for (QAction* action : menu->actions()) {
            titles += action->text() + QStringLiteral(" | ");
            if (action->text() ==
                QString::fromUtf8("Copy “") + QString::fromUtf8(c.phrase) + QString::fromUtf8("”"))
                copy = action;
        }
        ASSERT_TRUE(copy) << titles.toStdString();
        copy->trigger();
        EXPECT_EQ(QApplication::clipboard()->text(), QString::fromUtf8(c.phrase));

        QApplication::clipboard()->setText(QStringLiteral("kept"));
        dbOf(*allowed(core)).run(c.sql, {photo});
        m->reloadCurrent();
        ASSERT_TRUE(settle(*m));
        copy->trigger();
        EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("kept"));
    }
}

// A fresh load whose board equals the shown one replaces the model's data
// without announcing the board: the grid's rows must still point into the
// board the model gives (they once pointed into the copy that went: painting
// them read freed memory, and a long board's paint could end the program
// with std::bad_alloc).
TEST_F(BoardScreen, AnEqualBoardLoadedAgainLeavesTheGridOnLiveRows) {
    fill();
    open();
    QSignalSpy board(&m.get()->shown(), &ShownAppModel::boardChanged);
    // A write elsewhere that changes the chat but not the board.
    rowsOf(*allowed(core)).audits.addChat(app, "keywords", "user", "hello", {});
    m->reloadCurrent();
    ASSERT_TRUE(settle(*m));
    ASSERT_EQ(m->shown().chat().size(), 1u);
    ASSERT_EQ(board.count(), 0) << "the board was announced: this case is not the one under test";
    const auto& rows = m->shown().board()->rows;
    ASSERT_FALSE(grid().placement().rows().ordered.empty());
    for (const stillbrook::BoardRow* row : grid().placement().rows().ordered)
        EXPECT_TRUE(row >= rows.data() && row < rows.data() + rows.size())
            << "a row of the grid points outside the board";
    // Painting reads every shown row.
    QImage image(screen->size(), QImage::Format_ARGB32_Premultiplied);
    screen->render(&image);
    EXPECT_FALSE(image.isNull());
}

// What a widget was asked to paint, united, from the moment it is made.
class PaintSpy : public QObject {
public:
    explicit PaintSpy(QWidget* widget) { widget->installEventFilter(this); }
    QRegion painted;
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            painted += static_cast<QPaintEvent*>(event)->region();
            ++paints;
        }
        return false;
    }
};

// While a check of the shown app runs, a reading that lands repaints its own
// row (its cell, totals and keyword) and the summary above the columns, not
// the whole grid: on a large board every reading repainted every cell.
TEST_F(BoardScreen, AReadingThatLandsDuringACheckRepaintsItsRowAlone) {
    // The landing mark stands still, so that the screen can be compared
    // with a whole repaint of it.
    Motion::setReduced(true);
    struct Restore {
        ~Restore() { Motion::setReduced(false); }
    } restore;
    fill();
    open();
    const std::int64_t job = runningCheck(app, 10);
    m->checks().poll();
    ASSERT_TRUE(settle(*m));
    ASSERT_TRUE(m->checks().activeJob(app));
    QTest::qWait(50);
    const int loads = m->shown().loadCount();
    const int whole = grid().wholeRepaints();
    auto rowOf = [&](std::int64_t keyword) -> const stillbrook::BoardRow* {
        for (const auto& shown : m->shown().board()->rows)
            if (shown.keyword.id == keyword) return &shown;
        return nullptr;
    };
    const stillbrook::BoardRow* photoRow = rowOf(photo);
    const stillbrook::BoardRow* collageRow = rowOf(collage);
    ASSERT_TRUE(photoRow && collageRow);
    const stillbrook::BoardRow photoBefore = *photoRow;
    ASSERT_TRUE(m->shown().boardOverview());
    const int top10Before = m->shown().boardOverview()->summary.top10;
    PaintSpy spy(grid().viewport());
    fixture([&] {
        CheckRecord reading;
        reading.keywordId = collage;
        reading.storefront = "gb";
        reading.store = "ios";
        reading.day = Clock::today();
        reading.term = "collage maker";
        reading.rank = 4;
        reading.resultsSeen = 200;
        rowsOf(*core).readings.saveCheck(reading, "check");
        rowsOf(*core).jobs.setJobProgress(job, 1);
        return true;
    });
    m->checks().poll();
    ASSERT_TRUE(settle(*m));
    ASSERT_TRUE(QTest::qWaitFor([&] { return spy.paints > 0; }, 2000));
    QTest::qWait(50);
    EXPECT_EQ(m->shown().loadCount(), loads) << "the reading reloaded the whole app: not the case under test";

    // The reading's row took its place in the board shown; the other row
    // is untouched, and the summary counts the new reading.
    const stillbrook::BoardRow* row = rowOf(collage);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row, collageRow) << "the row moved: what pointed at it points elsewhere";
    EXPECT_EQ(rowOf(photo), photoRow);
    EXPECT_EQ(*photoRow, photoBefore);
    ASSERT_TRUE(m->shown().boardOverview());
    EXPECT_EQ(*m->shown().boardOverview(), m->shown().board()->overview())
        << "the summary missed the reading";
    EXPECT_EQ(m->shown().boardOverview()->summary.top10, top10Before + 1)
        << "the new top-10 reading was not counted";
    const auto view = grid().painter().cellView(*row, "gb");
    ASSERT_TRUE(view.cell && view.cell->check);
    EXPECT_EQ(view.cell->check->rank, 4);
    EXPECT_TRUE(view.landed);

    EXPECT_EQ(grid().wholeRepaints(), whole) << "the whole grid was repainted for one reading";
    const QRectF cell = grid().placement().cellRect(collage, "gb");
    EXPECT_TRUE(spy.painted.contains(cell.toAlignedRect())) << "the reading's cell was not repainted";
    // The row's band (with the landing ring's reach) and the header row.
    const int width = grid().viewport()->width();
    QRegion allowed(0, 0, width, int(BoardGrid::headerHeight));
    allowed += QRect(0, int(cell.top()) - 12, width, int(cell.height()) + 24);
    EXPECT_TRUE((spy.painted - allowed).isEmpty())
        << "painted beyond the row: " << (spy.painted - allowed).boundingRect().y() << " to "
        << (spy.painted - allowed).boundingRect().bottom();
    const QRectF other = grid().placement().cellRect(photo, "gb");
    EXPECT_FALSE(spy.painted.intersects(other.adjusted(0, 12, 0, -12).toAlignedRect()))
        << "another keyword's cell was repainted";
    // The parts painted one by one show what a whole repaint shows.
    EXPECT_TRUE(onscreen::upToDate(*grid().viewport()))
        << "the row's repaint left the screen unlike the board";
    pictures("reading-landed");
}

TEST_F(BoardScreen, ListingCellsCopyAndOpenTheInspector) {
    fill();
    open();
    const QRectF subtitle = grid().placement().listingCellRect(1, "de");
    ASSERT_FALSE(subtitle.isEmpty());
    ASSERT_TRUE(choose(subtitle, QStringLiteral("Copy subtitle")));
    EXPECT_EQ(m->toast(), "Copied the subtitle for DE");
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Bilder schnell bearbeiten"));
    // A keyword field never read offers only "Show details".
    QMenu* private_ = grid().pointer().menuAt(grid().placement().listingCellRect(2, "de").center());
    ASSERT_TRUE(private_);
    ASSERT_EQ(private_->actions().size(), 1);
    EXPECT_EQ(private_->actions()[0]->text(), QStringLiteral("Show details"));

    QTest::mouseClick(grid().viewport(), Qt::LeftButton, {}, centre(subtitle));
    auto* inspector = qobject_cast<ListingInspector*>(screen->sidePanel());
    ASSERT_TRUE(inspector);
    EXPECT_EQ(inspector->title(), QStringLiteral("Listing in Germany"));
    EXPECT_TRUE(inspector->outlined(1));
    EXPECT_FALSE(inspector->outlined(0));
    EXPECT_EQ(
        inspector->fieldTexts()[2],
        QStringLiteral(
            "Apple keeps the keyword field private. Connect App Store Connect in Settings to read it."));
    EXPECT_FALSE(inspector->copyButton(2));
    ASSERT_TRUE(inspector->copyButton(1));
    inspector->copyButton(1)->click();
    EXPECT_EQ(m->toast(), "Copied the subtitle");
    pictures("listing-inspector");
    // Selecting a keyword cell closes it and moves the cursor there.
    QTest::mouseClick(grid().viewport(), Qt::LeftButton, {},
                      centre(grid().placement().cellRect(collage, "fr")));
    EXPECT_TRUE(qobject_cast<InspectorPanel*>(screen->sidePanel()));
    EXPECT_EQ(screen->state().cursor(), (CellRef{collage, "fr"}));
    EXPECT_FALSE(screen->state().listingSel());
    pictures("keyword-inspector");
    // Clicking the same cell again closes the keyword inspector; the listing one stays shut.
    QTest::mouseClick(grid().viewport(), Qt::LeftButton, {},
                      centre(grid().placement().cellRect(collage, "fr")));
    EXPECT_FALSE(m->shown().selectedCell());
    EXPECT_FALSE(screen->sidePanel());
}

namespace {

double luminance(const QColor& c) {
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace

TEST_F(BoardScreen, TheInspectorsMedalRankReadsInBothLooks) {
    fill();
    open();
    // Rank 2 in the United States: the silver medal.
    QTest::mouseClick(grid().viewport(), Qt::LeftButton, {},
                      centre(grid().placement().cellRect(photo, "us")));
    QWidget* panel = screen->sidePanel();
    ASSERT_TRUE(qobject_cast<InspectorPanel*>(panel));
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->geometry().right() <= screen->width() - 14; }, 3000));
    ThemedLabel* rank = nullptr;
    for (auto* label : panel->findChildren<ThemedLabel*>())
        if (label->text() == QStringLiteral("#2")) rank = label;
    ASSERT_TRUE(rank);
    for (bool dark : {true, false}) {
        Vedor::setAppearanceOverride(dark);
        QImage image(screen->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Vedor::deep.now());
        screen->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        // The panel's ground just left of the figure.
        const QPoint beside = rank->mapTo(screen.get(), QPoint(-4, rank->height() / 2));
        const QColor ground = image.pixelColor(beside);
        const QColor ink = rank->colour().resolved(dark);
        EXPECT_GE(contrast(ink, ground), 4.5) << (dark ? "dark" : "light") << ": " << ink.name().toStdString()
                                              << " on " << ground.name().toStdString();
        // The medal's own colour stays for fills.
        EXPECT_EQ(Vedor::medal(2)->resolved(dark), QColor(0xC9D3E3));
    }
    Vedor::setAppearanceOverride(std::nullopt);
}

TEST_F(BoardScreen, KeysMoveTheCursorOpenAndClose) {
    fill();
    open();
    grid().setFocus();
    press(Qt::Key_Down);
    EXPECT_EQ(screen->state().cursor(), (CellRef{photo, "us"}));
    press(Qt::Key_Right);
    press(Qt::Key_Down);
    EXPECT_EQ(screen->state().cursor(), (CellRef{collage, "de"}));
    press(Qt::Key_Return);
    EXPECT_EQ(m->shown().selectedCell(), (CellRef{collage, "de"}));
    press(Qt::Key_Up);
    EXPECT_EQ(m->shown().selectedCell(), (CellRef{photo, "de"}));
    // Copy takes the German phrase.
    QTest::keyClick(grid().viewport(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("fotoeditor"));  // stored normalised
    press(Qt::Key_Escape);
    EXPECT_FALSE(m->shown().selectedCell());
    EXPECT_TRUE(screen->state().cursor());
    press(Qt::Key_Escape);
    EXPECT_FALSE(screen->state().cursor());
    // Space is not the grid's.
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QApplication::sendEvent(&grid(), &space);
    EXPECT_FALSE(space.isAccepted());
}

TEST_F(BoardScreen, KeywordWritesReportRefusalsAndRemovingAsksFirst) {
    fill();
    open();
    const QRectF label(BoardGrid::margin + 20, grid().placement().cellRect(collage, "us").top() + 5, 10, 10);
    ASSERT_TRUE(choose(label, QStringLiteral("Hide keyword")));
    ASSERT_TRUE(settle(*m));
    EXPECT_EQ(count("SELECT hidden FROM keywords WHERE id=?", {collage}), 1);
    EXPECT_FALSE(m->toast());
    // The database refuses the next write: its sentence is the toast.
    dbOf(*allowed(core))
        .run("CREATE TRIGGER refuse BEFORE UPDATE ON keywords BEGIN SELECT RAISE(ABORT, 'refused'); END");
    const QRectF photoLabel(BoardGrid::margin + 20, grid().placement().cellRect(photo, "us").top() + 5, 10,
                            10);
    ASSERT_TRUE(choose(photoLabel, QStringLiteral("Mark as idea")));
    ASSERT_TRUE(settle(*m));
    ASSERT_TRUE(m->toast());
    EXPECT_NE(*m->toast(), "");
    EXPECT_EQ(count("SELECT COUNT(*) FROM keywords WHERE id=? AND section='listing'", {photo}), 1);
    // Remove: nothing without a yes; everything with one.
    ASSERT_TRUE(choose(photoLabel, QStringLiteral("Remove keyword")));
    ASSERT_TRUE(settle(*m));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], QStringLiteral("photo editor"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM keywords WHERE id=?", {photo}), 1);
    answer = true;
    ASSERT_TRUE(choose(photoLabel, QStringLiteral("Remove keyword")));
    ASSERT_TRUE(settle(*m));
    EXPECT_EQ(count("SELECT COUNT(*) FROM keywords WHERE id=?", {photo}), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM checks WHERE keyword_id=?", {photo}), 0);
}

// Scrolled a point at a time through the whole board, the suggested line's
// "Keep all" row never lies over the pinned column header: where it would
// reach under it, it is hidden.
TEST_F(BoardScreen, TheSuggestedRowNeverLiesOverThePinnedHeader) {
    fill();
    for (const char* phrase : {"photo filters", "retouch", "portrait light", "film grain", "color pop"})
        allowed(core)->keywords().addKeyword(app, phrase, "all", "suggested", {}, std::nullopt);
    open();
    screen->resize(1200, 420);
    QApplication::processEvents();
    ASSERT_FALSE(grid().placement().rows().suggested.empty());
    QScrollBar* bar = grid().verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << "the board scrolls";
    int shown = 0, hidden = 0;
    for (int at = 0; at <= bar->maximum(); ++at) {
        bar->setValue(at);
        QApplication::processEvents();
        QWidget* row = grid().suggestedHeaderWidget();
        ASSERT_TRUE(row);
        if (!row->isVisible()) {
            ++hidden;
            continue;
        }
        ++shown;
        EXPECT_GE(row->y(), BoardGrid::headerHeight) << "over the header at scroll " << at;
    }
    EXPECT_GT(shown, 0);
    EXPECT_GT(hidden, 0);
}

TEST_F(BoardScreen, KeepAllSaysSoOnlyWhenEveryPhraseMoved) {
    fill();
    const std::int64_t a =
        allowed(core)->keywords().addKeyword(app, "photo filters", "english", "suggested", {}, std::nullopt);
    const std::int64_t b =
        allowed(core)->keywords().addKeyword(app, "retouch", "all", "suggested", {}, std::nullopt);
    open();
    ASSERT_EQ(grid().placement().rows().suggested.size(), 2u);
    auto* header = dynamic_cast<SuggestedHeader*>(grid().suggestedHeaderWidget());
    ASSERT_TRUE(header);
    // Two suggestions, no first run under way.
    ASSERT_TRUE(header->findChild<SectionLabel*>());
    EXPECT_EQ(header->findChild<SectionLabel*>()->shownText(), SuggestedHeader::sectionText(2).toUpper());
    ASSERT_TRUE(header->findChild<CardText*>());
    EXPECT_EQ(header->findChild<CardText*>()->text(), SuggestedHeader::hint(false));
    pictures("suggested");
    // One of the two refuses: its sentence, not the all-kept line.
    dbOf(*allowed(core))
        .run("CREATE TRIGGER refuse BEFORE UPDATE ON keywords WHEN NEW.id=" + std::to_string(b) +
             " BEGIN SELECT RAISE(ABORT, 'refused'); END");
    header->keepAll()->click();
    ASSERT_TRUE(settle(*m));
    ASSERT_TRUE(m->toast());
    EXPECT_NE(*m->toast(), "Kept every suggested phrase");
    EXPECT_EQ(count("SELECT COUNT(*) FROM keywords WHERE id=? AND section='idea' AND scope='english'", {a}),
              1);
    dbOf(*allowed(core)).run("DROP TRIGGER refuse");
    m->boardModel().keepSuggested();
    ASSERT_TRUE(settle(*m));
    EXPECT_EQ(m->toast(), "Kept every suggested phrase");
    EXPECT_EQ(count("SELECT COUNT(*) FROM keywords WHERE section='suggested'"), 0);
    EXPECT_TRUE(grid().placement().rows().suggested.empty());
    EXPECT_FALSE(grid().suggestedHeaderWidget());
}

TEST_F(BoardScreen, EmptyBoardHintsAndTheFirstRun) {
    app = addApp({"us", "de"});
    open();
    ASSERT_FALSE(screen->grid());
    ASSERT_TRUE(screen->emptyHint());
    EXPECT_EQ(screen->emptyHint()->title(), QStringLiteral("No keywords yet"));
    ASSERT_TRUE(screen->emptyHint()->action());
    EXPECT_EQ(screen->emptyHint()->action()->title(), QStringLiteral("Find keywords"));
    pictures("empty");
    // The first run finds starter phrases in the listing and checks them;
    // they land as suggested rows.
    screen->emptyHint()->action()->click();
    ASSERT_TRUE(settle(*m));
    ASSERT_TRUE(jobsEnd());
    m->checks().poll();
    ASSERT_TRUE(settle(*m));
    auto jobs = rowsOf(*allowed(core)).jobs.jobs(app, false, 10);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].kind, "firstrun");
    EXPECT_EQ(jobs[0].status, "done") << jobs[0].message.value_or("");
    EXPECT_FALSE(m->boardModel().firstRunProblem());
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->grid() != nullptr; }, 10000));
    EXPECT_FALSE(screen->emptyHint());
    EXPECT_FALSE(grid().placement().rows().suggested.empty());

    // A first run that failed leaves the listing section with a no-rows line
    // that carries the failure and "Try again".
    const std::string failure =
        "Apple's store did not answer, so your listing could not be read. Check the "
        "connection and try again.";
    dbOf(*allowed(core)).run("DELETE FROM keywords WHERE app_id=?", {app});
    dbOf(*allowed(core))
        .run(
            "INSERT INTO jobs(app_id, kind, status, message, created, finished) "
            "VALUES(?, 'firstrun', 'failed', ?, '2999-01-01T00:00:00Z', '2999-01-01T00:00:00Z')",
            {app, failure});
    m->reloadAll();
    m->checks().poll();
    ASSERT_TRUE(settle(*m));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m->boardModel().firstRunProblem() == failure; }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->grid() != nullptr; }, 10000));
    const auto& shown = grid().placement().lines();
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](const BoardGrid::Line& l) {
        return l.kind == BoardGrid::Line::Kind::noRows;
    }));
    const auto line =
        BoardRules::noRowsLine(*m->shown().board(), "", std::nullopt, m->boardModel().firstRunProblem());
    EXPECT_EQ(line.text.toStdString(), failure);
    EXPECT_EQ(line.action, BoardRules::HintAction::tryAgain);
    pictures("first-run-failed");
}

TEST_F(BoardScreen, SearchWithoutMatchesOffersShowAll) {
    fill();
    open();
    screen->state().setSearch("sleep");
    EXPECT_TRUE(grid().placement().rows().ordered.empty());
    pictures("no-match");
    m->boardModel().setBoardFilter(Verdict::dead);
    QWidget* line = grid().noRowsWidget();
    ASSERT_TRUE(line && line->isVisible());
    auto* text = line->findChild<ThemedLabel*>(QStringLiteral("BoardNoRowsText"));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->text(), QStringLiteral("No keyword matches “sleep”"));
    // The text itself is no button: a click on it changes nothing.
    QTest::mouseClick(text, Qt::LeftButton, {}, QPoint(4, text->height() / 2));
    EXPECT_EQ(screen->state().search(), "sleep");
    auto* pill = line->findChild<Pill*>();
    ASSERT_TRUE(pill);
    EXPECT_EQ(pill->title(), QStringLiteral("Show all"));
    QTest::mouseClick(pill, Qt::LeftButton, {}, pill->rect().center());
    EXPECT_TRUE(screen->state().search().empty());
    EXPECT_FALSE(m->boardModel().boardFilter());
    EXPECT_EQ(grid().placement().rows().ordered.size(), 2u);
    EXPECT_EQ(grid().noRowsWidget(), nullptr) << "the rows show again";
}

// With every keyword hidden by the switch the board is not empty: the grid
// shows the no-rows line with "Show all" (which leaves them hidden), not
// "No keywords yet" with a first run beside them. The line and its button
// are heard, and the keys reach the button from the grid.
TEST_F(BoardScreen, EveryKeywordHiddenShowsTheNoRowsLineNotNoKeywordsYet) {
    fill();
    for (std::int64_t id : {photo, collage}) allowed(core)->keywords().updateKeyword(id, std::nullopt, true);
    open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->grid() != nullptr; }, 10000))
        << "the empty board hint shows instead of the grid";
    EXPECT_TRUE(m->shown().board()->rows.empty());
    EXPECT_EQ(m->shown().board()->hiddenRows, 2);
    QWidget* line = grid().noRowsWidget();
    ASSERT_TRUE(line && line->isVisible());
    EXPECT_EQ(line->findChild<ThemedLabel*>(QStringLiteral("BoardNoRowsText"))->text(),
              QStringLiteral("No keyword has this verdict in any market."));
    for (auto* label : screen->findChildren<QLabel*>())
        EXPECT_NE(label->text(), QStringLiteral("No keywords yet")) << "the empty board's hint shows";
    auto* pill = line->findChild<Pill*>();
    ASSERT_TRUE(pill);
    EXPECT_EQ(pill->title(), QStringLiteral("Show all"));
    pictures("all-hidden");

    // Heard: the grid's children hold the line's text and its button.
    QAccessibleInterface* board = QAccessible::queryAccessibleInterface(&grid());
    ASSERT_TRUE(board);
    QStringList heard;
    std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* node) {
        for (int i = 0; i < node->childCount(); ++i)
            if (QAccessibleInterface* child = node->child(i)) {
                heard << child->text(QAccessible::Name);
                EXPECT_EQ(node->indexOfChild(child), i);
                walk(child);
            }
    };
    walk(board);
    EXPECT_TRUE(heard.contains(QStringLiteral("No keyword has this verdict in any market.")))
        << heard.join(" | ").toStdString();
    EXPECT_TRUE(heard.contains(QStringLiteral("Show all"))) << heard.join(" | ").toStdString();

    // Tab from the grid lands on the button; Space presses it.
    grid().setFocus(Qt::TabFocusReason);
    for (int i = 0; i < 12 && QApplication::focusWidget() != pill; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), pill);
    screen->state().setSearch("");
    m->boardModel().setBoardFilter(Verdict::dead);
    QApplication::processEvents();
    pill = grid().noRowsWidget()->findChild<Pill*>();
    ASSERT_TRUE(pill);
    pill->setFocus(Qt::TabFocusReason);
    QTest::keyClick(pill, Qt::Key_Space);
    EXPECT_FALSE(m->boardModel().boardFilter());
    // The keywords stay hidden, and the line stays.
    ASSERT_TRUE(settle(*m));
    EXPECT_TRUE(m->shown().board()->rows.empty());
    ASSERT_TRUE(grid().noRowsWidget());
    EXPECT_EQ(grid().noRowsWidget()->findChild<ThemedLabel*>(QStringLiteral("BoardNoRowsText"))->text(),
              QStringLiteral("No keyword has this verdict in any market."));
}

TEST_F(BoardScreen, HeadsSortAndTheToolbarFits) {
    fill();
    open();
    QTest::mouseClick(grid().viewport(), Qt::LeftButton, {}, centre(grid().placement().headRect("de")));
    EXPECT_EQ(screen->state().sort(), "rank:de");
    EXPECT_EQ(screen->toolbar()->sortLabel(), QStringLiteral("Rank in DE"));
    QTest::mouseClick(grid().viewport(), Qt::LeftButton, {}, centre(grid().placement().headRect("de")));
    EXPECT_EQ(screen->state().sort(), "verdict");
    // What each arrangement shows: the rebuild pill and its title, the
    // search width, chips or the filter menu, the switch's word, the export
    // pill or its icon.
    struct Row {
        int width;
        BoardToolbar::Arrangement arrangement;
        QString rebuild;
        int search;
        bool chips, word, pill;
        const char* picture;
    };
    using A = BoardToolbar::Arrangement;
    for (const Row& row :
         {Row{1500, A::wide, QStringLiteral("Rebuild from listing"), 190, true, true, true, "wide"},
          Row{1100, A::medium, QStringLiteral("Rebuild"), 170, false, true, true, "medium"},
          Row{720, A::narrow, QString(), 140, false, false, false, "narrow"},
          // The board beside the researcher in the smallest window: the add
          // field goes above the row instead of under the Find field.
          Row{480, A::stacked, QString(), 140, false, false, false, "stacked"}}) {
        SCOPED_TRACE(row.picture);
        screen->resize(row.width, 760);
        QApplication::processEvents();
        BoardToolbar& bar = *screen->toolbar();
        // A new arrangement lays the toolbar out anew on the next turns.
        QTest::qWait(50);
        EXPECT_EQ(bar.arrangement(), row.arrangement);
        EXPECT_EQ(bar.rebuildPill()->isVisible(), !row.rebuild.isEmpty());
        if (!row.rebuild.isEmpty()) {
            EXPECT_EQ(bar.rebuildPill()->title(), row.rebuild);
        }
        EXPECT_EQ(bar.searchField()->parentWidget()->width(), row.search);
        EXPECT_EQ(bar.chipRow()->isVisible(), row.chips);
        EXPECT_EQ(bar.filterButton()->isVisible(), !row.chips);
        // The word shows whole, not squeezed out of its row.
        EXPECT_EQ(bar.hiddenWord()->isVisible(), row.word);
        if (row.word) {
            EXPECT_GE(bar.hiddenWord()->width(), bar.hiddenWord()->sizeHint().width());
        }
        EXPECT_EQ(bar.hiddenSwitch()->toolTip(), QStringLiteral("Show hidden keywords"));
        EXPECT_EQ(bar.exportPill()->isVisible(), row.pill);
        EXPECT_EQ(bar.exportIcon()->isVisible(), !row.pill);
        // Nothing runs past the toolbar's right edge.
        EXPECT_LE((row.pill ? static_cast<QWidget*>(bar.exportPill()) : bar.exportIcon())->geometry().right(),
                  bar.width());
        // No control lies over another, and each is whole inside the bar.
        std::vector<QWidget*> controls{bar.addField()->parentWidget(),
                                       bar.rebuildPill(),
                                       bar.searchField()->parentWidget(),
                                       bar.sortButton(),
                                       bar.chipRow(),
                                       bar.filterButton(),
                                       bar.hiddenWord(),
                                       bar.hiddenSwitch(),
                                       bar.exportPill(),
                                       bar.exportIcon()};
        std::erase_if(controls, [&](QWidget* c) { return !c->isVisibleTo(&bar); });
        auto box = [&](QWidget* c) { return QRect(c->mapTo(&bar, QPoint()), c->size()); };
        for (std::size_t i = 0; i < controls.size(); ++i) {
            EXPECT_TRUE(bar.rect().contains(box(controls[i]))) << i;
            for (std::size_t j = i + 1; j < controls.size(); ++j)
                EXPECT_FALSE(box(controls[i]).intersects(box(controls[j]))) << i << " and " << j;
        }
        if (row.arrangement == A::stacked) {
            EXPECT_LE(box(bar.addField()->parentWidget()).bottom(),
                      box(bar.searchField()->parentWidget()).top());
            QLineEdit* add = bar.addField();
            EXPECT_GE(add->width(), add->fontMetrics().horizontalAdvance(add->placeholderText()) + 4);
        }
        pictures(row.picture);
    }
    screen->toolbar()->exportIcon()->click();
    EXPECT_TRUE(m->sheets().exportOpen());
}

TEST_F(BoardScreen, TheHeadsHaveAKeyboardPathAndSayWhatTheyAreAndDo) {
    fill();
    open();
    QApplication::setActiveWindow(screen.get());
    // Tab from the toolbar's search field reaches the grid on its heads.
    QLineEdit* find = screen->toolbar()->searchField();
    find->setFocus(Qt::MouseFocusReason);
    for (int i = 0; i < 30 && !grid().hasFocus(); ++i) QTest::keyClick(screen->windowHandle(), Qt::Key_Tab);
    ASSERT_TRUE(grid().hasFocus());
    ASSERT_EQ(grid().keys().focusedHead(), "us");

    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&grid());
    ASSERT_TRUE(face);
    QAccessibleInterface* us = face->child(0);
    ASSERT_TRUE(us);
    EXPECT_EQ(us->role(), QAccessible::Button);
    const auto front = stillbrook::Markets::get("us");
    ASSERT_TRUE(front);
    EXPECT_EQ(us->text(QAccessible::Name),
              QStringLiteral("United States, size %1. Sort by rank").arg(front->sizeScore(), 0, 'f', 1));
    EXPECT_TRUE(us->text(QAccessible::Description).endsWith(QStringLiteral("Click to sort by rank here.")));
    EXPECT_TRUE(us->state().focused);
    EXPECT_FALSE(face->child(1)->state().focused);
    EXPECT_EQ(face->indexOfChild(face->child(1)), 1);

    // The ring shows on the head the keyboard is on.
    auto header = [&] {
        return grid().viewport()->grab(grid().placement().headRect("de").toAlignedRect()).toImage();
    };
    const QImage quiet = header();
    // Right goes along the heads, stopping at the last; Space and Return press.
    QTest::keyClick(&grid(), Qt::Key_Right);
    EXPECT_EQ(grid().keys().focusedHead(), "de");
    EXPECT_NE(header(), quiet);
    pictures("head-focus");
    QTest::keyClick(&grid(), Qt::Key_Space);
    EXPECT_EQ(screen->state().sort(), "rank:de");
    EXPECT_TRUE(face->child(1)
                    ->text(QAccessible::Description)
                    .endsWith(QStringLiteral("Sorted by rank here. Click again to undo.")));
    QTest::keyClick(&grid(), Qt::Key_Return);
    EXPECT_EQ(screen->state().sort(), "verdict");
    for (int i = 0; i < 6; ++i) QTest::keyClick(&grid(), Qt::Key_Right);
    EXPECT_EQ(grid().keys().focusedHead(), "jp");
    QTest::keyClick(&grid(), Qt::Key_Left);
    EXPECT_EQ(grid().keys().focusedHead(), "gb");

    // Tab goes on to the cells, where the arrows move the cursor as before.
    QTest::keyClick(screen->windowHandle(), Qt::Key_Tab);
    ASSERT_TRUE(grid().hasFocus());
    EXPECT_FALSE(grid().keys().focusedHead());
    EXPECT_FALSE(us->state().focused);
    QTest::keyClick(&grid(), Qt::Key_Down);
    EXPECT_EQ(screen->state().cursor(), (CellRef{photo, "us"}));
    // Shift+Tab comes back to the head the keyboard left; Down leaves it.
    QTest::keyClick(screen->windowHandle(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(grid().keys().focusedHead(), "gb");
    QTest::keyClick(&grid(), Qt::Key_Down);
    EXPECT_FALSE(grid().keys().focusedHead());
    EXPECT_EQ(screen->state().cursor(), (CellRef{photo, "us"}));
    // Tab from the cells leaves the grid.
    QTest::keyClick(screen->windowHandle(), Qt::Key_Tab);
    EXPECT_FALSE(grid().hasFocus());

    // The head's press action is its click.
    QAccessibleActionInterface* action = face->child(2)->actionInterface();
    ASSERT_TRUE(action);
    action->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(screen->state().sort(), "rank:fr");
}

TEST_F(BoardScreen, TheAddFieldsHintStaysWholeWhenTheSortLabelGrows) {
    fill();
    open();
    // The longest sort label there is: a market's rank.
    QTest::mouseClick(grid().viewport(), Qt::LeftButton, {}, centre(grid().placement().headRect("de")));
    ASSERT_EQ(screen->toolbar()->sortLabel(), QStringLiteral("Rank in DE"));
    for (int width : {1500, 1100, 852, 720}) {
        for (const char* scope : {"all", "english"}) {
            SCOPED_TRACE(std::to_string(width) + " " + scope);
            screen->state().setScope(scope);
            screen->resize(width, 760);
            QApplication::processEvents();
            QLineEdit* add = screen->toolbar()->addField();
            ASSERT_FALSE(add->placeholderText().isEmpty());
            // The line edit draws its text 2 points in from each side.
            EXPECT_GE(add->width(), add->fontMetrics().horizontalAdvance(add->placeholderText()) + 4)
                << add->placeholderText().toStdString();
            EXPECT_LE(screen->toolbar()->exportIcon()->geometry().right(), screen->toolbar()->width());
        }
    }
}

TEST_F(BoardScreen, TheFilterMenuMarksItsCurrentChoiceAsTheSortMenuDoes) {
    fill();
    open();
    auto marked = [](QMenu* menu) {
        QStringList out;
        for (QAction* action : menu->actions())
            if (!action->icon().isNull()) out << action->text();
        return out;
    };
    BoardToolbar& bar = *screen->toolbar();
    EXPECT_EQ(marked(bar.filterMenu()), QStringList{QStringLiteral("All verdicts")});
    m->boardModel().setBoardFilter(stillbrook::Verdict::win);
    EXPECT_EQ(marked(bar.filterMenu()), QStringList{BoardRules::verdictTitle(stillbrook::Verdict::win)});
    // The sort menu's mark sits in the same place: the icon, not the title.
    EXPECT_EQ(marked(bar.sortMenu()).size(), 1);
    for (QAction* action : bar.filterMenu()->actions())
        EXPECT_FALSE(action->text().contains(QString::fromUtf8("\u2713"))) << action->text().toStdString();
    m->boardModel().setBoardFilter(std::nullopt);
}

// Every text of a screen built in the light look reads light on the dark
// panels after a switch, and dark again after the switch back, whether the
// switch comes as a new application palette or as a paint in the other look.
TEST_F(BoardScreen, TextsFollowASwitchOfTheLook) {
    const QPalette lightPalette = QApplication::palette();
    QPalette darkPalette = lightPalette;
    darkPalette.setColor(QPalette::Window, QColor(0x10, 0x14, 0x20));
    // Switches the screen as it stands to dark and back, once through the
    // override and once through the application palette.
    auto switchLooks = [&](const char* panel) {
        for (bool byPalette : {false, true}) {
            SCOPED_TRACE(std::string(panel) + (byPalette ? " by palette" : " by override"));
            QImage image(screen->size(), QImage::Format_ARGB32_Premultiplied);
            for (bool dark : {true, false}) {
                if (byPalette) {
                    Vedor::setAppearanceOverride(std::nullopt);
                    QApplication::setPalette(dark ? darkPalette : lightPalette);
                } else {
                    Vedor::setAppearanceOverride(dark);
                }
                ASSERT_EQ(Vedor::darkAppearance(), dark);
                screen->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
                // Light ink on the dark look, dark ink on the light one.
                auto readable = [dark](const QColor& ink) {
                    return dark ? ink.lightness() > 150 : ink.lightness() < 110;
                };
                int labels = 0;
                for (QLabel* label : screen->findChildren<QLabel*>()) {
                    if (!label->isVisible() || label->text().isEmpty() || label->visibleRegion().isEmpty())
                        continue;
                    ++labels;
                    // A themed label draws its colour of the look at paint
                    // time; any other label draws its palette's.
                    auto* themed = dynamic_cast<ThemedLabel*>(label);
                    const QColor ink =
                        themed ? themed->colour().now() : label->palette().color(QPalette::WindowText);
                    EXPECT_TRUE(readable(ink))
                        << label->text().toStdString() << (dark ? " in dark" : " in light");
                }
                EXPECT_GT(labels, 1);
                for (QLineEdit* field : {screen->toolbar()->addField(), screen->toolbar()->searchField()}) {
                    EXPECT_TRUE(readable(field->palette().color(QPalette::Text)))
                        << field->accessibleName().toStdString();
                    EXPECT_TRUE(readable(field->palette().color(QPalette::PlaceholderText)))
                        << field->accessibleName().toStdString();
                }
            }
        }
        QApplication::setPalette(lightPalette);
        Vedor::setAppearanceOverride(std::nullopt);
    };
    fill();
    open();
    const QRectF listing = grid().placement().listingCellRect(1, "de");
    for (const auto& [panel, at] :
         {std::pair{"listing inspector", listing},
          std::pair{"keyword inspector", grid().placement().cellRect(collage, "fr")}}) {
        QTest::mouseClick(grid().viewport(), Qt::LeftButton, {}, centre(at));
        ASSERT_TRUE(screen->sidePanel());
        QWidget* side = screen->sidePanel();
        ASSERT_TRUE(QTest::qWaitFor([&] { return side->geometry().right() <= screen->width() - 14; }, 3000));
        switchLooks(panel);
    }
    screen.reset();
    app = addApp({"us", "de"});
    open();
    ASSERT_TRUE(screen->emptyHint());
    switchLooks("empty hint");
}

TEST_F(BoardScreen, TheChangeStripListsTheLastCheckAndClosesUntilTheNext) {
    fill();
    ChangeDigest digest;
    digest.appId = app;
    digest.appName = "Lumen";
    digest.store = "ios";
    digest.checkedAt = Clock::nowISO();
    digest.compared = 10;
    auto change = [&](RankChange::Kind kind, std::int64_t id, const std::string& phrase,
                      const std::string& market, std::optional<int> before, std::optional<int> after) {
        RankChange c;
        c.kind = kind;
        c.keywordId = id;
        c.keyword = c.phrase = phrase;
        c.storefront = market;
        c.store = "ios";
        c.day = Clock::today();
        c.before = before;
        c.after = after;
        if (kind == RankChange::Kind::overtaken) {
            c.competitorId = "900";
            c.competitor = "Rival";
        }
        return c;
    };
    digest.changes = {change(RankChange::Kind::enteredTop10, photo, "photo editor", "us", 12, 8),
                      change(RankChange::Kind::overtaken, collage, "collage maker", "de", 3, 4)};
    RankAlerts(rowsOf(*allowed(core))).keepChanges(digest);
    open();
    WhatChangedStrip* strip = screen->changesStrip();
    ASSERT_TRUE(strip);
    EXPECT_TRUE(strip->summary().endsWith(QStringLiteral(" · just now"))) << strip->summary().toStdString();
    EXPECT_EQ(strip->expandButton()->title(), QStringLiteral("Show all 2"));
    EXPECT_TRUE(strip->rows().empty());
    strip->expandButton()->click();
    EXPECT_EQ(strip->expandButton()->title(), QStringLiteral("Hide"));
    ASSERT_EQ(strip->rows().size(), 2u);
    EXPECT_EQ(strip->listHeight(), 8 + 2 * 32);
    EXPECT_TRUE(strip->rows()[1]->accessibleName().startsWith(QStringLiteral("collage maker, Germany, ")))
        << strip->rows()[1]->accessibleName().toStdString();
    pictures("changes");
    // A row opens its cell.
    strip->rows()[1]->click();
    EXPECT_EQ(m->shown().selectedCell(), (CellRef{collage, "de"}));
    m->shown().setSelectedCell(std::nullopt);
    // Closing hides it at once and marks the run seen behind it, on a worker,
    // so that a restart keeps it shut; an expanded list (a notification's
    // click) still shows.
    strip->closeButton()->click();
    EXPECT_FALSE(screen->changesStrip());
    EXPECT_FALSE(m->boardModel().changesOpen());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return allowed(core)->setup().changesSeen(app, "ios", digest.checkedAt); }, 10000));
    screen.reset();
    open();
    EXPECT_FALSE(screen->changesStrip());
    m->boardModel().setChangesOpen(true);
    EXPECT_TRUE(screen->changesStrip());
}

TEST(ChangeStripWords, WhenTheRunWas) {
    const auto now = *Clock::parseISO("2025-03-01T12:00:00Z");
    const std::pair<const char*, const char*> cases[] = {
        {"2025-03-01T11:59:30Z", " · just now"},     {"2025-03-01T12:00:59Z", " · just now"},
        {"2025-03-01T10:00:00Z", " · 2 hours ago"},  {"2025-02-28T12:00:00Z", " · 1 day ago"},
        {"2025-03-01T12:05:00Z", " · in 5 minutes"}, {"yesterday", ""}};
    for (const auto& [at, words] : cases)
        EXPECT_EQ(WhatChangedStrip::when(at, now), QString::fromUtf8(words)) << at;
}

TEST_F(BoardScreen, TheFrameTimerRunsOnlyWhileARingGrows) {
    fill();
    open();
    EXPECT_FALSE(grid().rings().frameTimerActive());
    m->shown().landing().state().setCells({{CellRef{photo, "us"}, BoardCellView::Clock::now()}});
    EXPECT_TRUE(grid().rings().frameTimerActive());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !grid().rings().frameTimerActive(); }, 5000));
    m->shown().landing().state().setCells(
        {{CellRef{photo, "de"}, BoardCellView::Clock::now() - std::chrono::seconds(3)}});
    EXPECT_FALSE(grid().rings().frameTimerActive());
}

TEST_F(BoardScreen, TheDesktopsReduceMotionWishStillsTheRingAndThePanel) {
    fill();
    open();
    Motion::setReduced(true);
    // A landed cell keeps a still ring: no frame clock runs for it.
    m->shown().landing().state().setCells({{CellRef{photo, "us"}, BoardCellView::Clock::now()}});
    EXPECT_FALSE(grid().rings().frameTimerActive());
    // The inspector stands in its place at once.
    m->shown().setSelectedCell(CellRef{photo, "us"});
    QWidget* panel = screen->sidePanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->geometry().right(), screen->width() - 14 - 1);
    m->shown().setSelectedCell(std::nullopt);
    Motion::setReduced(false);

    // Without the wish the same panel slides in from the trailing edge.
    m->shown().setSelectedCell(CellRef{collage, "us"});
    panel = screen->sidePanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_GT(panel->geometry().right(), screen->width() - 14 - 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel->geometry().right() == screen->width() - 14 - 1; }, 3000));
}

TEST_F(BoardScreen, OutsideTextStaysPlain) {
    fill();
    allowed(core)->keywords().addKeyword(app, "<b>bold</b> & co", "all", "idea", {},
                                         std::string("<i>why</i>"));
    open();
    const stillbrook::BoardRow* odd = nullptr;
    for (const auto* row : grid().placement().rows().ordered)
        if (row->keyword.label.find("<b>") != std::string::npos) odd = row;
    ASSERT_TRUE(odd);
    const QRectF at(BoardGrid::margin + 20, grid().placement().cellRect(odd->keyword.id, "us").top() + 5, 10,
                    10);
    EXPECT_EQ(grid().pointer().tooltipAt(at.center()),
              QString::fromStdString(odd->keyword.label) + QStringLiteral("\n<i>why</i>"));
    QMenu* menu = grid().pointer().menuAt(at.center());
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->actions()[0]->text().contains(QStringLiteral("<b>")));
}

}  // namespace

// Another process removes the app (a plain sqlite3, as an agent's server
// would) while a phrase waits in its add field: the board goes, and the
// sentence names the phrase that was not added.
TEST_F(BoardScreen, APhraseTypedForAnAppAnotherProcessRemovesIsNamedInTheSentence) {
    fill();
    open();
    QLineEdit* add = screen->toolbar()->addField();
    add->setFocus();
    QTest::keyClicks(add, "sleep sounds");
    ChildProcess remover({"/usr/bin/sqlite3", dbOf(*allowed(core)).path()});
    remover.send(".timeout 5000");
    remover.send("PRAGMA foreign_keys=ON;");
    remover.send("DELETE FROM apps WHERE id=" + std::to_string(app) + ";");
    remover.closeInput();
    ASSERT_EQ(remover.wait(), 0);
    const std::string sentence = "\u201csleep sounds\u201d was not added because its app was removed.";
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return m->toast().value_or("").find(sentence) != std::string::npos; }, 15000))
        << m->toast().value_or("");
    EXPECT_FALSE(m->currentApp());
    EXPECT_EQ(count("SELECT COUNT(*) FROM keywords WHERE label='sleep sounds'"), 0);
}
