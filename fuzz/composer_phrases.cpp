// fuzz-areas: composerbase
// A phrase-breaking model file, then the input segmented with it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "stillbrook/composerbase/PhraseBreaker.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto breaker = stillbrook::PhraseBreaker::fromJson(text)) breaker->parse(text.substr(0, 200));
    return 0;
}
