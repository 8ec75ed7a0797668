// Astro keyword exports: readings of source "astro", keywords of a target
// app, preview, and rows written a batch at a time.
#include <sqlite3.h>

#include <thread>

#include "ChildProcess.h"
#include "HeapPeak.h"
#include "ImportFixture.h"
#include "Shell.h"
#include "stillbrook/db/DBError.h"
#include "stillbrook/model/Error.h"
#include "stillbrook/model/MissingRow.h"

namespace importtest {
namespace {

class AstroImportTest : public ImportTest {
protected:
    ImportSummary import(const std::string& text, std::optional<std::int64_t> app = std::nullopt,
                         bool preview = false, const std::string& day = "2025-06-01") {
        return Importers::astro(text, repo(), "us", day, app, preview);
    }
    std::vector<std::string> readings() {
        return rows(
            "SELECT term,storefront,source,day,popularity,difficulty,extra FROM instruments "
            "ORDER BY term,storefront,day");
    }
};

TEST_F(AstroImportTest, AnExportRowBecomesOneAstroReading) {
    auto summary = import("Keyword,Popularity,Difficulty,Country\nSleep Tracker,45.9,62,Germany\n");
    EXPECT_EQ(readings(), (std::vector<std::string>{"sleep tracker,de,astro,2025-06-01,45,62,NULL"}));
    EXPECT_EQ(summary.rows, 1);
    EXPECT_EQ(summary.instruments, 1);
    EXPECT_EQ(summary.text(), "Imported 1 reading");
}

// A cell that is no number is stored empty; a number off Astro's scale of 0
// to 100 is no reading Astro gives, and its row is left out and counted.
TEST_F(AstroImportTest, ScoresThatAreNoNumbersAreStoredEmptyAndOffTheScaleSkipped) {
    const auto summary = import(
        "keyword,pop,diff,country\n"
        "a,abc,4,Atlantis\n"
        "b,+7,1e1,us\n"
        "c,-0.5,100.9,\n"
        "d,inf,,\n"
        "e,1000,5\n"
        "f,50,999\n"
        "g,-5,\n"
        "h,3,-4\n"
        "i,101,\n"
        "j,2,99999999999999999999\n"
        "k,1e400,\n"
        "l,007,000\n"
        "m,100,0100\n");
    EXPECT_EQ(readings(), (std::vector<std::string>{
                              "a,us,astro,2025-06-01,NULL,4,NULL", "b,us,astro,2025-06-01,7,10,NULL",
                              "c,us,astro,2025-06-01,0,100,NULL", "d,us,astro,2025-06-01,NULL,NULL,NULL",
                              "l,us,astro,2025-06-01,7,0,NULL", "m,us,astro,2025-06-01,100,100,NULL"}));
    EXPECT_EQ(summary.rows, 13);
    EXPECT_EQ(summary.skipped, 7);
    EXPECT_EQ(summary.text(), "Imported 6 readings, 7 skipped");
}

TEST_F(AstroImportTest, PhrasesAreNormalisedAndBadOnesSkipped) {
    auto summary = import("keyword;popularity\n  Sleep   TRACKER ;10\n   ;5\nbad: phrase;3\n;4\n");
    EXPECT_EQ(readings(), (std::vector<std::string>{"sleep tracker,us,astro,2025-06-01,10,NULL,NULL"}));
    EXPECT_EQ(summary.rows, 4);
    EXPECT_EQ(summary.skipped, 3);
    EXPECT_EQ(summary.notes,
              (std::vector<std::string>{"Skipped \"bad: phrase\": a colon poisons Astro batches"}));
    EXPECT_EQ(summary.text(), "Imported 1 reading, 3 skipped");
}

TEST_F(AstroImportTest, JSONExportsInEachShape) {
    struct Case {
        std::string text;
        int readings;
    };
    const Case cases[] = {
        {R"([{"Keyword":"sleep","Popularity":40,"Country":"de"}])", 1},
        {R"({"results":[{"term":"a"},{"term":"b"}]})", 2},
        {R"({"keywords":"x","data":[{"keyword":"c"}]})", 1},
        {R"({"other":[{"keyword":"c"}]})", 0},
        {R"([{"keyword":"c"}, 3])", 0},
        {"[not json", 0},
        {"\xEF\xBB\xBF[{\"keyword\":\"c\"}]", 0},  // a byte-order mark sends it to the CSV reader
    };
    for (const auto& c : cases) {
        db().exec("DELETE FROM instruments");
        auto summary = import(c.text);
        EXPECT_EQ(summary.instruments, c.readings) << c.text;
        if (c.readings == 0) {
            EXPECT_EQ(summary.text(), "Nothing imported") << c.text;
        }
    }
    db().exec("DELETE FROM instruments");
    import(R"([{"Keyword":"sleep","Popularity":40.7,"Difficulty":"12","Country":"Germany"}])");
    EXPECT_EQ(readings(), (std::vector<std::string>{"sleep,de,astro,2025-06-01,40,12,NULL"}));
}

TEST_F(AstroImportTest, ReimportOverwritesTheDayAndAnotherDayAdds) {
    import("keyword,popularity\nsleep,40\n");
    import("keyword,popularity\nsleep,41\n");
    import("keyword,popularity\nsleep,50\n", std::nullopt, false, "2025-06-08");
    EXPECT_EQ(readings(), (std::vector<std::string>{"sleep,us,astro,2025-06-01,41,NULL,NULL",
                                                    "sleep,us,astro,2025-06-08,50,NULL,NULL"}));
}

TEST_F(AstroImportTest, ATargetAppGetsNewKeywordsCountedOnce) {
    const auto app = addApp();
    repo().keywords.addKeyword(app, "meditation", "all", "listing");
    auto summary = import(
        "keyword,country\nSchlaf Tracker,Germany\nsleep,us\nSleep,United States\nmeditation,us\n", app);
    EXPECT_EQ(rows("SELECT label,scope,section FROM keywords WHERE app_id=? ORDER BY id", {app}),
              (std::vector<std::string>{"meditation,all,listing", "schlaf tracker,local,idea",
                                        "sleep,english,idea"}));
    EXPECT_EQ(
        rows("SELECT k.label,t.storefront,t.text,t.source FROM terms t JOIN keywords k ON k.id=t.keyword_id"),
        (std::vector<std::string>{"schlaf tracker,de,schlaf tracker,import"}));
    EXPECT_EQ(summary.keywords, 2);  // new keywords, not the rows that named one
    EXPECT_EQ(summary.instruments, 4);
    EXPECT_EQ(summary.text(), "Imported 2 keywords, 4 readings");
}

TEST_F(AstroImportTest, PreviewWritesNothing) {
    const auto app = addApp();
    auto summary = import("keyword\nsleep\nnap\n:x\n", app, true);
    EXPECT_EQ(summary.instruments, 2);
    EXPECT_EQ(summary.keywords, 0);
    EXPECT_EQ(summary.skipped, 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM instruments"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM keywords"), 0);
}

// Rows are written one by one: a failure keeps the rows before it, and the
// error's sentence says what was written.
TEST_F(AstroImportTest, AFailureKeepsTheRowsWrittenBeforeItAndSaysSo) {
    db().exec(
        "CREATE TRIGGER no_boom BEFORE INSERT ON instruments WHEN NEW.term='boom' "
        "BEGIN SELECT RAISE(ABORT, 'disk is full'); END");
    std::string sentence;
    try {
        import("keyword\nsleep\nnap\nboom\nlater\n");
        ADD_FAILURE() << "the import went through";
    } catch (const PartlyWrittenError& error) {
        sentence = error.plainSentence();
    }
    EXPECT_TRUE(sentence.ends_with(" Imported 2 readings before the failure; those rows stay.")) << sentence;
    EXPECT_NE(sentence.find("disk is full"), std::string::npos) << sentence;
    EXPECT_EQ(rows("SELECT term FROM instruments ORDER BY term"), (std::vector<std::string>{"nap", "sleep"}));
    // A failure on the first row is the cause alone.
    EXPECT_THROW(import("keyword\nboom\n"), DBError);
    // The target app does not exist: the import is refused by its name
    // before any reading is written.
    EXPECT_THROW(import("keyword\nsleepy\nnap\n", 999), MissingRowError);
    EXPECT_EQ(count("SELECT COUNT(*) FROM instruments WHERE term='sleepy'"), 0);
}

// Rows are written a batch at a time. A failing row in a later batch keeps
// every row before it, in its own batch too; the rows read past it are not
// counted. A batch whose commit fails loses only its own rows, and the count
// says so.
TEST_F(AstroImportTest, BatchesKeepEveryRowBeforeAFailure) {
    auto exportWith = [](int before, const std::string& failing) {
        std::string text = "keyword\n";
        for (int i = 0; i < before; ++i) text += "row " + std::to_string(i) + "\n";
        return text + "   \n" + failing + "\nlater\n:skipped later\n";
    };
    auto failure = [&](const std::string& text) {
        try {
            import(text);
        } catch (const PartlyWrittenError& error) {
            return error.plainSentence();
        }
        return std::string("no failure");
    };
    const int batch = int(Importers::astroBatchRows);
    const int before = 2 * batch + batch / 4;  // two whole batches and part of a third
    db().exec(
        "CREATE TRIGGER no_boom BEFORE INSERT ON instruments WHEN NEW.term='boom' "
        "BEGIN SELECT RAISE(ABORT, 'disk is full'); END");
    const std::string boom = failure(exportWith(before, "boom"));
    EXPECT_TRUE(boom.ends_with(". Imported " + std::to_string(before) +
                               " readings, 1 skipped before the failure; those rows stay."))
        << boom;
    EXPECT_EQ(count("SELECT COUNT(*) FROM instruments"), before);
    EXPECT_EQ(count("SELECT COUNT(*) FROM instruments WHERE term IN (?,'later')",
                    {"row " + std::to_string(before - 1)}),
              1);

    // A deferred constraint fails at the commit: the third batch, which holds
    // "late", is lost as a whole; the two before it stay.
    db().exec(
        "DELETE FROM instruments; CREATE TABLE owner(id INTEGER PRIMARY KEY); "
        "CREATE TABLE owned(owner_id INTEGER REFERENCES owner(id) DEFERRABLE INITIALLY DEFERRED); "
        "CREATE TRIGGER late AFTER INSERT ON instruments WHEN NEW.term='late' "
        "BEGIN INSERT INTO owned VALUES(7); END");
    const std::string late = failure(exportWith(before, "late"));
    EXPECT_TRUE(late.ends_with(". Imported " + std::to_string(2 * batch) +
                               " readings before the failure; those rows stay."))
        << late;
    EXPECT_NE(late.find("FOREIGN KEY constraint failed"), std::string::npos) << late;
    EXPECT_EQ(count("SELECT COUNT(*) FROM instruments"), 2 * batch);
    EXPECT_EQ(count("SELECT COUNT(*) FROM owned"), 0);
}

// Readings go many to a statement; a row that fails where such a group
// starts, inside it, at its end or past a first group keeps exactly the rows
// before it, and the count says so.
TEST_F(AstroImportTest, AFailingRowAnywhereInAGroupKeepsTheRowsBeforeIt) {
    db().exec(
        "CREATE TRIGGER no_boom BEFORE INSERT ON instruments WHEN NEW.term='boom' "
        "BEGIN SELECT RAISE(ABORT, 'disk is full'); END");
    for (const int before : {1, 2, 126, 127, 128, 129, 255, 256, 257, 300}) {
        SCOPED_TRACE(before);
        db().exec("DELETE FROM instruments");
        std::string text = "keyword\n";
        for (int i = 0; i < before; ++i) text += "row " + std::to_string(i) + "\n";
        for (int i = 0; i < 300; ++i) text += (i ? "after " + std::to_string(i) : std::string("boom")) + "\n";
        std::string sentence;
        try {
            import(text);
            ADD_FAILURE() << "the import went through";
        } catch (const PartlyWrittenError& error) {
            sentence = error.plainSentence();
        }
        EXPECT_TRUE(sentence.ends_with(" Imported " + std::to_string(before) +
                                       (before == 1 ? " reading" : " readings") +
                                       " before the failure; those rows stay."))
            << sentence;
        EXPECT_EQ(count("SELECT COUNT(*) FROM instruments"), before);
        EXPECT_EQ(
            count("SELECT COUNT(*) FROM instruments WHERE term=?", {"row " + std::to_string(before - 1)}), 1);
        EXPECT_EQ(count("SELECT COUNT(*) FROM instruments WHERE term LIKE 'after %'"), 0);
    }
}

// One phrase and market named again later in an export, in the same group
// of rows or another, keeps the last row's scores, as rows written one by
// one would; every row is counted.
TEST_F(AstroImportTest, ALaterRowOfOnePhraseAndMarketWins) {
    std::string text = "keyword,popularity,difficulty,country\n";
    for (int i = 0; i < 400; ++i) {
        if (i == 3)
            text += "Sleep,10,11,us\n";
        else if (i == 4)
            text += "sleep,12,13,Germany\n";
        else if (i == 5)
            text += "SLEEP,14,,us\n";
        else if (i == 200)
            text += "sleep ,20,21,us\n";
        else if (i == 399)
            text += "sleep,30,,Germany\n";
        else
            text += "filler " + std::to_string(i) + ",1,2,us\n";
    }
    const auto summary = import(text);
    EXPECT_EQ(summary.instruments, 400);
    EXPECT_EQ(rows("SELECT term,storefront,popularity,difficulty FROM instruments WHERE term='sleep' "
                   "ORDER BY storefront"),
              (std::vector<std::string>{"sleep,de,30,NULL", "sleep,us,20,21"}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM instruments"), 397);
}

// Another process (a window or an agent) removes the target app while a
// large export is being imported: the batch that finds the app gone writes
// nothing, the keywords added so far went with the app, the readings written
// before stay, and the sentence says exactly that: never "Nothing was
// changed" beside a count, and never keywords that are gone.
TEST_F(AstroImportTest, AnAppRemovedByAnotherProcessMidImportIsToldAsWhatStays) {
    if (!testsupport::onPath("sqlite3")) GTEST_SKIP() << "needs the sqlite3 tool as the second process";
    const auto app = addApp();
    std::string text = "keyword\n";
    const int lines = 12 * int(Importers::astroBatchRows);
    for (int i = 0; i < lines; ++i) text += "phrase " + std::to_string(i) + "\n";
    ChildProcess remover({"/usr/bin/sqlite3", db().path()});
    remover.send(".timeout 60000");
    remover.send("PRAGMA foreign_keys=ON;");
    remover.send("SELECT 'ready';");
    ASSERT_EQ(remover.readLine(), "ready");

    std::optional<std::string> said;
    std::exception_ptr other;
    bool finished = false;
    std::thread importing([&] {
        try {
            import(text, app);
            finished = true;
        } catch (const PartlyWrittenError& error) {
            said = error.plainSentence();
        } catch (...) {
            other = std::current_exception();
        }
    });
    // Once the first batch is in, the other process removes the app.
    sqlite3* watch = nullptr;
    ASSERT_EQ(sqlite3_open_v2(db().path().c_str(), &watch, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_busy_timeout(watch, 5000);
    for (std::int64_t seen = 0; seen == 0;) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(watch, "SELECT COUNT(*) FROM instruments", -1, &statement, nullptr);
        if (sqlite3_step(statement) == SQLITE_ROW) seen = sqlite3_column_int64(statement, 0);
        sqlite3_finalize(statement);
        if (seen == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    sqlite3_close(watch);
    remover.send("DELETE FROM apps WHERE id=" + std::to_string(app) + ";");
    remover.send("SELECT 'removed', changes();");
    EXPECT_EQ(remover.readLine(), "removed|1");
    remover.closeInput();
    EXPECT_EQ(remover.wait(), 0);
    importing.join();
    ASSERT_FALSE(other) << "the import failed otherwise";
    ASSERT_FALSE(finished) << "the import ended before the app was removed";
    ASSERT_TRUE(said);

    const std::int64_t stayed = count("SELECT COUNT(*) FROM instruments");
    EXPECT_GE(stayed, std::int64_t(Importers::astroBatchRows));
    EXPECT_LT(stayed, lines);
    EXPECT_EQ(count("SELECT COUNT(*) FROM keywords"), 0);
    EXPECT_EQ(*said, "There is no app " + std::to_string(app) + " (it may have been removed). Imported " +
                         std::to_string(stayed) +
                         " readings before it was removed; those readings stay, and the keywords added to it "
                         "went with the app.");
    EXPECT_EQ(said->find("Nothing was changed"), std::string::npos);
}

// A database error inside the import and the sentence on what stayed read as
// two sentences on one line that agree with each other.
TEST_F(AstroImportTest, ADatabaseErrorAndWhatStayedAreTwoSentences) {
    db().exec(
        "CREATE TRIGGER probe BEFORE INSERT ON instruments WHEN NEW.term='probe' "
        "BEGIN SELECT RAISE(ABORT, 'probe failure'); END");
    std::string sentence;
    try {
        import("keyword\na\nb\nc\nprobe\n");
    } catch (const PartlyWrittenError& error) {
        sentence = error.plainSentence();
    }
    const std::string stayed = " Imported 3 readings before the failure; those rows stay.";
    // The cause says that the rest was not written (never that nothing was),
    // and names no statement.
    EXPECT_EQ(sentence, "Database error: probe failure, so the rest was not written." + stayed);
}

// With a target app the keywords are read once and kept in step: one that is
// removed after being read is added again, one added meanwhile by someone
// else is found in the next batch, and labels match without letter case.
TEST_F(AstroImportTest, AppKeywordsReadOnceStayInStep) {
    const auto app = addApp();
    const auto nap = repo().keywords.addKeyword(app, "nap", "all", "listing");
    repo().keywords.addKeyword(app, "Sleep Sound", "all", "listing");
    // Row "sweep" removes "nap" and adds "zzz" behind the reader's back.
    db().exec(
        "CREATE TRIGGER sweep AFTER INSERT ON instruments WHEN NEW.term='sweep' BEGIN "
        "DELETE FROM keywords WHERE label='nap'; "
        "INSERT INTO keywords(app_id,label,scope,section,created,sort) "
        "SELECT id,'zzz','all','idea','2025-06-01',-1 FROM apps; END");
    std::string text = "keyword\nSLEEP sound\nnap\nsweep\nnap\n";
    const int fillers = int(Importers::astroBatchRows) + 100;  // "zzz" comes in the second batch
    for (int i = 0; i < fillers; ++i) text += "filler " + std::to_string(i) + "\n";
    text += "zzz\nnew one\n";
    const auto summary = import(text, app);
    EXPECT_EQ(summary.instruments, fillers + 6);
    // sweep, nap (again), the fillers and "new one"; not "sleep sound" or "zzz".
    EXPECT_EQ(summary.keywords, fillers + 3);
    EXPECT_EQ(count("SELECT COUNT(*) FROM keywords WHERE app_id=? AND label='zzz'", {app}), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM keywords WHERE app_id=? AND label='sleep sound'", {app}), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM keywords WHERE app_id=? AND label='nap' AND id<>?", {app, nap}), 1);
    // New keywords go last, each after the one before.
    EXPECT_EQ(rows("SELECT label FROM keywords WHERE app_id=? ORDER BY sort DESC, id DESC LIMIT 2", {app}),
              (std::vector<std::string>{"new one", "filler " + std::to_string(fillers - 1)}));
    EXPECT_EQ(
        count(
            "SELECT COUNT(*) FROM (SELECT sort FROM keywords WHERE app_id=? GROUP BY sort HAVING COUNT(*)>1)",
            {app}),
        0);
    // A repeat finds every phrase already there.
    EXPECT_EQ(import(text, app).keywords, 0);
}

// The rows of an export are read one at a time: a file of millions of empty
// rows holds no list of them.
TEST_F(AstroImportTest, RowsAreReadOneAtATime) {
    std::string text = "keyword,pop\n";
    while (text.size() < 1048576) text += ",\n";
    ImportSummary summary;
    const auto peak = testsupport::heapPeak([&] { summary = import(text, std::nullopt, true); });
    if (!peak) GTEST_SKIP() << "no allocation hooks in this build";
    EXPECT_EQ(summary.rows, std::int64_t((text.size() - 12) / 2));
    EXPECT_EQ(summary.skipped, summary.rows);
    EXPECT_LT(*peak, 256u * 1024) << "held " << *peak << " bytes for " << text.size();
}

TEST_F(AstroImportTest, APhraseTooLongToSearchIsSkippedWithANote) {
    auto summary = import("keyword\n" + std::string(101, 'a') + "\n" + std::string(100, 'b') + "\n");
    EXPECT_EQ(summary.instruments, 1);
    EXPECT_EQ(summary.skipped, 1);
    ASSERT_EQ(summary.notes.size(), 1u);
    EXPECT_TRUE(summary.notes[0].ends_with("is 101 characters long; a store search takes at most 100."))
        << summary.notes[0];
    EXPECT_EQ(count("SELECT COUNT(*) FROM instruments"), 1);
}

}  // namespace
}  // namespace importtest
