#pragma once
// Who hears the readings this process's check runs store: each sink is told
// every reading on the run's worker thread just after its commit. Removing a
// sink returns once no call of it is under way, and none starts after.
//
// Built from nothing; the checks part owns it and tells it of each reading
// it stores. Any thread.
#include <cstdint>
#include <functional>
#include <map>
#include <shared_mutex>

namespace stillbrook {

struct StoredReading;

class ReadingSinks final {
public:
    using Sink = std::function<void(const StoredReading&)>;

    ReadingSinks() = default;
    ReadingSinks(const ReadingSinks&) = delete;
    ReadingSinks& operator=(const ReadingSinks&) = delete;

    std::uint64_t add(Sink sink);
    void remove(std::uint64_t id);
    // Tells every sink; one that throws is logged and the others still hear.
    void tell(const StoredReading& stored);

private:
    // A call holds the lock shared, so a removal waits for it.
    std::shared_mutex lock_;
    std::map<std::uint64_t, Sink> sinks_;
    std::uint64_t next_ = 1;
};

}  // namespace stillbrook
