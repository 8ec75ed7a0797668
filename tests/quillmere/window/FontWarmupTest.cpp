// The window start's font worker: it ends when it goes, told or not that the
// application exists, and text laid out on the GUI thread while it fills the
// shared font list, looks up the flags' face and the default face's fallbacks
// measures as it does without it; the program's face match, which answers
// a pattern naming a face's file from that face, gives what fontconfig's own
// full match gives; and the list of every face that the worker makes ahead
// of the toolkit is the one fontconfig gives, handed over once, and only for
// the same question.
#include <dlfcn.h>
#include <fontconfig/fontconfig.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QString>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <future>
#include <map>
#include <string>
#include <vector>

#include "quillmere/theme/Motion.h"
#include "quillmere/window/FontWarmup.h"

using quillmere::FontWarmup;
using quillmere::listAheadCounts;
using quillmere::listAheadOfToolkit;
using quillmere::matchNamedFile;
using quillmere::takeListedAhead;

namespace {

// A pattern of a family, a file and a face's index in it.
FcPattern* namedFace(const char* family, const char* file, int index) {
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcPatternAddString(pattern, FC_FILE, reinterpret_cast<const FcChar8*>(file));
    FcPatternAddInteger(pattern, FC_INDEX, index);
    return pattern;
}

// What Qt asks for when it makes a font engine: the face's family, file and
// index and the engine's pixel size, after the configuration's substitutions.
FcPattern* enginePattern(const char* family, const char* file, int index, double pixels) {
    FcPattern* pattern = namedFace(family, file, index);
    FcPatternAddDouble(pattern, FC_PIXEL_SIZE, pixels);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    return pattern;
}

std::string fileOf(FcPattern* face) {
    FcChar8* file = nullptr;
    if (FcPatternGetString(face, FC_FILE, 0, &file) != FcResultMatch) return "";
    return reinterpret_cast<const char*>(file);
}

// fontconfig's full match of `pattern` in `sets`.
FcPattern* fullMatch(FcFontSet** sets, int count, FcPattern* pattern) {
    FcResult result = FcResultNoMatch;
    return FcFontSetMatch(nullptr, sets, count, pattern, &result);
}

// True when both are absent or hold the same elements.
bool same(FcPattern* a, FcPattern* b) {
    return (!a && !b) || (a && b && FcPatternEqual(a, b));
}

// fontconfig's own list, not this program's.
FcFontSet* libraryList(FcConfig* config, FcPattern* pattern, FcObjectSet* objects) {
    using List = FcFontSet* (*)(FcConfig*, FcPattern*, FcObjectSet*);
    void* library = dlopen("libfontconfig.so.1", RTLD_NOW | RTLD_NOLOAD);
    if (!library) return nullptr;
    auto list = reinterpret_cast<List>(dlsym(library, "FcFontList"));
    FcFontSet* fonts = list ? list(config, pattern, objects) : nullptr;
    dlclose(library);
    return fonts;
}

// The properties the toolkit lists every face with, in the order given.
FcObjectSet* toolkitsProperties(bool reversed = false) {
    std::vector<const char*> names{FC_FAMILY,   FC_STYLE,      FC_WEIGHT, FC_SLANT,      FC_SPACING,
                                   FC_FILE,     FC_INDEX,      FC_LANG,   FC_CHARSET,    FC_FOUNDRY,
                                   FC_SCALABLE, FC_PIXEL_SIZE, FC_WIDTH,  FC_FAMILYLANG, FC_CAPABILITY};
    if (reversed) std::reverse(names.begin(), names.end());
    FcObjectSet* set = FcObjectSetCreate();
    for (const char* name : names) FcObjectSetAdd(set, name);
    return set;
}

// True when both lists hold equal faces in the same order.
bool sameFaces(FcFontSet* a, FcFontSet* b) {
    if (!a || !b || a->nfont != b->nfont) return false;
    for (int i = 0; i < a->nfont; ++i)
        if (!FcPatternEqual(a->fonts[i], b->fonts[i])) return false;
    return true;
}

// Runs `body` on a thread of its own; false when it has not ended in time.
template <typename Body>
bool endsWithin(Body body, std::chrono::seconds limit) {
    auto done = std::async(std::launch::async, body);
    return done.wait_for(limit) == std::future_status::ready;
}

}  // namespace

