/*
 * Checks how the text of an analytics report becomes funnel figures. AnalyticsParser::rows cuts
 * the text into maps from column name to text, reading either tab-separated lines or one JSON
 * object per line. funnel then adds those rows up by day, territory and source, and viewRate draws
 * one ratio from the result. The early tests take each step alone, and the last one runs text
 * through both.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "stillbrook/asc/AnalyticsParser.h"

using namespace stillbrook;
using AnalyticsParser::Row;

// Column names are trimmed, put in lower case, and their spaces and hyphens become underscores.
// Values stay as written, quotes included.
TEST(AnalyticsParser, TabSeparatedRowsKeepFieldsAsWritten) {
    EXPECT_TRUE(AnalyticsParser::rows("").empty());
    EXPECT_TRUE(AnalyticsParser::rows("\n\r\n\u2028").empty());
    EXPECT_TRUE(AnalyticsParser::rows("Date\tEvent\n").empty());
    // A line also ends at a vertical tab and at U+2029, and empty lines are dropped. A short line
    // leaves out the fields it lacks, while values beyond the header, such as "extra", are
    // ignored.
    const auto rows = AnalyticsParser::rows(
        " Date \tSource-Type\tPAGE TYPE\tCounts\r\n\n2026-01-02\tWeb referrer\r\n   \x0b"
        "2026-01-03\t\"App\"\tStore sheet\t\"5\"\textra\u2029x\ty");
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0], (Row{{"date", "2026-01-02"}, {"source_type", "Web referrer"}}));
    EXPECT_EQ(rows[1], (Row{{"date", "   "}}));  // a line of spaces is a row
    EXPECT_EQ(rows[2], (Row{{"date", "2026-01-03"},
                            {"source_type", "\"App\""},
                            {"page_type", "Store sheet"},
                            {"counts", "\"5\""}}));
    EXPECT_EQ(rows[3], (Row{{"date", "x"}, {"source_type", "y"}}));
}

TEST(AnalyticsParser, JsonLinesKeepNamesAndSkipOtherLines) {
    // An object on the first line selects JSON reading, after which lines that are not objects are
    // skipped. Names keep their case and numbers become text.
    const auto rows = AnalyticsParser::rows(
        "{\"Counts\":3,\"event\":\"Impression\",\"n\":-4,\"f\":1.5}\nDate\tEvent\n[1]\n{\"date\":\"2026-01-"
        "02\"}");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (Row{{"Counts", "3"}, {"event", "Impression"}, {"n", "-4"}, {"f", "1.5"}}));
    EXPECT_EQ(rows[1], (Row{{"date", "2026-01-02"}}));
    // A space before the brace and a second column after it make this first line a plain header.
    EXPECT_EQ(AnalyticsParser::rows(" {\"a\":1}\tb\nx\ty").front(), (Row{{"{\"a\":1}", "x"}, {"b", "y"}}));
}

TEST(AnalyticsParser, FunnelFoldsRowsByDayTerritoryAndSource) {
    auto row = [](std::string date, std::string territory, std::optional<std::string> source,
                  std::string event, std::string counts, std::optional<std::string> pageType = std::nullopt,
                  std::optional<std::string> downloadType = std::nullopt) {
        Row r{{"date", date}, {"territory", territory}, {"event", event}, {"counts", counts}};
        if (source) r["source_type"] = *source;
        if (pageType) r["page_type"] = *pageType;
        if (downloadType) r["download_type"] = *downloadType;
        return r;
    };
    // Day and territory are normalised before grouping, but the source is compared exactly, so its
    // two spellings stay apart. Impressions are 12 + 12 = 24, as "Impressions" is not a known
    // event. Page views are 12 + 2 + 1 = 15: "12.9" is cut to 12, and the "Search results" page
    // does not count. An empty download type keeps the 9 installs out.
    const std::vector<Row> rows = {
        row("2026-01-02T00:00:00", "US", "App Store search", "Impression", "12"),
        row("2026-01-02", "us", "App Store search", "IMPRESSION", "+12"),
        row("2026-01-02", "us", "App Store search", "Impressions", "100"),
        row("2026-01-02", "us", "App Store search", "page view", "12.9"),
        row("2026-01-02", "us", "App Store search", "Page View", "4", "Search results"),
        row("2026-01-02", "us", "App Store search", "PAGE VIEW", "2", "Store sheet"),
        row("2026-01-02", "us", "App Store search", "Page view", "1", ""),
        row("2026-01-02", "us", "app store search", "Install", "twelve", std::nullopt, "Redownload"),
        row("2026-01-02", "us", "Web referrer", "Page view", "5"),
        row("2026-01-02", "us", "Web referrer", "Install", "3", std::nullopt, "Auto-download"),
        row("2026-01-02", "us", "Web referrer", "Install", "9", std::nullopt, ""),
        row("2026-01-02", "us", std::nullopt, "Install", "-3", std::nullopt, "Restore"),
        row("2026-01-01", "de", "Browse", "Delete", "1,000"),
    };
    const auto funnel = AnalyticsParser::funnel(rows);
    ASSERT_EQ(funnel.size(), 5u);
    // Even a row that adds nothing creates its group, so this day appears with zeros.
    EXPECT_EQ(funnel[0], (FunnelRow{"2026-01-01", "de", "Browse", 0, 0, 0, 0}));
    EXPECT_EQ(funnel[1], (FunnelRow{"2026-01-02", "us", "App Store search", 24, 15, 0, 0}));
    EXPECT_EQ(funnel[2], (FunnelRow{"2026-01-02", "us", "Unavailable", 0, 0, 0, -3}));
    EXPECT_EQ(funnel[3], (FunnelRow{"2026-01-02", "us", "Web referrer", 0, 5, 5, 3}));
    EXPECT_EQ(funnel[4], (FunnelRow{"2026-01-02", "us", "app store search", 0, 0, 0, 0}));
    EXPECT_EQ(funnel[3].pageViewsAfterImpression(), 0);
    // The web referrer's 5 page views came without an impression and are left out: (15 + 5 - 5) /
    // 24. Without impressions there is no rate, which avoids dividing by zero.
    EXPECT_EQ(AnalyticsParser::viewRate(funnel), 15.0 / 24.0);
    EXPECT_EQ(AnalyticsParser::viewRate({}), std::nullopt);
    EXPECT_EQ(AnalyticsParser::viewRate({funnel[3]}), std::nullopt);
}

TEST(AnalyticsParser, ReportTextBecomesFunnelRowsEndToEnd) {
    const std::string text =
        "Date\tApp Name\tEvent\tPage Type\tSource Type\tDownload Type\tTerritory\tCounts\n"
        "2026-01-02\tSnap\tImpression\t\tApp Store search\t\tUS\t1200\n"
        "2026-01-02\tSnap\tPage view\tProduct page\tApp Store search\t\tUS\t300\n"
        "2026-01-02\tSnap\tInstall\t\tApp Store search\tFirst-time download\tUS\t90\n";
    EXPECT_EQ(AnalyticsParser::funnel(AnalyticsParser::rows(text)),
              (std::vector<FunnelRow>{{"2026-01-02", "us", "App Store search", 1200, 300, 0, 90}}));
    // Four different numbers make a mix-up of two fields in the JSON visible.
    const FunnelRow r{"2026-01-02", "us", "x", 1, 2, 3, 4};
    EXPECT_EQ(FunnelRow::fromJson(r.toJson()), r);
}
