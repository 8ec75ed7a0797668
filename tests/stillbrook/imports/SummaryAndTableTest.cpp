// The import summary's sentence and JSON form, the CSV reader, picking values
// by header synonyms and the country column.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "HeapPeak.h"
#include "stillbrook/imports/ImportSummary.h"
#include "stillbrook/imports/Importers.h"

namespace {

using namespace stillbrook;

// The rows the CSV reader hands on, collected (the program's readers take
// them one at a time).
std::vector<Importers::CSVRow> csvRows(std::string_view text) {
    std::vector<Importers::CSVRow> rows;
    Importers::eachCSVRow(text, [&](const Importers::CSVRow& row) { rows.push_back(row); });
    return rows;
}

ImportSummary summaryOf(std::int64_t apps, std::int64_t keywords, std::int64_t checks, std::int64_t readings,
                        std::int64_t changes, std::int64_t skipped) {
    ImportSummary s;
    s.apps = apps;
    s.keywords = keywords;
    s.checks = checks;
    s.instruments = readings;
    s.changes = changes;
    s.skipped = skipped;
    return s;
}

TEST(ImportSummaryTest, TheSentenceNamesEachNonZeroCount) {
    struct Case {
        ImportSummary summary;
        std::string text;
    };
    const Case cases[] = {
        {summaryOf(0, 3, 0, 40, 0, 2), "Imported 3 keywords, 40 readings, 2 skipped"},
        {summaryOf(1, 12, 0, 0, 0, 0), "Imported 1 app, 12 keywords"},
        {summaryOf(0, 1, 1, 0, 0, 0), "Imported 1 keyword, 1 check"},
        {summaryOf(0, 0, 0, 0, 1, 1), "Imported 1 listing change, 1 skipped"},
        {summaryOf(2, 0, 5, 1, 3, 0), "Imported 2 apps, 5 checks, 1 reading, 3 listing changes"},
        {summaryOf(0, 0, 0, 0, 0, 5), "Nothing imported; 5 rows skipped"},
        {summaryOf(0, 0, 0, 0, 0, 1), "Nothing imported; 1 row skipped"},
        {summaryOf(0, 0, 0, 0, 0, 0), "Nothing imported"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.summary.text(), c.text);

    ImportSummary onlyNotes;
    onlyNotes.rows = 9;
    onlyNotes.notes = {"Skipped \"a:b\": a colon poisons Astro batches"};
    EXPECT_EQ(onlyNotes.text(), "Nothing imported");
}

TEST(ImportSummaryTest, JSONHasEveryFieldAndDecodesStrictly) {
    ImportSummary s = summaryOf(1, 2, 3, 4, 5, 6);
    s.rows = 7;
    s.notes = {"listing fetch queued"};
    const auto json = s.toJson();
    EXPECT_EQ(
        json.dump(),
        R"({"apps":1,"changes":5,"checks":3,"instruments":4,"keywords":2,"notes":["listing fetch queued"],)"
        R"("rows":7,"skipped":6})");
    EXPECT_EQ(ImportSummary::fromJson(json), s);
    for (const char* key : {"rows", "notes", "skipped"}) {
        auto without = json;
        without.erase(key);
        EXPECT_EQ(ImportSummary::fromJson(without), std::nullopt) << key;
    }
    auto wrongType = json;
    wrongType["checks"] = "3";
    EXPECT_EQ(ImportSummary::fromJson(wrongType), std::nullopt);
}

TEST(ImportSummaryTest, MergingAddsCountsAndAppendsNotes) {
    ImportSummary total = summaryOf(1, 2, 0, 0, 0, 1);
    total.notes = {"a"};
    ImportSummary more = summaryOf(0, 1, 4, 2, 0, 0);
    more.rows = 6;
    more.notes = {"b"};
    total.merge(more);
    ImportSummary expected = summaryOf(1, 3, 4, 2, 0, 1);
    expected.rows = 6;
    expected.notes = {"a", "b"};
    EXPECT_EQ(total, expected);
    EXPECT_EQ(std::hash<ImportSummary>{}(total), std::hash<ImportSummary>{}(expected));
}

TEST(CSVTest, SeparatorAndLineEndsGiveTheSameRows) {
    const Importers::CSVRow expected{{"keyword", "sleep"}, {"popularity", "45"}};
    for (const char* text : {"keyword;popularity\r\nsleep;45\r\n", "keyword;popularity\nsleep;45",
                             "keyword;popularity\rsleep;45\r", "\n\nkeyword;popularity\n\nsleep;45\n\n"}) {
        EXPECT_EQ(csvRows(text), std::vector<Importers::CSVRow>{expected}) << text;
    }
    // More commas than semicolons on the first line: comma-separated.
    EXPECT_EQ(csvRows("a,b;c\n1,2;3\n"), (std::vector<Importers::CSVRow>{{{"a", "1"}, {"b;c", "2;3"}}}));
}

TEST(CSVTest, HeadersAreTrimmedLowerCasedAndLoseByteOrderMarks) {
    auto rows = csvRows("\xEF\xBB\xBFKeyword , Pop\n Sleep Tracker ,\t45\n");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], (Importers::CSVRow{{"keyword", "Sleep Tracker"}, {"pop", "45"}}));
}

