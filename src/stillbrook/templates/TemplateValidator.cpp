/*
 * Checks a template's manifest, markup and CSS and returns sentences for the user. validate() runs
 * the source checks first, then those for manifest, markup and CSS, then the tweak's font, and
 * merges repeated sentences; an empty list means no objection. The checks go on after a finding,
 * so one run reports as much as it can. Names and values are mostly found with expressions over
 * ICU text, but images and style elements by scanning the UTF-8 bytes. slowDraw() stands apart and
 * judges a drawing time that the caller has measured.
 */
#include "stillbrook/templates/TemplateValidator.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>
#include <set>

#include <fmt/format.h>
#include <unicode/uchar.h>

#include "stillbrook/composerbase/RGB.h"
#include "stillbrook/model/TextLists.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/templates/ComposerEngine.h"
#include "stillbrook/templates/ComposerTemplate.h"
#include "stillbrook/templates/TemplateFonts.h"
#include "stillbrook/templates/private/TextMatch.h"

namespace stillbrook::TemplateValidator {

namespace {

using TextMatch::compile;
using TextMatch::prefix;
using TextMatch::unicode;

bool contains(const std::vector<std::string>& list, std::string_view item) {
    return TextTools::listed(list, item);
}

void addOnce(std::vector<std::string>& list, std::string item) {
    if (!contains(list, item)) list.push_back(std::move(item));
}

// Counts graphemes, not bytes, so an accented letter or an emoji built from several code points
// uses up one character of a length limit.
std::size_t characters(std::string_view text) {
    return TextMatch::graphemes(text).size();
}

// Compared with the style text in lower case, in this order.
constexpr std::array<std::string_view, 10> forbiddenCSS{
    "@font-face", "@namespace",   "@document", "expression(", "javascript:",
    "vbscript:",  "-moz-binding", "behavior:", "image-set(",  "data:"};

constexpr std::array<std::string_view, 9> fontKeywords{
    "inherit", "initial", "unset", "caption", "menu", "message-box", "small-caption", "status-bar", "icon"};

// Allows one letter and up to 30 more characters after the two hyphens: "--bg" fits, "bg" and
// "--1a" do not.
const icu::RegexPattern& colourName() {
    static const auto& p = compile("^--[A-Za-z][A-Za-z0-9-]{0,30}$");
    return p;
}
// Captures the name from opening and closing tags alike, so an element with both is found twice.
// Hyphen and colon belong to the name, so that "svg:rect" is judged as a whole and not as "svg".
const icu::RegexPattern& tag() {
    static const auto& p = compile("<\\s*/?\\s*([A-Za-z][A-Za-z0-9:-]*)");
    return p;
}
// The quotes must touch the braces, so the placeholder has to be the whole source; an address with
// more text before or after it does not match.
const icu::RegexPattern& imageSource() {
    static const auto& p = compile("src\\s*=\\s*[\"']\\{\\{\\s*(screen|icon)\\s*\\}\\}[\"']");
    return p;
}
const icu::RegexPattern& placeholder() {
    static const auto& p = compile("\\{\\{\\s*([A-Za-z]+)\\s*\\}\\}");
    return p;
}
// The first group is the value with its quotes, the second the text between double quotes and the
// third the text between single quotes. A match fills just one of the last two.
const icu::RegexPattern& styleAttribute() {
    static const auto& p = compile("\\sstyle\\s*=\\s*(\"([^\"]*)\"|'([^']*)')", UREGEX_CASE_INSENSITIVE);
    return p;
}
// The look-behind keeps digits inside colours and names from being read as sizes: nothing is found
// in "#112233", "h1" or "--a-2". "12px" gives "12" and "px".
const icu::RegexPattern& number() {
    static const auto& p =
        compile("(?<![#\\w.-])(-?\\d+(?:\\.\\d+)?)(px|pt|em|rem|vw|vh|vmin|vmax|%|deg|s|ms)?",
                UREGEX_CASE_INSENSITIVE);
    return p;
}
// The look-behind passes over longer names such as "--font", and "font-size" fails because a colon
// must follow the name. The value runs up to a semicolon or a brace.
const icu::RegexPattern& fontDeclaration() {
    static const auto& p =
        compile("(?<![\\w-])(font-family|font)\\s*:\\s*([^;}{]+)", UREGEX_CASE_INSENSITIVE);
    return p;
}

// The data-slot element of one text slot (slot names are ASCII letters).
const icu::RegexPattern& dataSlot(std::string_view slot) {
    // Kept for the life of the process, like every constant expression.
    static const auto* patterns = [] {
        auto* out = new std::map<std::string, const icu::RegexPattern*, std::less<>>;
        for (const auto& s : textSlots()) {
            // The placeholder must follow the end of the marked tag with nothing but white space
            // between. If another element opens in between, the expression does not match.
            const std::string expression =
                "data-slot\\s*=\\s*[\"']" + s + "[\"'][^>]*>\\s*\\{\\{\\s*" + s + "\\s*\\}\\}";
            out->emplace(s, &compile(expression.c_str()));
        }
        return out;
    }();
    // at() throws for a name that is not in textSlots(), so callers must pass names from that
    // list.
    return *patterns->at(std::string(slot));
}

// The largest absolute value a number may have by its unit; none: no limit.
std::optional<double> limitOf(const std::string& unit) {
    if (unit == "px" || unit == "pt") return 8000;
    if (unit == "em" || unit == "rem") return 120;
    if (unit == "vw" || unit == "vh" || unit == "vmin" || unit == "vmax" || unit == "%") return 2000;
    if (unit == "deg") return 3600;
    // Durations have no limit, so an animation may last any time.
    if (unit == "s" || unit == "ms") return std::nullopt;
    // Covers plain numbers and units not named above: 1000 is still accepted, 1001 is not.
    return 1000;
}

// ASCII decimal text as a number; none for anything else (ICU's \d also
// takes digits of other scripts).
std::optional<double> decimal(const std::string& text) {
    if (text.empty()) return std::nullopt;
    // This filter also keeps out forms that strtod would accept, such as "inf", "nan", hexadecimal
    // numbers and exponents.
    for (char c : text)
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-')) return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // strtod stops at the first character it cannot use. "1-2" gets through the filter above, but
    // is refused here because reading ends at the hyphen.
    if (end != text.c_str() + text.size()) return std::nullopt;
    return value;
}

// Tells familyList() which words of a font shorthand may be a size or weight. It steps by code
// point, so a character stored as a surrogate pair is looked up whole.
bool hasNumeric(std::string_view word) {
    const icu::UnicodeString u = unicode(word);
    for (int32_t i = 0; i < u.length(); i = u.moveIndex32(i, 1))
        if (u_getNumericValue(u.char32At(i)) != U_NO_NUMERIC_VALUE) return true;
    return false;
}

// Keeps empty parts: "a,,b" gives three, and empty text gives one empty part. The result is
// therefore not empty, which familyList() relies on when it takes the first piece.
std::vector<std::string> split(std::string_view text, char at) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t i = text.find(at); i != std::string_view::npos; i = text.find(at, start)) {
        parts.emplace_back(text.substr(start, i - start));
        start = i + 1;
    }
    parts.emplace_back(text.substr(start));
    return parts;
}

