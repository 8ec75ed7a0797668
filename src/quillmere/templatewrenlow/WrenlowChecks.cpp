/*
 * Turns a template's check report into what the editor shows of it, and shows the template's code
 * as text. Static functions make the chips, failure lines, font note and code from the values
 * passed in, without touching a widget; the two panels call them from refresh(). Both panels
 * listen to the shared editor state, and the checks panel also to the composer state, whose
 * locales decide the font note. The signals carry no detail of what changed, so refresh() works
 * out its content in full and compares it with what is shown before it replaces labels or text.
 */
#include "quillmere/templatewrenlow/WrenlowChecks.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QVBoxLayout>
#include <nlohmann/json.hpp>

#include "quillmere/capture/CaptureParts.h"
#include "quillmere/composer/ComposerParts.h"
#include "quillmere/composer/ComposerState.h"
#include "quillmere/templatewrenlow/FlowRow.h"
#include "quillmere/templatewrenlow/TemplateWrenlowState.h"
#include "quillmere/theme/Icons.h"
#include "stillbrook/markets/Markets.h"
#include "stillbrook/templateai/TemplateMaker.h"
#include "stillbrook/templates/ComposerEngine.h"

namespace quillmere {

using stillbrook::TemplateCheckReport;
using Codes = std::set<std::string>;

// A chip passes when the report has no failure under its codes, so several codes can share one
// chip: "clip", "lines" and "fit" all turn the text chip into a cross. The contrast chip carries
// its figure when the report has one: 4.52 reads "Contrast 4.5:1", and without a figure the title
// is the bare word.
std::vector<WrenlowChecks::Chip> WrenlowChecks::chips(const TemplateCheckReport& report) {
    const auto languages = report.languages.size();
    const QString contrast = report.worstContrast
                                 ? "Contrast " + QString::asprintf("%.1f", *report.worstContrast) + ":1"
                                 : QString("Contrast");
    return {
        {!report.failed(Codes{"template", "slow"}), "Renders at " + QString::number(report.sizes.size()) + " sizes"},
        {!report.failed(Codes{"clip", "lines", "fit"}),
         "Text fits in " + QString::number(languages) + " language" + (languages == 1 ? "" : "s")},
        {!report.failed("contrast"), contrast},
        {!report.failed("outside"), "No outside links"},
        {!report.failed(Codes{"safe", "overlap"}), "Safe areas"},
    };
}

// Keeps the report's order and stops at maxFailures. The limit is tested before a line is added,
// so the list can't exceed it; later lines are left out.
std::vector<QString> WrenlowChecks::failures(const TemplateCheckReport& report) {
    std::vector<QString> out;
    for (const auto& line : report.failureLines()) {
        if (out.size() == maxFailures) break;
        out.push_back(qs(line));
    }
    return out;
}

QString WrenlowChecks::waiting(bool checking) {
    return checking ? QString("Checking every size…") : QString("Checks run on every result.");
}

// A note needs both a font set by a tweak and a locale that isCJK() accepts. The search ends at
// the first such locale, so one language is named even when several qualify, and the order of the
// locales decides which.
std::optional<QString> WrenlowChecks::fontNote(const std::vector<std::string>& locales,
                                               const std::optional<stillbrook::UserTemplate>& tpl) {
    if (!tpl || !tpl->tweak().font) return std::nullopt;
    for (const auto& locale : locales) {
        if (stillbrook::ComposerEngine::isCJK(locale))
            return qs(stillbrook::Locales::languageName(locale)) + " uses the system font";
    }
    return std::nullopt;
}

// The manifest is written with the current tweaks merged into the call, then a blank line, then
// the HTML. Without a template or a version the result is empty, which clears the view.
QString CodeView::code(const std::optional<stillbrook::UserTemplate>& tpl) {
    if (!tpl || !tpl->version()) return {};
    const auto* version = tpl->version();
    return qs(stillbrook::TemplateMaker::manifestJSON(version->manifest, tpl->tweak().toJson()) + "\n\n" +
              version->html);
}

}  // namespace quillmere