TEST(CSVTest, QuotedFieldsKeepSeparatorsBreaksAndQuotes) {
    auto rows = csvRows("keyword,note\n\"a, b\",\"line one\nline \"\"two\"\"\"\nx\"y\"z,short\n");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].at("keyword"), "a, b");
    EXPECT_EQ(rows[0].at("note"), "line one\nline \"two\"");
    EXPECT_EQ(rows[1].at("keyword"), "xyz");  // a quote anywhere opens quoting
}

TEST(CSVTest, ShortRowsLackKeysAndExtraCellsAreIgnored) {
    auto rows = csvRows("a,b,a\n1\n1,2,3,4\n1,,\n,2, \n");
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0], (Importers::CSVRow{{"a", "1"}}));
    EXPECT_EQ(rows[1], (Importers::CSVRow{{"a", "3"}, {"b", "2"}}));  // the later equal header wins
    // Empty cells make no entry; a later empty column of the same name still
    // wins over an earlier filled one.
    EXPECT_EQ(rows[2], (Importers::CSVRow{}));
    EXPECT_EQ(rows[3], (Importers::CSVRow{{"b", "2"}}));
    EXPECT_EQ(Importers::pick(rows[2], {"a"}), std::nullopt);
    EXPECT_TRUE(csvRows("keyword,pop\n").empty());
    EXPECT_TRUE(csvRows("").empty());
    EXPECT_TRUE(csvRows("\n\n").empty());
}

// Hostile spreadsheets: rows of nothing but separators, a header of too many
// cells and many rows of filled cells hold one row and the header (of at
// most maxCSVColumns cells), never a string per cell or a dictionary per row.
TEST(CSVTest, ReadingHoldsOneRowAtATime) {
    struct Case {
        const char* name;
        std::string text;
    };
    const std::size_t mb = 1048576;
    const std::vector<Case> cases{
        {"a header of commas", std::string(4 * mb, ',') + "\nx\n"},
        {"a row of commas", "keyword,pop\n" + std::string(4 * mb, ',') + "\n"},
        {"rows of commas past the header",
         [] {
             std::string text = "a,b,c\n";
             while (text.size() < 4 * 1048576) text += std::string(4000, ',') + "\n";
             return text;
         }()},
        {"rows of filled cells",
         [] {
             std::string text = "a,b,c,d\n";
             while (text.size() < 4 * 1048576) text += "1,2,3,4\n";
             return text;
         }()},
    };
    for (const auto& c : cases) {
        std::size_t rows = 0;
        const auto peak = testsupport::heapPeak(
            [&] { Importers::eachCSVRow(c.text, [&](const Importers::CSVRow&) { ++rows; }); });
        if (!peak) GTEST_SKIP() << "no allocation hooks in this build";
        EXPECT_GT(rows, 0u) << c.name;
        EXPECT_LT(*peak, 256u * 1024) << c.name << ": held " << *peak << " bytes for " << c.text.size();
    }
    // A header past the column limit keeps its first cells.
    std::string wide;
    for (std::size_t i = 0; i < Importers::maxCSVColumns + 5; ++i) wide += "c" + std::to_string(i) + ",";
    wide += "\n";
    for (std::size_t i = 0; i < Importers::maxCSVColumns + 5; ++i) wide += std::to_string(i) + ",";
    const auto rows = csvRows(wide + "\n");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].size(), Importers::maxCSVColumns);
    EXPECT_EQ(rows[0].at("c0"), "0");
    EXPECT_FALSE(rows[0].count("c" + std::to_string(Importers::maxCSVColumns)));
}

