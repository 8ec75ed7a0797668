/*
 * Draws and measures the small widgets that the composer's screens are built from, and offers
 * helpers for layouts, scroll areas, templates and shot signatures. ShotPicture and ShotStatus
 * share a ThumbBox and both react to its filled signal, one by repainting and the other by working
 * out its verdict again. CaptionLine and ToolbarSelect measure and paint with the same figures, so
 * the size they ask for matches what they draw.
 */
#include "quillmere/composer/ComposerParts.h"

#include <QLayout>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTextLayout>

#include <nlohmann/json.hpp>

#include "quillmere/composer/ComposerCore.h"
#include "quillmere/theme/Icons.h"
#include "quillmere/theme/Motion.h"
#include "quillmere/theme/Panels.h"
#include "quillmere/theme/Text.h"
#include "stillbrook/markets/Markets.h"

#include <algorithm>
#include <filesystem>

namespace quillmere {

using namespace stillbrook;

void clearLayout(QLayout* layout) {
    if (!layout) return;
    // Taking an item shifts the rest down, so index 0 is taken until none is left.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // deleteLater waits for the event loop; hiding keeps the old widget from showing
            // beside its replacement until then.
            widget->hide();
            widget->deleteLater();
        }
        // Emptied before the item is deleted: a nested layout is its own item, so the delete below
        // destroys it.
        if (QLayout* inner = item->layout()) clearLayout(inner);
        delete item;
    }
}

void paintDashedOutline(QPainter& painter, const QRectF& rect, double radius, double line, double on,
                        double off) {
    QPen dash(Vedor::hairlineStrong.now(), line);
    // Qt counts dash lengths in line widths.
    dash.setDashPattern({on / line, off / line});
    painter.setPen(dash);
    painter.setBrush(Qt::NoBrush);
    // A pen is centred on its path, so moving in by half its width keeps the whole stroke inside
    // the rectangle.
    const double inset = line / 2;
    painter.drawRoundedRect(rect.adjusted(inset, inset, -inset, -inset), radius, radius);
}

QScrollArea* plainScroll(QWidget* parent, Qt::Orientation orientation) {
    auto* scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    if (orientation == Qt::Vertical)
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    else
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    followContentHeight(scroll);
    return scroll;
}

void setScrolled(QScrollArea* scroll, QWidget* content) {
    scroll->setWidget(content);
    // setWidget turns filling on; the panel behind shows through instead.
    content->setAutoFillBackground(false);
}

QString languageTitle(const std::string& code) {
    return qs(ShotSetEdits::flagOrGlobe(code)) + QLatin1Char(' ') + qs(Locales::languageName(code));
}

// ---- ShotPicture ----

ShotPicture::ShotPicture(std::shared_ptr<ThumbBox> box, double width, double ratio, double radius,
                         QWidget* parent)
    : QWidget(parent), box_(std::move(box)), radius_(radius) {
    // Rounded to whole points: width 120 at ratio 1.78 gives 213.6, so a height of 214.
    setFixedSize(int(std::lround(width)), int(std::lround(width * ratio)));
    if (box_) connect(box_.get(), &ThumbBox::filled, this, qOverload<>(&QWidget::update));
}

void ShotPicture::setRing(std::optional<DynColor> colour, double gap, double radius) {
    // The ring stands outside the picture: the widget grows by the gap.
    const QSize picture = size() - QSize(int(2 * inset_), int(2 * inset_));
    ring_ = colour;
    ringGap_ = gap;
    ringRadius_ = radius;
    inset_ = gap;
    setFixedSize(picture + QSize(int(2 * gap), int(2 * gap)));
    update();
}

