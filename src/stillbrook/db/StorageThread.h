#pragma once
// The thread that must never wait on a database: a window's GUI thread, for
// which every wait is a frozen window. The core knows it only by its id.
//
// In the checked build (the sanitizer build) a statement that thread runs on
// the database it is kept from, or on a backup it reads to check or copy,
// prints the statement and where it was called from, and aborts; in every
// other build the check does nothing.
#include <string_view>
#include <thread>

namespace stillbrook {

class Database;

namespace StorageThread {

// While one lives, the thread that made it runs no statement on the
// database. One database and thread at a time (a process has one window);
// several objects may keep the same pair, and the last one gone lifts it.
class Forbidden {
public:
    explicit Forbidden(const Database& database);
    ~Forbidden();
    Forbidden(const Forbidden&) = delete;
    Forbidden& operator=(const Forbidden&) = delete;

private:
    const Database* database_;
    std::thread::id thread_;
    bool holds_ = false;
};

// While one lives, the thread that made it may run statements where it is
// kept from them: the writes at quitting, which no event loop is left to
// answer.
class Allowance {
public:
    Allowance();
    ~Allowance();
    Allowance(const Allowance&) = delete;
    Allowance& operator=(const Allowance&) = delete;
};

// Whether this build checks at all.
bool checked();

// Whether a statement of the calling thread on the database is a fault now.
bool forbiddenHere(const Database& database);

// Whether the calling thread is the one kept from storage now (whichever
// database it is kept from, and no allowance lifting it).
bool keptHere();

// Called by the database before each statement.
void check(const Database& database, std::string_view sql);

// Called before each statement on a file read outside a database of this
// program's (a backup being checked before a restore, a file copied through
// SQLite's backup): such a read takes as long as the file is large, so the
// thread kept from storage must not make it either.
void checkFileRead(std::string_view file, std::string_view sql);

}  // namespace StorageThread
}  // namespace stillbrook
