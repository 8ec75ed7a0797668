#include "quillmere/theme/Fields.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <algorithm>

#include "quillmere/theme/ControlsAccessible.h"
#include "quillmere/theme/KeyFocus.h"

namespace quillmere {

namespace {

QPainterPath capsule(const QRectF& r) {
    QPainterPath path;
    double radius = std::min(r.width(), r.height()) / 2;
    path.addRoundedRect(r, radius, radius);
    return path;
}

}  // namespace

std::int64_t graphemeCount(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    std::int64_t count = 0;
    while (finder.toNextBoundary() != -1) ++count;
    return count;
}

std::int64_t countedLength(const QString& text) {
    return std::max<std::int64_t>(graphemeCount(text), text.size());
}

QString counterTooltip(const QString& text) {
    std::int64_t letters = graphemeCount(text);
    std::int64_t units = text.size();
    if (letters == units) return {};
    return QString::number(letters) + QStringLiteral(" letters as you see them, ") + QString::number(units) +
           QStringLiteral(
               " by the stricter count. Tessarine gates on the larger until Apple's count is measured.");
}

CharCounter::CharCounter(std::int64_t count, std::int64_t limit, QWidget* parent)
    : QWidget(parent), count_(count), limit_(limit) {}

void CharCounter::setCount(std::int64_t count) {
    if (count == count_) return;
    count_ = count;
    updateGeometry();
    update();
}

QColor CharCounter::barColour() const {
    if (over()) return Vedor::coral.now();
    double ratio = static_cast<double>(count_) / static_cast<double>(limit_);
    return ratio > 0.9 ? Vedor::ping.now() : Vedor::inkFaint.now();
}

QColor CharCounter::figureColour() const {
    return over() ? Vedor::coral.now() : Vedor::inkFaint.now();
}

QString CharCounter::figure() const {
    return QString::number(count_) + QLatin1Char('/') + QString::number(limit_);
}

QSize CharCounter::sizeHint() const {
    QFontMetrics metrics(Fonts::system(10.5, QFont::Medium, Fonts::Design::rounded));
    return {34 + 6 + metrics.horizontalAdvance(figure()) + 1, metrics.height()};
}

void CharCounter::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paint(p, QRectF(rect()));
}

void CharCounter::paint(QPainter& p, const QRectF& box) const {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QRectF track(box.left(), box.center().y() - 1.5, 34, 3);
    p.fillPath(capsule(track), Vedor::hairline.now());
    double ratio = std::min(static_cast<double>(count_) / static_cast<double>(limit_), 1.0);
    if (ratio > 0) p.fillPath(capsule(QRectF(track.left(), track.top(), 34 * ratio, 3)), barColour());
    p.setFont(Fonts::system(10.5, QFont::Medium, Fonts::Design::rounded));
    p.setPen(figureColour());
    p.drawText(QRectF(box.left() + 40, box.top(), box.width() - 40, box.height()),
               Qt::AlignLeft | Qt::AlignVCenter, figure());
    p.restore();
}

void setPlaceholder(QPlainTextEdit& field, const QString& text) {
    if (field.placeholderText() == text) return;
    field.setPlaceholderText(text);
    field.viewport()->update();
}

