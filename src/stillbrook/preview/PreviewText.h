#pragma once
// Short texts of the preview's result rows.
#include <cstdint>
#include <string>
#include <string_view>

namespace stillbrook::PreviewText {

// A rating count as the store's result rows write it: 999, 1.5K, 2K, 12K,
// 2.4M, 3M. Thousands below ten keep one rounded decimal (9,999 reads "10K",
// never "10.0K"); from ten thousand the remainder is dropped.
std::string compactCount(std::int64_t count);

// What an app icon without a picture shows: the first user-perceived
// character of the name (an emoji with its modifiers, a letter with its
// accents); empty for an empty name.
std::string firstGrapheme(std::string_view name);

// The index, 0 to 4, of the icon colour of a name: every run and every view
// gives one name the same colour.
int paletteIndex(std::string_view name);

}  // namespace stillbrook::PreviewText
