// The log's six redaction rules, as hand-written scanners.
//
// Each rule means what its regular expression (kept beside it) means under ICU:
// `(?i)` names match with full Unicode case folding ("ſession", "PAẞWORD"),
// their letter sets take the two non-ASCII letters that fold into ASCII ("ſ"
// and the Kelvin sign), `\s` is White_Space and `\b` is ICU's word boundary.
// A regex engine that backtracks tries every start and may walk to the end of
// the text from each (a line of many "eyJ" runs took seconds per kilobyte);
// here every rule is one left-to-right pass whose work is linear in the text,
// since the same function also redacts whole diagnostics reports.
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "stillbrook/log/Log.h"
#include "stillbrook/model/TextTools.h"

namespace stillbrook {

namespace {

constexpr std::size_t none = static_cast<std::size_t>(-1);
// Stands in the folded text for a character whose case folding is not ASCII:
// no name of the rules holds it.
constexpr char foreign = '\x01';

// The code points of a UTF-8 text with the byte offset of each; an ill-formed
// byte stands as U+FFFD and keeps its bytes in the output.
class Text {
public:
    explicit Text(std::string_view bytes) : bytes_(bytes) {
        const auto* s = reinterpret_cast<const std::uint8_t*>(bytes.data());
        std::size_t i = 0;
        while (i < bytes.size()) {
            offsets_.push_back(i);
            if (s[i] < 0x80) {
                points_.push_back(s[i++]);
                continue;
            }
            // A sequence is at most 4 bytes: decode from a window so that any
            // length of text works with ICU's 32-bit offsets.
            std::int32_t at = 0;
            const auto window = static_cast<std::int32_t>(std::min<std::size_t>(4, bytes.size() - i));
            UChar32 c;
            U8_NEXT_OR_FFFD(s + i, at, window, c);
            points_.push_back(c);
            i += static_cast<std::size_t>(at);
        }
        offsets_.push_back(bytes.size());
    }

    std::size_t size() const { return points_.size(); }
    UChar32 at(std::size_t i) const { return i < points_.size() ? points_[i] : -1; }
    std::string_view slice(std::size_t from, std::size_t to) const {
        return bytes_.substr(offsets_[from], offsets_[to] - offsets_[from]);
    }
    // Whether the ASCII literal stands at i, exactly (case-sensitive).
    bool literalAt(std::size_t i, std::string_view literal) const {
        if (i + literal.size() > points_.size()) return false;
        for (std::size_t k = 0; k < literal.size(); ++k)
            if (points_[i + k] != static_cast<unsigned char>(literal[k])) return false;
        return true;
    }

private:
    std::string_view bytes_;
    std::vector<UChar32> points_;
    std::vector<std::size_t> offsets_;
};

// The text under full case folding, for names matched without regard to case.
// A name matches at a character when the folded text holds it from there and
// it ends where a character's folding ends (never inside "ß" -> "ss").
class Folded {
public:
    explicit Folded(const Text& text) : start_(text.size() + 1) {
        for (std::size_t i = 0; i < text.size(); ++i) {
            start_[i] = folded_.size();
            UChar32 c = text.at(i);
            if (c < 0x80) {
                folded_.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
                continue;
            }
            UChar in[2];
            std::int32_t length = 0;
            U16_APPEND_UNSAFE(in, length, c);
            UChar out[8];
            UErrorCode status = U_ZERO_ERROR;
            std::int32_t n = u_strFoldCase(out, 8, in, length, U_FOLD_CASE_DEFAULT, &status);
            if (U_FAILURE(status) || n <= 0) n = 0;
            for (std::int32_t k = 0; k < n; ++k)
                folded_.push_back(out[k] < 0x80 ? static_cast<char>(out[k]) : foreign);
            if (n == 0) folded_.push_back(foreign);
        }
        start_[text.size()] = folded_.size();
        charAt_.assign(folded_.size() + 1, none);
        for (std::size_t i = 0; i <= text.size(); ++i) charAt_[start_[i]] = i;
    }

