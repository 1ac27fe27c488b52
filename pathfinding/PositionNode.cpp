/*
 * Builds a graph of numbered points joined by two-way links and searches it for routes.
 * RecalculatePointToPoints makes the nodes while a caller's function names the pairs; the map owns
 * the nodes, and links and routes hold raw pointers into it, so a route must not outlive its
 * nodes. Two searches run on the result. ForEachRoute enumerates the simple routes and feeds Find,
 * Finds and FindMin, while the Find that takes a tried set stops at the first route it meets.
 * Distances are measured in the plane.
 */
#include "pathfinding/PositionNode.h"

#include <algorithm>

#include "core/log/Log.h"
#include "engine/math/Random.h"
#include "runtime/Format.h"

namespace BF {

using engine::Vector2;
using engine::Vector3;

namespace {

float StepLength(const PositionNode& a, const PositionNode& b) {
    return Vector2::Distance(Vector2(a.position), Vector2(b.position));
}

bool OnStack(const PositionNode::Route& stack, const PositionNode* node) {
    return std::find(stack.begin(), stack.end(), node) != stack.end();
}

}  // namespace

PositionNode* PositionNode::GetLink(int32_t neighbour) const {
    for (PositionNode* n : links)
        if (n->index == neighbour) return n;
    return nullptr;
}

// A node is made only when a valid link names its point, so a point without links has no entry in
// the map and a search starting there finds nothing.
PositionNode::Map PositionNode::RecalculatePointToPoints(std::span<const Vector3> points,
                                                         const std::function<void(const LinkFn&)>& add) {
    Map nodes;
    // References the map slot, but hands out the address of the shared node, which stays put when
    // a later insertion rehashes the map.
    auto node = [&](int32_t i) -> PositionNode* {
        auto& slot = nodes[i];
        if (!slot) slot = std::make_shared<PositionNode>(i, points[size_t(i)]);
        return slot.get();
    };
    const int64_t count = int64_t(points.size());
    // Captures this call's locals by reference, so add may use the function only while it runs and
    // must not store it.
    LinkFn link = [&](int32_t a, int32_t b) {
        if (a < 0 || b < 0 || a >= count || b >= count) {
            Log::Error("link {0}->{1} names a point that does not exist ({2} points), skipped", a, b, count);
            return;
        }
        if (a == b) {
            Log::Error("link {0}->{1} joins a point to itself, skipped", a, b);
            return;
        }
        PositionNode* na = node(a);
        PositionNode* nb = node(b);
        // Looking at one side is enough because links are added in pairs; 1->0 after 0->1 is
        // caught here too.
        if (na->GetLink(b)) {
            Log::Error("link {0}->{1} repeats a pair already linked, the first link kept", a, b);
            return;
        }
        na->links.push_back(nb);
        nb->links.push_back(na);
    };
    add(link);
    return nodes;
}

void PositionNode::Release(Map& nodes) {
    // Links are cleared before the map lets go of its nodes, since a node kept alive by another
    // shared pointer would otherwise point at destroyed neighbours.
    for (auto& [i, n] : nodes)
        if (n) n->links.clear();
    nodes.clear();
}

PositionNode* PositionNode::RandomLink() const {
    if (links.empty()) {
        Log::Error("point {0} has no link to choose from", index);
        return nullptr;
    }
    return links[size_t(engine::Random::Range(0, int32_t(links.size())))];
}

// Depth-first walk in link order. With links 0-1, 1-2 and 0-2, going from 0 to 2 visits 0,1,2 and
// then 0,2. The number of routes can grow exponentially with the links, so keep graphs small. The
// route passed to visit is the working stack, so a visitor that wants to keep it must copy it, as
// Find does.
void PositionNode::ForEachRoute(int32_t target, const std::function<void(const Route&, float)>& visit) const {
    struct Frame {
        const PositionNode* node;
        size_t next;
    };
    // At the top of the loop stack, lengths and frames have equal depth; every push and pop below
    // has to keep them so.
    Route stack{const_cast<PositionNode*>(this)};
    std::vector<float> lengths{0.0f};  // planar length of the stack up to each depth
    std::vector<Frame> frames{{this, 0}};
    while (!frames.empty()) {
        Frame& f = frames.back();
        if (f.next == f.node->links.size()) {
            frames.pop_back();
            stack.pop_back();
            lengths.pop_back();
            continue;
        }
        PositionNode* nb = f.node->links[f.next++];
        // Only nodes on the current route are barred, so a node may appear again in another route.
        // The start is on the stack throughout, so asking for the start itself yields no route.
        if (OnStack(stack, nb)) continue;
        lengths.push_back(lengths.back() + StepLength(*stack.back(), *nb));
        stack.push_back(nb);
        // The target gets no frame: it is reported and removed at once, so no route runs through
        // it and beyond.
        if (nb->index == target) {
            visit(stack, lengths.back());
            stack.pop_back();
            lengths.pop_back();
            continue;
        }
        // May reallocate frames and leave f dangling, so f must not be used after this.
        frames.push_back({nb, 0});
    }
}

PositionNode::Routes PositionNode::Find(int32_t target) const {
    Routes routes;
    ForEachRoute(target, [&](const Route& r, float) { routes.push_back(r); });
    return routes;
}

PositionNode::Routes PositionNode::Finds(const Map& nodes, int32_t start, int32_t end) {
    auto it = nodes.find(start);
    if (it == nodes.end() || !it->second) return {};
    return it->second->Find(end);
}

PositionNode::Route PositionNode::FindMin(const Map& nodes, int32_t start, int32_t end) {
    const Routes all = Finds(nodes, start, end);
    // best points into all, so the route is copied out before all goes away.
    const Route* best = FindMin(all);
    return best ? *best : Route{};
}

const PositionNode::Route* PositionNode::FindMin(const Routes& nss) {
    const Route* best = nullptr;
    float bestDistance = 0;
    for (const Route& r : nss) {
        const float d = GetDistance(r);
        if (!best || d < bestDistance) {
            best = &r;
            bestDistance = d;
        }
    }
    return best;
}

float PositionNode::GetDistance(std::span<PositionNode* const> route) {
    float sum = 0;
    for (size_t i = 1; i < route.size(); ++i) sum += StepLength(*route[i - 1], *route[i]);
    return sum;
}

// On failure nodes is back to what the caller passed in, but tried keeps its additions. The caller
// puts this node into both beforehand, as the static Find does.
bool PositionNode::Find(int32_t target, Route& nodes, std::unordered_set<int32_t>& tried) const {
    // The recursive search, kept on an explicit stack: a node links straight
    // to the target, or each untried neighbour in link order is tried in turn.
    struct Frame {
        const PositionNode* node;
        size_t next;
    };
    std::vector<Frame> frames;
    auto enter = [&](const PositionNode* n) {
        // A direct link to the target wins over any detour: with links 0-1, 1-2 and 0-2, the
        // search from 0 to 2 gives 0,2 even though 1 comes first in link order.
        if (PositionNode* t = n->GetLink(target)) {
            nodes.push_back(t);
            return true;
        }
        frames.push_back({n, 0});
        return false;
    };
    if (enter(this)) return true;
    while (!frames.empty()) {
        Frame& f = frames.back();
        if (f.next == f.node->links.size()) {
            frames.pop_back();
            // The starting node was added by the caller, not by this loop, so nothing is removed
            // when its own frame ends.
            if (!frames.empty()) nodes.pop_back();  // the neighbour tried from the frame below
            continue;
        }
        PositionNode* nb = f.node->links[f.next++];
        // An index stays in tried after its branch fails, so a dead end is explored once and
        // cycles end.
        if (!tried.insert(nb->index).second) continue;
        nodes.push_back(nb);
        if (enter(nb)) return true;
    }
    return false;
}

bool PositionNode::Find(const Map& nodes, int32_t start, int32_t end, Route& route) {
    route.clear();
    auto it = nodes.find(start);
    if (it == nodes.end() || !it->second) {
        Log::Error("{0} not find!", start);
        return false;
    }
    std::unordered_set<int32_t> tried{start};
    route.push_back(it->second.get());
    if (it->second->Find(end, route, tried)) return true;
    route.clear();
    return false;
}

std::string PositionNode::ToString() const {
    return rt::Format("{0} ({1}, {2}, {3})", index, position.x, position.y, position.z);
}

}  // namespace BF
