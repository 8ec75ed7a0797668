#pragma once
// The keyword report in the forms a user hands to a client or opens in a
// spreadsheet. Pure functions of their arguments: none fails, none touches a
// file; callers write the texts as UTF-8.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "stillbrook/facade/reports/ReportData.h"

namespace stillbrook::ReportExport {

// One self-contained page: inline style sheet, no scripts, images or outside
// resources. Every text from data is escaped.
std::string html(const ReportData& data);
// A byte-order mark, the header line and one line per row, each ended by
// CR LF. Text cells that a spreadsheet would read as a formula get an
// apostrophe in front.
std::string csv(const ReportData& data);
// "Keyword" ... "Rank on <since>" ... "Checked": the 14 column titles.
std::vector<std::string> csvHeader(const std::string& since);
// One field: guarded (text only) and quoted when it must be.
std::string csvField(const std::string& value, bool text);

// & < > " ' as entities.
std::string esc(const std::string& s);
// "2025-06-01" -> "1 June 2025"; unreadable text unchanged.
std::string longDay(const std::string& day);
std::string rankCell(std::optional<int> rank);
std::string changeCell(const ReportRow& row);
// The phrase cell and the market cell of a row.
std::string phraseCell(const ReportRow& row);
std::string table(const std::vector<ReportRow>& rows, const std::string& since, bool showSince);

// Where each printed page ends, so that no box is cut in two where that can be
// avoided: each box (top, bottom) that a cut would split and that begins in
// the lower half of the page moves the cut up to its top.
std::vector<double> pageBreaks(double height, double pageHeight,
                               const std::vector<std::pair<double, double>>& boxes);

}  // namespace stillbrook::ReportExport
