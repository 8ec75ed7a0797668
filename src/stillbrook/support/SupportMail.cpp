/*
 * Turns a message and optional diagnostics into a mail draft: a subject, a full body, a body for
 * the link and the link itself. compose scrubs the diagnostics and hands over to composeClean,
 * which joins the parts and has url and encode build the link. The limit applies to the encoded
 * link, so composeClean rebuilds and measures it after each cut. Nothing is kept between calls.
 */
#include "stillbrook/support/SupportMail.h"

#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "stillbrook/model/TextTools.h"
#include "stillbrook/model/Version.h"
#include "stillbrook/support/Diagnostics.h"

namespace stillbrook {

namespace {

const std::string heading = "\n\n--- Diagnostics ---\n";

// Measures the finished link in bytes, after encoding: a line break costs three ("%0A") and an
// ellipsis nine. An absent link never fits.
bool fits(const std::optional<std::string>& link) {
    return link && link->size() <= SupportMail::maxURLLength;
}

}  // namespace

std::string SupportMail::address() {
    return TESSARINE_SUPPORT_ADDRESS;
}

std::string_view SupportMail::toRaw(Kind kind) {
    return kind == Kind::problem ? "problem" : "feedback";
}

// The inverse of toRaw. The match is exact, so "Problem" gives nothing.
std::optional<SupportMail::Kind> SupportMail::kindFromRaw(std::string_view raw) {
    if (raw == "problem") return Kind::problem;
    if (raw == "feedback") return Kind::feedback;
    return std::nullopt;
}

std::string SupportMail::subject(Kind kind) {
    return (kind == Kind::problem ? "Tessarine problem report (" : "Tessarine feedback (") +
           AppVersion::display() + ")";
}

// Works byte by byte, so a UTF-8 character becomes one escape per byte: a space gives "%20", "é"
// gives "%C3%A9".
std::string SupportMail::encode(std::string_view text) {
    static constexpr std::string_view kept = "-._~!$'()*,;:/@";
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // char may be signed; without the cast a byte of 0x80 or more could turn negative and
        // index outside hex.
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                           (byte >= '0' && byte <= '9') || kept.find(c) != std::string_view::npos;
        if (plain) {
            out += c;
        } else {
            out += '%';
            out += hex[byte >> 4];
            out += hex[byte & 15];
        }
    }
    return out;
}

// The address goes in unencoded, so it must already be valid in a link. An "&" in the subject or
// body becomes "%26" and cannot start another field.
std::optional<std::string> SupportMail::url(const std::string& toAddress, std::string_view subject,
                                            std::string_view body) {
    if (toAddress.empty()) return std::nullopt;
    return "mailto:" + toAddress + "?subject=" + encode(subject) + "&body=" + encode(body);
}

SupportMail::Draft SupportMail::composeClean(Kind kind, std::string_view message,
                                             const std::optional<std::string>& cleaned,
                                             const std::string& toAddress) {
    Draft draft;
    draft.subject = subject(kind);
    std::string text = TextTools::trimAsciiWhitespace(message);
    if (text.empty()) text = "(no message)";
    // Diagnostics that are present but empty still bring the heading; only an absent value leaves
    // it out.
    draft.fullBody = cleaned ? text + heading + *cleaned : text;
    if (auto link = url(toAddress, draft.subject, draft.fullBody); fits(link)) {
        draft.mailBody = draft.fullBody;
        draft.url = *link;
        return draft;
    }
    std::vector<std::string> lines;
    {
        const std::string all = cleaned.value_or("");
        std::size_t from = 0;
        // Joining the pieces with "\n" gives back the same text: "a\nb\n" splits into "a", "b" and
        // "", and empty text into one empty line.
        while (true) {
            const std::size_t at = all.find('\n', from);
            lines.push_back(all.substr(from, at == std::string::npos ? std::string::npos : at - from));
            if (at == std::string::npos) break;
            from = at + 1;
        }
    }
    // Captures by reference, so each call sees what the loop has cut so far.
    auto candidate = [&]() {
        if (!cleaned) return text;
        std::string body = text + heading;
        for (std::size_t i = 0; i < lines.size(); ++i) body += (i ? "\n" : "") + lines[i];
        return body + "\n" + std::string(cutNote);
    };
    // Each round drops one line, then shortens the message; it ends, since
    // an empty message, heading and note fit any link of an ordinary address.
    for (int round = 0; round < 1000000; ++round) {
        draft.mailBody = candidate();
        if (fits(url(toAddress, draft.subject, draft.mailBody))) break;
        if (!lines.empty()) {
            lines.pop_back();
            continue;
        }
        if (text.empty() || text == "\xE2\x80\xA6") break;  // even that does not fit: the address is too long
        // The ellipsis counts in the next round: 450 characters become 250 plus the ellipsis, then
        // 51 plus the ellipsis, then the ellipsis alone.
        text = TextTools::firstCharacters(
                   text, std::size_t(std::max<std::int64_t>(0, TextTools::graphemeCount(text) - 200))) +
               "\xE2\x80\xA6";
    }
    draft.url = url(toAddress, draft.subject, draft.mailBody).value_or("");
    draft.diagnosticsCut = true;
    return draft;
}

SupportMail::Draft SupportMail::compose(Kind kind, std::string_view message,
                                        const std::optional<std::string>& diagnostics) {
    std::optional<std::string> cleaned;
    if (diagnostics) cleaned = Diagnostics::clean(*diagnostics);
    return composeClean(kind, message, cleaned, address());
}

}  // namespace stillbrook
