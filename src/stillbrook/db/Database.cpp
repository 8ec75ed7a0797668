#include "stillbrook/db/Database.h"
#include "stillbrook/db/DatabasePath.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unicode/unistr.h>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <limits>
#include <thread>
#include <unordered_map>

#include "stillbrook/db/DataHome.h"
#include "stillbrook/db/DataSafety.h"
#include "stillbrook/db/Migrations.h"
#include "stillbrook/db/StatementWatch.h"
#include "stillbrook/db/StorageThread.h"
#include "stillbrook/db/private/DBLog.h"
#include "stillbrook/model/MissingRow.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/platform/DatabaseFiles.h"
#include "stillbrook/platform/Files.h"

namespace stillbrook {

namespace {

// How long the write connection waits for another connection's lock.
constexpr int busyTimeoutMs = 5000;

// Joins SQLite's message and the start of the SQL text.
constexpr std::string_view separator = " \u2014 ";

// The start of a statement as one line: every run of white space (the line
// breaks and indents of a long statement) is one space, and at most n
// characters (code points) are kept, with an ellipsis where the text was cut.
std::string statementStart(std::string_view sql, std::size_t n) {
    std::string line;
    std::size_t count = 0;
    bool space = false;
    for (std::size_t i = 0; i < sql.size(); ++i) {
        const auto byte = static_cast<unsigned char>(sql[i]);
        if (byte == ' ' || byte == '\n' || byte == '\r' || byte == '\t' || byte == '\f' || byte == '\v') {
            space = !line.empty();
            continue;
        }
        const bool starts = (byte & 0xC0) != 0x80;
        if (starts && count + (space ? 1 : 0) >= n) {
            line += "\u2026";
            return line;
        }
        if (space) {
            line += ' ';
            ++count;
            space = false;
        }
        line += sql[i];
        if (starts) ++count;
    }
    return line;
}

// SQLite's message for the connection's last failure, " — " and the start
// of the statement.
std::string sqlMessage(sqlite3* db, std::string_view sql, std::size_t chars) {
    std::string message = db ? sqlite3_errmsg(db) : "out of memory";
    message += separator;
    message += statementStart(sql, chars);
    return message;
}

// The statement that failed goes to the log; the user reads the error's
// sentence, which names no statement.
DBError logged(DBError error) {
    dblog::warn("database: " + error.description() + " (code " + std::to_string(error.sqliteCode()) + ")");
    return error;
}

bool isQueryText(std::string_view sql);

// The error of the connection's last failure, with its extended code; a
// failed query is told as a read.
DBError sqlError(sqlite3* db, std::string_view sql, std::size_t chars) {
    DBError error(sqlMessage(db, sql, chars), db ? sqlite3_extended_errcode(db) : SQLITE_NOMEM);
    return logged(isQueryText(sql) ? error.during(DBError::Work::reading) : error);
}

using StatementHandle = std::shared_ptr<sqlite3_stmt>;

StatementHandle prepare(sqlite3* db, std::string_view sql) {
    std::string text(sql);
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, text.c_str(), -1, &raw, nullptr) != SQLITE_OK) {
        sqlite3_finalize(raw);
        throw sqlError(db, sql, 160);
    }
    return StatementHandle(raw, sqlite3_finalize);
}

}  // namespace

// Prepared statements kept by their SQL text, so that the write path of a
// check run (the same few statements thousands of times) prepares each once.
// A statement in use is never handed out twice: a nested use of the same text
// (a visitor of each() that queries again) gets a statement of its own.
class Database::StatementCache {
public:
    // Beyond this many texts (queries built with lists or limits) the cache
    // starts again from empty.
    static constexpr std::size_t limit = 200;

    struct Entry {
        StatementHandle stmt;
        bool busy = false;
    };

    // Looked up by the caller's text as it stands: the write path's
    // statements run to a thousand characters, copied for nothing per use.
    // A long text is hashed by its length, start, middle and end, which tell
    // the statements apart as well; equal texts still decide a match.
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const {
            constexpr std::size_t part = 64;
            std::hash<std::string_view> hash;
            if (text.size() <= 3 * part) return hash(text);
            std::size_t h = hash(text.substr(0, part));
            h = h * 31 + hash(text.substr(text.size() / 2 - part / 2, part));
            h = h * 31 + hash(text.substr(text.size() - part));
            return h * 31 + text.size();
        }
    };

    // Finalizes every statement no lease holds; the others go with their lease.
    void clear() {
        entries.clear();
        ++generation;
    }

    std::unordered_map<std::string, Entry, TextHash, std::equal_to<>> entries;
    // Counts the clears, so a lease knows whether its entry still exists
    // (entries stay in place while others are added).
    std::uint64_t generation = 0;
};

