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

// Whether the character is white space within a line: a tab or any of
// Unicode's space separators (the no-break space, the thin space, the
// ideographic space...). Line ends, a carriage return among them, are not.
bool lineSpace(char32_t c) {
    return c == U'\t' || QChar::category(c) == QChar::Separator_Space;
}

// The code point of the UTF-8 sequence of `length` bytes at `at`, or none
// where the bytes are no well-formed sequence.
std::optional<char32_t> codePoint(const std::string& text, std::size_t at, std::size_t length) {
    if (length == 0 || at + length > text.size()) return std::nullopt;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    if (length == 1) return byte(0) < 0x80 ? std::optional<char32_t>(byte(0)) : std::nullopt;
    const unsigned char lead[] = {0, 0, 0xC0, 0xE0, 0xF0};
    const unsigned char mask[] = {0, 0, 0x1F, 0x0F, 0x07};
    if (length > 4 || (byte(0) & ~mask[length] & 0xF8) != lead[length]) return std::nullopt;
    char32_t c = byte(0) & mask[length];
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return std::nullopt;
        c = (c << 6) | (byte(i) & 0x3F);
    }
    return c;
}

// The length of the UTF-8 sequence that a lead byte opens (1 for anything else).
std::size_t sequenceLength(unsigned char lead) {
    if (lead >= 0xF0) return 4;
    if (lead >= 0xE0) return 3;
    if (lead >= 0xC0) return 2;
    return 1;
}

// That white space off both ends, read in UTF-8 from each end; bytes that
// are no well-formed character end the trimming there and stay as they are.
// A carriage return stays part of the line.
std::string trimLineSpaces(const std::string& line) {
    std::size_t first = 0, last = line.size();
    while (first < last) {
        const std::size_t length = sequenceLength(static_cast<unsigned char>(line[first]));
        const auto c = codePoint(line, first, length);
        if (!c || first + length > last || !lineSpace(*c)) break;
        first += length;
    }
    while (last > first) {
        std::size_t start = last - 1;
        while (start > first && (static_cast<unsigned char>(line[start]) & 0xC0) == 0x80) --start;
        const auto c = codePoint(line, start, last - start);
        if (!c || !lineSpace(*c)) break;
        last = start;
    }
    return line.substr(first, last - first);
}

// "2. Open the app" -> number "2", text "Open the app"; digits in the
// Unicode sense, a full stop and one space.
std::optional<Block> numbered(const std::string& t) {
    const auto stop = t.find('.');
    if (stop == std::string::npos || stop == 0 || stop + 1 >= t.size() || t[stop + 1] != ' ')
        return std::nullopt;
    const QString number = QString::fromUtf8(t.data(), static_cast<qsizetype>(stop));
    for (char32_t c : number.toUcs4()) {
        if (!QChar::isNumber(c)) return std::nullopt;
    }
    return Block{Block::Kind::numbered, t.substr(stop + 2), t.substr(0, stop)};
}

}  // namespace

std::string text() {
    QFile file(QStringLiteral(":/guide/GUIDE.md"));
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = file.readAll();
        QStringDecoder utf8(QStringDecoder::Utf8);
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
        for (std::size_t i = 0; i < code->size(); ++i) joined += (i ? "\n" : "") + (*code)[i];
        out.push_back({Block::Kind::code, joined, {}});
        code.reset();
    };
    std::size_t at = 0;
    while (at <= text.size()) {
        const auto end = std::min(text.find('\n', at), text.size());
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        const std::string t = trimLineSpaces(line);
        if (t.starts_with("```")) {
            if (code) {
                emitCode();
            } else {
                emitParagraph();
                code.emplace();
            }
        } else if (code) {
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
    if (code) emitCode();
    return out;
}

std::vector<Block> shown(const std::vector<Block>& all, const std::string& query) {
    const std::string q = stillbrook::TextTools::unicodeLower(trimLineSpaces(query));
    if (q.empty()) return all;
    std::vector<Block> out;
    std::size_t start = 0;
    while (start < all.size()) {
        std::size_t end = start + 1;
        while (end < all.size() && all[end].kind != Block::Kind::heading) ++end;
        bool hit = false;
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
