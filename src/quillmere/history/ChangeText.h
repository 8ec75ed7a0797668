#pragma once
// Display names and verdict colours of the change log's raw values: the
// listing field, the tactic, the verdict and the locale. Pure; never fails.
#include <optional>
#include <string>

#include "quillmere/theme/Vedor.h"

namespace quillmere::ChangeText {

std::string field(const std::string& field);
std::string tactic(const std::string& tactic);
std::string verdict(const std::optional<std::string>& verdict);
// The verdict's palette colour, its opacity folded into the colour.
DynColor color(const std::optional<std::string>& verdict);
// English names: "en-US" is "English (US)", an absent or empty code "All languages".
std::string locale(const std::optional<std::string>& code);

}  // namespace quillmere::ChangeText
