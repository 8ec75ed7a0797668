// fuzz-areas: ai
// The extractor that pulls the first JSON object or array out of an AI tool's
// answer. Besides not crashing, its one-pass scan must agree with the plain
// rule it stands for (walk from every "{" and "[", first candidate that parses
// as an object or array wins), checked on answers with few brackets, where the
// plain walk is cheap.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "stillbrook/ai/AIRunner.h"
#include "stillbrook/ai/AIText.h"
#include "stillbrook/model/JSON.h"
#include "stillbrook/model/TextTools.h"

using stillbrook::AIRunner;

namespace {

std::optional<nlohmann::json> objectOrArray(std::string_view text) {
    auto value = stillbrook::JSON::parseOutside(text);
    if (!value || !(value->is_object() || value->is_array())) return std::nullopt;
    return value;
}

std::optional<nlohmann::json> plainRule(std::string_view text) {
    if (auto whole = objectOrArray(stillbrook::TextTools::trimWhitespace(text))) return whole;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char open = text[i];
        if (open != '{' && open != '[') continue;
        const char close = open == '{' ? '}' : ']';
        int depth = 0;
        bool inString = false, escaped = false;
        for (std::size_t j = i; j < text.size(); ++j) {
            const char c = text[j];
            if (inString) {
                if (escaped)
                    escaped = false;
                else if (c == '\\')
                    escaped = true;
                else if (c == '"')
                    inString = false;
                continue;
            }
            if (c == '"')
                inString = true;
            else if (c == open)
                ++depth;
            else if (c == close && --depth == 0) {
                if (auto value = objectOrArray(text.substr(i, j - i + 1))) return value;
                break;
            }
        }
    }
    return std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto found = AIRunner::extractJSON(text);
    if (found && !found->is_object() && !found->is_array()) std::abort();
    std::size_t opens = 0;
    for (char c : text) opens += (c == '{' || c == '[');
    if (opens <= 32 && size <= 4096) {
        auto expected = plainRule(text);
        if (found.has_value() != expected.has_value() || (found && *found != *expected)) std::abort();
    }
    return 0;
}
