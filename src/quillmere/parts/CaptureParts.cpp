/*
 * Paints the small pieces of a capture page by hand and gives their owner the helpers that swap
 * rebuilt rows in and out. The rows take their state in the constructor and have no setter, so a
 * changed state means a new row; SectionHeading and PhoneFrame take new values later and repaint.
 * Positions are worked out from the current size on each paint, with the text given whatever room
 * the fixed parts leave and cut with "…". DeviceRow hands its clicks to onChoose and onBoot, while
 * the PressButton rows supply only their look here. TrayRow and PhoneFrame both crop their
 * pictures through drawFilled.
 */
#include "quillmere/parts/CaptureParts.h"

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <algorithm>

#include "quillmere/theme/Icons.h"
#include "quillmere/theme/Motion.h"
#include "quillmere/theme/Panels.h"
#include "quillmere/theme/Text.h"
#include "stillbrook/composerbase/ComposerSize.h"
#include "stillbrook/markets/Markets.h"

namespace quillmere {

using namespace stillbrook;

namespace {

// Callers subtract fixed columns from the row's width, which can fall below zero in a very narrow
// row; the clamp turns that into a width of 0.
QString elided(const QFont& font, const QString& text, double width) {
    return QFontMetricsF(font).elidedText(text, Qt::ElideRight, std::max(0.0, width));
}

QPainterPath rounded(const QRectF& box, double radius) {
    return roundedPath(box, radius);
}

// A 1-point line drawn inside the shape's edge.
void strokeInside(QPainter& p, const QRectF& box, double radius, const QColor& colour, double width = 1,
                  Qt::PenStyle style = Qt::SolidLine) {
    // A pen is centred on its path, so the path moves in by half the pen's width and the radius
    // shrinks by as much. At width 1.5 and radius 5 the path lies 0.75 inside with radius 4.25,
    // and the stroke's outer edge falls on the box's edge instead of being cut off by the widget.
    QPen pen(colour, width, style);
    // Qt counts dash lengths in pen widths. Dividing by the width keeps dashes and gaps 3 points
    // long: at width 1.5 the pattern is 2 and 2.
    if (style == Qt::DashLine) pen.setDashPattern({3 / width, 3 / width});
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const double half = width / 2;
    p.drawPath(rounded(box.adjusted(half, half, -half, -half), std::max(0.0, radius - half)));
}

}  // namespace

void clearRows(QLayout* layout) {
    // takeAt gives up ownership of the item, which is why it is deleted here. For a spacer or a
    // nested layout widget() is null and only the item goes, so rows must be direct items of the
    // layout to be removed.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        delete item;
    }
}

void placeRow(QBoxLayout* layout, QWidget* widget, Qt::Alignment alignment) {
    layout->addWidget(widget, 0, alignment);
    widget->show();
}

void replaceScrolled(QScrollArea* scroll, QWidget* list) {
    // setWidget deletes the scroll area's current widget on the spot. Taking the old list out
    // first passes it to this function, which can then put off the deletion.
    if (QWidget* old = scroll->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    scroll->setWidget(list);
}

// ---- StatusChip ----

StatusChip::StatusChip(const QString& text, QWidget* parent) : QWidget(parent), text_(text) {
    setToolTip(text);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize StatusChip::sizeHint() const {
    const double w = QFontMetricsF(Fonts::system(11, QFont::Medium)).horizontalAdvance(text_);
    // From the left: 9 margin, 9 mark, 5 gap, the text, 9 margin, so 32 points plus the text.
    // paintEvent takes the same 32 off again; rounding up keeps a text of 50.3 points from being
    // cut for a lost fraction (83 wide, 51 left for it).
    return {static_cast<int>(std::ceil(9 + 9 + 5 + w + 9)), 22};
}

QSize StatusChip::minimumSizeHint() const {
    // At 60 points 28 remain for the text, which is then cut; the tooltip still holds it whole.
    return {60, 22};
}

void StatusChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect());
    strokeInside(p, box, box.height() / 2, Vedor::hairlineStrong.now());
    Icons::paint(p, QStringLiteral("checkmark"), QRectF(9, (box.height() - 9) / 2, 9, 9), Vedor::push.now());
    const QFont font = Fonts::system(11, QFont::Medium);
    p.setFont(font);
    p.setPen(Vedor::inkSoft.now());
    const QRectF textBox(9 + 9 + 5, 0, box.width() - 23 - 9, box.height());
    p.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft, elided(font, text_, textBox.width()));
}

