#pragma once
// The notification that the end of a check run produces when ranks changed:
// what the facade hands to its alert sink.
#include <cstdint>
#include <string>

namespace stillbrook {

struct AlertNote {
    std::int64_t appId = 0;
    std::string store;  // "ios" or "play"
    std::string title;
    std::string body;
    int count = 0;  // changes told about

    bool operator==(const AlertNote&) const = default;
};

}  // namespace stillbrook
