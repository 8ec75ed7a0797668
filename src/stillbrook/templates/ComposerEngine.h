#pragma once
// The page builder: one complete HTML document per template, fill, size and
// language. Pages reach files only as tess-asset://res/<path> (resource
// folder) and tess-asset://img/<token> (images of the fill).
#include <string>
#include <string_view>

#include "stillbrook/composer/ComposerSize.h"
#include "stillbrook/templates/ComposerTemplate.h"

namespace stillbrook::ComposerEngine {

// The language of a locale ("zh-Hans" -> "zh", "PT-br" -> "pt").
std::string language(std::string_view locale);

// The page. The template's markup sits inside the element "te-canvas" with
// the class "canvas-<class>"; its placeholders {{caption}}, {{subcaption}},
// {{figure}}, {{figureLabel}}, {{tag}}, {{appName}}, {{screen}} and {{icon}}
// are filled (texts escaped, caption accents as <em>, phrase marks for
// Japanese and Chinese). Never fails.
std::string page(const ComposerTemplate& tpl, const SlotFill& fill, const ComposerSize& size, std::string_view locale);

}  // namespace stillbrook::ComposerEngine
