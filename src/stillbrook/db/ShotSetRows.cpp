/*
 * Loads and stores a screenshot set as a tree of three tables: the set, its shots and each shot's
 * texts per locale. Reading walks down the tree with one query per level and parent. Saving makes
 * the stored tree match the given record inside one transaction, and a private exception turns a
 * vanished row into a rollback and a false result. New shots get their ids from the insert, so a
 * caller must load the set again to learn them.
 */
#include "stillbrook/db/ShotSetRows.h"

#include <algorithm>

#include "stillbrook/db/Database.h"

namespace stillbrook {

namespace {

// Thrown inside the save's transaction so that it rolls back: the set's row
// or one of its shots went meanwhile.
struct SetGone {};

// The locale comes in separately because the caller has already checked that it is present; the
// other columns may be null and stay so.
ShotTextRow textRowOf(const Row& row, std::string locale) {
    ShotTextRow text;
    text.locale = std::move(locale);
    text.caption = row.str("caption");
    text.subcaption = row.str("subcaption");
    text.screen = row.str("screen");
    text.screenIpad = row.str("screen_ipad");
    text.extra = row.str("extra");
    return text;
}

}  // namespace

std::vector<std::int64_t> ShotSetRows::setIds(std::int64_t app) {
    std::vector<std::int64_t> ids;
    // Ordering by id makes the order stable; a row whose id has no integer payload is left out.
    for (const auto& row : db_.query("SELECT id FROM shot_sets WHERE app_id=? ORDER BY id", {app}))
        if (const auto* id = row["id"].intPayload()) ids.push_back(*id);
    return ids;
}

// None means that no such set exists, while a set without shots comes back with an empty list. The
// reads are not wrapped in a transaction here.
std::optional<ShotSetRow> ShotSetRows::set(std::int64_t id) {
    auto row = db_.one("SELECT * FROM shot_sets WHERE id=?", {id});
    if (!row) return std::nullopt;
    ShotSetRow set;
    set.id = id;
    set.appId = (*row)["app_id"].intPayload() ? *(*row)["app_id"].intPayload() : 0;
    set.name = row->str("name");
    set.template_ = row->str("template");
    set.options = row->str("options");
    set.locales = row->str("locales");
    set.sizes = row->str("sizes");
    set.updated = row->str("updated");
    for (const auto& s : db_.query("SELECT * FROM shots WHERE set_id=? ORDER BY position, id", {id})) {
        const auto* shotId = s["id"].intPayload();
        // Without an id the shot's texts could not be looked up, nor could a later save address
        // its row.
        if (!shotId) continue;
        ShotRow shot;
        shot.id = *shotId;
        shot.position = s["position"].intPayload() ? *s["position"].intPayload() : 0;
        shot.template_ = s.str("template");
        shot.options = s.str("options");
        // No order is asked of the texts, so callers should find them by locale and not by index.
        for (const auto& t : db_.query("SELECT * FROM shot_texts WHERE shot_id=?", {shot.id})) {
            auto locale = t.str("locale");
            if (!locale) continue;
            shot.texts.push_back(textRowOf(t, std::move(*locale)));
        }
        set.shots.push_back(std::move(shot));
    }
    return set;
}

std::int64_t ShotSetRows::create(std::int64_t app, const std::string& name, const std::string& templateId,
                                 const std::string& locales, const std::string& sizes,
                                 const std::string& stamp, int shots) {
    // The set's id is needed for its shots, and the shared transaction keeps a failed shot insert
    // from leaving a set with too few of them.
    return db_.transaction([&] {
        const std::int64_t id = db_.run(
            "INSERT INTO shot_sets(app_id,name,template,options,locales,sizes,created,updated) "
            "VALUES(?,?,?,?,?,?,?,?)",
            {app, name, templateId, "{}", locales, sizes, stamp, stamp});
        // Positions start at 0: three shots get 0, 1 and 2. Zero or a negative count inserts none.
        for (int i = 0; i < shots; ++i)
            db_.run("INSERT INTO shots(set_id,position,options) VALUES(?,?,'{}')", {id, i});
        return id;
    });
}

// Only SetGone becomes false; other exceptions pass on to the caller. The set's app and creation
// stamp are not written, so a changed appId in the record has no effect.
bool ShotSetRows::save(const ShotSetRow& set) {
    try {
        db_.transaction([&] {
            const int changed = db_.runCount(
                "UPDATE shot_sets SET name=?, template=?, options=?, locales=?, sizes=?, updated=? WHERE "
                "id=?",
                {set.name, set.template_, set.options, set.locales, set.sizes, set.updated, set.id});
            // Exactly the one row of this set; anything else would write shots
            // and texts under a set that is not there.
            if (changed != 1) throw SetGone{};
            // With shots 4, 5 and 6 stored and ids 5, 0 and 6 given, this holds 5 and 6: shot 4 is
            // deleted, 0 is inserted as a new row, and 5 and 6 are updated.
            std::vector<std::int64_t> keep;
            for (const auto& shot : set.shots)
                if (shot.id >= 1) keep.push_back(shot.id);
            for (const auto& row : db_.query("SELECT id FROM shots WHERE set_id=?", {set.id})) {
                auto stored = row.int_("id");
                if (stored && std::find(keep.begin(), keep.end(), *stored) == keep.end())
                    db_.run("DELETE FROM shots WHERE id=?", {*stored});
            }
            for (const auto& shot : set.shots) {
                std::int64_t shotId = shot.id;
                // The new row's id goes only into the local variable, which the texts below need.
                // The given record keeps its id below 1, so saving it again replaces this row with
                // another new one.
                if (shotId < 1) {
                    shotId = db_.run("INSERT INTO shots(set_id,position,template,options) VALUES(?,?,?,?)",
                                     {set.id, shot.position, shot.template_, shot.options});
                } else {
                    // A shot of another set is never moved or rewritten.
                    if (db_.runCount(
                            "UPDATE shots SET position=?, template=?, options=? WHERE id=? AND set_id=?",
                            {shot.position, shot.template_, shot.options, shotId, set.id}) != 1)
                        throw SetGone{};
                }
                // Clearing first also drops locales that the record no longer has; a newly
                // inserted shot simply has none to clear.
                db_.run("DELETE FROM shot_texts WHERE shot_id=?", {shotId});
                for (const auto& text : shot.texts)
                    db_.run(
                        "INSERT INTO shot_texts(shot_id,locale,caption,subcaption,screen,screen_ipad,extra) "
                        "VALUES(?,?,?,?,?,?,?)",
                        {shotId, text.locale, text.caption, text.subcaption, text.screen, text.screenIpad,
                         text.extra});
            }
        });
    } catch (const SetGone&) {
        // The set was deleted meanwhile: nothing was written, which false tells.
        return false;
    }
    return true;
}

// An id that matches no set deletes nothing and is not reported.
void ShotSetRows::remove(std::int64_t id) {
    db_.run("DELETE FROM shot_sets WHERE id=?", {id});
}

}  // namespace stillbrook
