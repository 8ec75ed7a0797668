#pragma once
// The composer's colour policy: minimum contrast, dark ink, background
// swatches, re-lightening, and template colours resolved with the user's
// overrides (text colours repaired when the chosen background needs it).
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "stillbrook/composerbase/RGB.h"

namespace stillbrook {

struct TemplateManifest;

namespace ComposerColors {

inline constexpr double minContrast = 4.5;
const RGB& darkInk();

std::vector<std::string> swatches(const std::optional<RGB>& iconColor);
RGB shade(const RGB& color, double lightness);
std::map<std::string, std::string> resolve(const TemplateManifest& manifest,
                                           const std::map<std::string, std::string>& overrides);

}  // namespace ComposerColors

}  // namespace stillbrook
