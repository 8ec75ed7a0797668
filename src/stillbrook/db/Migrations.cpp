#include "stillbrook/db/Migrations.h"

#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>

#include "stillbrook/db/DBError.h"
#include "stillbrook/db/DataSafety.h"
#include "stillbrook/db/Database.h"
#include "stillbrook/db/SettingRows.h"
#include "stillbrook/db/private/DBLog.h"
#include "stillbrook/model/PlainError.h"
#include "stillbrook/model/TextTools.h"

namespace stillbrook {

namespace {

// Each script starts with its first statement: a failing step is reported
// with the first 120 characters of its script, which should be SQL, not a
// line break.

// Step 1: the base schema.
constexpr std::string_view step1 = R"SQL(CREATE TABLE folders(
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL,
  kind TEXT NOT NULL DEFAULT 'mine',
  sort INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE apps(
  id INTEGER PRIMARY KEY,
  store_id TEXT,
  name TEXT NOT NULL,
  subtitle TEXT,
  developer TEXT,
  icon_url TEXT,
  rating_count INTEGER NOT NULL DEFAULT 0,
  rating REAL,
  category TEXT,
  genre_id INTEGER,
  kind TEXT NOT NULL DEFAULT 'mine',
  folder_id INTEGER REFERENCES folders(id) ON DELETE SET NULL,
  markets TEXT NOT NULL DEFAULT '["us"]',
  brief TEXT NOT NULL DEFAULT '',
  auto_check TEXT NOT NULL DEFAULT 'default',
  sort INTEGER NOT NULL DEFAULT 0,
  created TEXT NOT NULL,
  last_checked TEXT,
  last_fetched TEXT,
  bundle_id TEXT,
  play_package TEXT,
  asc_account_id INTEGER,
  asc_app_id TEXT,
  allow_mcp_publish INTEGER NOT NULL DEFAULT 0,
  revenuecat_key TEXT,
  primary_locale TEXT NOT NULL DEFAULT 'en-US',
  support_url TEXT,
  privacy_url TEXT,
  terms_url TEXT
);
CREATE TABLE keywords(
  id INTEGER PRIMARY KEY,
  app_id INTEGER NOT NULL REFERENCES apps(id) ON DELETE CASCADE,
  label TEXT NOT NULL,
  scope TEXT NOT NULL DEFAULT 'all',
  section TEXT NOT NULL DEFAULT 'idea',
  hidden INTEGER NOT NULL DEFAULT 0,
  why TEXT,
  created TEXT NOT NULL,
  sort INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX keywords_app ON keywords(app_id);
CREATE TABLE terms(
  keyword_id INTEGER NOT NULL REFERENCES keywords(id) ON DELETE CASCADE,
  storefront TEXT NOT NULL,
  text TEXT NOT NULL,
  source TEXT NOT NULL DEFAULT 'manual',
  note TEXT,
  PRIMARY KEY(keyword_id, storefront)
);
CREATE TABLE checks(
  id INTEGER PRIMARY KEY,
  keyword_id INTEGER NOT NULL REFERENCES keywords(id) ON DELETE CASCADE,
  storefront TEXT NOT NULL,
  store TEXT NOT NULL DEFAULT 'ios',
  day TEXT NOT NULL,
  checked_at TEXT NOT NULL,
  term TEXT NOT NULL,
  rank INTEGER,
  results_seen INTEGER NOT NULL DEFAULT 0,
  demand INTEGER,
  demand_source TEXT,
  autocomplete INTEGER,
  ratings_proxy INTEGER,
  difficulty INTEGER,
  verdict TEXT,
  reason TEXT,
  top_apps TEXT,
  source TEXT NOT NULL DEFAULT 'check',
  UNIQUE(keyword_id, storefront, store, day)
);
CREATE INDEX checks_kw ON checks(keyword_id, storefront, day);
CREATE TABLE instruments(
  term TEXT NOT NULL,
  storefront TEXT NOT NULL,
  source TEXT NOT NULL,
  day TEXT NOT NULL,
  popularity INTEGER,
  difficulty INTEGER,
  extra TEXT,
  PRIMARY KEY(term, storefront, source, day)
);
CREATE TABLE listings(
  app_id INTEGER NOT NULL REFERENCES apps(id) ON DELETE CASCADE,
  locale TEXT NOT NULL,
  source TEXT NOT NULL,
  name TEXT,
  subtitle TEXT,
  keywords TEXT,
  description TEXT,
  promo TEXT,
  fetched_at TEXT NOT NULL,
  PRIMARY KEY(app_id, locale, source)
);
CREATE TABLE jobs(
  id INTEGER PRIMARY KEY,
  app_id INTEGER,
  kind TEXT NOT NULL,
  status TEXT NOT NULL DEFAULT 'queued',
  progress INTEGER NOT NULL DEFAULT 0,
  total INTEGER NOT NULL DEFAULT 0,
  message TEXT,
  created TEXT NOT NULL,
  started TEXT,
  finished TEXT,
  stop_requested INTEGER NOT NULL DEFAULT 0,
  pid INTEGER
);
CREATE TABLE audits(
  app_id INTEGER PRIMARY KEY REFERENCES apps(id) ON DELETE CASCADE,
  data TEXT NOT NULL,
  updated TEXT NOT NULL
);
CREATE TABLE chat(
  id INTEGER PRIMARY KEY,
  app_id INTEGER NOT NULL REFERENCES apps(id) ON DELETE CASCADE,
  scope TEXT NOT NULL,
  role TEXT NOT NULL,
  text TEXT NOT NULL,
  actions TEXT,
  created TEXT NOT NULL
);
CREATE TABLE settings(
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL
);
CREATE TABLE asc_accounts(
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL,
  issuer_id TEXT NOT NULL,
  key_id TEXT NOT NULL,
  created TEXT NOT NULL
);
CREATE TABLE changelog(
  id INTEGER PRIMARY KEY,
  app_id INTEGER NOT NULL REFERENCES apps(id) ON DELETE CASCADE,
  date TEXT NOT NULL,
  store TEXT NOT NULL DEFAULT 'ios',
  locale TEXT,
  field TEXT NOT NULL,
  old TEXT,
  new TEXT,
  tactic TEXT,
  source TEXT NOT NULL DEFAULT 'app',
  experiment_id INTEGER,
  held_out INTEGER NOT NULL DEFAULT 0,
  verdict TEXT,
  verdict_reason TEXT,
  judged_at TEXT,
  cells TEXT
);
CREATE TABLE experiments(
  id INTEGER PRIMARY KEY,
  app_id INTEGER NOT NULL REFERENCES apps(id) ON DELETE CASCADE,
  created TEXT NOT NULL,
  hypothesis TEXT,
  seed TEXT NOT NULL,
  treated TEXT NOT NULL,
  control TEXT NOT NULL,
  reading TEXT
);
CREATE TABLE funnel(
  app_id INTEGER NOT NULL REFERENCES apps(id) ON DELETE CASCADE,
  date TEXT NOT NULL,
  territory TEXT NOT NULL,
  source_type TEXT NOT NULL,
  impressions INTEGER NOT NULL DEFAULT 0,
  page_views INTEGER NOT NULL DEFAULT 0,
  page_views_after_impression INTEGER NOT NULL DEFAULT 0,
  downloads INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY(app_id, date, territory, source_type)
);
CREATE TABLE probes(
  app_id INTEGER NOT NULL REFERENCES apps(id) ON DELETE CASCADE,
  storefront TEXT NOT NULL,
  locale TEXT NOT NULL,
  probe TEXT NOT NULL,
  rank INTEGER,
  reads INTEGER NOT NULL,
  measured TEXT NOT NULL,
  PRIMARY KEY(app_id, storefront, locale)
);
CREATE TABLE probe_plans(
  app_id INTEGER PRIMARY KEY REFERENCES apps(id) ON DELETE CASCADE,
  data TEXT NOT NULL,
  created TEXT NOT NULL
);)SQL";

// Step 2: revenue per storefront.
constexpr std::string_view step2 = R"SQL(CREATE TABLE revenue(
  app_id INTEGER NOT NULL REFERENCES apps(id) ON DELETE CASCADE,
  storefront TEXT NOT NULL,
  revenue REAL NOT NULL,
  transactions REAL,
  currency TEXT,
  period_start TEXT,
  period_end TEXT,
  fetched TEXT NOT NULL,
  PRIMARY KEY(app_id, storefront)
);)SQL";

