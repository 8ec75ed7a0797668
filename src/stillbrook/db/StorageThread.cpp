/*
 * Keeps one database and thread pair in two atomics, which Forbidden objects set and clear under a
 * mutex and a count, and which the checks compare with the calling thread without a lock.
 * Allowances are counted per thread and lift the rule for their own thread alone. In the build
 * with the check, a hit prints the statement and aborts.
 */
#include "stillbrook/db/StorageThread.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#if defined(TESSARINE_CHECK_STORAGE_THREAD) && __has_include(<sanitizer/common_interface_defs.h>)
#include <sanitizer/common_interface_defs.h>
#define TESSARINE_STORAGE_THREAD_TRACE 1
#endif

namespace stillbrook::StorageThread {

namespace {

// The kept database and thread, read before every statement of every
// thread; the mutex only orders the making and going of Forbidden objects.
std::atomic<const Database*> keptDatabase{nullptr};
std::atomic<std::thread::id> keptThread{};
std::mutex holdersLock;
int holders = 0;

// A count rather than a flag, so with nested allowances the rule stays lifted until the outermost
// one ends.
thread_local int allowances = 0;

#ifdef TESSARINE_CHECK_STORAGE_THREAD
[[noreturn]] void refuse(std::string_view what) {
    const std::string text(what.substr(0, 400));
    std::fprintf(stderr, "Storage was called on the GUI thread, which must never wait on the database: %s\n",
                 text.c_str());
#ifdef TESSARINE_STORAGE_THREAD_TRACE
    __sanitizer_print_stack_trace();
#endif
    std::fflush(stderr);
    std::abort();
}
#endif

}  // namespace

Forbidden::Forbidden(const Database& database) : database_(&database), thread_(std::this_thread::get_id()) {
    std::lock_guard guard(holdersLock);
    // A different pair is ignored while one is kept: holds_ stays false, so the destructor leaves
    // the count and the kept pair alone.
    if (holders > 0 && (keptDatabase.load() != database_ || keptThread.load() != thread_)) return;
    holds_ = true;
    ++holders;
    keptThread.store(thread_);
    keptDatabase.store(database_);
}

Forbidden::~Forbidden() {
    if (!holds_) return;
    std::lock_guard guard(holdersLock);
    if (--holders > 0) return;
    keptDatabase.store(nullptr);
    keptThread.store(std::thread::id{});
}

Allowance::Allowance() {
    ++allowances;
}

Allowance::~Allowance() {
    --allowances;
}

bool checked() {
#ifdef TESSARINE_CHECK_STORAGE_THREAD
    return true;
#else
    return false;
#endif
}

bool forbiddenHere(const Database& database) {
    // Relaxed loads are enough: the kept thread stored its own id, and a thread sees its own
    // earlier stores.
    return allowances == 0 && keptDatabase.load(std::memory_order_relaxed) == &database &&
           keptThread.load(std::memory_order_relaxed) == std::this_thread::get_id();
}

bool keptHere() {
    return allowances == 0 && keptDatabase.load(std::memory_order_relaxed) != nullptr &&
           keptThread.load(std::memory_order_relaxed) == std::this_thread::get_id();
}

void check([[maybe_unused]] const Database& database, [[maybe_unused]] std::string_view sql) {
#ifdef TESSARINE_CHECK_STORAGE_THREAD
    if (forbiddenHere(database)) refuse(sql.substr(0, 200));
#endif
}

void checkFileRead([[maybe_unused]] std::string_view file, [[maybe_unused]] std::string_view sql) {
#ifdef TESSARINE_CHECK_STORAGE_THREAD
    if (keptHere()) refuse(std::string(sql.substr(0, 200)) + " (reading " + std::string(file) + ")");
#endif
}

}  // namespace stillbrook::StorageThread
