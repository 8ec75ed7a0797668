// What the dynamic loader loads before the program's main: none of the
// libraries that only some actions need (the network stack, the picture
// decoders, the cryptography library, dictation's sound and recogniser, the
// web engine). They are opened when first used; loading them at the start
// made the window's first frame several times slower than a bare window's.
// The dictation module is found and gives the real recogniser.
#include <gtest/gtest.h>

#include <unistd.h>
#include <QCoreApplication>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "quillmere/app/DictationLoader.h"
#include "stillbrook/log/Log.h"
#include "stillbrook/platform/Subprocess.h"

using stillbrook::Subprocess;

namespace {

// The libraries the program's start loads, as the dynamic loader lists them
// without running the program.
std::string startLibraries() {
    const std::map<std::string, std::string> env{{"LD_TRACE_LOADED_OBJECTS", "1"}, {"PATH", "/usr/bin:/bin"}};
    const auto listed = Subprocess::captureAll(TESSARINE_EXE, {}, env, 60);
    EXPECT_EQ(listed.status, 0) << listed.err;
    return listed.out;
}

TEST(StartLibraries, NoneOfTheLibrariesOpenedOnFirstUseLoadAtTheStart) {
    const std::string listed = startLibraries();
    // The window's own libraries are there, so the listing is the real one.
    ASSERT_NE(listed.find("libQt6Widgets.so"), std::string::npos) << listed;
    for (const char* later :
         {"libcurl.so", "libheif.so", "libwebp.so", "libwebpdemux.so", "libexif.so", "libQt6Multimedia.so",
          "libpulse.so", "libpocketsphinx.so", "libsphinxbase.so", "libQt6WebEngineCore.so", "libgnutls.so",
          "libldap", "libkrb5.so", "libcrypto.so"})
        EXPECT_EQ(listed.find(later), std::string::npos) << later << " is loaded at the start:\n" << listed;
}

TEST(StartLibraries, TheDictationModuleIsLookedForBesideTheProgramThenInTheLibraryFolder) {
    const auto found = quillmere::DictationLoader::candidates("/opt/tess/bin/tessarine");
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0], std::filesystem::path("/opt/tess/bin/tessarine-dictation.so"));
    EXPECT_EQ(found[1], std::filesystem::path("/opt/tess/lib/tessarine/tessarine-dictation.so"));
}

TEST(StartLibraries, TheBuiltDictationModuleGivesTheRecogniser) {
    const std::filesystem::path module =
        std::filesystem::path(TESSARINE_EXE).parent_path() / quillmere::DictationLoader::moduleName;
    ASSERT_TRUE(std::filesystem::exists(module)) << module;
    // The microphone's device list needs the application object.
    static int argc = 1;
    static char name[] = "test_quillmere_app";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    auto backend = quillmere::DictationLoader::makeFrom({module});
    ASSERT_NE(backend, nullptr);
    // The real recogniser: whatever it says of this machine's microphone and
    // model, it is not the sentence of a module that failed to load.
    EXPECT_EQ(dynamic_cast<quillmere::UnavailableDictation*>(backend.get()), nullptr);
}

TEST(StartLibraries, WithoutTheModuleDictationSaysWhyInOneSentence) {
    auto backend = quillmere::DictationLoader::makeFrom({"/nonexistent/tessarine-dictation.so"});
    ASSERT_NE(backend, nullptr);
    const auto reason = backend->unavailable();
    ASSERT_TRUE(reason.has_value());
    EXPECT_EQ(reason->toStdString(), "Dictation is unavailable: its module could not be loaded.");
    // Starting it fails at once with the same sentence; nothing runs.
    std::optional<QString> failure;
    bool opened = false;
    backend->start([](quillmere::DictationBackend::Result) {},
                   [&](std::optional<QString> f) {
                       opened = true;
                       failure = f;
                   });
    EXPECT_TRUE(opened);
    EXPECT_EQ(failure, reason);
}

TEST(StartLibraries, ABrokenModuleSaysSoPlainlyAndLogsTheLoadersWords) {
    const auto folder =
        std::filesystem::temp_directory_path() / ("tess-module-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    stillbrook::Log::shared().configure(folder / "log", "test");
    const auto module = folder / quillmere::DictationLoader::moduleName;
    std::ofstream(module) << "ELF";
    auto backend = quillmere::DictationLoader::makeFrom({module});
    ASSERT_NE(backend, nullptr);
    const auto reason = backend->unavailable();
    ASSERT_TRUE(reason.has_value());
    // The button's tooltip: one plain sentence, not the loader's own words.
    EXPECT_EQ(reason->toStdString(), "Dictation is unavailable: its module could not be loaded.");
    // Those are in the log, for whoever looks into it.
    bool logged = false;
    for (const std::string& line : stillbrook::Log::shared().tail(20))
        logged = logged ||
                 (line.find("dictation") != std::string::npos && line.find("too short") != std::string::npos);
    EXPECT_TRUE(logged);
    std::filesystem::remove_all(folder);
}

}  // namespace