    // The character index after the name when it matches at i, else none. The
    // name is lower-case ASCII.
    std::size_t match(std::size_t i, std::string_view name) const {
        std::size_t f = start_[i];
        if (folded_.compare(f, name.size(), name) != 0) return none;
        if (f + name.size() > folded_.size()) return none;
        return charAt_[f + name.size()];
    }
    char first(std::size_t i) const { return start_[i] < folded_.size() ? folded_[start_[i]] : '\0'; }

private:
    std::string folded_;
    std::vector<std::size_t> start_;   // where each character's folding begins
    std::vector<std::size_t> charAt_;  // the character that begins at a folded index
};

// Builds the output of one rule: unmatched stretches keep their bytes.
class Rewrite {
public:
    explicit Rewrite(const Text& text) : text_(text) {}
    void replace(std::size_t from, std::size_t to, std::string_view with) {
        out_ += text_.slice(copied_, from);
        out_ += with;
        copied_ = to;
        changed_ = true;
    }
    bool changed() const { return changed_; }
    std::string finish() {
        out_ += text_.slice(copied_, text_.size());
        return std::move(out_);
    }

private:
    const Text& text_;
    std::string out_;
    std::size_t copied_ = 0;
    bool changed_ = false;
};

bool isAsciiLetterOrDigit(UChar32 c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// An ASCII letter under case-insensitive matching: also the long s and the
// Kelvin sign, whose foldings are "s" and "k".
bool isFoldedLetter(UChar32 c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == 0x017F || c == 0x212A;
}

// ICU's \w, and the characters its \b looks through.
bool isWordCharacter(UChar32 c) {
    if (isAsciiLetterOrDigit(c) || c == '_') return true;
    if (c < 0x80) return false;
    if (c == 0x200C || c == 0x200D || u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
    auto mask = U_GET_GC_MASK(c);
    return (mask & (U_GC_M_MASK | U_GC_ND_MASK | U_GC_PC_MASK)) != 0;
}

bool isCombining(UChar32 c) {
    if (c < 0x80) return false;
    return u_hasBinaryProperty(c, UCHAR_GRAPHEME_EXTEND) || u_charType(c) == U_FORMAT_CHAR;
}

// \b before a word character at i: the character before it (looking through
// combining marks and format characters) is no word character.
bool wordStartsAt(const Text& text, std::size_t i) {
    while (i > 0) {
        UChar32 previous = text.at(--i);
        if (!isCombining(previous)) return !isWordCharacter(previous);
    }
    return true;
}

template <typename Member>
std::size_t runEnd(const Text& text, std::size_t i, Member member) {
    while (i < text.size() && member(text.at(i))) ++i;
    return i;
}

std::size_t skipSpaces(const Text& text, std::size_t i) {
    return runEnd(text, i, [](UChar32 c) { return TextTools::isWhitespace(c); });
}

// For every index, the end of the run of `member` characters that starts there.
template <typename Member>
std::vector<std::size_t> runEnds(const Text& text, Member member) {
    std::vector<std::size_t> ends(text.size() + 1);
    ends[text.size()] = text.size();
    for (std::size_t i = text.size(); i-- > 0;) ends[i] = member(text.at(i)) ? ends[i + 1] : i;
    return ends;
}

// ---------------------------------------------------------------------------
// The rules, in order

// 1. -----BEGIN [A-Z ]*PRIVATE KEY-----[\s\S]*?(?:-----END [A-Z ]*PRIVATE KEY-----|\z)
//    -> "[private key removed]"
// The label run ends at the "-" that follows it, so the boundary holds exactly
// when the whole run ends in "PRIVATE KEY" and "-----" follows.
std::size_t pemBoundary(const Text& text, std::size_t i, std::string_view opener) {
    if (!text.literalAt(i, opener)) return none;
    std::size_t labelStart = i + opener.size();
    std::size_t labelEnd =
        runEnd(text, labelStart, [](UChar32 c) { return (c >= 'A' && c <= 'Z') || c == ' '; });
    constexpr std::string_view tail = "PRIVATE KEY";
    if (labelEnd - labelStart < tail.size() || !text.literalAt(labelEnd - tail.size(), tail) ||
        !text.literalAt(labelEnd, "-----"))
        return none;
    return labelEnd + 5;
}

void privateKeys(const Text& text, Rewrite& out) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text.at(i) != '-') continue;
        std::size_t body = pemBoundary(text, i, "-----BEGIN ");
        if (body == none) continue;
        std::size_t end = text.size();  // cut off before its end boundary: up to the end
        for (std::size_t q = body; q < text.size(); ++q) {
            if (text.at(q) != '-') continue;
            if (std::size_t after = pemBoundary(text, q, "-----END "); after != none) {
                end = after;
                break;
            }
        }
        out.replace(i, end, "[private key removed]");
        i = end - 1;
    }
}

// 2. (?i)(authorization|bearer)\s*[:=]?\s*[A-Za-z0-9._~+/=-]{8,} -> "$1 [removed]"
// A value cannot start with white space, so the two white-space runs are
// taken whole; "=" is both a separator and a value character, so the value
// may also start at the separator.
bool isBearerValue(UChar32 c) {
    if (isFoldedLetter(c) || (c >= '0' && c <= '9')) return true;
    return c == '.' || c == '_' || c == '~' || c == '+' || c == '/' || c == '=' || c == '-';
}

void bearerValues(const Text& text, const Folded& folded, Rewrite& out) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        char f = folded.first(i);
        if (f != 'a' && f != 'b') continue;
        std::size_t name = folded.match(i, "authorization");
        if (name == none) name = folded.match(i, "bearer");
        if (name == none) continue;
        std::size_t a = skipSpaces(text, name);
        std::size_t end = none;
        if (text.at(a) == ':' || text.at(a) == '=') {
            std::size_t b = skipSpaces(text, a + 1);
            std::size_t r = runEnd(text, b, isBearerValue);
            if (r - b >= 8) end = r;
        }
        if (end == none) {
            std::size_t r = runEnd(text, a, isBearerValue);
            if (r - a >= 8) end = r;
        }
        if (end == none) continue;
        out.replace(i, end, std::string(text.slice(i, name)) + " [removed]");
        i = end - 1;
    }
}

