/*
 * Reads the text of an analytics report into rows of named columns and adds those rows up into
 * funnel records per date, territory and source. The path is rows(), which splits the text and
 * picks the JSON or the tab-separated form, then funnel(), then viewRate() over the resulting
 * records. Damaged input is tolerated rather than reported: unreadable JSON lines are skipped,
 * unreadable counts become 0 and sums stop at the limits of 64 bits. Words are compared in lower
 * case against fixed lists. Nothing is kept between calls except those lists.
 */
#include "stillbrook/asc/AnalyticsParser.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <unordered_map>

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include "stillbrook/model/Hashing.h"
#include "stillbrook/model/JSON.h"
#include "stillbrook/model/TextLists.h"
#include "stillbrook/model/TextTools.h"

namespace stillbrook {

// In a record built by funnel() all rows share one source, so the referred views are either 0 or
// equal to the page views. 30 views from "Web referrer" give 30 - 30 = 0, and 30 from a source
// that is no referrer give 30. The test keeps the result from going below zero for records from
// elsewhere.
std::int64_t FunnelRow::pageViewsAfterImpression() const {
    return pageViews > referredPageViews ? pageViews - referredPageViews : 0;
}

nlohmann::json FunnelRow::toJson() const {
    nlohmann::json j = nlohmann::json::object();
    JSON::put(j, "date", date);
    JSON::put(j, "territory", territory);
    JSON::put(j, "source", source);
    JSON::put(j, "impressions", impressions);
    JSON::put(j, "pageViews", pageViews);
    JSON::put(j, "referredPageViews", referredPageViews);
    JSON::put(j, "downloads", downloads);
    return j;
}

std::optional<FunnelRow> FunnelRow::fromJson(const nlohmann::json& json) {
    JSON::ObjectReader r(json);
    FunnelRow f;
    f.date = r.required<std::string>("date");
    f.territory = r.required<std::string>("territory");
    f.source = r.required<std::string>("source");
    f.impressions = r.required<std::int64_t>("impressions");
    f.pageViews = r.required<std::int64_t>("pageViews");
    f.referredPageViews = r.required<std::int64_t>("referredPageViews");
    f.downloads = r.required<std::int64_t>("downloads");
    // All four counts are required, so a missing count rejects the record instead of reading as 0.
    if (!r.ok()) return std::nullopt;
    return f;
}

namespace AnalyticsParser {

namespace {

// The length in bytes of a line break starting at i, or 0.
std::size_t breakAt(std::string_view text, std::size_t i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // A carriage return with a line feed is one break of two bytes; a lone carriage return is a
    // break of its own.
    if (c == '\r') return i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
    if (c == '\n' || c == 0x0B || c == 0x0C) return 1;
    // These bytes are the UTF-8 form of U+0085, and the three-byte case below is U+2028 or U+2029.
    // The size is checked before each later byte is read, so a sequence cut off at the end of the
    // text is no break.
    if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85) return 2;
    if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80) {
        const auto d = static_cast<unsigned char>(text[i + 2]);
        if (d == 0xA8 || d == 0xA9) return 3;
    }
    return 0;
}

// Empty lines are dropped, so "a\r\n\r\nb" gives "a" and "b". The views point into the text, which
// must outlive them. Stepping byte by byte is sound in UTF-8, since the bytes that start a break
// never occur inside another character.
std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (std::size_t length = breakAt(text, i)) {
            if (i > start) out.push_back(text.substr(start, i - start));
            i += length;
            start = i;
        } else {
            ++i;
        }
    }
    if (start < text.size()) out.push_back(text.substr(start));
    return out;
}

