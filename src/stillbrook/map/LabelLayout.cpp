// Label placement by rings of candidate spots around each node, best first.
#include "stillbrook/map/LabelLayout.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

namespace stillbrook::LabelLayout {

namespace {

constexpr double pi = std::numbers::pi;
constexpr double sideThreshold = 0.35;

struct Segment {
    MapPoint a;
    MapPoint b;
};

double cross(MapPoint o, MapPoint a, MapPoint b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// Each segment's ends lie strictly on opposite sides of the other's line.
bool properlyCross(const Segment& s, const Segment& t) {
    return cross(s.a, s.b, t.a) * cross(s.a, s.b, t.b) < 0 && cross(t.a, t.b, s.a) * cross(t.a, t.b, s.b) < 0;
}

double distanceToSegment(MapPoint p, const Segment& s) {
    double dx = s.b.x - s.a.x, dy = s.b.y - s.a.y;
    double length2 = dx * dx + dy * dy;
    if (length2 == 0) return distance(p, s.a);
    double t = std::clamp(((p.x - s.a.x) * dx + (p.y - s.a.y) * dy) / length2, 0.0, 1.0);
    return distance(p, {s.a.x + t * dx, s.a.y + t * dy});
}

std::vector<MapPoint> samples(MapPoint a, MapPoint b) {
    double length = distance(a, b);
    int k = std::max(int(std::floor(length * 0.25)), 4);
    std::vector<MapPoint> out;
    out.reserve(std::size_t(k) + 1);
    for (int j = 0; j <= k; ++j) out.push_back({a.x + (b.x - a.x) * j / k, a.y + (b.y - a.y) * j / k});
    return out;
}

// The box of `size` anchored at `a` on the side the direction points to.
MapRect boxAt(MapPoint a, double angle, MapSize size) {
    double c = std::cos(angle), s = std::sin(angle);
    double x = c > sideThreshold ? a.x : c < -sideThreshold ? a.x - size.width : a.x - size.width / 2;
    double y = s > sideThreshold ? a.y : s < -sideThreshold ? a.y - size.height : a.y - size.height / 2;
    return {x, y, size.width, size.height};
}

}  // namespace

const std::vector<double>& rings() {
    static const std::vector<double> gaps{7, 18, 32, 48, 66, 88, 112, 140, 175};
    return gaps;
}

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

std::map<std::int64_t, Placed> place(const std::vector<Item>& items, const MapRect& bounds,
                                     const std::vector<MapRect>& reserved, double stackDistance,
                                     const BadgeSize& badgeSize) {
    std::map<std::int64_t, Placed> result;
    std::vector<Item> sorted = items;
    std::stable_sort(sorted.begin(), sorted.end(), [](const Item& a, const Item& b) {
        return a.priority != b.priority ? a.priority > b.priority : a.id < b.id;
    });

    // Close nodes share the label of the first kept one near them.
    std::vector<Item> kept;
    std::map<std::int64_t, std::vector<std::int64_t>> stacks;
    for (const auto& item : sorted) {
        auto host = std::find_if(kept.begin(), kept.end(), [&](const Item& k) {
            return distance(k.center, item.center) < stackDistance;
        });
        if (host != kept.end())
            stacks[host->id].push_back(item.id);
        else
            kept.push_back(item);
    }
    auto stackOf = [&](std::int64_t id) -> const std::vector<std::int64_t>& {
        static const std::vector<std::int64_t> none;
        auto it = stacks.find(id);
        return it == stacks.end() ? none : it->second;
    };
    std::stable_sort(kept.begin(), kept.end(), [&](const Item& a, const Item& b) {
        double ka = a.priority + 25.0 * double(stackOf(a.id).size());
        double kb = b.priority + 25.0 * double(stackOf(b.id).size());
        return ka != kb ? ka > kb : a.id < b.id;
    });

    std::vector<MapRect> obstacles = reserved;
    std::vector<Segment> leaders;
    std::vector<Item> unplaced;
    auto hitsNode = [&](const MapRect& r) {
        for (const auto& item : items)
            if (distance(item.center, r.clamp(item.center)) < item.radius + 2.5) return true;
        return false;
    };
    auto leaderHits = [&](const MapRect& r) {
        for (const auto& s : leaders)
            if (segmentHits(s.a, s.b, r)) return true;
        return false;
    };

    for (const auto& item : kept) {
        const auto& stack = stackOf(item.id);
        std::size_t n = stack.size();
        MapSize s = n ? badgeSize(int(n)) : MapSize{};
        MapSize box =
            n ? MapSize{item.size.width + 4 + s.width, std::max(item.size.height, s.height)} : item.size;
        std::optional<MapRect> found;
        std::optional<Segment> foundLeader;
        for (std::size_t ring = 0; ring < rings().size() && !found; ++ring) {
            double d = item.radius + rings()[ring];
            for (const auto& [angle, cost] : directions(ring == 0)) {
                MapPoint anchor{item.center.x + d * std::cos(angle), item.center.y + d * std::sin(angle)};
                MapRect candidate = boxAt(anchor, angle, box);
                if (!bounds.contains(candidate)) continue;
                bool blocked = false;
                for (const auto& o : obstacles)
                    if (candidate.intersects(o.grown(3, 1.5))) {
                        blocked = true;
                        break;
                    }
                if (blocked || hitsNode(candidate) || leaderHits(candidate.grown(1, 1))) continue;
                std::optional<Segment> leader;
                if (ring > 0) {
                    Segment seg{{item.center.x + (item.radius + 2) * std::cos(angle),
                                 item.center.y + (item.radius + 2) * std::sin(angle)},
                                candidate.clamp(item.center)};
                    bool bad = false;
                    for (const auto& o : obstacles)
                        if (segmentHits(seg.a, seg.b, o)) bad = true;
                    for (const auto& l : leaders)
                        if (!bad && properlyCross(seg, l)) bad = true;
                    for (const auto& other : items) {
                        if (bad) break;
                        if (other.id == item.id) continue;
                        if (distance(other.center, item.center) < item.radius + other.radius) continue;
                        if (distanceToSegment(other.center, seg) < other.radius + 2) bad = true;
                    }
                    if (bad) continue;
                    leader = seg;
                }
                // Costs rise with the list, so the first passing direction is the cheapest.
                found = candidate;
                foundLeader = leader;
                break;
            }
        }
        if (!found) {
            unplaced.push_back(item);
            continue;
        }
        Placed placed;
        placed.id = item.id;
        placed.rect = {found->minX(), found->midY() - item.size.height / 2, item.size.width,
                       item.size.height};
        if (n) {
            placed.joined = stack;
            placed.badge = MapRect{found->maxX() - s.width, found->midY() - s.height / 2, s.width, s.height};
        }
        if (foundLeader) {
            placed.leader = std::vector<MapPoint>{foundLeader->a, foundLeader->b};
            leaders.push_back(*foundLeader);
        }
        obstacles.push_back(*found);
        result.emplace(item.id, std::move(placed));
    }

    // Nodes without a spot join the nearest placed label.
    auto centerOf = [&](std::int64_t id) {
        for (const auto& item : items)
            if (item.id == id) return item.center;
        return MapPoint{};
    };
    for (const auto& item : unplaced) {
        if (result.empty()) break;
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
        const auto& stack = stackOf(item.id);
        nearest->joined.insert(nearest->joined.end(), stack.begin(), stack.end());
    }

    // Labels that received members only now try for a badge, right then left.
    for (auto& [id, placed] : result) {
        if (placed.joined.empty() || placed.badge) continue;
        MapSize s = badgeSize(int(placed.joined.size()));
        MapRect right{placed.rect.maxX() + 4, placed.rect.midY() - s.height / 2, s.width, s.height};
        MapRect left{placed.rect.minX() - 4 - s.width, right.y, s.width, s.height};
        for (const auto& box : {right, left}) {
            if (!bounds.contains(box) || hitsNode(box)) continue;
            bool blocked = false;
            for (const auto& o : obstacles)
                if (!(o == placed.rect) && box.intersects(o)) blocked = true;
            for (const auto& l : leaders)
                if (!blocked && segmentHits(l.a, l.b, box)) blocked = true;
            if (blocked) continue;
            placed.badge = box;
            obstacles.push_back(box);
            break;
        }
    }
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
        if (!(along > 2)) continue;
        double off = std::abs(dy * ox - dx * oy);
        candidates.push_back({id, along + 2.2 * off, off * 0.5 <= along});
    }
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