// 3. eyJ[A-Za-z0-9_-]{6,}\.[A-Za-z0-9_-]{6,}\.[A-Za-z0-9_-]* -> "[token removed]"
// "." is outside the run's set, so each part is a whole run.
void webTokens(const Text& text, Rewrite& out) {
    auto isTokenCharacter = [](UChar32 c) { return isAsciiLetterOrDigit(c) || c == '_' || c == '-'; };
    std::vector<std::size_t> ends;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text.at(i) != 'e' || !text.literalAt(i, "eyJ")) continue;
        if (ends.empty()) ends = runEnds(text, isTokenCharacter);
        std::size_t first = ends[i + 3];
        if (first - (i + 3) < 6 || text.at(first) != '.') continue;
        std::size_t second = ends[first + 1];
        if (second - (first + 1) < 6 || text.at(second) != '.') continue;
        std::size_t end = ends[second + 1];
        out.replace(i, end, "[token removed]");
        i = end - 1;
    }
}

// 4. (?i)(cookie|set-cookie|myacinfo|xsrf-token[a-z-]*|dqsid|itctx)\s*[:=]\s*[^\s;,]+
//    -> "$1=[removed]"; after "cookie:" or "set-cookie:" the rest of the line.
void cookies(const Text& text, const Folded& folded, Rewrite& out) {
    static constexpr std::array<std::string_view, 6> names = {"cookie",     "set-cookie", "myacinfo",
                                                              "xsrf-token", "dqsid",      "itctx"};
    // Names in one run of [a-z-] share the end of their tail: the ends of
    // every run are found once, so a long run of "xsrf-token" repeats is not
    // walked again from each of them, and the last tail that led nowhere is
    // remembered so the blanks after it are not either.
    std::vector<std::size_t> tailEnds;
    std::size_t failedTail = none;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char f = folded.first(i);
        if (f != 'c' && f != 's' && f != 'm' && f != 'x' && f != 'd' && f != 'i') continue;
        std::size_t name = none;
        bool header = false;
        for (auto candidate : names) {
            name = folded.match(i, candidate);
            if (name == none) continue;
            if (candidate == "xsrf-token") {
                if (tailEnds.empty())
                    tailEnds = runEnds(text, [](UChar32 c) { return isFoldedLetter(c) || c == '-'; });
                name = tailEnds[name];
            }
            header = candidate == "cookie" || candidate == "set-cookie";
            break;
        }
        if (name == none || name == failedTail) continue;
        std::size_t a = skipSpaces(text, name);
        std::size_t end = none;
        if (text.at(a) == ':' || text.at(a) == '=') {
            std::size_t b = skipSpaces(text, a + 1);
            // A Cookie or Set-Cookie header carries several values after its
            // colon ("a=1; b=2"): all of them go, to the end of the line.
            std::size_t r = header && text.at(a) == ':'
                                ? runEnd(text, b, [](UChar32 c) { return c != '\n' && c != '\r'; })
                                : runEnd(text, b, [](UChar32 c) {
                                      return c != ';' && c != ',' && !TextTools::isWhitespace(c);
                                  });
            if (r > b) end = r;
        }
        if (end == none) {
            failedTail = name;
            continue;
        }
        out.replace(i, end, std::string(text.slice(i, name)) + "=[removed]");
        i = end - 1;
    }
}