// ---- SectionHeading ----

SectionHeading::SectionHeading(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void SectionHeading::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    setToolTip(text);
    // The size hint is measured from the text, so the layout has to ask for it again; update()
    // alone would repaint at the old size.
    updateGeometry();
    update();
}

QSize SectionHeading::sizeHint() const {
    // A temporary SectionLabel does the measuring, so the hint follows the same class that paints
    // the text below.
    return SectionLabel(text_).sizeHint();
}

void SectionHeading::paintEvent(QPaintEvent*) {
    QPainter p(this);
    SectionLabel::paint(p, QRectF(rect()), text_);
}

// ---- SymbolButton ----

SymbolButton::SymbolButton(const QString& symbol, double size, const DynColor& colour, QWidget* parent)
    : PressButton(parent), symbol_(symbol), size_(size), colour_(colour) {
    setFixedSize(22, 22);
}

void SymbolButton::paintLabel(QPainter& p) {
    const QRectF box((width() - size_) / 2, (height() - size_) / 2, size_, size_);
    Icons::paint(p, symbol_, box, colour_.now());
}

// ---- DeviceRow ----

DeviceRow::DeviceRow(const SimDevice& device, bool chosen, QWidget* parent)
    : QWidget(parent), device_(device), chosen_(chosen) {
    setFixedHeight(44);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The hand shows that the whole row takes a click, which holds only for a booted device.
    setCursor(device.booted() ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

QString DeviceRow::detail() const {
    QString line = qs(device_.runtime) + QStringLiteral(" \u00B7 ") +
                   (device_.booted() ? QStringLiteral("running") : QStringLiteral("not running"));
    // The last part appears only when the device has an export size and that id is known. A size
    // named "X display" reads "X shots" here.
    if (const auto id = device_.exportSize()) {
        if (const auto size = ComposerSizes::byId(*id)) {
            QString name = qs(size->name);
            name.remove(QStringLiteral(" display"));
            line += QStringLiteral(" \u00B7 ") + name + QStringLiteral(" shots");
        }
    }
    return line;
}

QString DeviceRow::actionTitle() const {
    // Booted comes before chosen, so a chosen device that is not running still reads "Boot".
    // paintEvent picks the title's colour in the same order.
    if (!device_.booted()) return QStringLiteral("Boot");
    return chosen_ ? QStringLiteral("Chosen") : QStringLiteral("Use");
}

QRectF DeviceRow::actionRect() const {
    // The area is wider than its title so that it is easier to hit. In a row 320 wide with a
    // 30-point title, w is 38 and the area runs from 270 to 316; paintEvent takes 8 off its right
    // side, so the title ends at 308, 12 from the row's edge.
    const double w = QFontMetricsF(Fonts::system(11.5, QFont::DemiBold)).horizontalAdvance(actionTitle()) + 8;
    return QRectF(width() - 12 - w, 0, w + 8, height());
}

void DeviceRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect());
    p.setPen(Qt::NoPen);
    p.setBrush(chosen_ ? Vedor::ping.alpha(0.08) : Vedor::abyss.alpha(0.35));
    p.drawPath(rounded(box, 10));
    strokeInside(p, box, 10, chosen_ ? Vedor::ping.alpha(0.7) : Vedor::hairline.now());

    p.setBrush(device_.booted() ? Vedor::push.now() : Vedor::inkGhost.now());
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(12, (box.height() - 7) / 2, 7, 7));

    const QRectF action = actionRect();
    const double textLeft = 12 + 7 + 10;
    // The name and detail stop 10 points before the action. With the action starting at 270 they
    // get 270 - 10 - 29 = 231 points.
    const double textWidth = action.left() - 10 - textLeft;
    const QFont nameFont = Fonts::system(12.5, QFont::DemiBold);
    const QFont detailFont = Fonts::system(11);
    const double nameH = QFontMetricsF(nameFont).height();
    const double detailH = QFontMetricsF(detailFont).height();
    // Both lines are centred as one block with 1 point between them: heights of 15 and 13 in the
    // 44-point row give a top of 7.5.
    const double top = (box.height() - nameH - 1 - detailH) / 2;
    p.setFont(nameFont);
    p.setPen(Vedor::ink.now());
    p.drawText(QRectF(textLeft, top, textWidth, nameH), Qt::AlignLeft | Qt::AlignVCenter,
               elided(nameFont, qs(device_.name), textWidth));
    p.setFont(detailFont);
    p.setPen(Vedor::inkFaint.now());
    p.drawText(QRectF(textLeft, top + nameH + 1, textWidth, detailH), Qt::AlignLeft | Qt::AlignVCenter,
               elided(detailFont, detail(), textWidth));

    p.setFont(Fonts::system(11.5, QFont::DemiBold));
    p.setPen(!device_.booted() ? Vedor::inkSoft.now() : chosen_ ? Vedor::ping.now() : Vedor::ink.now());
    p.drawText(action.adjusted(0, 0, -8, 0), Qt::AlignRight | Qt::AlignVCenter, actionTitle());
}

