#pragma once
// Work off the GUI thread with its outcome handed back to it: the work runs
// on a worker of a pool, and what it returned or threw comes back through
// the event loop, so that it reaches the GUI thread's objects only there.
#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThreadPool>
#include <exception>
#include <functional>
#include <type_traits>
#include <utility>
#include <variant>

namespace quillmere {

// What work run on a worker ended with: the exception it threw, or its result.
template <typename Result>
using Outcome = std::variant<std::exception_ptr, Result>;

// Runs `work()` on a worker, through `start` (which hands a job to a pool),
// and then `settle(outcome)` on the GUI thread.
template <typename Start, typename Work, typename Settle>
void runAndPost(Start&& start, Work work, Settle settle) {
    using Result = std::invoke_result_t<Work&>;
    std::forward<Start>(start)(
        std::function<void()>([work = std::move(work), settle = std::move(settle)]() mutable {
            Outcome<Result> outcome;
            try {
                outcome.template emplace<1>(work());
            } catch (...) {
                outcome.template emplace<0>(std::current_exception());
            }
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [outcome = std::move(outcome), settle = std::move(settle)]() mutable { settle(outcome); },
                Qt::QueuedConnection);
        }));
}

// Runs `work()` on a worker of `pool`; back on the GUI thread, `done(result)`
// or `failed(error)` runs, unless `receiver` is gone by then.
template <typename Work, typename Done, typename Failed>
void runAndPost(QThreadPool& pool, QObject* receiver, Work work, Done done, Failed failed) {
    using Result = std::invoke_result_t<Work&>;
    QPointer<QObject> alive(receiver);
    runAndPost([&pool](std::function<void()> job) { pool.start(std::move(job)); }, std::move(work),
               [alive, done = std::move(done), failed = std::move(failed)](Outcome<Result>& outcome) mutable {
                   if (!alive) return;
                   if (outcome.index() == 1)
                       done(std::move(std::get<1>(outcome)));
                   else
                       failed(std::get<0>(outcome));
               });
}

}  // namespace quillmere
