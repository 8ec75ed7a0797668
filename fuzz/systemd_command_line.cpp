// fuzz-areas: agent
// The command line of a unit file found on disk (the former product's agent):
// any bytes split into arguments without a crash, and what commandLine writes
// reads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "stillbrook/agent/SystemdText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace stillbrook;
    std::string_view line(reinterpret_cast<const char*>(data), size);
    auto arguments = SystemdText::splitCommandLine(line);
    if (SystemdText::splitCommandLine(SystemdText::commandLine(arguments)) != arguments) std::abort();
    return 0;
}
