/*
 * Collects the reasons to turn a template down by searching its HTML as text, without parsing it.
 * validateSource() prepares one copy in the original case and one in lower case, runs plain
 * searches and expressions over them, and adds a sentence for each finding. Small helpers decide
 * whether an address may be loaded and how a refusal reads. The checks do not stop at the first
 * problem, and an empty result means that none was found.
 */
#include <algorithm>
#include <array>
#include <memory>
#include <mutex>

#include "stillbrook/model/TextTools.h"
#include "stillbrook/templates/ComposerTemplate.h"
#include "stillbrook/templates/private/TextMatch.h"

namespace stillbrook::ComposerTemplates {

namespace {

// Compared with the HTML in lower case.
constexpr std::array<std::string_view, 11> outsideTexts{
    "http://", "https://", "file:", "ftp:",  "@import",         "<iframe",
    "<object", "<embed",   "<link", "<base", "<meta http-equiv"};

using TextMatch::captures;
using TextMatch::compile;
using TextMatch::unicode;
using TextMatch::utf8;

// Has lower-case letters and no case flag, so it must be run on the lower-cased text.
const icu::RegexPattern& handlerPattern() {
    // "on…=" after white space, a slash or a quote: <svg/onload=…> and
    // <a x=""onclick=…> are handlers to a browser as much as " onclick=".
    static const icu::RegexPattern& p = compile("[\\s/\"']on[a-z]+\\s*=", 0);
    return p;
}
// Captures the address up to a quote or the closing bracket; "url()" captures an empty string. An
// unquoted address keeps spaces before the bracket, which is why the caller trims it.
const icu::RegexPattern& stylePattern() {
    static const icu::RegexPattern& p = compile("url\\(\\s*['\"]?([^'\")]*)", UREGEX_CASE_INSENSITIVE);
    return p;
}
// The white space in front keeps out names that merely end alike, such as data-src. The capture
// ends at the first space, so "{{ screen }}" yields just "{{", which is enough for passes().
const icu::RegexPattern& attributePattern() {
    static const icu::RegexPattern& p = compile(
        "\\s(?:src|href|srcset|poster|xlink:href)\\s*=\\s*['\"]?([^'\"\\s>]*)", UREGEX_CASE_INSENSITIVE);
    return p;
}
const icu::RegexPattern& placeholderPattern() {
    static const icu::RegexPattern& p = compile("\\{\\{\\s*([A-Za-z]+)\\s*\\}\\}", 0);
    return p;
}

// Judges an address by its beginning: a slot, a bundled resource or a reference within the page.
// An empty address matches none of these and is refused.
bool passes(std::string_view address) {
    return address.starts_with("{{") || address.starts_with("tess-asset://res/") || address.starts_with("#");
}

std::string loads(std::string_view address) {
    const std::string shown = TextMatch::prefix(address, 60);
    return "The template loads \u201c" + shown + "\u201d. Only slots and bundled files may be used.";
}

}  // namespace

const std::vector<std::string>& knownSlots() {
    static const std::vector<std::string> slots{"caption", "subcaption",  "screen", "icon",  "appName",
                                                "figure",  "figureLabel", "tag",    "device"};
    return slots;
}

// Counts 1000 bytes to a KB and rounds down: 1999 bytes read as "1 KB".
std::string kilobytes(std::size_t bytes) {
    return std::to_string(bytes / 1000) + " KB";
}

std::vector<std::string> validateSource(const ComposerTemplate& tpl) {
    std::vector<std::string> problems;
    const std::string& html = tpl.html;
    if (html.size() > maxBytes)
        problems.push_back("The template is " + kilobytes(html.size()) + "; the limit is " +
                           kilobytes(maxBytes) + ".");
    const icu::UnicodeString text = unicode(html);
    const std::string lower = TextTools::unicodeLower(html);
    const icu::UnicodeString lowerText = unicode(lower);
    if (lower.find("<script") != std::string::npos)
        problems.emplace_back("The template contains a script. Templates are HTML and CSS only.");
    if (TextMatch::found(handlerPattern(), lowerText))
        problems.emplace_back(
            "The template has an event handler (on\u2026=). Templates are HTML and CSS only.");
    for (const auto outside : outsideTexts)
        if (lower.find(outside) != std::string::npos)
            problems.push_back("The template points outside itself (" + std::string(outside) +
                               "). Only slots and bundled files may be used.");
    // Uses the text in its original case so that the message quotes the address as written; the
    // expression itself ignores case.
    for (const auto& captured : captures(stylePattern(), text)) {
        const std::string address = TextTools::trimSpaces(captured);
        if (passes(address)) continue;
        problems.push_back(
            address.empty()
                ? std::string(
                      "The template loads an empty address. Only slots and bundled files may be used.")
                : loads(address));
    }
    for (const auto& value : captures(attributePattern(), text))
        if (!passes(value)) problems.push_back(loads(value));
    const auto& slots = knownSlots();
    for (const auto& name : captures(placeholderPattern(), text))
        if (std::find(slots.begin(), slots.end(), name) == slots.end())
            problems.push_back("Unknown slot {{" + name + "}}.");
    if (!tpl.manifest.color("background")) problems.emplace_back("The manifest names no background colour.");
    // Drops repeated sentences but keeps the order of first appearance, so an address loaded three
    // times is reported once.
    std::vector<std::string> unique;
    for (auto& p : problems)
        if (std::find(unique.begin(), unique.end(), p) == unique.end()) unique.push_back(std::move(p));
    return unique;
}

}  // namespace stillbrook::ComposerTemplates
