#pragma once
#include <string_view>

namespace stillbrook::budoux {

// The JSON text of the built-in phrase-breaking model for "ja", "zh-hans" or
// "zh-hant"; empty for any other key. Generated at build time.
std::string_view model(std::string_view key);

}  // namespace stillbrook::budoux