std::vector<std::string> words(std::string_view text) {
    std::vector<std::string> out;
    std::string word;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
            if (!word.empty()) out.push_back(std::move(word));
            // A moved-from string has no promised content, so it is cleared before the next word
            // is collected.
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) out.push_back(std::move(word));
    return out;
}

// After an erase the search goes on at the same place, since the following text has moved up to
// it. The text to remove must not be empty, or the loop would not end.
std::string removeAll(std::string text, std::string_view what) {
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at))
        text.erase(at, what.size());
    return text;
}

// The family list of a font declaration's value; none when the declaration
// is a lone font keyword ("font: caption").
std::optional<std::string> familyList(const std::string& property, const std::string& value) {
    if (property != "font") return value;
    std::vector<std::string> pieces = split(value, ',');
    const std::vector<std::string> first = words(pieces[0]);
    // In the shorthand, the families start after the size. The scan runs from the back because a
    // weight is numeric as well: in "italic 700 16px/1.2 Inter Tight, Arial" it stops at
    // "16px/1.2" and leaves "Inter Tight, Arial". For "16px var(--cap)" it stops at the variable
    // and leaves an empty entry, which fontProblems() skips.
    for (std::size_t i = first.size(); i-- > 0;) {
        const std::string& w = first[i];
        if (hasNumeric(w) || w.find('/') != std::string::npos || w.starts_with("var(")) {
            pieces[0] = TextTools::joined(
                std::vector<std::string>(first.begin() + static_cast<std::ptrdiff_t>(i) + 1, first.end()),
                " ");
            return TextTools::joined(pieces, ",");
        }
    }
    // A single keyword names no family, so there is nothing to look up in the list of fonts.
    if (first.size() == 1 && std::find(fontKeywords.begin(), fontKeywords.end(),
                                       TextTools::unicodeLower(first[0])) != fontKeywords.end())
        return std::nullopt;
    // With neither a size nor a keyword, the full value is passed on to be judged as family names,
    // not waved through.
    return value;
}