namespace {

// One use of a prepared statement: taken from the cache (or prepared), bound,
// and on every path reset and handed back.
class Statement {
public:
    Statement(Database::StatementCache& cache, sqlite3* db, std::string_view sql) : cache_(cache) {
        auto found = cache_.entries.find(sql);
        if (found != cache_.entries.end() && !found->second.busy) {
            found->second.busy = true;
            stmt_ = found->second.stmt;
            lease(found->second);
            return;
        }
        stmt_ = prepare(db, sql);
        if (found == cache_.entries.end()) {
            if (cache_.entries.size() >= Database::StatementCache::limit) cache_.clear();
            auto added =
                cache_.entries.emplace(std::string(sql), Database::StatementCache::Entry{stmt_, true});
            lease(added.first->second);
        }
    }
    ~Statement() {
        sqlite3_reset(stmt_.get());
        sqlite3_clear_bindings(stmt_.get());
        if (entry_ && generation_ == cache_.generation) entry_->busy = false;
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void bind(const SQLArguments& args) {
        // Bind results are ignored on purpose: surplus arguments fall away and
        // parameters without an argument stay NULL.
        int index = 1;
        for (const auto& value : args) {
            if (auto i = value.intPayload())
                sqlite3_bind_int64(stmt_.get(), index, *i);
            else if (auto r = value.realPayload())
                sqlite3_bind_double(stmt_.get(), index, *r);
            else if (auto t = value.textPayload())
                sqlite3_bind_text(stmt_.get(), index, t->c_str(), int(t->size()), SQLITE_TRANSIENT);
            else
                sqlite3_bind_null(stmt_.get(), index);
            ++index;
        }
    }

    sqlite3_stmt* get() const { return stmt_.get(); }

private:
    void lease(Database::StatementCache::Entry& entry) {
        entry_ = &entry;
        generation_ = cache_.generation;
    }

    Database::StatementCache& cache_;
    StatementHandle stmt_;
    // The cache's entry this use holds busy; none for a statement of its own.
    Database::StatementCache::Entry* entry_ = nullptr;
    std::uint64_t generation_ = 0;
};

// The texts of transaction control, which leave the schema alone.
bool isTransactionControl(std::string_view sql) {
    return sql == "BEGIN IMMEDIATE" || sql == "COMMIT" || sql == "ROLLBACK" ||
           sql.starts_with("SAVEPOINT ") || sql.starts_with("RELEASE ") || sql.starts_with("ROLLBACK TO ");
}

// The name of the savepoint of an inner transaction at a nesting depth.
std::string savepointName(std::size_t depth) {
    return "nest" + std::to_string(depth);
}

// Case-insensitive form of a path for comparing (full Unicode case folding,
// so "Über" and "über" compare equal as they do on a case-insensitive disk).
std::string folded(const std::string& text) {
    std::string out;
    icu::UnicodeString::fromUTF8(text).foldCase().toUTF8String(out);
    return out;
}

bool isSpecialPath(const std::string& path) {
    return path.empty() || path == ":memory:" || path.rfind("file:", 0) == 0;
}

// True for the texts a reader connection may run: a query (SELECT or WITH),
// which must also prove to write nothing once prepared. Pragmas and
// transaction control stay on the write connection, whose settings they
// read or change.
bool isQueryText(std::string_view sql) {
    std::size_t start = 0;
    while (start < sql.size() && std::isspace(static_cast<unsigned char>(sql[start]))) ++start;
    auto startsWith = [&](std::string_view word) {
        if (sql.size() - start < word.size()) return false;
        for (std::size_t i = 0; i < word.size(); ++i)
            if (std::toupper(static_cast<unsigned char>(sql[start + i])) != word[i]) return false;
        return sql.size() - start == word.size() ||
               !std::isalnum(static_cast<unsigned char>(sql[start + word.size()]));
    };
    return startsWith("SELECT") || startsWith("WITH");
}

// The rows of a bound statement, each handed to the visitor as it is read.
template <typename Stmt>
void stepRows(sqlite3* db, Stmt& stmt, std::string_view sql, const std::function<void(Row&&)>& visit) {
    int columns = sqlite3_column_count(stmt.get());
    // One list of names for the whole result. A name given to two columns
    // (SELECT a.id, b.id) names one value, the later column's.
    auto names = std::make_shared<Row::Names>();
    std::vector<std::size_t> slotOf;
    names->reserve(static_cast<std::size_t>(columns));
    slotOf.reserve(static_cast<std::size_t>(columns));
    for (int c = 0; c < columns; ++c) {
        const char* raw = sqlite3_column_name(stmt.get(), c);
        std::string_view name = raw ? raw : "";
        std::size_t slot = 0;
        while (slot < names->size() && (*names)[slot] != name) ++slot;
        if (slot == names->size()) names->emplace_back(name);
        slotOf.push_back(slot);
    }
    std::shared_ptr<const Row::Names> shared = std::move(names);
    int result;
    while ((result = sqlite3_step(stmt.get())) == SQLITE_ROW) {
        std::vector<SQLValue> values(shared->size());
        for (int c = 0; c < columns; ++c) {
            SQLValue& value = values[slotOf[static_cast<std::size_t>(c)]];
            switch (sqlite3_column_type(stmt.get(), c)) {
                case SQLITE_INTEGER:
                    value = SQLValue::integer(sqlite3_column_int64(stmt.get(), c));
                    break;
                case SQLITE_FLOAT:
                    value = SQLValue::real(sqlite3_column_double(stmt.get(), c));
                    break;
                case SQLITE_TEXT: {
                    auto text = reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), c));
                    value = SQLValue::text(text ? std::string(text) : std::string());
                    break;
                }
                default:
                    value = SQLValue();  // BLOB and NULL read as null
                    break;
            }
        }
        visit(Row(shared, std::move(values)));
    }
    if (result != SQLITE_DONE) throw sqlError(db, sql, 120);
}

