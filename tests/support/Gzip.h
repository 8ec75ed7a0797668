#pragma once
#include <string>

namespace testsupport {

// The text as one gzip member (what servers and report files send).
std::string gzip(const std::string& text);

}  // namespace testsupport
