#pragma once
// Reads the fonts ahead of the window that draws with them. The first text
// the window lays out would otherwise parse the font configuration and list
// every installed face on the GUI thread; a worker does both while the
// display connection and the database are opened.
#include <memory>

// fontconfig's own types, named as its header names them.
typedef struct _FcConfig FcConfig;
typedef struct _FcFontSet FcFontSet;
typedef struct _FcPattern FcPattern;
typedef struct _FcObjectSet FcObjectSet;

namespace quillmere {

// The render settings of the one face in `sets` whose file the pattern
// names: what a full match of the pattern against those sets gives, since a
// face's file is the match's first criterion. None when the pattern names
// no file or several faces share it (a collection, a variable font), and
// the full match must choose among them. The caller owns the result.
//
// Qt asks for a full match for every font engine it makes, with a pattern
// that already names the face's file: half a millisecond against a few
// hundred installed faces, about ten times before the first frame. This
// program's own FcFontMatch answers those patterns from here and hands every
// other one to fontconfig.
FcPattern* matchNamedFile(FcConfig* config, FcFontSet* const* sets, int count, FcPattern* pattern);

// Lists the faces fontconfig gives for `pattern` with `objects`' properties,
// ahead of the toolkit, which asks for the same list when it fills its font
// database. takeListedAhead hands that list, once, to the first call whose
// configuration, pattern and properties equal those, and none to any other.
// The caller owns the list it is given; dropListedAhead frees one not taken.
void listAheadOfToolkit(FcPattern* pattern, FcObjectSet* objects);
FcFontSet* takeListedAhead(FcConfig* config, FcPattern* pattern, FcObjectSet* objects);
void dropListedAhead();

// How often this program's fontconfig list was asked for, and how often it
// answered with a list made ahead.
struct ListAheadCounts {
    int asked = 0;
    int handedOver = 0;
};
ListAheadCounts listAheadCounts();

class FontWarmup {
public:
    // Starts reading the font configuration; safe before the application
    // object exists.
    FontWarmup();
    // Waits for the worker: the application object must outlive it.
    ~FontWarmup();
    FontWarmup(const FontWarmup&) = delete;
    FontWarmup& operator=(const FontWarmup&) = delete;

    // Once the application object exists: the worker goes on to fill the
    // application's font list and the default face's fallbacks.
    void applicationReady();
    // Waits until the worker is done.
    void finish();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace quillmere
