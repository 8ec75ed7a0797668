#pragma once
// What a sweep found, one finding a line, for the message of its failure.
#include <sstream>
#include <string>
#include <vector>

namespace testsupport {

inline std::string lines(const std::vector<std::string>& all) {
    std::ostringstream out;
    for (const auto& line : all) out << line << "\n";
    return out.str();
}

}  // namespace testsupport
