/*
 * Changes a ShotSet in place, or reads from it, for the composer. Shots are looked up by id on
 * each call, and an absent or unknown id leads either to no change or, for templates and
 * backgrounds, to the set-wide edit. Order is carried by the shots vector itself: move and
 * removeShot leave the position fields as they were. New shots come from addShot, which
 * placeScreens also uses, so the limit on shots is kept in one place. The last functions work out
 * the strip's tile width and short texts for display.
 */
#include "stillbrook/composer/ShotSetEdits.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>
#include <set>

#include "stillbrook/markets/Markets.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/templates/ComposerEngine.h"

namespace stillbrook::ShotSetEdits {

namespace {

// The pointer goes into set.shots, so it holds only until a shot is added, removed or moved.
Shot* find(ShotSet& set, std::optional<std::int64_t> id) {
    if (!id) return nullptr;
    for (auto& shot : set.shots)
        if (shot.id == *id) return &shot;
    return nullptr;
}

Shot emptyShot(const ShotSet& set) {
    Shot shot;
    // The id depends on the shots already in the set, so the new shot must be appended before
    // another is made, or both would get the same id.
    shot.id = set.newShotId();
    shot.position = static_cast<std::int64_t>(set.shots.size());
    return shot;
}

}  // namespace

ShotText text(const ShotSet& set, std::optional<std::int64_t> shotId, const std::string& locale) {
    if (!shotId) return {};
    for (const auto& shot : set.shots) {
        if (shot.id != *shotId) continue;
        auto it = shot.texts.find(locale);
        return it == shot.texts.end() ? ShotText{} : it->second;
    }
    return {};
}

void setText(ShotSet& set, std::optional<std::int64_t> shotId, const std::string& locale,
             const std::function<void(ShotText&)>& edit) {
    Shot* shot = find(set, shotId);
    if (!shot) return;
    // The edit works on a copy that is stored afterwards. If it throws, the set is unchanged and
    // no empty entry is left behind.
    ShotText record = text(set, shotId, locale);
    edit(record);
    shot->texts[locale] = std::move(record);
}

void setTemplate(ShotSet& set, std::optional<std::int64_t> selected, const std::string& templateId,
                 bool forShot) {
    // A null pointer, from forShot being false or from a selection that is not in the set, falls
    // through to the set-wide change below.
    if (Shot* shot = forShot ? find(set, selected) : nullptr) {
        // A shot without its own template follows the set's through ShotSet::templateId.
        shot->template_ = templateId == set.template_ ? std::nullopt : std::optional<std::string>(templateId);
        return;
    }
    set.template_ = templateId;
    for (auto& shot : set.shots) shot.template_.reset();
}

void setBackground(ShotSet& set, std::optional<std::int64_t> selected, const std::string& colour,
                   bool forShot) {
    // Takes the same fall-through as setTemplate, but a shot keeps its own colour here even when
    // it equals the set's.
    if (Shot* shot = forShot ? find(set, selected) : nullptr) {
        shot->options.colors["--bg"] = colour;
        return;
    }
    set.options.colors["--bg"] = colour;
    for (auto& shot : set.shots) shot.options.colors.erase("--bg");
}

bool addShot(ShotSet& set) {
    if (set.shots.size() >= static_cast<std::size_t>(ShotSet::maxShots)) return false;
    set.shots.push_back(emptyShot(set));
    return true;
}

void removeShot(ShotSet& set, std::int64_t shotId) {
    std::erase_if(set.shots, [&](const Shot& s) { return s.id == shotId; });
}

void move(ShotSet& set, std::int64_t shotId, std::optional<std::int64_t> before) {
    auto it = std::find_if(set.shots.begin(), set.shots.end(), [&](const Shot& s) { return s.id == shotId; });
    if (it == set.shots.end()) return;
    Shot moved = std::move(*it);
    // Erasing before looking up `before` gives an iterator that is valid for the insert. With ids
    // 1, 2, 3, moving 1 before 3 gives 2, 1, 3. A shot moved before itself is no longer found, so
    // it lands at the end.
    set.shots.erase(it);
    auto at = set.shots.end();
    if (before)
        at = std::find_if(set.shots.begin(), set.shots.end(), [&](const Shot& s) { return s.id == *before; });
    set.shots.insert(at, std::move(moved));
}

bool addLanguage(ShotSet& set, const std::string& code) {
    if (std::find(set.locales.begin(), set.locales.end(), code) != set.locales.end()) return false;
    set.locales.push_back(code);
    return true;
}

bool removeLanguage(ShotSet& set, const std::string& code, std::string& current,
                    const std::string& fallback) {
    if (set.locales.size() < 2) return false;
    // The list as it was before the removal. With en, de, fr and de on show, removing de switches
    // to en.
    const auto former = set.locales;
    std::erase(set.locales, code);
    for (auto& shot : set.shots) shot.texts.erase(code);
    if (current == code) {
        current = fallback;
        for (const auto& other : former)
            if (other != code) {
                current = other;
                break;
            }
    }
    return true;
}

std::vector<std::string> languageChoices(const std::vector<std::string>& markets,
                                         const std::vector<std::string>& listingLocales, const ShotSet* set) {
    // Candidates are gathered in order of preference, duplicates included, and filtered in one
    // pass below. Markets that Markets::find does not know add nothing.
    std::vector<std::string> candidates;
    for (const auto& market : markets)
        if (const Storefront* front = Markets::find(market)) candidates.push_back(front->primaryLocale());
    candidates.insert(candidates.end(), listingLocales.begin(), listingLocales.end());
    const auto& all = Locales::all();
    candidates.insert(candidates.end(), all.begin(), all.end());
    std::set<std::string> seen;
    if (set) seen.insert(set->locales.begin(), set->locales.end());
    std::vector<std::string> out;
    std::set<std::string> taken;
    for (auto& code : candidates) {
        // The first occurrence of a code decides its place. The insert copies the code, so it can
        // be moved into the result afterwards.
        if (!taken.insert(code).second) continue;
        if (!seen.contains(code)) out.push_back(std::move(code));
    }
    return out;
}

bool hasAnyScreen(const ShotSet& set) {
    for (const auto& shot : set.shots)
        for (const auto& [locale, t] : shot.texts)
            if (t.screen || t.screenIpad) return true;
    return false;
}

std::vector<std::filesystem::path> sortedByName(std::vector<std::filesystem::path> files) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !collator) {
        // Without a collator the names are compared by plain character value, so "shot10" comes
        // before "shot2"; the numeric collation below puts "shot2" first.
        std::stable_sort(files.begin(), files.end(),
                         [](const auto& a, const auto& b) { return a.filename() < b.filename(); });
        return files;
    }
    // Case-insensitive (secondary strength keeps accents apart), digit runs
    // by value.
    collator->setStrength(icu::Collator::SECONDARY);
    collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
    auto key = [](const std::filesystem::path& p) {
        return icu::UnicodeString::fromUTF8(p.filename().string());
    };
    std::stable_sort(files.begin(), files.end(), [&](const auto& a, const auto& b) {
        // ICU functions do nothing when handed a code that already holds a failure, so each
        // comparison starts with a fresh one.
        UErrorCode s = U_ZERO_ERROR;
        return collator->compare(key(a), key(b), s) == UCOL_LESS;
    });
    return files;
}

