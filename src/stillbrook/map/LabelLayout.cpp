// Label placement by rings of candidate spots around each node, best first.
#include "stillbrook/map/LabelLayout.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

namespace stillbrook::LabelLayout {

namespace {

// Fits labels around map nodes in a greedy pass: a label once placed never moves, and later ones
// must avoid it. place() folds close nodes into stacks, takes the kept nodes by weight and asks
// findSpot() for a free box, adding each accepted box and leader to the shared Layout that the
// next search tests against. Nodes that find no spot join a placed label, and badges for those are
// tried last, when the labels and leaders are settled. neighbour() stands apart and picks the next
// node in a direction from points alone.
constexpr double pi = std::numbers::pi;
// Sine or cosine beyond which a box sits to one side of its anchor instead of being centred on it.
// The directions are multiples of 22.5 degrees, whose smallest non-zero sine or cosine is about
// 0.383, so just the four axis directions centre a box; a threshold above that would centre more
// of them.
constexpr double sideThreshold = 0.35;

struct Segment {
    MapPoint a;
    MapPoint b;
};

// The sign tells on which side of the line through o and a the point b lies; zero means that the
// three are on one line.
double cross(MapPoint o, MapPoint a, MapPoint b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// Each segment's ends lie strictly on opposite sides of the other's line.
bool properlyCross(const Segment& s, const Segment& t) {
    // A product is negative only when the two ends lie on different sides. An end that just
    // touches the other line gives zero, so touching or collinear segments do not count as
    // crossing.
    return cross(s.a, s.b, t.a) * cross(s.a, s.b, t.b) < 0 && cross(t.a, t.b, s.a) * cross(t.a, t.b, s.b) < 0;
}

double distanceToSegment(MapPoint p, const Segment& s) {
    double dx = s.b.x - s.a.x, dy = s.b.y - s.a.y;
    double length2 = dx * dx + dy * dy;
    // A segment without length has no direction, and length2 is a divisor below.
    if (length2 == 0) return distance(p, s.a);
    // Where p projects onto the segment, held to its ends. From (0, 0) to (10, 0) with p at (14,
    // 3), t is 1.4, clamped to 1, so the distance is measured to (10, 0) and is 5.
    double t = std::clamp(((p.x - s.a.x) * dx + (p.y - s.a.y) * dy) / length2, 0.0, 1.0);
    return distance(p, {s.a.x + t * dx, s.a.y + t * dy});
}

std::vector<MapPoint> samples(MapPoint a, MapPoint b) {
    double length = distance(a, b);
    // At least four steps, however short the segment: length 50 gives 12 steps and 13 points,
    // length 10 gives 4 steps of 2.5.
    int k = std::max(int(std::floor(length * 0.25)), 4);
    std::vector<MapPoint> out;
    out.reserve(std::size_t(k) + 1);
    for (int j = 0; j <= k; ++j) out.push_back({a.x + (b.x - a.x) * j / k, a.y + (b.y - a.y) * j / k});
    return out;
}

// The box of `size` anchored at `a` on the side the direction points to.
MapRect boxAt(MapPoint a, double angle, MapSize size) {
    double c = std::cos(angle), s = std::sin(angle);
    // At angle 0 a 60 × 14 box anchored at (100, 50) covers x 100 to 160 and y 43 to 57. As y
    // grows downwards, a positive sine puts the box below its anchor.
    double x = c > sideThreshold ? a.x : c < -sideThreshold ? a.x - size.width : a.x - size.width / 2;
    double y = s > sideThreshold ? a.y : s < -sideThreshold ? a.y - size.height : a.y - size.height / 2;
    return {x, y, size.width, size.height};
}

}  // namespace

// Gaps between a node's radius and the box anchor. They must stay in rising order, and the first
// is special: findSpot() draws no leader for it.
const std::vector<double>& rings() {
    static const std::vector<double> gaps{7, 18, 32, 48, 66, 88, 112, 140, 175};
    return gaps;
}

// The order is the preference: right, left, above, below, then the diagonals, upper before lower.
// The cost is just the position in the list, so it rises with it.
std::vector<std::pair<double, double>> directions(bool near) {
    static const std::vector<double> angles{
        0,       pi,     -pi / 2,    pi / 2,     -pi / 4,    -3 * pi / 4, pi / 4,      3 * pi / 4,
        -pi / 8, pi / 8, 3 * pi / 8, 5 * pi / 8, 7 * pi / 8, 9 * pi / 8,  11 * pi / 8, 13 * pi / 8};
    std::vector<std::pair<double, double>> out;
    std::size_t n = near ? 8 : angles.size();
    for (std::size_t i = 0; i < n; ++i) out.emplace_back(angles[i], double(i));
    return out;
}

MapSize defaultBadgeSize(int count) {
    return {double((std::to_string(count).size() + 1) * 7 + 10), 15};
}

bool segmentHits(MapPoint a, MapPoint b, const MapRect& rect) {
    for (const auto& p : samples(a, b))
        if (rect.contains(p)) return true;
    return false;
}

namespace {

// Close nodes share the label of the first kept one near them: the kept
// nodes, and the members of each one's stack.
struct Stacks {
    std::vector<Item> kept;
    std::map<std::int64_t, std::vector<std::int64_t>> members;

