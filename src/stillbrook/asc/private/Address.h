#pragma once
// Reading and rebuilding absolute addresses for the App Store Connect client.
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace stillbrook::ascaddress {

struct Parts {
    std::string scheme;  // as written (case kept)
    std::string host;    // lower case
    std::string port;    // the scheme's default when none is written
};

// The parts of an absolute address; absent when it does not parse as one
// (white space, control characters, no host, user info).
std::optional<Parts> parse(const std::string& url);

// Whether the two addresses have the same scheme, host and port.
bool sameOrigin(const Parts& a, const Parts& b);

// The address with its query replaced by the pairs, in the order given, each
// name and value percent-encoded; the fragment dropped.
std::string withQuery(const std::string& url, const std::vector<std::pair<std::string, std::string>>& pairs);

}  // namespace stillbrook::ascaddress
