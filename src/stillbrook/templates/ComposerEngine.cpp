/*
 * Builds an HTML page by joining strings: page works out the CSS variables and the slot values,
 * and fillSlots puts those values into the template's markup. Slot texts go through richText or
 * escape first, because fillSlots inserts values as they are. Colours go through safeCSS and
 * numbers through css on their way into the style block. richText cuts a text into runs and asks
 * PhraseBreaker where lines may break.
 */
#include "stillbrook/templates/ComposerEngine.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <set>
#include <vector>

#include <fmt/format.h>

#include "stillbrook/composerbase/PhraseBreaker.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/platform/Markup.h"
#include "stillbrook/templates/private/TextMatch.h"

namespace stillbrook::ComposerEngine {

namespace {

// The 6.3" iPhone page in points: the unit --u is 1 there.
constexpr double referenceArea = 402.0 * 874.0;
constexpr double defaultAspect = 2.168;
constexpr std::array<double, 4> defaultCrop{0.04, 0.2, 0.92, 0.36};
constexpr double leastCrop = 0.05;

using TextMatch::graphemes;

// Marks are matched left to right without overlap and empty pieces are kept, so n marks give n + 1
// pieces; richText relies on that count. mark must not be empty, or the search would not move on.
std::vector<std::string> splitAt(std::string_view text, std::string_view mark) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t at = text.find(mark); at != std::string_view::npos; at = text.find(mark, start)) {
        parts.emplace_back(text.substr(start, at - start));
        start = at + mark.size();
    }
    parts.emplace_back(text.substr(start));
    return parts;
}

bool isLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A placeholder "{{ name }}" starting at `at`: its name and where it ends.
std::optional<std::pair<std::string_view, std::size_t>> placeholderAt(std::string_view html, std::size_t at) {
    if (html.compare(at, 2, "{{") != 0) return std::nullopt;
    std::size_t i = at + 2;
    while (i < html.size() && TextTools::isAsciiWhitespace(html[i])) ++i;
    const std::size_t start = i;
    while (i < html.size() && isLetter(html[i])) ++i;
    if (i == start) return std::nullopt;
    const std::string_view name = html.substr(start, i - start);
    while (i < html.size() && TextTools::isAsciiWhitespace(html[i])) ++i;
    if (html.compare(i, 2, "}}") != 0) return std::nullopt;
    return std::pair{name, i + 2};
}

std::string canvasKind(double w, double h) {
    // The limits are exclusive and tried from the widest down: 1024 by 500 gives 2.05, wide; 3 by
    // 4 gives 0.75, pad; 402 by 874 gives 0.46, phone. A height of 0 counts as phone.
    const double r = h > 0 ? w / h : 0;
    if (r > 1.2) return "wide";
    if (r > 0.72) return "pad";
    if (r > 0.6) return "duo";
    return "phone";
}

std::string address(const std::optional<ComposerImage>& image) {
    return image ? image->address() : std::string();
}

}  // namespace

std::string language(std::string_view locale) {
    for (const auto& part : splitAt(locale, "-"))
        if (!part.empty()) return TextTools::asciiLower(part);
    return {};
}

bool isRTL(std::string_view locale) {
    const std::string l = language(locale);
    return l == "ar" || l == "he" || l == "fa" || l == "ur";
}

bool isCJK(std::string_view locale) {
    const std::string l = language(locale);
    return l == "ja" || l == "zh" || l == "ko";
}

std::string escape(std::string_view text) {
    return platform::htmlEscaped(text);
}

std::string plainText(std::string_view text) {
    std::string out;
    for (const auto& part : splitAt(text, "**")) out += part;
    return out;
}

