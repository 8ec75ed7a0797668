#pragma once
// The closed list of fonts that templates and tweaks may name: the caption
// font the application ships (Inter Tight) and fonts every Mac has, plus the
// generic CSS families and the system fonts of other scripts. On Linux the
// renderer maps the Mac families to installed faces (fonts.conf in the
// composer resources), so the names stay those a template is written with.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace stillbrook::TemplateFonts {

struct Choice {
    std::string name;  // shown to the user and stored in tweaks
    std::string css;   // how the family is written in CSS
    bool bundled = false;

    const std::string& id() const { return name; }
    bool operator==(const Choice&) const = default;
};

// The eight choices, Inter Tight first.
const std::vector<Choice>& choices();
// Ends every caption font stack so that Japanese, Chinese, Korean and
// Arabic captions find glyphs.
const std::string& fallbackStack();

// The choice whose name equals `name` without regard to case (nothing is
// trimmed); none when there is none.
std::optional<Choice> choice(std::string_view name);
// Whether a CSS font family (quotes, spaces, tabs and line feeds around it
// are ignored) may be used: empty, a var(...), a generic family, a system
// fallback or one of the choices, without regard to case.
bool isAllowed(std::string_view family);
// The caption font stack: the choice's CSS (Inter Tight when the name is no
// choice), a comma and the fallback stack.
std::string stack(std::string_view name);

}  // namespace stillbrook::TemplateFonts
