#include "stillbrook/templates/ComposerEngine.h"

#include "stillbrook/model/TextTools.h"

#include <map>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "stillbrook/composer/CaptionMarkup.h"
#include "stillbrook/composer/ComposerAssets.h"
#include "stillbrook/composer/PhraseBreaker.h"

namespace stillbrook::ComposerEngine {

namespace {

std::string escape(std::string_view text) {
    return TextTools::htmlEscaped(text);
}

// Escaped text with line breaks as <br> and, for Japanese and Chinese, a
// break opportunity between phrases.
std::string textHTML(std::string_view text, const PhraseBreaker* breaker) {
    std::string out;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(start, end - start);
        if (breaker) {
            const auto phrases = breaker->parse(line);
            for (std::size_t i = 0; i < phrases.size(); ++i) out += (i ? "<wbr>" : "") + escape(phrases[i]);
        } else {
            out += escape(line);
        }
        if (end == text.size()) break;
        out += "<br>";
        start = end + 1;
    }
    return out;
}

std::string captionHTML(std::string_view markup, const PhraseBreaker* breaker) {
    const auto parts = CaptionMarkup::pieces(markup);
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::string inner = textHTML(parts[i], breaker);
        out += (i % 2 == 1 && !parts[i].empty()) ? "<em>" + inner + "</em>" : inner;
    }
    return out;
}

std::string imageHTML(const std::optional<ComposerImage>& image, std::string_view slot, bool screen) {
    if (!image) return screen ? "<div class=\"te-empty\"></div>" : "";
    return fmt::format("<img class=\"te-{0}\" data-slot=\"{0}\" alt=\"\" src=\"tess-asset://img/{1}\">", slot,
                       image->token());
}

bool isPropertyName(std::string_view name) {
    if (name.size() < 3 || name.size() > 64 || name.substr(0, 2) != "--") return false;
    for (char c : name.substr(2))
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_'))
            return false;
    return true;
}

bool isPlainValue(std::string_view value) {
    return value.size() <= 200 && value.find_first_of(";{}<>\\\"'\n") == std::string_view::npos;
}

std::string rootStyle(const SlotFill& fill, const ComposerSize& size) {
    std::string css = fmt::format(":root{{--te-width:{}px;--te-height:{}px;", size.logicalWidth, size.logicalHeight);
    for (const auto& [name, value] : fill.colors)
        if (isPropertyName(name) && isPlainValue(value)) css += name + ":" + value + ";";
    if (fill.crop && fill.crop->size() == 4) {
        const auto& c = *fill.crop;
        css += fmt::format("--crop-x:{};--crop-y:{};--crop-w:{};--crop-h:{};", c[0], c[1], c[2], c[3]);
    }
    css += "}";
    if (ComposerAssets::url("fonts/InterTight.ttf"))
        css += "@font-face{font-family:\"Inter Tight\";src:url(\"tess-asset://res/fonts/InterTight.ttf\");"
               "font-weight:100 900;}";
    return css;
}

// A placeholder "{{ name }}" at `at` (letters only, spaces allowed inside
// the braces): its name and where it ends, or nothing.
std::optional<std::pair<std::string_view, std::size_t>> placeholderAt(std::string_view html, std::size_t at) {
    if (html.compare(at, 2, "{{") != 0) return std::nullopt;
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; };
    auto isLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    std::size_t i = at + 2;
    while (i < html.size() && isSpace(html[i])) ++i;
    const std::size_t start = i;
    while (i < html.size() && isLetter(html[i])) ++i;
    if (i == start) return std::nullopt;
    const std::string_view name = html.substr(start, i - start);
    while (i < html.size() && isSpace(html[i])) ++i;
    if (html.compare(i, 2, "}}") != 0) return std::nullopt;
    return std::pair{name, i + 2};
}

// Fills the template's placeholders in one pass over the template alone: a
// filled-in text is never looked at again, so text that reads like a
// placeholder stays text, and the work grows with the template and the texts,
// not with their product. Unknown names stay as written.
std::string substitute(std::string_view html, const std::map<std::string_view, std::string>& values) {
    std::string out;
    out.reserve(html.size());
    std::size_t done = 0;
    for (std::size_t at = html.find("{{"); at != std::string_view::npos; at = html.find("{{", at + 1)) {
        if (at < done) continue;
        const auto found = placeholderAt(html, at);
        if (!found) continue;
        const auto value = values.find(found->first);
        if (value == values.end()) continue;
        out.append(html.substr(done, at - done));
        out += value->second;
        done = found->second;
        at = done - 1;
    }
    out.append(html.substr(done));
    return out;
}

}  // namespace

std::string language(std::string_view locale) { return CaptionMarkup::language(locale); }

std::string page(const ComposerTemplate& tpl, const SlotFill& fill, const ComposerSize& size, std::string_view locale) {
    const auto breaker = PhraseBreaker::forLanguage(locale);
    const PhraseBreaker* phrases = breaker.get();
    const std::map<std::string_view, std::string> values{
        {"caption", captionHTML(fill.caption, phrases)},
        {"subcaption", textHTML(fill.subcaption, phrases)},
        {"figure", textHTML(fill.figure, nullptr)},
        {"figureLabel", textHTML(fill.figureLabel, phrases)},
        {"tag", textHTML(fill.tag, phrases)},
        {"appName", escape(fill.appName)},
        {"screen", imageHTML(fill.screen, "screen", true)},
        {"icon", imageHTML(fill.icon, "icon", false)},
    };
    const std::string body = substitute(tpl.html, values);
    const std::string lang = escape(language(locale));
    return fmt::format(
        "<!DOCTYPE html><html lang=\"{}\"{}><head><meta charset=\"utf-8\">"
        "<link rel=\"stylesheet\" href=\"tess-asset://res/base.css\"><style>{}</style></head>"
        "<body><div id=\"te-canvas\" class=\"canvas-{}\" style=\"width:{}px;height:{}px\">{}</div></body></html>",
        lang, phrases ? " class=\"te-phrases\"" : "", rootStyle(fill, size), size.canvasClass(), size.logicalWidth,
        size.logicalHeight, body);
}

}  // namespace stillbrook::ComposerEngine
