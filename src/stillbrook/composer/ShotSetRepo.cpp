/*
 * Converts between ShotSet values and the rows that ShotSetRows reads and writes. Loading goes
 * through setOf and textOf, saving through rowOf and extraOf, and each pair must agree on which
 * fields have a column and which travel as JSON. A save writes the rows and then loads the set
 * again, so the caller continues with what the database holds.
 */
#include "stillbrook/composer/ShotSetRepo.h"

#include <algorithm>

#include "stillbrook/composer/ComposerError.h"
#include "stillbrook/composerbase/ComposerSize.h"
#include "stillbrook/db/ShotSetRows.h"
#include "stillbrook/model/Clock.h"
#include "stillbrook/model/JSON.h"

namespace stillbrook {

namespace {

// The set's row was deleted meanwhile: nothing of the save may land.
constexpr const char* goneSentence = "That screenshot set no longer exists; nothing was saved.";

ShotText textOf(const ShotTextRow& row) {
    // The JSON is decoded first and the columns then overwrite their four fields. If it does not
    // decode, only figure, figureLabel, tag and label are lost.
    ShotText t = JSON::decode<ShotText>(row.extra).value_or(ShotText{});
    t.caption = row.caption.value_or("");
    t.subcaption = row.subcaption.value_or("");
    t.screen = row.screen;
    t.screenIpad = row.screenIpad;
    return t;
}

// Takes the text by value, so blanking the fields that have their own columns leaves the caller's
// record alone. Without this the same caption would be stored twice.
std::string extraOf(ShotText t) {
    t.caption.clear();
    t.subcaption.clear();
    t.screen.reset();
    t.screenIpad.reset();
    return JSON::encode(t);
}

ShotSet setOf(const ShotSetRow& row) {
    ShotSet set;
    set.id = row.id;
    set.appId = row.appId;
    set.name = row.name.value_or("Main");
    set.template_ = row.template_.value_or("bold");
    set.options = JSON::decode<ShotOptions>(row.options).value_or(ShotOptions{});
    set.locales = JSON::decode<std::vector<std::string>>(row.locales).value_or(std::vector<std::string>{});
    // The default sizes stand in only when the stored value does not decode; a stored empty list
    // stays empty.
    if (auto sizes = JSON::decode<std::vector<std::string>>(row.sizes))
        set.sizes = std::move(*sizes);
    else
        set.sizes = ComposerSizes::defaults(true);
    set.updated = row.updated.value_or("");
    for (const auto& s : row.shots) {
        Shot shot;
        shot.id = s.id;
        shot.position = s.position;
        shot.template_ = s.template_;
        shot.options = JSON::decode<ShotOptions>(s.options).value_or(ShotOptions{});
        for (const auto& t : s.texts) shot.texts[t.locale] = textOf(t);
        set.shots.push_back(std::move(shot));
    }
    return set;
}

ShotSetRow rowOf(const ShotSet& set, const std::string& stamp) {
    ShotSetRow row;
    row.id = set.id;
    row.appId = set.appId;
    row.name = set.name;
    row.template_ = set.template_;
    row.options = JSON::encode(set.options);
    row.locales = JSON::encode(set.locales);
    row.sizes = JSON::encode(set.sizes);
    row.updated = stamp;
    for (std::size_t i = 0; i < set.shots.size(); ++i) {
        const Shot& shot = set.shots[i];
        ShotRow s;
        s.id = shot.id;
        // The place in the vector is what gets stored, not shot.position, which may be stale after
        // a move or a removal.
        s.position = static_cast<std::int64_t>(i);
        s.template_ = shot.template_;
        s.options = JSON::encode(shot.options);
        for (const auto& [locale, text] : shot.texts)
            s.texts.push_back(
                {locale, text.caption, text.subcaption, text.screen, text.screenIpad, extraOf(text)});
        row.shots.push_back(std::move(s));
    }
    return row;
}

}  // namespace

std::vector<ShotSet> ShotSetRepo::shotSets(std::int64_t app) {
    std::vector<ShotSet> sets;
    // Each id is loaded by its own lookup, and one whose row is not found is skipped.
    for (const std::int64_t id : ShotSetRows(db_).setIds(app))
        if (auto set = shotSet(id)) sets.push_back(std::move(*set));
    return sets;
}

std::optional<ShotSet> ShotSetRepo::shotSet(std::int64_t id) {
    auto row = ShotSetRows(db_).set(id);
    if (!row) return std::nullopt;
    return setOf(*row);
}

std::int64_t ShotSetRepo::createShotSet(std::int64_t app, const std::string& name,
                                        const std::string& templateId,
                                        const std::vector<std::string>& locales,
                                        const std::vector<std::string>& sizes, int shots) {
    const std::string stamp = Clock::nowISO();
    // Clamps the request to the range a set allows: -3 becomes 0 and 25 becomes 10.
    const int count = std::min(std::max(shots, 0), ShotSet::maxShots);
    return ShotSetRows(db_).create(app, name, templateId, JSON::encode(locales), JSON::encode(sizes), stamp,
                                   count);
}

ShotSet ShotSetRepo::saveShotSet(const ShotSet& set) {
    if (!ShotSetRows(db_).save(rowOf(set, Clock::nowISO()))) throw ComposerError(goneSentence);
    // Reading back replaces the temporary ids below 1 of new shots with the stored ones, and
    // brings the new time stamp. If the set cannot be found again, the caller gets its own value
    // back, temporary ids included.
    if (auto stored = shotSet(set.id)) return *stored;
    return set;
}

void ShotSetRepo::deleteShotSet(std::int64_t id) {
    ShotSetRows(db_).remove(id);
}

}  // namespace stillbrook
