#include "stillbrook/composer/ShotSetRepo.h"

#include <algorithm>

#include "stillbrook/composer/ComposerError.h"
#include "stillbrook/composerbase/ComposerSize.h"
#include "stillbrook/db/Database.h"
#include "stillbrook/model/Clock.h"
#include "stillbrook/model/JSON.h"

namespace stillbrook {

namespace {

// The set's row was deleted meanwhile: nothing of the save may land.
constexpr const char* goneSentence = "That screenshot set no longer exists; nothing was saved.";

ShotText textOf(const Row& row) {
    ShotText t = JSON::decode<ShotText>(row.str("extra")).value_or(ShotText{});
    t.caption = row.str("caption").value_or("");
    t.subcaption = row.str("subcaption").value_or("");
    t.screen = row.str("screen");
    t.screenIpad = row.str("screen_ipad");
    return t;
}

std::string extraOf(ShotText t) {
    t.caption.clear();
    t.subcaption.clear();
    t.screen.reset();
    t.screenIpad.reset();
    return JSON::encode(t);
}

}  // namespace

std::vector<ShotSet> ShotSetRepo::shotSets(std::int64_t app) {
    std::vector<ShotSet> sets;
    for (const auto& row : db_.query("SELECT id FROM shot_sets WHERE app_id=? ORDER BY id", {app})) {
        const auto* id = row["id"].intPayload();
        if (!id) continue;
        if (auto set = shotSet(*id)) sets.push_back(std::move(*set));
    }
    return sets;
}

std::optional<ShotSet> ShotSetRepo::shotSet(std::int64_t id) {
    auto row = db_.one("SELECT * FROM shot_sets WHERE id=?", {id});
    if (!row) return std::nullopt;
    ShotSet set;
    set.id = id;
    set.appId = (*row)["app_id"].intPayload() ? *(*row)["app_id"].intPayload() : 0;
    set.name = row->str("name").value_or("Main");
    set.template_ = row->str("template").value_or("bold");
    set.options = JSON::decode<ShotOptions>(row->str("options")).value_or(ShotOptions{});
    set.locales = JSON::decode<std::vector<std::string>>(row->str("locales")).value_or(std::vector<std::string>{});
    if (auto sizes = JSON::decode<std::vector<std::string>>(row->str("sizes")))
        set.sizes = std::move(*sizes);
    else
        set.sizes = ComposerSizes::defaults(true);
    set.updated = row->str("updated").value_or("");
    for (const auto& s : db_.query("SELECT * FROM shots WHERE set_id=? ORDER BY position, id", {id})) {
        const auto* shotId = s["id"].intPayload();
        if (!shotId) continue;
        Shot shot;
        shot.id = *shotId;
        shot.position = s["position"].intPayload() ? *s["position"].intPayload() : 0;
        shot.template_ = s.str("template");
        shot.options = JSON::decode<ShotOptions>(s.str("options")).value_or(ShotOptions{});
        for (const auto& t : db_.query("SELECT * FROM shot_texts WHERE shot_id=?", {shot.id})) {
            auto locale = t.str("locale");
            if (!locale) continue;
            shot.texts[*locale] = textOf(t);
        }
        set.shots.push_back(std::move(shot));
    }
    return set;
}

std::int64_t ShotSetRepo::createShotSet(std::int64_t app, const std::string& name, const std::string& templateId,
                                        const std::vector<std::string>& locales, const std::vector<std::string>& sizes,
                                        int shots) {
    const std::string stamp = Clock::nowISO();
    return db_.transaction([&] {
        const std::int64_t id = db_.run(
            "INSERT INTO shot_sets(app_id,name,template,options,locales,sizes,created,updated) VALUES(?,?,?,?,?,?,?,?)",
            {app, name, templateId, "{}", JSON::encode(locales), JSON::encode(sizes), stamp, stamp});
        const int count = std::min(std::max(shots, 0), ShotSet::maxShots);
        for (int i = 0; i < count; ++i) db_.run("INSERT INTO shots(set_id,position,options) VALUES(?,?,'{}')", {id, i});
        return id;
    });
}

ShotSet ShotSetRepo::saveShotSet(const ShotSet& set) {
    const std::string stamp = Clock::nowISO();
    db_.transaction([&] {
        const int changed = db_.runCount(
            "UPDATE shot_sets SET name=?, template=?, options=?, locales=?, sizes=?, updated=? WHERE id=?",
            {set.name, set.template_, JSON::encode(set.options), JSON::encode(set.locales), JSON::encode(set.sizes),
             stamp, set.id});
        // Exactly the one row of this set; anything else would write shots
        // and texts under a set that is not there.
        if (changed != 1) throw ComposerError(goneSentence);
        std::vector<std::int64_t> keep;
        for (const auto& shot : set.shots)
            if (shot.id >= 1) keep.push_back(shot.id);
        for (const auto& row : db_.query("SELECT id FROM shots WHERE set_id=?", {set.id})) {
            auto stored = row.int_("id");
            if (stored && std::find(keep.begin(), keep.end(), *stored) == keep.end())
                db_.run("DELETE FROM shots WHERE id=?", {*stored});
        }
        for (std::size_t i = 0; i < set.shots.size(); ++i) {
            const Shot& shot = set.shots[i];
            std::int64_t shotId = shot.id;
            const auto position = static_cast<std::int64_t>(i);
            if (shotId < 1) {
                shotId = db_.run("INSERT INTO shots(set_id,position,template,options) VALUES(?,?,?,?)",
                                 {set.id, position, shot.template_, JSON::encode(shot.options)});
            } else {
                // A shot of another set is never moved or rewritten.
                if (db_.runCount("UPDATE shots SET position=?, template=?, options=? WHERE id=? AND set_id=?",
                                 {position, shot.template_, JSON::encode(shot.options), shotId, set.id}) != 1)
                    throw ComposerError(goneSentence);
            }
            db_.run("DELETE FROM shot_texts WHERE shot_id=?", {shotId});
            for (const auto& [locale, text] : shot.texts)
                db_.run("INSERT INTO shot_texts(shot_id,locale,caption,subcaption,screen,screen_ipad,extra) "
                        "VALUES(?,?,?,?,?,?,?)",
                        {shotId, locale, text.caption, text.subcaption, text.screen, text.screenIpad, extraOf(text)});
        }
    });
    if (auto stored = shotSet(set.id)) return *stored;
    return set;
}

void ShotSetRepo::deleteShotSet(std::int64_t id) { db_.run("DELETE FROM shot_sets WHERE id=?", {id}); }

}  // namespace stillbrook