    // Returns a reference in either case, so a node without a stack gets one shared empty list.
    const std::vector<std::int64_t>& of(std::int64_t id) const {
        static const std::vector<std::int64_t> none;
        auto it = members.find(id);
        return it == members.end() ? none : it->second;
    }
};

// The nodes by priority, the close ones stacked under the first near them;
// the kept ones are then ordered by priority and the size of their stacks.
Stacks stackCloseNodes(const std::vector<Item>& items, double stackDistance) {
    std::vector<Item> sorted = items;
    // Equal priorities fall back to the id, so the outcome does not hang on the order of the
    // input.
    std::stable_sort(sorted.begin(), sorted.end(), [](const Item& a, const Item& b) {
        return a.priority != b.priority ? a.priority > b.priority : a.id < b.id;
    });
    Stacks stacks;
    for (const auto& item : sorted) {
        // Compares with kept nodes only, so stacks do not chain. With a distance of 15 and equal
        // priorities, nodes 1, 2 and 3 at x 0, 10 and 20 give node 2 to node 1, while node 3 is
        // kept, being 20 away from node 1.
        auto host = std::find_if(stacks.kept.begin(), stacks.kept.end(), [&](const Item& k) {
            return distance(k.center, item.center) < stackDistance;
        });
        if (host != stacks.kept.end())
            stacks.members[host->id].push_back(item.id);
        else
            stacks.kept.push_back(item);
    }
    // Each member adds 25 to the weight: priority 40 with two members (90) goes before priority 60
    // with one (85). Members are keyed by id, so reordering the kept nodes leaves them intact.
    std::stable_sort(stacks.kept.begin(), stacks.kept.end(), [&](const Item& a, const Item& b) {
        double ka = a.priority + 25.0 * double(stacks.of(a.id).size());
        double kb = b.priority + 25.0 * double(stacks.of(b.id).size());
        return ka != kb ? ka > kb : a.id < b.id;
    });
    return stacks;
}

// The map as the labels fill it: what a new label must keep clear of.
struct Layout {
    // Items and bounds are references and must outlive the layout; obstacles start as a copy of
    // the reserved rectangles and grow with each label.
    const std::vector<Item>& items;
    const MapRect& bounds;
    std::vector<MapRect> obstacles;
    std::vector<Segment> leaders;

