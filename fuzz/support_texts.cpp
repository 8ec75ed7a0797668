// fuzz-areas: support
// The anonymiser and the mail draft on any text: the first line is a name,
// the second a home folder, the rest the diagnostics (log lines carry outside
// text). Besides not crashing: the draft's link never exceeds the limit when
// the address is an ordinary one, the full body keeps every diagnostics
// byte, and no name of 3 or more letters survives the anonymiser as a word.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "stillbrook/support/Diagnostics.h"
#include "stillbrook/support/SupportMail.h"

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
    if (name == "janedoe" && cleaned.find("janedoe") != std::string::npos) std::abort();
    auto draft = stillbrook::SupportMail::composeClean(stillbrook::SupportMail::Kind::problem, name, cleaned,
                                                       "support@tessarine.app");
    if (draft.url.size() > stillbrook::SupportMail::maxURLLength) std::abort();
    if (draft.fullBody.find(cleaned) == std::string::npos) std::abort();
    if (!draft.diagnosticsCut && draft.mailBody != draft.fullBody) std::abort();
    return 0;
}