void DeviceRow::mouseReleaseEvent(QMouseEvent* event) {
    // The click counts on release, so dragging off the row before letting go calls nothing.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
    if (device_.booted()) {
        // Nothing of the row is touched after either callback, since the owner may replace the
        // list that holds it. An unset callback is skipped.
        if (onChoose) onChoose();
    } else if (actionRect().contains(event->position())) {
        if (onBoot) onBoot();
    }
}

bool DeviceRow::event(QEvent* event) {
    // The tip belongs to the "Boot" area alone, so it is shown by position instead of through
    // setToolTip. Returning true ends the event here, and a parent's tooltip does not appear over
    // the rest of the row.
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (!device_.booted() && actionRect().contains(help->pos()))
            QToolTip::showText(help->globalPos(), QStringLiteral("Starts this simulator"), this);
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

// ---- AppRow ----

AppRow::AppRow(const SimApp& app, bool selected, QWidget* parent)
    : PressButton(parent), app_(app), selected_(selected) {
    setFixedHeight(28);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Either text may be cut in the row, so the tooltip gives both in full.
    setToolTip(qs(app.name) + QStringLiteral("  ") + qs(app.bundleId));
}

void AppRow::paintLabel(QPainter& p) {
    const QRectF box = QRectF(rect());
    if (selected_) {
        p.setPen(Qt::NoPen);
        p.setBrush(Vedor::ping.alpha(0.10));
        p.drawPath(rounded(box, 8));
    }
    // A selected row keeps 18 more points free at the end, 10 for the check mark and 8 for the gap
    // before it.
    const double right = box.width() - 10 - (selected_ ? 10 + 8 : 0);
    const QFont nameFont = Fonts::system(12.5, QFont::Medium);
    const QFont idFont = Fonts::system(11, QFont::Medium, Fonts::Design::monospaced);
    const double room = right - 10;
    // A long name may take at most 55% of the room, so the bundle id keeps a share; a short name
    // takes only its own width and leaves the rest to the id. In a selected row 360 wide, right is
    // 332 and room 322, so the name stops at 177.1 and the id gets 136.9.
    const double nameW = std::min(QFontMetricsF(nameFont).horizontalAdvance(qs(app_.name)), room * 0.55);
    p.setFont(nameFont);
    p.setPen(Vedor::ink.now());
    p.drawText(QRectF(10, 0, nameW, box.height()), Qt::AlignLeft | Qt::AlignVCenter,
               elided(nameFont, qs(app_.name), nameW));
    const double idLeft = 10 + nameW + 8;
    p.setFont(idFont);
    p.setPen(Vedor::inkFaint.now());
    p.drawText(QRectF(idLeft, 0, right - idLeft, box.height()), Qt::AlignLeft | Qt::AlignVCenter,
               elided(idFont, qs(app_.bundleId), right - idLeft));
    if (selected_)
        Icons::paint(p, QStringLiteral("checkmark"),
                     QRectF(box.width() - 10 - 10, (box.height() - 10) / 2, 10, 10), Vedor::ping.now());
}

// ---- LanguageRow ----

LanguageRow::LanguageRow(const std::string& locale, int done, int shots, bool current, QWidget* parent)
    : PressButton(parent), locale_(locale), done_(done), shots_(shots), current_(current) {
    setFixedHeight(32);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QString LanguageRow::progress() const {
    QString text = QStringLiteral("%1/%2").arg(done_).arg(shots_);
    // The test for at least one keeps "0/0" from counting as finished. paintLabel repeats this
    // condition for its colour, so the two must change together.
    if (done_ >= 1 && done_ == shots_) text += QStringLiteral(" \u2713");
    return text;
}

void LanguageRow::paintLabel(QPainter& p) {
    const QRectF box = QRectF(rect());
    if (current_) {
        p.setPen(Qt::NoPen);
        p.setBrush(Vedor::ping.alpha(0.08));
        p.drawPath(rounded(box, 9));
        strokeInside(p, box, 9, Vedor::ping.alpha(0.8));
    }
    const QFont flagFont = Fonts::system(12);
    p.setFont(flagFont);
    p.setPen(Vedor::ink.now());
    const QString flag = qs(stillbrook::Markets::localeFlag(locale_));
    // A locale without a flag takes neither width nor gap, and its name starts at 10; a flag 16
    // wide moves it to 34.
    const double flagW = flag.isEmpty() ? 0 : QFontMetricsF(flagFont).horizontalAdvance(flag);
    p.drawText(QRectF(10, 0, flagW, box.height()), Qt::AlignLeft | Qt::AlignVCenter, flag);

    const bool complete = done_ >= 1 && done_ == shots_;
    QFont figures = Fonts::system(11.5, QFont::DemiBold, Fonts::Design::rounded);
    const double progressW = QFontMetricsF(figures).horizontalAdvance(progress());
    const double nameLeft = 10 + flagW + (flagW > 0 ? 8 : 0);
    // The progress is measured first and never cut; the name takes what is left. At 192 wide, with
    // a 16-point flag and 24 points of progress, that is 192 - 10 - 24 - 8 - 34 = 116.
    const double nameW = box.width() - 10 - progressW - 8 - nameLeft;
    const QFont nameFont = Fonts::system(12.5, current_ ? QFont::DemiBold : QFont::Normal);
    p.setFont(nameFont);
    p.drawText(QRectF(nameLeft, 0, nameW, box.height()), Qt::AlignLeft | Qt::AlignVCenter,
               elided(nameFont, qs(Locales::languageName(locale_)), nameW));
    p.setFont(figures);
    p.setPen(complete ? Vedor::push.now() : current_ ? Vedor::ping.now() : Vedor::inkFaint.now());
    p.drawText(QRectF(box.width() - 10 - progressW, 0, progressW, box.height()),
               Qt::AlignRight | Qt::AlignVCenter, progress());
}

// ---- ShotRow ----

ShotRow::ShotRow(int index, const QString& name, bool captured, bool current, QWidget* parent)
    : PressButton(parent), index_(index), name_(name), captured_(captured), current_(current) {
    setFixedHeight(24);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setToolTip(name);
}

void ShotRow::paintLabel(QPainter& p) {
    const QRectF box = QRectF(rect());
    const QRectF marker(0, 0, 12, box.height());
    const QPointF centre = marker.center();
    // Captured wins over current: a slot that is both shows the check mark and no "next". The
    // marks share the centre of a 12-point column, so the name at 20 does not shift between
    // states.
    if (captured_) {
        Icons::paint(p, QStringLiteral("checkmark"), QRectF(centre.x() - 5, centre.y() - 5, 10, 10),
                     Vedor::push.now());
    } else if (current_) {
        p.setPen(Qt::NoPen);
        p.setBrush(Vedor::ping.now());
        p.drawEllipse(centre, 3.5, 3.5);
    } else {
        p.setPen(QPen(Vedor::inkGhost.now(), 1));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(centre, 3, 3);
    }
    const bool showNext = current_ && !captured_;
    const QFont nextFont = Fonts::system(11);
    const double nextW = showNext ? QFontMetricsF(nextFont).horizontalAdvance(QStringLiteral("next")) : 0;
    const QFont nameFont = Fonts::system(12.5);
    // The name gives up room only when "next" is shown: at 192 wide, a 22-point "next" and its gap
    // leave 142 of 172 points.
    const double nameW = box.width() - 20 - (showNext ? nextW + 8 : 0);
    p.setFont(nameFont);
    p.setPen(captured_ || current_ ? Vedor::ink.now() : Vedor::inkSoft.now());
    p.drawText(QRectF(20, 0, nameW, box.height()), Qt::AlignLeft | Qt::AlignVCenter,
               elided(nameFont, name_, nameW));
    if (showNext) {
        p.setFont(nextFont);
        p.setPen(Vedor::ping.now());
        p.drawText(QRectF(box.width() - nextW, 0, nextW, box.height()), Qt::AlignRight | Qt::AlignVCenter,
                   QStringLiteral("next"));
    }
}

// ---- ThumbCache ----

QPixmap ThumbCache::thumb(const std::string& path) {
    // The path alone is the key and entries are not dropped, so a picture stays as first decoded
    // for as long as the cache lives. A failed read is kept too, as a null pixmap, and is not
    // tried again.
    if (auto it = cache_.find(path); it != cache_.end()) return it->second;
    QImageReader reader(qs(path));
    // The size is asked for before decoding so that the reader can scale as it loads. Expanding
    // makes both sides cover 160 by 348: a 2000 by 1000 picture becomes 696 by 348, and drawFilled
    // crops the sides later. If the size is not known, the picture is decoded at full size.
    const QSize full = reader.size();
    // Decoded at about twice the slot's size, never at the capture's own.
    if (full.isValid() && full.width() > 160)
        reader.setScaledSize(full.scaled(160, 348, Qt::KeepAspectRatioByExpanding));
    const QPixmap made = QPixmap::fromImage(reader.read());
    cache_.emplace(path, made);
    return made;
}

// ---- TrayRow ----

namespace {
constexpr double slotW = 40;
constexpr double slotH = 87;
constexpr double slotGap = 6;
constexpr double flagColumn = 18;
}  // namespace

// The row keeps a reference to the cache, not a copy, so the cache must outlive every row made
// with it.
TrayRow::TrayRow(const std::string& locale, std::vector<Slot> cells, ThumbCache& cache, QWidget* parent)
    : QWidget(parent), locale_(locale), cells_(std::move(cells)), cache_(cache) {
    setFixedHeight(static_cast<int>(slotH));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setToolTip(qs(Locales::languageName(locale)));
}

QSize TrayRow::sizeHint() const {
    // Each slot's share includes the gap before it, matching paintEvent, which starts at 24. Five
    // slots need 18 + 5 * 46 = 248, exactly where the fifth one ends, so at this width none is
    // dropped.
    return {static_cast<int>(flagColumn + cells_.size() * (slotW + slotGap)), static_cast<int>(slotH)};
}

void TrayRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(Fonts::system(11));
    p.setPen(Vedor::ink.now());
    p.drawText(QRectF(0, 0, flagColumn, height()), Qt::AlignLeft | Qt::AlignVCenter,
               qs(stillbrook::Markets::localeFlag(locale_)));
    double x = flagColumn + slotGap;
    for (const Slot& slot : cells_) {
        // Slots past the row's width are not drawn: the row neither wraps
        // nor scrolls sideways.
        if (x + slotW > width() + 0.5) break;
        const QRectF box(x, 0, slotW, slotH);
        if (slot.path) {
            const QPixmap thumb = cache_.thumb(*slot.path);
            if (!thumb.isNull()) {
                // The clip has to be lifted again, or it would hide the outlines of later slots
                // that draw no picture.
                p.save();
                p.setClipPath(rounded(box, 5));
                drawFilled(p, box, thumb.toImage());
                p.restore();
            }
        }
        // The next slot's thicker outline wins over the other two. Otherwise the line is solid
        // once the tray names a file, even if no picture could be drawn, and dashed while the slot
        // is empty.
        if (slot.next)
            strokeInside(p, box, 5, Vedor::ping.now(), 1.5);
        else
            strokeInside(p, box, 5, Vedor::hairlineStrong.now(), 1,
                         slot.filled ? Qt::SolidLine : Qt::DashLine);
        x += slotW + slotGap;
    }
}

// ---- PhoneFrame ----

PhoneFrame::PhoneFrame(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMinimumSize(40, 80);
}

// This overload hides QWidget::show() for callers holding a PhoneFrame; they make the widget
// visible with setVisible(true) or through a QWidget pointer.
void PhoneFrame::show(const QImage& picture, bool pad) {
    picture_ = picture;
    pad_ = pad;
    update();
}

QRectF PhoneFrame::frameRect(const QSizeF& area, bool pad) {
    const double ratio = pad ? 1.33 : 2.17;
    // The tighter side decides, with 10 points kept free left and right. An area of 300 by 560
    // gives a phone min(280, 258.06) wide and 560 high, and a pad 280 wide and 372.4 high. Under
    // 20 points of width the result is 0, at which paintEvent draws nothing.
    const double w = std::max(0.0, std::min(area.width() - 20, area.height() / ratio));
    const double h = w * ratio;
    return QRectF((area.width() - w) / 2, (area.height() - h) / 2, w, h);
}

void drawFilled(QPainter& p, const QRectF& box, const QImage& picture) {
    // Either case would lead to a division by zero below.
    if (picture.isNull() || box.isEmpty()) return;
    const QSizeF source = picture.size();
    // The larger ratio makes the picture cover the box on both sides. For a 40 by 87 box and a 696
    // by 348 picture the scale is 0.25, so 160 by 348 of the source is shown, starting 268 from
    // its left.
    const double scale = std::max(box.width() / source.width(), box.height() / source.height());
    const QSizeF shown(box.width() / scale, box.height() / scale);
    const QRectF from((source.width() - shown.width()) / 2, (source.height() - shown.height()) / 2,
                      shown.width(), shown.height());
    p.drawImage(box, picture, from);
}

void PhoneFrame::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF body = frameRect(QSizeF(size()), pad_);
    if (body.width() <= 0) return;
    const double w = body.width();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgbF(0.07, 0.07, 0.07));
    p.drawPath(rounded(body, 0.15 * w));
    // Both sides lose 0.07 w, not 7% each, so the rim is 0.035 w wide all round: about 9 points at
    // a width of 258.
    const QSizeF screen(0.93 * w, body.height() - 0.07 * w);
    const QRectF screenBox(body.center().x() - screen.width() / 2, body.center().y() - screen.height() / 2,
                           screen.width(), screen.height());
    // The fill and the picture are square-cornered, and this clip rounds them. Its radius is close
    // to the body's 0.15 w less the rim, so the two curves run side by side.
    p.setClipPath(rounded(screenBox, 0.12 * w));
    if (picture_.isNull()) {
        p.fillRect(screenBox, Vedor::glassHigh.now());
    } else {
        drawFilled(p, screenBox, picture_);
    }
}

}  // namespace quillmere