VedorField::VedorField(const QString& placeholder, bool mono, std::optional<std::int64_t> limit,
                       QWidget* parent)
    : QWidget(parent), mono_(mono) {
    setAttribute(Qt::WA_TranslucentBackground);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(11, mono ? 7 : 0, 11, mono ? 7 : 0);
    row->setSpacing(8);
    QPalette palette;
    palette.setColor(QPalette::Base, Qt::transparent);
    const std::vector<std::pair<QPalette::ColorRole, DynColor>> inks{
        {QPalette::Text, Vedor::ink}, {QPalette::PlaceholderText, Vedor::inkGhost}};
    if (mono) {
        lines_ = new QPlainTextEdit(this);
        lines_->setPlaceholderText(placeholder);
        lines_->setAccessibleName(placeholder);
        lines_->setFont(Fonts::system(12, QFont::Medium, Fonts::Design::monospaced));
        lines_->setFrameShape(QFrame::NoFrame);
        lines_->setPalette(palette);
        followLook(lines_, inks);
        lines_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        lines_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        lines_->document()->setDocumentMargin(0);
        // One value, wrapped for show: Tab moves on, Return submits, and
        // neither ends up in the text.
        lines_->setTabChangesFocus(true);
        lines_->installEventFilter(this);
        connect(lines_, &QPlainTextEdit::textChanged, this, [this] {
            refreshCounter();
            fitLines();
            Q_EMIT textEdited(text());
        });
        // The field follows the wrapped text's line count, which changes with
        // the text and with the width (see fitLines).
        lines_->viewport()->installEventFilter(this);
        fitLines();
        row->addWidget(lines_, 1);
    } else {
        line_ = new QLineEdit(this);
        line_->setPlaceholderText(placeholder);
        line_->setAccessibleName(placeholder);
        line_->setFont(Fonts::system(13));
        line_->setFrame(false);
        line_->setPalette(palette);
        followLook(line_, inks);
        line_->setAttribute(Qt::WA_MacShowFocusRect, false);
        connect(line_, &QLineEdit::textEdited, this, [this](const QString& value) {
            refreshCounter();
            Q_EMIT textEdited(value);
        });
        // The key still goes on to the sheet's default button, as a line
        // edit's Return does.
        connect(line_, &QLineEdit::returnPressed, this, &VedorField::submitted);
        row->addWidget(line_, 1);
    }
    if (limit) {
        counter_ = new CharCounter(0, *limit, this);
        row->addWidget(counter_);
    }
    setMinimumHeight(32);
    // The box hands the keys it is given to its editor.
    setFocusProxy(line_ ? static_cast<QWidget*>(line_) : lines_);
    FocusRing::around(this, line_ ? static_cast<QWidget*>(line_) : lines_, [this] {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 9, 9);
        return shape;
    });
    refreshCounter();
}

bool VedorField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == lines_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Q_EMIT submitted();
            return true;
        }
    }
    // A new width or a new face wraps the text anew.
    if (lines_ && ((watched == lines_->viewport() && event->type() == QEvent::Resize) ||
                   (watched == lines_ && event->type() == QEvent::FontChange)))
        fitLines();
    return QWidget::eventFilter(watched, event);
}

namespace {

// The lines the text wraps to at the field's width. The text edit lays its
// lines out lazily, when it paints, and counts each paragraph as one line
// until then, so its own count is stale right after a resize; the text is
// broken here the way the edit breaks it.
int wrappedLines(const QPlainTextEdit& edit) {
    const QTextDocument& document = *edit.document();
    const qreal width =
        std::max<qreal>(1, edit.viewport()->width() - 2 * document.documentMargin() - edit.cursorWidth());
    QTextOption option = document.defaultTextOption();
    option.setWrapMode(edit.wordWrapMode());
    int lines = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QTextLayout layout(block.text(), edit.font());
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            ++lines;
        }
        layout.endLayout();
    }
    return lines;
}

}  // namespace

void VedorField::fitLines() {
    // Starts one line high and grows with the wrapped text: a field of a
    // bounded length shows every line it wraps to at its width (a keyword
    // field in a narrow card takes four), an unbounded one up to three and
    // scrolls the rest.
    QFontMetrics metrics(lines_->font());
    const int shown = std::clamp(wrappedLines(*lines_), 1, counter_ ? 8 : 3);
    const int height = shown * metrics.lineSpacing() + 2 * lines_->frameWidth() + 2;
    if (lines_->height() != height) lines_->setFixedHeight(height);
}

int VedorField::shownLines() const {
    if (!lines_) return 1;
    QFontMetrics metrics(lines_->font());
    return std::max(1, (lines_->height() - 2) / metrics.lineSpacing());
}

QString VedorField::text() const {
    return line_ ? line_->text() : lines_->toPlainText();
}

