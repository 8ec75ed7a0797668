/*
 * Runs the interactive map: takes in new inputs, works out where the nodes stand and answers
 * pointer, keys and focus. Hover and selection live in the shared models; input handlers write
 * there, and the models' signals come back to redraw the plot, place the card and announce nodes.
 * Times are seconds from a single timer. While something moves, frames are painted directly; at
 * rest a cached pixmap is drawn, so a change to the picture must clear stillValid_ and a new
 * motion must be followed by wake().
 */
#include "quillmere/map/MapPlotArea.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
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
using plotqt::qp;
using plotqt::qr;

namespace {

// Measured from a node's centre, not from its rim; see nodeAt().
constexpr double hoverReach = 26;
// About 30 frames a second.
constexpr int frameMs = 33;

// What of the shared models the plot's drawing shows.
MapPlotPainter::Marks marksOf(const MapModel& map, const ShownAppModel& shown) {
    MapPlotPainter::Marks marks{map.mapHover(), std::nullopt};
    if (auto cell = shown.selectedCell()) marks.selected = cell->keywordId;
    return marks;
}

}  // namespace

MapPlotArea::MapPlotArea(ShownAppModel& shown, MapModel& map, std::set<std::int64_t>& bestCardClosed,
                         QWidget* parent)
    : QWidget(parent), shown_(shown), map_(map), bestCardClosed_(bestCardClosed) {
    // The factory has to be in place before Qt asks for this widget's interface. Later calls do
    // nothing.
    installMapAccessibility();
    // Without tracking, Qt sends move events only while a button is held, and hover would not
    // follow the pointer.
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
    // Both the cached frame and the card depend on selection, so they are renewed together.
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
    // A second connection to the same signal. Qt calls slots in the order they were connected, so
    // the hover times are already set when this one clears the cached frame.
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

// Start times of glides and fades are compared with this value, so they must come from here and
// not from another clock.
double MapPlotArea::now() const {
    return double(elapsed_.nsecsElapsed()) / 1e9;
}

// Built anew from the present size and domain at each call, so there is no stored geometry to keep
// in step with a resize.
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

// The pointer leads into inputs_.nodes and is invalid once setInputs() has replaced them. Keep the
// id, not the pointer, across calls that may do so.
const MapNode* MapPlotArea::node(std::int64_t id) const {
    for (const auto& n : inputs_.nodes)
        if (n.id == id) return &n;
    return nullptr;
}

// Where the node is drawn now, as opposed to plot().point(), where it comes to rest. Gliding from
// x = 100 to x = 200 with the spring at 0.25, it is at 125. An unknown id yields the origin, so
// callers that care check node() first.
QPointF MapPlotArea::shownPoint(std::int64_t id) const {
    const MapNode* n = node(id);
    if (!n) return {};
    QPointF rest = qp(plot().point(*n));
    auto glide = glides_.find(id);
    if (glide == glides_.end() || inputs_.reducedMotion) return rest;
    double f = Vedor::springMorph.value(now() - glide->second.start);
    return glide->second.from + (rest - glide->second.from) * f;
}

// Replaces the whole picture. The order matters: what depends on the old nodes is taken first,
// then inputs_ is overwritten, then glides, card and ambient layer are worked out from the new
// ones.
void MapPlotArea::setInputs(Inputs inputs) {
    const bool marketChanged = inputs.market != inputs_.market;
    if (marketChanged && !inputs.reducedMotion && !inputs_.nodes.empty() && width() > 0 && height() > 0) {
        // Must run while inputs_ still holds the old market, whose picture is the one that leaves.
        painter_.keepLeaving(marksOf(map_, shown_));
        leavingAt_ = now();
    }
    // Shown points rather than resting points: a node caught in mid-glide goes on from where it is
    // instead of jumping.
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
                // The glide starts at the point just captured. A node already at its new resting
                // place gets no new glide.
                glides_[n.id] = Glide{was->second, rest, t, false};
            }
        }
        if (marketChanged) {
            labelsShownAt_ = t;
            trailsShownAt_ = t;
        }
    }
    stillValid_ = false;
    painter_.forgetLabels();
    placeCard();
    placeAmbient();
    // The children that MapPlotAccessible reports come from inputs_.nodes, so assistive
    // technologies are told that the set may have changed.
    if (auto* iface = QAccessible::queryAccessibleInterface(this)) {
        QAccessibleEvent event(iface, QAccessible::ObjectReorder);
        QAccessible::updateAccessibility(&event);
    }
    wake();
    update();
}