// Step 3: the autocomplete estimate of a reading.
constexpr std::string_view step3 = R"SQL(ALTER TABLE checks ADD COLUMN autocomplete_est INTEGER;
ALTER TABLE checks ADD COLUMN autocomplete_note TEXT;)SQL";

// Step 4: imported readings get noon UTC of their day; every app's
// last_checked follows its newest real check, else its newest reading.
constexpr std::string_view step4 =
    R"SQL(UPDATE checks SET checked_at = day || 'T12:00:00Z' WHERE source = 'import';
UPDATE apps SET last_checked = COALESCE(
  (SELECT MAX(c.checked_at) FROM checks c JOIN keywords k ON k.id = c.keyword_id
     WHERE k.app_id = apps.id AND c.source = 'check'),
  (SELECT MAX(c.day) FROM checks c JOIN keywords k ON k.id = c.keyword_id
     WHERE k.app_id = apps.id),
  last_checked);)SQL";

// Step 5: run parameters and live detail of jobs; imported report instances.
constexpr std::string_view step5 = R"SQL(ALTER TABLE jobs ADD COLUMN params TEXT;
ALTER TABLE jobs ADD COLUMN detail TEXT;
CREATE TABLE funnel_src(
  app_id INTEGER NOT NULL REFERENCES apps(id) ON DELETE CASCADE,
  date TEXT NOT NULL,
  report TEXT NOT NULL,
  processed TEXT NOT NULL,
  PRIMARY KEY(app_id, date, report)
);)SQL";