TEST(FontWarmup, ItEndsWhenItGoesWithoutBeingToldTheApplicationIsReady) {
    // A start that fails before the application object (no display) drops
    // the worker while it waits.
    EXPECT_TRUE(endsWithin([] { FontWarmup warmup; }, std::chrono::seconds(20)));
}

TEST(FontWarmup, TextMeasuresTheSameWhileTheWorkerFillsTheFontList) {
    QFont bold;
    bold.setPixelSize(20);
    bold.setWeight(QFont::Bold);
    // A title in the default face, a market's flag, which the worker also
    // looks up in the colour emoji face, and keywords the default face has
    // no glyphs for, which take its fallback families from the shared cache
    // the worker's flag fills.
    struct Case {
        QFont font;
        QString text;
    };
    const Case cases[] = {
        {bold, QStringLiteral("Pick an app \u2014 Choose one in the sidebar")},
        {quillmere::Fonts::flags(14), QString::fromUtf8("\U0001F1E9\U0001F1EA\U0001F1EC\U0001F1E7")},
        {quillmere::Fonts::system(13),
         QString::fromUtf8("\u5199\u771F\u7DE8\u96C6 \u0E41\u0E15\u0E48\u0E07\u0E23\u0E39\u0E1B")}};
    for (const Case& c : cases) {
        const int alone = QFontMetrics(c.font).horizontalAdvance(c.text);
        EXPECT_GT(alone, 0) << c.text.toStdString();
        for (int round = 0; round < 3; ++round) {
            FontWarmup warmup;
            warmup.applicationReady();
            // The GUI thread lays out text while the worker runs.
            int measured = 0;
            for (int i = 0; i < 50; ++i) measured = QFontMetrics(c.font).horizontalAdvance(c.text);
            warmup.finish();
            EXPECT_EQ(measured, alone) << c.text.toStdString();
        }
    }
    EXPECT_FALSE(QFontDatabase::families().isEmpty());
    // Told and finished, it goes at once.
    EXPECT_TRUE(endsWithin(
        [] {
            FontWarmup warmup;
            warmup.applicationReady();
            warmup.finish();
            warmup.finish();
        },
        std::chrono::seconds(20)));
}

TEST(FontMatch, AFaceNamedByItsFileGetsWhatTheFullMatchGives) {
    ASSERT_TRUE(FcInit());
    FcFontSet* installed = FcConfigGetFonts(nullptr, FcSetSystem);
    ASSERT_NE(installed, nullptr);
    FcFontSet* sets[] = {installed};
    std::map<std::string, int> faces;
    for (int i = 0; i < installed->nfont; ++i) ++faces[fileOf(installed->fonts[i])];
    int answered = 0;
    for (int i = 0; i < installed->nfont; ++i) {
        FcPattern* face = installed->fonts[i];
        FcChar8* family = nullptr;
        int index = 0;
        if (FcPatternGetString(face, FC_FAMILY, 0, &family) != FcResultMatch) continue;
        FcPatternGetInteger(face, FC_INDEX, 0, &index);
        const std::string file = fileOf(face);
        for (double pixels : {10.0, 13.0, 21.0}) {
            FcPattern* pattern =
                enginePattern(reinterpret_cast<const char*>(family), file.c_str(), index, pixels);
            FcPattern* named = matchNamedFile(nullptr, sets, 1, pattern);
            if (faces[file] > 1) {
                // A collection's faces are told apart by the full match.
                EXPECT_EQ(named, nullptr) << file;
            } else {
                FcPattern* full = fullMatch(sets, 1, pattern);
                EXPECT_TRUE(same(named, full)) << file << " at " << pixels << " pixels";
                if (full) FcPatternDestroy(full);
                ++answered;
            }
            if (named) FcPatternDestroy(named);
            FcPatternDestroy(pattern);
        }
    }
    EXPECT_GT(answered, 0);
}

