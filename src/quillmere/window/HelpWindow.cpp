#include "quillmere/window/HelpWindow.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QTextBlock>
#include <QTextDocument>
#include <QUrl>
#include <algorithm>
#include <string_view>

#include "quillmere/theme/Icons.h"
#include "quillmere/theme/KeyFocus.h"
#include "quillmere/theme/Panels.h"
#include "quillmere/theme/Text.h"

namespace quillmere {

namespace {

using Kind = HelpGuide::Block::Kind;

// A text of the guide, drawn by Qt's own label so that a selection made
// with the mouse or the keys (Shift and the arrows, Home, End) shows; Tab
// reaches each text, which wears the ring while it has the keys; its
// colours follow the look.
// The room each side of a text for the focus ring.
constexpr int ringRoom = 4;

QLabel* verbatim(const QString& text, double size, QFont::Weight weight, Fonts::Design design,
                 const DynColor& colour) {
    auto* label = new QLabel;
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(Fonts::system(size, weight, design));
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // The ring is drawn inside the text's edge: a little room keeps it off
    // the letters (the page's margin is as much less, so the texts stand
    // where they would without it).
    label->setContentsMargins(ringRoom, 3, ringRoom, 3);
    FocusRing::attach(label);
    const DynColor selection{Vedor::ping.dark, Vedor::ping.light, 0.42, 0.30};
    followLook(label, {{QPalette::WindowText, colour},
                       {QPalette::Text, colour},
                       {QPalette::Highlight, selection},
                       {QPalette::HighlightedText, colour},
                       {QPalette::Link, Vedor::ping}});
    return label;
}

}  // namespace

std::string HelpView::inlineOnly(const std::string& text) {
    // Qt's Markdown reader knows no inline-only mode: a line that opens
    // with a block marker (a heading, quote, list item, rule or fence) gets
    // that marker escaped, so it shows as the text it is.
    std::size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
    if (digits > 0 && digits < text.size() && (text[digits] == '.' || text[digits] == ')'))
        return text.substr(0, digits) + "\\" + text.substr(digits);
    if (text.empty()) return text;
    const char first = text[0];
    const char second = text.size() > 1 ? text[1] : ' ';
    // A rule: three or more of one of - * _ with nothing else but spaces.
    const bool rule = std::string_view("-*_").find(first) != std::string_view::npos &&
                      text.find_first_not_of(std::string(1, first) + " ") == std::string::npos &&
                      std::count(text.begin(), text.end(), first) >= 3;
    const bool listItem = std::string_view("-*+").find(first) != std::string_view::npos && second == ' ';
    const auto afterHashes = text.find_first_not_of('#');
    const bool heading = first == '#' && (afterHashes == std::string::npos || text[afterHashes] == ' ');
    const bool fence = text.rfind("```", 0) == 0 || text.rfind("~~~", 0) == 0;
    if (rule || listItem || heading || fence || first == '>') return "\\" + text;
    return text;
}

QString HelpView::inlineHtml(const std::string& text) {
    // Qt's Markdown reader, with raw HTML read as text; what it makes of the
    // line is written out again as the few inline styles a label draws, so
    // nothing of a block (margins, a list, a heading's size) comes along.
    QTextDocument document;
    document.setMarkdown(qs(inlineOnly(text)),
                         QTextDocument::MarkdownFeatures(QTextDocument::MarkdownDialectGitHub |
                                                         QTextDocument::MarkdownNoHTML));
    QString html;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block != document.begin()) html += QLatin1Char(' ');
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid()) continue;
            const QTextCharFormat format = fragment.charFormat();
            QString piece = fragment.text().toHtmlEscaped();
            piece.replace(QChar::LineSeparator, QLatin1Char(' '));
            if (format.fontFixedPitch()) piece = QStringLiteral("<code>") + piece + QStringLiteral("</code>");
            if (format.fontItalic()) piece = QStringLiteral("<i>") + piece + QStringLiteral("</i>");
            if (format.fontWeight() >= QFont::DemiBold)
                piece = QStringLiteral("<b>") + piece + QStringLiteral("</b>");
            if (format.fontStrikeOut()) piece = QStringLiteral("<s>") + piece + QStringLiteral("</s>");
            const QUrl link(format.anchorHref());
            const QString scheme = link.scheme();
            // Only a web or mail address opens; anything else is its text.
            if (format.isAnchor() && link.isValid() &&
                (scheme == QLatin1String("https") || scheme == QLatin1String("http") ||
                 scheme == QLatin1String("mailto")))
                piece = QStringLiteral("<a href=\"") + link.toString(QUrl::FullyEncoded).toHtmlEscaped() +
                        QStringLiteral("\">") + piece + QStringLiteral("</a>");
            html += piece;
        }
    }
    return html;
}

namespace {

// Inline mark-up only: emphasis, code and links of one line of the guide.
QLabel* inlineText(const std::string& text) {
    QLabel* label = verbatim({}, 13, QFont::Normal, Fonts::Design::standard, Vedor::ink);
    label->setTextFormat(Qt::RichText);
    label->setText(HelpView::inlineHtml(text));
    label->setOpenExternalLinks(true);
    label->setTextInteractionFlags(Qt::TextBrowserInteraction | Qt::TextSelectableByKeyboard);
    return label;
}

class Dot : public QWidget {
public:
    Dot() { setFixedSize(5, 13); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor colour = Vedor::ping.now();
        colour.setAlphaF(0.8F);
        p.setBrush(colour);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRectF(0, 4, 5, 5));
    }
};

// The search bar's ground and its line below, drawn in the look of the
// moment, so that a switch of the desktop's look restyles it.
class SearchBar : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Vedor::deep.now());
        p.fillRect(QRect(0, height() - 1, width(), 1), Vedor::hairline.now());
    }
};

