/*
 * Guards one process-wide table of service addresses with a mutex, copying it out or replacing it
 * whole so a reader never sees half a change, and cuts host names from URLs by text search.
 */
#include "stillbrook/store/Hosts.h"
#include "stillbrook/model/TextTools.h"

#include <mutex>

namespace stillbrook {

namespace {

std::mutex& tableLock() {
    static std::mutex m;
    return m;
}

Hosts& table() {
    static Hosts hosts;
    return hosts;
}

}  // namespace

Hosts Hosts::current() {
    std::lock_guard lock(tableLock());
    return table();
}

void Hosts::setCurrent(Hosts hosts) {
    std::lock_guard lock(tableLock());
    table() = std::move(hosts);
}

std::string Hosts::hostOf(std::string_view url) {
    auto scheme = url.find("://");
    if (scheme == std::string_view::npos) return {};
    std::string_view rest = url.substr(scheme + 3);
    rest = rest.substr(0, rest.find_first_of("/?#"));
    // The path is cut first, so an @ in it cannot pass for the end of user information.
    if (auto at = rest.rfind('@'); at != std::string_view::npos) rest = rest.substr(at + 1);
    if (rest.starts_with("[")) {
        auto close = rest.find(']');
        return close == std::string_view::npos ? std::string() : std::string(rest.substr(1, close - 1));
    }
    rest = rest.substr(0, rest.find(':'));
    return TextTools::asciiLower(rest);
}

}  // namespace stillbrook