namespace quillmere {

namespace {

// One check: a tick or a cross, then its title.
class CheckChip : public QWidget {
public:
    // The title is painted, not held by a label, so assistive technology gets it from the
    // accessible name set here.
    CheckChip(WrenlowChecks::Chip chip, QWidget* parent) : QWidget(parent), chip_(std::move(chip)) {
        setAccessibleName(chip_.title);
    }
    QSize sizeHint() const override {
        // 9 for the mark and 4 for the gap give the 13 at which paintEvent() starts the text;
        // change them together. Rounding up and adding 1 keeps the last letter from being cut: a
        // text 70.3 wide gives 83.3, then 84, then 85.
        return {int(std::ceil(9 + 4 + QFontMetricsF(Fonts::system(11.5)).horizontalAdvance(chip_.title))) + 1, 16};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Dividing by 2.0 keeps the half pixel: at a height of 16 the mark starts at 3.5.
        Icons::paint(p, chip_.passed ? "checkmark" : "xmark", QRectF(0, (height() - 9) / 2.0, 9, 9),
                     (chip_.passed ? Vedor::push : Vedor::coral).now());
        p.setFont(Fonts::system(11.5));
        p.setPen(Vedor::inkSoft.now());
        p.drawText(QRectF(13, 0, width() - 13, height()), Qt::AlignLeft | Qt::AlignVCenter, chip_.title);
    }

private:
    WrenlowChecks::Chip chip_;
};

// "!" in amber, then the note.
QWidget* noteRow(const QString& text, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* items = new QHBoxLayout(row);
    items->setContentsMargins(0, 0, 0, 0);
    items->setSpacing(4);
    items->addWidget(themedLabel("!", 11.5, QFont::Bold, Vedor::amber, row));
    items->addWidget(themedLabel(text, 11.5, QFont::Normal, Vedor::inkSoft, row));
    row->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return row;
}

}  // namespace

// The column and the fade effect must exist before the first refresh(), which uses both. The
// composer is listened to as well because a change of the set's locales can change the font note
// while the report stays the same.
WrenlowChecks::WrenlowChecks(TemplateWrenlowState& state, QWidget* parent) : QWidget(parent), state_(state) {
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(12, 9, 12, 9);
    column_->setSpacing(6);
    fade_ = new QGraphicsOpacityEffect(this);
    fade_->setOpacity(1);
    setGraphicsEffect(fade_);
    connect(&state_, &TemplateWrenlowState::changed, this, [this] { refresh(); });
    connect(&state_.composer(), &ComposerState::changed, this, [this] { refresh(); });
    refresh();
}

// Reads the labels of the last rebuild, not the report, so it tells what the panel really shows.
std::vector<QString> WrenlowChecks::shownFailures() const {
    std::vector<QString> out;
    for (const auto* label : failures_) out.push_back(label->text());
    return out;
}

// Empty once a report is shown, since refresh() makes the waiting label just for the case without
// one.
QString WrenlowChecks::shownWaiting() const { return waiting_ ? waiting_->text() : QString(); }
double WrenlowChecks::shownOpacity() const { return fade_->opacity(); }

void WrenlowChecks::refresh() {
    // Set ahead of the signature test below. While a report is present the signature doesn't tell
    // whether a check is running, so dimming placed after the early return would be missed.
    fade_->setOpacity(state_.checking() ? 0.6 : 1);
    const auto& report = state_.report();
    std::vector<std::string> locales;
    if (state_.composer().set()) locales = state_.composer().set()->locales;
    const auto chips = report ? WrenlowChecks::chips(*report) : std::vector<Chip>{};
    const auto note = report ? fontNote(locales, state_.template_()) : std::nullopt;
    const auto lines = report ? failures(*report) : std::vector<QString>{};
    // Rebuilt only when what shows changes: the state announces every
    // keystroke of the prompt too.
    std::string signature = report ? "r" : (state_.checking() ? "c" : "-");
    // The mark before the title makes a chip that turns from pass to fail count as a change even
    // when its title stays: "+Safe areas|" becomes "xSafe areas|".
    for (const auto& chip : chips) signature += (chip.passed ? "+" : "x") + chip.title.toStdString() + "|";
    // Without a report the signature is "c#" while checking and "-#" otherwise, so the start of a
    // first check still swaps the waiting sentence.
    signature += "#" + note.value_or("").toStdString();
    for (const auto& line : lines) signature += "\n" + line.toStdString();
    if (signature == signature_) return;
    signature_ = signature;

    clearLayout(column_);
    // These point at labels of the previous build. They are reset along with the layout so that
    // shownWaiting() and shownFailures() can't read labels that are no longer shown.
    waiting_ = nullptr;
    failures_.clear();
    shownChips_ = chips;
    shownNote_ = note;
    if (!report) {
        waiting_ = themedLabel(waiting(state_.checking()), 12, QFont::Normal, Vedor::inkFaint, this);
        column_->addWidget(waiting_);
    } else {
        auto* holder = new QWidget(this);
        auto* flow = new FlowRow(14, 6, holder);
        for (const auto& chip : chips) flow->addWidget(new CheckChip(chip, holder));
        // The note joins the chips' own flow, after the last of them, instead of taking a row of
        // the column.
        if (note) flow->addWidget(noteRow(*note, holder));
        column_->addWidget(holder);
        for (const auto& line : lines) {
            // The checker's messages quote template text: plain, wrapped, never cut.
            auto* label = themedLabel(line, 11.5, QFont::Normal, Vedor::coral, this);
            label->setMaxLines(0);
            label->setWordWrap(true);
            column_->addWidget(label);
            failures_.push_back(label);
        }
    }
    // The vertical size policy is Fixed, so the panel's height follows its size hint; the parent
    // layout has to be told that the hint may have changed.
    updateGeometry();
}

void WrenlowChecks::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath edge;
    // A pen 1 wide is centred on its path. The inset of 0.5 puts the stroke wholly inside the
    // widget, and the radius of 9.5 gives an outer curve of 10.
    edge.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 9.5, 9.5);
    p.strokePath(edge, QPen(Vedor::hairlineStrong.now(), 1));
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
    // The button changes the state and doesn't hide the view itself, so whoever shows the view
    // follows the state alone.
    connect(close_, &QAbstractButton::clicked, this, [this] { state_.setShowCode(false); });
    header->addWidget(close_);
    column->addLayout(header);
    text_ = new QPlainTextEdit(this);
    // Selectable for copying, never editable; plain text, never markup.
    text_->setReadOnly(true);
    // Comes after setReadOnly(), which sets interaction flags of its own; in the other order
    // selecting by keyboard would be lost.
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text_->setFrameShape(QFrame::NoFrame);
    text_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    text_->setFont(Fonts::system(11, QFont::Medium, Fonts::Design::monospaced));
    // The viewport and the style sheet both leave the ground clear, so the rounded shape from
    // paintEvent() shows behind the text.
    text_->viewport()->setAutoFillBackground(false);
    text_->setStyleSheet("QPlainTextEdit { background: transparent; }");
    followLook(text_, {{QPalette::Text, Vedor::inkSoft}});
    column->addWidget(text_, 1);
    connect(&state_, &TemplateWrenlowState::changed, this, [this] { refresh(); });
    refresh();
}

void CodeView::refresh() {
    const QString code = CodeView::code(state_.template_());
    // Unchanged text keeps the reader's place and selection.
    if (text_->toPlainText() != code) text_->setPlainText(code);
}

void CodeView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 12, 12);
    p.fillPath(shape, Vedor::abyss.alpha(0.97));
    QPainterPath edge;
    // Inset by half the pen's width, with the radius smaller by the same 0.5, so the outer side of
    // the line follows the filled shape's curve of 12.
    edge.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 11.5, 11.5);
    p.strokePath(edge, QPen(Vedor::hairlineStrong.now(), 1));
}

}  // namespace quillmere
