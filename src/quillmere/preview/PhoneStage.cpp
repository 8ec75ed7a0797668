#include "quillmere/preview/PhoneStage.h"

#include <QFontMetricsF>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "quillmere/model/IconStore.h"
#include "quillmere/preview/PreviewPaint.h"
#include "quillmere/preview/SearchPreviewModel.h"
#include "quillmere/theme/Icons.h"
#include "quillmere/theme/Text.h"
#include "quillmere/theme/Vedor.h"
#include "stillbrook/preview/PreviewText.h"
#include "stillbrook/preview/StoreWords.h"

// Read the core result's "slots" member (no Qt slots are declared here).
#undef slots

namespace quillmere {

using stillbrook::PreviewSlot;
using namespace StoreMetrics;

namespace {

constexpr double bezel = 10;
constexpr double ladderWidth = 88;
constexpr double scrollShare = 0.42;
constexpr double rowYShare = 0.24;
constexpr double rungStep = 58;
constexpr double shotWidth = 115;

bool isGap(const std::optional<PreviewSlot>& row) {
    return row && row->kind == PreviewSlot::Kind::gap;
}
bool isMe(const std::optional<PreviewSlot>& row) {
    return row && row->kind == PreviewSlot::Kind::me;
}
double heightOf(const std::optional<PreviewSlot>& row) {
    return isGap(row) ? gapHeight : rowHeight;
}

QColor grey(double white) {
    return QColor::fromRgbF(static_cast<float>(white), static_cast<float>(white), static_cast<float>(white));
}
QColor rgb(double r, double g, double b) {
    return QColor::fromRgbF(static_cast<float>(r), static_cast<float>(g), static_cast<float>(b));
}
QColor faded(QColor c, double alpha) {
    c.setAlphaF(static_cast<float>(c.alphaF() * alpha));
    return c;
}

// The store screen's own colours: fixed, never the app palette.
struct StoreColours {
    QColor page, ink, fill, tabBar, tabHairline, separator, tabOff;
    explicit StoreColours(bool dark)
        : page(dark ? Qt::black : Qt::white),
          ink(dark ? rgb(0.95, 0.95, 0.97) : rgb(0.07, 0.07, 0.07)),
          fill(dark ? grey(0.11) : rgb(0.93, 0.93, 0.94)),
          tabBar(dark ? grey(0.07) : grey(0.97)),
          tabHairline(dark ? grey(0.17) : grey(0.86)),
          separator(dark ? grey(0.17) : grey(0.89)),
          tabOff(dark ? grey(0.47) : grey(0.6)) {}
};
const QColor storeBlue = QColor::fromRgbF(0.04f, 0.52f, 1.0f);
const QColor markerOrange = QColor::fromRgbF(1.0f, 0.48f, 0.1f);

// The user's own icon as the shared icon store has it now: its address, the
// name its monogram is made from, and which picture (none until it arrives).
struct OwnIcon {
    std::optional<std::string> url;
    QString name;
    qint64 picture = 0;

    bool operator==(const OwnIcon&) const = default;

    static OwnIcon of(const SearchPreviewModel& model) {
        const auto& own = model.state().app();
        const IconBox* box = IconStore::shared().box(own.iconURL);
        return {own.iconURL, qs(own.name), box ? box->image().cacheKey() : 0};
    }
    void paint(QPainter& p, const QRectF& square) const { paintOwnIcon(p, square, url, name); }
};

const stillbrook::PreviewApp* appOf(const SearchPreviewModel& model, const PreviewSlot& slot) {
    const auto& result = model.result();
    return result ? result->app(slot) : nullptr;
}

// Everything one row of the store screen is painted from, read from the model
// once per frame: a row's kept picture is reused exactly while its look stays
// equal. Pictures are held, not just named, so a picture that arrives later or
// replaces another is a different look.
struct RowLook {
    enum class Kind { gap, ad, mine, app };
    Kind kind = Kind::app;
    bool separator = false;
    std::optional<std::pair<int, int>> skipped;
    QString name, sub, count;
    std::optional<double> rating;
    PreviewImage icon;
    OwnIcon own;
    std::array<PreviewImage, 3> shots;