    // Measures from each node's centre to the nearest point of the box, which is the centre itself
    // when the box covers it. The label's own node is tested too.
    bool hitsNode(const MapRect& r) const {
        for (const auto& item : items)
            if (distance(item.center, r.clamp(item.center)) < item.radius + 2.5) return true;
        return false;
    }
    bool leaderHits(const MapRect& r) const {
        for (const auto& s : leaders)
            if (segmentHits(s.a, s.b, r)) return true;
        return false;
    }
};

// A box that lies within the map and clear of every label, node and leader
// placed before.
bool boxIsFree(const Layout& layout, const MapRect& candidate) {
    if (!layout.bounds.contains(candidate)) return false;
    // Boxes keep 3 points apart sideways and 1.5 up and down; a gap of exactly that much passes,
    // since shared edges do not intersect.
    for (const auto& o : layout.obstacles)
        if (candidate.intersects(o.grown(3, 1.5))) return false;
    return !layout.hitsNode(candidate) && !layout.leaderHits(candidate.grown(1, 1));
}

// Whether a leader from the node crosses a label, another leader, or a node
// that does not overlap this one.
bool leaderIsBlocked(const Layout& layout, const Item& item, const Segment& seg) {
    for (const auto& o : layout.obstacles)
        if (segmentHits(seg.a, seg.b, o)) return true;
    for (const auto& l : layout.leaders)
        if (properlyCross(seg, l)) return true;
    for (const auto& other : layout.items) {
        if (other.id == item.id) continue;
        // Circles that overlap this node's own are skipped, as a leader starting at its rim could
        // hardly avoid them.
        if (distance(other.center, item.center) < item.radius + other.radius) continue;
        if (distanceToSegment(other.center, seg) < other.radius + 2) return true;
    }
    return false;
}

struct Spot {
    MapRect rect;
    std::optional<Segment> leader;
};

// The cheapest free spot for a box beside the node, ring by ring outwards;
// past the first ring the label needs a leader line that is clear too.
std::optional<Spot> findSpot(const Layout& layout, const Item& item, MapSize box) {
    // Distance outranks direction: every direction of a ring is tried before the next ring. That
    // makes 8 + 8 × 16 = 136 tries before the node is given up.
    for (std::size_t ring = 0; ring < rings().size(); ++ring) {
        double d = item.radius + rings()[ring];
        for (const auto& [angle, cost] : directions(ring == 0)) {
            MapPoint anchor{item.center.x + d * std::cos(angle), item.center.y + d * std::sin(angle)};
            MapRect candidate = boxAt(anchor, angle, box);
            if (!boxIsFree(layout, candidate)) continue;
            std::optional<Segment> leader;
            if (ring > 0) {
                // Runs from 2 points outside the node's rim to the point of the box nearest to the
                // node's centre.
                Segment seg{{item.center.x + (item.radius + 2) * std::cos(angle),
                             item.center.y + (item.radius + 2) * std::sin(angle)},
                            candidate.clamp(item.center)};
                if (leaderIsBlocked(layout, item, seg)) continue;
                leader = seg;
            }
            // Costs rise with the list, so the first passing direction is the cheapest.
            return Spot{candidate, leader};
        }
    }
    return std::nullopt;
}

// Nodes without a spot join the nearest placed label, with their stacks.
void joinNearest(std::map<std::int64_t, Placed>& result, const std::vector<Item>& unplaced,
                 const std::vector<Item>& items, const Stacks& stacks) {
    auto centerOf = [&](std::int64_t id) {
        for (const auto& item : items)
            if (item.id == id) return item.center;
        return MapPoint{};
    };
    for (const auto& item : unplaced) {
        if (result.empty()) break;
        // The distance runs to the node that owns a label, not to the label's box. Ties keep the
        // lower id, because the map is walked in id order. The pointer stays valid, as nothing is
        // inserted into the map here.
        Placed* nearest = nullptr;
        double best = 0;
        for (auto& [id, placed] : result) {
            double d = distance(centerOf(id), item.center);
            if (!nearest || d < best) {
                nearest = &placed;
                best = d;
            }
        }
        nearest->joined.push_back(item.id);
        const auto& stack = stacks.of(item.id);
        nearest->joined.insert(nearest->joined.end(), stack.begin(), stack.end());
    }
}

// Labels that received members only now try for a badge, right then left.
void addLateBadges(std::map<std::int64_t, Placed>& result, Layout& layout, const BadgeSize& badgeSize) {
    for (auto& [id, placed] : result) {
        // A label that got its badge along with its spot keeps that box.
        if (placed.joined.empty() || placed.badge) continue;
        MapSize s = badgeSize(int(placed.joined.size()));
        MapRect right{placed.rect.maxX() + 4, placed.rect.midY() - s.height / 2, s.width, s.height};
        MapRect left{placed.rect.minX() - 4 - s.width, right.y, s.width, s.height};
        for (const auto& box : {right, left}) {
            if (!layout.bounds.contains(box) || layout.hitsNode(box)) continue;
            bool blocked = false;
            for (const auto& o : layout.obstacles)
                if (!(o == placed.rect) && box.intersects(o)) blocked = true;
            for (const auto& l : layout.leaders)
                if (!blocked && segmentHits(l.a, l.b, box)) blocked = true;
            if (blocked) continue;
            placed.badge = box;
            // The new badge blocks the badges of labels still to come. If neither side is free,
            // the label keeps its joined nodes without a badge.
            layout.obstacles.push_back(box);
            break;
        }
    }
}

}  // namespace

// Ids key the stacks and the result and tell a node from the others, so each item needs its own.
std::map<std::int64_t, Placed> place(const std::vector<Item>& items, const MapRect& bounds,
                                     const std::vector<MapRect>& reserved, double stackDistance,
                                     const BadgeSize& badgeSize) {
    std::map<std::int64_t, Placed> result;
    const Stacks stacks = stackCloseNodes(items, stackDistance);
    Layout layout{items, bounds, reserved, {}};
    std::vector<Item> unplaced;
    for (const auto& item : stacks.kept) {
        const auto& stack = stacks.of(item.id);
        std::size_t n = stack.size();
        MapSize s = n ? badgeSize(int(n)) : MapSize{};
        // Text and badge are searched for as one box with a gap of 4 between them. Text of 60 × 14
        // with two members has a default badge of 24 × 15 and so asks for 88 × 15.
        MapSize box =
            n ? MapSize{item.size.width + 4 + s.width, std::max(item.size.height, s.height)} : item.size;
        auto spot = findSpot(layout, item, box);
        if (!spot) {
            unplaced.push_back(item);
            continue;
        }
        const MapRect& found = spot->rect;
        Placed placed;
        placed.id = item.id;
        placed.rect = {found.minX(), found.midY() - item.size.height / 2, item.size.width, item.size.height};
        if (n) {
            placed.joined = stack;
            placed.badge = MapRect{found.maxX() - s.width, found.midY() - s.height / 2, s.width, s.height};
        }
        if (spot->leader) {
            placed.leader = std::vector<MapPoint>{spot->leader->a, spot->leader->b};
            layout.leaders.push_back(*spot->leader);
        }
        // The whole box goes in, badge included, so that later labels keep clear of both.
        layout.obstacles.push_back(found);
        result.emplace(item.id, std::move(placed));
    }
    // Joining has to come before the late badges, which are sized by the number of joined nodes.
    joinNearest(result, unplaced, items, stacks);
    addLateBadges(result, layout, badgeSize);
    return result;
}

std::optional<std::int64_t> neighbour(MapPoint from, double dx, double dy,
                                      const std::vector<std::pair<std::int64_t, MapPoint>>& among,
                                      std::optional<std::int64_t> excluding) {
    struct Candidate {
        std::int64_t id;
        double score;
        bool cone;
    };
    std::vector<Candidate> candidates;
    for (const auto& [id, point] : among) {
        if (excluding && id == *excluding) continue;
        double ox = point.x - from.x, oy = point.y - from.y;
        double along = dx * ox + dy * oy;
        // Drops points behind, level with or barely ahead of the start. The negated test also
        // drops a NaN.
        if (!(along > 2)) continue;
        double off = std::abs(dy * ox - dx * oy);
        // Sideways distance weighs 2.2 times as much as distance ahead. Going right with (1, 0), a
        // point at offset (30, 10) scores 52 and one at (5, 20) scores 49, but the second lies
        // outside the cone, since 20 × 0.5 is more than 5, and loses.
        candidates.push_back({id, along + 2.2 * off, off * 0.5 <= along});
    }
    // Points outside the cone count only when there is none inside it, so a lone node far to the
    // side can still be reached.
    bool anyCone =
        std::any_of(candidates.begin(), candidates.end(), [](const Candidate& c) { return c.cone; });
    std::optional<Candidate> best;
    for (const auto& c : candidates) {
        if (anyCone && !c.cone) continue;
        if (!best || c.score < best->score) best = c;
    }
    if (!best) return std::nullopt;
    return best->id;
}

}  // namespace stillbrook::LabelLayout
