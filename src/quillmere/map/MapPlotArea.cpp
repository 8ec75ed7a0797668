#include "quillmere/map/MapPlotArea.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

#include "quillmere/map/MapAccessible.h"
#include "quillmere/map/MapAmbient.h"
#include "quillmere/model/MapModel.h"
#include "quillmere/model/ShownAppModel.h"
#include "quillmere/parts/BestOpeningCard.h"
#include "quillmere/theme/ControlsAccessible.h"
#include "quillmere/theme/KeyFocus.h"
#include "quillmere/theme/Labels.h"
#include "quillmere/theme/Motion.h"
#include "quillmere/theme/Panels.h"
#include "quillmere/theme/Text.h"
#include "quillmere/theme/Vedor.h"
#include "stillbrook/map/LabelLayout.h"
#include "stillbrook/map/MapTexts.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/starter/BestOpening.h"

namespace quillmere {

using stillbrook::MapNode;
using stillbrook::MapPoint;
namespace MT = stillbrook::MapTexts;

namespace {

constexpr double hoverReach = 26;
constexpr double pulseSeconds = 1.6;
constexpr double labelDelay = 0.42;
constexpr double labelFade = 0.28;
// Labels leave and hover changes settle in 0.12 s; trails come and go in 0.35 s.
constexpr double quickFade = 0.12;
constexpr double trailFade = 0.35;
// A rising node starts at this scale.
constexpr double riseScale = 0.55;
constexpr int frameMs = 33;

QPointF qp(MapPoint p) {
    return {p.x, p.y};
}
QRectF qr(const stillbrook::MapRect& r) {
    return {r.x, r.y, r.width, r.height};
}

QColor verdictColour(const MapNode& node) {
    return Vedor::verdict(node.verdict).now();
}

QColor faded(QColor c, double alpha) {
    c.setAlphaF(std::clamp(c.alphaF() * alpha, 0.0, 1.0));
    return c;
}

// Ease-out over `seconds`: 0 at the start, 1 from the end on.
double easedOut(double since, double seconds) {
    const double x = std::clamp(since / seconds, 0.0, 1.0);
    return 1 - (1 - x) * (1 - x) * (1 - x);
}

void centredText(QPainter& p, QPointF at, const QString& text) {
    QRectF box(at.x() - 200, at.y() - 20, 400, 40);
    p.drawText(box, Qt::AlignCenter, text);
}

}  // namespace

MapPlotArea::MapPlotArea(ShownAppModel& shown, MapModel& map, std::set<std::int64_t>& bestCardClosed,
                         QWidget* parent)
    : QWidget(parent), shown_(shown), map_(map), bestCardClosed_(bestCardClosed) {
    installMapAccessibility();
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    FocusRing::attach(this);
    setAccessibleName(QStringLiteral("Opportunity map"));
    setAccessibleDescription(
        QStringLiteral("Keywords placed by difficulty, left to right, and demand, bottom to top. "
                       "Arrow keys move between them; Return opens details."));
    elapsed_.start();
    clock_.setInterval(frameMs);
    connect(&clock_, &QTimer::timeout, this, &MapPlotArea::tick);
    auto refresh = [this] {
        stillValid_ = false;
        placeCard();
        update();
    };
    connect(&map_.hoverState(), &HoverState::idChanged, this, [this] {
        hoverBefore_ = hoverNow_;
        hoverNow_ = map_.mapHover();
        hoverAt_ = now();
        wake();
        // A screen reader hears each node as the arrows reach it: its
        // phrase, and its spoken summary as its description.
        if (keyboardNode()) announceFocusedPart(this);
    });
    connect(&map_.hoverState(), &HoverState::idChanged, this, refresh);
    connect(&shown_, &ShownAppModel::selectedCellChanged, this, refresh);
    connect(&shown_, &ShownAppModel::selectedCellChanged, this, [this] {
        // When the details close, the hover goes with them: the card of the
        // node that was opened, and the other labels dimmed for it, stayed up
        // for a node the pointer had left; the pointer's next move over the
        // map brings it back. Escape on the map keeps the hover there, as the
        // keys' cursor.
        if (shown_.selectedCell() || keepHover_) return;
        setHover(std::nullopt);
    });
}

double MapPlotArea::now() const {
    return double(elapsed_.nsecsElapsed()) / 1e9;
}

stillbrook::MapPlot MapPlotArea::plot() const {
    return {stillbrook::MapPlot::plotIn(width(), height()), inputs_.domain};
}

std::vector<std::pair<std::int64_t, MapPoint>> MapPlotArea::positions() const {
    auto geometry = plot();
    std::vector<std::pair<std::int64_t, MapPoint>> out;
    out.reserve(inputs_.nodes.size());
    for (const auto& n : inputs_.nodes) out.emplace_back(n.id, geometry.point(n));
    return out;
}

const MapNode* MapPlotArea::node(std::int64_t id) const {
    for (const auto& n : inputs_.nodes)
        if (n.id == id) return &n;
    return nullptr;
}

QPointF MapPlotArea::shownPoint(std::int64_t id) const {
    const MapNode* n = node(id);
    if (!n) return {};
    QPointF rest = qp(plot().point(*n));
    auto glide = glides_.find(id);
    if (glide == glides_.end() || inputs_.reducedMotion) return rest;
    double f = Vedor::springMorph.value(now() - glide->second.start);
    return glide->second.from + (rest - glide->second.from) * f;
}

double MapPlotArea::hoverProgress() const {
    if (inputs_.reducedMotion) return 1;
    return easedOut(now() - hoverAt_, quickFade);
}

void MapPlotArea::keepLeavingLayers() {
    const qreal ratio = devicePixelRatioF();
    for (QPixmap* layer : {&leavingTrails_, &leavingLabels_}) {
        *layer = QPixmap(size() * ratio);
        layer->setDevicePixelRatio(ratio);
        layer->fill(Qt::transparent);
        QPainter painter(layer);
        painter.setRenderHint(QPainter::Antialiasing);
        if (layer == &leavingTrails_)
            paintTrails(painter);
        else
            paintLabels(painter);
    }
    leavingAt_ = now();
}

void MapPlotArea::setInputs(Inputs inputs) {
    const bool marketChanged = inputs.market != inputs_.market;
    if (marketChanged && !inputs.reducedMotion && !inputs_.nodes.empty() && width() > 0 && height() > 0)
        keepLeavingLayers();
    std::map<std::int64_t, QPointF> before;
    for (const auto& n : inputs_.nodes) before[n.id] = shownPoint(n.id);
    inputs_ = std::move(inputs);
    const double t = now();
    if (inputs_.reducedMotion) {
        glides_.clear();
    } else {
        auto geometry = plot();
        for (const auto& n : inputs_.nodes) {
            QPointF rest = qp(geometry.point(n));
            auto was = before.find(n.id);
            if (was == before.end()) {
                // A keyword whose first check lands rises into place from below.
                glides_[n.id] = Glide{QPointF(rest.x(), height() + 40.0), rest, t, true};
            } else if (was->second != rest) {
                glides_[n.id] = Glide{was->second, rest, t, false};
            }
        }
        if (marketChanged) {
            labelsShownAt_ = t;
            trailsShownAt_ = t;
        }
    }
    stillValid_ = false;
    placed_.reset();
    placeCard();
    placeAmbient();
    if (auto* iface = QAccessible::queryAccessibleInterface(this)) {
        QAccessibleEvent event(iface, QAccessible::ObjectReorder);
        QAccessible::updateAccessibility(&event);
    }
    wake();
    update();
}

double MapPlotArea::landedAge(const MapNode& n) const {
    if (!n.landed) return 1e9;
    auto age = std::chrono::duration<double>(stillbrook::Clock::now() - *n.landed).count();
    return age;
}

bool MapPlotArea::moving() const {
    if (inputs_.reducedMotion) return false;
    const double t = now();
    for (const auto& [id, glide] : glides_)
        if (t - glide.start < Vedor::springMorph.settleSeconds()) return true;
    if (t - labelsShownAt_ < labelDelay + labelFade) return true;
    if (t - trailsShownAt_ < trailFade || t - leavingAt_ < trailFade || t - hoverAt_ < quickFade) return true;
    for (const auto& n : inputs_.nodes)
        if (landedAge(n) < pulseSeconds) return true;
    return false;
}

void MapPlotArea::wake() {
    // Under reduced motion nothing moves: no clock at all.
    if (inputs_.reducedMotion) {
        clock_.stop();
        return;
    }
    const bool ambientOn = ambient_ && isVisible();
    if ((moving() || ambientOn) && !clock_.isActive()) clock_.start();
    if (!moving() && !ambientOn) clock_.stop();
}

void MapPlotArea::tick() {
    const bool wasMoving = moving();
    if (ambient_) ambient_->setTime(now());
    if (wasMoving) {
        stillValid_ = false;
        update();
    } else {
        glides_.clear();
        leavingTrails_ = QPixmap();
        leavingLabels_ = QPixmap();
    }
    wake();
}

void MapPlotArea::resizeEvent(QResizeEvent*) {
    stillValid_ = false;
    placed_.reset();
    glides_.clear();
    placeCard();
    placeAmbient();
}

void MapPlotArea::placeAmbient() {
    if (inputs_.reducedMotion) {
        delete ambient_;
        ambient_ = nullptr;
        return;
    }
    if (!ambient_) {
        ambient_ = new MapAmbient(this);
        ambient_->show();
    }
    ambient_->setGeometry(rect());
    auto geometry = plot();
    ambient_->layout(qr(geometry.field()), qr(geometry.sweet(inputs_.reach, inputs_.threshold)), now());
    ambient_->lower();
    wake();
}

void MapPlotArea::placeCard() {
    const auto& board = inputs_.board;
    const bool wanted = (inputs_.running || inputs_.hasSuggested) && !bestCardClosed_.count(board.app.id);
    if (!wanted || shown_.selectedCell()) {
        if (card_) card_->hide();
        // While the details are open the card's room stays kept, so that the
        // labels do not move when it comes back.
        if (!wanted && cardSpace_) {
            cardSpace_.reset();
            placed_.reset();
            stillValid_ = false;
        }
        return;
    }
    auto cells = MT::openingCells(board, inputs_.cardMarket);
    BestOpeningCard::Fields fields;
    fields.pick = stillbrook::BestOpening::choose(cells.cells, int(inputs_.threshold), int(inputs_.reach));
    fields.market = inputs_.cardMarket;
    fields.checked = int(cells.cells.size());
    fields.total = cells.total;
    fields.running = inputs_.running;
    fields.animated = !inputs_.reducedMotion;
    fields.onShow = [this](const stillbrook::BestOpening::Cell& cell) {
        if (map_.mapHover() != cell.keywordId) map_.setMapHover(cell.keywordId);
    };
    fields.onWhy = [this](const stillbrook::BestOpening::Cell& cell) {
        shown_.setSelectedCell(CellRef{cell.keywordId, cell.storefront});
    };
    const std::int64_t appId = board.app.id;
    fields.onClose = [this, appId] {
        bestCardClosed_.insert(appId);
        placeCard();
    };
    if (!card_) {
        card_ = new BestOpeningCard(fields, this);
    } else {
        card_->setFields(fields);
    }
    card_->adjustSize();
    card_->setGeometry(cardPlace(card_->sizeHint()));
    card_->show();
    card_->raise();
    // The labels make room for the card where it now stands.
    if (cardSpace_ != card_->geometry()) {
        cardSpace_ = card_->geometry();
        placed_.reset();
        stillValid_ = false;
    }
}

QRect MapPlotArea::cardPlace(QSize size) const {
    // The bottom right corner first, then the other corners of the plot: the
    // first that covers the fewest nodes, so the card hides as little of the
    // map as it can.
    const auto geometry = plot();
    const auto& field = geometry.plot;
    const int right = width() - 34 - size.width();
    const int bottom = height() - 96 - size.height();
    const int left = static_cast<int>(std::max(field.minX() + 34, 0.0));
    const int top = static_cast<int>(std::max(field.minY() + 28, 0.0));
    const QPoint corners[] = {{right, bottom}, {right, top}, {left, bottom}, {left, top}};
    QRect best;
    int fewest = -1;
    for (const QPoint& corner : corners) {
        const QRect box(corner, size);
        int covered = 0;
        for (const auto& n : inputs_.nodes) {
            const auto at = geometry.point(n);
            const double r = stillbrook::MapMath::radius(n);
            if (QRectF(box).adjusted(-r, -r, r, r).contains(QPointF(at.x, at.y))) ++covered;
        }
        if (fewest < 0 || covered < fewest) {
            fewest = covered;
            best = box;
        }
        if (covered == 0) break;
    }
    return best;
}

std::optional<std::int64_t> MapPlotArea::nodeAt(QPointF point) const {
    std::optional<std::int64_t> best;
    double bestDistance = 0;
    for (const auto& [id, p] : positions()) {
        double d = std::hypot(p.x - point.x(), p.y - point.y());
        if (!best || d < bestDistance) {
            best = id;
            bestDistance = d;
        }
    }
    if (!best || bestDistance >= hoverReach) return std::nullopt;
    return best;
}

QPointF MapPlotArea::tooltipCentre(const MapNode& n) const {
    const double cardHeight = tooltipHeight(n);
    const auto geometry = plot();
    const QPointF at = qp(geometry.point(n));
    const double half = tooltipWidth / 2, rise = cardHeight / 2;
    const double r = stillbrook::MapMath::radius(n);
    // Inside the plot's free part, 10 points from a panel and 8 from the edges.
    const double minX = 8 + half, maxX = std::max(minX, coveredFrom() - 10 - half);
    const double minY = 8 + rise, maxY = std::max(minY, height() - 8 - rise);
    const QPointF places[] = {{at.x() + 24 + half, at.y() - 8},
                              {at.x() - 24 - half, at.y() - 8},
                              {at.x(), at.y() + r + 14 + rise},
                              {at.x(), at.y() - r - 14 - rise}};
    std::optional<QPointF> best;
    int fewest = 0;
    for (const QPointF& place : places) {
        const QPointF centre(std::clamp(place.x(), minX, maxX), std::clamp(place.y(), minY, maxY));
        const QRectF card(centre.x() - half, centre.y() - rise, tooltipWidth, cardHeight);
        // A card over the node it describes is no place for it.
        if (card.adjusted(-r, -r, r, r).contains(at)) continue;
        int covered = 0;
        for (const auto& other : inputs_.nodes) {
            if (other.id == n.id) continue;
            const auto p = geometry.point(other);
            const double o = stillbrook::MapMath::radius(other);
            if (card.adjusted(-o, -o, o, o).contains(QPointF(p.x, p.y))) ++covered;
        }
        if (!best || covered < fewest) {
            best = centre;
            fewest = covered;
        }
        if (covered == 0) break;
    }
    if (best) return *best;
    // A plot too small to hold the card beside its node: the old place.
    return {std::clamp(at.x() + 24 + half, minX, maxX), std::clamp(at.y() - 8, minY, maxY)};
}

void MapPlotArea::setCover(QWidget* host, int width) {
    width = std::max(0, width);
    if (host == coverHost_ && width == coverWidth_) return;
    coverHost_ = host;
    coverWidth_ = width;
    stillValid_ = false;
    update();
}

int MapPlotArea::coveredFrom() const {
    if (!coverHost_ || coverWidth_ == 0) return width();
    return std::min(width(), mapFrom(coverHost_, QPoint(coverHost_->width() - coverWidth_, 0)).x());
}

std::optional<std::int64_t> MapPlotArea::keyboardNode() const {
    const auto hover = map_.mapHover();
    if (!hasFocus() || !hover || !node(*hover)) return std::nullopt;
    return hover;
}

void MapPlotArea::setHover(std::optional<std::int64_t> id) {
    if (map_.mapHover() != id) map_.setMapHover(id);
}

void MapPlotArea::open(const MapNode& n) {
    shown_.setSelectedCell(CellRef{n.id, n.storefront});
}

bool MapPlotArea::travel(double dx, double dy) {
    const auto& nodes = inputs_.nodes;
    if (nodes.empty()) return false;
    auto points = positions();
    std::optional<std::int64_t> current = map_.mapHover();
    if (!current && shown_.selectedCell()) current = shown_.selectedCell()->keywordId;
    std::optional<MapPoint> from;
    if (current)
        for (const auto& [id, p] : points)
            if (id == *current) from = p;
    std::optional<std::int64_t> target;
    if (from) {
        target = stillbrook::LabelLayout::neighbour(*from, dx, dy, points, current);
        if (!target) return true;
    } else {
        const MapNode* best = &nodes.front();
        for (const auto& n : nodes)
            if (stillbrook::MapMath::score(n) > stillbrook::MapMath::score(*best)) best = &n;
        target = best->id;
    }
    setHover(target);
    if (shown_.selectedCell())
        if (const MapNode* n = node(*target)) shown_.setSelectedCell(CellRef{n->id, n->storefront});
    return true;
}

void MapPlotArea::mouseMoveEvent(QMouseEvent* event) {
    setHover(nodeAt(event->position()));
}

void MapPlotArea::mousePressEvent(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);
    if (auto id = nodeAt(event->position()))
        if (const MapNode* n = node(*id)) open(*n);
}