// Keeps empty fields so that positions still match the headers: "a\t\tb" gives three fields, and
// an empty line gives one empty field.
std::vector<std::string_view> fields(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (true) {
        auto tab = line.find('\t', start);
        out.push_back(
            line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
        if (tab == std::string_view::npos) return out;
        start = tab + 1;
    }
}

// Brings spellings of a header to the form that the lookups use: " Page Type" becomes "page_type".
// Trimming comes first, or the outer blanks would turn into underscores.
std::string headerName(std::string_view raw) {
    std::string name = TextTools::unicodeLower(TextTools::trimBlanks(raw));
    std::replace(name.begin(), name.end(), ' ', '_');
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

// One object per line; a line that is no JSON object is skipped without ending the read. Keys are
// kept as written, not passed through headerName(), so they must already have the form
// "page_type".
std::vector<Row> jsonLines(const std::vector<std::string_view>& all) {
    std::vector<Row> out;
    for (auto line : all) {
        auto json = JSON::parseOutside(line);
        if (!json || !json->is_object()) continue;
        Row row;
        for (const auto& [key, value] : json->items()) {
            // Strings are taken without their quotes and integers as plain digits, so that count()
            // can read either: 5 and "5" both become the text 5.
            if (value.is_string())
                row[key] = value.get<std::string>();
            else if (value.is_number_integer())
                row[key] = value.dump();
            else
                row[key] = JSON::write(value);
        }
        out.push_back(std::move(row));
    }
    return out;
}

// Needs at least one line, which rows() makes sure of; the first one supplies the headers.
std::vector<Row> tabSeparated(const std::vector<std::string_view>& all) {
    std::vector<std::string> headers;
    for (auto raw : fields(all.front())) headers.push_back(headerName(raw));
    std::vector<Row> out;
    for (std::size_t l = 1; l < all.size(); ++l) {
        Row row;
        auto values = fields(all[l]);
        // Stops at the shorter of the two lists. Surplus values are dropped, and columns that a
        // short line lacks stay absent from the row, which column() treats differently from empty
        // ones. If two headers come out the same, the later value wins.
        for (std::size_t i = 0; i < headers.size() && i < values.size(); ++i)
            row[headers[i]] = std::string(values[i]);
        out.push_back(std::move(row));
    }
    return out;
}

std::optional<std::int64_t> wholeNumber(std::string_view text) {
    std::string_view digits = text;
    if (digits.starts_with('+') || digits.starts_with('-')) digits.remove_prefix(1);
    // Rules out text with a second sign or anything but digits, so "+-5", "1.5" and "" are not
    // whole numbers.
    if (digits.empty() ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::int64_t value = 0;
    // from_chars accepts a minus but no plus, so the plus has to go first. A number beyond 64 bits
    // fails there and gives no value.
    if (text.starts_with('+')) text.remove_prefix(1);
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The count of a row: a whole number, else a decimal number cut toward
// zero, else 0 (also for numbers that are not finite or do not fit).
std::int64_t count(std::string_view text) {
    if (auto whole = wholeNumber(text)) return *whole;
    std::string_view number = text;
    if (number.starts_with('+')) {
        number.remove_prefix(1);
        // Without this test "+-5" would lose its plus and be read as -5.
        if (number.starts_with('+') || number.starts_with('-')) return 0;
    }
    double value = 0;
    auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    // The whole text must be used up: "12.7" passes and is cut to 12, while "12.7x" and an empty
    // text give 0.
    if (error != std::errc() || end != number.data() + number.size() || !std::isfinite(value)) return 0;
    value = std::trunc(value);
    // The bound lies a little under 2^63, about 9.223e18, because casting a double outside the
    // range of the integer type is undefined.
    if (value < -9.2e18 || value > 9.2e18) return 0;
    return static_cast<std::int64_t>(value);
}

// Saturates instead of wrapping. On overflow the builtin has already stored the wrapped sum, so it
// is overwritten; the sign of n tells which limit was crossed.
void add(std::int64_t& total, std::int64_t n) {
    if (__builtin_add_overflow(total, n, &total))
        total = n > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

bool member(const std::vector<std::string>& set, const std::string& word) {
    return TextTools::listed(set, word);
}

// The substitute is used only when the column is absent. A column that is present but empty
// returns "".
std::string column(const Row& row, const char* name, const char* missing = "") {
    auto it = row.find(name);
    return it == row.end() ? std::string(missing) : it->second;
}

// Adds one row to the record of its group. An event other than the three named here changes
// nothing, and neither does an install whose download type is not listed.
void tally(FunnelRow& record, const Row& row, std::int64_t n) {
    const std::string event = TextTools::unicodeLower(column(row, "event"));
    if (event == "impression") {
        add(record.impressions, n);
    } else if (event == "page view") {
        // A report without this column counts as product page views, and so does an empty value.
        // Any other page type that is not listed is left out of both view counts.
        const std::string pageType = TextTools::unicodeLower(column(row, "page_type", "product page"));
        if (!pageType.empty() && !member(productPages(), pageType)) return;
        add(record.pageViews, n);
        if (member(referrers(), TextTools::unicodeLower(record.source))) add(record.referredPageViews, n);
    } else if (event == "install") {
        if (member(acquisitions(), TextTools::unicodeLower(column(row, "download_type"))))
            add(record.downloads, n);
    }
}

}  // namespace

// The words are in lower case because tally() lowers the text before it looks it up; an entry with
// a capital might never match. The same goes for the two lists below.
const std::vector<std::string>& productPages() {
    static const std::vector<std::string> words{"product page", "store sheet"};
    return words;
}

const std::vector<std::string>& referrers() {
    static const std::vector<std::string> words{"web referrer", "app referrer"};
    return words;
}

const std::vector<std::string>& acquisitions() {
    static const std::vector<std::string> words{"first-time download", "first time download",
                                                "redownload",          "restore",
                                                "auto-download",       "auto download"};
    return words;
}

std::vector<Row> rows(std::string_view text) {
    const auto all = lines(text);
    if (all.empty()) return {};
    // The first non-empty line decides the form for the whole text; the forms are not mixed.
    if (all.front().starts_with('{')) return jsonLines(all);
    return tabSeparated(all);
}

// Groups rows by date, territory and source. A row with an unknown event still creates its record,
// with all counts at 0.
std::vector<FunnelRow> funnel(const std::vector<Row>& rows) {
    std::unordered_map<std::string, FunnelRow> byKey;
    for (const Row& row : rows) {
        FunnelRow fresh;
        // Cutting to ten characters, the length of YYYY-MM-DD, puts timestamps of one day into one
        // group. Territories are lowered, so "US" and "us" merge, but the source keeps its case
        // and separates groups by it.
        fresh.date = TextTools::firstCodePoints(column(row, "date"), 10);
        fresh.territory = TextTools::unicodeLower(column(row, "territory"));
        fresh.source = column(row, "source_type", "Unavailable");
        // Built before fresh is moved from. When the key is already there, try_emplace leaves the
        // existing record and its sums as they are, and the row is added to it.
        const std::string key = fresh.date + "|" + fresh.territory + "|" + fresh.source;
        auto [it, added] = byKey.try_emplace(key, std::move(fresh));
        tally(it->second, row, count(column(row, "counts")));
    }
    std::vector<FunnelRow> out;
    out.reserve(byKey.size());
    for (auto& [key, record] : byKey) out.push_back(std::move(record));
    // The map has no defined order, so sorting makes the result the same for the same input.
    std::sort(out.begin(), out.end(), [](const FunnelRow& a, const FunnelRow& b) {
        return std::tie(a.date, a.territory, a.source) < std::tie(b.date, b.territory, b.source);
    });
    return out;
}

// Divides sums rather than averaging the rates of the records, so large groups weigh more. With
// 100 impressions and 20 views from a search source, and 50 views from a web referrer, the result
// is 20 / 100 = 0.2. Without a single impression there is no rate, which also avoids dividing by
// zero.
std::optional<double> viewRate(const std::vector<FunnelRow>& rows) {
    std::int64_t impressions = 0, viewed = 0;
    for (const auto& r : rows) {
        add(impressions, r.impressions);
        add(viewed, r.pageViewsAfterImpression());
    }
    if (impressions < 1) return std::nullopt;
    return static_cast<double>(viewed) / static_cast<double>(impressions);
}

}  // namespace AnalyticsParser
}  // namespace stillbrook

// Takes in the key fields and all four counts, so records of the same group with different sums
// normally hash apart.
std::size_t std::hash<stillbrook::FunnelRow>::operator()(const stillbrook::FunnelRow& r) const noexcept {
    return stillbrook::Hashing::hashFields(r.date, r.territory, r.source, r.impressions, r.pageViews,
                                           r.referredPageViews, r.downloads);
}