// The first column of the first row of a bound statement; null without a row.
template <typename Stmt>
SQLValue stepScalar(sqlite3* db, Stmt& stmt, std::string_view sql) {
    int result = sqlite3_step(stmt.get());
    if (result == SQLITE_ROW) {
        // The first column of the first row; callers select one column.
        switch (sqlite3_column_type(stmt.get(), 0)) {
            case SQLITE_INTEGER:
                return SQLValue::integer(sqlite3_column_int64(stmt.get(), 0));
            case SQLITE_FLOAT:
                return SQLValue::real(sqlite3_column_double(stmt.get(), 0));
            case SQLITE_TEXT: {
                auto text = reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), 0));
                return SQLValue::text(text ? std::string(text) : std::string());
            }
            default:
                return SQLValue::null();
        }
    }
    if (result != SQLITE_DONE) throw sqlError(db, sql, 120);
    return SQLValue::null();
}

// Reader connections kept open for the next reads; more are opened when more
// threads read at once (or a visitor reads again), and closed on return.
constexpr std::size_t idleReaderLimit = 4;

}  // namespace

struct Database::Reader {
    sqlite3* db = nullptr;
    StatementCache statements;
    ~Reader() {
        statements.clear();
        if (db) sqlite3_close_v2(db);
    }
};

// A hold that wrote notes the stamp of what it committed as it ends, so
// that the stamps other threads take while the next hold lasts name that
// data instead of being unlike every other. (Another process's commit makes
// them differ anyway: the data did change.)
Database::WriteHold::WriteHold(Database& db) : db_(db) {
    db_.lock_.lock();
    if (db_.holdDepth_++ == 0) {
        db_.holder_.store(std::this_thread::get_id());
        db_.holds_.fetch_add(1);
        if (db_.db_) db_.notedChanges_ = sqlite3_total_changes64(db_.db_);
    }
}

Database::WriteHold::~WriteHold() {
    if (db_.holdDepth_ == 1 && db_.db_ && sqlite3_total_changes64(db_.db_) != db_.notedChanges_)
        db_.noteFreeStamp();
    if (--db_.holdDepth_ == 0) db_.holder_.store(std::thread::id());
    db_.lock_.unlock();
}

void Database::noteFreeStamp() noexcept {
    if (!readersOn_.load() || !db_) return;
    notedChanges_ = sqlite3_total_changes64(db_);
    try {
        (void)stampOfWriter(committedVersion());
    } catch (...) {
        // Only a later stamp taken meanwhile is less exact for it.
    }
}

std::unique_ptr<Database::Reader> Database::takeReader() {
    if (!readersOn_.load() || attached_.load()) return nullptr;
    const auto self = std::this_thread::get_id();
    if (holder_.load() == self || handBegun_.load() == self) return nullptr;
    {
        std::lock_guard guard(readersLock_);
        if (!idleReaders_.empty()) {
            auto reader = std::move(idleReaders_.back());
            idleReaders_.pop_back();
            return reader;
        }
    }
    auto reader = std::make_unique<Reader>();
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path_.c_str(), &reader->db, flags, nullptr) != SQLITE_OK) {
        dblog::error(std::string("database: a connection for reads could not be opened, reads use the write "
                                 "connection: ") +
                     (reader->db ? sqlite3_errmsg(reader->db) : "out of memory"));
        return nullptr;
    }
    sqlite3_busy_timeout(reader->db, 5000);
    // The write connection's settings, and no write can slip through it.
    if (sqlite3_exec(reader->db, "PRAGMA foreign_keys=ON; PRAGMA query_only=ON", nullptr, nullptr, nullptr) !=
        SQLITE_OK) {
        dblog::error(std::string("database: a connection for reads could not be set up, reads use the write "
                                 "connection: ") +
                     sqlite3_errmsg(reader->db));
        return nullptr;
    }
    return reader;
}

void Database::giveBack(std::unique_ptr<Reader> reader) noexcept {
    if (!reader) return;
    std::lock_guard guard(readersLock_);
    if (idleReaders_.size() < idleReaderLimit) idleReaders_.push_back(std::move(reader));
}

Database::Database(std::string path, const Migrations::ProgressWatch& watch)
    : statements_(std::make_unique<StatementCache>()), path_(std::move(path)) {
    // SQLite takes an empty name for a throw-away database: nothing would be kept.
    if (path_.empty()) throw *DatabasePath::refusal(path_);
    if (!isSpecialPath(path_)) {
        // A folder, a pipe, another program's file, a file of two names or a
        // folder that cannot be written is told as what it is, before
        // anything is made beside it.
        if (auto refusal = DatabasePath::refusal(path_)) throw *refusal;
        // The data folder and the file are private to the user: the database
        // holds their apps, keywords and accounts.
        platform::makePrivateFolders(std::filesystem::path(path_).parent_path());
        platform::createPrivateFile(path_);
        // Before a backup this open may take, and never a backup still being
        // written by another process.
        DataSafety::removeInterruptedBackups(path_);
    }
    try {
        openConnection(watch);
    } catch (const DBError& error) {
        closeConnection();
        // Whatever the open was doing (switching to WAL, an update), it is
        // told as the open that failed, never as something not saved.
        if (error.sqliteCode() != 0) throw error.during(DBError::Work::opening);
        throw;
    } catch (...) {
        closeConnection();
        throw;
    }
    platform::DatabaseFiles::hold(path_);
    // Reads beside the write connection need the file itself (not a memory
    // database) and its final schema.
    readersOn_.store(!isSpecialPath(path_));
}

Database::~Database() {
    closeConnection();
    platform::DatabaseFiles::release(path_);
}

