// The keyword report as an A4 PDF: the measuring script's value read, the tall
// page cut at the report's page breaks (with the real browser and the real
// page cutter), and the written file read back by another PDF reader.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "PdfFacts.h"
#include "TempDir.h"
#include "stillbrook/composer/ComposerRenderer.h"
#include "stillbrook/reportpdf/ReportPDF.h"
#include "stillbrook/reports/ReportExport.h"

namespace {

using namespace stillbrook;
using Boxes = std::vector<std::pair<double, double>>;

testsupport::PdfFacts facts(const std::string& pdf) {
    testsupport::TempDir dir;
    {
        std::ofstream out(dir / "x.pdf", std::ios::binary);
        out << pdf;
    }
    auto read = testsupport::readPdf(dir / "x.pdf");
    EXPECT_TRUE(read.has_value());
    return read.value_or(testsupport::PdfFacts{});
}

void expectA4(const testsupport::PdfFacts& f) {
    EXPECT_EQ(f.creator, std::optional<std::string>("Tessarine"));
    for (const auto& box : f.mediaBoxes) {
        EXPECT_EQ(box[0], 0);
        EXPECT_EQ(box[1], 0);
        EXPECT_DOUBLE_EQ(box[2], 595.28);
        EXPECT_DOUBLE_EQ(box[3], 841.89);
    }
}

// A 100 px header over `rows` blocks of 40 px that must not be cut (the
// report marks its table rows and notes so).
std::string rowsPage(int rows) {
    std::ostringstream html;
    // Print rules of its own that the sheet must not follow: margins would
    // narrow the page and push its foot onto a second sheet.
    html << "<!doctype html><html><head><style>@page{margin:20mm}body{margin:0;font:14px sans-serif}"
            "header{height:100px}"
            "p.empty{margin:0;height:40px;box-sizing:border-box;border-bottom:4px solid #888}</style></head>"
            "<body><header>Report</header>";
    for (int i = 0; i < rows; ++i) html << "<p class=\"empty\">row " << i << "</p>";
    html << "</body></html>";
    return html.str();
}

TEST(ReportPDFMeasureTest, TheScriptValueIsReadStrictlyForTheHeightAndLooselyForTheBoxes) {
    struct Case {
        std::optional<std::string> text;
        std::optional<double> height;  // none: refused
        Boxes boxes;
    };
    const std::vector<Case> cases{
        {std::nullopt, std::nullopt, {}},
        {"not json", std::nullopt, {}},
        {"[1,2]", std::nullopt, {}},
        {R"({"b":[[1,2]]})", std::nullopt, {}},
        {R"({"h":0})", std::nullopt, {}},
        {R"({"h":-3})", std::nullopt, {}},
        {R"({"h":"900"})", std::nullopt, {}},
        {R"({"h":1e400})", std::nullopt, {}},
        {R"({"h":900})", 900, {}},
        {R"({"h":900,"b":[[1.5,20.25],[3],[4,5,6],[7,8]]})", 900, {{1.5, 20.25}, {7, 8}}},
        {R"({"h":900,"b":[[1,2],"x"]})", 900, {}},
        {R"({"h":900,"b":[[1,"2"]]})", 900, {}},
        {R"({"h":900,"b":7})", 900, {}},
    };
    for (const auto& c : cases) {
        const std::string label = c.text.value_or("(none)");
        if (!c.height) {
            try {
                ReportPDF::measured(c.text);
                ADD_FAILURE() << label;
            } catch (const ReportPDF::Failed& e) {
                EXPECT_EQ(e.description(), ReportPDF::notLaidOut) << label;
            }
            continue;
        }
        const auto m = ReportPDF::measured(c.text);
        EXPECT_EQ(m.height, *c.height) << label;
        EXPECT_EQ(m.boxes, c.boxes) << label;
    }
}

// Where a page's drawing puts CSS position y of a tall page whose media box is
// `tallHeight` units high: the three shifts and scales of the drawing applied
// in order.
double pointFor(const std::string& drawing, double y, double height, double tallHeight) {
    double clipX, clipY, clipW, clipH, tx, ty, s1, s2, ox, oy;
    const int read =
        std::sscanf(drawing.c_str(),
                    "q\n%lf %lf %lf %lf re W n\n1 0 0 1 %lf %lf cm\n%lf 0 0 %lf 0 0 cm\n1 0 0 1 %lf %lf cm",
                    &clipX, &clipY, &clipW, &clipH, &tx, &ty, &s1, &s2, &ox, &oy);
    EXPECT_EQ(read, 10) << drawing;
    const double tallY = tallHeight - y * tallHeight / height;  // origin at the bottom
    return ty + s1 * (tallY + oy);
}

TEST(ReportPDFPageTest, EveryStripStartsAtTheTopMarginAtTheSameScaleWhateverTheTallPageUnit) {
    struct Case {
        double from, to, height, tallHeight;
    };
    for (const auto& c : std::vector<Case>{{0, 1174.1617357001971, 3000, 2250},
                                           {900, 1900, 3000, 2250},
                                           {900, 1900, 3000, 6000},
                                           {2900, 3000, 3000, 1000}}) {
        const std::string drawing = ReportPDF::pageContent(c.from, c.to, c.height, c.tallHeight, 0, 0);
        EXPECT_NEAR(pointFor(drawing, c.from, c.height, c.tallHeight), 807.89, 1e-6) << drawing;
        // 0.6591 points per CSS px below it.
        EXPECT_NEAR(pointFor(drawing, c.to, c.height, c.tallHeight), 807.89 - (c.to - c.from) * 0.6591, 1e-6);
        double clipY = 0, clipH = 0;
        std::sscanf(drawing.c_str(), "q\n%*f %lf %*f %lf re", &clipY, &clipH);
        EXPECT_NEAR(clipY + clipH, 807.89, 1e-9);
        EXPECT_NEAR(clipH, (c.to - c.from) * 0.6591, 1e-9);
    }
}

TEST(ReportPDFPageTest, BytesThatAreNoPdfAreRefusedWithTheHtmlAdvice) {
    try {
        ReportPDF::paginate("not a pdf at all", 1000, {});
        ADD_FAILURE();
    } catch (const ReportPDF::Failed& e) {
        EXPECT_EQ(e.description(), ReportPDF::notMade);
    }
}

class ReportPDFRenderTest : public ::testing::Test {
protected:
    static ComposerRenderer& renderer() {
        static ComposerRenderer r;
        return r;
    }
};

TEST_F(ReportPDFRenderTest, TheTallSheetHoldsTheWholePageAsMeasured) {
    testsupport::TempDir dir;
    const std::string tall = renderer().printPage(
        rowsPage(120), 800, 1100, ReportPDF::measuringScript,
        [](const std::optional<std::string>& text) { return ReportPDF::measured(text).height; });
    {
        std::ofstream out(dir / "tall.pdf", std::ios::binary);
        out << tall;
    }
    const auto f = testsupport::readPdf(dir / "tall.pdf");
    ASSERT_TRUE(f.has_value());
    ASSERT_EQ(f->mediaBoxes.size(), 1u);        // nothing spilled onto a second sheet
    EXPECT_NEAR(f->mediaBoxes[0][2], 600, 1);   // 800 CSS px at 96 per inch
    EXPECT_NEAR(f->mediaBoxes[0][3], 3675, 1);  // 4900 CSS px
}

TEST_F(ReportPDFRenderTest, AShortPageIsOneA4Page) {
    const auto pdf = ReportPDF(renderer()).render(rowsPage(5));
    ASSERT_EQ(pdf.rfind("%PDF-", 0), 0u);
    const auto f = facts(pdf);
    EXPECT_EQ(f.mediaBoxes.size(), 1u);
    expectA4(f);
    ASSERT_EQ(f.drawings.size(), 1u);
    EXPECT_THAT(f.drawings[0], testing::HasSubstr("/Tall Do"));
}

TEST_F(ReportPDFRenderTest, RowsAreNeverCutAndThePagesFollowTheBreaks) {
    // 4900 px high; the blocks end at 100 + 40k.
    const std::string html = rowsPage(120);
    const auto pdf = ReportPDF(renderer()).render(html);
    const auto f = facts(pdf);
    expectA4(f);
    Boxes boxes{{0, 100}};
    for (int i = 0; i < 120; ++i) boxes.emplace_back(100 + 40 * i, 140 + 40 * i);
    const auto breaks = ReportExport::pageBreaks(4900, ReportPDF::breakHeight, boxes);
    ASSERT_EQ(f.mediaBoxes.size(), breaks.size());
    // Every cut lies on a row's edge: the clip of each full page ends there.
    double prev = 0;
    for (std::size_t i = 0; i < breaks.size(); ++i) {
        EXPECT_EQ(std::fmod(breaks[i] - 100, 40), 0) << breaks[i];
        double clipH = 0;
        std::sscanf(f.drawings[i].c_str(), "q\n%*f %*f %*f %lf re", &clipH);
        EXPECT_NEAR(clipH, (breaks[i] - prev) * 0.6591, 1e-3) << i;
        prev = breaks[i];
    }
}

TEST_F(ReportPDFRenderTest, TheReportPageItselfPrints) {
    ReportData data;
    data.app.name = "Sleep & Co: <Nights>";
    data.store = "ios";
    data.markets = {"us", "de"};
    data.made = "2026-10-26";
    data.since = "2026-09-26";
    for (int i = 0; i < 80; ++i) {
        ReportRow r;
        r.keywordId = i;
        r.keyword = r.phrase = "sleep tracker " + std::to_string(i);
        r.market = i % 2 ? "us" : "de";
        r.rank = i + 1;
        r.sinceRank = i + 3;
        r.hadReading = true;
        r.day = "2026-10-26";
        data.rows.push_back(r);
    }
    const auto f = facts(ReportPDF(renderer()).render(ReportExport::html(data)));
    EXPECT_GE(f.mediaBoxes.size(), 2u);
    expectA4(f);
}

}  // namespace
