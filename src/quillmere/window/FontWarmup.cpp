#include "quillmere/window/FontWarmup.h"

#include <fontconfig/fontconfig.h>

#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "quillmere/theme/Motion.h"

namespace quillmere {

struct FontWarmup::State {
    std::mutex lock;
    std::condition_variable ready;
    bool application = false;
    bool cancelled = false;
    std::thread worker;
};

FontWarmup::FontWarmup() : state_(std::make_unique<State>()) {
    state_->worker = std::thread([state = state_.get()] {
        // The configuration is process-wide: the toolkit's own first read
        // finds it loaded.
        FcInit();
        std::unique_lock guard(state->lock);
        state->ready.wait(guard, [state] { return state->application || state->cancelled; });
        if (state->cancelled) return;
        guard.unlock();
        // The font database is shared by every thread and locks itself; the
        // first query fills it.
        QFontDatabase::families();
        // A market's flag comes from the colour emoji face: the first flag
        // looks that face up in the shared list and opens it, several
        // milliseconds the header's first layout would otherwise wait for.
        // Its face falls back from the default face, so the same layout puts
        // the default face's fallback families into the shared cache too.
        // Nothing else is laid out here: the faces a thread opens are its
        // own, and every face this worker opens holds the database's lock
        // that the window's first layouts wait on.
        QFontMetrics(Fonts::flags(14)).horizontalAdvance(QString::fromUtf8("\U0001F1FA\U0001F1F8"));
    });
}

FontWarmup::~FontWarmup() {
    {
        std::lock_guard guard(state_->lock);
        state_->cancelled = true;
    }
    state_->ready.notify_all();
    finish();
}

void FontWarmup::applicationReady() {
    {
        std::lock_guard guard(state_->lock);
        state_->application = true;
    }
    state_->ready.notify_all();
}

void FontWarmup::finish() {
    if (state_->worker.joinable()) state_->worker.join();
}

}  // namespace quillmere
