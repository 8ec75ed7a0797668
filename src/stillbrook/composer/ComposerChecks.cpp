/*
 * Judges one measured page against the template's limits and the store's rules, and returns the
 * findings as a list of issues. evaluate drives it: slotRules runs for the slots that are not
 * empty, then come the findings on the page as a whole, with playRules joining in for Play sizes
 * alone. Contrast readings arrive ready-made, keyed by slot name, and are only compared here. The
 * word search runs on lower-cased text, so the word lists have to stay in lower case. No state
 * lasts between calls apart from the constant tables.
 */
#include "stillbrook/composer/ComposerChecks.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include <fmt/format.h>
#include <unicode/locid.h>
#include <unicode/regex.h>
#include <unicode/unistr.h>

#include "stillbrook/model/TextTools.h"
#include "stillbrook/templates/TemplateManifest.h"

namespace stillbrook::ComposerChecks {

using Rect = PageMeasure::Rect;
using Level = ComposerIssue::Level;

// Built once, on first use. A slot that is absent here still gets a name, through capitalised in
// displayName.
const std::map<std::string, std::string>& slotNames() {
    static const std::map<std::string, std::string> names{
        {"caption", "Caption"}, {"subcaption", "Subline"},
        {"figure", "Number"},   {"figureLabel", "Number label"},
        {"tag", "Tag"},         {"appName", "App name"},
    };
    return names;
}

// Entries must be lower case, because playWordHits lowers the text but not the list. Their order
// is also the order in which the message names the hits.
const std::vector<std::string>& playForbidden() {
    static const std::vector<std::string> words{
        "#1",
        "no. 1",
        "number one",
        "best",
        "top rated",
        "free",
        "download now",
        "install now",
        "sale",
        "% off",
        "discount",
        "award",
        "editor's choice",
        "editors' choice",
        "$",
        "\u20AC",
        "\u00A3",
    };
    return words;
}

// Hits that lead to a warning instead of a failure when no other kind is found. Spelling must
// match playForbidden exactly, since playRules looks the hits up in this set.
const std::set<std::string>& playClaimWords() {
    static const std::set<std::string> words{"best", "free", "top rated", "sale", "discount", "award"};
    return words;
}

namespace {

// The search resumes behind the inserted text, so a replacement is never scanned again. An empty
// `from` would match at every position and the loop would not end.
std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// "device" -> "Device", "app store" -> "App Store" (ASCII words; slot names are).
std::string capitalised(std::string_view name) {
    std::string out(name);
    bool start = true;
    for (char& c : out) {
        if (c == ' ') {
            start = true;
            continue;
        }
        if (start && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (!start && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        start = false;
    }
    return out;
}

std::string displayName(const std::string& slot) {
    const auto& names = slotNames();
    auto it = names.find(slot);
    return it != names.end() ? it->second : capitalised(slot);
}

// Whole numbers for messages; a value that is not finite or too large for a
// 64-bit integer (a page that reported a zero size) prints as 0.
long long rounded(double v) {
    const double r = std::round(v);
    // 9.0e18 lies just under 2^63 (about 9.22e18), so what passes fits a long long; casting a
    // larger value or a NaN would be undefined.
    if (!std::isfinite(r) || std::fabs(r) >= 9.0e18) return 0;
    return static_cast<long long>(r);
}

// The measured line boxes when there are any, else the slot's whole rectangle. Lines follow the
// text more closely, so a short last line does not count as wide as the slot.
std::vector<Rect> boxes(const PageMeasure::Slot& s) {
    if (!s.lines.empty()) return s.lines;
    return {s.rect};
}

struct Margins {
    double left, right, top, bottom;
};

// The limits a box must stay within, in page units and widened by half a unit so that rounding in
// the measurement raises no issue. For a page 400 wide and a size that is not single, left is 400
// * 0.04 - 0.5 = 15.5 and right is 384.5.
Margins pageMargins(const PageMeasure& m, const ComposerSize& size) {
    const double side = size.single ? 0.06 : 0.04;
    const double topBottom = size.single ? 0.08 : 0.02;
    const double W = m.width, H = m.height;
    return {W * side - 0.5, W - W * side + 0.5, H * topBottom - 0.5, H - H * topBottom + 0.5};
}

void slotRules(const PageMeasure::Slot& s, const PageMeasure& m, const TemplateManifest& manifest,
               const ComposerSize& size, const std::map<std::string, double>& contrast,
               const std::string& label, std::vector<ComposerIssue>& out) {
    const std::string name = displayName(s.slot);
    const auto add = [&](Level level, const char* code, std::string message) {
        out.emplace_back(level, code, std::move(message), s.slot);
    };
    const auto bs = boxes(s);
    // Overflow up to one page unit is tolerated. The message converts to image pixels: an overflow
    // of 4 units at scale 3 is reported as 12 px.
    if (s.overflowX > 1 || s.overflowY > 1)
        add(Level::fail, "clip",
            fmt::format("{} is cut off by {} px on {}. Shorten it or use fewer words.", name,
                        rounded(std::max(s.overflowX, s.overflowY) * size.scale), label));
    // Three lines for a caption and four for any other slot, unless the manifest sets its own
    // number for the slot.
    std::int64_t allowed = s.slot == "caption" ? 3 : 4;
    if (manifest.maxLines) {
        if (auto it = manifest.maxLines->find(s.slot); it != manifest.maxLines->end()) allowed = it->second;
    }
    const bool tooManyLines = allowed < s.lineCount;
    if (tooManyLines)
        add(Level::fail, "lines",
            fmt::format("{} takes {} lines on {}; this template fits {}. Shorten it.", name, s.lineCount,
                        label, allowed));
    // Held back when the line count already failed, so a caption is not told twice to get shorter.
    // A fit of 0.7 warns with "70%".
    if (!tooManyLines && s.slot == "caption" && s.fit <= 0.72)
        add(Level::warn, "fit",
            fmt::format("{} had to shrink to {}% to fit on {}. A shorter caption reads better.", name,
                        rounded(s.fit * 100), label));
    const double W = m.width, H = m.height;
    // The four numbers are left, top, right and bottom as fractions of the page; an entry of
    // another length is ignored. One unit of slack is added on each side: for width 400 with 0.1
    // and 0.9, boxes may reach from 39 to 361.
    if (auto it = manifest.safe.find(s.slot); it != manifest.safe.end() && it->second.size() == 4) {
        const auto& f = it->second;
        const double l = W * f[0] - 1, r = W * f[0] + W * (f[2] - f[0]) + 1;
        const double t = H * f[1] - 1, b = H * f[1] + H * (f[3] - f[1]) + 1;
        if (std::any_of(bs.begin(), bs.end(),
                        [&](const Rect& x) { return x.x < l || x.maxX() > r || x.y < t || x.maxY() > b; }))
            add(Level::fail, "safe", fmt::format("{} runs out of its area on {}. Shorten it.", name, label));
    }
    // Checked besides the template's own area, so one slot can raise two "safe" issues, and a
    // template without an area for the slot still has its edges checked.
    const Margins e = pageMargins(m, size);
    if (std::any_of(bs.begin(), bs.end(), [&](const Rect& x) {
            return x.x < e.left || x.maxX() > e.right || x.y < e.top || x.maxY() > e.bottom;
        }))
        add(Level::fail, "safe", fmt::format("{} comes too close to the edge on {}.", name, label));
    if (s.slot == "caption" || s.slot == "subcaption") {
        const bool hits = std::any_of(bs.begin(), bs.end(), [&](const Rect& x) {
            return std::any_of(m.solids.begin(), m.solids.end(),
                               [&](const Rect& solid) { return x.intersects(solid, 1); });
        });
        if (hits)
            add(Level::fail, "overlap",
                fmt::format("{} runs into the screen on {}. Shorten it.", name, label));
    }
    // A slot without a reading is not judged at all. Below 2:1 the advice asks for a "very
    // different" background.
    if (auto it = contrast.find(s.slot); it != contrast.end() && it->second < 4.5)
        add(Level::fail, "contrast",
            fmt::format("{} contrast is {:.1f}:1 on {}; it needs 4.5:1. Pick a {}different background or "
                        "text colour.",
                        name, it->second, label, it->second < 2.0 ? "very " : ""));
}

void playRules(const PageMeasure& m, const ComposerSize& size,
               const std::map<std::string, std::string>& texts, const std::string& label,
               std::vector<ComposerIssue>& out) {
    // The space between the texts keeps the last word of one slot from merging with the first of
    // the next, which would hide a whole-word hit.
    std::string joined;
    for (const auto& [slot, text] : texts) joined += (joined.empty() ? "" : " ") + text;
    const auto hits = playWordHits(joined);
    if (!hits.empty()) {
        // One hit outside the claim words is enough to fail: "best" alone warns, "best" together
        // with "$" fails.
        const bool claims = std::all_of(hits.begin(), hits.end(),
                                        [](const std::string& h) { return playClaimWords().count(h) > 0; });
        std::string named;
        for (const auto& h : hits)
            named += (named.empty() ? "" : ", ") + std::string("\u201C") + h + "\u201D";
        out.emplace_back(claims ? Level::warn : Level::fail, "play-words",
                         "Google Play does not allow " + named + " on store graphics.", "caption");
    }
    if (size.single) return;
    double area = 0;
    double top = std::numeric_limits<double>::infinity(), bottom = -std::numeric_limits<double>::infinity();
    bool anyCaption = false;
    for (const auto& s : m.slots) {
        if (s.empty) continue;
        // The area sums the boxes of every filled slot, while top and bottom span only the caption
        // and subcaption.
        for (const auto& b : boxes(s)) area += b.w * b.h;
        if (s.slot == "caption" || s.slot == "subcaption") {
            anyCaption = true;
            top = std::min(top, s.rect.y);
            bottom = std::max(bottom, s.rect.y + s.rect.h);
        }
    }
    if (!anyCaption) return;
    // The larger of the summed boxes and a band across 84% of the width is judged. On a 400 by 800
    // page with captions from y 40 to 240, the band is 400 * 200 * 0.84 = 67200, a share of 0.21,
    // which warns.
    const double band = m.width * (bottom - top) * 0.84;
    const double share = std::max(area, band) / (m.width * m.height);
    // A page that reported no size gives no share to judge.
    if (!std::isfinite(share)) return;
    if (share > 0.2)
        out.emplace_back(
            Level::warn, "play-tagline",
            fmt::format("The caption covers {}% of the image on {}; Google Play asks for at most 20%.",
                        rounded(share * 100), label),
            "caption");
}

// Decides how an entry is searched: three or more letters a-z are matched as a whole word, all
// else ("#1", "top rated", "% off") as a plain substring.
bool isPlainWord(const std::string& entry) {
    if (entry.size() < 3) return false;
    return std::all_of(entry.begin(), entry.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

icu::UnicodeString lowered(std::string_view text) {
    icu::UnicodeString u =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    u.toLower(icu::Locale::getRoot());
    return u;
}

// Word boundaries on both sides: "free" is found in "Free today" but not in "freedom". The matcher
// refers to `text` without copying it, so the string must outlive it. A pattern or search error
// counts as no hit.
bool wholeWord(const icu::UnicodeString& text, const std::string& entry) {
    UErrorCode status = U_ZERO_ERROR;
    // The plain-word entries hold only a-z, so nothing needs escaping.
    const icu::UnicodeString pattern = icu::UnicodeString::fromUTF8("\\b" + entry + "\\b");
    std::unique_ptr<icu::RegexMatcher> matcher(new icu::RegexMatcher(pattern, text, 0, status));
    if (U_FAILURE(status)) return false;
    const bool found = matcher->find(status);
    return U_SUCCESS(status) && found;
}

}  // namespace

// Play is settled first, so the iPad prefix and the removal of " display" touch App Store names
// only.
std::string sizeLabel(const ComposerSize& size) {
    if (size.store == ComposerStore::play) return size.name + " (Play)";
    const std::string name = replaceAll(size.name, " display", "");
    if (size.group.find("iPad") != std::string::npos) return "iPad " + name;
    return name;
}

std::vector<std::string> playWordHits(std::string_view text) {
    // Both forms are needed: the regex works on the UnicodeString, the substring search on its
    // UTF-8 bytes.
    const icu::UnicodeString low = lowered(text);
    std::string lowUTF8;
    low.toUTF8String(lowUTF8);
    std::vector<std::string> hits;
    for (const auto& entry : playForbidden()) {
        const bool hit =
            isPlainWord(entry) ? wholeWord(low, entry) : lowUTF8.find(entry) != std::string::npos;
        if (hit) hits.push_back(entry);
    }
    return hits;
}

std::vector<ComposerIssue> evaluate(const PageMeasure& m, const TemplateManifest& manifest,
                                    const ComposerSize& size, const std::map<std::string, double>& contrast,
                                    const std::map<std::string, std::string>& texts, bool usesScreen) {
    std::vector<ComposerIssue> out;
    const std::string label = sizeLabel(size);
    // Empty slots are skipped, so a slot left blank raises no issue about its place, lines or
    // contrast.
    for (const auto& s : m.slots) {
        if (!s.empty) slotRules(s, m, manifest, size, contrast, label, out);
    }
    if (usesScreen && m.screenMissing)
        out.emplace_back(Level::fail, "screen", "No screen yet. Add an image for this shot.", "screen");
    // Only the first blocked address is quoted, cut to 50 code points so that a long one cannot
    // swamp the message.
    if (!m.outside.empty())
        out.emplace_back(Level::fail, "outside",
                         "The template tried to load something from outside (" +
                             TextTools::firstCodePoints(m.outside.front(), 50) + "). It was blocked.");
    if (size.store == ComposerStore::play) playRules(m, size, texts, label, out);
    if (!m.fontsFailed.empty()) {
        std::string families;
        for (const auto& f : m.fontsFailed) families += (families.empty() ? "" : ", ") + f;
        out.emplace_back(Level::warn, "font",
                         "Font " + families + " did not load; the system font was used.");
    }
    return out;
}

}  // namespace stillbrook::ComposerChecks
