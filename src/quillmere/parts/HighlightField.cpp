/*
 * Edits a caption as plain text with accented character runs and keeps it in step with its markup
 * string. Markup from outside goes through showMarkup, which rebuilds the document and marks the
 * accented runs with a private text property; typing goes the other way, through edited and read,
 * which collect those runs and build markup again. The string in shown_ is the state both
 * directions share, and showing_ keeps a rebuild from being mistaken for typing. Positions are
 * converted between QString offsets, which the editor uses, and user-perceived characters, which
 * the markup functions use.
 */
#include "quillmere/parts/HighlightField.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QShortcut>
#include <QTextBlock>
#include <QTextBoundaryFinder>

#include "quillmere/theme/Icons.h"
#include "quillmere/theme/KeyFocus.h"
#include "quillmere/theme/Motion.h"
#include "quillmere/theme/Text.h"

namespace quillmere {

using stillbrook::CharRange;
namespace CaptionMarkup = stillbrook::CaptionMarkup;

namespace {

// Marks an accented character in the editor; never stored.
constexpr int accentKey = QTextFormat::UserProperty + 71;

// Plain text takes the field's text colour, which follows the look.
QTextCharFormat baseFormat() {
    QTextCharFormat f;
    f.setFont(Fonts::system(13));
    return f;
}

// The accent colour is resolved here and stays fixed in the document, so a change of look needs
// the runs formatted again. The property, not the colour or the weight, is what read() looks for.
QTextCharFormat litFormat() {
    QTextCharFormat f;
    f.setFont(Fonts::system(13, QFont::DemiBold));
    f.setForeground(Vedor::ping.now());
    f.setProperty(accentKey, true);
    return f;
}

}  // namespace

OneLineTextEdit::OneLineTextEdit(QWidget* parent) : QTextEdit(parent) {
    setLineWrapMode(QTextEdit::NoWrap);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setTabChangesFocus(true);
    setAcceptRichText(false);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    document()->setDocumentMargin(4);
    setFixedHeight(30);
    setAccessibleName("Caption");
}

bool OneLineTextEdit::canInsertFromMimeData(const QMimeData* source) const {
    return source->hasText();
}

void OneLineTextEdit::insertFromMimeData(const QMimeData* source) {
    // Styles from the clipboard never enter: accents come from the button.
    QString text = source->text();
    // The pair goes first: "a\r\nb" becomes "a b", where the two single replacements alone would
    // leave two spaces.
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(QChar('\n'), QChar(' '));
    text.replace(QChar('\r'), QChar(' '));
    textCursor().insertText(text);
}

void OneLineTextEdit::keyPressEvent(QKeyEvent* event) {
    // Return is consumed here, before QTextEdit could insert a line break.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        clearFocus();
        return;
    }
    // Tab never enters the caption: it moves to the next control.
    if (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) {
        focusNextPrevChild(event->key() == Qt::Key_Tab && !(event->modifiers() & Qt::ShiftModifier));
        return;
    }
    if (event->key() == Qt::Key_B && (event->modifiers() & Qt::ControlModifier) && onToggle) {
        onToggle();
        return;
    }
    QTextEdit::keyPressEvent(event);
}

HighlightButton::HighlightButton(QWidget* parent) : PressButton(parent) {
    setEnabled(false);
    setFixedHeight(32);
    setToolTip(
        "Select words in the caption, then press Highlight (Ctrl+B). They show in the accent colour on the "
        "shot.");
    setAccessibleName("Highlight the selected words");
}

void HighlightButton::setState(bool hasSelection, bool lit) {
    // An accent counts only together with a selection, so a disabled button always reads
    // "Highlight". The two labels differ in width, hence the call to updateGeometry.
    lit_ = hasSelection && lit;
    setEnabled(hasSelection);
    setAccessibleName(lit_ ? "Remove highlight from the selected words" : "Highlight the selected words");
    updateGeometry();
    update();
}

QSize HighlightButton::sizeHint() const {
    double text = QFontMetricsF(Fonts::system(12, QFont::DemiBold)).horizontalAdvance(label());
    // Left padding, icon, gap, text and right padding: a label 50.2 wide gives 89.2, rounded up to
    // 90 so that the text is not cut.
    return {int(std::ceil(11 + 12 + 5 + text + 11)), 32};
}