void VedorField::setText(const QString& value) {
    if (value == text()) return;
    if (line_) {
        line_->setText(value);
        // A text set from outside is read from its start: with the caret at
        // its end a text wider than the field would show from a cut letter.
        if (!line_->hasFocus()) line_->setCursorPosition(0);
    } else {
        QSignalBlocker quiet(lines_);
        lines_->setPlainText(value);
        fitLines();
    }
    refreshCounter();
}

void VedorField::refreshCounter() {
    if (!counter_) return;
    QString value = text();
    counter_->setCount(countedLength(value));
    counter_->setToolTip(counterTooltip(value));
}

void VedorField::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 9, 9);
    p.fillPath(shape, Vedor::abyss.alpha(0.55));
    p.strokePath(shape, QPen(Vedor::hairlineStrong.now(), 1));
}

VedorSwitch::VedorSwitch(bool isOn, QWidget* parent)
    : PressButton(parent), on_(isOn), knob_(isOn ? 1.0 : 0.0, Vedor::springSnap, this) {
    installControlsAccessibility();
    setFixedSize(36, 20);
    connect(&knob_, &SpringValue::changed, this, [this] { update(); });
    connect(this, &QAbstractButton::clicked, this, [this] {
        // The knob moves with the spring; the owner decides the value.
        knob_.setTarget(on_ ? 0.0 : 1.0);
        Q_EMIT toggledByUser(!on_);
    });
}

void VedorSwitch::setOn(bool on) {
    // A click starts the knob towards the asked value before the owner
    // decides; an owner that refuses leaves the value as it was, and the
    // knob must then go back to it too.
    const double target = on ? 1.0 : 0.0;
    if (on == on_ && knob_.target() == target) return;
    const bool changed = on != on_;
    on_ = on;
    if (knob_.target() != target) knob_.setTarget(target);
    update();
    if (changed) announceChecked(this);
}

QPainterPath VedorSwitch::focusShape() const {
    return capsule(QRectF(0, 0, 36, 20));
}

void VedorSwitch::paintLabel(QPainter& p) {
    const double t = knob_.value();
    const QRectF box(0, 0, 36, 20);
    // The knob's spring overshoots its ends; the knob may bounce past them,
    // but a colour cannot be mixed past either of its two.
    const double share = std::clamp(t, 0.0, 1.0);
    auto mix = [share](QColor off, QColor on) {
        return QColor::fromRgbF(off.redF() + (on.redF() - off.redF()) * share,
                                off.greenF() + (on.greenF() - off.greenF()) * share,
                                off.blueF() + (on.blueF() - off.blueF()) * share,
                                off.alphaF() + (on.alphaF() - off.alphaF()) * share);
    };
    QPainterPath track = capsule(box.adjusted(0.5, 0.5, -0.5, -0.5));
    p.fillPath(track, mix(Vedor::glassHigh.now(), Vedor::ping.alpha(0.85)));
    p.strokePath(track, QPen(Vedor::hairlineStrong.now(), 1));
    double x = 3 + (36 - 14 - 6) * t;
    QPainterPath knob;
    knob.addEllipse(QRectF(x, 3, 14, 14));
    p.fillPath(knob, mix(Vedor::inkSoft.now(), Vedor::onPing.now()));
}

Segments::Segments(std::vector<std::pair<QString, QString>> items, QString selection, QWidget* parent)
    : QWidget(parent),
      items_(std::move(items)),
      selection_(std::move(selection)),
      slide_(0, Vedor::springSnap, this) {
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::TabFocus);
    installControlsAccessibility();
    int index = indexOf(selection_);
    slide_.setTarget(index < 0 ? 0 : index, false);
    connect(&slide_, &SpringValue::changed, this, [this] { update(); });
}

int Segments::indexOf(const QString& value) const {
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (items_[i].first == value) return static_cast<int>(i);
    }
    return -1;
}

