#include "quillmere/window/FontWarmup.h"

#include <dlfcn.h>
#include <fontconfig/fontconfig.h>

#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "quillmere/theme/Motion.h"

namespace quillmere {

namespace {

// The faces of the sets last looked in, by file: the one face of a file, or
// none where several faces share it. Made again whenever the sets differ
// from the ones it was made from (a configuration read anew has new sets).
struct FaceIndex {
    struct Made {
        FcFontSet* set;
        FcPattern** fonts;
        int count;
        bool operator==(const Made&) const = default;
    };
    // Where a file's face is: its set (in `made`), its place in that set,
    // and the face found there; no face when several faces share the file.
    struct Spot {
        std::size_t set;
        int index;
        FcPattern* face;
    };
    std::mutex lock;
    std::vector<Made> made;
    std::unordered_map<std::string, Spot> faces;

    static std::vector<Made> of(FcFontSet* const* sets, int count) {
        std::vector<Made> out;
        for (int s = 0; s < count; ++s)
            if (sets[s]) out.push_back({sets[s], sets[s]->fonts, sets[s]->nfont});
        return out;
    }

    void make(std::vector<Made> now) {
        faces.clear();
        for (std::size_t s = 0; s < now.size(); ++s)
            for (int i = 0; i < now[s].count; ++i) {
                FcChar8* named = nullptr;
                if (FcPatternGetString(now[s].fonts[i], FC_FILE, 0, &named) != FcResultMatch) continue;
                auto [at, fresh] =
                    faces.try_emplace(reinterpret_cast<const char*>(named), Spot{s, i, now[s].fonts[i]});
                if (!fresh) at->second.face = nullptr;
            }
        made = std::move(now);
    }

    // The face at `spot` if the sets still hold it there, with `file`. A set
    // freed and made again in the same place, of the same size, must not
    // answer with the faces it had: the face is read from the set as it is.
    FcPattern* still(const Spot& spot, const char* file) const {
        if (spot.set >= made.size() || spot.index >= made[spot.set].count) return nullptr;
        FcPattern* face = made[spot.set].fonts[spot.index];
        FcChar8* named = nullptr;
        if (face != spot.face || FcPatternGetString(face, FC_FILE, 0, &named) != FcResultMatch ||
            std::strcmp(reinterpret_cast<const char*>(named), file) != 0)
            return nullptr;
        return face;
    }

    // The one face whose file is `file`; none when no face or several have
    // it, and the full match decides.
    FcPattern* find(FcFontSet* const* sets, int count, const char* file) {
        std::lock_guard guard(lock);
        auto now = of(sets, count);
        bool fresh = now != made;
        if (fresh) make(std::move(now));
        for (;;) {
            auto at = faces.find(file);
            if (at == faces.end() || !at->second.face) return nullptr;
            if (FcPattern* face = still(at->second, file)) return face;
            if (fresh) return nullptr;
            make(of(sets, count));
            fresh = true;
        }
    }
};

// The sets fontconfig's full match and list look in, in their order: the
// system's faces, then the application's; returns how many there are.
int searchedSets(FcConfig* config, FcFontSet* (&sets)[2]) {
    int count = 0;
    for (FcSetName name : {FcSetSystem, FcSetApplication})
        if (FcFontSet* set = FcConfigGetFonts(config, name)) sets[count++] = set;
    return count;
}

FaceIndex& faceIndex() {
    static FaceIndex index;
    return index;
}

// The font list the toolkit asks for when it fills its font database,
// listed by the worker while the application object is still being made:
// the toolkit's own call, with an equal pattern and the same properties,
// takes this answer instead of listing every installed face again. The
// answer is handed over once, to the first equal call.
struct ListAhead {
    std::mutex lock;
    FcConfig* config = nullptr;
    // The configuration's sets as they were listed: a face added to one of
    // them since (an application font) is not in the list.
    std::vector<FaceIndex::Made> sets;
    FcPattern* pattern = nullptr;
    std::vector<std::string> objects;
    FcFontSet* fonts = nullptr;

    static std::vector<FaceIndex::Made> setsOf(FcConfig* config) {
        FcFontSet* sets[2];
        const int count = searchedSets(config, sets);
        return FaceIndex::of(sets, count);
    }

    // fontconfig finds no two empty patterns equal.
    static bool same(FcPattern* a, FcPattern* b) {
        if (!a || !b) return false;
        return FcPatternEqual(a, b) || (FcPatternObjectCount(a) == 0 && FcPatternObjectCount(b) == 0);
    }

    static std::vector<std::string> names(const FcObjectSet* set) {
        std::vector<std::string> out;
        for (int i = 0; set && i < set->nobject; ++i) out.emplace_back(set->objects[i]);
        std::sort(out.begin(), out.end());
        return out;
    }