// Tells whether a glide, a fade or a landing pulse is still running. The clock, the ticks and the
// painting all rely on it, so a new kind of motion has to be added here or it would stop part way.
bool MapPlotArea::moving() const {
    if (inputs_.reducedMotion) return false;
    const double t = now();
    for (const auto& [id, glide] : glides_)
        if (t - glide.start < Vedor::springMorph.settleSeconds()) return true;
    using Painter = MapPlotPainter;
    if (t - labelsShownAt_ < Painter::labelDelay + Painter::labelFade) return true;
    if (t - trailsShownAt_ < Painter::trailFade || t - leavingAt_ < Painter::trailFade ||
        t - hoverAt_ < Painter::quickFade)
        return true;
    // This one is judged by the node's own age since landing, not by a start time kept in this
    // class.
    for (const auto& n : inputs_.nodes)
        if (Painter::landedAge(n) < Painter::pulseSeconds) return true;
    return false;
}

// Starts or stops the clock to match the present need, and can be called at any time. A visible
// ambient layer keeps the clock running even when the nodes are at rest.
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

// Advances the ambient layer on each tick but repaints the plot's own picture only while that
// moves. Once it is still, finished glides and the leaving picture are dropped, and wake() decides
// whether the clock goes on.
void MapPlotArea::tick() {
    const bool wasMoving = moving();
    if (ambient_) ambient_->setTime(now());
    if (wasMoving) {
        stillValid_ = false;
        update();
    } else {
        glides_.clear();
        painter_.dropLeaving();
    }
    wake();
}

void MapPlotArea::resizeEvent(QResizeEvent*) {
    stillValid_ = false;
    painter_.forgetLabels();
    // Glides hold pixel positions of the old size, so the nodes go straight to their new resting
    // places.
    glides_.clear();
    placeCard();
    placeAmbient();
}