// Step 6: reading notes, the owner's start time of a job, shared pacing.
constexpr std::string_view step6 = R"SQL(ALTER TABLE checks ADD COLUMN note TEXT;
ALTER TABLE jobs ADD COLUMN pid_started INTEGER;
CREATE TABLE pace(
  host TEXT PRIMARY KEY,
  next_at REAL NOT NULL,
  window TEXT
);)SQL";

// Step 7: the first never-track list. The maker's own apps are listed when
// the file tracks one of them; otherwise the list starts empty.
constexpr std::string_view step7 = R"SQL(INSERT OR IGNORE INTO settings(key, value)
SELECT 'never_track',
  CASE WHEN EXISTS (SELECT 1 FROM apps WHERE store_id IN ('6477011101', '6477011102', '6477011103'))
       THEN '["6477011101","com.hollisfen.*","Hollisfen"]'
       ELSE '[]' END;)SQL";

// Step 8: screenshot sets.
constexpr std::string_view step8 = R"SQL(CREATE TABLE shot_sets(
  id INTEGER PRIMARY KEY,
  app_id INTEGER NOT NULL REFERENCES apps(id) ON DELETE CASCADE,
  name TEXT NOT NULL DEFAULT 'Main',
  template TEXT NOT NULL DEFAULT 'bold',
  options TEXT NOT NULL DEFAULT '{}',
  locales TEXT NOT NULL DEFAULT '[]',
  sizes TEXT,
  created TEXT NOT NULL,
  updated TEXT NOT NULL
);
CREATE INDEX shot_sets_app ON shot_sets(app_id);
CREATE TABLE shots(
  id INTEGER PRIMARY KEY,
  set_id INTEGER NOT NULL REFERENCES shot_sets(id) ON DELETE CASCADE,
  position INTEGER NOT NULL,
  template TEXT,
  options TEXT NOT NULL DEFAULT '{}'
);
CREATE INDEX shots_set ON shots(set_id, position);
CREATE TABLE shot_texts(
  shot_id INTEGER NOT NULL REFERENCES shots(id) ON DELETE CASCADE,
  locale TEXT NOT NULL,
  caption TEXT NOT NULL DEFAULT '',
  subcaption TEXT NOT NULL DEFAULT '',
  screen TEXT,
  screen_ipad TEXT,
  extra TEXT NOT NULL DEFAULT '{}',
  PRIMARY KEY(shot_id, locale)
);)SQL";

