#pragma once
#include <functional>
#include <string>

namespace testsupport {

// The sentence of the error of type E that the body throws, or "(no error)".
// Other exceptions pass through, so a wrong error type fails the test.
template <typename E>
std::string errorOf(const std::function<void()>& body) {
    try {
        body();
    } catch (const E& error) {
        return error.what();
    }
    return "(no error)";
}

}  // namespace testsupport
