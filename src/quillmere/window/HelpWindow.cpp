#include "quillmere/window/HelpWindow.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <algorithm>
#include <string_view>

#include "quillmere/theme/Icons.h"
#include "quillmere/theme/KeyFocus.h"
#include "quillmere/theme/Panels.h"
#include "quillmere/theme/Text.h"

namespace quillmere {

namespace {

using Kind = HelpGuide::Block::Kind;

QLabel* verbatim(const QString& text, double size, QFont::Weight weight, Fonts::Design design,
                 const DynColor& colour) {
    QLabel* label = themedLabel(text, size, weight, colour);
    label->setFont(Fonts::system(size, weight, design));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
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

namespace {

// Inline mark-up only: emphasis, code and links of one line of the guide.
QLabel* inlineText(const std::string& text) {
    QLabel* label =
        verbatim(qs(HelpView::inlineOnly(text)), 13, QFont::Normal, Fonts::Design::standard, Vedor::ink);
    label->setTextFormat(Qt::MarkdownText);
    label->setOpenExternalLinks(true);
    label->setTextInteractionFlags(Qt::TextBrowserInteraction);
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

class CodeBlock : public QWidget {
public:
    explicit CodeBlock(const QString& text) {
        auto* box = new QVBoxLayout(this);
        box->setContentsMargins(12, 12, 12, 12);
        box->setSpacing(0);
        // One label per line: a one-line label draws its text in one line's
        // height, so a block of several lines in one label showed only a
        // sliver of each.
        for (const QString& line : text.split(QLatin1Char('\n'))) {
            auto* label = verbatim(line, 11.5, QFont::Medium, Fonts::Design::monospaced, Vedor::ink);
            label->setWordWrap(false);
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

    auto* bar = new QWidget(this);
    bar->setFixedHeight(40);
    bar->setObjectName(QStringLiteral("searchBar"));
    bar->setStyleSheet(QStringLiteral("#searchBar { background: %1; border-bottom: 1px solid %2; }")
                           .arg(Vedor::deep.now().name(), Vedor::hairline.now().name(QColor::HexArgb)));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(14, 0, 14, 0);
    row->setSpacing(10);
    auto* glass = new QLabel(bar);
    glass->setPixmap(
        Icons::pixmap(QStringLiteral("magnifyingglass"), 14, Vedor::inkFaint.now(), devicePixelRatioF()));
    row->addWidget(glass);
    search_ = new QLineEdit(bar);
    search_->setPlaceholderText(QStringLiteral("Search the guide"));
    search_->setFont(Fonts::system(13));
    search_->setFrame(false);
    search_->setStyleSheet(QStringLiteral("background: transparent;"));
    row->addWidget(search_, 1);
    stack->addWidget(bar);

    auto* scroll = clearScrollArea(this);
    auto* page = new QWidget(scroll);
    auto* centre = new QHBoxLayout(page);
    centre->setContentsMargins(28, 28, 28, 28);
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
            label->setContentsMargins(0, 0, 0, 4);
            return label;
        }
        case Kind::heading: {
            auto* label = verbatim(qs(block.text), 18, QFont::Bold, Fonts::Design::rounded, Vedor::ping);
            label->setContentsMargins(0, 14, 0, 0);
            return label;
        }
        case Kind::sub: {
            auto* label = verbatim(qs(block.text), 14, QFont::DemiBold, Fonts::Design::standard, Vedor::ink);
            label->setContentsMargins(0, 6, 0, 0);
            return label;
        }
        case Kind::bullet:
        case Kind::numbered: {
            auto* item = new QWidget;
            auto* row = new QHBoxLayout(item);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(8);
            if (block.kind == Kind::bullet) {
                row->addWidget(new Dot, 0, Qt::AlignTop);
            } else {
                auto* number =
                    verbatim(qs(block.number), 12, QFont::Bold, Fonts::Design::rounded, Vedor::ping);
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
