#pragma once
// How a model reaches the core (Handover.h): the work runs on a worker of the window's
// work pool, its result comes back to the GUI thread through the event
// loop, and is dropped when the model is gone by then. An exception of the
// work comes back as its exception_ptr; one of quiet work is dropped.
#include <exception>
#include <functional>
#include <memory>
#include <type_traits>
#include <variant>

#include "quillmere/model/Feedback.h"
#include "quillmere/model/Handover.h"
#include "quillmere/model/Worker.h"

namespace quillmere {

template <typename Work, typename Done>
void Handover::inBackground(Work work, Done done, std::optional<std::string> failContext) {
    launch(std::move(work), std::move(done), std::move(failContext), true);
}

template <typename Work, typename Done>
void Handover::readQuietly(Work work, Done done, int priority) {
    launch(std::move(work), std::move(done), std::nullopt, false, priority);
}

template <typename Work, typename Done>
void Handover::launch(Work work, Done done, std::optional<std::string> failContext, bool counted,
                      int priority) {
    using Result = std::invoke_result_t<Work&, stillbrook::Wrenlow&>;
    if (counted) ++pending_;
    std::shared_ptr<stillbrook::Wrenlow> core = wrenlow_;
    std::shared_ptr<bool> alive = alive_;
    runAndPost([this, priority](std::function<void()> job) { startWork(std::move(job), priority); },
               [core, work = std::move(work)]() mutable { return work(*core); },
               [alive, this, failContext, counted, done = std::move(done)](Outcome<Result>& outcome) mutable {
                   if (!*alive) return;
                   if (counted) --pending_;
                   if constexpr (std::is_invocable_v<Done&, Result&>) {
                       if (outcome.index() == 1) {
                           done(std::get<1>(outcome));
                       } else if (counted) {
                           feedback_.fail(std::get<0>(outcome), failContext);
                       }
                   } else {
                       done(outcome);
                   }
               });
}

}  // namespace quillmere
