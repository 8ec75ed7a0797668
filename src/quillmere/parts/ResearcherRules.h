#pragma once
// The researcher panel's rules that need no display: the starter texts, what
// a proposed action row says, and the inline Markdown of an answer turned
// into escaped rich text whose only markup is the one built here.
#include <QString>
#include <optional>
#include <string>
#include <vector>

#include "stillbrook/board/Board.h"
#include "stillbrook/model/ChatMessage.h"

namespace quillmere::ResearcherRules {

// The intro and the three prompts of a scope ("keywords" or "audit").
std::string intro(const std::string& scope);
std::vector<std::string> starters(const std::string& scope);
std::string placeholder(const std::string& scope, bool listening);
// The message field holds at most this many characters (UTF-16 units):
// typed, pasted or dictated text beyond it is cut off.
inline constexpr qsizetype messageLimit = 5000;

// The symbol of a pending action of the kind.
std::string icon(const std::string& kind);
std::string keywordName(const stillbrook::ProposedAction& action,
                        const std::optional<stillbrook::Board>& board);
std::string describe(const stillbrook::ProposedAction& action, const std::optional<stillbrook::Board>& board);
std::string help(const stillbrook::ProposedAction& action);

// One piece of an answer: plain text with its emphasis, or a link.
struct Span {
    enum class Style { plain, emphasis, strong, code, link };
    Style style = Style::plain;
    std::string text;
    std::string href;  // links only: an http or https address
    bool operator==(const Span&) const = default;
};
// Inline Markdown: *emphasis*, _emphasis_, **strong**, __strong__, `code`,
// [text](url) and <url>. Links other than http(s) keep only their text;
// images keep only their alt text; HTML stays literal text. Bounded: an
// answer longer than 64 KiB is cut there.
std::vector<Span> parse(const std::string& text);
// The spans as rich text: every character of the answer escaped, line breaks
// and spaces kept; the only tags are the ones made here.
QString toRichText(const std::vector<Span>& spans);
// Whether a link may be opened: an http or https address with a host.
bool safeLink(const QString& href);

}  // namespace quillmere::ResearcherRules
