#pragma once
// Text as ICU holds it, for the areas that hand text to ICU themselves
// (breaks, regular expressions, case rules): UTF-8 in, UTF-8 out.
#include <string>
#include <string_view>

#include <unicode/unistr.h>

namespace stillbrook::TextTools {

// The UTF-8 text as ICU's UTF-16 string (a byte that is not UTF-8 becomes
// U+FFFD).
icu::UnicodeString unicode(std::string_view text);
// ICU's string as UTF-8.
std::string utf8(const icu::UnicodeString& text);

}  // namespace stillbrook::TextTools
