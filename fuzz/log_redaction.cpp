// fuzz-areas: log
// The log's redaction on any text. Besides not crashing, the scanners must
// mean exactly what the six rules' regular expressions mean: on short, valid
// UTF-8 texts (where a backtracking engine is quick enough) the result is
// compared with ICU's regular expressions applied one after another.
#include <unicode/regex.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "stillbrook/log/Log.h"

namespace {

struct Rule {
    const char* expression;
    const char* replacement;
};

constexpr Rule rules[] = {
    {R"re(-----BEGIN [A-Z ]*PRIVATE KEY-----[\s\S]*?(?:-----END [A-Z ]*PRIVATE KEY-----|\z))re",
     "[private key removed]"},
    {R"re((?i)(authorization|bearer)\s*[:=]?\s*[A-Za-z0-9._~+/=-]{8,})re", "$1 [removed]"},
    {R"re(eyJ[A-Za-z0-9_-]{6,}\.[A-Za-z0-9_-]{6,}\.[A-Za-z0-9_-]*)re", "[token removed]"},
    {R"re((?i)(?:((?:set-)?cookie)\s*:\s*[^\n\r]+|(cookie|set-cookie|myacinfo|xsrf-token[a-z-]*|dqsid|itctx)\s*[:=]\s*[^\s;,]+))re",
     "$1$2=[removed]"},
    {R"re((?i)("?(?:secret|password|passwd|api[_-]?key|private[_-]?key|client[_-]?secret|token|session)"?\s*[:=]\s*"?)[^\s",;&]+)re",
     "$1[removed]"},
    {R"re(\b(?:sk_|rcb_|atk_|appl_)[A-Za-z0-9]{8,})re", "[key removed]"},
};

const std::vector<std::unique_ptr<icu::RegexPattern>>& patterns() {
    static const auto compiled = [] {
        std::vector<std::unique_ptr<icu::RegexPattern>> out;
        for (const auto& rule : rules) {
            UErrorCode status = U_ZERO_ERROR;
            UParseError parseError;
            out.emplace_back(icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(rule.expression), 0,
                                                        parseError, status));
            if (U_FAILURE(status)) std::abort();
        }
        return out;
    }();
    return compiled;
}

std::string byExpressions(std::string_view text) {
    icu::UnicodeString current =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    for (std::size_t i = 0; i < std::size(rules); ++i) {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::RegexMatcher> matcher(patterns()[i]->matcher(current, status));
        icu::UnicodeString next =
            matcher->replaceAll(icu::UnicodeString::fromUTF8(rules[i].replacement), status);
        if (U_FAILURE(status)) std::abort();
        current = next;
    }
    std::string out;
    current.toUTF8String(out);
    return out;
}

bool validUTF8(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    u_strFromUTF8(nullptr, 0, &length, text.data(), static_cast<int32_t>(text.size()), &status);
    return status == U_BUFFER_OVERFLOW_ERROR || U_SUCCESS(status);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string redacted = stillbrook::Log::redact(text);
    if (size <= 2048 && validUTF8(text) && redacted != byExpressions(text)) std::abort();
    return 0;
}