TEST(FontMatch, PatternsThatDoNotNameOneFaceGoToTheFullMatch) {
    // Hand-made sets: one face alone in its file, two faces of one
    // collection, and a face of the application's own set.
    auto face = [](const char* family, const char* file, int index, int weight) {
        FcPattern* p = namedFace(family, file, index);
        FcPatternAddInteger(p, FC_WEIGHT, weight);
        FcPatternAddBool(p, FC_SCALABLE, FcTrue);
        return p;
    };
    FcFontSet* system = FcFontSetCreate();
    FcFontSetAdd(system, face("Alone", "/fonts/alone.ttf", 0, FC_WEIGHT_REGULAR));
    FcFontSetAdd(system, face("Pair", "/fonts/pair.ttc", 0, FC_WEIGHT_REGULAR));
    FcFontSetAdd(system, face("Pair", "/fonts/pair.ttc", 1, FC_WEIGHT_BOLD));
    FcFontSetAdd(system, face("Shared", "/fonts/both.ttf", 0, FC_WEIGHT_REGULAR));
    FcFontSet* application = FcFontSetCreate();
    FcFontSetAdd(application, face("Own", "/app/own.ttf", 0, FC_WEIGHT_REGULAR));
    FcFontSetAdd(application, face("Shared", "/fonts/both.ttf", 0, FC_WEIGHT_REGULAR));
    FcFontSet* sets[] = {system, application};

    struct Case {
        const char* what;
        const char* family;
        const char* file;  // none: no file named
        bool answered;     // from the named face, not the full match
    };
    const Case cases[] = {
        {"a face alone in its file", "Alone", "/fonts/alone.ttf", true},
        {"a face of the application's set", "Own", "/app/own.ttf", true},
        {"a file of two faces", "Pair", "/fonts/pair.ttc", false},
        {"a file in both sets", "Shared", "/fonts/both.ttf", false},
        {"a file no face has", "Alone", "/fonts/gone.ttf", false},
        {"no file", "Alone", nullptr, false},
    };
    for (const Case& c : cases) {
        FcPattern* pattern = FcPatternCreate();
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(c.family));
        if (c.file) FcPatternAddString(pattern, FC_FILE, reinterpret_cast<const FcChar8*>(c.file));
        FcPatternAddDouble(pattern, FC_PIXEL_SIZE, 13.0);
        FcPattern* named = matchNamedFile(nullptr, sets, 2, pattern);
        EXPECT_EQ(named != nullptr, c.answered) << c.what;
        if (named) {
            FcPattern* full = fullMatch(sets, 2, pattern);
            EXPECT_TRUE(same(named, full)) << c.what;
            EXPECT_EQ(fileOf(named), c.file) << c.what;
            if (full) FcPatternDestroy(full);
            FcPatternDestroy(named);
        }
        FcPatternDestroy(pattern);
    }
    // A pattern naming two files is the full match's to weigh.
    FcPattern* two = FcPatternCreate();
    FcPatternAddString(two, FC_FILE, reinterpret_cast<const FcChar8*>("/fonts/alone.ttf"));
    FcPatternAddString(two, FC_FILE, reinterpret_cast<const FcChar8*>("/app/own.ttf"));
    EXPECT_EQ(matchNamedFile(nullptr, sets, 2, two), nullptr);
    FcPatternDestroy(two);

    // The sets change under the same names: a second face joins a file that
    // had one, and another set takes the application set's place. Each
    // answer comes from the sets as they are now.
    auto named = [&](FcFontSet** in, int count, const char* file) {
        FcPattern* pattern = FcPatternCreate();
        FcPatternAddString(pattern, FC_FILE, reinterpret_cast<const FcChar8*>(file));
        FcPattern* got = matchNamedFile(nullptr, in, count, pattern);
        std::string answer = got ? fileOf(got) : "";
        if (got) FcPatternDestroy(got);
        FcPatternDestroy(pattern);
        return answer;
    };
    EXPECT_EQ(named(sets, 2, "/fonts/alone.ttf"), "/fonts/alone.ttf");
    FcFontSetAdd(system, face("Alone", "/fonts/alone.ttf", 1, FC_WEIGHT_BOLD));
    EXPECT_EQ(named(sets, 2, "/fonts/alone.ttf"), "");
    FcFontSet* other = FcFontSetCreate();
    FcFontSetAdd(other, face("Later", "/app/later.ttf", 0, FC_WEIGHT_REGULAR));
    FcFontSet* changed[] = {system, other};
    EXPECT_EQ(named(changed, 2, "/app/later.ttf"), "/app/later.ttf");
    EXPECT_EQ(named(changed, 2, "/app/own.ttf"), "");
    EXPECT_EQ(named(changed, 2, "/fonts/both.ttf"), "/fonts/both.ttf");
    // A face replaced in place, the set's storage and size unchanged, as a
    // set freed and made again at the same address would be: the file it
    // had is answered by no face, and the new one's by the new face.
    FcPatternDestroy(other->fonts[0]);
    other->fonts[0] = face("Instead", "/app/instead.ttf", 0, FC_WEIGHT_REGULAR);
    EXPECT_EQ(named(changed, 2, "/app/later.ttf"), "");
    EXPECT_EQ(named(changed, 2, "/app/instead.ttf"), "/app/instead.ttf");
    FcFontSetDestroy(other);
    FcFontSetDestroy(system);
    FcFontSetDestroy(application);
}