// Step 9: an app's or a keyword's id is never handed out again, so work
// still running for a removed one (another process's check run) cannot write
// under the app or keyword that would otherwise get its id. SQLite gives a
// table that rule only when it is created: both tables are made anew with
// every row, reference and index kept. The runner turns foreign keys off
// around the steps, since dropping the old table with them on would delete
// every row that refers to it.
constexpr std::string_view step9 = R"SQL(CREATE TABLE apps_new(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  store_id TEXT,
  name TEXT NOT NULL,
  subtitle TEXT,
  developer TEXT,
  icon_url TEXT,
  rating_count INTEGER NOT NULL DEFAULT 0,
  rating REAL,
  category TEXT,
  genre_id INTEGER,
  kind TEXT NOT NULL DEFAULT 'mine',
  folder_id INTEGER REFERENCES folders(id) ON DELETE SET NULL,
  markets TEXT NOT NULL DEFAULT '["us"]',
  brief TEXT NOT NULL DEFAULT '',
  auto_check TEXT NOT NULL DEFAULT 'default',
  sort INTEGER NOT NULL DEFAULT 0,
  created TEXT NOT NULL,
  last_checked TEXT,
  last_fetched TEXT,
  bundle_id TEXT,
  play_package TEXT,
  asc_account_id INTEGER,
  asc_app_id TEXT,
  allow_mcp_publish INTEGER NOT NULL DEFAULT 0,
  revenuecat_key TEXT,
  primary_locale TEXT NOT NULL DEFAULT 'en-US',
  support_url TEXT,
  privacy_url TEXT,
  terms_url TEXT
);
INSERT INTO apps_new(id,store_id,name,subtitle,developer,icon_url,rating_count,rating,category,genre_id,kind,folder_id,markets,brief,auto_check,sort,created,last_checked,last_fetched,bundle_id,play_package,asc_account_id,asc_app_id,allow_mcp_publish,revenuecat_key,primary_locale,support_url,privacy_url,terms_url)
SELECT id,store_id,name,subtitle,developer,icon_url,rating_count,rating,category,genre_id,kind,folder_id,markets,brief,auto_check,sort,created,last_checked,last_fetched,bundle_id,play_package,asc_account_id,asc_app_id,allow_mcp_publish,revenuecat_key,primary_locale,support_url,privacy_url,terms_url FROM apps;
DROP TABLE apps;
ALTER TABLE apps_new RENAME TO apps;
CREATE TABLE keywords_new(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  app_id INTEGER NOT NULL REFERENCES apps(id) ON DELETE CASCADE,
  label TEXT NOT NULL,
  scope TEXT NOT NULL DEFAULT 'all',
  section TEXT NOT NULL DEFAULT 'idea',
  hidden INTEGER NOT NULL DEFAULT 0,
  why TEXT,
  created TEXT NOT NULL,
  sort INTEGER NOT NULL DEFAULT 0
);
INSERT INTO keywords_new(id,app_id,label,scope,section,hidden,why,created,sort)
SELECT id,app_id,label,scope,section,hidden,why,created,sort FROM keywords;
DROP TABLE keywords;
ALTER TABLE keywords_new RENAME TO keywords;
CREATE INDEX keywords_app ON keywords(app_id);)SQL";

// Step 10: one phrase is one keyword per app. Adds racing each other could
// store a phrase twice; each group of keywords of one app whose labels match
// the way the lookup matches them (lower() as SQLite has it) becomes its
// oldest keyword. The kept row takes the strongest section of the group
// (listing, then a kept phrase over a suggestion), stays visible when any
// copy was, and keeps a reason when any copy had one. Every reading moves to
// it; where two fall on one cell and day, the later checked one stays (on a
// tie, the later written). A local phrase of the kept keyword wins over a
// copy's in the same storefront, else the oldest copy's does. Check runs
// that name a copy name the kept keyword instead. Then the copies go and the
// unique key refuses new ones.
//
// Every statement looks a keyword up in the merge table by its own id or by
// the id it is kept under, and both are keyed: the work grows with the rows
// that move, not with the copies times the readings.
constexpr std::string_view step10 = R"SQL(CREATE TEMP TABLE keyword_merge(
  id INTEGER PRIMARY KEY,
  keep INTEGER NOT NULL
);
INSERT INTO keyword_merge(id, keep)
SELECT id, keep FROM (
  SELECT id, MIN(id) OVER phrase AS keep, COUNT(*) OVER phrase AS copies FROM keywords
  WINDOW phrase AS (PARTITION BY app_id, lower(label)))
