#include "stillbrook/reports/ReportExport.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "stillbrook/alerts/Alerts.h"
#include "stillbrook/markets/Markets.h"
#include "stillbrook/model/Clock.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/platform/Markup.h"

namespace stillbrook::ReportExport {

namespace {

const char* const faintDash = "<span class=\"faint\">\u2014</span>";

// The rules of the page's style sheet, one line each.
const char* const styleSheet =
    ":root { --ink:#0C1426; --soft:rgba(12,20,38,.72); --faint:rgba(12,20,38,.55); "
    "--line:rgba(11,19,36,.12); "
    "--wash:#F5F7FB; --accent:#C2410C; --push:#0F7A48; --amber:#806500; --coral:#C0264A; --swap:#6A52E0; "
    "--dead:#667085; }\n"
    "@page { size: auto; margin: 14mm 12mm; }\n"
    "* { box-sizing: border-box; }\n"
    "html { background:#fff; }\n"
    "body { margin:0 auto; max-width:900px; padding:36px 28px 48px; background:#fff; color:var(--ink); "
    "font: 13px/1.45 -apple-system, BlinkMacSystemFont, \"SF Pro Text\", \"Helvetica Neue\", Arial, "
    "sans-serif; "
    "-webkit-print-color-adjust: exact; print-color-adjust: exact; }\n"
    ".num, .n, .v { font-family: ui-rounded, \"SF Pro Rounded\", -apple-system, BlinkMacSystemFont, "
    "sans-serif; "
    "font-variant-numeric: tabular-nums; }\n"
    "header { display:flex; gap:16px; align-items:center; padding-bottom:18px; border-bottom:2px solid "
    "var(--accent); }\n"
    ".mono { width:52px; height:52px; border-radius:12px; background:var(--accent); color:#fff; "
    "display:flex; "
    "align-items:center; justify-content:center; font: 700 26px ui-rounded, \"SF Pro Rounded\", "
    "-apple-system, "
    "sans-serif; flex:none; }\n"
    "h1 { font: 700 24px/1.15 ui-rounded, \"SF Pro Rounded\", -apple-system, sans-serif; margin:0; }\n"
    ".meta { color:var(--soft); margin-top:3px; }\n"
    ".kicker { color:var(--accent); font-weight:600; font-size:11.5px; letter-spacing:.06em; "
    "text-transform:uppercase; margin-bottom:4px; }\n"
    ".when { margin-left:auto; text-align:right; color:var(--soft); font-size:12px; }\n"
    "h2 { font: 700 16px/1.2 ui-rounded, \"SF Pro Rounded\", -apple-system, sans-serif; margin:28px 0 4px; "
    "}\n"
    ".lede { color:var(--soft); margin:0 0 10px; }\n"
    ".tiles { display:grid; grid-template-columns: repeat(4, 1fr); gap:10px; margin-top:20px; }\n"
    ".tile { background:var(--wash); border:1px solid var(--line); border-radius:12px; padding:12px 14px; }\n"
    ".tile .v { font-size:24px; font-weight:700; }\n"
    ".tile .l { color:var(--soft); font-size:11.5px; }\n"
    "table { width:100%; border-collapse:collapse; margin-top:6px; }\n"
    "th { text-align:left; font-size:11px; font-weight:600; color:var(--soft); padding:6px 8px; "
    "border-bottom:1px "
    "solid var(--line); }\n"
    "td { padding:7px 8px; border-bottom:1px solid var(--line); vertical-align:top; }\n"
    "tr { break-inside: avoid; page-break-inside: avoid; }\n"
    "thead { display: table-header-group; }\n"
    ".n { text-align:right; white-space:nowrap; }\n"
    ".phrase span { display:block; font-weight:600; }\n"
    ".phrase .sub { font-weight:400; color:var(--faint); font-size:11.5px; }\n"
    ".mkt { white-space:nowrap; }\n"
    ".rank { font-weight:700; }\n"
    ".medal { padding:1px 6px; border-radius:6px; }\n"
    ".m1 { background:#F5C451; } .m2 { background:#DDE3EE; } .m3 { background:#EBC29E; }\n"
    ".faint { color:var(--faint); }\n"
    ".src { color:var(--faint); font-size:10px; margin-left:3px; }\n"
    ".up { color:var(--push); font-weight:700; } .down { color:var(--coral); font-weight:700; }\n"
    ".tag { font-size:11px; font-weight:600; padding:2px 8px; border-radius:999px; border:1px solid "
    "currentColor; "
    "white-space:nowrap; }\n"
    ".win { color:var(--accent); } .push { color:var(--push); } .maybe { color:var(--amber); } .hard { "
    "color:var(--coral); } .swap { color:var(--swap); } .dead { color:var(--dead); }\n"
    ".cols { display:grid; grid-template-columns: 1fr 1fr; gap:22px; }\n"
    ".empty { color:var(--faint); padding:10px 0; }\n"
    "footer { margin-top:30px; padding-top:10px; border-top:1px solid var(--line); color:var(--faint); "
    "font-size:11px; }\n"
    "@media print { body { padding:0; max-width:none; } h2 { break-after: avoid; page-break-after: avoid; } "
    ".cols { "
    "grid-template-columns: 1fr; } }\n"
    "html.pdf body { padding:0 0 8px; max-width:none; } html.pdf .cols { grid-template-columns: 1fr; gap:0; "
    "}\n";

std::string marketFlag(const std::string& code) {
    if (const Storefront* found = Markets::find(code)) return found->flag();
    return "";
}

std::string storeName(const ReportData& data) {
    return data.store == "play" ? "Google Play" : "App Store";
}

// `pattern` "d MMMM yyyy" or "d MMM": English month names, UTC.
std::string dayText(const std::string& day, bool longForm) {
    static const std::array<const char*, 12> months{"January",   "February", "March",    "April",
                                                    "May",       "June",     "July",     "August",
                                                    "September", "October",  "November", "December"};
    auto moment = Clock::utcDate(day);
    if (!moment) return day;
    auto parts = Clock::dayParts(Clock::utcDay(*moment));
    if (!parts) return day;
    const std::string month = months[std::size_t(parts->m - 1)];
    if (!longForm) return std::to_string(parts->d) + " " + month.substr(0, 3);
    return std::to_string(parts->d) + " " + month + " " + std::to_string(parts->y);
}

std::string shortDay(const std::string& day) {
    return dayText(day, false);
}

// The first character (not byte) of the text, upper-cased.
std::string monogram(const std::string& name) {
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(name);
    if (u.isEmpty()) return "";
    icu::UnicodeString first(u.char32At(0));
    first.toUpper(icu::Locale::getRoot());
    std::string out;
    first.toUTF8String(out);
    return out;
}

std::string rawLabel(Verdict verdict) {
    std::string raw(toRaw(verdict));
    std::string label = raw;
    label[0] = char(label[0] - 'a' + 'A');
    return label;
}

std::string tile(const std::string& value, const std::string& label) {
    return "<div class=\"tile\"><div class=\"v\">" + value + "</div><div class=\"l\">" + esc(label) +
           "</div></div>";
}

std::string marketRow(const ReportData& data, const std::string& market) {
    int checked = 0;
    int top10 = 0;
    const ReportRow* best = nullptr;
    for (const auto& row : data.rows) {
        if (!row.day || row.market != market) continue;
        ++checked;
        if (row.rank && *row.rank < 11) ++top10;
        if (row.rank && (!best || *row.rank < *best->rank)) best = &row;
    }
    std::string out = "<tr><td class=\"mkt\">" + marketFlag(market) + " " + esc(Markets::name(market)) +
                      "</td><td class=\"n\">" + std::to_string(top10) + "</td><td class=\"n\">" +
                      std::to_string(checked) + "</td><td>";
    if (best) {
        out += "<span dir=\"auto\">" + esc(best->phrase) + "</span> " + rankCell(best->rank);
    } else {
        out += "<span class=\"faint\">no rank yet</span>";
    }
    return out + "</td></tr>";
}

}  // namespace

std::string esc(const std::string& s) {
    return platform::htmlEscaped(s);
}

std::string longDay(const std::string& day) {
    return dayText(day, true);
}

std::string rankCell(std::optional<int> rank) {
    if (!rank) return "<span class=\"faint\">not ranked</span>";
    std::string out = "<span class=\"rank";
    if (*rank < 4) out += " medal m" + std::to_string(*rank);
    return out + "\">#" + std::to_string(*rank) + "</span>";
}

std::string changeCell(const ReportRow& row) {
    const std::string text = row.changeText();
    if (text.empty()) return "";
    const auto change = row.change();
    std::string kind = "faint";
    if ((change && *change > 0) || text == "entered")
        kind = "up";
    else if ((change && *change < 0) || text == "dropped out")
        kind = "down";
    return "<span class=\"" + kind + "\">" + esc(text) + "</span>";
}

std::string phraseCell(const ReportRow& row) {
    std::string out = "<td class=\"phrase\"><span dir=\"auto\">" + esc(row.phrase) + "</span>";
    if (TextTools::unicodeLower(row.phrase) != TextTools::unicodeLower(row.keyword))
        out += "<span class=\"sub\" dir=\"auto\">" + esc(row.keyword) + "</span>";
    return out + "</td><td class=\"mkt\">" + marketFlag(row.market) + " " +
           esc(TextTools::unicodeUpper(row.market)) + "</td>";
}

std::string table(const std::vector<ReportRow>& rows, const std::string& since, bool showSince) {
    std::string out = "<table><thead><tr><th>Phrase</th><th>Market</th><th class=\"n\">Rank</th>";
    if (showSince) out += "<th class=\"n\">On " + esc(shortDay(since)) + "</th><th class=\"n\">Change</th>";
    out += "<th class=\"n\">Demand</th><th class=\"n\">Difficulty</th><th>Verdict</th></tr></thead><tbody>";
    for (const auto& row : rows) {
        out += "<tr>" + phraseCell(row) + "<td class=\"n\">" + rankCell(row.rank) + "</td>";
        if (showSince) {
            out += "<td class=\"n\">" + (row.hadReading ? rankCell(row.sinceRank) : std::string(faintDash)) +
                   "</td><td class=\"n\">" + changeCell(row) + "</td>";
        }
        out += "<td class=\"n\">";
        if (row.demand) {
            out += std::to_string(*row.demand) + "<span class=\"src\">" +
                   esc(std::string(glyph(row.demandSource))) + "</span>";
        } else {
            out += faintDash;
        }
        out += "</td><td class=\"n\">" +
               (row.difficulty ? std::to_string(*row.difficulty) : std::string(faintDash)) + "</td><td>";
        if (row.verdict) {
            out += "<span class=\"tag " + std::string(toRaw(*row.verdict)) + "\">" + rawLabel(*row.verdict) +
                   "</span>";
        }
        out += "</td></tr>";
    }
    return out + "</tbody></table>";
}

std::string html(const ReportData& data) {
    const auto checked =
        std::count_if(data.rows.begin(), data.rows.end(), [](const ReportRow& row) { return bool(row.day); });
    const auto wins = data.wins(15);
    const auto losses = data.losses(15);
    const auto top = data.topPhrases(15);
    const std::string shortName = Alerts::shortName(data.app.name);
    const std::string made = longDay(data.made);
    const std::string store = storeName(data);
    const std::string since = esc(longDay(data.since));

    std::string out =
        "<!doctype html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n<meta name=\"viewport\" "
        "content=\"width=device-width, initial-scale=1\">\n<title>";
    out += esc(data.app.name) + " \u00B7 keyword report \u00B7 " + esc(made);
    out += "</title>\n<style>\n";
    out += styleSheet;
    out += "</style></head><body>\n<header>\n  <div class=\"mono\">" + esc(monogram(shortName)) +
           "</div>\n  <div><div class=\"kicker\">Keyword report \u00B7 " + store;
    out += "</div><h1 dir=\"auto\">" + esc(data.app.name) + "</h1>\n  <div class=\"meta\" dir=\"auto\">";

    std::vector<std::string> meta;
    for (const auto& part : {data.app.subtitle, data.app.developer}) {
        if (part && !part->empty()) meta.push_back(esc(*part));
    }
    if (data.app.ratingCount >= 1) meta.push_back(esc(TextTools::ratingsText(data.app.ratingCount)));
    if (data.app.category && !data.app.category->empty()) meta.push_back(esc(*data.app.category));
    out += TextTools::joined(meta, " \u00B7 ");

    out += "</div></div>\n  <div class=\"when\">" + esc(made) + "<br>" +
           (data.markets.size() == 1 ? std::string("1 market")
                                     : std::to_string(data.markets.size()) + " markets");
    out += "</div>\n</header>\n<div class=\"tiles\">\n  ";
    out += TextTools::joined(
        {tile(std::to_string(data.top10()), "phrases in the top 10, across markets"),
         tile(std::to_string(checked), "phrase and market pairs checked"),
         tile(data.avgDemand() ? std::to_string(*data.avgDemand()) : "\u2014", "average demand (0\u2013100)"),
         tile(data.avgDifficulty() ? std::to_string(*data.avgDifficulty()) : "\u2014",
              "average difficulty (0\u2013100)")},
        "\n  ");
    out +=
        "\n</div>\n<h2>Markets</h2>\n<table><thead><tr><th>Market</th><th class=\"n\">Top 10</th><th "
        "class=\"n\">Checked</th><th>Best phrase</th></tr></thead><tbody>";
    for (const auto& market : data.markets) out += marketRow(data, market);
    out += "</tbody></table>\n<h2>Top phrases</h2>\n<p class=\"lede\">Where " + esc(shortName) +
           " ranks best on the " + store + " today.</p>\n";
    out += top.empty() ? "<p class=\"empty\">No phrase ranks yet.</p>" : table(top, data.since, false);
    out += "\n<h2>Wins and losses since " + since + "</h2>\n<p class=\"lede\">Rank on " + since +
           " (the last reading on or before that day) against the latest one.</p>\n<div class=\"cols\">\n  "
           "<div><h2 "
           "class=\"up\">Wins (";
    out += std::to_string(wins.size()) + ")</h2>" +
           (wins.empty() ? std::string("<p class=\"empty\">No phrase climbed.</p>")
                         : table(wins, data.since, true));
    out += "</div>\n  <div><h2 class=\"down\">Losses (" + std::to_string(losses.size()) + ")</h2>" +
           (losses.empty() ? std::string("<p class=\"empty\">No phrase fell.</p>")
                           : table(losses, data.since, true));
    out += "</div>\n</div>\n<footer>Ranks are positions in " + store +
           " search results, checked in each country. Demand and difficulty run from 0 to 100; the letter "
           "beside "
           "demand names its source (A Apple Ads, S Astro, H App Store autocomplete, R ratings).</footer>\n"
           "</body></html>";
    return out;
}

std::vector<std::string> csvHeader(const std::string& since) {
    return {"Keyword", "Market", "Country",       "Phrase",     "In listing", "Rank",   "Rank on " + since,
            "Change",  "Demand", "Demand source", "Difficulty", "Verdict",    "Reason", "Checked"};
}

std::string csvField(const std::string& value, bool text) {
    std::string out = value;
    if (text && !out.empty() && std::string_view("=+-@\t\r").find(out.front()) != std::string_view::npos)
        out.insert(out.begin(), '\'');
    const bool quote = out.find_first_of(",\"\n\r;") != std::string::npos ||
                       (!out.empty() && (out.front() == ' ' || out.back() == ' '));
    if (!quote) return out;
    std::string quoted = "\"";
    for (char c : out) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

std::string csv(const ReportData& data) {
    std::vector<std::string> lines;
    lines.reserve(data.rows.size() + 1);
    std::vector<std::string> header;
    for (const auto& title : csvHeader(data.since)) header.push_back(csvField(title, true));
    lines.push_back(TextTools::joined(header, ","));
    for (const auto& row : data.rows) {
        const bool checked = row.day.has_value();
        std::string rank = row.rank ? std::to_string(*row.rank) : checked ? "not ranked" : "";
        std::string then = !row.hadReading ? ""
                           : row.sinceRank ? std::to_string(*row.sinceRank)
                                           : "not ranked";
        lines.push_back(TextTools::joined(
            {csvField(row.keyword, true), csvField(TextTools::unicodeUpper(row.market), true),
             csvField(Markets::name(row.market), true), csvField(row.phrase, true),
             row.listing ? "yes" : "no", rank, then, csvField(row.changeText(), false),
             row.demand ? std::to_string(*row.demand) : "",
             csvField(checked ? std::string(label(row.demandSource)) : "", true),
             row.difficulty ? std::to_string(*row.difficulty) : "", row.verdict ? rawLabel(*row.verdict) : "",
             csvField(row.reason.value_or(""), true), row.day.value_or("")},
            ","));
    }
    return "\xEF\xBB\xBF" + TextTools::joined(lines, "\r\n") + "\r\n";
}

std::vector<double> pageBreaks(double height, double pageHeight,
                               const std::vector<std::pair<double, double>>& boxes) {
    std::vector<double> ends;
    if (!(height > 0) || !(pageHeight > 0) || !(height - 1 > 0)) return ends;
    // An endless height would never be reached.
    if (!std::isfinite(height) || !std::isfinite(pageHeight)) return ends;
    double start = 0;
    while (true) {
        double cut = start + pageHeight;
        if (!(height > cut)) {
            ends.push_back(height);
            return ends;
        }
        const double half = start + pageHeight * 0.5;
        std::optional<double> highest;
        for (const auto& [top, bottom] : boxes) {
            if (top < cut && cut < bottom && half < top && (!highest || top < *highest)) highest = top;
        }
        if (highest) cut = *highest;
        ends.push_back(cut);
        if (!(cut < height - 1)) return ends;
        start = cut;
    }
}

}  // namespace stillbrook::ReportExport