void MapPlotArea::placeAmbient() {
    if (inputs_.reducedMotion) {
        // Deleting the layer, rather than hiding it, leaves nothing to animate under reduced
        // motion; a later call builds it again.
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
    // The layer restarts its motions only when the rectangles differ, so new inputs with the same
    // geometry do not make it jump.
    ambient_->layout(qr(geometry.field()), qr(geometry.sweet(inputs_.reach, inputs_.threshold)), now());
    // Keeps the layer beneath its sibling, the card.
    ambient_->lower();
    wake();
}

// Decides whether the card is shown, fills it, finds its place and reserves that room among the
// labels. The card is wanted while checks run or something is suggested, unless it was closed for
// this app.
void MapPlotArea::placeCard() {
    const auto& board = inputs_.board;
    const bool wanted = (inputs_.running || inputs_.hasSuggested) && !bestCardClosed_.count(board.app.id);
    if (!wanted || shown_.selectedCell()) {
        if (card_) card_->hide();
        // While the details are open the card's room stays kept, so that the
        // labels do not move when it comes back.
        if (!wanted && cardSpace_) {
            cardSpace_.reset();
            painter_.forgetLabels();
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
        // The same guard as in setHover(): a hover that is already there is not set again.
        if (map_.mapHover() != cell.keywordId) map_.setMapHover(cell.keywordId);
    };
    fields.onWhy = [this](const stillbrook::BestOpening::Cell& cell) {
        shown_.setSelectedCell(CellRef{cell.keywordId, cell.storefront});
    };
    const std::int64_t appId = board.app.id;
    // Keeps the app's id by value, since the board may have changed by the time the card is
    // closed. placeCard() then only hides the card, so the card is not deleted while its own
    // callback runs.
    fields.onClose = [this, appId] {
        bestCardClosed_.insert(appId);
        placeCard();
    };
    if (!card_) {
        card_ = new BestOpeningCard(fields, this);
    } else {
        card_->setFields(fields);
    }
    // The fields come first because the size hint depends on them, and the place depends on the
    // size.
    card_->adjustSize();
    card_->setGeometry(cardPlace(card_->sizeHint()));
    card_->show();
    card_->raise();
    // The labels make room for the card where it now stands.
    if (cardSpace_ != card_->geometry()) {
        cardSpace_ = card_->geometry();
        painter_.forgetLabels();
        stillValid_ = false;
    }
}

QRect MapPlotArea::cardPlace(QSize size) const {
    // The bottom right corner first, then the other corners of the plot: the
    // first that covers the fewest nodes, so the card hides as little of the
    // map as it can.
    const auto geometry = plot();
    const auto& field = geometry.plot;
    // In a plot of 900 by 600 a card of 300 by 120 gets right = 900 − 34 − 300 = 566 and bottom =
    // 600 − 96 − 120 = 384.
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
            // Growing the box by the node's radius counts nodes whose rim reaches under the card,
            // even where their centre lies outside.
            if (QRectF(box).adjusted(-r, -r, r, r).contains(QPointF(at.x, at.y))) ++covered;
        }
        // The strict comparison keeps the earlier corner when two cover equally many nodes.
        if (fewest < 0 || covered < fewest) {
            fewest = covered;
            best = box;
        }
        if (covered == 0) break;
    }
    return best;
}

// Finds the nearest centre, then checks its distance: with nodes 10 and 20 away the first is
// taken, and one exactly 26 away is out of reach. Resting positions are used, so a gliding node is
// found at its destination.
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

// Tries right, left, below and above the node, moves each place into the free area and takes the
// one that covers the fewest other nodes. An earlier place wins a tie.
QPointF MapPlotArea::tooltipCentre(const MapNode& n) const {
    const double cardHeight = tooltipHeight(n);
    const auto geometry = plot();
    const QPointF at = qp(geometry.point(n));
    const double half = tooltipWidth / 2, rise = cardHeight / 2;
    const double r = stillbrook::MapMath::radius(n);
    // Inside the plot's free part, 10 points from a panel and 8 from the edges.
    const double minX = 8 + half, maxX = std::max(minX, coveredFrom() - 10 - half);
    // The inner maximum keeps the upper bound from falling below the lower one, which std::clamp
    // does not allow; a low plot would otherwise cause that.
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

// Records how much of the host's right side lies under a panel. Negative widths count as 0, and an
// unchanged cover causes no repaint.
void MapPlotArea::setCover(QWidget* host, int width) {
    width = std::max(0, width);
    if (host == coverHost_ && width == coverWidth_) return;
    coverHost_ = host;
    coverWidth_ = width;
    stillValid_ = false;
    update();
}

// The x in this plot at which the cover begins. With a host 1000 wide, a cover of 300 and the plot
// 50 from the host's left, it is 700 − 50 = 650. QWidget::mapFrom requires the host to be an
// ancestor of this widget.
int MapPlotArea::coveredFrom() const {
    if (!coverHost_ || coverWidth_ == 0) return width();
    return std::min(width(), mapFrom(coverHost_, QPoint(coverHost_->width() - coverWidth_, 0)).x());
}

// The hover doubles as the keys' cursor, but only while the map has focus and the hovered id is
// still among its nodes.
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

// Moves the cursor one step; y grows downwards, so Up is dy = −1. It starts from the hovered node
// or, without a hover, from the selected one. The result says whether the key was used, and is
// false only on an empty map.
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
        // At the edge there is no neighbour: the cursor stays, and the key still counts as used,
        // so it does not pass on to a parent.
        if (!target) return true;
    } else {
        // Without a starting point on the map the cursor lands on the node with the highest score,
        // the first of them on a tie.
        const MapNode* best = &nodes.front();
        for (const auto& n : nodes)
            if (stillbrook::MapMath::score(n) > stillbrook::MapMath::score(*best)) best = &n;
        target = best->id;
    }
    setHover(target);
    // Details that are already open follow the cursor; closed ones stay closed.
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