WHERE copies > 1;
CREATE INDEX temp.keyword_merge_keep ON keyword_merge(keep);
UPDATE keywords SET
  section = CASE
    WHEN EXISTS (SELECT 1 FROM keyword_merge m JOIN keywords o ON o.id = m.id
                 WHERE m.keep = keywords.id AND o.section = 'listing') THEN 'listing'
    WHEN keywords.section = 'suggested' THEN COALESCE(
      (SELECT o.section FROM keyword_merge m JOIN keywords o ON o.id = m.id
       WHERE m.keep = keywords.id AND o.section <> 'suggested' ORDER BY o.id LIMIT 1), 'suggested')
    ELSE keywords.section END,
  hidden = (SELECT MIN(o.hidden) FROM keyword_merge m JOIN keywords o ON o.id = m.id
            WHERE m.keep = keywords.id),
  why = COALESCE(keywords.why, (SELECT o.why FROM keyword_merge m JOIN keywords o ON o.id = m.id
                                WHERE m.keep = keywords.id AND o.why IS NOT NULL ORDER BY o.id LIMIT 1))
WHERE id IN (SELECT keep FROM keyword_merge);
DELETE FROM checks WHERE id IN (
  SELECT c.id FROM keyword_merge m CROSS JOIN checks c ON c.keyword_id = m.id
  WHERE EXISTS (SELECT 1 FROM checks o JOIN keyword_merge n ON n.id = o.keyword_id
                WHERE n.keep = m.keep AND o.storefront = c.storefront AND o.store = c.store
                  AND o.day = c.day AND o.id <> c.id
                  AND (o.checked_at > c.checked_at OR (o.checked_at = c.checked_at AND o.id > c.id))));
UPDATE checks SET keyword_id = (SELECT keep FROM keyword_merge WHERE id = checks.keyword_id)
WHERE keyword_id IN (SELECT id FROM keyword_merge WHERE id <> keep);
DELETE FROM terms WHERE rowid IN (
  SELECT t.rowid FROM keyword_merge m CROSS JOIN terms t ON t.keyword_id = m.id
  WHERE EXISTS (SELECT 1 FROM terms o JOIN keyword_merge n ON n.id = o.keyword_id
                WHERE n.keep = m.keep AND o.storefront = t.storefront AND o.keyword_id < t.keyword_id));
UPDATE terms SET keyword_id = (SELECT keep FROM keyword_merge WHERE id = terms.keyword_id)
WHERE keyword_id IN (SELECT id FROM keyword_merge WHERE id <> keep);
UPDATE jobs SET params = json_set(params, '$.keywordIds', json((
  SELECT json_group_array(kid) FROM (
    SELECT COALESCE(m.keep, j.value) AS kid, MIN(j.key) AS position
    FROM json_each(jobs.params, '$.keywordIds') j LEFT JOIN keyword_merge m ON m.id = j.value
    GROUP BY kid ORDER BY position))))
WHERE CASE WHEN json_valid(params) THEN
        CASE WHEN json_type(params, '$.keywordIds') = 'array' THEN
          EXISTS (SELECT 1 FROM json_each(jobs.params, '$.keywordIds') j
                  JOIN keyword_merge m ON m.id = j.value AND m.id <> m.keep)
        ELSE 0 END
      ELSE 0 END;
DELETE FROM keywords WHERE id IN (SELECT id FROM keyword_merge WHERE id <> keep);
DROP TABLE keyword_merge;
CREATE UNIQUE INDEX keywords_label ON keywords(app_id, lower(label));)SQL";

// Step 11: a phrase is compared in its composed form, without invisible
// characters (TextTools::norm, the SQL function phrase_form of every
// connection). Labels and local phrases stored before are written in that
// form, and keywords of one app that become one phrase (one typed composed,
// one decomposed; one with a zero-width space) are merged as step 10 merges
// them: step 10 runs again once the unique key is off.
constexpr std::string_view step11Forms = R"SQL(DROP INDEX keywords_label;
UPDATE keywords SET label = phrase_form(label) WHERE label <> phrase_form(label);
DELETE FROM terms WHERE phrase_form(text) = '';
UPDATE terms SET text = phrase_form(text) WHERE text <> phrase_form(text);
)SQL";

const std::string& step11() {
    static const std::string text = std::string(step11Forms) + std::string(step10);
    return text;
}

