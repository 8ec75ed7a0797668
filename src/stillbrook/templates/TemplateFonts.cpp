/*
 * Decides which font families may be named and builds the caption font stack from fixed tables.
 * The tables are built on first use and stay unchanged, so the references handed out remain valid.
 * `isAllowed` accepts generic and fallback families as well as the choices, while `choice` and
 * `stack` know the choices alone.
 */
#include "stillbrook/templates/TemplateFonts.h"

#include <set>

#include "stillbrook/model/TextTools.h"
#include "stillbrook/templates/private/TextMatch.h"

namespace stillbrook::TemplateFonts {

namespace {

// Escapes nothing, so it suits names without a quotation mark, as the ones passed in this file
// are.
std::string quoted(std::string_view name) {
    return "\"" + std::string(name) + "\"";
}

// Entries here and in `fallbacks` must be in lower case, because `isAllowed` lowers the family
// before it looks it up; "BlinkMacSystemFont" as an entry would not match.
const std::set<std::string, std::less<>>& generic() {
    static const std::set<std::string, std::less<>> names{
        "sans-serif",    "serif",    "monospace",  "system-ui",    "-apple-system", "blinkmacsystemfont",
        "ui-sans-serif", "ui-serif", "ui-rounded", "ui-monospace", "inherit",       "initial",
        "unset",         "revert"};
    return names;
}

const std::set<std::string, std::less<>>& fallbacks() {
    static const std::set<std::string, std::less<>> names{"hiragino sans",  "hiragino kaku gothic pron",
                                                          "pingfang sc",    "pingfang tc",
                                                          "pingfang hk",    "apple sd gothic neo",
                                                          "geeza pro",      "sf pro",
                                                          "sf pro display", "sf pro text"};
    return names;
}

}  // namespace

// Tweaks store the name, so a renamed entry is no longer found by `choice`, and `stack` then gives
// Inter Tight for those tweaks.
const std::vector<Choice>& choices() {
    static const std::vector<Choice> list{
        {"Inter Tight", quoted("Inter Tight"), true},
        {"Avenir Next", quoted("Avenir Next"), false},
        {"Futura", "Futura", false},
        {"Helvetica Neue", quoted("Helvetica Neue"), false},
        {"Gill Sans", quoted("Gill Sans"), false},
        {"Georgia", "Georgia", false},
        {"Didot", "Didot", false},
        {"Rockwell", "Rockwell", false},
    };
    return list;
}

const std::string& fallbackStack() {
    static const std::string stack =
        "-apple-system,\"Hiragino Sans\",\"PingFang SC\",\"PingFang TC\",\"Apple SD Gothic Neo\",\"Geeza "
        "Pro\","
        "sans-serif";
    return stack;
}

std::optional<Choice> choice(std::string_view name) {
    const std::string wanted = TextTools::unicodeLower(name);
    for (const auto& c : choices())
        if (TextTools::unicodeLower(c.name) == wanted) return c;
    return std::nullopt;
}

// Judges one family at a time: "Futura, Georgia" passed as a whole matches nothing, so a list must
// be split first.
bool isAllowed(std::string_view family) {
    const std::string trimmed = TextTools::trimChars(family, " \"'\n\t");
    if (trimmed.empty()) return true;
    const std::string f = TextTools::unicodeLower(trimmed);
    if (f.starts_with("var(") || generic().count(f) || fallbacks().count(f)) return true;
    for (const auto& c : choices())
        if (TextTools::unicodeLower(c.name) == f) return true;
    return false;
}

std::string stack(std::string_view name) {
    const auto c = choice(name);
    // "futura" gives Futura followed by the fallback stack; "Arial" is no choice and gives "Inter
    // Tight" in front of it.
    return (c ? c->css : quoted("Inter Tight")) + "," + fallbackStack();
}

}  // namespace stillbrook::TemplateFonts
