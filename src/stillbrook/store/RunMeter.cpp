/*
 * Keeps the current meter in a thread-local pointer that Scope swaps and puts back, while each
 * meter's own mutex guards its tally, so threads sharing one meter through carry() can count at
 * once.
 */
#include "stillbrook/store/RunMeter.h"

#include <algorithm>

namespace stillbrook {

namespace {
thread_local std::shared_ptr<RunMeter> boundMeter;
}

std::shared_ptr<RunMeter> RunMeter::current() {
    return boundMeter;
}

RunMeter::Scope::Scope(std::shared_ptr<RunMeter> meter) : previous_(std::move(boundMeter)) {
    boundMeter = std::move(meter);
}

// Nested scopes must end in reverse order on the thread that made them, or a stale meter is bound
// again.
RunMeter::Scope::~Scope() {
    boundMeter = std::move(previous_);
}

std::function<void()> RunMeter::carry(std::function<void()> work) {
    // The meter is captured when carry() is called, not when the work runs; a null one is bound
    // too, hiding the worker thread's own.
    return [meter = current(), work = std::move(work)] {
        Scope scope(meter);
        work();
    };
}

bool RunMeter::takeHint() {
    std::lock_guard lock(lock_);
    // Test and count share one lock: with a budget of 3, the fourth call is refused and the count
    // stays 3.
    if (hintBudget_ && hintCalls_ >= *hintBudget_) return false;
    hintCalls_ += 1;
    return true;
}

void RunMeter::hintCacheHit() {
    std::lock_guard lock(lock_);
    hintCacheHits_ += 1;
}

void RunMeter::searchCall() {
    std::lock_guard lock(lock_);
    searchCalls_ += 1;
}

void RunMeter::throttle() {
    std::lock_guard lock(lock_);
    throttles_ += 1;
}

void RunMeter::warn(const std::string& text) {
    std::lock_guard lock(lock_);
    if (std::find(warnings_.begin(), warnings_.end(), text) == warnings_.end()) warnings_.push_back(text);
}

int RunMeter::hintCalls() const {
    std::lock_guard lock(lock_);
    return hintCalls_;
}

int RunMeter::hintCacheHits() const {
    std::lock_guard lock(lock_);
    return hintCacheHits_;
}

int RunMeter::searchCalls() const {
    std::lock_guard lock(lock_);
    return searchCalls_;
}

int RunMeter::throttles() const {
    std::lock_guard lock(lock_);
    return throttles_;
}

std::vector<std::string> RunMeter::warnings() const {
    std::lock_guard lock(lock_);
    return warnings_;
}

bool RunMeter::budgetSpent() const {
    std::lock_guard lock(lock_);
    return hintBudget_ && hintCalls_ >= *hintBudget_;
}

}  // namespace stillbrook
