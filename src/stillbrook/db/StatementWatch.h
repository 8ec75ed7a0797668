#pragma once
// Hearing what a database runs: while a watch lives, every statement run on
// its database is told to it, before it runs, on the thread that runs it.
// For the tests and benchmarks that count what a piece of work reads; with
// no watch set a statement costs one atomic load more.
#include <functional>
#include <string_view>

namespace stillbrook {

class Database;

namespace StatementWatch {

using Hear = std::function<void(std::string_view sql)>;

// One watch at a time in a process; `hear` must be safe to call from any
// thread. No call starts once the watch is gone (one under way finishes), so
// what it counts into must outlive it a little.
class Scope {
public:
    Scope(const Database& database, Hear hear);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
};

// Called by the database before each statement.
void note(const Database& database, std::string_view sql);

}  // namespace StatementWatch
}  // namespace stillbrook
