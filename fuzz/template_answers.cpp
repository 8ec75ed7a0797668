// fuzz-areas: templateai
// The AI's template answer: the JSON value is pulled out of the text, its
// files found under any of their names and read into a draft. Besides not
// crashing, a draft's note is never longer than 300 characters, and an answer
// that gives no draft is always the one unreadable-answer line.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include <unicode/unistr.h>

#include "stillbrook/templateai/TemplateMaker.h"

namespace {

class NoDrawing : public stillbrook::TemplateChecking {
public:
    stillbrook::TemplateCheckReport check(const stillbrook::ComposerTemplate&) const override { return {}; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const stillbrook::TemplateMaker maker(
        [](const std::string&, const std::vector<std::string>&, std::stop_token) { return std::string(); },
        std::make_shared<NoDrawing>());
    std::string answer(reinterpret_cast<const char*>(data), size);
    auto evaluation = maker.evaluate(answer);
    if (evaluation.draft) {
        if (icu::UnicodeString::fromUTF8(evaluation.draft->note).countChar32() > 300) std::abort();
    } else if (evaluation.failures != std::vector<std::string>{stillbrook::TemplateMaker::unreadableLine()}) {
        std::abort();
    }
    return 0;
}