void MapPlotArea::leaveEvent(QEvent*) {
    if (!hasFocus() && map_.mapHover()) setHover(std::nullopt);
}

void MapPlotArea::focusInEvent(QFocusEvent*) {
    stillValid_ = false;
    update();
    announceFocusedPart(this);
}

void MapPlotArea::focusOutEvent(QFocusEvent*) {
    stillValid_ = false;
    update();
}

void MapPlotArea::keyPressEvent(QKeyEvent* event) {
    bool handled = false;
    switch (event->key()) {
        case Qt::Key_Up:
            handled = travel(0, -1);
            break;
        case Qt::Key_Down:
            handled = travel(0, 1);
            break;
        case Qt::Key_Left:
            handled = travel(-1, 0);
            break;
        case Qt::Key_Right:
            handled = travel(1, 0);
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (auto id = map_.mapHover())
                if (const MapNode* n = node(*id)) {
                    open(*n);
                    handled = true;
                }
            break;
        case Qt::Key_Escape:
            if (shown_.selectedCell()) {
                keepHover_ = true;
                shown_.setSelectedCell(std::nullopt);
                keepHover_ = false;
                handled = true;
            } else if (map_.mapHover()) {
                setHover(std::nullopt);
                handled = true;
            }
            break;
        default:
            break;
    }
    if (handled)
        event->accept();
    else
        event->ignore();
}