// Step 12: the outside readings (Astro, Apple Ads) are looked up by the
// keyword's phrase exactly, and older builds stored their term as the file
// or the service gave it: in another letter case, decomposed, with invisible
// characters. Such terms take the compared form too. Where two rows of one
// term, market, source and day thereby become one, the row already in that
// form stays (it was written by a build that stores the form); of two rows
// that both change, the one written later. A term with nothing to see in it
// is left as it is: it matches no phrase, and nothing is lost.
constexpr std::string_view step12 = R"SQL(CREATE TEMP TABLE instrument_form(
  id INTEGER PRIMARY KEY,
  form TEXT NOT NULL
);
INSERT INTO instrument_form(id, form)
SELECT rowid, form FROM (SELECT rowid, term, phrase_form(term) AS form FROM instruments)
WHERE form <> term AND form <> '';
CREATE INDEX temp.instrument_form_form ON instrument_form(form);
DELETE FROM instruments WHERE rowid IN (
  SELECT f.id FROM instrument_form f CROSS JOIN instruments i ON i.rowid = f.id
  WHERE EXISTS (SELECT 1 FROM instruments o
                WHERE o.term = f.form AND o.storefront = i.storefront AND o.source = i.source
                  AND o.day = i.day)
     OR EXISTS (SELECT 1 FROM instrument_form g CROSS JOIN instruments o ON o.rowid = g.id
                WHERE g.form = f.form AND g.id > f.id AND o.storefront = i.storefront
                  AND o.source = i.source AND o.day = i.day));
UPDATE instruments SET term = (SELECT form FROM instrument_form WHERE id = instruments.rowid)
WHERE rowid IN (SELECT id FROM instrument_form);
DROP TABLE instrument_form;
)SQL";

}  // namespace

const std::array<std::string_view, 12> Migrations::steps{step1, step2, step3, step4,  step5,    step6,
                                                         step7, step8, step9, step10, step11(), step12};

void Migrations::addPhraseForm(sqlite3* connection) {
    auto form = [](sqlite3_context* context, int, sqlite3_value** values) {
        if (sqlite3_value_type(values[0]) == SQLITE_NULL) return sqlite3_result_null(context);
        const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(values[0]));
        const std::string phrase = TextTools::norm(
            text ? std::string_view(text, std::size_t(sqlite3_value_bytes(values[0]))) : std::string_view());
        sqlite3_result_text(context, phrase.data(), int(phrase.size()), SQLITE_TRANSIENT);
    };
    sqlite3_create_function_v2(connection, "phrase_form", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                               form, nullptr, nullptr, nullptr);
}

const std::array<std::string_view, 4> Indexes::statements{
    "CREATE INDEX IF NOT EXISTS instruments_src ON instruments(source, storefront, day)",
    "CREATE INDEX IF NOT EXISTS changelog_app ON changelog(app_id, date)",
    "CREATE INDEX IF NOT EXISTS chat_app ON chat(app_id)",
    "CREATE INDEX IF NOT EXISTS jobs_app ON jobs(app_id, status)",
};

std::string Migrations::Progress::headline() {
    return "Updating your database";
}

std::string Migrations::Progress::detail() const {
    if (stage == Stage::backingUp)
        return "Tessarine is saving a copy of your database in the Backups folder before it updates the "
               "file to this version's format. Nothing in the file has changed yet.";
    return "Tessarine is updating your database to this version's format. A copy was saved in the Backups "
           "folder first, and the file changes only once the whole update is done, so your data is safe "
           "even if this is stopped.";
}

namespace {

// How long an open waits for another process's update of the same file (its
// safety copy of a large file, then its steps) before it gives up.
constexpr auto updateWaitBound = std::chrono::minutes(10);

// Runs the body in one immediate transaction. With `waitLong`, it waits for
// the write lock beyond the busy time-out while another process holds it
// (up to updateWaitBound): another opener's update of an older file (its
// copy of a large file, then its steps) is waited out, not taken for a
// failure. A new file's schema is made in a moment, so its opening keeps the
// busy time-out and says the file is busy. A failure inside the body is the
// body's and goes on at once.
void underWriteLock(Database& db, bool waitLong, const std::function<void()>& body) {
    if (!waitLong) return db.transaction(body);
    const auto deadline = std::chrono::steady_clock::now() + updateWaitBound;
    for (;;) {
        bool begun = false;
        try {
            db.transaction([&] {
                begun = true;
                body();
            });
            return;
        } catch (const DBError& error) {
            if (begun || !error.isBusy() || std::chrono::steady_clock::now() >= deadline) throw;
            dblog::info("schema update: another process holds the database; waiting for it");
        }
    }
}

}  // namespace