// Where `what` (ASCII, lower case) first occurs, without regard to case.
std::size_t findAscii(std::string_view text, std::string_view what) {
    // Compares in place and does not search a lower-cased copy, because Unicode lowering can
    // change the length in bytes and the offset must fit the original text.
    const auto it = std::search(text.begin(), text.end(), what.begin(), what.end(), [](char a, char b) {
        return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
    });
    return it == text.end() ? std::string_view::npos : static_cast<std::size_t>(it - text.begin());
}

// Does not depend on the locale and takes any char value, whereas std::isspace is undefined for
// negative ones.
bool isAsciiSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Bytes from 0x80 up belong to non-ASCII characters in UTF-8 and count as letters, so "img"
// followed by an accented letter is a longer word and not an image.
bool isWordByte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           static_cast<unsigned char>(c) >= 0x80;
}

// Two elements are found by scanning rather than by a backtracking
// expression: markup with thousands of unclosed openings would make the
// matcher read to the end from each of them (minutes for 200 KB). Each
// scanner gives what its expression would, with ASCII case and white space,
// and stops as soon as no later opening can be closed.

// The whole opening tags of images: "<", white space, "img" as a word, up
// to the first ">".
std::vector<std::string> imageTags(std::string_view html) {
    std::vector<std::string> tags;
    std::size_t from = 0;
    for (std::size_t lt = html.find('<'); lt != std::string_view::npos; lt = html.find('<', from)) {
        std::size_t i = lt + 1;
        while (i < html.size() && isAsciiSpace(html[i])) ++i;
        // Unless this turns out to be an image, the next search resumes right after this "<", so a
        // tag that starts inside a broken one is still seen.
        from = lt + 1;
        if (findAscii(html.substr(i, 3), "img") != 0 || (i + 3 < html.size() && isWordByte(html[i + 3])))
            continue;
        const std::size_t gt = html.find('>', i + 3);
        // If no ">" follows here, none follows a later opening either. Stopping avoids reading to
        // the end again for each of them.
        if (gt == std::string_view::npos) break;
        tags.emplace_back(html.substr(lt, gt - lt + 1));
        from = gt + 1;
    }
    return tags;
}