void ShotPicture::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect()).adjusted(inset_, inset_, -inset_, -inset_);
    const double ratio = devicePixelRatioF();
    const QImage* image = box_ && !box_->image().isNull() ? &box_->image() : nullptr;
    const QColor fill = !box_ ? Vedor::glassHigh.now() : Vedor::glassHigh.alpha(0.7);
    const QSize pixels = (frame.size() * ratio).toSize();
    // Holds everything the cached picture depends on. The fill colour counts only when there is no
    // image, so a theme change redraws a placeholder but leaves a real picture cached.
    const QString key = QStringLiteral("%1|%2x%3|%4|%5|%6")
                            .arg(image ? image->cacheKey() : 0)
                            .arg(pixels.width())
                            .arg(pixels.height())
                            .arg(radius_)
                            .arg(ratio)
                            .arg(image ? 0u : fill.rgba());
    if (key != roundedKey_ && !pixels.isEmpty()) {
        QImage made(pixels, QImage::Format_ARGB32_Premultiplied);
        // Lets the drawing below work in points: at ratio 2, a frame of 100 by 200 is backed by
        // 200 by 400 pixels.
        made.setDevicePixelRatio(ratio);
        made.fill(Qt::transparent);
        QPainter m(&made);
        m.setRenderHint(QPainter::Antialiasing);
        m.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF local(QPointF(0, 0), frame.size());
        QPainterPath clip;
        clip.addRoundedRect(local, radius_, radius_);
        m.setClipPath(clip);
        if (image)
            m.drawImage(local, *image);
        else
            m.fillRect(local, fill);
        m.end();
        rounded_ = std::move(made);
        roundedKey_ = key;
    }
    if (!rounded_.isNull()) p.drawImage(frame.topLeft(), rounded_);
    // The edge and the ring are drawn on every paint, outside the cache, so they follow the
    // theme's present colours.
    p.setPen(QPen(Vedor::hairline.now(), 1));
    p.drawRoundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), radius_, radius_);
    if (ring_) {
        p.setPen(QPen(ring_->now(), 2));
        // Half the pen's width of 2, so the ring is not clipped at the widget's edge.
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), ringRadius_, ringRadius_);
    }
}

// ---- Findings ----

std::vector<ComposerIssue> findingsOf(const ThumbBox* box, const std::vector<ComposerIssue>& notes) {
    std::vector<ComposerIssue> out;
    if (box && box->issues()) out = *box->issues();
    out.insert(out.end(), notes.begin(), notes.end());
    return out;
}

// The result points into the list passed in, so that list must outlive it; nullptr when the list
// is empty.
const ComposerIssue* topFinding(const std::vector<ComposerIssue>& findings) {
    for (const auto& f : findings)
        if (f.level == ComposerIssue::Level::fail) return &f;
    return findings.empty() ? nullptr : &findings.front();
}

// ---- ShotStatus ----

ShotStatus::ShotStatus(std::shared_ptr<ThumbBox> box, std::vector<ComposerIssue> notes, QWidget* parent)
    : QWidget(parent), box_(std::move(box)), notes_(std::move(notes)) {
    // One line of its own font, measured again whenever that font changes.
    setFont(Fonts::system(10.5, QFont::Medium));
    setFixedHeight(fontMetrics().height());
    // Ignoring the width hint keeps a long verdict from widening its column; paintEvent shortens
    // the text instead.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    if (box_) connect(box_.get(), &ThumbBox::filled, this, [this] { refresh(); });
    refresh();
}

// Turns the box's state into text, colour, tick and tooltip. The tick and the tooltip are cleared
// first because only some branches set them. Without a box the text is a single blank, and the
// planning notes count only once the box is done.
void ShotStatus::refresh() {
    check_ = false;
    setToolTip({});
    if (!box_) {
        text_ = QStringLiteral(" ");
    } else if (!box_->done()) {
        text_ = QStringLiteral("Checking…");
        colour_ = Vedor::inkFaint;
    } else {
        const auto all = findingsOf(box_.get(), notes_);
        // One finding gives the label and colour, while the tooltip lists them all: a warning
        // followed by a failure shows the failure in coral, with two tooltip lines.
        if (const ComposerIssue* top = topFinding(all)) {
            text_ = qs(ShotSetEdits::shortLabel(*top));
            colour_ = top->level == ComposerIssue::Level::fail ? Vedor::coral : Vedor::amber;
            QStringList lines;
            for (const auto& f : all) lines << qs(f.message);
            setToolTip(lines.join(QLatin1Char('\n')));
        } else {
            text_ = QStringLiteral("Fits, reads well");
            colour_ = Vedor::push;
            check_ = true;
        }
    }
    update();
}