void HighlightButton::paintLabel(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    bool on = isEnabled();
    // Three looks: faint ink on glass when disabled, plain ink on glass when pressing would remove
    // the accent, and the accent colour as fill when pressing would add it.
    QColor ink = !on ? Vedor::inkFaint.now() : (lit_ ? Vedor::ink.now() : Vedor::onPing.now());
    QColor fill = (on && !lit_) ? Vedor::ping.now() : Vedor::glassHigh.now();
    QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, 9, 9);
    p.fillPath(shape, fill);
    p.setPen(QPen(Vedor::hairlineStrong.now(), 1));
    p.drawPath(shape);
    QRectF icon(11, (height() - 12) / 2.0, 12, 12);
    Icons::paint(p, "highlighter", icon, ink);
    p.setFont(Fonts::system(12, QFont::DemiBold));
    p.setPen(ink);
    p.drawText(QRectF(icon.right() + 5, 0, width() - icon.right() - 5, height()),
               Qt::AlignVCenter | Qt::AlignLeft, label());
}

HighlightField::HighlightField(const QString& placeholder, const QString& locale, QWidget* parent)
    : QWidget(parent), locale_(locale), pendingSelect_(PreviewHooks::highlightSelect) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto* frame = new QWidget(this);
    frame->setFixedHeight(32);
    auto* inside = new QHBoxLayout(frame);
    inside->setContentsMargins(6, 1, 6, 1);
    edit_ = new OneLineTextEdit(frame);
    edit_->setPlaceholderText(placeholder);
    followLook(edit_, {{QPalette::Text, Vedor::ink}, {QPalette::PlaceholderText, Vedor::inkGhost}});
    inside->addWidget(edit_);
    FocusRing::around(frame, edit_);
    row->addWidget(frame, 1);
    button_ = new HighlightButton(this);
    row->addWidget(button_);
    // Set before the signals are connected, so the handlers do not run during construction.
    edit_->setCurrentCharFormat(baseFormat());
    connect(edit_, &QTextEdit::textChanged, this, [this] { edited(); });
    connect(edit_, &QTextEdit::cursorPositionChanged, this, [this] { selectionMoved(); });
    connect(edit_, &QTextEdit::selectionChanged, this, [this] { selectionMoved(); });
    connect(button_, &QAbstractButton::clicked, this, [this] { toggle(); });
    // Ctrl+B while the caption is being edited, and from the button's focus.
    edit_->onToggle = [this] {
        if (hasSelection_) toggle();
    };
    // The shortcut fires only while the button itself has focus. In the editor the key arrives
    // through onToggle, so one press does not toggle twice.
    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_B), button_);
    shortcut->setContext(Qt::WidgetShortcut);
    connect(shortcut, &QShortcut::activated, this, [this] {
        if (hasSelection_) toggle();
    });
}

void HighlightField::changeEvent(QEvent* event) {
    // The accent colour of the other look: drawn again, the caret kept.
    if (event->type() == QEvent::PaletteChange && !shown_.isEmpty()) {
        QTextCursor kept = edit_->textCursor();
        showMarkup(shown_);
        edit_->setTextCursor(kept);
    }
    QWidget::changeEvent(event);
}

void HighlightField::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Draws the box behind the editor's frame: the width left of the button, less the layout's gap
    // of 6 and half a pixel on each side. At a width of 400 with a button of 90 it runs from 0.5
    // to 303.5. The 6 must match the row's spacing.
    QRectF box(0.5, 0.5, width() - button_->width() - 6 - 1, 31);
    QPainterPath shape;
    shape.addRoundedRect(box, 9, 9);
    p.fillPath(shape, Vedor::abyss.alpha(0.55));
    p.setPen(QPen(Vedor::hairlineStrong.now(), 1));
    p.drawPath(shape);
}

// The list has one entry more than the text has characters, and an empty text gives just {0}. An
// "e" with a combining accent followed by "x" gives {0, 2, 3}: the accent has no start of its own.
std::vector<int> HighlightField::characterStarts(const QString& text) {
    std::vector<int> out{0};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    while (finder.toNextBoundary() > 0) out.push_back(finder.position());
    if (out.back() != text.size()) out.push_back(int(text.size()));
    return out;
}

