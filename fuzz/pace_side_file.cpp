// fuzz-areas: store model
// The reader of the shared pace's side file, which any process of the user
// (or anything else) may have written: whatever it holds reads as slots,
// every slot read is finite, and the text written from them reads back as
// the same slots.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "stillbrook/store/SharedPace.h"

using namespace stillbrook;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto slots = SharedPace::readSideFile(text);
    for (const auto& [host, slot] : slots) {
        if (host.empty() || !slot.nextAt || !std::isfinite(*slot.nextAt)) std::abort();
    }
    const std::string written = SharedPace::sideFileText(slots);
    // Numbers may print longer than they were written ("1e5"): past the
    // limit the file would read cut short, as it is meant to.
    if (written.size() > SharedPace::sideFileLimit) return 0;
    const auto again = SharedPace::readSideFile(written);
    if (again.size() != slots.size()) std::abort();
    for (const auto& [host, slot] : slots) {
        auto found = again.find(host);
        if (found == again.end() || found->second.nextAt != slot.nextAt ||
            found->second.window != slot.window)
            std::abort();
    }
    return 0;
}