    void drop() {
        if (fonts) FcFontSetDestroy(fonts);
        if (pattern) FcPatternDestroy(pattern);
        if (config) FcConfigDestroy(config);
        fonts = nullptr;
        pattern = nullptr;
        config = nullptr;
        sets.clear();
        objects.clear();
    }
};

std::atomic<int> listsAsked{0};
std::atomic<int> listsHandedOver{0};

ListAhead& listAhead() {
    static ListAhead ahead;
    return ahead;
}

using ListCall = FcFontSet* (*)(FcConfig*, FcPattern*, FcObjectSet*);

ListCall fontconfigsList() {
    static const auto full = reinterpret_cast<ListCall>(dlsym(RTLD_NEXT, "FcFontList"));
    return full;
}

}  // namespace

FcFontSet* takeListedAhead(FcConfig* config, FcPattern* pattern, FcObjectSet* objects) {
    auto& ahead = listAhead();
    std::lock_guard guard(ahead.lock);
    if (!ahead.fonts) return nullptr;
    // A configuration read anew since (fonts installed meanwhile), or a set
    // that has changed, lists other faces: the caller then lists them itself.
    FcConfig* current = config ? config : FcConfigGetCurrent();
    if (current != ahead.config || ListAhead::setsOf(current) != ahead.sets ||
        !ListAhead::same(pattern, ahead.pattern) || ListAhead::names(objects) != ahead.objects)
        return nullptr;
    FcFontSet* fonts = ahead.fonts;
    ahead.fonts = nullptr;
    ahead.drop();
    listsHandedOver.fetch_add(1);
    return fonts;
}

void listAheadOfToolkit(FcPattern* pattern, FcObjectSet* objects) {
    ListCall full = fontconfigsList();
    FcConfig* config = FcConfigReference(nullptr);
    if (!full || !config) {
        if (config) FcConfigDestroy(config);
        return;
    }
    FcFontSet* fonts = full(config, pattern, objects);
    auto& ahead = listAhead();
    std::lock_guard guard(ahead.lock);
    ahead.drop();
    if (!fonts) {
        FcConfigDestroy(config);
        return;
    }
    ahead.config = config;
    ahead.sets = ListAhead::setsOf(config);
    ahead.pattern = FcPatternDuplicate(pattern);
    ahead.objects = ListAhead::names(objects);
    ahead.fonts = fonts;
}

ListAheadCounts listAheadCounts() {
    return {listsAsked.load(), listsHandedOver.load()};
}

void dropListedAhead() {
    auto& ahead = listAhead();
    std::lock_guard guard(ahead.lock);
    ahead.drop();
}

FcPattern* matchNamedFile(FcConfig* config, FcFontSet* const* sets, int count, FcPattern* pattern) {
    FcChar8* file = nullptr;
    if (FcPatternGetString(pattern, FC_FILE, 0, &file) != FcResultMatch) return nullptr;
    FcValue more;
    if (FcPatternGet(pattern, FC_FILE, 1, &more) == FcResultMatch) return nullptr;
    FcPattern* face = faceIndex().find(sets, count, reinterpret_cast<const char*>(file));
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
        {
            // What the toolkit lists to fill its font database: every face,
            // with these properties. Listed here, it is ready when the
            // application object is, a few milliseconds this thread would
            // otherwise spend waiting for it.
            FcPattern* pattern = FcPatternCreate();
            FcObjectSet* objects =
                FcObjectSetBuild(FC_FAMILY, FC_STYLE, FC_WEIGHT, FC_SLANT, FC_SPACING, FC_FILE, FC_INDEX,
                                 FC_LANG, FC_CHARSET, FC_FOUNDRY, FC_SCALABLE, FC_PIXEL_SIZE, FC_WIDTH,
                                 FC_FAMILYLANG, FC_CAPABILITY, static_cast<char*>(nullptr));
            if (pattern && objects) listAheadOfToolkit(pattern, objects);
            if (objects) FcObjectSetDestroy(objects);
            if (pattern) FcPatternDestroy(pattern);
        }
        std::unique_lock guard(state->lock);
        state->ready.wait(guard, [state] { return state->application || state->cancelled; });
        if (state->cancelled) return;
        guard.unlock();
        // The font database is shared by every thread and locks itself; the
        // first query fills it.
        QFontDatabase::families();
        // A market's flag is drawn in the flag font, the default face with
        // the colour emoji face behind it. Finding that font sorts every
        // installed face twice, once for each family's fallbacks, about a
        // millisecond and a half that the header's first layout would
        // otherwise spend; the sorted lists go into a cache every thread
        // shares. Only the font is found here, no text laid out: the faces
        // and glyphs a thread opens are its own, and every face this worker
        // opens holds the database's lock that the window's first layouts
        // wait on.
        QFontMetrics(Fonts::flags(14)).height();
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
    // A list the toolkit did not ask for (it asked with other properties,
    // or the start ended first) is not kept for the whole run.
    dropListedAhead();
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
    const int count = quillmere::searchedSets(held, sets);
    FcPattern* prepared = quillmere::matchNamedFile(held, sets, count, pattern);
    FcConfigDestroy(held);
    if (prepared) {
        *result = FcResultMatch;
        return prepared;
    }
    return full ? full(config, pattern, result) : nullptr;
}

// fontconfig's list for every caller in this program: the toolkit's list of
// every face, made ahead by the font worker, is handed over once; any other
// list is fontconfig's own.
extern "C" FcFontSet* FcFontList(FcConfig* config, FcPattern* pattern, FcObjectSet* objects) {
    quillmere::listsAsked.fetch_add(1);
    if (FcFontSet* fonts = quillmere::takeListedAhead(config, pattern, objects)) return fonts;
    auto full = quillmere::fontconfigsList();
    return full ? full(config, pattern, objects) : nullptr;
}