class CodeBlock : public QWidget {
public:
    explicit CodeBlock(const QString& text) {
        auto* box = new QVBoxLayout(this);
        box->setContentsMargins(12 - ringRoom, 12 - 1, 12 - ringRoom, 12 - 1);
        box->setSpacing(0);
        // One label per line: a one-line label draws its text in one line's
        // height, so a block of several lines in one label showed only a
        // sliver of each.
        for (const QString& line : text.split(QLatin1Char('\n'))) {
            auto* label = verbatim(line, 11.5, QFont::Medium, Fonts::Design::monospaced, Vedor::ink);
            label->setWordWrap(false);
            // The lines stand close, as before: one point above and below
            // each for its ring.
            label->setContentsMargins(ringRoom, 1, ringRoom, 1);
            box->addWidget(label);
        }
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(Vedor::deep.now());
        p.setPen(QPen(Vedor::hairline.now(), 1));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 9, 9);
    }
};

}  // namespace

HelpView::HelpView(std::vector<HelpGuide::Block> blocks, QWidget* parent)
    : QWidget(parent), blocks_(std::move(blocks)) {
    setWindowTitle(QStringLiteral("Tessarine Help"));
    setMinimumSize(620, 520);
    closeByKeys(this);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    auto* bar = new SearchBar(this);
    bar->setFixedHeight(40);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(14, 0, 14, 0);
    row->setSpacing(10);
    auto* glass = new QLabel(bar);
    glass->setPixmap(
        Icons::pixmap(QStringLiteral("magnifyingglass"), 14, Vedor::inkFaint.now(), devicePixelRatioF()));
    row->addWidget(glass);
    search_ = new QLineEdit(bar);
    search_->setPlaceholderText(QStringLiteral("Search the guide"));
    search_->setAccessibleName(search_->placeholderText());
    search_->setFont(Fonts::system(13));
    search_->setFrame(false);
    search_->setStyleSheet(QStringLiteral("background: transparent;"));
    followLook(search_, {{QPalette::Text, Vedor::ink}, {QPalette::PlaceholderText, Vedor::inkFaint}});
    row->addWidget(search_, 1);
    stack->addWidget(bar);

    auto* scroll = clearScrollArea(this);
    auto* page = new QWidget(scroll);
    auto* centre = new QHBoxLayout(page);
    centre->setContentsMargins(28 - ringRoom, 28, 28 - ringRoom, 28);
    column_ = new QWidget(page);
    column_->setMaximumWidth(760);
    list_ = new QVBoxLayout(column_);
    list_->setContentsMargins(0, 0, 0, 0);
    list_->setSpacing(10);
    centre->addWidget(column_, 1, Qt::AlignTop);
    scroll->setWidget(page);
    stack->addWidget(scroll, 1);

    connect(search_, &QLineEdit::textChanged, this, &HelpView::refresh);
    refresh();
}

void HelpView::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), Vedor::abyss.now());
}

QWidget* HelpView::blockView(const HelpGuide::Block& block) {
    switch (block.kind) {
        case Kind::title: {
            auto* label = verbatim(qs(block.text), 26, QFont::Bold, Fonts::Design::rounded, Vedor::ink);
            label->setContentsMargins(ringRoom, 0, ringRoom, 4);
            return label;
        }
        case Kind::heading: {
            auto* label = verbatim(qs(block.text), 18, QFont::Bold, Fonts::Design::rounded, Vedor::ping);
            label->setContentsMargins(ringRoom, 14, ringRoom, 0);
            return label;
        }
        case Kind::sub: {
            auto* label = verbatim(qs(block.text), 14, QFont::DemiBold, Fonts::Design::standard, Vedor::ink);
            label->setContentsMargins(ringRoom, 6, ringRoom, 0);
            return label;
        }
        case Kind::bullet:
        case Kind::numbered: {
            auto* item = new QWidget;
            auto* row = new QHBoxLayout(item);
            // The mark stands where it did, level with the text's first line,
            // which keeps room around it for its ring.
            row->setContentsMargins(ringRoom, 0, 0, 0);
            row->setSpacing(8 - ringRoom);
            if (block.kind == Kind::bullet) {
                auto* mark = new QVBoxLayout;
                mark->setContentsMargins(0, 3, 0, 0);
                mark->addWidget(new Dot);
                mark->addStretch(1);
                row->addLayout(mark);
            } else {
                auto* number =
                    verbatim(qs(block.number), 12, QFont::Bold, Fonts::Design::rounded, Vedor::ping);
                // A mark, not a text of its own to reach by Tab.
                number->setTextInteractionFlags(Qt::TextSelectableByMouse);
                number->setContentsMargins(0, 3, 0, 3);
                number->setFixedWidth(18);
                number->setAlignment(Qt::AlignRight | Qt::AlignTop);
                number->setWordWrap(false);
                row->addWidget(number, 0, Qt::AlignTop);
            }
            row->addWidget(inlineText(block.text), 1);
            return item;
        }
        case Kind::code:
            return new CodeBlock(qs(block.text));
        case Kind::para:
            return inlineText(block.text);
    }
    return new QWidget;
}

void HelpView::refresh() {
    while (QLayoutItem* item = list_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const auto shown = HelpGuide::shown(blocks_, search_->text().toStdString());
    for (const auto& block : shown) list_->addWidget(blockView(block));
    if (shown.empty()) {
        list_->addWidget(verbatim(
            QStringLiteral("Nothing in the guide mentions \"") + search_->text() + QStringLiteral("\"."), 13,
            QFont::Normal, Fonts::Design::standard, Vedor::inkSoft));
    }
    list_->addStretch(1);
    shown_ = shown.size();
}

}  // namespace quillmere