// With focus the hover is the keys' cursor and has to outlast the pointer's departure.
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
                    // The details open beside the map while the keys stay on
                    // it, to walk on to the next node: only a sentence tells
                    // a screen reader they opened. Read before the opening,
                    // which may read the nodes anew.
                    const QString opened = QStringLiteral("Keyword details shown: ") + qs(n->label) +
                                           QStringLiteral(", ") + qs(n->storefront).toUpper() +
                                           QStringLiteral(".");
                    open(*n);
                    sayAloud(this, opened);
                    handled = true;
                }
            break;
        // Works in two steps: the first press closes the details and keeps the hover, the next
        // clears the hover. With neither present the key is ignored and goes on to the parent.
        case Qt::Key_Escape:
            if (shown_.selectedCell()) {
                // The flag is set only around this call, which works because the selection's
                // signal runs its slots before setSelectedCell() returns; a queued connection
                // would find it cleared again.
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
    const auto marks = marksOf(map_, shown_);
    // Moving frames skip the pixmap, since each would be out of date by the next tick.
    if (moving()) {
        painter_.paintLayers(p, marks);
        return;
    }
    // The cached frame is drawn again after a change of content, size, pixel ratio or light and
    // dark appearance. At a ratio of 2 a plot of 400 by 300 needs 800 by 600 pixels.
    if (!stillValid_ || still_.size() != size() * ratio || stillDark_ != Vedor::darkAppearance()) {
        stillDark_ = Vedor::darkAppearance();
        // The same buffer serves every repaint of one size.
        if (still_.size() != size() * ratio) {
            still_ = QPixmap(size() * ratio);
            still_.setDevicePixelRatio(ratio);
        }
        // The buffer is reused, so the previous frame has to be wiped or it would show through the
        // new one.
        still_.fill(Qt::transparent);
        QPainter frame(&still_);
        painter_.paintLayers(frame, marks);
        stillValid_ = true;
    }
    p.drawPixmap(0, 0, still_);
}

// Works out the card's height before it is drawn, so that tooltipCentre() can place it. The fixed
// parts add up to 92: with a phrase 34 high and neither reason nor neighbours to mention, the card
// is 126 high.
double MapPlotArea::tooltipHeight(const MapNode& n) const {
    const double w = tooltipWidth;
    const QFontMetricsF phraseMetrics(Fonts::system(13.5, QFont::DemiBold)), smallMetrics(Fonts::system(11));
    const double tag = VerdictTag::width(n.verdict);
    // The phrase wraps beside the verdict tag, so a wider tag leaves it less room; its height is
    // capped at two lines.
    const double phrase = std::min(
        phraseMetrics.boundingRect(QRectF(0, 0, w - 26 - tag - 6, 200), Qt::TextWordWrap, qs(n.phrase))
            .height(),
        2 * phraseMetrics.lineSpacing());
    // An empty text takes no room at all, not even its gap of 8. A longer one is capped at the
    // given number of lines: three for the reason, two for the neighbours.
    auto lines = [&](const QString& text, int most) {
        if (text.isEmpty()) return 0.0;
        return std::min(smallMetrics.boundingRect(QRectF(0, 0, w - 26, 200), Qt::TextWordWrap, text).height(),
                        most * smallMetrics.lineSpacing()) +
               8;
    };
    const QString also = qs(MT::alsoHereLine(MT::alsoHere(n, inputs_.nodes, positions())));
    return 13 + phrase + 8 + 36 + 8 + lines(qs(n.reason), 3) + lines(also, 2) + 14 + 13;
}

}  // namespace quillmere