std::string richText(std::string_view text, std::string_view locale, bool accent) {
    std::vector<std::string> parts = splitAt(text, "**");
    // Pieces at odd positions are the accented ones, which works only with an odd number of
    // pieces. "a**b**c**d" gives four, so the last two are joined again: a, b and "c**d", with
    // only b accented.
    if (accent) {
        if (parts.size() % 2 == 0) {  // the last marker has no partner: it stays text
            const std::string last = parts.back();
            parts.pop_back();
            parts.back() += "**" + last;
        }
    } else {
        parts = {plainText(text)};
    }
    struct Run {
        std::vector<std::string> chars;
        bool accent;
    };
    std::vector<Run> runs;
    std::string joined;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (parts[i].empty()) continue;
        runs.push_back({graphemes(parts[i]), i % 2 == 1});
        joined += parts[i];
    }
    // Where a phrase other than the first of its line starts, in characters
    // of the joined text (a line feed counts one).
    std::set<std::size_t> breaks;
    // The breaker sees the text without its paired markers, so a phrase may run across an accent.
    // Positions count graphemes over all lines: with "ab" above "cd" the second line starts at 3,
    // and if its phrases are c and d, 4 is noted.
    if (const auto breaker = PhraseBreaker::forLanguage(locale)) {
        std::size_t lineStart = 0;
        for (const auto& line : splitAt(joined, "\n")) {
            std::size_t at = lineStart;
            const auto phrases = breaker->parse(line);
            for (std::size_t i = 0; i < phrases.size(); ++i) {
                if (i > 0) breaks.insert(at);
                at += graphemes(phrases[i]).size();
            }
            lineStart += graphemes(line).size() + 1;
        }
    }
    std::string out;
    std::size_t p = 0;
    for (const auto& run : runs) {
        if (run.accent) out += "<em>";
        for (const auto& c : run.chars) {
            if (breaks.count(p)) out += "<wbr>";
            // Escaping comes after the split, so a character reference counts as one position and
            // no break lands inside it. p steps once per grapheme, line feeds included, to match
            // the positions in breaks.
            out += c == "\n" ? std::string("<br>") : escape(c);
            ++p;
        }
        if (run.accent) out += "</em>";
    }
    return out;
}

std::string fillSlots(std::string_view html, const std::map<std::string, std::string, std::less<>>& values) {
    std::string out;
    out.reserve(html.size());
    std::size_t done = 0;
    // The search runs over html, not over out, and values must be finished HTML already. A "{{"
    // that starts no placeholder stays as text and the search moves on by one character:
    // "{{{tag}}" keeps its first brace and the rest is filled.
    for (std::size_t at = html.find("{{"); at != std::string_view::npos; at = html.find("{{", at + 1)) {
        if (at < done) continue;
        const auto found = placeholderAt(html, at);
        if (!found) continue;
        out.append(html.substr(done, at - done));
        if (const auto value = values.find(found->first); value != values.end()) out += value->second;
        done = found->second;
        at = done - 1;
    }
    out.append(html.substr(done));
    return out;
}

std::string deviceMarkup(const std::optional<ComposerImage>& screen) {
    std::string out =
        "<div class=\"te-dev\"><i class=\"te-btn te-b1\"></i><i class=\"te-btn te-b2\"></i>"
        "<i class=\"te-btn te-b3\"></i><div class=\"te-scr\">";
    out += screen ? "<img class=\"te-shot\" src=\"" + address(screen) + "\" alt=\"\">"
                  : std::string("<div class=\"te-empty\"></div>");
    out += "</div><i class=\"te-isl\"></i></div>";
    return out;
}

std::string css(double number) {
    std::string s = fmt::format("{:.4f}", number);
    const auto dot = s.find('.');
    // 402 is printed as "402.0000": the last character that is not a zero is the dot, so the cut
    // moves one place left and gives "402". A tiny negative number would otherwise end as "-0".
    if (dot != std::string::npos) {
        std::size_t end = s.find_last_not_of('0');
        if (end == dot) end = dot - 1;
        s.erase(end + 1);
    }
    return s == "-0" ? "0" : s;
}