QRectF Segments::itemRect(int index) const {
    QFontMetricsF metrics(Fonts::system(12, QFont::DemiBold));
    double x = 3;
    for (int i = 0; i < static_cast<int>(items_.size()); ++i) {
        double w = 11 + metrics.horizontalAdvance(items_[static_cast<std::size_t>(i)].second) + 11;
        if (i == index) return {x, 3, w, 26};
        x += w + 2;
    }
    return {};
}

QSize Segments::sizeHint() const {
    if (items_.empty()) return {6, 32};
    QRectF last = itemRect(static_cast<int>(items_.size()) - 1);
    return {static_cast<int>(std::ceil(last.right() + 3)), 32};
}

void Segments::setSelection(const QString& value, bool animate) {
    const bool changed = value != selection_;
    selection_ = value;
    int index = indexOf(value);
    if (index >= 0) slide_.setTarget(index, animate);
    update();
    if (changed) announceValue(this);
}

void Segments::pick(int index) {
    const QString value = items_[static_cast<std::size_t>(index)].first;
    setSelection(value, true);
    Q_EMIT picked(value);
}

void Segments::mouseReleaseEvent(QMouseEvent* event) {
    for (int i = 0; i < static_cast<int>(items_.size()); ++i) {
        if (itemRect(i).contains(event->position())) {
            pick(i);
            return;
        }
    }
}

void Segments::keyPressEvent(QKeyEvent* event) {
    const int count = static_cast<int>(items_.size());
    const int at = indexOf(selection_);
    if (count == 0 || (event->modifiers() & ~Qt::KeypadModifier)) {
        QWidget::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
        case Qt::Key_Left:
            if (at > 0) pick(at - 1);
            break;
        case Qt::Key_Right:
            if (at < count - 1) pick(at < 0 ? 0 : at + 1);
            break;
        case Qt::Key_Space:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // A choice is pressed where the keys are, as a radio button is:
            // the picked one again (its value written again), or the first
            // while none is picked. Only the arrows move to another.
            if (!event->isAutoRepeat()) pick(at < 0 ? 0 : at);
            break;
        default:
            QWidget::keyPressEvent(event);
            return;
    }
    event->accept();
}

void Segments::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update();
    announceFocusedChoice(this);
}

void Segments::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

void Segments::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath track = capsule(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    p.fillPath(track, Vedor::abyss.alpha(0.5));
    p.strokePath(track, QPen(Vedor::hairline.now(), 1));
    if (indexOf(selection_) >= 0) {
        // Between two items the indicator takes a blend of both boxes.
        double at = slide_.value();
        int lower = std::clamp(static_cast<int>(std::floor(at)), 0, static_cast<int>(items_.size()) - 1);
        int upper = std::min(lower + 1, static_cast<int>(items_.size()) - 1);
        double f = at - lower;
        QRectF a = itemRect(lower);
        QRectF b = itemRect(upper);
        QRectF box(a.left() + (b.left() - a.left()) * f, 3, a.width() + (b.width() - a.width()) * f, 26);
        QPainterPath indicator = capsule(box.adjusted(0.5, 0.5, -0.5, -0.5));
        p.fillPath(indicator, Vedor::glassHigh.now());
        p.strokePath(indicator, QPen(Vedor::hairlineStrong.now(), 1));
    }
    p.setFont(Fonts::system(12, QFont::DemiBold));
    for (int i = 0; i < static_cast<int>(items_.size()); ++i) {
        const auto& [value, title] = items_[static_cast<std::size_t>(i)];
        p.setPen(value == selection_ ? Vedor::ink.now() : Vedor::inkSoft.now());
        p.drawText(itemRect(i), Qt::AlignCenter, title);
    }
    // The ring sits on the item the keys act on.
    if (hasFocus() && FocusRing::keyboardInUse()) {
        const int at = indexOf(selection_);
        const QRectF box = at >= 0 ? itemRect(at).adjusted(-2, -2, 2, 2) : QRectF(rect());
        FocusRing::paint(p, capsule(box));
    }
}

}  // namespace quillmere
