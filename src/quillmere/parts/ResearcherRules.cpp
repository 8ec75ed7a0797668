/*
 * Turns the researcher's scope, proposed actions and answers into the words the panel shows. The
 * first functions pick fixed texts by scope or action kind, with a fallback for a value they don't
 * know. An answer takes two steps: parse cuts it into spans in one left-to-right pass, then
 * toRichText escapes each span and wraps it in its tag. The link check happens during parsing;
 * toRichText writes the link spans it is given without asking again.
 */
#include "quillmere/parts/ResearcherRules.h"

#include <QUrl>
#include <cctype>

#include "quillmere/theme/Text.h"
#include "stillbrook/markets/Markets.h"
#include "stillbrook/model/TextTools.h"

namespace quillmere::ResearcherRules {

using stillbrook::ProposedAction;

// Any scope other than "audit" gets the keywords text, here and in starters and placeholder.
std::string intro(const std::string& scope) {
    if (scope == "audit")
        return "Ask about this app's name, subtitle and keyword field. The researcher reads the board and "
               "your "
               "listing options, and can suggest field changes you apply with a click.";
    return "Ask about this app's keywords. The researcher reads the whole board and can propose changes you "
           "apply "
           "with a click.";
}

std::vector<std::string> starters(const std::string& scope) {
    if (scope == "audit")
        return {"Which listing option reaches the most demand?", "Is my keyword field wasting characters?",
                "Write a subtitle that covers my best phrases"};
    return {"Which phrases should I push first?", "What am I wasting characters on?",
            "Where am I losing to bigger apps?"};
}

std::string placeholder(const std::string& scope, bool listening) {
    if (listening) return "Listening\u2026";
    return scope == "audit" ? "Ask about your listing" : "Ask about your keywords";
}

std::string icon(const std::string& kind) {
    if (kind == "add_keyword") return "plus.circle";
    if (kind == "hide_keyword") return "eye.slash";
    if (kind == "localize") return "globe";
    if (kind == "check") return "dot.radiowaves.left.and.right";
    if (kind == "set_term") return "character.cursor.ibeam";
    return "text.badge.checkmark";
}

// The action carries only an id, so the label is looked up in the board's rows. Without an id, a
// board or a matching row the fallback is returned, and describe then reads: Hide "this keyword".
std::string keywordName(const ProposedAction& action, const std::optional<stillbrook::Board>& board) {
    if (action.keywordId && board) {
        for (const auto& row : board->rows)
            if (row.keyword.id == *action.keywordId) return row.keyword.label;
    }
    return "this keyword";
}

std::string describe(const ProposedAction& action, const std::optional<stillbrook::Board>& board) {
    const std::string label = action.label.value_or("");
    const std::string text = action.text.value_or("");
    const std::string& kind = action.kind;
    if (kind == "add_keyword") return "Add \"" + label + "\" and check it";
    if (kind == "hide_keyword") return "Hide \"" + keywordName(action, board) + "\"";
    if (kind == "localize") return "Localize \"" + keywordName(action, board) + "\" for every market";
    if (kind == "check") return "Check every phrase now";
    if (kind == "set_term")
        return "Use \"" + text + "\" for \"" + keywordName(action, board) + "\" in " +
               (action.storefront ? stillbrook::Markets::name(*action.storefront) : std::string());
    if (kind == "audit_field") {
        // With label "keywords" and text "meal,plan" the row reads: Set the chosen keyword field
        // to "meal,plan". Another label, such as "subtitle", is used as it stands.
        std::string field = !action.label                 ? "field"
                            : *action.label == "keywords" ? "keyword field"
                                                          : *action.label;
        return "Set the chosen " + field + " to \"" + text + "\"";
    }
    if (action.label) return kind + ": " + *action.label;
    if (action.text) return kind + ": " + *action.text;
    return kind + ": ";
}

std::string help(const ProposedAction& action) {
    const std::string& kind = action.kind;
    if (kind == "add_keyword" || kind == "localize" || kind == "check")
        return "Starts a check on the App Store (read-only)";
    if (kind == "audit_field") return "Changes the option in Optimize; nothing is sent to App Store Connect";
    return "Changes this board only";
}

// ---- Inline Markdown -------------------------------------------------------

namespace {

constexpr std::size_t answerLimit = 64 * 1024;

// One pass over s, appending to out. s is a reference, so the string must outlive the parser;
// parse keeps it in a local for that. Spans don't nest: what stands between delimiters is copied
// as it is, so **a *b* c** gives one strong span with the inner stars in it.
struct Parser {
    const std::string& s;
    std::vector<Span> out;

    void plain(std::string text, Span::Style style = Span::Style::plain) {
        if (text.empty()) return;
        if (!out.empty() && out.back().style == style && style != Span::Style::link) {
            out.back().text += text;
            return;
        }
        out.push_back(Span{style, std::move(text), {}});
    }

    // The closing delimiter of a run that begins at `from`, on the same
    // paragraph; npos when there is none.
    std::size_t closing(std::size_t from, const std::string& delimiter) const {
        std::size_t at = s.find(delimiter, from);
        // An empty run doesn't count, so **** on its own stays literal.
        if (at == std::string::npos || at == from) return std::string::npos;
        if (s.find("\n\n", from) < at) return std::string::npos;
        return at;
    }

    // A refused address leaves its label as plain text, which joins the text around it: see
    // [x](ftp:y) now gives the single span "see x now". An accepted one with an empty label shows
    // the address itself.
    void link(const std::string& label, const std::string& url) {
        if (safeLink(qs(url))) {
            out.push_back(Span{Span::Style::link, label.empty() ? url : label, url});
        } else {
            plain(label);
        }
    }

