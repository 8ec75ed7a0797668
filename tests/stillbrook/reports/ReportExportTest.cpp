// The keyword report as an HTML page and a CSV file, checked by fragments, and
// the page cuts of the PDF.
#include <gtest/gtest.h>

#include "stillbrook/model/Clock.h"
#include "stillbrook/reports/ReportExport.h"

namespace {

using namespace stillbrook;

// hadReading is separate from sinceRank because an empty sinceRank has two meanings: with a
// reading the phrase was looked up and did not rank, without one nothing is known about that day.
// keyword and phrase start out equal; tests that need them to differ overwrite phrase afterwards.
ReportRow row(const std::string& keyword, const std::string& market, std::optional<int> rank,
              std::optional<int> sinceRank, bool hadReading, bool checked = true) {
    ReportRow r;
    r.keywordId = 1;
    r.keyword = keyword;
    r.phrase = keyword;
    r.market = market;
    r.rank = rank;
    r.sinceRank = sinceRank;
    r.hadReading = hadReading;
    // An unchecked row keeps the default day, demand, difficulty, verdict and reason, which the
    // CSV test expects as empty fields.
    if (checked) {
        r.day = "2025-06-10";
        r.demand = 40;
        r.demandSource = DemandSource::astro;
        r.difficulty = 30;
        r.verdict = Verdict::push;
        r.reason = "Push it";
    }
    return r;
}

// The name and subtitle carry & and angle brackets on purpose, so each page built from this data
// also exercises the escaping.
ReportData report(std::vector<ReportRow> rows, std::vector<std::string> markets = {"us", "de"}) {
    ReportData data;
    data.app.name = "Sleep & Co: <Nights>";
    data.app.subtitle = "Rest <well>";
    data.app.developer = "Acme";
    data.app.ratingCount = 1;
    data.app.category = "Health";
    data.store = "ios";
    data.markets = std::move(markets);
    data.made = "2025-06-15";
    data.since = "2025-05-01";
    data.rows = std::move(rows);
    return data;
}

bool has(const std::string& text, const std::string& fragment) {
    return text.find(fragment) != std::string::npos;
}

TEST(ReportHTMLTest, OutsideTextIsEscapedEverywhere) {
    auto script = row("<script>alert(1)</script>", "us", 2, 5, true);
    script.phrase = "<script>alert(1)</script>";
    auto formula = row("=cmd|' /C calc'!A0", "zz", 1, 1, true);
    const std::string page = ReportExport::html(report({script, formula}));
    // This searches the whole page, so it also fails if the page's own markup ever gains a bare
    // script tag.
    EXPECT_FALSE(has(page, "<script>"));
    EXPECT_FALSE(has(page, "<Nights>"));
    EXPECT_TRUE(
        has(page, "<title>Sleep &amp; Co: &lt;Nights&gt; \u00B7 keyword report \u00B7 15 June 2025</title>"));
    EXPECT_TRUE(has(page, "<h1 dir=\"auto\">Sleep &amp; Co: &lt;Nights&gt;</h1>"));
    EXPECT_TRUE(has(page, "<div class=\"mono\">S</div>"));
    // The lede shortens the name at the colon: "Sleep & Co: <Nights>" becomes "Sleep & Co", while
    // the title and heading keep it whole.
    EXPECT_TRUE(has(page, "<p class=\"lede\">Where Sleep &amp; Co ranks best on the App Store today.</p>"));
    // A rating count of 1 must give the singular "1 rating".
    EXPECT_TRUE(has(page,
                    "<div class=\"meta\" dir=\"auto\">Rest &lt;well&gt; \u00B7 Acme \u00B7 1 rating \u00B7 "
                    "Health</div>"));
    EXPECT_TRUE(has(page, "<span dir=\"auto\">&lt;script&gt;alert(1)&lt;/script&gt;</span>"));
    // HTML escapes the quotes but leaves the leading "=" alone. The apostrophe put before formulas
    // belongs to the CSV.
    EXPECT_TRUE(has(page, "<span dir=\"auto\">=cmd|&#39; /C calc&#39;!A0</span>"));
    // A market the table does not know: its code, without a flag.
    EXPECT_TRUE(has(page, "<td class=\"mkt\"> ZZ</td>"));
    EXPECT_TRUE(
        has(page,
            "<td class=\"mkt\">\U0001F1FA\U0001F1F8 United States</td><td class=\"n\">1</td>"
            "<td class=\"n\">1</td><td><span dir=\"auto\">&lt;script&gt;alert(1)&lt;/script&gt;</span> "
            "<span class=\"rank medal m2\">#2</span></td></tr>"));
    EXPECT_TRUE(page.starts_with("<!doctype html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"));
    EXPECT_TRUE(page.ends_with("R ratings).</footer>\n</body></html>"));
    // The report has to stand alone as one file, so it may not refer to images or other sources.
    EXPECT_FALSE(has(page, "<img"));
    EXPECT_FALSE(has(page, "src=\""));
}

TEST(ReportHTMLTest, AnEmptyReport) {
    // No rows and no markets: each section must still print, with zeros, a dash or an "empty"
    // sentence in place of its content.
    ReportData data = report({}, {});
    data.app.subtitle.reset();
    data.app.ratingCount = 0;
    const std::string page = ReportExport::html(data);
    EXPECT_TRUE(has(page, "15 June 2025<br>0 markets</div>"));
    EXPECT_TRUE(
        has(page,
            "<div class=\"tile\"><div class=\"v\">0</div><div class=\"l\">phrases in the top 10, across "
            "markets</div></div>\n  <div class=\"tile\"><div class=\"v\">0</div>"));
    // An average over no rows has no value, so the tile shows a dash instead of 0 or the result of
    // a division by zero.
    EXPECT_TRUE(has(page, "<div class=\"v\">\u2014</div><div class=\"l\">average demand (0\u2013100)</div>"));
    EXPECT_TRUE(has(page, "<th>Best phrase</th></tr></thead><tbody></tbody></table>"));
    EXPECT_TRUE(has(page, "<p class=\"empty\">No phrase ranks yet.</p>"));
    EXPECT_TRUE(has(page, "Wins (0)</h2><p class=\"empty\">No phrase climbed.</p>"));
    EXPECT_TRUE(has(page, "Losses (0)</h2><p class=\"empty\">No phrase fell.</p>"));
    EXPECT_TRUE(has(page, "<h2>Wins and losses since 1 May 2025</h2>"));
    // The missing subtitle and the rating count of 0 disappear together with their separators,
    // leaving no stray dots.
    EXPECT_TRUE(has(page, "<div class=\"meta\" dir=\"auto\">Acme \u00B7 Health</div>"));
    // An empty report still yields the byte order mark and the header line. The column name keeps
    // the ISO day that the page spells out as "1 May 2025".
    EXPECT_EQ(ReportExport::csv(data),
              "\xEF\xBB\xBFKeyword,Market,Country,Phrase,In listing,Rank,Rank on 2025-05-01,Change,Demand,"
              "Demand source,Difficulty,Verdict,Reason,Checked\r\n");
}

TEST(ReportHTMLTest, CellsOfRanksChangesAndPhrases) {
    EXPECT_EQ(ReportExport::rankCell(std::nullopt), "<span class=\"faint\">not ranked</span>");
    // Ranks 1 to 3 get a medal class; 4 is the first plain rank.
    EXPECT_EQ(ReportExport::rankCell(1), "<span class=\"rank medal m1\">#1</span>");
    EXPECT_EQ(ReportExport::rankCell(3), "<span class=\"rank medal m3\">#3</span>");
    EXPECT_EQ(ReportExport::rankCell(4), "<span class=\"rank\">#4</span>");
    // The change is sinceRank minus rank, since a smaller rank is better: from 12 to 5 is 12 - 5 =
    // +7, a climb.
    EXPECT_EQ(ReportExport::changeCell(row("a", "us", 5, 12, true)), "<span class=\"up\">+7</span>");
    EXPECT_EQ(ReportExport::changeCell(row("a", "us", 12, 5, true)), "<span class=\"down\">-7</span>");
    EXPECT_EQ(ReportExport::changeCell(row("a", "us", std::nullopt, 5, true)),
              "<span class=\"down\">dropped out</span>");
    // Without an earlier reading the row is "new" and not a climb, because there is no old rank to
    // measure from.
    EXPECT_EQ(ReportExport::changeCell(row("a", "us", 5, std::nullopt, false)),
              "<span class=\"faint\">new</span>");
    EXPECT_EQ(ReportExport::changeCell(row("a", "us", 5, 5, true)), "<span class=\"faint\">0</span>");
    // A reading on both days but no rank on either gives an empty cell, not a 0.
    EXPECT_EQ(ReportExport::changeCell(row("a", "us", std::nullopt, std::nullopt, true)), "");

    // The phrase and keyword differ in case alone, so the keyword is not repeated under the
    // phrase. The next case, "schlaf" for "sleep", does show it.
    auto same = row("Sleep", "de", 1, 1, true);
    same.phrase = "sleep";
    EXPECT_EQ(ReportExport::phraseCell(same),
              "<td class=\"phrase\"><span dir=\"auto\">sleep</span></td>"
              "<td class=\"mkt\">\U0001F1E9\U0001F1EA DE</td>");
    auto other = row("sleep", "de", 1, 1, true);
    other.phrase = "schlaf";
    EXPECT_TRUE(has(ReportExport::phraseCell(other), "<span class=\"sub\" dir=\"auto\">sleep</span>"));

    // hadReading is false here, so the cell for the earlier day must be a dash and not "not
    // ranked".
    const std::string withSince =
        ReportExport::table({row("a", "us", 5, std::nullopt, false)}, "2025-05-01", true);
    EXPECT_TRUE(has(withSince, "<th class=\"n\">On 1 May</th><th class=\"n\">Change</th>"));
    EXPECT_TRUE(has(withSince, "<td class=\"n\"><span class=\"faint\">\u2014</span></td>"));
    EXPECT_TRUE(has(withSince,
                    "<td class=\"n\">40<span class=\"src\">S</span></td><td class=\"n\">30</td>"
                    "<td><span class=\"tag push\">Push</span></td></tr>"));
    EXPECT_EQ(ReportExport::longDay("2025-06-01"), "1 June 2025");
    // Text that does not parse as a day comes back unchanged, so a bad date neither throws nor
    // vanishes from the page.
    EXPECT_EQ(ReportExport::longDay("not a day"), "not a day");
    // The ampersand must not be escaped twice: replacing it after the brackets would turn "&lt;"
    // into "&amp;lt;".
    EXPECT_EQ(ReportExport::esc("<a href=\"x\">'&'</a>"),
              "&lt;a href=&quot;x&quot;&gt;&#39;&amp;&#39;&lt;/a&gt;");
}

TEST(ReportCSVTest, HeaderRowsAndLineEnds) {
    const auto header = ReportExport::csvHeader("2025-05-01");
    ASSERT_EQ(header.size(), 14u);
    EXPECT_EQ(header.front(), "Keyword");
    EXPECT_EQ(header[6], "Rank on 2025-05-01");
    EXPECT_EQ(header.back(), "Checked");

    auto listed = row("sleep", "us", 3, 7, true);
    listed.listing = true;
    // Three kinds of missing rank meet here. This row was read on both days without ranking, so
    // both columns say "not ranked" and the change is empty. The unread row below leaves them
    // blank, and its sinceRank of 4 is not printed because hadReading is false.
    auto lost = row("nap", "zz", std::nullopt, std::nullopt, true);
    auto unread = row("rest", "de", std::nullopt, 4, false, false);
    const std::string text = ReportExport::csv(report({listed, lost, unread}));
    ASSERT_TRUE(text.starts_with("\xEF\xBB\xBF"));
    EXPECT_EQ(
        text.substr(3),
        "Keyword,Market,Country,Phrase,In listing,Rank,Rank on 2025-05-01,Change,Demand,Demand source,"
        "Difficulty,Verdict,Reason,Checked\r\n"
        "sleep,US,United States,sleep,yes,3,7,+4,40,Astro popularity (calibrated \u22123),30,Push,Push it,"
        "2025-06-10\r\n"
        "nap,ZZ,ZZ,nap,no,not ranked,not ranked,,40,Astro popularity (calibrated \u22123),30,Push,Push it,"
        "2025-06-10\r\n"
        "rest,DE,Germany,rest,no,,,,,,,,,\r\n");
}

TEST(ReportCSVTest, FieldsThatSpreadsheetsWouldRunAreNeutralised) {
    // Two independent rules apply. A leading =, +, -, @, tab or carriage return gets an
    // apostrophe; commas, semicolons, quotes, carriage returns and outer spaces get the field
    // quoted. Where both apply, as in "=a,b", the apostrophe goes inside the quotes.
    const std::pair<std::string, std::string> texts[] = {
        {"=cmd|' /C calc'!A0", "'=cmd|' /C calc'!A0"},
        {"+1", "'+1"},
        {"-sleep", "'-sleep"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"\tx", "'\tx"},
        {"\rx", "\"'\rx\""},
        {"a, b", "\"a, b\""},
        {"a; b", "\"a; b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {" padded", "\" padded\""},
        {"padded ", "\"padded \""},
        {"=a,b", "\"'=a,b\""},
        {"", ""},
        {"plain", "plain"},
    };
    for (const auto& [value, field] : texts) EXPECT_EQ(ReportExport::csvField(value, true), field) << value;
    // With false the text is left as it is, so that a negative change such as -4 stays a number
    // for the spreadsheet.
    EXPECT_EQ(ReportExport::csvField("-4", false), "-4");

    auto formula = row("=cmd", "us", 9, 5, true);
    formula.reason = "Hard, for now; \"maybe\" later";
    const std::string text = ReportExport::csv(report({formula}));
    // row() copies the keyword into the phrase, so both columns need the apostrophe, while the
    // change 5 - 9 = -4 goes without one.
    EXPECT_TRUE(has(text, "\r\n'=cmd,US,United States,'=cmd,no,9,5,-4,40,"));
    EXPECT_TRUE(has(text, ",\"Hard, for now; \"\"maybe\"\" later\",2025-06-10\r\n"));
}

TEST(ReportPagesTest, CutsAvoidSplittingBoxesInTheLowerHalf) {
    using Boxes = std::vector<std::pair<double, double>>;
    // The first cut at 1000 would split the box from 900 to 1100, so it moves up to 900. Later
    // pages count from there: 1900, 2900, then the end at 3000.
    EXPECT_EQ(ReportExport::pageBreaks(3000, 1000, Boxes{{900, 1100}}),
              (std::vector<double>{900, 1900, 2900, 3000}));
    EXPECT_EQ(ReportExport::pageBreaks(800, 1000, {}), (std::vector<double>{800}));
    // The half unit left after 2000 gets no page of its own, and a whole page of height 1 or less
    // gives no cuts at all.
    EXPECT_EQ(ReportExport::pageBreaks(2000.5, 1000, {}), (std::vector<double>{1000, 2000}));
    EXPECT_EQ(ReportExport::pageBreaks(1, 1000, {}), (std::vector<double>{}));
    EXPECT_EQ(ReportExport::pageBreaks(0.5, 1000, {}), (std::vector<double>{}));
    // A page height of 0 could never advance through the page, so the result is empty instead of
    // an endless loop.
    EXPECT_EQ(ReportExport::pageBreaks(1500, 0, {}), (std::vector<double>{}));
    // The box starts at 200, in the upper half of the page. Moving the cut there would leave most
    // of the page blank, so the box is split at 1000.
    EXPECT_EQ(ReportExport::pageBreaks(1500, 1000, Boxes{{200, 1100}}), (std::vector<double>{1000, 1500}));
    // A cut at 1000 crosses all three boxes, and 700 would still split the one from 600 to 1020,
    // so it ends at 600.
    EXPECT_EQ(ReportExport::pageBreaks(2500, 1000, Boxes{{700, 1050}, {600, 1020}, {950, 1200}}),
              (std::vector<double>{600, 1600, 2500}));
    EXPECT_EQ(ReportExport::pageBreaks(std::numeric_limits<double>::infinity(), 1000, {}),
              (std::vector<double>{}));
}

}  // namespace