QString ShotStatus::shownText() const {
    return text_;
}

void ShotStatus::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (Fonts::changesMetrics(*event)) setFixedHeight(fontMetrics().height());
}

void ShotStatus::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(font());
    double x = 0;
    if (check_) {
        Icons::paint(p, QStringLiteral("checkmark"), QRectF(0, (height() - 9) / 2.0, 9, 9), colour_.now());
        // The tick's 9 points and a gap of 4.
        x = 13;
    }
    p.setPen(colour_.now());
    const QString shown = p.fontMetrics().elidedText(text_, Qt::ElideRight, int(width() - x));
    p.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
}

// ---- CaptionLine ----

CaptionLine::CaptionLine(const QString& markup, double size, QFont::Weight weight, int maxLines,
                         QWidget* parent)
    : QWidget(parent), markup_(markup), maxLines_(maxLines) {
    // Its own font, so that a change of it lays the lines out anew.
    setFont(Fonts::system(size, weight));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The markers are taken out so that a screen reader gets only the words.
    setAccessibleName(QString(markup).remove(QStringLiteral("**")));
}

// Splitting at the markers puts accented text at odd indexes, provided the number of pieces is
// odd. "Plan **your** day" gives three pieces with "your" accented; "Plan **your day" gives two,
// so neither is accented. A caption that starts with a marker yields an empty first piece, which
// keeps the odd and even places right.
std::vector<std::pair<QString, bool>> CaptionLine::parts() const {
    if (markup_.isEmpty()) return {{QStringLiteral("No caption yet"), false}};
    const QStringList pieces = markup_.split(QStringLiteral("**"));
    const bool paired = pieces.size() % 2 == 1;
    std::vector<std::pair<QString, bool>> out;
    for (int i = 0; i < pieces.size(); ++i) out.emplace_back(pieces[i], paired && i % 2 == 1);
    return out;
}

// Lays the caption out and returns its line count, drawing only when given a painter. Measuring
// and painting share this one path, so the height asked for fits the lines drawn.
int CaptionLine::layoutLines(int width, QPainter* painter) const {
    const auto pieces = parts();
    QString plain;
    QList<QTextLayout::FormatRange> formats;
    for (const auto& [text, accent] : pieces) {
        QTextLayout::FormatRange range;
        // Ranges count characters in the joined text, so the start is its length before this piece
        // is added.
        range.start = int(plain.size());
        range.length = int(text.size());
        range.format.setForeground(markup_.isEmpty() ? Vedor::inkFaint.now()
                                   : accent          ? Vedor::ping.now()
                                                     : Vedor::ink.now());
        formats << range;
        plain += text;
    }
    QTextLayout layout(plain, font());
    layout.setFormats(formats);
    QTextOption option;
    // A word wider than the line is broken inside rather than running past the edge.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    const double lineHeight = QFontMetricsF(font()).height();
    int lines = 0;
    // Text beyond maxLines_ gets no line at all, which is how the cut is noticed below.
    while (lines < maxLines_) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        line.setPosition(QPointF(0, lines * lineHeight));
        ++lines;
    }
    layout.endLayout();
    if (painter) {
        // A caption longer than its lines ends in "…" on the last one.
        const bool cut =
            layout.lineCount() > 0 && layout.lineAt(layout.lineCount() - 1).textStart() +
                                              layout.lineAt(layout.lineCount() - 1).textLength() <
                                          plain.size();
        layout.draw(painter, QPointF(0, 0));
        if (cut) {
            painter->setFont(font());
            painter->setPen(Vedor::ink.now());
            const QTextLine last = layout.lineAt(layout.lineCount() - 1);
            painter->drawText(
                QPointF(std::min<double>(last.naturalTextWidth(), width - 10), last.y() + last.ascent()),
                QStringLiteral("…"));
        }
    }
    // Even a caption that produced no line takes up the height of one.
    return std::max(1, lines);
}