// Finds the last start at or before each offset. With the starts {0, 2, 3}, the offsets 0 to 1
// give the characters 0 to 1, because the end lies inside the first character and is moved past
// it. Offsets outside the text give none. The start must not lie after the end; that is not
// checked here.
std::optional<CharRange> HighlightField::characterRange(const QString& text, int start, int end) {
    auto list = characterStarts(text);
    auto index = [&](int offset) -> std::optional<long> {
        // An offset inside a character counts from that character's start.
        auto it = std::upper_bound(list.begin(), list.end(), offset);
        if (offset < 0 || offset > text.size()) return std::nullopt;
        return long(std::distance(list.begin(), it)) - 1;
    };
    auto a = index(start), b = index(end);
    if (!a || !b) return std::nullopt;
    long upper = *b;
    // An end inside a character takes that character whole.
    if (end > list[std::size_t(*b)]) ++upper;
    return CharRange{*a, upper};
}

// The reverse of characterRange: with the starts {0, 2, 3}, characters 1 to 2 are the offsets 2 to
// 3. A range that is reversed or reaches past the text gives none, which also keeps both lookups
// inside the list.
std::optional<std::pair<int, int>> HighlightField::stringRange(const QString& text, CharRange range) {
    auto list = characterStarts(text);
    long count = long(list.size()) - 1;
    if (range.upper > count || range.lower < 0 || range.upper < range.lower) return std::nullopt;
    return std::pair<int, int>{list[std::size_t(range.lower)], list[std::size_t(range.upper)]};
}

void HighlightField::setMarkup(const QString& markup) {
    // Markup that an owner hands straight back after markupEdited equals shown_, so the document
    // is not rebuilt under the user's caret.
    if (markup != shown_) showMarkup(markup);
}

void HighlightField::setLocale(const QString& locale) {
    // Word boundaries are looked up with the locale, so the words the selection widens to may
    // differ now.
    locale_ = locale;
    refreshSelection();
}

void HighlightField::showMarkup(const QString& markup) {
    shown_ = markup;
    auto parsed = CaptionMarkup::parse(markup.toStdString());
    QString plain = qs(parsed.plain);
    // Read before the document is cleared, which moves the caret to the start.
    int keep = edit_->textCursor().selectionStart();
    // Clearing and inserting fire the editor's signals. While this flag is set, edited and
    // selectionMoved return at once; otherwise a half-built document would be read back into
    // shown_ and reported as the user's edit.
    showing_ = true;
    edit_->document()->clear();
    QTextCursor cursor(edit_->document());
    cursor.insertText(plain, baseFormat());
    for (const auto& accent : parsed.accents) {
        auto span = stringRange(plain, accent);
        if (!span) continue;  // an accent past the text is not shown
        QTextCursor lit(edit_->document());
        lit.setPosition(span->first);
        lit.setPosition(span->second, QTextCursor::KeepAnchor);
        lit.setCharFormat(litFormat());
    }
    QTextCursor caret(edit_->document());
    // A caret that was at 10 lands at 4 when the new text has 4 code units.
    caret.setPosition(std::min<int>(keep, int(plain.size())));
    // The waiting selection is used up only when the text is not empty and the range fits it;
    // until then it stays for a later caption.
    if (auto span = pendingSelect_ && !plain.isEmpty() ? stringRange(plain, *pendingSelect_) : std::nullopt) {
        caret.setPosition(span->first);
        caret.setPosition(span->second, QTextCursor::KeepAnchor);
        pendingSelect_.reset();
    }
    edit_->setTextCursor(caret);
    edit_->setCurrentCharFormat(baseFormat());
    showing_ = false;
    // The selection signals were ignored during the rebuild, so the button is brought up to date
    // by hand.
    refreshSelection();
}

