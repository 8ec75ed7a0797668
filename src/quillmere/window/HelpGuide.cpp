/*
 * Loads the built-in guide and turns its Markdown into a flat list of blocks that can be searched.
 * The text from text() goes to blocks(), which reads it line by line, and shown() then narrows the
 * result to the sections that match a query. Nothing is kept between calls.
 */
#include "quillmere/window/HelpGuide.h"

#include <QFile>
#include <QString>
#include <QStringDecoder>
#include <optional>

#include "stillbrook/model/TextTools.h"
#include "stillbrook/platform/Words.h"

namespace quillmere::HelpGuide {

namespace {

constexpr const char* missing =
    "# Tessarine\n\nThe guide was not found. It ships as GUIDE.md inside the app bundle.";

// "2. Open the app" -> number "2", text "Open the app"; digits in the
// Unicode sense, a full stop and one space.
std::optional<Block> numbered(const std::string& t) {
    const auto stop = t.find('.');
    // The size test comes before the look at the next character, so "2." alone is refused without
    // reading past the end. "3.5 mm" fails too, as no space follows the stop.
    if (stop == std::string::npos || stop == 0 || stop + 1 >= t.size() || t[stop + 1] != ' ')
        return std::nullopt;
    const QString number = QString::fromUtf8(t.data(), static_cast<qsizetype>(stop));
    for (char32_t c : number.toUcs4()) {
        if (!QChar::isNumber(c)) return std::nullopt;
    }
    // Skips the stop and the space: in "12. Save" the stop is at 2, so the text starts at 4 and
    // the number is "12".
    return Block{Block::Kind::numbered, t.substr(stop + 2), t.substr(0, stop)};
}

}  // namespace

std::string text() {
    QFile file(QStringLiteral(":/guide/GUIDE.md"));
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = file.readAll();
        QStringDecoder utf8(QStringDecoder::Utf8);
        // Storing the result in a QString runs the conversion; hasError is meaningful only after
        // that. Malformed UTF-8 leads to the fallback text.
        QString decoded = utf8.decode(bytes);
        if (!utf8.hasError()) return decoded.toStdString();
    }
    return stillbrook::platform::localWords(missing);
}

std::vector<Block> blocks(const std::string& text) {
    std::vector<Block> out;
    std::vector<std::string> paragraph;
    std::optional<std::vector<std::string>> code;
    auto emitParagraph = [&] {
        if (paragraph.empty()) return;
        std::string joined;
        for (const auto& line : paragraph) joined += (joined.empty() ? "" : " ") + line;
        out.push_back({Block::Kind::para, joined, {}});
        paragraph.clear();
    };
    auto emitCode = [&] {
        std::string joined;
        // Joined by index, not by whether the text is still empty, so a blank first line of code
        // keeps its line break.
        for (std::size_t i = 0; i < code->size(); ++i) joined += (i ? "\n" : "") + (*code)[i];
        out.push_back({Block::Kind::code, joined, {}});
        code.reset();
    };
    std::size_t at = 0;
    // The limit is inclusive: after a final line break one more, empty line is read, and then at
    // passes the size.
    while (at <= text.size()) {
        const auto end = std::min(text.find('\n', at), text.size());
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        const std::string t = stillbrook::TextTools::trimBlanks(line);
        if (t.starts_with("```")) {
            if (code) {
                emitCode();
            } else {
                emitParagraph();
                code.emplace();
            }
        } else if (code) {
            // Stores the untrimmed line to keep the indentation. This branch precedes the heading
            // and list tests, so "# x" inside a fence stays code.
            code->push_back(line);
        } else if (t.empty()) {
            emitParagraph();
        } else if (t.starts_with("### ")) {
            emitParagraph();
            out.push_back({Block::Kind::sub, t.substr(4), {}});
        } else if (t.starts_with("## ")) {
            emitParagraph();
            out.push_back({Block::Kind::heading, t.substr(3), {}});
        } else if (t.starts_with("# ")) {
            emitParagraph();
            out.push_back({Block::Kind::title, t.substr(2), {}});
        } else if (t.starts_with("- ") || t.starts_with("* ")) {
            emitParagraph();
            out.push_back({Block::Kind::bullet, t.substr(2), {}});
        } else if (auto item = numbered(t)) {
            emitParagraph();
            out.push_back(*item);
        } else {
            paragraph.push_back(t);
        }
    }
    emitParagraph();
    // A fence left open at the end of the text still yields its block.
    if (code) emitCode();
    return out;
}

// A section runs from one heading to the next, and whatever precedes the first heading forms its
// own. For title, para, heading, para the sections are 0 to 1 and 2 to 3; a hit in block 3 returns
// both blocks of the second.
std::vector<Block> shown(const std::vector<Block>& all, const std::string& query) {
    const std::string q = stillbrook::TextTools::unicodeLower(stillbrook::TextTools::trimBlanks(query));
    if (q.empty()) return all;
    std::vector<Block> out;
    std::size_t start = 0;
    while (start < all.size()) {
        std::size_t end = start + 1;
        while (end < all.size() && all[end].kind != Block::Kind::heading) ++end;
        bool hit = false;
        // The query must lie within one block's text; an item's number is not searched.
        for (std::size_t i = start; i < end && !hit; ++i)
            hit = stillbrook::TextTools::unicodeLower(all[i].text).find(q) != std::string::npos;
        if (hit)
            out.insert(out.end(), all.begin() + static_cast<std::ptrdiff_t>(start),
                       all.begin() + static_cast<std::ptrdiff_t>(end));
        start = end;
    }
    return out;
}

}  // namespace quillmere::HelpGuide
