#pragma once
// A screen's own database reads (the cross-app change log, funnel freshness,
// accounts, a competitor's gaps, brand words, probe plans): run once per
// reload on a worker, never on the GUI thread, and handed back to the screen
// through its event loop. A screen gone by then receives nothing; an older
// read that lands after a newer one started is dropped. A read that fails
// keeps what the screen shows, and the failure is said.
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

#include "quillmere/model/Attempt.h"
#include "quillmere/model/Feedback.h"
#include "quillmere/model/Handover.h"
#include "quillmere/model/WorkPool.h"
#include "quillmere/model/Worker.h"
#include "stillbrook/log/Log.h"
#include "stillbrook/model/PlainError.h"

namespace quillmere {

class ScreenReads {
public:
    // Starts `work(core)` on a worker; `done(read)` runs on the GUI thread
    // when this read is still the newest of `owner`'s and `owner` still
    // exists. A read that throws comes back as a failed Attempt, which is
    // logged and said (the model's toast, "<what> not read: <sentence>";
    // `what` is worded to begin it, "The change log") before `done` sees
    // it; `done` keeps what the screen shows then.
    template <typename Work, typename Done>
    void start(QObject* owner, Handover& handover, Feedback& feedback, std::string what, Work work,
               Done done) {
        using Result = std::invoke_result_t<Work&, stillbrook::Wrenlow&>;
        const int generation = ++generation_;
        ++pending_;
        QPointer<QObject> guard(owner);
        runAndPost([](std::function<void()> job) { workPool().start(std::move(job)); },
                   [core = handover.sharedWrenlow(), work = std::move(work)]() mutable {
                       return attempt([&] { return work(*core); });
                   },
                   [this, guard, generation, feedback = &feedback, what = std::move(what),
                    done = std::move(done)](Outcome<Attempt<Result>>& outcome) mutable {
                       if (!guard) return;
                       --pending_;
                       if (generation != generation_) return;
                       // attempt() catches whatever the work throws.
                       Attempt<Result> read =
                           outcome.index() == 1 ? std::move(std::get<1>(outcome))
                                                : Attempt<Result>::failed(
                                                      stillbrook::PlainError::describe(std::get<0>(outcome)));
                       kept(*feedback, what, read);
                       done(read);
                   });
    }
    bool busy() const { return pending_ > 0; }

    // One part of a read that may fail while the others go on: a failed
    // part is logged and said as a whole read is; true when it worked. The
    // screen keeps what it showed of that part.
    template <typename T>
    static bool kept(Feedback& feedback, const std::string& what, const Attempt<T>& part) {
        const std::string* failure = part.failure();
        if (!failure) return true;
        stillbrook::Log::warn("screen: " + what + " not read: " + *failure);
        feedback.flash(what + " not read: " + *failure);
        return false;
    }

private:
    int generation_ = 0;
    int pending_ = 0;
};

}  // namespace quillmere