// The contents of style elements: from the first ">" after "<style" to the
// first "</style", white space and ">" after it.
std::vector<std::string> styleElements(std::string_view html) {
    std::vector<std::string> contents;
    std::size_t from = 0;
    while (true) {
        const std::size_t open = findAscii(html.substr(from), "<style");
        if (open == std::string_view::npos) break;
        // The 6 is the length of "<style", so the search for ">" starts behind the name and passes
        // over any attributes.
        const std::size_t gt = html.find('>', from + open + 6);
        if (gt == std::string_view::npos) break;
        // While searching, close is where the next look for a closing tag begins; once one is
        // found, it is the position of that tag's "<".
        std::size_t end = std::string_view::npos, close = gt + 1;
        while (true) {
            const std::size_t at = findAscii(html.substr(close), "</style");
            if (at == std::string_view::npos) break;
            // The 7 is the length of "</style".
            std::size_t i = close + at + 7;
            while (i < html.size() && isAsciiSpace(html[i])) ++i;
            if (i < html.size() && html[i] == '>') {
                end = i + 1;
                close += at;
                break;
            }
            // This candidate had something other than white space before the ">", so the search
            // goes on one byte after its start.
            close += at + 1;
        }
        // No closing tag after this opening means none for later openings, so the scan ends.
        // cssParts() has its own step for a document with no closing tag at all.
        if (end == std::string_view::npos) break;
        // Takes the bytes strictly between the tags: with the ">" at 6 and the closing tag at 10,
        // that is 3 bytes from position 7.
        contents.emplace_back(html.substr(gt + 1, close - gt - 1));
        from = end;
    }
    return contents;
}

bool validSafeArea(const std::vector<double>& a) {
    if (a.size() != 4) return false;
    // Written as a negated range test so that NaN, which fails every comparison, is refused too.
    for (double v : a)
        if (!(v >= 0 && v <= 1)) return false;
    // Both sides must have a real extent: [0.1, 0.1, 0.9, 0.3] passes, while [0.5, 0, 0.5, 1] has
    // no width and fails.
    return a[0] < a[2] && a[1] < a[3];
}

}  // namespace

// markupProblems() compares these with names in lower case, so SVG names that are usually written
// with capitals must stand here in lower case, as "clippath" does.
const std::vector<std::string>& allowedTags() {
    static const std::vector<std::string> tags{"style",
                                               "div",
                                               "span",
                                               "p",
                                               "br",
                                               "wbr",
                                               "em",
                                               "strong",
                                               "b",
                                               "i",
                                               "u",
                                               "small",
                                               "sup",
                                               "sub",
                                               "h1",
                                               "h2",
                                               "h3",
                                               "h4",
                                               "section",
                                               "header",
                                               "footer",
                                               "figure",
                                               "ul",
                                               "ol",
                                               "li",
                                               "img",
                                               "svg",
                                               "g",
                                               "path",
                                               "circle",
                                               "rect",
                                               "ellipse",
                                               "line",
                                               "polyline",
                                               "polygon",
                                               "defs",
                                               "lineargradient",
                                               "radialgradient",
                                               "stop",
                                               "clippath",
                                               "mask"};
    return tags;
}

// These slots may have a safe area and must sit in a marked element when shown. dataSlot() builds
// its expressions from this list, so a new entry gets one without further work.
const std::vector<std::string>& textSlots() {
    static const std::vector<std::string> slots{"caption",     "subcaption", "figure",
                                                "figureLabel", "tag",        "appName"};
    return slots;
}

const std::vector<std::string>& roles() {
    static const std::vector<std::string> list{"background", "ink", "accent", "sub", "other"};
    return list;
}

// Includes the variables that a TemplateTweak sets. A manifest colour with one of these names
// would compete with the tweak for the same variable.
const std::vector<std::string>& reserved() {
    static const std::vector<std::string> names{
        "--W",   "--H",   "--Wn", "--Hn", "--u",  "--sar", "--crop-x", "--crop-y", "--crop-w", "--crop-h",
        "--cap", "--fit", "--hs", "--hw", "--ss", "--top", "--tilt",   "--px",     "--dw"};
    return names;
}