void Database::openConnection(const Migrations::ProgressWatch& watch) {
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
    if (path_.rfind("file:", 0) == 0) flags |= SQLITE_OPEN_URI;
    if (sqlite3_open_v2(path_.c_str(), &db_, flags, nullptr) != SQLITE_OK)
        throw DBError("Cannot open database at " + path_, db_ ? sqlite3_extended_errcode(db_) : SQLITE_NOMEM);
    sqlite3_busy_timeout(db_, busyTimeoutMs);
    Migrations::addPhraseForm(db_);

    // A file written by a newer build is refused before anything touches it:
    // switching it to WAL would already rewrite its header.
    if (std::int64_t found = Migrations::schemaVersion(*this); found > Migrations::currentVersion)
        throw DBError(Migrations::newerSchemaMessage(found, Migrations::currentVersion));

    // Another process may hold the file while it switches journal modes.
    for (int attempt = 1;; ++attempt) {
        try {
            exec("PRAGMA journal_mode=WAL");
            break;
        } catch (const DBError& error) {
            if (!error.isBusy() || attempt >= 100) throw;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    sqlite3_wal_hook(db_, &Database::walCommitted, this);
    exec("PRAGMA foreign_keys=ON");
    Migrations::run(*this, watch);
    for (const auto& statement : Indexes::statements) {
        try {
            exec(statement);
        } catch (const DBError&) {
            break;  // the indexes only speed queries up; the open goes on
        }
    }
}

void Database::closeConnection() noexcept {
    readersOn_.store(false);
    {
        std::lock_guard guard(readersLock_);
        idleReaders_.clear();
    }
    {
        std::lock_guard guard(stampLock_);
        if (stampDb_) sqlite3_close_v2(stampDb_);
        stampDb_ = nullptr;
        lastFree_.reset();
    }
    statements_->clear();
    if (db_) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
}

// Runs a plain read on a connection of its own, so that it never waits for
// this process's writes; false, with nothing run, when the statement belongs
// on the write connection.
template <typename Step>
bool Database::onReader(std::string_view sql, const SQLArguments& args, Step&& step) {
    if (!isQueryText(sql)) return false;
    auto reader = takeReader();
    if (!reader) return false;
    struct Back {
        Database& db;
        std::unique_ptr<Reader>& reader;
        ~Back() { db.giveBack(std::move(reader)); }
    } back{*this, reader};
    std::optional<Statement> stmt;
    try {
        stmt.emplace(reader->statements, reader->db, sql);
    } catch (const DBError&) {
        // A name only the write connection knows (an attached file, a
        // temporary table): that connection prepares it or says why not.
    }
    if (!stmt || !sqlite3_stmt_readonly(stmt->get())) return false;
    stmt->bind(args);
    step(reader->db, *stmt);
    return true;
}

std::vector<Row> Database::query(std::string_view sql, const SQLArguments& args) {
    std::vector<Row> rows;
    each(sql, args, [&rows](Row&& row) { rows.push_back(std::move(row)); });
    return rows;
}

void Database::each(std::string_view sql, const SQLArguments& args, const std::function<void(Row&&)>& visit) {
    StorageThread::check(*this, sql);
    StatementWatch::note(*this, sql);
    if (onReader(sql, args, [&](sqlite3* reader, Statement& stmt) { stepRows(reader, stmt, sql, visit); }))
        return;
    WriteHold hold(*this);
    Statement stmt(*statements_, db_, sql);
    stmt.bind(args);
    try {
        stepRows(db_, stmt, sql, visit);
    } catch (const DBError& error) {
        if (error.sqliteCode() != SQLITE_CONSTRAINT_FOREIGNKEY) throw;
        sqlite3_reset(stmt.get());
        throwMissingReference(sql, args);
        throw;
    }
}

std::optional<Row> Database::one(std::string_view sql, const SQLArguments& args) {
    auto rows = query(sql, args);
    if (rows.empty()) return std::nullopt;
    return std::move(rows.front());
}

SQLValue Database::scalar(std::string_view sql, const SQLArguments& args) {
    StorageThread::check(*this, sql);
    StatementWatch::note(*this, sql);
    SQLValue value;
    if (onReader(sql, args, [&](sqlite3* reader, Statement& stmt) { value = stepScalar(reader, stmt, sql); }))
        return value;
    WriteHold hold(*this);
    Statement stmt(*statements_, db_, sql);
    stmt.bind(args);
    return stepScalar(db_, stmt, sql);
}

std::int64_t Database::run(std::string_view sql, const SQLArguments& args) {
    StorageThread::check(*this, sql);
    StatementWatch::note(*this, sql);
    WriteHold hold(*this);
    Statement stmt(*statements_, db_, sql);
    stmt.bind(args);
    int result = sqlite3_step(stmt.get());
    if (result != SQLITE_ROW && result != SQLITE_DONE) {
        DBError error = sqlError(db_, sql, 120);
        if (error.sqliteCode() == SQLITE_CONSTRAINT_FOREIGNKEY) {
            sqlite3_reset(stmt.get());
            throwMissingReference(sql, args);
        }
        throw error;
    }
    return sqlite3_last_insert_rowid(db_);
}

namespace {

// What a user calls the rows other rows refer to.
std::optional<std::string> rowNoun(std::string_view parentTable) {
    if (parentTable == "apps") return "app";
    if (parentTable == "folders") return "folder";
    if (parentTable == "keywords") return "keyword";
    if (parentTable == "shot_sets") return "screenshot set";
    if (parentTable == "shots") return "screenshot";
    return std::nullopt;
}

std::string quotedName(std::string_view name) {
    std::string out = "\"";
    for (char c : name) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

// The table an INSERT, REPLACE or UPDATE statement writes; none for any
// other text.
std::optional<std::string> writtenTable(std::string_view sql) {
    std::vector<std::string> words;
    std::string word;
    for (std::size_t i = 0; i <= sql.size() && words.size() < 6; ++i) {
        const char c = i < sql.size() ? sql[i] : ' ';
        if (std::isspace(static_cast<unsigned char>(c)) || c == '(') {
            if (!word.empty()) words.push_back(std::exchange(word, {}));
            if (c == '(') break;
        } else {
            word += c;
        }
    }
    auto is = [&](std::size_t at, std::string_view expected) {
        if (at >= words.size() || words[at].size() != expected.size()) return false;
        for (std::size_t i = 0; i < expected.size(); ++i)
            if (std::toupper(static_cast<unsigned char>(words[at][i])) != expected[i]) return false;
        return true;
    };
    std::size_t at = 0;
    if (is(0, "INSERT") || is(0, "REPLACE")) {
        while (at < words.size() && !is(at, "INTO")) ++at;
        ++at;
    } else if (is(0, "UPDATE")) {
        at = is(1, "OR") ? 3 : 1;
    } else {
        return std::nullopt;
    }
    if (at >= words.size()) return std::nullopt;
    std::string name = words[at];
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
    if (name.empty() || name.find_first_of("\".'`[]") != std::string::npos) return std::nullopt;
    return name;
}

int plainExec(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

}  // namespace

// SQLite says only that a reference failed, not which. The statement is run
// once more with the references checked at the end instead, inside a
// savepoint that is then rolled back: the check names the row written and the
// table it refers to, and that row's column names the id that is not there.
// Nothing of the second run stays.
void Database::throwMissingReference(std::string_view sql, const SQLArguments& args) {
    if (plainExec(db_, "SAVEPOINT missing_reference") != SQLITE_OK) return;
    std::optional<MissingRowError> missing;
    try {
        plainExec(db_, "PRAGMA defer_foreign_keys=ON");
        Statement again(*statements_, db_, sql);
        again.bind(args);
        int result;
        while ((result = sqlite3_step(again.get())) == SQLITE_ROW) {
        }
        auto findIn = [&](const std::string& checkSql) {
            Statement check(*statements_, db_, checkSql);
            while (!missing && sqlite3_step(check.get()) == SQLITE_ROW) {
                auto column = [&](int c) {
                    auto text = reinterpret_cast<const char*>(sqlite3_column_text(check.get(), c));
                    return std::string(text ? text : "");
                };
                const std::string table = column(0);
                const auto noun = rowNoun(column(2));
                if (!noun || sqlite3_column_type(check.get(), 1) != SQLITE_INTEGER) continue;
                const std::int64_t rowid = sqlite3_column_int64(check.get(), 1);
                const std::int64_t fkid = sqlite3_column_int64(check.get(), 3);
                std::string from;
                Statement keys(*statements_, db_, "PRAGMA foreign_key_list(" + quotedName(table) + ")");
                while (sqlite3_step(keys.get()) == SQLITE_ROW)
                    if (sqlite3_column_int64(keys.get(), 0) == fkid) {
                        auto text = reinterpret_cast<const char*>(sqlite3_column_text(keys.get(), 3));
                        from = text ? text : "";
                    }
                if (from.empty()) continue;
                Statement value(
                    *statements_, db_,
                    "SELECT " + quotedName(from) + " FROM " + quotedName(table) + " WHERE rowid=?");
                value.bind({rowid});
                if (sqlite3_step(value.get()) == SQLITE_ROW &&
                    sqlite3_column_type(value.get(), 0) == SQLITE_INTEGER)
                    missing.emplace(*noun, sqlite3_column_int64(value.get(), 0));
            }
        };
        if (result == SQLITE_DONE) {
            // The table the statement writes is looked at first: a check of
            // every table reads each of their rows.
            if (auto table = writtenTable(sql)) {
                try {
                    findIn("PRAGMA foreign_key_check(" + quotedName(*table) + ")");
                } catch (const DBError&) {
                    // A name the statement's words gave wrongly: every table is checked below.
                }
            }
            if (!missing) findIn("PRAGMA foreign_key_check");
        }
    } catch (const DBError& error) {
        // The second run is only a way to name the row; its own failure
        // leaves the first one's error to be told.
        dblog::warn("database: cannot tell which reference failed: " + error.description());
    }
    plainExec(db_, "ROLLBACK TO missing_reference");
    plainExec(db_, "PRAGMA defer_foreign_keys=OFF");
    plainExec(db_, "RELEASE missing_reference");
    if (missing) throw *missing;
}

int Database::runCount(std::string_view sql, const SQLArguments& args) {
    WriteHold hold(*this);
    run(sql, args);
    return sqlite3_changes(db_);
}

void Database::exec(std::string_view sql) {
    StorageThread::check(*this, sql);
    StatementWatch::note(*this, sql);
    WriteHold hold(*this);
    // A script may change the schema; kept statements would then be prepared
    // against tables that are gone or changed.
    if (!isTransactionControl(sql)) statements_->clear();
    std::string text(sql);
    char* error = nullptr;
    const int result = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &error);
    // A transaction begun by hand keeps its thread's reads on this connection
    // until the connection is out of it again.
    if (sqlite3_get_autocommit(db_) == 0) {
        if (sql.starts_with("BEGIN") && handBegun_.load() == std::thread::id())
            handBegun_.store(std::this_thread::get_id());
    } else if (handBegun_.load() == std::this_thread::get_id()) {
        handBegun_.store(std::thread::id());
    }
    // A file attached to the write connection is known to it alone: while one
    // is, every read goes through it. (Schema 0 is main, 1 temp.)
    attached_.store(sqlite3_db_name(db_, 2) != nullptr);
    if (result != SQLITE_OK) {
        std::string message = error ? error : "unknown";
        sqlite3_free(error);
        message += separator;
        message += statementStart(sql, 120);
        throw logged(DBError(message, sqlite3_extended_errcode(db_)));
    }
}

void Database::transactionBegin() {
    // Inside a transaction already (an importer's own, or one begun by hand)
    // the inner one is a savepoint: its failure undoes only its own work.
    if (sqlite3_get_autocommit(db_) == 0) {
        exec("SAVEPOINT " + savepointName(nesting_.size()));
        nesting_.push_back(true);
        return;
    }
    exec("BEGIN IMMEDIATE");
    nesting_.push_back(false);
}

bool Database::transactionWithin(std::chrono::milliseconds bound, const std::function<void()>& body) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    if (!lock_.try_lock_until(deadline)) return false;
    // The hold takes the recursive lock once more; the timed take ends here.
    WriteHold hold(*this);
    lock_.unlock();
    // Inside this thread's transaction already: a savepoint, which never waits.
    if (sqlite3_get_autocommit(db_) == 0) {
        transaction(body);
        return true;
    }
    constexpr std::string_view begin = "BEGIN IMMEDIATE";
    StorageThread::check(*this, begin);
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    sqlite3_busy_timeout(db_, static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, busyTimeoutMs)));
    const int begun = sqlite3_exec(db_, begin.data(), nullptr, nullptr, nullptr);
    sqlite3_busy_timeout(db_, busyTimeoutMs);
    if (begun != SQLITE_OK) {
        const int primary = begun & 0xff;
        if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) return false;
        throw sqlError(db_, begin, 120);
    }
    // As exec() notes a transaction begun through it.
    if (handBegun_.load() == std::thread::id()) handBegun_.store(std::this_thread::get_id());
    nesting_.push_back(false);
    try {
        body();
    } catch (...) {
        transactionRollback();
        throw;
    }
    transactionCommit();
    return true;
}