// 5. (?i)("?(?:secret|password|passwd|api[_-]?key|private[_-]?key|client[_-]?secret|token|session)"?
//    \s*[:=]\s*"?)[^\s",;&]+ -> "$1[removed]"
// The names differ within their first letters, so at most one matches at a
// place, and every optional piece can only be taken when present.
std::size_t joinedName(const Folded& folded, const Text& text, std::size_t i, std::string_view head,
                       std::string_view tail) {
    std::size_t p = folded.match(i, head);
    if (p == none) return none;
    if (text.at(p) == '_' || text.at(p) == '-') {
        if (std::size_t e = folded.match(p + 1, tail); e != none) return e;
    }
    return folded.match(p, tail);
}

std::size_t secretName(const Folded& folded, const Text& text, std::size_t i) {
    for (std::string_view name : {"secret", "password", "passwd"})
        if (std::size_t e = folded.match(i, name); e != none) return e;
    if (std::size_t e = joinedName(folded, text, i, "api", "key"); e != none) return e;
    if (std::size_t e = joinedName(folded, text, i, "private", "key"); e != none) return e;
    if (std::size_t e = joinedName(folded, text, i, "client", "secret"); e != none) return e;
    for (std::string_view name : {"token", "session"})
        if (std::size_t e = folded.match(i, name); e != none) return e;
    return none;
}

void secrets(const Text& text, const Folded& folded, Rewrite& out) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::size_t at = text.at(i) == '"' ? i + 1 : i;
        if (at >= text.size()) continue;
        char f = folded.first(at);
        if (f != 's' && f != 'p' && f != 'a' && f != 'c' && f != 't') continue;
        std::size_t name = secretName(folded, text, at);
        if (name == none) continue;
        std::size_t a = skipSpaces(text, text.at(name) == '"' ? name + 1 : name);
        if (text.at(a) != ':' && text.at(a) != '=') continue;
        std::size_t b = skipSpaces(text, a + 1);
        std::size_t kept = text.at(b) == '"' ? b + 1 : b;
        std::size_t end = runEnd(text, kept, [](UChar32 c) {
            return c != '"' && c != ',' && c != ';' && c != '&' && !TextTools::isWhitespace(c);
        });
        if (end == kept) continue;
        out.replace(i, end, std::string(text.slice(i, kept)) + "[removed]");
        i = end - 1;
    }
}

// 6. \b(?:sk_|rcb_|atk_|appl_)[A-Za-z0-9]{8,} -> "[key removed]"
void apiKeys(const Text& text, Rewrite& out) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        UChar32 c = text.at(i);
        if (c != 's' && c != 'r' && c != 'a') continue;
        std::size_t p = none;
        for (std::string_view prefix : {"sk_", "rcb_", "atk_", "appl_"}) {
            if (text.literalAt(i, prefix)) {
                p = i + prefix.size();
                break;
            }
        }
        if (p == none || !wordStartsAt(text, i)) continue;
        std::size_t end = runEnd(text, p, isAsciiLetterOrDigit);
        if (end - p < 8) continue;
        out.replace(i, end, "[key removed]");
        i = end - 1;
    }
}

// Cheap tests that let a rule's pass be skipped.
bool mayHold(std::string_view text, std::string_view word) {
    return TextTools::contains(text, word);
}

}  // namespace

std::string Log::redact(std::string_view input) {
    std::string current(input);
    const bool ascii = std::all_of(input.begin(), input.end(), [](char c) { return (c & 0x80) == 0; });
    auto pass = [&current](auto&& rule) {
        Text text(current);
        Rewrite out(text);
        rule(text, out);
        if (out.changed()) current = out.finish();
    };
    auto foldedPass = [&](auto&& rule) {
        pass([&rule](const Text& text, Rewrite& out) { rule(text, Folded(text), out); });
    };
    if (mayHold(current, "-----BEGIN ")) pass(privateKeys);
    if (!ascii || current.find_first_of("aAbB") != std::string::npos) foldedPass(bearerValues);
    if (mayHold(current, "eyJ")) pass(webTokens);
    // Both need a ":" or "=" after the name, whatever the letters.
    if (current.find_first_of(":=") != std::string::npos) foldedPass(cookies);
    if (current.find_first_of(":=") != std::string::npos) foldedPass(secrets);
    if (mayHold(current, "_")) pass(apiKeys);
    return current;
}

}  // namespace stillbrook