// Rebuilds the markup from the document alone: fragments that carry the accent property become
// character ranges, which are then moved to fit the text with its separated asterisks.
QString HighlightField::read() const {
    QString text = edit_->toPlainText();
    std::vector<CharRange> ranges;
    for (QTextBlock block = edit_->document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            QTextFragment fragment = it.fragment();
            if (!fragment.isValid() || !fragment.charFormat().hasProperty(accentKey)) continue;
            int from = fragment.position(), to = fragment.position() + fragment.length();
            if (auto range = characterRange(text, from, std::min<int>(to, int(text.size()))))
                ranges.push_back(*range);
        }
    }
    // Two asterisks the user typed are never taken for an accent marker: a
    // zero-width space goes between them, and the accents after them move on.
    std::string plain = text.toStdString();
    std::string safe;
    auto chars = CaptionMarkup::characters(plain);
    // For each character, how many zero-width spaces were put in before it, with one more entry
    // for a range that ends at the end of the text. In "a**b" with "b" accented, one space goes in
    // after the first asterisk, so the range 3 to 4 becomes 4 to 5.
    std::vector<long> shift(chars.size() + 1, 0);
    long added = 0;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        shift[i] = added;
        safe += chars[i];
        if (chars[i] == "*" && i + 1 < chars.size() && chars[i + 1] == "*") {
            safe += "\u200B";
            ++added;
        }
    }
    shift[chars.size()] = added;
    for (auto& range : ranges) {
        range.lower += shift[std::size_t(std::clamp<long>(range.lower, 0, long(chars.size())))];
        range.upper += shift[std::size_t(std::clamp<long>(range.upper, 0, long(chars.size())))];
    }
    return qs(CaptionMarkup::build(safe, ranges));
}

void HighlightField::refreshSelection() {
    QTextCursor cursor = edit_->textCursor();
    QString text = edit_->toPlainText();
    auto range = characterRange(text, cursor.selectionStart(), cursor.selectionEnd());
    if (!range) {
        hasSelection_ = selectionLit_ = false;
    } else {
        // A bare caret arrives as an empty range. Whether the button is enabled therefore depends
        // on what the widening to words returns, not on the editor having a selection.
        CharRange wide = CaptionMarkup::snapToWords(text.toStdString(), *range, locale_.toStdString());
        hasSelection_ = !wide.empty();
        selectionLit_ = hasSelection_ && CaptionMarkup::isHighlighted(shown_.toStdString(), wide);
    }
    button_->setState(hasSelection_, selectionLit_);
}

void HighlightField::toggle() {
    QTextCursor cursor = edit_->textCursor();
    QString text = edit_->toPlainText();
    auto range = characterRange(text, cursor.selectionStart(), cursor.selectionEnd());
    if (!range) return;
    // Both ends are kept, not just the range, so a selection dragged backwards stays backwards.
    // They are read before showMarkup replaces the document's content.
    int anchor = cursor.anchor(), position = cursor.position();
    QString next = qs(CaptionMarkup::toggle(shown_.toStdString(), *range, locale_.toStdString()));
    // Nothing to switch: the document stays as it is and no edit is reported.
    if (next == shown_) return;
    showMarkup(next);
    // Sent by hand, because edited() ignores the changes showMarkup makes.
    Q_EMIT markupEdited(shown_);
    QTextCursor again(edit_->document());
    again.setPosition(anchor);
    again.setPosition(position, QTextCursor::KeepAnchor);
    edit_->setTextCursor(again);
    refreshSelection();
}

void HighlightField::edited() {
    if (showing_) return;
    shown_ = read();
    Q_EMIT markupEdited(shown_);
    refreshSelection();
}

void HighlightField::selectionMoved() {
    if (showing_) return;
    // Typing inside an accented run joins it; at its edges the text is plain.
    QTextCursor cursor = edit_->textCursor();
    // The format is left alone here: QTextEdit applies a current format to the selected text,
    // which would change accents just by selecting.
    if (cursor.hasSelection()) {
        refreshSelection();
        return;
    }
    int p = cursor.position();
    // A cursor reports the format of the character before it, so the character at an offset is
    // asked about from one position further on.
    auto litAt = [&](int offset) {
        QTextCursor probe(edit_->document());
        probe.setPosition(offset + 1);
        return probe.charFormat().hasProperty(accentKey);
    };
    int length = int(edit_->toPlainText().size());
    // Both neighbours must be accented. With an accent on the offsets 3 to 7, a caret at 5 types
    // accented text, while one at 3 or 7 types plain text. The bounds come first, so the probes
    // stay inside the text.
    bool inside = p > 0 && p < length && litAt(p - 1) && litAt(p);
    edit_->setCurrentCharFormat(inside ? litFormat() : baseFormat());
    refreshSelection();
}

}  // namespace quillmere