std::vector<std::string> manifestProblems(const TemplateManifest& m) {
    std::vector<std::string> out;
    // Trimmed first, so a name made of nothing but white space counts as missing and outer spaces
    // do not count towards the 40.
    const std::string name = TextTools::trimWhitespace(m.name);
    if (name.empty())
        out.emplace_back("The template has no name.");
    else if (characters(name) > 40)
        out.emplace_back("The template name is longer than 40 characters.");
    if (characters(m.summary) > 200) out.emplace_back("The summary is longer than 200 characters.");

    if (!contains(m.slots, "caption"))
        out.emplace_back("The template has no caption slot. Every template shows a caption.");
    for (const auto& slot : m.slots)
        if (!contains(ComposerTemplates::knownSlots(), slot))
            out.push_back("Unknown slot \u201c" + prefix(slot, 30) + "\u201d in the manifest.");

    if (m.colors.empty() || m.colors.size() > 12)
        out.push_back("A template names between 1 and 12 colours; this one names " +
                      std::to_string(m.colors.size()) + ".");
    // Looks just for a second background; a missing one is reported by validateSource().
    if (std::count_if(m.colors.begin(), m.colors.end(),
                      [](const auto& c) { return c.role == "background"; }) > 1)
        out.emplace_back("The manifest names more than one background colour.");
    for (const auto& c : m.colors) {
        // The test for reserved names applies to well-formed names alone, so a colour gets one
        // complaint about its name at most. Names starting with "--crop" are refused even if
        // reserved() does not list them.
        if (!TextMatch::whole(colourName(), c.name))
            out.push_back("The colour name \u201c" + prefix(c.name, 30) +
                          "\u201d is not a CSS variable (it must start with --).");
        else if (contains(reserved(), c.name) || c.name.starts_with("--crop"))
            out.push_back("The colour name " + c.name + " is used by Tessarine itself; pick another.");
        const std::string trimmed = TextTools::trimSpaces(c.value);
        // The value must parse as a colour and also come through safeCSS() unchanged, apart from
        // outer spaces, so that what is checked is also what can be written into the CSS.
        if (!RGB::css(c.value) || ComposerEngine::safeCSS(c.value) != trimmed)
            out.push_back("The colour " + prefix(c.name, 30) + " has the value \u201c" + prefix(c.value, 30) +
                          "\u201d; use #RRGGBB or rgb()/rgba().");
        if (!contains(roles(), c.role))
            out.push_back("The colour " + prefix(c.name, 30) + " has the role \u201c" + prefix(c.role, 20) +
                          "\u201d; use background, ink, accent, sub or other.");
    }

    for (const auto& font : m.fonts)
        if (!TemplateFonts::isAllowed(font))
            out.push_back("The font \u201c" + prefix(font, 40) +
                          "\u201d is not allowed. Use Inter Tight or a font that comes with every Mac.");

    if (m.sizes) {
        if (m.sizes->empty()) out.emplace_back("The manifest lists no sizes.");
        for (const auto& id : *m.sizes) {
            const auto size = ComposerSizes::byId(id);
            if (!size || size->single)
                out.push_back("Unknown size \u201c" + prefix(id, 30) + "\u201d in the manifest.");
        }
        // An empty list fails here as well, so it yields two sentences.
        if (!contains(*m.sizes, ComposerSize::requiredId))
            out.emplace_back(
                "The template must support the 6.3\" iPhone (iphone-63); Apple requires that size.");
    }

    for (const auto& [slot, area] : m.safe) {
        if (!contains(textSlots(), slot))
            out.push_back("A safe area names \u201c" + prefix(slot, 30) +
                          "\u201d, which is not a text slot.");
        if (!validSafeArea(area))
            out.push_back("The safe area for " + prefix(slot, 30) +
                          " must be four fractions [x1, y1, x2, y2] between 0 and 1.");
    }
    if (m.maxLines)
        for (const auto& [slot, lines] : *m.maxLines)
            if (lines < 1 || lines > 6)
                out.push_back("maxLines for " + prefix(slot, 30) + " must be 1 to 6.");

    if (characters(m.author) > 60) out.emplace_back("The author field is too long.");
    return out;
}

