#pragma once
// Which words of an app's name are its brand, whether a word is ordinary, and
// how firmly another app's brand found in a listing is to be treated.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace stillbrook {

struct ListingFields;

namespace Brands {

using WordSet = std::unordered_set<std::string>;

// Words in many app names that name nobody ("app", "pro", "tracker" ...).
const WordSet& generic();
// Brand names that are also ordinary words ("flo", "clue", "hinge" ...).
const WordSet& hard();

// The system word list.
inline constexpr std::string_view wordListPath = "/usr/share/dict/words";

// The ordinary words of a word list file: every line that begins with a
// lower-case letter, unchanged. Absent when the file cannot be read as UTF-8
// text (missing, unreadable, or not valid UTF-8).
std::optional<WordSet> readWordList(const std::filesystem::path& path);

// Reads the word list at `path` into the dictionary. When it cannot be read,
// one warning is logged and only the built-in word lists apply. The first use
// of the dictionary does this with wordListPath. Returns whether it was read.
bool loadDictionary(const std::filesystem::path& path);

// Replaces the dictionary. For tests and tools; call before concurrent use.
void useDictionary(WordSet words);

bool isCommonWord(std::string_view word);
bool isDistinctive(std::string_view text);
bool usedAsBrand(std::string_view word, const ListingFields& fields);
// "block" or "warn".
std::string level(std::string_view text, const ListingFields& fields);
std::vector<std::string> fromAppName(std::string_view name);
// Whether the fields carry the brand: a one-word brand among the indexed
// words; a longer brand written together as one word or with its words in a
// row inside the name, the subtitle or one keyword-field term, or in a row
// across all keyword-field terms taken together. Exact word comparison; a
// brand without words never matches.
bool contains(const ListingFields& fields, std::string_view brand);

}  // namespace Brands
}  // namespace stillbrook