void Database::transactionRollback() noexcept {
    const bool inner = !nesting_.empty() && nesting_.back();
    if (!nesting_.empty()) nesting_.pop_back();
    try {
        if (inner) {
            const std::string name = savepointName(nesting_.size());
            exec("ROLLBACK TO " + name);
            exec("RELEASE " + name);
        } else {
            exec("ROLLBACK");
        }
    } catch (...) {
        // The body's or the commit's error is the one that matters.
    }
}

void Database::transactionCommit() {
    const bool inner = !nesting_.empty() && nesting_.back();
    // From the commit to noting its stamp, readers that see the commit give
    // this thread that moment rather than take a stamp unlike every other.
    if (!inner) committing_.store(true);
    try {
        exec(inner ? "RELEASE " + savepointName(nesting_.size() - 1) : std::string("COMMIT"));
    } catch (...) {
        endCommitting();
        foldDue_ = false;
        transactionRollback();
        throw;
    }
    if (!nesting_.empty()) nesting_.pop_back();
    // The commit's own stamp, for the readers that come before this hold
    // ends (a holder may go on to other work first).
    if (nesting_.empty()) noteFreeStamp();
    endCommitting();
    if (std::exchange(foldDue_, false))
        sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
}

// SQLite folds the log back into the file once the log holds a thousand
// pages, inside the commit that reached that size. A transaction's commit
// folds it only once its stamp is noted: the fold can take milliseconds,
// and readers that saw the commit wait for that stamp. A passive fold never
// waits for a reader or another process.
int Database::walCommitted(void* self, sqlite3* db, const char* schema, int pages) {
    constexpr int foldPages = 1000;
    auto& database = *static_cast<Database*>(self);
    database.commits_.fetch_add(1, std::memory_order_relaxed);
    if (pages < foldPages) return SQLITE_OK;
    if (database.committing_.load()) {
        database.foldDue_ = true;
        return SQLITE_OK;
    }
    sqlite3_wal_checkpoint_v2(db, schema, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    return SQLITE_OK;
}

void Database::endCommitting() noexcept {
    if (!committing_.load()) return;
    {
        std::lock_guard guard(commitLock_);
        committing_.store(false);
    }
    commitEnded_.notify_all();
}

std::int64_t Database::changeStamp() {
    StorageThread::check(*this, "PRAGMA data_version");
    // Read before the write connection's figures: a commit that lands between
    // the two can then only make a later stamp differ from this one.
    const std::optional<std::uint64_t> committed = committedVersion();
    // A write of this process holds the write connection, and may wait there
    // for another process's lock for seconds: the stamp never waits for it.
    std::unique_lock guard(lock_, std::try_to_lock);
    if (!guard.owns_lock()) return stampWhileHeld(committed);
    return stampOfWriter(committed);
}

std::int64_t Database::stampOfWriter(std::optional<std::uint64_t> committed) {
    std::uint64_t version = 0;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, "PRAGMA data_version", -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW)
        version = static_cast<std::uint64_t>(sqlite3_column_int64(stmt, 0));
    sqlite3_finalize(stmt);
    // Wrapping arithmetic: only the change of the number matters. The write
    // connection's data_version moves with other connections' commits, its
    // total of changed rows with its own writes.
    std::uint64_t stamp = version * 1000000007ULL;
    stamp += static_cast<std::uint64_t>(static_cast<std::int64_t>(sqlite3_total_changes(db_)));
    const auto result = static_cast<std::int64_t>(stamp);
    // Kept for the stamps asked while a write holds the connection, unless
    // it counts writes not committed yet (this thread's own transaction, one
    // begun by hand, or a writing statement a visitor is still stepping). A
    // hold between writes, each committed, is a stamp of committed data.
    if (committed && sqlite3_get_autocommit(db_) != 0 && (holdDepth_ == 0 || !writeUnderway())) {
        std::lock_guard stampGuard(stampLock_);
        lastFree_ = FreeStamp{*committed, result};
    }
    return result;
}

