/*
 * Boils a check report down to ticks and crosses, a font note and failure messages painted in a
 * card, and shows the version's code in a text field. The static functions turn a report or
 * template into words without touching a widget. Both widgets read the editor state in refresh(),
 * once when built and again on its change signal; the check box also follows the composer, whose
 * set supplies the locales. plan() lays out the box for a width, and both the height it reports
 * and the painting of a report rest on it.
 */
#include "quillmere/templateeditor/WrenlowChecks.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QVBoxLayout>
#include <nlohmann/json.hpp>

#include "quillmere/composer/ComposerParts.h"
#include "quillmere/composer/ComposerState.h"
#include "quillmere/parts/CaptureParts.h"
#include "quillmere/templateeditor/CardPaint.h"
#include "quillmere/templateeditor/TemplateWrenlowState.h"
#include "quillmere/theme/FlowRow.h"
#include "quillmere/theme/Icons.h"
#include "stillbrook/markets/Markets.h"
#include "stillbrook/templateai/TemplateMaker.h"
#include "stillbrook/templates/ComposerEngine.h"

namespace quillmere {

using stillbrook::TemplateCheckReport;
using Codes = std::set<std::string>;

// Pass or fail comes from the issues alone, not from the numbers in the titles. A worst contrast
// of 4.46 reads "Contrast 4.5:1" after rounding, and its chip can still fail. A fail-level issue
// whose code is in none of these lists turns no chip.
std::vector<WrenlowChecks::Chip> WrenlowChecks::chips(const TemplateCheckReport& report) {
    const auto languages = report.languages.size();
    const QString contrast = report.worstContrast
                                 ? "Contrast " + QString::asprintf("%.1f", *report.worstContrast) + ":1"
                                 : QString("Contrast");
    // A chip fails only on a fail-level issue of its own codes, so the box
    // agrees with the chat's "checks passed" mark, which reads the same issues.
    return {
        {!report.failed(Codes{"template", "slow"}),
         "Renders at " + QString::number(report.sizes.size()) + " sizes"},
        {!report.failed(Codes{"clip", "lines", "fit"}),
         "Text fits in " + QString::number(languages) + " language" + (languages == 1 ? "" : "s")},
        {!report.failed("contrast"), contrast},
        {!report.failed("outside"), "No outside links"},
        {!report.failed(Codes{"safe", "overlap"}), "Safe areas"},
    };
}

// Keeps the order of failureLines() and filters no duplicates itself. The size is tested before
// each push, so a fourth line ends the loop.
std::vector<QString> WrenlowChecks::failures(const TemplateCheckReport& report) {
    std::vector<QString> out;
    for (const auto& line : report.failureLines()) {
        if (out.size() == maxFailures) break;
        out.push_back(qs(line));
    }
    return out;
}

// Neither answer is empty, which matters: the box reads an empty waiting text as the sign that a
// report is in.
QString WrenlowChecks::waiting(bool checking) {
    return checking ? QString("Checking every size…") : QString("Checks run on every result.");
}

// One note covers the whole set: with locales en, ja, ko the loop stops at ja and ko goes unnamed.
// Without a template, a font in its tweak or a matching locale there is no note.
std::optional<QString> WrenlowChecks::fontNote(const std::vector<std::string>& locales,
                                               const std::optional<stillbrook::UserTemplate>& tpl) {
    if (!tpl || !tpl->tweak().font) return std::nullopt;
    for (const auto& locale : locales) {
        if (stillbrook::ComposerEngine::isCJK(locale))
            return qs(stillbrook::Locales::languageName(locale)) + " uses the system font";
    }
    return std::nullopt;
}

// version() can be null even when there is a template, so both are tested before anything is read.
// The tweak is passed along with the manifest and ends up in the JSON; the HTML is appended
// unchanged.
QString CodeView::code(const std::optional<stillbrook::UserTemplate>& tpl) {
    if (!tpl || !tpl->version()) return {};
    const auto* version = tpl->version();
    return qs(stillbrook::TemplateMaker::manifestJSON(version->manifest, tpl->tweak().toJson()) + "\n\n" +
              version->html);
}

}  // namespace quillmere