TEST(CSVTest, PickPrefersExactNamesThenContainingKeys) {
    const Importers::CSVRow both{{"keyword difficulty", "70"}, {"keyword", "sleep"}};
    EXPECT_EQ(Importers::pick(both, {"keyword"}), "sleep");
    EXPECT_EQ(Importers::pick({{"keyword difficulty", "70"}}, {"keyword"}), "70");
    EXPECT_EQ(Importers::pick({{"search volume", "12"}}, {"popularity", "pop", "volume"}), "12");
    EXPECT_EQ(Importers::pick({{"keyword", ""}, {"term", "x"}}, {"keyword", "term"}), "x");
    EXPECT_EQ(Importers::pick({{"keyword", ""}}, {"keyword"}), std::nullopt);
}

// The picker chooses as pick does, row after row, also when the rows change
// their shape (a cell emptied, a column more or less) and back again.
TEST(CSVTest, APickerChoosesAsPickForEveryRow) {
    const std::vector<std::vector<std::string>> lists = {
        {"keyword", "term"}, {"popularity", "pop", "volume"}, {"country", "store"}, {"none"}};
    const std::vector<Importers::CSVRow> rows = {
        {{"keyword", "sleep"}, {"pop", "40"}, {"country", "de"}},
        {{"keyword", "nap"}, {"pop", "41"}, {"country", "fr"}},
        {{"keyword", ""}, {"term", "rest"}, {"pop", "42"}},
        {{"keyword", "dream"}, {"term", "rest"}, {"search volume", "43"}, {"app store", "jp"}},
        {{"keyword difficulty", "70"}, {"volume", "44"}, {"storefront", "us"}},
        {},
        {{"keyword", "sleep"}, {"pop", "45"}, {"country", "gb"}},
        {{"keyword", "sleep"}, {"pop", ""}, {"popularity", "46"}, {"country", "gb"}},
    };
    Importers::Picker picker(lists);
    for (std::size_t at = 0; at < rows.size(); ++at) {
        picker.read(rows[at]);
        for (std::size_t list = 0; list < lists.size(); ++list) {
            const std::string* chosen = picker.at(list);
            EXPECT_EQ(chosen ? std::optional<std::string>(*chosen) : std::nullopt,
                      Importers::pick(rows[at], lists[list]))
                << "row " << at << " list " << list;
        }
    }
}

TEST(CSVTest, CountryColumnsBecomeStorefrontCodes) {
    const std::pair<std::optional<std::string>, std::optional<std::string>> cases[] = {
        {"UK", "gb"},
        {"de", "de"},
        {"zz", std::nullopt},  // two letters never go on to the names
        {" United Kingdom ", "gb"},
        {"germany", "de"},
        {"GERMANY", "de"},
        {"United States of America", "us"},
        {"Atlantis", std::nullopt},
        {"", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& [value, code] : cases)
        EXPECT_EQ(Importers::storefront(value), code) << value.value_or("(none)");
}

}  // namespace