int CaptionLine::heightForWidth(int width) const {
    return int(std::ceil(layoutLines(std::max(1, width), nullptr) * QFontMetricsF(font()).height()));
}

QSize CaptionLine::sizeHint() const {
    // The height depends on the width, so the present width is used, or 100 when there is none.
    return {100, heightForWidth(width() > 0 ? width() : 100)};
}

void CaptionLine::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    layoutLines(width(), &p);
}

// ---- ToolbarSelect ----

ToolbarSelect::ToolbarSelect(const QString& text, QWidget* parent) : PressButton(parent) {
    setText(text);
    setFixedHeight(30);
    // A crowded row shortens the choice, which then ends in "…", before
    // anything beside it is squeezed over its neighbours.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this] {
        // The menu is optional and opens at the button's lower left corner. setMenu only stores
        // the pointer, so the menu has to stay alive while it is set here.
        if (menu_) menu_->popup(mapToGlobal(QPoint(0, height())));
    });
}

QSize ToolbarSelect::sizeHint() const {
    QFontMetrics metrics(Fonts::system(12.5));
    // Left margin, text with 8 points to spare and capped at 320, gap, chevron, right margin. Text
    // 100 wide gives 10 + 108 + 7 + 9 + 10 = 144, and the widest hint is 356. shownText and
    // paintLabel subtract the same 36, so these figures must change together.
    return {10 + std::min(metrics.horizontalAdvance(text()) + 8, 320) + 7 + 9 + 10, 30};
}

QSize ToolbarSelect::minimumSizeHint() const {
    // Its title whole: the toolbar moves its buttons onto a line of their
    // own before it would cut a choice's title.
    return sizeHint();
}

QString ToolbarSelect::shownText() const {
    return QFontMetrics(Fonts::system(12.5)).elidedText(text(), Qt::ElideRight, width() - 10 - 7 - 9 - 10);
}

void ToolbarSelect::paintLabel(QPainter& p) {
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, 9, 9);
    p.fillPath(path, Vedor::abyss.alpha(0.55));
    p.setPen(QPen(Vedor::hairlineStrong.now(), 1));
    p.drawPath(path);
    p.setFont(Fonts::system(12.5));
    p.setPen(Vedor::ink.now());
    const double textWidth = width() - 10 - 7 - 9 - 10;
    p.drawText(QRectF(10, 0, textWidth, height()), Qt::AlignLeft | Qt::AlignVCenter, shownText());
    Icons::paint(p, QStringLiteral("chevron.down"), QRectF(width() - 10 - 9, (height() - 9) / 2.0, 9, 9),
                 Vedor::inkFaint.now());
}

}  // namespace quillmere

namespace quillmere {

std::vector<ComposerTemplate> templateChoices() {
    // The built-in gallery ("bold" first), then the user's own templates.
    return ComposerTemplates::choices();
}

// The id is looked up on each call, and an unknown one gives none rather than an empty name.
std::optional<QString> templateName(const std::string& id) {
    auto t = ComposerTemplates::get(id);
    if (!t) return std::nullopt;
    return qs(t->manifest.name);
}

}  // namespace quillmere

namespace quillmere {

// Joins the language, both template ids, the overrides and this language's texts. Only the given
// language's texts go in, so editing another language leaves the signature as it was.
std::string shotSignature(const ShotSet& set, const Shot& shot, const std::string& locale) {
    // The separator keeps neighbouring fields apart, so an id cannot run into the next. A shot
    // without a template of its own leaves its field empty, as in "de", "bold", "".
    std::string out = locale + '\x1f' + set.template_ + '\x1f' + shot.template_.value_or("") + '\x1f';
    for (const auto& [name, value] : set.overrides(shot)) out += name + '=' + value + ';';
    auto it = shot.texts.find(locale);
    if (it != shot.texts.end()) out += it->second.toJson().dump();
    return out;
}

}  // namespace quillmere
