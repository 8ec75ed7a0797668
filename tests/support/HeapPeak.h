#pragma once
// The most heap a piece of work holds at once, for tests that bound how much
// memory a reader of outside bytes may take. Counted from the sanitizers'
// allocation hooks (AddressSanitizer and ThreadSanitizer both offer them), so
// it counts every allocation, not a sample; a build without them has no
// count and such tests skip.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <functional>
#include <optional>

extern "C" {
__attribute__((weak)) int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*,
                                                                             std::size_t),
                                                                    void (*)(const volatile void*));
__attribute__((weak)) std::size_t __sanitizer_get_allocated_size(const volatile void*);
}

namespace testsupport {

namespace heappeak {
inline std::atomic<bool> counting{false};
inline std::atomic<long long> live{0};
inline std::atomic<long long> peak{0};

inline void allocated(const volatile void*, std::size_t size) {
    if (!counting.load(std::memory_order_relaxed)) return;
    const long long now = live.fetch_add(static_cast<long long>(size)) + static_cast<long long>(size);
    long long seen = peak.load();
    while (now > seen && !peak.compare_exchange_weak(seen, now)) {
    }
}

inline void freed(const volatile void* block) {
    if (!counting.load(std::memory_order_relaxed) || !block) return;
    live.fetch_sub(static_cast<long long>(__sanitizer_get_allocated_size(block)));
}
}  // namespace heappeak

// The peak of heap bytes held by allocations made while `work` ran, above
// what was held when it began; none without the hooks. Work on other threads
// at the same time counts too, so measure work that runs alone.
inline std::optional<std::size_t> heapPeak(const std::function<void()>& work) {
    if (!__sanitizer_install_malloc_and_free_hooks || !__sanitizer_get_allocated_size) return std::nullopt;
    static const bool installed =
        __sanitizer_install_malloc_and_free_hooks(heappeak::allocated, heappeak::freed) != 0;
    if (!installed) return std::nullopt;
    heappeak::live = 0;
    heappeak::peak = 0;
    heappeak::counting = true;
    work();
    heappeak::counting = false;
    return static_cast<std::size_t>(std::max(0LL, heappeak::peak.load()));
}

}  // namespace testsupport