bool Database::writeUnderway() {
    for (sqlite3_stmt* stmt = sqlite3_next_stmt(db_, nullptr); stmt; stmt = sqlite3_next_stmt(db_, stmt)) {
        if (sqlite3_stmt_busy(stmt) && !sqlite3_stmt_readonly(stmt)) return true;
    }
    return false;
}

std::int64_t Database::stampWhileHeld(std::optional<std::uint64_t> committed) {
    for (int look = 0;; ++look) {
        {
            std::lock_guard guard(stampLock_);
            // Nothing was committed since the last stamp taken with the
            // connection free: the data the reads see is the data that stamp
            // names.
            if (committed && lastFree_ && lastFree_->committed == *committed) return lastFree_->stamp;
        }
        if (look == 1 || !committed) break;
        // The holder's own commit may have landed between the look at what
        // is committed and now, its stamp noted a moment later: the reader
        // waits for that moment, as what is committed now may be what the
        // noted stamp names. A transaction begun IMMEDIATE commits without
        // waiting for another process; the bound is for a holder the
        // processor leaves waiting. On a busy machine that can be several
        // milliseconds, and a stamp given up on tells the window its data
        // changed, which costs it a whole reload. A stamp newer than the one
        // read before only makes the next stamp differ sooner.
        {
            std::unique_lock wait(commitLock_);
            commitEnded_.wait_for(wait, std::chrono::milliseconds(250), [&] { return !committing_.load(); });
        }
        committed = committedVersion();
    }
    std::lock_guard guard(stampLock_);
    // Otherwise a stamp of this hold and of what was committed so far, in a
    // range that the stamps taken with the connection free (small numbers)
    // never reach: unlike any stamp before or after it.
    const std::uint64_t hold = holds_.load() & 0xffffffffULL;
    const std::uint64_t seen = committed.value_or(0) & 0xffffffULL;
    return std::numeric_limits<std::int64_t>::min() + static_cast<std::int64_t>((hold << 24) | seen);
}

