#pragma once
// The History and Competitors screens' own database reads (the cross-app
// change log, funnel freshness, accounts, a competitor's gaps): run once per
// reload on a worker, never on the GUI thread, and handed back to the screen
// through its event loop. A screen gone by then receives nothing; an older
// read that lands after a newer one started is dropped.
#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <memory>
#include <optional>
#include <type_traits>

#include "quillmere/model/WorkPool.h"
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
        workPool().start([this, guard, generation, core = std::move(core), work = std::move(work),
                          done = std::move(done)]() mutable {
            auto result = std::make_shared<std::optional<Result>>();
            try {
                result->emplace(work(*core));
            } catch (...) {
                result->reset();
            }
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [this, guard, generation, result, done = std::move(done)]() mutable {
                    if (!guard) return;
                    --pending_;
                    if (generation == generation_) done(*result);
                },
                Qt::QueuedConnection);
        });
    }
    bool busy() const { return pending_ > 0; }

private:
    int generation_ = 0;
    int pending_ = 0;
};

}  // namespace quillmere
