#pragma once
// PositionNode: one node of a small point graph (waypoints, mover links)
// with its neighbours in the order their links were added, and the graph
// searches over such nodes: every simple route (depth first, explicit stack)
// and the first-found route (a node is tried at most once, so the route is
// not necessarily the shortest).
//
// The searches keep their scratch on the caller's stack, so searches on one
// map may run on several threads as long as nothing edits the map.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/util/UtilityRandom.h"
#include "engine/math/Vector.h"

namespace BF {

class PositionNode : public AnyObject {
public:
    using Map = std::unordered_map<int32_t, std::shared_ptr<PositionNode>>;
    using Route = std::vector<PositionNode*>;  // first waypoint first
    using Routes = std::vector<Route>;
    // Links a and b both ways, making their nodes on first use.
    using LinkFn = std::function<void(int32_t a, int32_t b)>;

    int32_t index = 0;
    engine::Vector3 position;
    // Neighbours in link order. Raw pointers into the owning map; a map that
    // is dropped clears them first (Release).
    std::vector<PositionNode*> links;

    PositionNode() = default;
    PositionNode(int32_t index_, const engine::Vector3& position_) : index(index_), position(position_) {}

    // The neighbour with that index, or null.
    PositionNode* GetLink(int32_t neighbour) const;

    // Builds a map: `add` receives the link function and calls it for each
    // pair. A pair naming a point outside `points` is logged and skipped; a
    // point linked to itself and a pair linked a second time are logged and
    // the first link kept.
    static Map RecalculatePointToPoints(std::span<const engine::Vector3> points,
                                        const std::function<void(const LinkFn&)>& add);
    // Clears every node's links and the map, so nodes still held elsewhere
    // keep no pointer into it.
    static void Release(Map& nodes);

    // A uniformly chosen neighbour; null (logged) when the node has none.
    PositionNode* RandomLink() const;

    // Every simple route from this node to `target`, in discovery order;
    // empty when there is none.
    Routes Find(int32_t target) const;
    // Visits every simple route from this node to `target` in discovery
    // order with its planar length (summed from the first step on).
    void ForEachRoute(int32_t target, const std::function<void(const Route&, float distance)>& visit) const;
    static Routes Finds(const Map& nodes, int32_t start, int32_t end);
    // The shortest route of Finds (first wins ties); empty when there is none.
    static Route FindMin(const Map& nodes, int32_t start, int32_t end);
    static const Route* FindMin(const Routes& nss);
    static float GetDistance(std::span<PositionNode* const> route);

    // The first-found search from this node, appending to `nodes`; `tried`
    // holds the indices already tried and grows.
    bool Find(int32_t target, Route& nodes, std::unordered_set<int32_t>& tried) const;
    // Clears `route`, puts the start into it and runs the first-found search;
    // on failure `route` is emptied. A start not in the map logs
    // "{0} not find!" and answers false.
    static bool Find(const Map& nodes, int32_t start, int32_t end, Route& route);

    std::string ToString() const;
};

}  // namespace BF
