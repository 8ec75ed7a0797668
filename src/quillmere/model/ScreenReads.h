#pragma once
// A screen's own database reads (the cross-app change log, funnel freshness,
// accounts, a competitor's gaps, brand words, probe plans): run once per
// reload on a worker, never on the GUI thread, and handed back to the screen
// through its event loop. A screen gone by then receives nothing; an older
// read that lands after a newer one started is dropped.
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

#include "quillmere/model/WorkPool.h"
#include "quillmere/model/Worker.h"
#include "stillbrook/facade/Wrenlow.h"

namespace quillmere {

class ScreenReads {
public:
    // Starts `work(core)` on a worker; `done(result)` runs on the GUI thread
    // when this read is still the newest of `owner`'s and `owner` still
    // exists. A failing read hands back nothing.
    template <typename Work, typename Done>
    void start(QObject* owner, std::shared_ptr<stillbrook::Wrenlow> core, Work work, Done done) {
        using Result = std::invoke_result_t<Work&, stillbrook::Wrenlow&>;
        const int generation = ++generation_;
        ++pending_;
        QPointer<QObject> guard(owner);
        runAndPost([](std::function<void()> job) { workPool().start(std::move(job)); },
                   [core = std::move(core), work = std::move(work)]() mutable { return work(*core); },
                   [this, guard, generation, done = std::move(done)](Outcome<Result>& outcome) mutable {
                       if (!guard) return;
                       --pending_;
                       if (generation != generation_) return;
                       std::optional<Result> result;
                       if (outcome.index() == 1) result.emplace(std::move(std::get<1>(outcome)));
                       done(result);
                   });
    }
    bool busy() const { return pending_ > 0; }

private:
    int generation_ = 0;
    int pending_ = 0;
};

}  // namespace quillmere