std::vector<std::string> markupProblems(std::string_view html, const TemplateManifest& manifest) {
    std::vector<std::string> out;
    const icu::UnicodeString text = unicode(html);

    const auto tags = TextMatch::captures(tag(), text);
    // Doubled because an element with an opening and a closing tag was captured twice. Elements
    // without a closing tag count once, so the limit is approximate.
    if (tags.size() > 2 * maxTags)
        out.push_back("The template has more than " + std::to_string(maxTags) + " elements.");
    // The set gives one sentence for each refused name, in alphabetical order, however often the
    // name occurs.
    std::set<std::string> refused;
    for (const auto& name : tags) {
        std::string lower = TextTools::unicodeLower(name);
        if (!contains(allowedTags(), lower)) refused.insert(std::move(lower));
    }
    for (const auto& name : refused)
        out.push_back("The template uses <" + prefix(name, 20) +
                      ">, which templates may not use. HTML and CSS shapes only.");

    if (html.find("<!--") != std::string_view::npos)
        out.emplace_back("The template contains an HTML comment; leave comments out.");

    for (const auto& img : imageTags(html))
        if (!TextMatch::found(imageSource(), unicode(img)))
            out.emplace_back("An <img> in the template shows something other than the screen or icon slot.");

    std::vector<std::string> used;
    for (auto& name : TextMatch::captures(placeholder(), text))
        if (!contains(used, name)) used.push_back(std::move(name));
    const auto& listed = manifest.slots;
    const auto& known = ComposerTemplates::knownSlots();

    for (const auto& slot : listed) {
        // manifestProblems() already reports a name that is not known, so it is not reported a
        // second time as not shown.
        if (!contains(known, slot)) continue;
        // {{device}} may take the place of {{screen}}, so a manifest that lists the screen slot is
        // satisfied by either.
        const bool shown = contains(used, slot) || (slot == "screen" && contains(used, "device"));
        if (!shown)
            out.push_back("The manifest lists the " + slot + " slot, but the template never shows {{" + slot +
                          "}}" + (slot == "screen" ? " or {{device}}" : "") + ".");
    }
    for (const auto& slot : known) {
        if (!contains(used, slot) || contains(listed, slot)) continue;
        // The same rule from the other side: a listed screen slot covers the use of {{device}}.
        if (slot == "device" && contains(listed, "screen")) continue;
        out.push_back("The template shows {{" + slot + "}}, but the manifest does not list that slot.");
    }
    for (const auto& slot : textSlots())
        if (contains(used, slot) && !TextMatch::found(dataSlot(slot), text))
            out.push_back("{{" + slot + "}} must sit directly inside an element marked data-slot=\"" + slot +
                          "\", so Tessarine can measure it.");
    return out;
}

std::vector<std::string> cssParts(std::string_view html) {
    std::vector<std::string> parts;
    const icu::UnicodeString text = unicode(html);
    for (auto& content : styleElements(html)) parts.push_back(std::move(content));
    // took[1] tells whether the double-quoted form matched. Testing the text for emptiness would
    // not do, since style="" is a match with empty content.
    for (const auto& m : TextMatch::findAll(styleAttribute(), text))
        parts.push_back(m.took[1] ? m.groups[1] : m.groups[2]);
    // A style element that is never closed is still checked: everything
    // after its start.
    if (const auto open = findAscii(html, "<style");
        open != std::string_view::npos && findAscii(html, "</style") == std::string_view::npos)
        parts.emplace_back(html.substr(open + 6));
    return parts;
}

