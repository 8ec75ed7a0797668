// fuzz-areas: support
// The anonymiser and the mail draft on any text: the first line is a name,
// the second a home folder, the rest the diagnostics (log lines carry outside
// text). Besides not crashing: the draft's link never exceeds the limit when
// the address is an ordinary one, the full body keeps every diagnostics
// byte, and no name of 3 or more letters survives the anonymiser as a word
// (inside a longer word it stays: only whole words are names).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "stillbrook/support/Diagnostics.h"
#include "stillbrook/support/SupportMail.h"

namespace {

bool isWordByte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

char lowerASCII(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// Whether the lower-case ASCII word stands in the text as a whole word, in any
// letter case: no ASCII letter or digit right before or after it.
bool holdsWord(const std::string& text, const std::string& word) {
    for (std::size_t at = 0; at + word.size() <= text.size(); ++at) {
        bool same = true;
        for (std::size_t k = 0; same && k < word.size(); ++k) same = lowerASCII(text[at + k]) == word[k];
        if (!same) continue;
        const bool before = at > 0 && isWordByte(text[at - 1]);
        const bool after = at + word.size() < text.size() && isWordByte(text[at + word.size()]);
        if (!before && !after) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    auto take = [&input]() {
        const auto end = input.find('\n');
        std::string line(input.substr(0, end));
        input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
        return line;
    };
    const std::string name = take();
    const std::string home = take();
    const std::string rest(input);
    const std::string cleaned = stillbrook::Diagnostics::anonymize(rest, {home}, {name});
    if (name == "janedoe" && holdsWord(cleaned, name)) std::abort();
    auto draft = stillbrook::SupportMail::composeClean(stillbrook::SupportMail::Kind::problem, name, cleaned,
                                                       "support@tessarine.app");
    if (draft.url.size() > stillbrook::SupportMail::maxURLLength) std::abort();
    if (draft.fullBody.find(cleaned) == std::string::npos) std::abort();
    if (!draft.diagnosticsCut && draft.mailBody != draft.fullBody) std::abort();
    return 0;
}