std::string safeCSS(std::string_view value) {
    const std::string trimmed = TextTools::trimSpaces(value);
    if (trimmed.empty()) return "#000000";
    const std::string_view v = trimmed;
    // The value lands inside a style block, where a semicolon, brace or angle bracket could end
    // the declaration or the block, so only listed characters get through. Characters and length
    // are tested, not meaning: "#12345" passes, while "red", "#12" and "rgb()" become black.
    if (v.size() >= 4 && v.size() <= 9 && v[0] == '#' && std::all_of(v.begin() + 1, v.end(), isHex))
        return std::string(v);
    for (const std::string_view head : {"rgb(", "rgba("}) {
        if (!v.starts_with(head) || v.size() < head.size() + 2 || v.back() != ')') continue;
        const std::string_view inner = v.substr(head.size(), v.size() - head.size() - 1);
        if (std::all_of(inner.begin(), inner.end(), [](char c) {
                return (c >= '0' && c <= '9') || c == '.' || c == ',' || c == '%' ||
                       TextTools::isAsciiWhitespace(c);
            }))
            return std::string(v);
    }
    return "#000000";
}

std::string page(const ComposerTemplate& tpl, const SlotFill& fill, const ComposerSize& size,
                 std::string_view locale) {
    const std::string lang = language(locale);
    const double w = static_cast<double>(size.logicalWidth);
    const double h = static_cast<double>(size.logicalHeight);
    const double sar = fill.screen ? fill.screen->aspect() : defaultAspect;
    // Fewer than four values are no window at all: the default one is used.
    std::array<double, 4> crop = defaultCrop;
    if (fill.crop && fill.crop->size() >= 4) std::copy_n(fill.crop->begin(), 4, crop.begin());
    crop[2] = std::max(crop[2], leastCrop);
    crop[3] = std::max(crop[3], leastCrop);

    // --u is the square root of the area ratio, so it scales like a length: 804 by 1748 has four
    // times the reference area and gives 2.
    std::string vars = "--W:" + css(w) + "px;--H:" + css(h) + "px;--Wn:" + css(w) + ";--Hn:" + css(h) +
                       ";--u:" + css(std::sqrt(w * h / referenceArea)) + ";--sar:" + css(sar) + ";";
    vars += "--crop-x:" + css(crop[0]) + ";--crop-y:" + css(crop[1]) + ";--crop-w:" + css(crop[2]) +
            ";--crop-h:" + css(crop[3]) + ";";
    // Only colours the manifest declares are written; a fill entry with another name is ignored.
    // The fill's value wins over the manifest's.
    for (const auto& color : tpl.manifest.colors) {
        const auto given = fill.colors.find(color.name);
        vars += color.name + ":" + safeCSS(given != fill.colors.end() ? given->second : color.value) + ";";
    }

    const std::string canvas = canvasKind(w, h);
    const std::string screenKind =
        fill.screen ? (fill.screen->isTablet() ? "pad" : "phone") : (canvas == "pad" ? "pad" : "phone");

    // Only caption shows accents; subcaption and figureLabel lose their "**", while figure, tag
    // and appName keep it as typed. A missing screen or icon gives an empty address.
    const std::map<std::string, std::string, std::less<>> values{
        {"device", deviceMarkup(fill.screen)},
        {"caption", richText(fill.caption, locale, true)},
        {"subcaption", richText(fill.subcaption, locale, false)},
        {"figure", escape(fill.figure)},
        {"figureLabel", richText(fill.figureLabel, locale, false)},
        {"tag", escape(fill.tag)},
        {"appName", escape(fill.appName)},
        {"screen", address(fill.screen)},
        {"icon", address(fill.icon)},
    };

    std::string out = "<!doctype html><html lang=\"" + escape(locale) + "\" dir=\"" +
                      (isRTL(locale) ? "rtl" : "ltr") + "\" class=\"canvas-" + canvas + " screen-" +
                      screenKind + " lang-" + escape(lang) + (isCJK(locale) ? " cjk" : "") +
                      "\"><head><meta charset=\"utf-8\">\n<style>";
    out +=
        "@font-face{font-family:\"Inter Tight\";src:url(\"tess-asset://res/fonts/InterTight.ttf\");"
        "font-weight:100 900;font-style:normal}";
    // The variables come after the stylesheet, so where both set the same property on :root, this
    // page's values win.
    out += "</style><link rel=\"stylesheet\" href=\"tess-asset://res/base.css\">\n<style>:root{";
    out += vars;
    out += "}</style></head><body><div id=\"te-canvas\">";
    out += fillSlots(tpl.html, values);
    out += "</div></body></html>";
    return out;
}

}  // namespace stillbrook::ComposerEngine
