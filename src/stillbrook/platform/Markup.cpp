/*
 * Escapes byte by byte in one pass, so UTF-8 sequences pass through unchanged, and text already
 * escaped is escaped again: "&lt;" becomes "&amp;lt;".
 */
#include "stillbrook/platform/Markup.h"

namespace stillbrook::platform {

std::string htmlEscaped(std::string_view text) {
    std::string out;
    // Only a lower bound: "a<b" grows from 3 bytes to 6.
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out.push_back(c);
        }
    }
    return out;
}

}  // namespace stillbrook::platform
