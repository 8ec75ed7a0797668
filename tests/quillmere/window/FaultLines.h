// The faults a sweep found, one a line, for its failure message.
#pragma once

#include <sstream>
#include <string>
#include <vector>

namespace windowtest {

inline std::string lines(const std::vector<std::string>& all) {
    std::ostringstream out;
    for (const auto& line : all) out << line << "\n";
    return out.str();
}

}  // namespace windowtest
