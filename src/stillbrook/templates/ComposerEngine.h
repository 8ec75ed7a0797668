#pragma once
// The page builder: one complete HTML document per template, fill, size and
// locale. It is where user text enters HTML, so every text is escaped here
// and colour values are cut down to two safe forms. Pages reach files only as
// tess-asset://res/<path> (resource folder) and tess-asset://img/<token>
// (images of the fill). Equal inputs give byte-equal pages: thumbnails are
// cached by the page text. All functions are pure.
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "stillbrook/composerbase/ComposerSize.h"
#include "stillbrook/templates/ComposerTemplate.h"

namespace stillbrook::ComposerEngine {

// The part of a locale before its first hyphen, lower-cased, skipping empty
// parts ("pt-BR" -> "pt", "-en" -> "en"); an underscore does not separate.
std::string language(std::string_view locale);
// Written right to left: Arabic, Hebrew, Persian, Urdu.
bool isRTL(std::string_view locale);
// Japanese, Chinese or Korean.
bool isCJK(std::string_view locale);
// & < > " ' as character references; everything else unchanged.
std::string escape(std::string_view text);
// The text with every "**" removed.
std::string plainText(std::string_view text);
// A slot text as HTML: escaped, line feeds as <br>, with `accent` the words
// between pairs of "**" in <em> (an unpaired marker stays text), and for
// Japanese and Chinese a <wbr> between phrases.
std::string richText(std::string_view text, std::string_view locale, bool accent);
// The template with each placeholder "{{name}}" (spaces allowed inside the
// braces) replaced in one pass by its value, or by nothing when it has none.
// Filled-in text is never searched again.
std::string fillSlots(std::string_view html, const std::map<std::string, std::string, std::less<>>& values);
// The device frame with the screen inside, or with the empty screen area.
std::string deviceMarkup(const std::optional<ComposerImage>& screen);
// A number for CSS: four decimals at most, trailing zeros dropped, a dot
// whatever the user's locale ("402", "2.168", "0.3333").
std::string css(double number);
// A colour value trimmed when it is "#" and 3 to 8 hex digits or an rgb/rgba
// of digits, dots, commas, spaces and percent signs; "#000000" otherwise.
std::string safeCSS(std::string_view value);

// The page. Never fails.
std::string page(const ComposerTemplate& tpl, const SlotFill& fill, const ComposerSize& size,
                 std::string_view locale);

}  // namespace stillbrook::ComposerEngine