std::optional<std::uint64_t> Database::committedVersion() {
    // A memory database has no other connection to ask.
    if (!readersOn_.load()) return std::nullopt;
    std::lock_guard guard(stampLock_);
    if (!stampDb_) {
        if (sqlite3_open_v2(path_.c_str(), &stampDb_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
                SQLITE_OK ||
            sqlite3_exec(stampDb_, "PRAGMA query_only=ON", nullptr, nullptr, nullptr) != SQLITE_OK) {
            dblog::error(std::string("database: a connection for change stamps could not be opened: ") +
                         (stampDb_ ? sqlite3_errmsg(stampDb_) : "out of memory"));
            sqlite3_close_v2(stampDb_);
            stampDb_ = nullptr;
            return std::nullopt;
        }
        // A busy file gives no answer rather than a wait.
        sqlite3_busy_timeout(stampDb_, 0);
    }
    std::optional<std::uint64_t> version;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(stampDb_, "PRAGMA data_version", -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW)
        version = static_cast<std::uint64_t>(sqlite3_column_int64(stmt, 0));
    sqlite3_finalize(stmt);
    return version;
}

std::filesystem::path Database::canonicalForm(const std::filesystem::path& path) {
    std::filesystem::path absolute = std::filesystem::absolute(path).lexically_normal();
    std::filesystem::path name = absolute.filename();
    std::filesystem::path folder = absolute.parent_path();
    if (name.empty()) {  // a trailing slash: the last real component is the name
        name = folder.filename();
        folder = folder.parent_path();
    }
    std::error_code ec;
    std::filesystem::path resolved = std::filesystem::weakly_canonical(folder, ec);
    if (ec) resolved = folder;
    return resolved / name;
}

std::string Database::hardLinkRefusal(const std::string& path) {
    return DatabasePath::hardLinkSentence(path);
}

bool Database::sameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
    struct stat first {};
    struct stat second {};
    if (::stat(a.c_str(), &first) != 0 || ::stat(b.c_str(), &second) != 0) return false;
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

void Database::export_(const std::filesystem::path& to, bool /*userExport*/) {
    std::filesystem::path destination = canonicalForm(to);
    std::filesystem::path live = canonicalForm(path_);
    std::string destinationLower = TextTools::asciiLower(destination.string());
    std::string destinationFolded = folded(destination.string());
    // "-pace" is the shared pace's side file, kept beside the database.
    for (std::string_view suffix : {"", "-wal", "-shm", "-journal", "-pace"}) {
        if (destinationFolded == folded(live.string() + std::string(suffix)))
            throw DBError("That is the database Tessarine has open. Choose another name or folder.");
    }
    if (sameFile(destination, live))
        throw DBError("That is the database Tessarine has open. Choose another name or folder.");
    if (destinationLower.ends_with("-wal") || destinationLower.ends_with("-shm") ||
        destinationLower.ends_with("-journal") || destinationLower.ends_with("-pace"))
        throw DBError("That name belongs to a database's working file. Choose another name.");

    std::filesystem::path temp = destination.parent_path() /
                                 ("." + destination.filename().string() + ".export-" + platform::randomTag());
    // Held until the copy is renamed or removed: a process that finds the
    // temporary copy (the next open cleaning the Backups folder) knows from
    // it at once whether this writer still lives.
    platform::WriterLock writing(temp.string() + ".lock");
    struct TempRemover {
        std::filesystem::path path;
        ~TempRemover() {
            std::error_code ec;
            std::filesystem::remove(path, ec);
        }
    } remover{temp};

    // The copy is made into an empty file created owner-only, so no moment
    // exists in which other users could read it. VACUUM INTO accepts an
    // existing empty file.
    platform::createPrivateFile(temp);
    std::string quoted;
    for (char c : temp.string()) {
        quoted += c;
        if (c == '\'') quoted += '\'';
    }
    const std::string vacuum = "VACUUM INTO '" + quoted + "'";
    if (isSpecialPath(path_)) {
        exec(vacuum);
    } else {
        // A connection of its own reads what is committed, in one read
        // transaction: the copy is one moment of the file, and it can be
        // taken while this process holds the write lock so that no other
        // process commits between the copy and what the holder does next
        // (a restore replacing the content, an update's steps).
        StorageThread::check(*this, vacuum);
        sqlite3* copier = nullptr;
        if (sqlite3_open_v2(path_.c_str(), &copier, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
            SQLITE_OK) {
            std::string message = copier ? sqlite3_errmsg(copier) : "out of memory";
            sqlite3_close_v2(copier);
            throw logged(DBError("Cannot copy the database: " + message));
        }
        sqlite3_busy_timeout(copier, busyTimeoutMs);
        char* error = nullptr;
        const int result = sqlite3_exec(copier, vacuum.c_str(), nullptr, nullptr, &error);
        if (result != SQLITE_OK) {
            std::string message = error ? error : "unknown";
            sqlite3_free(error);
            const int code = sqlite3_extended_errcode(copier);
            sqlite3_close_v2(copier);
            throw logged(DBError(message + std::string(separator) + "VACUUM INTO", code));
        }
        sqlite3_close_v2(copier);
    }
    ::chmod(temp.c_str(), 0600);
    // rename(2) replaces an existing destination atomically.
    std::filesystem::rename(temp, destination);
}

void Database::restoreContent(const std::string& from, const std::function<void()>& whileLocked) {
    StorageThread::check(*this, "restore from a backup");
    WriteHold hold(*this);
    statements_->clear();
    sqlite3* source = nullptr;
    if (sqlite3_open_v2(from.c_str(), &source, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(source);
        throw DBError("Cannot open the backup at " + from);
    }
    // The work under the lock runs after the first page, so the backup
    // needs a second: a file of one page holds no table of ours anyway.
    if (whileLocked) {
        sqlite3_stmt* count = nullptr;
        int pages = 0;
        if (sqlite3_prepare_v2(source, "PRAGMA page_count", -1, &count, nullptr) == SQLITE_OK &&
            sqlite3_step(count) == SQLITE_ROW)
            pages = sqlite3_column_int(count, 0);
        sqlite3_finalize(count);
        if (pages < 2) {
            sqlite3_close_v2(source);
            throw DBError("The backup at " + from + " holds no data, so nothing was changed.");
        }
    }
    sqlite3_backup* backup = sqlite3_backup_init(db_, "main", source, "main");
    if (!backup) {
        std::string message = sqlite3_errmsg(db_);
        int code = sqlite3_extended_errcode(db_);
        sqlite3_close_v2(source);
        throw DBError("Cannot restore: " + message, code);
    }
    // The first step copies one page and takes the write lock of the live
    // file, which the backup keeps until its last step commits: whatever
    // runs in between sees the file as it was, and no other process commits
    // until the new content is in (they wait on their busy time-out).
    int result;
    int retries = 0;
    bool locked = false;
    for (;;) {
        result = sqlite3_backup_step(backup, locked ? -1 : 1);
        if (result == SQLITE_BUSY || result == SQLITE_LOCKED) {
            ++retries;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        } else if (result == SQLITE_OK && !locked) {
            locked = true;
            if (whileLocked) {
                try {
                    whileLocked();
                } catch (...) {
                    // Finishing an unfinished backup rolls the destination
                    // back: the file stays as it was.
                    sqlite3_backup_finish(backup);
                    sqlite3_close_v2(source);
                    throw;
                }
            }
            continue;
        }
        bool goOn = result == SQLITE_OK || result == SQLITE_BUSY || result == SQLITE_LOCKED;
        if (!goOn || retries >= 150) break;
    }
    sqlite3_backup_finish(backup);
    if (result == SQLITE_DONE) {
        sqlite3_close_v2(source);
        return;
    }
    std::string message = sqlite3_errmsg(db_);
    sqlite3_close_v2(source);
    throw DBError("Restore stopped: " + message, result);
}

std::string Database::defaultPath() {
    return (DataHome::folder(DataHome::userHome()) / "wrenlow.sqlite").string();
}

std::string Database::legacyDefaultPath() {
    return (DataHome::legacyFolder(DataHome::userHome()) / "wrenlow.sqlite").string();
}

}  // namespace stillbrook