// ---- Painting ------------------------------------------------------------------------

void MapPlotArea::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const qreal ratio = devicePixelRatioF();
    if (moving()) {
        paintLayers(p);
        return;
    }
    if (!stillValid_ || still_.size() != size() * ratio || stillDark_ != Vedor::darkAppearance()) {
        stillDark_ = Vedor::darkAppearance();
        // The same buffer serves every repaint of one size.
        if (still_.size() != size() * ratio) {
            still_ = QPixmap(size() * ratio);
            still_.setDevicePixelRatio(ratio);
        }
        still_.fill(Qt::transparent);
        QPainter frame(&still_);
        paintLayers(frame);
        stillValid_ = true;
    }
    p.drawPixmap(0, 0, still_);
}

void MapPlotArea::paintLayers(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    // The field depends only on the size, the window, reach, threshold,
    // ratings, motion and look: drawn once for them.
    const qreal ratio = devicePixelRatioF();
    const auto& d = inputs_.domain;
    const QString key = QStringLiteral("%1x%2/%3,%4,%5,%6/%7/%8/%9/%10/%11")
                            .arg(width())
                            .arg(height())
                            .arg(d.x0)
                            .arg(d.x1)
                            .arg(d.y0)
                            .arg(d.y1)
                            .arg(inputs_.reach)
                            .arg(inputs_.threshold)
                            .arg(inputs_.ratings)
                            .arg(inputs_.reducedMotion)
                            .arg(Vedor::darkAppearance());
    if (key != fieldKey_ || field_.size() != size() * ratio) {
        field_ = QPixmap(size() * ratio);
        field_.setDevicePixelRatio(ratio);
        field_.fill(Qt::transparent);
        QPainter fp(&field_);
        fp.setRenderHint(QPainter::Antialiasing);
        paintField(fp);
        fieldKey_ = key;
    }
    p.drawPixmap(0, 0, field_);
    const double t = now();
    const bool animated = !inputs_.reducedMotion;
    const double leaving = animated ? 1 - easedOut(t - leavingAt_, trailFade) : 0;
    if (leaving > 0 && !leavingTrails_.isNull()) {
        p.save();
        p.setOpacity(leaving);
        p.drawPixmap(0, 0, leavingTrails_);
        p.restore();
    }
    {
        p.save();
        if (animated) p.setOpacity(easedOut(t - trailsShownAt_, trailFade));
        paintTrails(p);
        p.restore();
    }
    const auto hovered = map_.mapHover();
    const double settled = hoverProgress();
    for (const auto& n : inputs_.nodes) {
        double opacity = 1, scale = 1;
        auto glide = glides_.find(n.id);
        if (glide != glides_.end() && glide->second.rising && animated) {
            const double f = std::clamp(Vedor::springMorph.value(t - glide->second.start), 0.0, 1.0);
            opacity = f;
            scale = riseScale + (1 - riseScale) * f;
        }
        // The hovered node grows in as the one left shrinks back.
        double grow = 0;
        if (hovered && n.id == *hovered)
            grow = settled;
        else if (hoverBefore_ && n.id == *hoverBefore_)
            grow = 1 - settled;
        paintNode(p, n, shownPoint(n.id), opacity, scale, grow);
    }
    const double labelsLeaving = animated ? 1 - easedOut(t - leavingAt_, quickFade) : 0;
    if (labelsLeaving > 0 && !leavingLabels_.isNull()) {
        p.save();
        p.setOpacity(labelsLeaving);
        p.drawPixmap(0, 0, leavingLabels_);
        p.restore();
    }
    paintLabels(p);
    // The tooltip fades in on the hovered node and out on the one left.
    if (hoverBefore_ && hoverBefore_ != hovered && settled < 1)
        if (const MapNode* n = node(*hoverBefore_)) paintTooltip(p, *n, 1 - settled);
    if (hovered)
        if (const MapNode* n = node(*hovered)) paintTooltip(p, *n, settled);
}

