#pragma once
// A check run's tally: search-hint calls against the run's hint budget, hint
// answers served from the day cache, search calls, throttling answers and the
// warnings raised. The run binds its meter as the current one of the thread
// doing its work; the store client counts into whatever meter is current.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace stillbrook {

class RunMeter {
public:
    explicit RunMeter(std::optional<int> hintBudget = std::nullopt) : hintBudget_(hintBudget) {}

    // The meter bound on this thread, or nullptr.
    static std::shared_ptr<RunMeter> current();

    // Binds a meter as current for the life of the object (restoring the one
    // before), on the thread that creates it.
    class Scope {
    public:
        explicit Scope(std::shared_ptr<RunMeter> meter);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        std::shared_ptr<RunMeter> previous_;
    };

    // Wraps work for another thread so that it runs under the meter that is
    // current here and now (how a run's child tasks see the run's meter).
    static std::function<void()> carry(std::function<void()> work);

    std::optional<int> hintBudget() const { return hintBudget_; }

    // One step: refuses (false, nothing counted) once the budget is reached.
    bool takeHint();
    void hintCacheHit();
    void searchCall();
    void throttle();
    // Adds the text unless an equal one is already there.
    void warn(const std::string& text);

    int hintCalls() const;
    int hintCacheHits() const;
    int searchCalls() const;
    int throttles() const;
    std::vector<std::string> warnings() const;
    bool budgetSpent() const;

private:
    mutable std::mutex lock_;
    const std::optional<int> hintBudget_;
    int hintCalls_ = 0;
    int hintCacheHits_ = 0;
    int searchCalls_ = 0;
    int throttles_ = 0;
    std::vector<std::string> warnings_;
};

}  // namespace stillbrook
