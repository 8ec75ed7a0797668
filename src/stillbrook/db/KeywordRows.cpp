// Keywords and their local phrases, with the imports' lookups: labels
// compared without letter case as SQLite's lower() has it, the same match
// addKeyword makes.
#include <string_view>

#include "stillbrook/db/Database.h"
#include "stillbrook/db/KeywordRows.h"
#include "stillbrook/markets/Markets.h"
#include "stillbrook/model/Clock.h"
#include "stillbrook/model/Error.h"
#include "stillbrook/model/Keyword.h"
#include "stillbrook/model/TextTools.h"

namespace stillbrook {

KeywordRows::KeywordRows(Database& db) : db_(db) {}

// ---- Keywords --------------------------------------------------------------

std::vector<Keyword> KeywordRows::keywords(int64_t app, bool includeHidden) {
    std::string sql = "SELECT * FROM keywords WHERE app_id=? ";
    if (!includeHidden) sql += "AND hidden=0";
    sql += " ORDER BY section='listing' DESC, sort, id";
    std::vector<Keyword> out;
    for (const auto& row : db_.query(sql, {app})) out.push_back(Keyword::fromRow(row));
    return out;
}

std::vector<int64_t> KeywordRows::visibleKeywordIds(int64_t app) {
    std::vector<int64_t> out;
    db_.each("SELECT id FROM keywords WHERE app_id=? AND hidden=0 ORDER BY id", {app},
             [&out](Row&& row) { out.push_back(row.int_("id").value_or(0)); });
    return out;
}

int KeywordRows::hiddenKeywordCount(int64_t app) {
    auto row = db_.one("SELECT COUNT(*) AS n FROM keywords WHERE app_id=? AND hidden<>0", {app});
    return row ? static_cast<int>(row->int_("n").value_or(0)) : 0;
}

std::optional<Keyword> KeywordRows::keyword(int64_t id) {
    auto row = db_.one("SELECT * FROM keywords WHERE id=?", {id});
    if (!row) return std::nullopt;
    return Keyword::fromRow(*row);
}

int64_t KeywordRows::addKeyword(int64_t app, const std::string& label, const std::string& scope,
                                const std::string& section, const std::optional<std::string>& why) {
    const std::string normalised = Keyword::storedLabel(label);
    // The lookup and the insert share one write transaction, so no other
    // writer adds the phrase in between; the unique key on the app and the
    // folded label makes the insert do nothing should a row be there all the
    // same, and either way the phrase's one row answers.
    return db_.transaction([&]() -> int64_t {
        if (auto existing = keywordWithLabel(app, normalised)) return *existing;
        // The next sort place of the app's list; 0 when it cannot be read.
        const SQLValue next =
            db_.scalar("SELECT COALESCE(MAX(sort),0)+1 FROM keywords WHERE app_id=?", {app});
        const int sort = int(next.int_().value_or(0));
        writeKeyword(app, normalised, scope, section, why, sort, true);
        if (auto stored = keywordWithLabel(app, normalised)) return *stored;
        throw DBError("The keyword \u201C" + normalised +
                      "\u201D could be neither stored nor found, so nothing was added.");
    });
}

void KeywordRows::updateKeyword(int64_t id, const std::optional<std::string>& label,
                                std::optional<bool> hidden, const std::optional<std::string>& section,
                                const std::optional<std::string>& scope) {
    // The fields are written one statement after another, and a failing one
    // leaves those before it done. A new label is tested against the app's
    // other keywords in the transaction that writes it: the unique key would
    // refuse it anyway, in SQLite's words.
    if (label) {
        const std::string normalised = Keyword::storedLabel(*label);
        db_.transaction([&] {
            if (db_.one("SELECT 1 FROM keywords k JOIN keywords o ON o.app_id=k.app_id AND o.id<>k.id "
                        "WHERE k.id=? AND lower(o.label)=?",
                        {id, normalised}))
                throw RefusalError("\u201C" + normalised +
                                   "\u201D is already a keyword of this app. Nothing was changed.");
            db_.run("UPDATE keywords SET label=? WHERE id=?", {normalised, id});
        });
    }
    if (hidden) db_.run("UPDATE keywords SET hidden=? WHERE id=?", {*hidden, id});
    if (section) db_.run("UPDATE keywords SET section=? WHERE id=?", {*section, id});
    if (scope) db_.run("UPDATE keywords SET scope=? WHERE id=?", {*scope, id});
}

void KeywordRows::removeKeyword(int64_t id) {
    db_.run("DELETE FROM keywords WHERE id=?", {id});
}

// ---- Local phrases ---------------------------------------------------------

void KeywordRows::setTerm(int64_t keyword, const std::string& storefront, const std::string& text,
                          const std::string& source, const std::optional<std::string>& note) {
    // A phrase with nothing one can see in it (none, blanks, invisible
    // characters) is no phrase: the market searches the keyword's label again.
    auto phrase = TextTools::phrase(text);
    if (!phrase) {
        db_.run("DELETE FROM terms WHERE keyword_id=? AND storefront=?", {keyword, storefront});
        return;
    }
    const std::string normalised = std::move(*phrase);
    db_.run(
        "INSERT INTO terms(keyword_id,storefront,text,source,note) VALUES(?,?,?,?,?)\n"
        "ON CONFLICT(keyword_id,storefront) DO UPDATE SET text=excluded.text, source=excluded.source, "
        "note=excluded.note",
        {keyword, storefront, normalised, source, note});
}

namespace {

std::map<std::string, std::string> columnMap(const std::vector<Row>& rows, std::string_view valueColumn) {
    std::map<std::string, std::string> out;
    for (const auto& row : rows) {
        auto storefront = row.str("storefront");
        auto value = row.str(valueColumn);
        if (storefront && value) out[*storefront] = *value;
    }
    return out;
}

}  // namespace

std::map<std::string, std::string> KeywordRows::terms(int64_t keyword) {
    return columnMap(db_.query("SELECT storefront,text FROM terms WHERE keyword_id=?", {keyword}), "text");
}

std::map<std::string, std::string> KeywordRows::termSources(int64_t keyword) {
    return columnMap(db_.query("SELECT storefront,source FROM terms WHERE keyword_id=?", {keyword}),
                     "source");
}

std::map<int64_t, std::map<std::string, std::string>> KeywordRows::termsForApp(int64_t app) {
    std::map<int64_t, std::map<std::string, std::string>> out;
    auto rows = db_.query(
        "SELECT t.keyword_id, t.storefront, t.text FROM terms t JOIN keywords k ON k.id=t.keyword_id "
        "WHERE k.app_id=?",
        {app});
    for (const auto& row : rows) {
        auto keywordId = row.int_("keyword_id");
        auto storefront = row.str("storefront");
        if (!keywordId || !storefront) continue;
        out[*keywordId][*storefront] = row.str("text").value_or("");
    }
    return out;
}

std::map<int64_t, std::map<std::string, std::string>> KeywordRows::termsForKeywords(
    int64_t app, const std::vector<int64_t>& keywords) {
    std::map<int64_t, std::map<std::string, std::string>> out;
    for (int64_t keyword : std::set<int64_t>(keywords.begin(), keywords.end())) {
        auto rows = db_.query(
            "SELECT t.storefront, t.text FROM terms t JOIN keywords k ON k.id=t.keyword_id "
            "WHERE k.app_id=? AND t.keyword_id=?",
            {app, keyword});
        for (const auto& row : rows) {
            auto storefront = row.str("storefront");
            if (!storefront) continue;
            out[keyword][*storefront] = row.str("text").value_or("");
        }
    }
    return out;
}

std::vector<std::string> KeywordRows::termTextsForApp(int64_t app) {
    std::vector<std::string> out;
    for (const auto& row : db_.query(
             "SELECT t.text FROM terms t JOIN keywords k ON k.id=t.keyword_id WHERE k.app_id=?", {app})) {
        if (auto text = row.str("text")) out.push_back(std::move(*text));
    }
    return out;
}

std::optional<std::string> KeywordRows::phrase(const Keyword& keyword, const std::string& storefront,
                                               const std::map<std::string, std::string>* terms) {
    // Phrases that cannot be read are no answer: the label in their place
    // would search, and store readings for, a phrase the keyword may not have.
    std::map<std::string, std::string> read;
    if (!terms) {
        read = this->terms(keyword.id);
        terms = &read;
    }
    if (auto it = terms->find(storefront); it != terms->end()) {
        if (it->second == "-") return std::nullopt;
        return it->second;
    }
    const Storefront* front = Markets::find(storefront);
    if (!front) return std::nullopt;
    if (keyword.scope == "local") return std::nullopt;
    if (front->isEnglish() || keyword.scope == "all") return keyword.label;
    return std::nullopt;
}

std::optional<std::string> KeywordRows::phrase(
    const Keyword& keyword, const std::string& storefront,
    const std::optional<std::map<std::string, std::string>>& terms) {
    return phrase(keyword, storefront, terms ? &*terms : nullptr);
}

std::set<std::string> KeywordRows::phrasedStorefronts(int64_t app) {
    std::set<std::string> out;
    db_.each(
        "SELECT DISTINCT t.storefront FROM terms t JOIN keywords k ON k.id=t.keyword_id WHERE k.app_id=? AND "
        "t.text<>'-'",
        {app}, [&out](Row&& row) {
            if (auto s = row.str("storefront")) out.insert(*s);
        });
    return out;
}

// ---- The imports' lookups ---------------------------------------------------

void KeywordRows::eachKeywordLabel(int64_t app, int64_t afterId,
                                   const std::function<void(KeywordLabel&&)>& visit) {
    db_.each(
        "SELECT id, lower(label) AS folded, sort FROM keywords WHERE app_id=? AND id>? ORDER BY id",
        {app, afterId}, [&](Row&& row) {
            visit(KeywordLabel{row.int_("id").value_or(0), row.str("folded"), row.int_("sort").value_or(0)});
        });
}

bool KeywordRows::keywordHasLabel(int64_t id, int64_t app, const std::string& folded) {
    return db_.one("SELECT 1 FROM keywords WHERE id=? AND app_id=? AND lower(label)=?", {id, app, folded})
        .has_value();
}

std::optional<int64_t> KeywordRows::keywordWithLabel(int64_t app, const std::string& folded) {
    auto row =
        db_.one("SELECT id FROM keywords WHERE app_id=? AND lower(label)=? ORDER BY id", {app, folded});
    if (!row) return std::nullopt;
    return row->int_("id").value_or(0);
}

int64_t KeywordRows::insertKeyword(int64_t app, const std::string& label, const std::string& scope,
                                   const std::string& section, int sort) {
    // The imports hand over labels in their stored form already; the rule is
    // the one every other add meets, so no form of a label passes here alone.
    return writeKeyword(app, Keyword::storedLabel(label), scope, section, std::nullopt, sort, false);
}

int64_t KeywordRows::writeKeyword(int64_t app, const std::string& label, const std::string& scope,
                                  const std::string& section, const std::optional<std::string>& why, int sort,
                                  bool orIgnore) {
    // An add that met the row already there does nothing and reads it
    // back; an import's insert that meets one fails, as it always did.
    std::string sql =
        "INSERT INTO keywords(app_id,label,scope,section,why,created,sort) VALUES(?,?,?,?,?,?,?)";
    if (orIgnore) sql += " ON CONFLICT DO NOTHING";
    return db_.run(sql, {app, label, scope, section, why, Clock::nowISO(), sort});
}

}  // namespace stillbrook
