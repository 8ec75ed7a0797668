// fuzz-areas: quillmere_parts
// Researcher answers come from an AI tool: whatever text it sends is parsed as
// inline Markdown and drawn as escaped rich text whose only tags and links are
// our own, so no outside "<", image or non-web link survives.
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "quillmere/parts/ResearcherRules.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto spans = quillmere::ResearcherRules::parse(text);
    for (const auto& span : spans) {
        if (span.style == quillmere::ResearcherRules::Span::Style::link &&
            !quillmere::ResearcherRules::safeLink(QString::fromStdString(span.href)))
            std::abort();
    }
    const QString rich = quillmere::ResearcherRules::toRichText(spans);
    // Every tag is one of ours: strip them and no "<" may be left.
    QString rest = rich;
    for (const char* tag : {"<span style=\"white-space:pre-wrap\">", "</span>", "<b>", "</b>", "<i>", "</i>",
                            "<code>", "</code>", "</a>", "<br>"})
        rest.remove(QString::fromLatin1(tag));
    // Our link tags: "<a href=\"" and an address of the web, in any letter
    // case of its scheme (the program's own tag for [](Http://p) is one).
    const QString opener = QStringLiteral("<a href=\"");
    qsizetype at = 0;
    while ((at = rest.indexOf(opener, at)) >= 0) {
        const qsizetype start = at + opener.size();
        qsizetype end = rest.indexOf(QStringLiteral("\">"), start);
        if (end < 0) std::abort();
        if (!rest.mid(start, end - start).startsWith(QStringLiteral("http"), Qt::CaseInsensitive))
            std::abort();
        rest.remove(at, end + 2 - at);
    }
    if (rest.contains(QLatin1Char('<'))) std::abort();
    return 0;
}