TEST(FontMatch, TheToolkitsMatchIsTheProgramsAndGivesFontconfigsAnswers) {
    ASSERT_TRUE(FcInit());
    // Qt binds fontconfig's match by name, as this test does: the name must
    // lead to this program's match, not to the library's.
    Dl_info where{};
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&FcFontMatch), &where), 0);
    ASSERT_NE(where.dli_fname, nullptr);
    EXPECT_EQ(std::strstr(where.dli_fname, "libfontconfig"), nullptr) << where.dli_fname;

    FcFontSet* sets[2];
    int count = 0;
    for (FcSetName name : {FcSetSystem, FcSetApplication})
        if (FcFontSet* set = FcConfigGetFonts(nullptr, name)) sets[count++] = set;
    ASSERT_GT(count, 0);
    ASSERT_GT(sets[0]->nfont, 0);
    // A face's own pattern and a pattern of a family alone, which names no
    // file, both give fontconfig's answer, and say that they matched.
    FcPattern* first = sets[0]->fonts[0];
    FcChar8* family = nullptr;
    ASSERT_EQ(FcPatternGetString(first, FC_FAMILY, 0, &family), FcResultMatch);
    int index = 0;
    FcPatternGetInteger(first, FC_INDEX, 0, &index);
    const std::string firstFile = fileOf(first);
    std::vector<FcPattern*> patterns{
        enginePattern(reinterpret_cast<const char*>(family), firstFile.c_str(), index, 13)};
    FcPattern* familyOnly = FcPatternCreate();
    FcPatternAddString(familyOnly, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
    FcConfigSubstitute(nullptr, familyOnly, FcMatchPattern);
    FcDefaultSubstitute(familyOnly);
    patterns.push_back(familyOnly);
    for (FcPattern* pattern : patterns) {
        FcResult result = FcResultNoMatch;
        FcPattern* ours = FcFontMatch(nullptr, pattern, &result);
        EXPECT_EQ(result, FcResultMatch);
        FcPattern* full = fullMatch(sets, count, pattern);
        EXPECT_TRUE(same(ours, full));
        if (ours) FcPatternDestroy(ours);
        if (full) FcPatternDestroy(full);
        FcPatternDestroy(pattern);
    }
}

