// fuzz-areas: platform
// The user-defaults file as someone's editor may have left it: any bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "stillbrook/platform/UserDefaults.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using stillbrook::platform::UserDefaults;
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    UserDefaults::Table table = UserDefaults::decode(bytes);
    // What was read is written back and read again unchanged.
    if (UserDefaults::decode(UserDefaults::encode(table)) != table) std::abort();
    return 0;
}
