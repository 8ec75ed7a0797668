// fuzz-areas: capture
// What the simulator tools print: the device list (JSON), the app list and an
// app's Info.plist (old ASCII, XML or binary property lists).
#include <cstdint>
#include <string_view>

#include "stillbrook/capture/PropertyList.h"
#include "stillbrook/capture/Simctl.h"

using namespace stillbrook;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)Simctl::parseDevices(text);
    (void)Simctl::parseApps(text);
    (void)PropertyList::readASCII(text);
    (void)PropertyList::read(text);
    return 0;
}