TEST(FontList, TheListMadeAheadIsFontconfigsOwnHandedOverOnceForTheSameQuestion) {
    ASSERT_TRUE(FcInit());
    FcPattern* everyFace = FcPatternCreate();
    FcObjectSet* properties = toolkitsProperties();
    FcFontSet* fresh = libraryList(nullptr, everyFace, properties);
    ASSERT_NE(fresh, nullptr);
    ASSERT_GT(fresh->nfont, 0);

    // The same question, the properties in another order: the list made
    // ahead, once; the next call lists anew and gets the same faces.
    listAheadOfToolkit(everyFace, properties);
    FcPattern* alsoEveryFace = FcPatternCreate();
    FcObjectSet* reordered = toolkitsProperties(true);
    const auto before = listAheadCounts();
    FcFontSet* first = FcFontList(nullptr, alsoEveryFace, reordered);
    EXPECT_EQ(listAheadCounts().handedOver, before.handedOver + 1);
    EXPECT_TRUE(sameFaces(first, fresh));
    FcFontSet* second = FcFontList(nullptr, alsoEveryFace, reordered);
    EXPECT_EQ(listAheadCounts().handedOver, before.handedOver + 1);
    EXPECT_EQ(listAheadCounts().asked, before.asked + 2);
    EXPECT_TRUE(sameFaces(second, fresh));
    FcFontSetDestroy(first);
    FcFontSetDestroy(second);

    // Other questions are not given the list made ahead, which stays for the
    // question it answers.
    FcPattern* oneFamily = FcPatternCreate();
    FcPatternAddString(oneFamily, FC_FAMILY, reinterpret_cast<const FcChar8*>("DejaVu Sans"));
    FcObjectSet* fewer = FcObjectSetBuild(FC_FAMILY, FC_FILE, static_cast<char*>(nullptr));
    FcConfig* another = FcConfigCreate();
    struct Question {
        const char* what;
        FcConfig* config;
        FcPattern* pattern;
        FcObjectSet* objects;
    };
    const Question others[] = {{"a family", nullptr, oneFamily, properties},
                               {"fewer properties", nullptr, everyFace, fewer},
                               {"another configuration", another, everyFace, properties}};
    listAheadOfToolkit(everyFace, properties);
    for (const Question& question : others) {
        EXPECT_EQ(takeListedAhead(question.config, question.pattern, question.objects), nullptr)
            << question.what;
        // What the caller gets is fontconfig's answer to its own question.
        const auto counts = listAheadCounts();
        FcFontSet* ours = FcFontList(question.config, question.pattern, question.objects);
        FcFontSet* library = libraryList(question.config, question.pattern, question.objects);
        EXPECT_EQ(listAheadCounts().handedOver, counts.handedOver) << question.what;
        EXPECT_TRUE((!ours && !library) || sameFaces(ours, library)) << question.what;
        if (ours) FcFontSetDestroy(ours);
        if (library) FcFontSetDestroy(library);
    }
    FcFontSet* kept = takeListedAhead(nullptr, everyFace, properties);
    EXPECT_TRUE(sameFaces(kept, fresh));
    if (kept) FcFontSetDestroy(kept);

    // A list not taken is dropped.
    listAheadOfToolkit(everyFace, properties);
    quillmere::dropListedAhead();
    EXPECT_EQ(takeListedAhead(nullptr, everyFace, properties), nullptr);

    // A face added to the configuration after the list was made (a copy of
    // an installed face, in a file of its own) is not in it: the caller
    // lists anew and gets that face too.
    FcChar8* file = nullptr;
    ASSERT_EQ(FcPatternGetString(fresh->fonts[0], FC_FILE, 0, &file), FcResultMatch);
    const std::filesystem::path installed(reinterpret_cast<const char*>(file));
    const std::filesystem::path copy =
        std::filesystem::path(::testing::TempDir()) /
        ("list-ahead-" + std::to_string(::getpid()) + installed.extension().string());
    std::filesystem::copy_file(installed, copy, std::filesystem::copy_options::overwrite_existing);
    listAheadOfToolkit(everyFace, properties);
    ASSERT_TRUE(FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(copy.c_str())));
    const auto counts = listAheadCounts();
    FcFontSet* grown = FcFontList(nullptr, everyFace, properties);
    EXPECT_EQ(listAheadCounts().handedOver, counts.handedOver);
    ASSERT_NE(grown, nullptr);
    EXPECT_GT(grown->nfont, fresh->nfont);
    FcFontSetDestroy(grown);
    FcConfigAppFontClear(nullptr);
    quillmere::dropListedAhead();
    std::filesystem::remove(copy);

    FcConfigDestroy(another);
    FcObjectSetDestroy(fewer);
    FcPatternDestroy(oneFamily);
    FcObjectSetDestroy(reordered);
    FcPatternDestroy(alsoEveryFace);
    FcFontSetDestroy(fresh);
    FcObjectSetDestroy(properties);
    FcPatternDestroy(everyFace);
}

TEST(FontList, TheToolkitFillsItsFontListFromTheListTheWorkerMadeAhead) {
    // Each test runs in a process of its own: there the worker's question
    // is the toolkit's first list. Run together with other tests, the
    // toolkit may have filled its list before.
    const auto before = listAheadCounts();
    {
        FontWarmup warmup;
        warmup.applicationReady();
        warmup.finish();
    }
    const auto after = listAheadCounts();
    if (after.asked == before.asked) GTEST_SKIP() << "the toolkit's font list was filled before this test";
    EXPECT_EQ(after.handedOver, before.handedOver + 1);
    EXPECT_FALSE(QFontDatabase::families().isEmpty());
    EXPECT_EQ(takeListedAhead(nullptr, nullptr, nullptr), nullptr);
}
