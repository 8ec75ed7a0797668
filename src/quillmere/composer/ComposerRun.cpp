#include "quillmere/composer/ComposerRun.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include "quillmere/composer/ComposerState.h"
#include "quillmere/model/Feedback.h"
#include "stillbrook/model/Error.h"

namespace quillmere {

using namespace stillbrook;

ComposerRun::ComposerRun(ComposerState& state) : state_(state) {}

std::stop_token ComposerRun::begin(int total) {
    progress_ = Progress{0, total};
    stop_ = std::stop_source();
    return stop_.get_token();
}

std::function<void(int, int)> ComposerRun::reporter() {
    // Reports may come from any thread; they land on the GUI thread while
    // the run is still shown. The run lives as long as its state.
    QPointer<ComposerState> self(&state_);
    return [self, run = this](int done, int total) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, run, done, total] {
                if (self && run->progress_) {
                    run->progress_ = Progress{done, total};
                    self->announce();
                }
            },
            Qt::QueuedConnection);
    };
}

void ComposerRun::ended(std::exception_ptr error, const std::string& context) {
    progress_ = std::nullopt;
    state_.announce();
    // A stop ends quietly; anything else is one toast.
    try {
        std::rethrow_exception(error);
    } catch (const CancellationError&) {
        // A stop ends quietly.
        return;
    } catch (...) {
        // Any other failure is the toast below.
    }
    state_.feedback().fail(error, context);
}

}  // namespace quillmere
