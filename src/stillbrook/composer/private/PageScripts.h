#pragma once
// The scripts the renderer runs inside a loaded page, in its isolated world.
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace stillbrook::PageScripts {

// The measuring and auto-fit script called with its named arguments
// (maxLines, safe, floor, usesScreen); it evaluates to the JSON text of
// the page's measurement.
std::string measure(const nlohmann::json& arguments);
// Makes the text of every slot transparent (until the page is loaded anew).
extern const char* const hideText;
// Waits for the page's fonts (errors ignored).
extern const char* const fontsReady;
// A last page rule without margins, so a printed sheet is the page as laid out.
extern const char* const noPrintMargins;

}  // namespace stillbrook::PageScripts