void Migrations::run(Database& db, const ProgressWatch& watch) {
    constexpr int known = currentVersion;
    std::int64_t found = Migrations::schemaVersion(db);
    if (found > known) throw DBError(Migrations::newerSchemaMessage(found, known));
    // An up-to-date file is only read: opening it beside another process's
    // long write (an import, a backup) must not wait for the write lock.
    if (found == known) return;
    auto tell = [&](Progress::Stage stage) {
        if (watch && found >= 1) watch(Progress{stage, found, known});
    };
    tell(Progress::Stage::backingUp);
    // The version is read again under the write lock before the backup:
    // of several processes opening an old file at once, the first writes
    // the one backup and updates, and the others, waiting for the lock,
    // find the file current and copy nothing. The backup and its mark are
    // committed before the steps, so an update killed mid-way is known to
    // the next attempt by its mark.
    if (found >= 1) {
        bool current = false;
        underWriteLock(db, true, [&] {
            const std::int64_t now = Migrations::schemaVersion(db);
            if (now > known) throw DBError(Migrations::newerSchemaMessage(now, known));
            if (now >= known) {
                current = true;
                return;
            }
            const auto backup = DataSafety::backupBeforeMigration(db, now, known);
            DataSafety::markUpdateBackup(db, now, known, backup);
        });
        if (current) return;
    }
    tell(Progress::Stage::updating);

    // A step that makes a table anew drops the old one, which with foreign
    // keys on deletes (or unlinks) every row referring to it. They are off
    // while steps run (the pragma is ignored inside a transaction, so it is
    // set around it) and on again afterwards, whatever happens; before the
    // commit, the steps must have broken no reference that held before them.
    struct ForeignKeysBack {
        Database& db;
        ~ForeignKeysBack() {
            try {
                db.exec("PRAGMA foreign_keys=ON");
            } catch (...) {
                dblog::error("database: foreign keys could not be turned back on after the schema steps: " +
                             PlainError::describe(std::current_exception()));
            }
        }
    } foreignKeysBack{db};
    db.exec("PRAGMA foreign_keys=OFF");
    auto brokenReferences = [&db] {
        return db.scalar("SELECT COUNT(*) FROM pragma_foreign_key_check").int_().value_or(0);
    };

    underWriteLock(db, found >= 1, [&] {
        db.exec("CREATE TABLE IF NOT EXISTS schema_version(v INTEGER NOT NULL)");
        std::int64_t current = db.scalar("SELECT MAX(v) FROM schema_version").int_().value_or(0);
        if (current > known) throw DBError(Migrations::newerSchemaMessage(current, known));
        // The update is no longer interrupted once it commits; another
        // process that updated the file first leaves this one's mark to go.
        if (current >= 1) SettingRows(db).setKV(DataSafety::updateBackupKey, std::nullopt);
        if (current >= known) return;
        const std::int64_t brokenBefore = current >= 1 ? brokenReferences() : 0;
        for (int step = 1; step <= known; ++step) {
            if (step <= current) continue;
            db.exec(steps[static_cast<std::size_t>(step - 1)]);
            db.run("INSERT INTO schema_version(v) VALUES(?)", {step});
        }
        if (brokenReferences() > brokenBefore)
            throw DBError(
                "The update of the database's format would have broken links between its tables, so "
                "it was undone and the file left as it was.");
    });
}

std::int64_t Migrations::schemaVersion(Database& db) {
    // A file that cannot be read is not a file of version 0: taking it for
    // one would run every step over it.
    auto tables =
        db.scalar("SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name='schema_version'").int_();
    if (tables.value_or(0) != 1) return 0;
    return db.scalar("SELECT MAX(v) FROM schema_version").int_().value_or(0);
}

std::string Migrations::newerSchemaMessage(std::int64_t found, std::int64_t known) {
    return "This database was written by a newer Tessarine (schema " + std::to_string(found) +
           "; this build knows " + std::to_string(known) +
           "). It was left untouched. Install the newer build, or restore a backup.";
}

}  // namespace stillbrook
