#pragma once
// Text made safe inside markup: HTML pages, the notification service's body
// markup. Kept on the lowest floor, so that every area that writes markup
// escapes it the same way.
#include <string>
#include <string_view>

namespace stillbrook::platform {

// The text safe inside HTML, in an element or a quoted attribute: & < > " '
// become character references; every other byte stays.
std::string htmlEscaped(std::string_view text);

}  // namespace stillbrook::platform
