#include "stillbrook/facade/checks/ReadingSinks.h"

#include <mutex>
#include <string>

#include "stillbrook/facade/checks/CheckWork.h"
#include "stillbrook/log/Log.h"
#include "stillbrook/model/PlainError.h"

namespace stillbrook {

std::uint64_t ReadingSinks::add(Sink sink) {
    std::unique_lock guard(lock_);
    const std::uint64_t id = next_++;
    sinks_.emplace(id, std::move(sink));
    return id;
}

void ReadingSinks::remove(std::uint64_t id) {
    // Taken alone: a call under way holds the lock shared until it returns.
    std::unique_lock guard(lock_);
    sinks_.erase(id);
}

void ReadingSinks::tell(const StoredReading& stored) {
    std::shared_lock guard(lock_);
    for (const auto& [id, sink] : sinks_) {
        try {
            sink(stored);
        } catch (...) {
            // The reading is stored either way; whoever shows it reads it later.
            Log::warn("a stored reading of job #" + std::to_string(stored.jobId) +
                      " was not told: " + PlainError::describe(std::current_exception()));
        }
    }
}

}  // namespace stillbrook
