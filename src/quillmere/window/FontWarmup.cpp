#include "quillmere/window/FontWarmup.h"

#include <dlfcn.h>
#include <fontconfig/fontconfig.h>

#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "quillmere/theme/Motion.h"

namespace quillmere {

FcPattern* matchNamedFile(FcConfig* config, FcFontSet* const* sets, int count, FcPattern* pattern) {
    FcChar8* file = nullptr;
    if (FcPatternGetString(pattern, FC_FILE, 0, &file) != FcResultMatch) return nullptr;
    FcValue more;
    if (FcPatternGet(pattern, FC_FILE, 1, &more) == FcResultMatch) return nullptr;
    FcPattern* face = nullptr;
    for (int s = 0; s < count; ++s) {
        if (!sets[s]) continue;
        for (int i = 0; i < sets[s]->nfont; ++i) {
            FcChar8* named = nullptr;
            if (FcPatternGetString(sets[s]->fonts[i], FC_FILE, 0, &named) != FcResultMatch) continue;
            if (std::strcmp(reinterpret_cast<const char*>(named), reinterpret_cast<const char*>(file)) != 0) continue;
            if (face) return nullptr;
            face = sets[s]->fonts[i];
        }
    }
    return face ? FcFontRenderPrepare(config, pattern, face) : nullptr;
}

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

// fontconfig's match for every caller in this program, Qt's font engines
// above all: a pattern that names one installed face's file is answered from
// that face (matchNamedFile), any other goes to fontconfig's own match. Both
// look in the sets the full match looks in, in its order.
extern "C" FcPattern* FcFontMatch(FcConfig* config, FcPattern* pattern, FcResult* result) {
    using Match = FcPattern* (*)(FcConfig*, FcPattern*, FcResult*);
    static const auto full = reinterpret_cast<Match>(dlsym(RTLD_NEXT, "FcFontMatch"));
    *result = FcResultNoMatch;
    FcConfig* held = FcConfigReference(config);
    if (!held) return nullptr;
    FcFontSet* sets[2];
    int count = 0;
    for (FcSetName name : {FcSetSystem, FcSetApplication})
        if (FcFontSet* set = FcConfigGetFonts(held, name)) sets[count++] = set;
    FcPattern* prepared = quillmere::matchNamedFile(held, sets, count, pattern);
    FcConfigDestroy(held);
    if (prepared) {
        *result = FcResultMatch;
        return prepared;
    }
    return full ? full(config, pattern, result) : nullptr;
}
