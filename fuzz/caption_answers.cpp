// fuzz-areas: captions ai
// The AI's caption answer: the JSON value is pulled out of the answer text and
// read leniently into ideas. Besides not crashing, every kept idea must be
// usable: a shot in range, at most three ideas, a caption of 1 to 80
// characters without stray accent markers.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <nlohmann/json.hpp>

#include "stillbrook/ai/AIRunner.h"
#include "stillbrook/captions/CaptionAI.h"
#include "stillbrook/model/TextTools.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto value = stillbrook::AIRunner::extractJSON(text);
    if (!value) return 0;
    auto ideas = stillbrook::CaptionAI::parse(*value, {"habit tracker", "\u5BB6\u8A08\u7C3F"}, "en-US", 4);
    for (const auto& [index, list] : ideas) {
        if (index < 0 || index >= 4 || list.size() > 3) std::abort();
        for (const auto& idea : list) {
            auto length = stillbrook::TextTools::graphemeCount(idea.caption);
            if (idea.caption.empty() || length > 80) std::abort();
            std::size_t marks = 0;
            for (auto at = idea.caption.find("**"); at != std::string::npos;
                 at = idea.caption.find("**", at + 2))
                ++marks;
            if (marks % 2) std::abort();
        }
    }
    return 0;
}
