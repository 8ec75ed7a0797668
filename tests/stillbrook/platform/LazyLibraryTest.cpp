// Libraries opened on first use: a real system library (zlib, which every
// program of the build has), one that is not installed, and one that lacks
// the function asked for.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <thread>
#include <vector>

#include "stillbrook/platform/LazyLibrary.h"

using stillbrook::platform::LazyLibrary;

namespace {

using ZlibVersion = const char* (*)();

TEST(LazyLibrary, OpensTheLibraryAtTheFirstSymbolAndFindsItsFunctions) {
    LazyLibrary zlib("libz.so.1", "compression");
    auto version = reinterpret_cast<ZlibVersion>(zlib.symbol("zlibVersion"));
    ASSERT_NE(version, nullptr) << zlib.problem();
    EXPECT_NE(std::string(version()), "");
    EXPECT_TRUE(zlib.available());
    EXPECT_EQ(zlib.problem(), "");
    // The function is the library's own, the one the dynamic loader finds.
    void* own = ::dlopen("libz.so.1", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(reinterpret_cast<void*>(version), ::dlsym(own, "zlibVersion"));
    ::dlclose(own);
}

TEST(LazyLibrary, AMissingLibraryGivesNoFunctionsAndOneSentenceThatNamesIt) {
    LazyLibrary missing("libtessarine-no-such-library.so.9", "reading imaginary pictures");
    EXPECT_EQ(missing.symbol("anything"), nullptr);
    EXPECT_FALSE(missing.available());
    const std::string sentence = missing.problem();
    EXPECT_EQ(
        sentence.rfind("The library for reading imaginary pictures (libtessarine-no-such-library.so.9) could "
                       "not be loaded",
                       0),
        0u)
        << sentence;
    EXPECT_EQ(sentence.back(), '.');
    EXPECT_EQ(sentence.find('\n'), std::string::npos);
    // It is tried once: the same answer again, at once.
    EXPECT_EQ(missing.symbol("anything"), nullptr);
    EXPECT_EQ(missing.problem(), sentence);
}

TEST(LazyLibrary, AFunctionTheLibraryLacksIsNull) {
    LazyLibrary zlib("libz.so.1", "compression");
    EXPECT_EQ(zlib.symbol("tessarine_not_in_zlib"), nullptr);
    // The library itself is open and its other functions are found.
    EXPECT_TRUE(zlib.available());
    EXPECT_NE(zlib.symbol("zlibVersion"), nullptr);
}

TEST(LazyLibrary, ManyFirstCallersAtOnceAllGetTheSameFunction) {
    LazyLibrary zlib("libz.so.1", "compression");
    constexpr int callers = 16;
    std::vector<void*> found(callers, nullptr);
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < callers; ++i)
        threads.emplace_back([&, i] {
            while (!go) std::this_thread::yield();
            found[static_cast<std::size_t>(i)] = zlib.symbol("crc32");
        });
    go = true;
    for (auto& t : threads) t.join();
    ASSERT_NE(found[0], nullptr);
    for (void* f : found) EXPECT_EQ(f, found[0]);
}

}  // namespace