    bool operator==(const RowLook&) const = default;
};

// What every row of a frame shares.
struct ScreenLook {
    bool dark = false;
    bool squint = false;
    stillbrook::StoreWords words;
    QString font;
    QSizeF pixelScale;

    bool operator==(const ScreenLook&) const = default;
};

RowLook rowLook(const SearchPreviewModel& model, const std::optional<PreviewSlot>& slot, bool separator) {
    RowLook look;
    look.separator = separator;
    if (isGap(slot)) {
        look.kind = RowLook::Kind::gap;
        look.skipped = slot->skipped;
        return look;
    }
    if (!slot) {
        look.kind = RowLook::Kind::ad;
        look.name = QStringLiteral("Ad slot");
        look.sub = QStringLiteral("Who bids on this phrase is not known");
        return look;
    }
    const bool mine = isMe(slot);
    look.kind = mine ? RowLook::Kind::mine : RowLook::Kind::app;
    const stillbrook::PreviewApp* app = appOf(model, *slot);
    if (app) {
        look.name = qs(app->name);
        if (app->subtitle)
            look.sub = qs(*app->subtitle);
        else if (app->developer)
            look.sub = qs(*app->developer);
        look.rating = app->rating;
    }
    look.count = qs(stillbrook::PreviewText::compactCount(app ? app->ratingCount : 0));
    if (mine)
        look.own = OwnIcon::of(model);
    else
        look.icon = app ? model.image(app->iconURL) : nullptr;
    const auto sources = mine ? model.myShots(app) : model.shots(app);
    for (std::size_t i = 0; i < look.shots.size() && i < sources.size(); ++i)
        look.shots[i] = sources[i].kind == ShotPictureSource::Kind::image
                            ? sources[i].image
                            : (sources[i].box ? sources[i].box->image() : nullptr);
    return look;
}

void paintGapRow(QPainter& p, double y, const RowLook& row, const StoreColours& c) {
    const QString text =
        row.skipped ? QStringLiteral("Ranks %1–%2 not shown").arg(row.skipped->first).arg(row.skipped->second)
                    : QString();
    const QFont font = Fonts::system(13, QFont::Medium);
    const double textWidth = QFontMetricsF(font).horizontalAdvance(text);
    const double mid = y + gapHeight / 2;
    const double lineWidth = std::max(0.0, (screenWidth - 40 - textWidth - 16) / 2);
    p.fillRect(QRectF(20, mid - 0.25, lineWidth, 0.5), faded(c.ink, 0.3));
    p.fillRect(QRectF(screenWidth - 20 - lineWidth, mid - 0.25, lineWidth, 0.5), faded(c.ink, 0.3));
    p.setFont(font);
    p.setPen(faded(c.ink, 0.5));
    p.drawText(QRectF(20 + lineWidth + 8, y, textWidth + 1, gapHeight), Qt::AlignCenter, text);
}

void paintResultRow(QPainter& p, double y, const RowLook& row, const ScreenLook& screen,
                    const StoreColours& c) {
    const bool ad = row.kind == RowLook::Kind::ad;
    const bool mine = row.kind == RowLook::Kind::mine;
    const auto& words = screen.words;
    p.save();
    if (ad) p.setOpacity(0.75);
    const double left = 16, top = y + 12;
    const QRectF icon(left, top, 62, 62);
    if (ad) {
        QPen dash(faded(c.ink, 0.5), 1.2);
        dash.setDashPattern({5 / 1.2, 4 / 1.2});
        p.setPen(dash);
        p.setBrush(Qt::NoBrush);
        p.setRenderHint(QPainter::Antialiasing);
        p.drawRoundedRect(icon.adjusted(0.6, 0.6, -0.6, -0.6), 14, 14);
    } else if (mine) {
        row.own.paint(p, icon);
    } else {
        paintRivalIcon(p, icon, row.icon, row.name, 14);
    }

    // The Get button, then the text column in the space left of it.
    const QFont getFont = Fonts::system(15, QFont::Bold);
    const QString get = qs(words.get);
    const double getWidth = QFontMetricsF(getFont).horizontalAdvance(get) + 32;
    const QRectF button(screenWidth - 16 - getWidth, top + 31 - 15, getWidth, 30);
    p.save();
    if (ad) p.setOpacity(p.opacity() * 0.35);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(c.fill);
    p.drawRoundedRect(button, 15, 15);
    p.setFont(getFont);
    p.setPen(storeBlue);
    p.drawText(button, Qt::AlignCenter, get);
    p.restore();

    const double textLeft = left + 62 + 11;
    const double textWidth = std::max(0.0, button.left() - 4 - textLeft);
    const QFont nameFont = Fonts::system(15.5, QFont::DemiBold);
    const QFont subFont = Fonts::system(13);
    const QFontMetricsF nameMetrics(nameFont), subMetrics(subFont);
    const double lines = nameMetrics.height() + 2 + subMetrics.height() + (ad ? 0 : 2 + 2 + 14);
    double line = top + 31 - lines / 2;
    double nameLeft = textLeft;
    if (ad) {
        const QFont badgeFont = Fonts::system(11, QFont::DemiBold);
        const QString badge = qs(words.ad);
        const QSizeF size(QFontMetricsF(badgeFont).horizontalAdvance(badge) + 10,
                          QFontMetricsF(badgeFont).height() + 2);
        const QRectF box(textLeft, line + (nameMetrics.height() - size.height()) / 2, size.width(),
                         size.height());
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(storeBlue);
        p.drawRoundedRect(box, 4, 4);
        p.setFont(badgeFont);
        p.setPen(Qt::white);
        p.drawText(box, Qt::AlignCenter, badge);
        nameLeft += size.width() + 6;
    }
    p.setFont(nameFont);
    p.setPen(c.ink);
    p.drawText(QRectF(nameLeft, line, std::max(0.0, textLeft + textWidth - nameLeft), nameMetrics.height()),
               Qt::AlignLeft | Qt::AlignVCenter, elided(row.name, nameFont, textLeft + textWidth - nameLeft));
    line += nameMetrics.height() + 2;
    p.setFont(subFont);
    p.setPen(faded(c.ink, 0.55));
    p.drawText(QRectF(textLeft, line, textWidth, subMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
               elided(row.sub, subFont, textWidth));
    line += subMetrics.height() + 2;
    if (!ad) {
        const double mid = line + 2 + 7;
        double x = textLeft;
        if (row.rating) x += paintStars(p, QPointF(x, mid), *row.rating, 9.5, faded(c.ink, 0.55)) + 3;
        const QFont countFont = Fonts::system(12);
        p.setFont(countFont);
        p.setPen(faded(c.ink, 0.5));
        p.drawText(QRectF(x, mid - 8, 80, 16), Qt::AlignLeft | Qt::AlignVCenter, row.count);
    }

    // The three screenshots.
    const double shotsTop = top + 62 + 12;
    if (ad) {
        const QFont adFont = Fonts::system(13, QFont::DemiBold);
        for (int i = 0; i < 3; ++i) {
            const QRectF tile(left + i * (shotWidth + 8), shotsTop, shotWidth, shotWidth * shotHeightRatio);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(c.fill);
            p.drawRoundedRect(tile, 10, 10);
            p.setFont(adFont);
            p.setPen(faded(c.ink, 0.35));
            p.drawText(tile, Qt::AlignCenter, qs(words.ad));
        }
    } else {
        for (std::size_t i = 0; i < row.shots.size(); ++i)
            paintShotPicture(p, QPointF(left + static_cast<double>(i) * (shotWidth + 8), shotsTop),
                             ShotPictureSource::ofImage(row.shots[i]), shotWidth, 10, screen.dark,
                             screen.squint);
    }
    if (mine) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(markerOrange);
        p.drawRoundedRect(QRectF(5, top + 12, 4, 12 + 62 + 12 + shotWidth * shotHeightRatio - 24 - 12), 2, 2);
    }
    p.restore();
}

// One row with its separator, `y` points from the top of the list.
void paintRow(QPainter& p, double y, const RowLook& row, const ScreenLook& screen, const StoreColours& c) {
    if (row.separator) p.fillRect(QRectF(16, y, screenWidth - 16, 0.5), c.separator);
    if (row.kind == RowLook::Kind::gap)
        paintGapRow(p, y, row, c);
    else
        paintResultRow(p, y, row, screen, c);
}

// The painter's device pixels per point when kept pictures can stand in for
// painting: a raster device under a plain scale and move. Anything else (a
// printer, a turned painter) is painted directly.
std::optional<QSizeF> pixelScale(const QPainter& p) {
    if (!p.paintEngine() || p.paintEngine()->type() != QPaintEngine::Raster) return std::nullopt;
    const QTransform& t = p.deviceTransform();
    if (t.type() > QTransform::TxScale || t.m11() <= 0 || t.m22() <= 0) return std::nullopt;
    return QSizeF(t.m11(), t.m22());
}

// A blank picture of `size` points at `scale` device pixels per point, with a
// painter that draws into it in points.
struct PartPicture {
    QImage image;
    QPainter painter;
    PartPicture(QSizeF size, QSizeF scale, QImage::Format format, QColor fill)
        : image(std::max(1, static_cast<int>(std::ceil(size.width() * scale.width()))),
                std::max(1, static_cast<int>(std::ceil(size.height() * scale.height()))), format) {
        image.fill(fill);
        painter.begin(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(scale.width(), scale.height());
    }
    QImage done() {
        painter.end();
        return std::move(image);
    }
};

// Copies a kept picture with its top-left pixel on the device pixel nearest to
// `at`: a straight copy, never resampled. Only the device rows between the
// points `top` and `bottom` are copied.
void copyPicture(QPainter& p, QPointF at, const QImage& picture, double top, double bottom) {
    const QTransform device = p.deviceTransform();
    const QPointF corner = device.map(at);
    const QPoint origin(static_cast<int>(std::lround(corner.x())), static_cast<int>(std::lround(corner.y())));
    const int first = std::max(0, static_cast<int>(std::floor(device.map(QPointF(0, top)).y())) - origin.y());
    const int last = std::min(picture.height(),
                              static_cast<int>(std::ceil(device.map(QPointF(0, bottom)).y())) - origin.y());
    if (first >= last) return;
    p.save();
    // Device pixels as the painter's units, whatever scale and move it had.
    p.setWorldTransform(QTransform::fromTranslate(origin.x(), origin.y()) * device.inverted() *
                        p.worldTransform());
    p.drawImage(QPoint(0, first), picture, QRect(0, first, picture.width(), last - first));
    p.restore();
}

void paintHeader(QPainter& p, SearchPreviewModel& model, const StoreColours& c) {
    p.fillRect(QRectF(0, 0, screenWidth, headerHeight), c.page);
    p.setPen(c.ink);
    p.setFont(Fonts::system(16, QFont::DemiBold));
    p.drawText(QRectF(34, 0, 100, 50), Qt::AlignLeft | Qt::AlignBottom, QStringLiteral("9:41"));
    p.setRenderHint(QPainter::Antialiasing);
    const double right = screenWidth - 34;
    p.setPen(QPen(c.ink, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(right - 25 + 0.75, 54 - 16 + 0.75, 25 - 1.5, 12 - 1.5), 3.5, 3.5);
    p.setPen(Qt::NoPen);
    p.setBrush(c.ink);
    p.drawRoundedRect(QRectF(right - 25 - 5 - 17, 54 - 15.5, 17, 11), 2, 2);

    const QRectF field(16, 54 + 8, screenWidth - 32, 38);
    p.setBrush(c.fill);
    p.drawRoundedRect(field, 11, 11);
    Icons::paint(p, QStringLiteral("magnifyingglass"),
                 QRectF(field.left() + 10, field.center().y() - 8, 16, 16), faded(c.ink, 0.5));
    Icons::paint(p, QStringLiteral("xmark.circle.fill"),
                 QRectF(field.right() - 26, field.center().y() - 8, 16, 16), faded(c.ink, 0.35));
    QString phrase;
    if (model.result())
        phrase = qs(model.result()->phrase);
    else if (auto row = model.current())
        phrase = qs(row->phrase);
    const QFont font = Fonts::system(17);
    const double textLeft = field.left() + 10 + 16 + 8;
    const double width = field.right() - 26 - 8 - textLeft;
    p.setFont(font);
    p.setPen(c.ink);
    p.drawText(QRectF(textLeft, field.top(), width, field.height()), Qt::AlignLeft | Qt::AlignVCenter,
               elided(phrase, font, width));
}

void paintTabBar(QPainter& p, const stillbrook::StoreWords& words, const StoreColours& c) {
    const double top = screenHeight - tabBarHeight;
    p.fillRect(QRectF(0, top, screenWidth, tabBarHeight), c.tabBar);
    p.fillRect(QRectF(0, top, screenWidth, 0.5), c.tabHairline);
    const double share = screenWidth / 5;
    const QFont font = Fonts::system(10, QFont::DemiBold);
    p.setFont(font);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 5; ++i) {
        const bool lit = i == 4;
        const QColor colour = lit ? storeBlue : c.tabOff;
        const double mid = share * i + share / 2;
        p.setPen(Qt::NoPen);
        p.setBrush(lit ? colour : faded(colour, 0.6));
        p.drawRoundedRect(QRectF(mid - 12, top + 9, 24, 22), 6, 6);
        p.setPen(colour);
        p.drawText(QRectF(share * i, top + 9 + 22 + 4, share, 14), Qt::AlignHCenter | Qt::AlignTop,
                   elided(qs(words.tabs[static_cast<std::size_t>(i)]), font, share - 4));
    }
}

// Everything one rung of the ladder is painted from.
struct RungLook {
    enum class Kind { ad, gap, mine, app };
    Kind kind = Kind::app;
    QString text;
    QString name;
    PreviewImage icon;
    OwnIcon own;