std::vector<std::string> fontProblems(std::string_view css) {
    std::vector<std::string> out;
    // Built on the first call and kept, as the sentence below may be needed for many entries.
    static const std::string choiceNames = [] {
        std::vector<std::string> names;
        for (std::size_t i = 1; i < TemplateFonts::choices().size(); ++i)
            names.push_back(TemplateFonts::choices()[i].name);
        return TextTools::joined(names, ", ");
    }();
    for (const auto& m : TextMatch::findAll(fontDeclaration(), unicode(css))) {
        const std::string property = TextTools::unicodeLower(m.groups[0]);
        // "!important" is removed first, because it would otherwise stay attached to the last
        // family name and keep it from being recognised.
        const auto families = familyList(property, removeAll(m.groups[1], "!important"));
        if (!families) continue;
        for (const auto& piece : split(*families, ',')) {
            const std::string entry = TextTools::trimAsciiWhitespace(piece);
            // An empty entry is what familyList() leaves when the shorthand ends in a variable, so
            // it is no error.
            if (entry.empty() || TemplateFonts::isAllowed(entry)) continue;
            out.push_back(
                "The font " + prefix(entry, 40) +
                " is not allowed. Use var(--cap), Inter Tight, or a font that comes with every Mac (" +
                choiceNames + ").");
        }
    }
    return out;
}

std::vector<std::string> cssProblems(std::string_view html) {
    std::vector<std::string> out;
    for (const auto& part : cssParts(html)) {
        // An escape can spell a word in a form that the plain text searches below do not match, so
        // any backslash is refused.
        if (part.find('\\') != std::string::npos)
            out.emplace_back("The CSS uses a backslash escape. Write plain CSS without backslashes.");
        const std::string lower = TextTools::unicodeLower(part);
        for (const auto fragment : forbiddenCSS)
            if (lower.find(fragment) != std::string::npos)
                out.push_back("The CSS uses " + removeAll(std::string(fragment), "(") +
                              ", which templates may not use.");
        for (const auto& m : TextMatch::findAll(number(), unicode(part))) {
            const auto value = decimal(m.groups[0]);
            // The expression accepts digits of other scripts, which decimal() does not convert;
            // such a match is passed over.
            if (!value) continue;
            const auto limit = limitOf(TextTools::unicodeLower(m.groups[1]));
            // The sign does not matter: -9000px is refused like 9000px, while exactly 8000px is
            // accepted.
            if (limit && std::abs(*value) > *limit) {
                out.push_back("The CSS has a size far too large (" + m.text +
                              "). Use sizes relative to var(--W) and var(--H).");
                // One oversized number is enough for this piece of CSS. The break leaves just the
                // loop over numbers, so the fonts are still checked.
                break;
            }
        }
        for (auto& p : fontProblems(part)) out.push_back(std::move(p));
    }
    return out;
}

std::vector<std::string> validate(const TemplateManifest& manifest, std::string_view html,
                                  const std::optional<TemplateTweak>& tweak) {
    std::vector<std::string> all =
        ComposerTemplates::validateSource(ComposerTemplate{manifest, std::string(html), false});
    for (auto& p : manifestProblems(manifest)) all.push_back(std::move(p));
    for (auto& p : markupProblems(html, manifest)) all.push_back(std::move(p));
    for (auto& p : cssProblems(html)) all.push_back(std::move(p));
    // TemplateTweak::clamped() would drop an unknown font without a word; here the user is told
    // about it.
    if (tweak && tweak->font && !TemplateFonts::choice(*tweak->font))
        all.push_back("The font \u201c" + prefix(*tweak->font, 40) +
                      "\u201d is not one Tessarine can use. Pick one from the list.");
    // Checks can give the same sentence more than once, for instance for two wrong images. The
    // first one keeps its place, so the order of the checks is also the order of the messages.
    std::vector<std::string> unique;
    for (auto& p : all) addOnce(unique, std::move(p));
    return unique;
}

std::optional<ComposerIssue> slowDraw(double seconds, const ComposerSize& size) {
    // A time exactly at the limit still passes.
    if (!(seconds > drawLimit)) return std::nullopt;
    // The sentence spells out the limit as 2 s, so it must be changed along with drawLimit. The
    // time is rounded to one decimal: 3.26 reads as 3.3 s.
    return ComposerIssue(
        ComposerIssue::Level::fail, "slow",
        fmt::format("The template took {:.1f} s to draw on {}; keep it under 2 s (fewer shapes and "
                    "shadows).",
                    seconds, size.name));
}

}  // namespace stillbrook::TemplateValidator