void MapPlotArea::paintField(QPainter& p) {
    auto geometry = plot();
    QRectF field = qr(geometry.field());
    QRectF plotRect = qr(geometry.plot);
    QRectF sweet = qr(geometry.sweet(inputs_.reach, inputs_.threshold));
    const bool animated = !inputs_.reducedMotion;
    const QColor ink = Vedor::ink.now(), soft = Vedor::inkSoft.now(), accent = Vedor::ping.now();
    if (field.width() <= 0 || field.height() <= 0) return;
    // Sweet-spot wash and outline.
    QPainterPath corner;
    corner.addRoundedRect(sweet, 18, 18);
    if (sweet.width() > 0 && sweet.height() > 0) {
        p.save();
        p.setClipPath(corner);
        QRadialGradient wash(field.topLeft(), 1.25 * std::max(sweet.width(), sweet.height()));
        wash.setColorAt(0, faded(accent, animated ? 0.16 : 0.185));
        wash.setColorAt(0.5, faded(accent, 0.05));
        wash.setColorAt(1, Qt::transparent);
        p.fillRect(sweet, wash);
        p.restore();
        QPen dash(faded(accent, 0.16), 1, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
        dash.setDashPattern({3, 5});
        p.strokePath(corner, dash);
    }
    // Quarter rings from the sweet corner.
    p.save();
    p.setClipRect(field);
    p.setPen(QPen(faded(ink, 0.045), 1));
    p.setBrush(Qt::NoBrush);
    double diagonal = std::hypot(field.width(), field.height());
    for (int i = 1; i <= 9; ++i) {
        double r = diagonal * i / 9;
        p.drawArc(QRectF(field.left() - r, field.top() - r, 2 * r, 2 * r), 0, -90 * 16);
    }
    p.restore();
    // Grid and ticks.
    p.setFont(Fonts::system(10, QFont::Medium, Fonts::Design::rounded));
    for (double t : stillbrook::MapDomain::ticks({inputs_.domain.x0, inputs_.domain.x1})) {
        double x = geometry.x(t);
        p.setPen(QPen(faded(ink, t == inputs_.domain.x0 ? 0.12 : 0.04), 1));
        p.drawLine(QPointF(x, field.top()), QPointF(x, field.bottom()));
        p.setPen(soft);
        centredText(p, {x, plotRect.bottom() + 12}, QString::number(long(t)));
    }
    for (double t : stillbrook::MapDomain::ticks({inputs_.domain.y0, inputs_.domain.y1})) {
        double y = geometry.y(t);
        p.setPen(QPen(faded(ink, t == inputs_.domain.y0 ? 0.12 : 0.04), 1));
        p.drawLine(QPointF(field.left(), y), QPointF(field.right(), y));
        p.setPen(soft);
        centredText(p, {field.left() - 16, y}, QString::number(long(t)));
    }
    // The not-measured band.
    QRectF band(field.left(), field.bottom() + 6, field.width(), 26);
    QPainterPath bandPath;
    bandPath.addRoundedRect(band, 8, 8);
    p.fillPath(bandPath, faded(ink, 0.025));
    QPen bandPen(faded(ink, 0.07), 1, Qt::CustomDashLine);
    bandPen.setDashPattern({2, 4});
    p.strokePath(bandPath, bandPen);
    p.setPen(soft);
    p.setFont(Fonts::system(10, QFont::DemiBold));
    p.drawText(QRectF(band.left(), band.top(), band.width() - 8, band.height()),
               Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Not measured"));
    // The reach line and its label.
    double sx = geometry.x(inputs_.reach);
    if (sx > field.left() && sx < field.right()) {
        QPen reach(faded(accent, 0.35), 1, Qt::CustomDashLine);
        reach.setDashPattern({4, 4});
        p.setPen(reach);
        p.drawLine(QPointF(sx, field.top()), QPointF(sx, field.bottom()));
    }
    p.setPen(faded(accent, 0.9));
    p.setFont(Fonts::system(10.5, QFont::DemiBold));
    double lx = std::min(std::max(field.left(), sx) + 6, field.right() - 150);
    p.drawText(QRectF(lx, field.top() + 2, 300, 16), Qt::AlignLeft | Qt::AlignVCenter,
               qs(MT::reachLabel(inputs_.ratings)));
    p.setPen(accent);
    p.setFont(Fonts::system(11, QFont::Bold));
    p.drawText(QRectF(field.left() + 12, field.top() + 4, 200, 16), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Sweet spot"));
    p.setPen(soft);
    p.setFont(Fonts::system(11, QFont::Medium));
    centredText(p, {field.center().x(), plotRect.bottom() + 30},
                QStringLiteral("Easier  ←  Difficulty  →  Harder"));
    p.save();
    p.translate(plotRect.left() - 42, field.center().y());
    p.rotate(-90);
    centredText(p, {0, 0}, QStringLiteral("Demand  →"));
    p.restore();
}

void MapPlotArea::paintTrails(QPainter& p) {
    const auto& nodes = inputs_.nodes;
    auto geometry = plot();
    std::optional<std::int64_t> hovered = map_.mapHover();
    std::optional<std::int64_t> selected;
    if (auto cell = shown_.selectedCell()) selected = cell->keywordId;
    for (const auto& n : nodes) {
        if (nodes.size() >= 7 && n.id != hovered && n.id != selected) continue;
        if (n.trail.empty() || !n.demand) continue;
        std::vector<QPointF> points;
        for (const auto& t : n.trail)
            if (t.demand) points.push_back(qp(geometry.point(t.difficulty, t.demand)));
        points.push_back(qp(geometry.point(n)));
        if (points.size() < 2) continue;
        const double count = double(points.size());
        const QColor c = verdictColour(n);
        for (std::size_t i = 1; i < points.size(); ++i) {
            p.setPen(QPen(faded(c, 0.1 + 0.4 * double(i) / count), 1.5, Qt::SolidLine, Qt::RoundCap,
                          Qt::MiterJoin));
            p.drawLine(points[i - 1], points[i]);
        }
        p.setPen(Qt::NoPen);
        for (std::size_t j = 0; j + 1 < points.size(); ++j) {
            p.setBrush(faded(c, 0.18 + 0.4 * double(j) / count));
            p.drawEllipse(points[j], 2.5, 2.5);
        }
    }
}

void MapPlotArea::paintNode(QPainter& p, const MapNode& n, QPointF c, double opacity, double scale,
                            double grow) {
    const bool hovered = map_.mapHover() == n.id;
    const bool selected = shown_.selectedCell() && shown_.selectedCell()->keywordId == n.id;
    const bool cursor = hovered && keyboardMode();
    const double R = stillbrook::MapMath::radius(n);
    const double r = (1.0 + 0.12 * grow) * R;
    const QColor colour = verdictColour(n);
    p.save();
    if (opacity < 1) p.setOpacity(p.opacity() * opacity);
    if (scale != 1) {
        p.translate(c);
        p.scale(scale, scale);
        p.translate(-c);
    }
    // Glow, dot and outer ring come from a sprite drawn once per look.
    QPixmap sprite = nodeSprite(colour, r, n.demand.has_value(), grow >= 0.5);
    const double half = sprite.width() / sprite.devicePixelRatio() / 2;
    p.drawPixmap(QPointF(c.x() - half, c.y() - half), sprite);
    p.setBrush(Qt::NoBrush);
    if (n.top10Share > 0) {
        p.setPen(QPen(colour, 2.2, Qt::SolidLine, Qt::RoundCap));
        // Clockwise on screen from twelve o'clock.
        p.drawArc(QRectF(c.x() - r - 5, c.y() - r - 5, 2 * (r + 5), 2 * (r + 5)), 90 * 16,
                  -int(std::round(n.top10Share * 360 * 16)));
    }
    if (selected) {
        p.setPen(QPen(Vedor::ink.alpha(0.7), 1));
        p.drawEllipse(c, r + 10, r + 10);
    } else if (cursor) {
        QPen ring(Vedor::ping.alpha(0.9), 1.5, Qt::CustomDashLine);
        ring.setDashPattern({4 / 1.5, 3 / 1.5});
        p.setPen(ring);
        p.drawEllipse(c, r + 10, r + 10);
    }
    double age = landedAge(n);
    if (age < pulseSeconds) {
        if (inputs_.reducedMotion) {
            p.setPen(QPen(faded(colour, 0.5), 1.5));
            p.drawEllipse(c, r + 5 + 0.6 * r, r + 5 + 0.6 * r);
        } else {
            for (double delay : {0.0, 0.25}) {
                double f = std::clamp((age - delay) / 1.35, 0.0, 1.0);
                double radius = r + 5 + 1.8 * r * f;
                p.setPen(QPen(faded(colour, (1 - f) * 0.8), 1.5));
                p.drawEllipse(c, radius, radius);
            }
        }
    }
    p.restore();
}

QPixmap MapPlotArea::nodeSprite(const QColor& colour, double r, bool measured, bool hovered) {
    const QString key = QStringLiteral("%1/%2/%3/%4").arg(colour.rgba()).arg(r).arg(measured).arg(hovered);
    auto found = sprites_.find(key);
    if (found != sprites_.end()) return found->second;
    if (sprites_.size() > 256) sprites_.clear();
    const qreal ratio = devicePixelRatioF();
    const double side = std::ceil(2 * 2.8 * r + 4);
    QPixmap sprite(QSize(int(side * ratio), int(side * ratio)));
    sprite.setDevicePixelRatio(ratio);
    sprite.fill(Qt::transparent);
    QPainter p(&sprite);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c(side / 2, side / 2);
    QRadialGradient glow(c, 2.8 * r);
    glow.setColorAt(0, faded(colour, measured ? (hovered ? 0.42 : 0.3) : 0.08));
    glow.setColorAt(0.45, faded(colour, 0.08));
    glow.setColorAt(1, Qt::transparent);
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(c, 2.8 * r, 2.8 * r);
    if (!measured) {
        QPen dash(faded(colour, 0.7), 1.4, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
        dash.setDashPattern({3 / 1.4, 3 / 1.4});
        p.setPen(dash);
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(c, r, r);
        p.setPen(colour);
        p.setFont(Fonts::system(0.9 * r, QFont::Bold, Fonts::Design::rounded));
        p.drawText(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), Qt::AlignCenter, QStringLiteral("?"));
    } else {
        QRadialGradient dot(QPointF(c.x() - 0.3 * r, c.y() - 0.35 * r), 1.4 * r);
        dot.setColorAt(0, colour);
        dot.setColorAt(1, faded(colour, 0.72));
        p.setBrush(dot);
        p.drawEllipse(c, r, r);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(255, 255, 255, 71), 1));
        p.drawEllipse(c, r - 0.5, r - 0.5);
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(faded(colour, 0.16), 1.5));
    p.drawEllipse(c, r + 5, r + 5);
    p.end();
    sprites_.emplace(key, sprite);
    return sprite;
}

void MapPlotArea::paintLabels(QPainter& p) {
    const auto& nodes = inputs_.nodes;
    if (nodes.empty()) return;
    double layerOpacity = 1;
    if (!inputs_.reducedMotion) {
        double since = now() - labelsShownAt_;
        layerOpacity = std::clamp((since - labelDelay) / labelFade, 0.0, 1.0);
    }
    if (layerOpacity <= 0) return;
    auto geometry = plot();
    QFont font = Fonts::system(11.5, QFont::Medium);
    QFontMetricsF metrics(font);
    std::vector<stillbrook::LabelLayout::Item> items;
    std::map<std::int64_t, const QStaticText*> texts;
    items.reserve(nodes.size());
    if (labelTexts_.size() > 4000) labelTexts_.clear();
    for (const auto& n : nodes) {
        QString text = qs(n.phrase);
        auto found = labelTexts_.find(text);
        if (found == labelTexts_.end()) {
            QRectF bounds =
                metrics.boundingRect(QRectF(0, 0, 320, 30), Qt::AlignLeft | Qt::TextSingleLine, text);
            QStaticText laid(text);
            laid.setTextFormat(Qt::PlainText);
            laid.prepare(QTransform(), font);
            found = labelTexts_
                        .emplace(text, std::pair{laid, QSizeF(std::min(bounds.width(), 320.0),
                                                              std::min(bounds.height(), 30.0))})
                        .first;
        }
        texts[n.id] = &found->second.first;
        const QSizeF size = found->second.second;
        items.push_back({n.id,
                         geometry.point(n),
                         stillbrook::MapMath::radius(n) + 4,
                         {size.width(), size.height()},
                         stillbrook::MapMath::score(n)});
    }
    const auto& plotRect = geometry.plot;
    const auto field = geometry.field();
    double xr = std::min(std::max(geometry.x(inputs_.reach), field.minX()) + 6, plotRect.maxX() - 150);
    std::vector<stillbrook::MapRect> reserved{{plotRect.minX() + 8, plotRect.minY() + 3, 78, 18},
                                              {xr - 2, plotRect.minY() + 2, 160, 16},
                                              {plotRect.maxX() - 96, plotRect.maxY() - 30, 96, 26}};
    if (const auto& card = cardSpace_)
        reserved.push_back({double(card->x()) - 4, double(card->y()) - 4, double(card->width()) + 8,
                            double(card->height()) + 8});
    if (!placed_) placed_ = stillbrook::LabelLayout::place(items, plotRect.grown(4, 0), reserved, 6);
    const auto& placed = *placed_;
    auto hovered = map_.mapHover();
    std::optional<std::int64_t> focus = hovered;
    if (!focus && shown_.selectedCell()) focus = shown_.selectedCell()->keywordId;
    p.setFont(font);
    for (const auto& [id, label] : placed) {
        if (hovered && id == *hovered) continue;
        const MapNode* n = node(id);
        if (!n) continue;
        double opacity = focus && *focus != id ? 0.38 : label.leader ? 0.74 : 0.86;
        p.save();
        p.setOpacity(opacity * layerOpacity);
        if (label.leader) {
            QColor c = verdictColour(*n);
            p.setPen(QPen(faded(c, 0.55), 1));
            p.drawLine(qp(label.leader->at(0)), qp(label.leader->at(1)));
            p.setPen(Qt::NoPen);
            p.setBrush(faded(c, 0.7));
            p.drawEllipse(qp(label.leader->at(1)), 1.5, 1.5);
        }
        p.setPen(Vedor::ink.now());
        const QStaticText* laid = texts[id];
        QRectF box = qr(label.rect);
        // Only a phrase longer than a label may be is cut at its box.
        const bool cut = laid->size().width() > box.width() + 0.5;
        if (cut) {
            p.save();
            p.setClipRect(box.adjusted(0, -2, 0, 2));
        }
        p.drawStaticText(QPointF(box.left(), box.center().y() - laid->size().height() / 2), *laid);
        if (cut) p.restore();
        if (label.badge) {
            QPainterPath pill;
            QRectF b = qr(*label.badge);
            pill.addRoundedRect(b, b.height() / 2, b.height() / 2);
            p.fillPath(pill, Vedor::ink.alpha(0.1));
            p.setFont(Fonts::system(10, QFont::Bold, Fonts::Design::rounded));
            p.drawText(b, Qt::AlignCenter, QStringLiteral("+%1").arg(label.joined.size()));
            p.setFont(font);
        }
        p.restore();
    }
}

void MapPlotArea::paintTooltip(QPainter& p, const MapNode& n, double opacity) {
    if (opacity <= 0) return;
    p.save();
    p.setOpacity(opacity);
    paintTooltipCard(p, n);
    p.restore();
}

double MapPlotArea::tooltipHeight(const MapNode& n) const {
    const double w = tooltipWidth;
    const QFontMetricsF phraseMetrics(Fonts::system(13.5, QFont::DemiBold)), smallMetrics(Fonts::system(11));
    const double tag = VerdictTag::width(n.verdict);
    const double phrase = std::min(
        phraseMetrics.boundingRect(QRectF(0, 0, w - 26 - tag - 6, 200), Qt::TextWordWrap, qs(n.phrase))
            .height(),
        2 * phraseMetrics.lineSpacing());
    auto lines = [&](const QString& text, int most) {
        if (text.isEmpty()) return 0.0;
        return std::min(smallMetrics.boundingRect(QRectF(0, 0, w - 26, 200), Qt::TextWordWrap, text).height(),
                        most * smallMetrics.lineSpacing()) +
               8;
    };
    const QString also = qs(MT::alsoHereLine(MT::alsoHere(n, inputs_.nodes, positions())));
    return 13 + phrase + 8 + 36 + 8 + lines(qs(n.reason), 3) + lines(also, 2) + 14 + 13;
}

void MapPlotArea::paintTooltipCard(QPainter& p, const MapNode& n) {
    const bool keyboard = keyboardMode();
    const double w = tooltipWidth;
    QFont phraseFont = Fonts::system(13.5, QFont::DemiBold);
    QFont small = Fonts::system(11);
    QFontMetricsF phraseMetrics(phraseFont), smallMetrics(small);
    QString phrase = qs(n.phrase);
    // The phrase leaves room for the verdict tag and at least 6 points before it.
    const double tag = VerdictTag::width(n.verdict);
    QRectF phraseBox =
        phraseMetrics.boundingRect(QRectF(0, 0, w - 26 - tag - 6, 200), Qt::TextWordWrap, phrase);
    phraseBox.setHeight(std::min(phraseBox.height(), 2 * phraseMetrics.lineSpacing()));
    QString reason = qs(n.reason);
    auto also = MT::alsoHere(n, inputs_.nodes, positions());
    QString alsoLine = qs(MT::alsoHereLine(also));
    QRectF reasonBox = reason.isEmpty()
                           ? QRectF()
                           : smallMetrics.boundingRect(QRectF(0, 0, w - 26, 200), Qt::TextWordWrap, reason);
    reasonBox.setHeight(std::min(reasonBox.height(), 3 * smallMetrics.lineSpacing()));
    QRectF alsoBox = alsoLine.isEmpty()
                         ? QRectF()
                         : smallMetrics.boundingRect(QRectF(0, 0, w - 26, 200), Qt::TextWordWrap, alsoLine);
    alsoBox.setHeight(std::min(alsoBox.height(), 2 * smallMetrics.lineSpacing()));
    double height = 13 + phraseBox.height() + 8 + 36 + 8 + (reason.isEmpty() ? 0 : reasonBox.height() + 8) +
                    (alsoLine.isEmpty() ? 0 : alsoBox.height() + 8) + 14 + 13;
    const QPointF centre = tooltipCentre(n);
    QRectF card(centre.x() - w / 2, centre.y() - height / 2, w, height);
    paintGlass(p, card, 12, true, Vedor::verdict(n.verdict).now());
    double y = card.top() + 13;
    const double left = card.left() + 13, inner = w - 26;
    p.setPen(Vedor::ink.now());
    p.setFont(phraseFont);
    p.drawText(QRectF(left, y, inner - tag - 6, phraseBox.height()), Qt::TextWordWrap, phrase);
    VerdictTag::paint(p, QRectF(left + inner - tag, y, tag, 20), n.verdict);
    y += phraseBox.height() + 8;
    struct Metric {
        QString title, value;
        bool glyph;
    };
    std::vector<Metric> metrics{{qs(MT::rankTitle(n, inputs_.market)), qs(MT::rankValue(n)), false},
                                {QStringLiteral("Demand"), qs(MT::demandValue(n)), true},
                                {QStringLiteral("Difficulty"), qs(MT::difficultyValue(n)), false}};
    if (auto top = MT::top10Value(n)) metrics.push_back({QStringLiteral("Top 10"), qs(*top), false});
    double x = left;
    for (const auto& m : metrics) {
        p.setFont(Fonts::system(9.5, QFont::DemiBold));
        p.setPen(Vedor::inkSoft.now());
        p.drawText(QRectF(x, y, 80, 13), Qt::AlignLeft | Qt::AlignVCenter, m.title);
        QFont value = Fonts::system(15, QFont::Bold, Fonts::Design::rounded);
        p.setFont(value);
        p.setPen(Vedor::ink.now());
        double vw = QFontMetricsF(value).horizontalAdvance(m.value);
        p.drawText(QRectF(x, y + 15, vw + 2, 20), Qt::AlignLeft | Qt::AlignVCenter, m.value);
        double blockWidth =
            std::max(vw, QFontMetricsF(Fonts::system(9.5, QFont::DemiBold)).horizontalAdvance(m.title));
        if (m.glyph) {
            InstrumentGlyph::paint(p, QPointF(x + vw + 4, y + 18.5), n.source);
            blockWidth = std::max(blockWidth, vw + 17);
        }
        x += blockWidth + 16;
    }
    y += 36 + 8;
    p.setFont(small);
    if (!reason.isEmpty()) {
        p.setPen(Vedor::inkSoft.now());
        p.drawText(QRectF(left, y, inner, reasonBox.height()), Qt::TextWordWrap, reason);
        y += reasonBox.height() + 8;
    }
    if (!alsoLine.isEmpty()) {
        p.setFont(Fonts::system(11, QFont::Medium));
        p.setPen(Vedor::ink.alpha(0.8));
        p.drawText(QRectF(left, y, inner, alsoBox.height()), Qt::TextWordWrap, alsoLine);
        y += alsoBox.height() + 8;
    }
    p.setFont(Fonts::system(10));
    p.setPen(Vedor::inkSoft.alpha(0.85));
    p.drawText(QRectF(left, y, inner, 14), Qt::AlignLeft | Qt::AlignVCenter,
               qs(MT::tooltipFooter(n, inputs_.market, keyboard)));
}

}  // namespace quillmere
