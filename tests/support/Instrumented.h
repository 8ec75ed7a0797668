#pragma once
// How much slower this build runs than a plain one. Under ThreadSanitizer
// every memory access of our code is checked, and on a loaded machine work
// that a test bounds in seconds takes several times as long; the limits a
// test sets for itself are multiplied by this. The program's own limits are
// never scaled.

namespace testsupport {

#if defined(__SANITIZE_THREAD__)
#define TESSARINE_TEST_UNDER_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TESSARINE_TEST_UNDER_TSAN 1
#endif
#endif

#ifdef TESSARINE_TEST_UNDER_TSAN
inline constexpr bool underThreadChecker = true;
inline constexpr double slowdown = 5;
#else
inline constexpr bool underThreadChecker = false;
inline constexpr double slowdown = 1;
#endif

// `seconds` as a limit of this build.
constexpr double scaled(double seconds) {
    return seconds * slowdown;
}

}  // namespace testsupport