Placement placeScreens(ShotSet& set, const std::string& locale, const std::vector<std::string>& names,
                       std::optional<std::int64_t> startAt,
                       const std::function<bool(const std::string&)>& isTablet) {
    Placement result;
    if (names.empty()) return result;
    // An index equal to the number of shots means that no start has been found yet.
    std::size_t index = set.shots.size();
    if (startAt)
        for (std::size_t i = 0; i < set.shots.size(); ++i)
            if (set.shots[i].id == *startAt) {
                index = i;
                break;
            }
    if (index == set.shots.size()) {
        // Looks for the first shot whose phone screen is free in this language; a shot with no
        // entry for it counts as free. If none is free, 0 stays and the existing screens are
        // replaced from the first shot on.
        index = 0;
        for (std::size_t i = 0; i < set.shots.size(); ++i) {
            auto it = set.shots[i].texts.find(locale);
            if (it == set.shots[i].texts.end() || !it->second.screen) {
                index = i;
                break;
            }
        }
    }
    // With nine shots, a start at the ninth and three names, the first name fills the ninth shot,
    // the second an appended tenth, and the third finds the set full: placed is 2 and appended is
    // 1.
    for (const auto& name : names) {
        if (index >= set.shots.size()) {
            if (!addShot(set)) break;
            ++result.appended;
        }
        // The reference is taken after addShot, because appending can move the shots in memory.
        ShotText& record = set.shots[index].texts[locale];
        (isTablet && isTablet(name) ? record.screenIpad : record.screen) = name;
        ++result.placed;
        ++index;
    }
    return result;
}

double tileWidth(double width, int shots) {
    // Below the limit one more slot is counted than there are shots. Three shots at width 800 make
    // 4 slots: (800 - 48 - 48) / 6 is about 117. Ten shots at width 1000 make 10 slots: (1000 - 48
    // - 144) / 10 is 80.8, raised to 84.
    const int slots = shots < ShotSet::maxShots ? shots + 1 : shots;
    const double raw = (width - 48 - 16.0 * (slots - 1)) / std::max(slots, 6);
    return std::clamp(raw, 84.0, 148.0);
}

std::string shortLabel(const ComposerIssue& issue) {
    static const std::vector<std::pair<std::string_view, std::string_view>> table{
        {"lines", "Caption too long"},
        {"clip", "Caption too long"},
        {"safe", "Caption too long"},
        {"overlap", "Caption too long"},
        {"fit", "Caption too long"},
        {"contrast", "Hard to read"},
        {"screen", "No screen yet"},
        {"screen-fallback", "Borrowed screen"},
        {"screen-tablet", "iPhone screen on iPad"},
        {"caption", "No caption"},
        {"play-words", "Word Play forbids"},
    };
    // A code without an entry falls back to the issue's own message, so a new kind of finding
    // still shows text.
    for (const auto& [code, label] : table)
        if (issue.code == code) return std::string(label);
    return issue.message;
}

std::string flagOrGlobe(std::string_view locale) {
    std::string flag = Markets::localeFlag(locale);
    return flag.empty() ? "\xF0\x9F\x8C\x90" : flag;  // U+1F310 globe with meridians
}

std::string captionCount(const std::string& caption, const std::string& locale) {
    const std::string plain = ComposerEngine::plainText(caption);
    if (ComposerEngine::isCJK(locale)) return counted(TextTools::graphemeCount(plain), "character");
    std::int64_t words = 0;
    std::size_t at = 0;
    while (at < plain.size()) {
        std::size_t space = plain.find(' ', at);
        if (space == std::string::npos) space = plain.size();
        // An empty stretch between two spaces is not counted, so leading, trailing and doubled
        // spaces add no words.
        if (space > at) ++words;
        at = space + 1;
    }
    return counted(words, "word");
}

}  // namespace stillbrook::ShotSetEdits