    void run() {
        std::string text;
        auto flush = [&] {
            plain(text);
            text.clear();
        };
        std::size_t i = 0;
        while (i < s.size()) {
            char c = s[i];
            // A backslash before one of these characters drops out and the character is taken as
            // text, so \*a\* reads *a*. This is tested before the delimiters, or the star would
            // open a run. Before any other character the backslash stays.
            if (c == '\\' && i + 1 < s.size() &&
                std::string("\\`*_[]()<>!").find(s[i + 1]) != std::string::npos) {
                text += s[i + 1];
                i += 2;
                continue;
            }
            if (c == '`') {
                std::size_t end = closing(i + 1, "`");
                if (end != std::string::npos) {
                    flush();
                    plain(s.substr(i + 1, end - i - 1), Span::Style::code);
                    i = end + 1;
                    continue;
                }
            }
            // When no double delimiter closes the run, the first character stays as text and the
            // second may still open emphasis: **a* gives a literal star, then an emphasised a.
            if ((c == '*' || c == '_') && i + 1 < s.size() && s[i + 1] == c) {
                std::string delimiter(2, c);
                std::size_t end = closing(i + 2, delimiter);
                if (end != std::string::npos && s[i + 2] != ' ') {
                    flush();
                    plain(s.substr(i + 2, end - i - 2), Span::Style::strong);
                    i = end + 2;
                    continue;
                }
            }
            if (c == '*' || c == '_') {
                std::size_t end = closing(i + 1, std::string(1, c));
                // An underscore after a letter or digit is part of a word, so snake_case_name
                // stays whole; a star has no such rule, and 2*3*4 emphasises the 3. The cast is
                // needed because isalnum is undefined for negative char values, which non-ASCII
                // bytes can be.
                bool wordInside = c == '_' && i > 0 && std::isalnum(static_cast<unsigned char>(s[i - 1]));
                // A space just inside either delimiter rules emphasis out, so 2 * 3 * 4 stays as
                // written.
                if (end != std::string::npos && !wordInside && i + 1 < s.size() && s[i + 1] != ' ' &&
                    s[end - 1] != ' ') {
                    flush();
                    plain(s.substr(i + 1, end - i - 1), Span::Style::emphasis);
                    i = end + 1;
                    continue;
                }
            }
            if (c == '[' || (c == '!' && i + 1 < s.size() && s[i + 1] == '[')) {
                const bool image = c == '!';
                std::size_t open = image ? i + 1 : i;
                std::size_t close = s.find(']', open + 1);
                if (close != std::string::npos && close + 1 < s.size() && s[close + 1] == '(') {
                    std::size_t end = s.find(')', close + 2);
                    // The address must end on the line where the bracket opens. With no line break
                    // left, find gives npos, which is greater than end.
                    if (end != std::string::npos && s.find('\n', open) > end) {
                        flush();
                        std::string label = s.substr(open + 1, close - open - 1);
                        std::string url = s.substr(close + 2, end - close - 2);
                        if (auto space = url.find(' '); space != std::string::npos) url.resize(space);
                        if (image) {
                            plain(label);  // an image shows its words, never the picture
                        } else {
                            link(label, url);
                        }
                        i = end + 1;
                        continue;
                    }
                }
            }
            if (c == '<') {
                std::size_t end = s.find('>', i + 1);
                if (end != std::string::npos) {
                    std::string inner = s.substr(i + 1, end - i - 1);
                    // Matched in lower case and only at the start. For other angle brackets the
                    // opening one is kept as text and scanning goes on after it.
                    if (inner.rfind("http://", 0) == 0 || inner.rfind("https://", 0) == 0) {
                        if (inner.find(' ') == std::string::npos && safeLink(qs(inner))) {
                            flush();
                            link(inner, inner);
                            i = end + 1;
                            continue;
                        }
                    }
                }
            }
            text += c;
            ++i;
        }
        flush();
    }
};

QString escaped(const std::string& text) {
    // Escaping comes first; the other way round the line-break tag made here would be escaped too.
    QString out = qs(text).toHtmlEscaped();
    out.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    return out;
}

}  // namespace

std::vector<Span> parse(const std::string& text) {
    // The cut comes before parsing, so a run or link whose end lies past the limit finds no
    // closing delimiter and stays literal.
    std::string bounded = text.size() > answerLimit ? text.substr(0, answerLimit) : text;
    Parser parser{bounded, {}};
    parser.run();
    return std::move(parser.out);
}

QString toRichText(const std::vector<Span>& spans) {
    QString out = QStringLiteral("<span style=\"white-space:pre-wrap\">");
    for (const Span& span : spans) {
        const QString body = escaped(span.text);
        switch (span.style) {
            case Span::Style::plain:
                out += body;
                break;
            case Span::Style::emphasis:
                out += QStringLiteral("<i>") + body + QStringLiteral("</i>");
                break;
            case Span::Style::strong:
                out += QStringLiteral("<b>") + body + QStringLiteral("</b>");
                break;
            case Span::Style::code:
                out += QStringLiteral("<code>") + body + QStringLiteral("</code>");
                break;
            case Span::Style::link:
                // The address is escaped too, so a quote in it can't end the attribute.
                out += QStringLiteral("<a href=\"") + qs(span.href).toHtmlEscaped() + QStringLiteral("\">") +
                       body + QStringLiteral("</a>");
                break;
        }
    }
    return out + QStringLiteral("</span>");
}

// Strict mode refuses malformed addresses instead of repairing them. Other schemes, such as mailto
// or file, fail on the scheme test, and an http address without a host on the last one.
bool safeLink(const QString& href) {
    QUrl url(href, QUrl::StrictMode);
    if (!url.isValid()) return false;
    const QString scheme = url.scheme().toLower();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

}  // namespace quillmere::ResearcherRules
