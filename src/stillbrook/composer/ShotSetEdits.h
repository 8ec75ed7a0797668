#pragma once
// The edits a screenshot set takes in the composer, as plain functions over
// the value: texts per language, templates, backgrounds, shots, order,
// languages and the placing of new screen files. The window's composer
// state publishes and saves what these return; nothing here touches a
// database or a file.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "stillbrook/composer/ShotSet.h"
#include "stillbrook/composerbase/ComposerIssue.h"

namespace stillbrook::ShotSetEdits {

// The text record of a shot in a language; the empty record when the shot
// or its entry is missing.
ShotText text(const ShotSet& set, std::optional<std::int64_t> shotId, const std::string& locale);
// Edits the record of the first shot with that id, creating the entry. An
// unknown id leaves the set unchanged.
void setText(ShotSet& set, std::optional<std::int64_t> shotId, const std::string& locale,
             const std::function<void(ShotText&)>& edit);
// forShot with a selected shot of the set: that shot's own template (none
// when it equals the set's); otherwise the set's, clearing every shot's.
void setTemplate(ShotSet& set, std::optional<std::int64_t> selected, const std::string& templateId,
                 bool forShot);
// forShot with a selected shot: its "--bg"; otherwise the set's, removing
// the shots' own "--bg" (their other colours stay).
void setBackground(ShotSet& set, std::optional<std::int64_t> selected, const std::string& colour,
                   bool forShot);
// Appends an empty shot unless the set holds maxShots already.
bool addShot(ShotSet& set);
void removeShot(ShotSet& set, std::int64_t shotId);
// Takes the shot out and puts it before `before` (at the end when that is
// absent, unknown or the shot itself).
void move(ShotSet& set, std::int64_t shotId, std::optional<std::int64_t> before);
// Appends the code unless the set has it.
bool addLanguage(ShotSet& set, const std::string& code);
// Removes the code and its texts unless it is the set's last language. The
// language to show afterwards: `current` unless it was removed, then the
// first other of the former list, else `fallback`.
bool removeLanguage(ShotSet& set, const std::string& code, std::string& current, const std::string& fallback);

// Locales that may be added: the markets' primary locales (market order),
// then the listings' (given sorted), then every App Store locale; first
// place kept; the set's own left out.
std::vector<std::string> languageChoices(const std::vector<std::string>& markets,
                                         const std::vector<std::string>& listingLocales, const ShotSet* set);

// Whether any shot has a phone or iPad screen in any language.
bool hasAnyScreen(const ShotSet& set);

// The files in the order a file manager lists them: by name, case-insensitive,
// digit runs compared as numbers (ICU collation with numeric ordering), stable.
std::vector<std::filesystem::path> sortedByName(std::vector<std::filesystem::path> files);

struct Placement {
    int placed = 0;
    int appended = 0;
};
// Puts stored screen names into consecutive shots of the language from the
// start shot (the given one when present, else the first without a phone
// screen, else the first), appending empty shots up to maxShots. `isTablet`
// tells a stored name whose picture is wider than 1 : 1.5; it goes to the
// iPad screen, every other name to the phone screen.
Placement placeScreens(ShotSet& set, const std::string& locale, const std::vector<std::string>& names,
                       std::optional<std::int64_t> startAt,
                       const std::function<bool(const std::string&)>& isTablet);

// Width of one strip tile: (width − 48 − 16 × (slots − 1)) / max(slots, 6),
// slots n + 1 below ten shots, clamped to 84…148.
double tileWidth(double width, int shots);

// The few words a status line shows for a finding.
std::string shortLabel(const ComposerIssue& issue);

// The flag before a language name: Markets::localeFlag, else the globe.
std::string flagOrGlobe(std::string_view locale);

// Words of a caption (markers removed) split at U+0020, or its characters
// for Japanese, Chinese and Korean: "3 words", "1 character".
std::string captionCount(const std::string& caption, const std::string& locale);

}  // namespace stillbrook::ShotSetEdits