namespace quillmere {

namespace {

// The box's insets and the type of its parts.
constexpr int insetX = 12;
constexpr int insetY = 9;
constexpr int chipHeight = 16;
// plan() measures with these two fonts and paintEvent() draws with them. Setting another font in
// just one of them would let titles overrun their boxes.
QFont chipFont() {
    return Fonts::system(11.5);
}
QFont markFont() {
    return Fonts::system(11.5, QFont::Bold);
}

int textWidth(const QFont& font, const QString& text) {
    return int(std::ceil(QFontMetricsF(font).horizontalAdvance(text)));
}

}  // namespace

// The state is held by reference and must outlive the widget. Chips and messages wrap, so the
// height follows the width, and the policy tells the layout so. The closing refresh() fills the
// box before the first signal comes.
WrenlowChecks::WrenlowChecks(TemplateWrenlowState& state, QWidget* parent) : QWidget(parent), state_(state) {
    setAttribute(Qt::WA_TranslucentBackground);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(&state_, &TemplateWrenlowState::changed, this, [this] { refresh(); });
    connect(&state_.composer(), &ComposerState::changed, this, [this] { refresh(); });
    refresh();
}

// Copies what the painting needs, so paintEvent() does not go back to the state. A report gives
// chips and an empty waiting text; no report gives the waiting text and nothing else. A report
// still present during a new check therefore keeps its chips.
void WrenlowChecks::refresh() {
    const auto& report = state_.shown().report;
    std::vector<std::string> locales;
    if (state_.composer().set()) locales = state_.composer().set()->locales;
    dimmed_ = state_.shown().checking;
    shownChips_ = report ? chips(*report) : std::vector<Chip>{};
    shownNote_ = report ? fontNote(locales, state_.shown().template_) : std::nullopt;
    shownFailures_ = report ? failures(*report) : std::vector<QString>{};
    waiting_ = report ? QString() : waiting(state_.shown().checking);
    // New content can change the height, so the layout has to ask again; update() alone would
    // repaint in the old box.
    updateGeometry();
    update();
}

WrenlowChecks::Plan WrenlowChecks::plan(int width) const {
    Plan out;
    const int inner = std::max(width - 2 * insetX, 1);
    double y = insetY;
    if (!waiting_.isEmpty()) {
        out.height = 2 * insetY + std::ceil(QFontMetricsF(Fonts::system(12)).height());
        return out;
    }
    // The chips and the note wrap as one row.
    std::vector<QSize> sizes;
    // The 13 is the mark's 9 plus a gap of 4; paintEvent() shifts the title by the same 13.
    for (const auto& chip : shownChips_)
        sizes.emplace_back(13 + textWidth(chipFont(), chip.title), chipHeight);
    if (shownNote_)
        sizes.emplace_back(textWidth(markFont(), "!") + 4 + textWidth(chipFont(), *shownNote_), chipHeight);
    const QSize row = FlowRow::sizeThatFits(sizes, inner, 14, 6);
    // The index is read before the new item is added, so the first place takes sizes[0], the
    // second sizes[1].
    for (const QPoint& at : FlowRow::places(sizes, QRect(insetX, int(y), inner, row.height()), 14, 6))
        out.items.emplace_back(at, sizes[out.items.size()]);
    y += row.height();
    // Failure lines wrap onto as many lines as they need.
    const QFontMetricsF metrics(chipFont());
    for (const auto& line : shownFailures_) {
        y += 6;
        const QRectF box =
            metrics.boundingRect(QRectF(0, 0, inner, 1e6), Qt::TextWordWrap | Qt::AlignLeft, line);
        out.lines.emplace_back(insetX, y, inner, std::ceil(box.height()));
        y += out.lines.back().height();
    }
    out.height = y + insetY;
    return out;
}

int WrenlowChecks::heightForWidth(int width) const {
    return int(std::ceil(plan(width).height));
}
QSize WrenlowChecks::sizeHint() const {
    return {480, heightForWidth(width() > 0 ? width() : 480)};
}

void WrenlowChecks::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // A newer version is being checked: the last report stays, dimmed.
    p.setOpacity(shownOpacity());
    paintCard(p, QRectF(rect()), 10, std::nullopt, Vedor::hairlineStrong.now());
    if (!waiting_.isEmpty()) {
        p.setFont(Fonts::system(12));
        p.setPen(Vedor::inkFaint.now());
        p.drawText(QRectF(insetX, 0, width() - 2 * insetX, height()), Qt::AlignLeft | Qt::AlignVCenter,
                   waiting_);
        return;
    }
    const Plan laid = plan(width());
    for (std::size_t i = 0; i < laid.items.size(); ++i) {
        const QRectF box = laid.items[i];
        // plan() appends the note after the chips, so an index past the chips means the note, and
        // shownNote_ is set.
        if (i < shownChips_.size()) {
            const Chip& chip = shownChips_[i];
            Icons::paint(p, chip.passed ? "checkmark" : "xmark",
                         QRectF(box.left(), box.center().y() - 4.5, 9, 9),
                         (chip.passed ? Vedor::push : Vedor::coral).now());
            p.setFont(chipFont());
            p.setPen(Vedor::inkSoft.now());
            p.drawText(box.adjusted(13, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, chip.title);
        } else {
            p.setFont(markFont());
            p.setPen(Vedor::amber.now());
            p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, "!");
            p.setFont(chipFont());
            p.setPen(Vedor::inkSoft.now());
            p.drawText(box.adjusted(textWidth(markFont(), "!") + 4, 0, 0, 0),
                       Qt::AlignLeft | Qt::AlignVCenter, *shownNote_);
        }
    }
    // The checker's messages quote template text: drawn as plain text.
    p.setFont(chipFont());
    p.setPen(Vedor::coral.now());
    for (std::size_t i = 0; i < laid.lines.size(); ++i)
        p.drawText(laid.lines[i], Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, shownFailures_[i]);
}

