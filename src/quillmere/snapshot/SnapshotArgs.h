#pragma once
// The one option rule of the snapshot mode: an option's value is the argument
// right after its first occurrence anywhere on the command line (absent when
// missing or last); a flag counts when any argument equals it. The run sets
// the arguments once, before any hook reads them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillmere {

namespace SnapshotArgs {

void set(std::vector<std::string> arguments);
const std::vector<std::string>& all();
std::optional<std::string> value(std::string_view name);
bool flag(std::string_view name);
// A decimal whole number within 64 bits (an optional sign, digits only).
std::optional<std::int64_t> integer(const std::string& text);
// A decimal floating-point number, the whole text; none otherwise.
std::optional<double> number(const std::optional<std::string>& text);

}  // namespace SnapshotArgs

namespace SnapshotB6b {
using SnapshotArgs::value;
}

namespace SnapshotExtras {
using SnapshotArgs::value;
}

}  // namespace quillmere
