/*
 * Keeps the one current watch under a mutex, with an atomic flag in front so that statements skip
 * the lock while nothing watches. A Scope sets both and clears both.
 */
#include "stillbrook/db/StatementWatch.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace stillbrook::StatementWatch {

namespace {

struct Watch {
    const Database* database = nullptr;
    Hear hear;
};

std::atomic<bool> watching{false};
std::mutex lock;
std::shared_ptr<const Watch> current;  // under lock

}  // namespace

Scope::Scope(const Database& database, Hear hear) {
    std::lock_guard guard(lock);
    current = std::make_shared<const Watch>(Watch{&database, std::move(hear)});
    watching = true;
}

Scope::~Scope() {
    std::lock_guard guard(lock);
    current.reset();
    watching = false;
}

void note(const Database& database, std::string_view sql) {
    if (!watching.load(std::memory_order_relaxed)) return;
    // The copy keeps the watch alive after the lock is released, so a slow listener blocks no
    // other thread.
    std::shared_ptr<const Watch> watch;
    {
        std::lock_guard guard(lock);
        watch = current;
    }
    if (watch && watch->database == &database) watch->hear(sql);
}

}  // namespace stillbrook::StatementWatch
