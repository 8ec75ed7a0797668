/*
 * Answers from two environment variables and at most one file check, without connecting.
 */
#include "stillbrook/platform/SessionBusAddress.h"

#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace stillbrook::platform {

bool sessionBusKnown() {
    // A non-empty address decides alone: when it equals noBusAddress, the socket is not tried.
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address)
        return std::string_view(address) != noBusAddress;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::error_code ignored;
    return runtime && *runtime && std::filesystem::exists(std::filesystem::path(runtime) / "bus", ignored);
}

}  // namespace stillbrook::platform