CodeView::CodeView(TemplateWrenlowState& state, QWidget* parent) : QWidget(parent), state_(state) {
    setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(8);
    auto* header = new QHBoxLayout();
    header->addWidget(new SectionLabel("Template code · read only", this));
    header->addStretch(1);
    close_ = new SymbolButton("xmark", 10, Vedor::inkSoft, this);
    close_->setToolTip("Close the code");
    // The button changes the state and does not hide the view itself.
    connect(close_, &QAbstractButton::clicked, this, [this] { state_.setShowCode(false); });
    header->addWidget(close_);
    column->addLayout(header);
    text_ = new QPlainTextEdit(this);
    // Selectable for copying, never editable; plain text, never markup.
    text_->setReadOnly(true);
    // setReadOnly() sets interaction flags of its own, so keyboard selection has to be asked for
    // after it.
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text_->setFrameShape(QFrame::NoFrame);
    text_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    text_->setFont(Fonts::system(11, QFont::Medium, Fonts::Design::monospaced));
    text_->viewport()->setAutoFillBackground(false);
    text_->setStyleSheet("QPlainTextEdit { background: transparent; }");
    followLook(text_, {{QPalette::Text, Vedor::inkSoft}});
    column->addWidget(text_, 1);
    connect(&state_, &TemplateWrenlowState::changed, this, [this] { refresh(); });
    refresh();
}

void CodeView::refresh() {
    const QString code = CodeView::code(state_.shown().template_);
    // Unchanged text keeps the reader's place and selection.
    if (text_->toPlainText() != code) text_->setPlainText(code);
}

void CodeView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintCard(p, QRectF(rect()), 12, Vedor::abyss.alpha(0.97), Vedor::hairlineStrong.now());
}

}  // namespace quillmere