    bool operator==(const RungLook&) const = default;
};

// The ladder's line and rungs, and the theme colours they are painted in.
struct LadderLook {
    std::vector<RungLook> rungs;
    double top = 0;
    double step = 0;
    double height = 0;
    QColor line, ping, faint, box;
    QString font;
    QSizeF pixelScale;

    bool operator==(const LadderLook&) const = default;
};

RungLook rungLook(const SearchPreviewModel& model, const std::optional<PreviewSlot>& slot) {
    RungLook look;
    if (!slot) {
        look.kind = RungLook::Kind::ad;
        look.text = QStringLiteral("Ad");
    } else if (slot->kind == PreviewSlot::Kind::gap) {
        look.kind = RungLook::Kind::gap;
        if (slot->skipped)
            look.text = QStringLiteral("%1–%2").arg(slot->skipped->first).arg(slot->skipped->second);
    } else if (isMe(slot)) {
        look.kind = RungLook::Kind::mine;
        look.text = slot->rank ? QString::number(*slot->rank) : QStringLiteral("—");
        look.own = OwnIcon::of(model);
    } else {
        look.text = QString::number(slot->rank.value_or(0));
        if (const stillbrook::PreviewApp* app = appOf(model, *slot)) {
            look.name = qs(app->name);
            look.icon = model.image(app->iconURL);
        }
    }
    return look;
}

LadderLook ladderLook(const SearchPreviewModel& model, const PhoneRowList& rows, const StageGeometry& g) {
    LadderLook look;
    look.rungs.reserve(rows.size());
    for (const auto& row : rows) look.rungs.push_back(rungLook(model, row));
    look.top = g.top;
    look.step = g.step;
    look.height = g.phoneHeight;
    look.line = Vedor::hairlineStrong.now();
    look.ping = Vedor::ping.now();
    look.faint = Vedor::inkFaint.now();
    look.box = Vedor::abyss.now();
    look.font = QFont().key();
    return look;
}

void paintRung(QPainter& p, QPointF centre, const RungLook& rung, const LadderLook& look) {
    const bool mine = rung.kind == RungLook::Kind::mine;
    const double left = centre.x() - 40 + 6;
    const QRectF label(left, centre.y() - 10, 30, 20);
    const QFont font = rung.kind == RungLook::Kind::gap && !rung.text.isEmpty()
                           ? Fonts::system(9.5, QFont::DemiBold, Fonts::Design::rounded)
                           : Fonts::system(mine ? 13 : 10.5, QFont::Bold, Fonts::Design::rounded);
    p.setFont(font);
    p.setPen(mine ? look.ping : look.faint);
    p.drawText(label, Qt::AlignRight | Qt::AlignVCenter, rung.text);

    const double markLeft = label.right() + 8;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (rung.kind == RungLook::Kind::ad || rung.kind == RungLook::Kind::gap) {
        const QRectF box(markLeft, centre.y() - 10, 20, 20);
        p.setPen(Qt::NoPen);
        p.setBrush(look.box);
        p.drawRoundedRect(box, 5, 5);
        if (rung.kind == RungLook::Kind::ad) {
            QPen dash(look.faint, 1);
            dash.setDashPattern({3, 2});
            p.setPen(dash);
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
        } else {
            p.setBrush(look.faint);
            for (int i = -1; i <= 1; ++i)
                p.drawEllipse(QPointF(box.center().x(), box.center().y() + i * 5), 1.5, 1.5);
        }
    } else if (mine) {
        const QRectF icon(markLeft + 4, centre.y() - 14, 28, 28);
        rung.own.paint(p, icon);
        p.setPen(QPen(look.ping, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(icon.adjusted(-3, -3, 3, 3), 9, 9);
    } else {
        p.setOpacity(0.85);
        paintRivalIcon(p, QRectF(markLeft, centre.y() - 10, 20, 20), rung.icon, rung.name, 5);
    }
    p.restore();
}

// The ladder's line and one rung per row.
void paintLadder(QPainter& p, const LadderLook& look) {
    const auto count = static_cast<double>(look.rungs.size());
    p.fillRect(QRectF(46, look.top, 1, look.rungs.empty() ? 0 : look.step * (count - 1)), look.line);
    for (std::size_t i = 0; i < look.rungs.size(); ++i)
        paintRung(p, QPointF(30, look.top + look.step * static_cast<double>(i)), look.rungs[i], look);
}

// The phone's body: its fill and its edge in the window's hairline colour.
struct BodyLook {
    QSizeF size;
    double radius = 0;
    QColor edge;
    QSizeF pixelScale;

    bool operator==(const BodyLook&) const = default;
};

void paintBody(QPainter& p, const BodyLook& look) {
    const QRectF body(QPointF(0, 0), look.size);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgbF(0.118f, 0.149f, 0.22f));
    p.drawRoundedRect(body, look.radius, look.radius);
    p.setPen(QPen(look.edge, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(body.adjusted(0.5, 0.5, -0.5, -0.5), look.radius, look.radius);
}

// A part of the stage painted once into a picture and copied while its look
// stays equal.
template <typename Look>
class KeptPart {
public:
    // Paints the part, `size` points from the painter's origin, by `draw`:
    // copied where the painter allows, else painted directly.
    template <typename Draw>
    void paint(QPainter& p, Look now, QSizeF size, Draw draw) {
        const auto scale = pixelScale(p);
        if (!scale) {
            draw(p, now);
            return;
        }
        now.pixelScale = *scale;
        if (image_.isNull() || !(now == look_)) {
            PartPicture made(size, *scale, QImage::Format_ARGB32_Premultiplied, Qt::transparent);
            draw(made.painter, now);
            image_ = made.done();
            look_ = std::move(now);
        }
        copyPicture(p, QPointF(0, 0), image_, 0, size.height());
    }

private:
    Look look_;
    QImage image_;
};

}  // namespace

// The stage's pictures kept between frames at the device pixels they are shown
// at: the rows of the store screen in view, the ladder and the phone's body. A
// frame copies them instead of painting every row's pictures, texts and stars
// and every rung again, so its cost hardly grows with the rows. Each picture is found by
// everything it is painted from (its look); any change paints it afresh.
class StagePictures {
public:
    // A row's picture; `make` paints it when none is kept for the look.
    template <typename Make>
    QImage row(const ScreenLook& screen, const RowLook& look, Make make) {
        if (!(screen == screen_)) {
            rows_.clear();
            screen_ = screen;
        }
        for (auto& kept : rows_)
            if (kept.look == look) {
                kept.frame = frame_;
                return kept.image;
            }
        rows_.push_back({look, make(), frame_});
        return rows_.back().image;
    }

    // Ends a frame of the store screen: keeps what it showed and a few rows
    // it showed last (the ones a switch back or a short scroll shows again).
    void endFrame() {
        std::size_t extra = 0;
        for (const auto& kept : rows_) extra += kept.frame != frame_;
        for (auto it = rows_.begin(); it != rows_.end() && extra > spareRows;)
            if (it->frame != frame_) {
                it = rows_.erase(it);
                --extra;
            } else {
                ++it;
            }
        ++frame_;
    }

    // The ladder's line and rungs, and the phone's body.
    KeptPart<LadderLook> ladder;
    KeptPart<BodyLook> body;

private:
    static constexpr std::size_t spareRows = 2;
    struct Kept {
        RowLook look;
        QImage image;
        std::uint64_t frame;
    };
    ScreenLook screen_;
    std::vector<Kept> rows_;
    std::uint64_t frame_ = 0;
};

StageGeometry StageGeometry::of(const PhoneRowList& rows, double s) {
    StageGeometry g;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (isMe(rows[i])) {
            g.meIndex = i;
            break;
        }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const double h = heightOf(rows[i]);
        if (i < g.meIndex) g.above += h;
        g.total += h;
    }
    g.scroll = std::max(0.0, std::min(g.total - listHeight, g.above - scrollShare * rowHeight));
    g.phoneHeight = screenHeight * s + 2 * bezel;
    g.phoneWidth = screenWidth * s + 2 * bezel;
    g.rowY = g.rowYAt(g.scroll, s);
    g.gaps = std::max(static_cast<int>(rows.size()), 2) - 1;
    g.step = std::min((g.phoneHeight - 80) / g.gaps, rungStep);
    g.top = 40 + ((g.phoneHeight - 80) - g.step * g.gaps) / 2;
    g.meY = g.top + g.step * static_cast<double>(g.meIndex);
    return g;
}

double StageGeometry::rowYAt(double scroll, double s) const {
    return s * (above + headerHeight - scroll + rowYShare * rowHeight) + bezel;
}

PhoneRowList phoneRows(const SearchPreviewModel& model) {
    return stillbrook::PhoneStage::rows(model.switches().adSlot,
                                        model.result() ? &model.result()->slots : nullptr);
}

std::string phoneSummary(const SearchPreviewModel& model) {
    std::optional<stillbrook::PhoneStage::Shown> shown;
    if (const auto& r = model.result())
        shown = stillbrook::PhoneStage::Shown{r->phrase, r->country, r->myRank};
    return stillbrook::PhoneStage::accessibility(shown);
}

void paintStoreScreen(QPainter& p, SearchPreviewModel& model, const PhoneRowList& rows, double offset,
                      StagePictures* kept) {
    ScreenLook screen{model.switches().dark,
                      model.switches().squint,
                      stillbrook::StoreWords::of(model.country()),
                      QFont().key(),
                      {}};
    const auto scale = kept ? pixelScale(p) : std::nullopt;
    if (scale) screen.pixelScale = *scale;
    const StoreColours c(screen.dark);
    p.save();
    p.setClipRect(QRectF(0, 0, screenWidth, screenHeight), Qt::IntersectClip);
    p.fillRect(QRectF(0, 0, screenWidth, screenHeight), c.page);
    double y = headerHeight - offset;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const double h = heightOf(rows[i]);
        if (y + h >= headerHeight && y <= screenHeight - tabBarHeight) {
            const RowLook look = rowLook(model, rows[i], i > 0);
            if (scale) {
                const QImage picture = kept->row(screen, look, [&] {
                    PartPicture made(QSizeF(screenWidth, h), *scale, QImage::Format_RGB32, c.page);
                    paintRow(made.painter, 0, look, screen, c);
                    return made.done();
                });
                // The header and the tab bar cover the rest.
                copyPicture(p, QPointF(0, y), picture, headerHeight, screenHeight - tabBarHeight);
            } else {
                paintRow(p, y, look, screen, c);
            }
        }
        y += h;
    }
    if (kept) kept->endFrame();
    paintHeader(p, model, c);
    paintTabBar(p, screen.words, c);
    p.restore();
}

PhoneStage::PhoneStage(SearchPreviewModel& model, QWidget* parent)
    : QWidget(parent),
      model_(model),
      scroll_(0, Vedor::springPanel),
      pictures_(std::make_unique<StagePictures>()) {
    setAccessibleName(qs(phoneSummary(model_)));
    connect(&model_, &SearchPreviewModel::changed, this, &PhoneStage::refresh);
    connect(&scroll_, &SpringValue::changed, this, qOverload<>(&QWidget::update));
    scroll_.setTarget(StageGeometry::of(phoneRows(model_), scale_).scroll, false);
}

PhoneStage::~PhoneStage() = default;

void PhoneStage::setScale(double scale, double height) {
    scale_ = scale;
    height_ = height;
    updateGeometry();
    update();
}

QSize PhoneStage::sizeHint() const {
    const auto g = StageGeometry::of(phoneRows(model_), scale_);
    return QSize(static_cast<int>(std::ceil(g.phoneWidth + ladderWidth)),
                 static_cast<int>(std::ceil(std::max(g.phoneHeight, height_))));
}

void PhoneStage::refresh() {
    setAccessibleName(qs(phoneSummary(model_)));
    // The list slides between results; the first result is shown in place.
    const bool hadResult = shownResult_;
    shownResult_ = model_.result().has_value();
    scroll_.setTarget(StageGeometry::of(phoneRows(model_), scale_).scroll,
                      hadResult && shownResult_ && isVisible() && !Motion::reduced());
    update();
}

void PhoneStage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintFrame(p);
}

void PhoneStage::paintFrame(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    const PhoneRowList rows = phoneRows(model_);
    const auto g = StageGeometry::of(rows, scale_);
    const double scroll = scroll_.value();
    const double rowY = g.rowYAt(scroll, scale_);

    // The ladder: its line, one rung per row and the curve to the user's row.
    pictures_->ladder.paint(p, ladderLook(model_, rows, g), QSizeF(ladderWidth, g.phoneHeight), paintLadder);
    QPainterPath curve(QPointF(64, g.meY));
    curve.cubicTo(QPointF(80, g.meY), QPointF(70, rowY), QPointF(90, rowY));
    QPen pen(Vedor::ping.now(), 1.5);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPath(curve);

    // The phone: body, screen and island.
    p.save();
    p.translate(ladderWidth, 0);
    const BodyLook body{
        QSizeF(g.phoneWidth, g.phoneHeight), 50 * scale_ + 10, Vedor::hairlineStrong.now(), {}};
    pictures_->body.paint(p, body, body.size, paintBody);
    p.save();
    QPainterPath screen;
    screen.addRoundedRect(QRectF(bezel, bezel, screenWidth * scale_, screenHeight * scale_), 50 * scale_,
                          50 * scale_);
    p.setClipPath(screen, Qt::IntersectClip);
    p.translate(bezel, bezel);
    p.scale(scale_, scale_);
    paintStoreScreen(p, model_, rows, scroll, pictures_.get());
    p.restore();
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    const QRectF island(g.phoneWidth / 2 - 59 * scale_, 11 * scale_ + bezel, 118 * scale_, 34 * scale_);
    p.drawRoundedRect(island, island.height() / 2, island.height() / 2);
    p.restore();
}

}  // namespace quillmere
