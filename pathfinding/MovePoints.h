#pragma once
// MovePoints: a small hand-made graph for scripted movers: points joined by
// links that are walked or jumped. It answers the link between two points, a
// random neighbour, and a cached first-found route between two points as a
// PositionPath (the reverse direction is cached at the same time).
//
// The link table, the node map and the route cache are built on first use;
// every editing operation drops all three. Main thread only.
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "engine/content/EngineTypes.h"
#include "engine/math/Vector.h"
#include "engine/objects/Component.h"
#include "pathfinding/PositionNode.h"
#include "pathfinding/PositionPath.h"
#include "runtime/Collections.h"

namespace BF {

class MovePoints : public engine::Behaviour, public engine::IStoredFieldCallbacks {
public:
    struct Link {
        int16_t start = 0, end = 0;
        bool isJump = false;
        Link() = default;
        Link(int16_t s, int16_t e, bool jump = false) : start(s), end(e), isJump(jump) {}
        // The same for both directions: the pair key of (larger, smaller).
        int32_t key() const;
    };
    struct CachePath {
        int16_t startIndex = 0, endIndex = 0;
        std::shared_ptr<PositionPath> path;  // null: no route
    };

    std::vector<engine::Vector3> points;
    std::vector<Link> links;

    // The stored form of the two lists (fields "points" and "links"), read
    // into the lists above when the fields are set, written from them
    // before they are read.
    rt::ArrayOf<engine::Vector3> storedPoints;
    rt::ListOf<Link> storedLinks;

    void OnBeforeStore() override;
    // Takes the stored lists and drops the link table, node map and routes.
    void OnAfterRestore() override;

    // Appends a walking link; false when an end is negative, they are equal
    // or a link joins them already.
    bool AddPath(int32_t start, int32_t end);
    // A walking link becomes a jump, a jump is removed; false when nothing changed.
    bool ToggleMoveType(int32_t start, int32_t end);
    void RemovePath(int32_t start, int32_t end);
    void RemovePoint(int32_t index);
    // Drops self links and repeated pairs (the first stays), then reports
    // each index below the number of distinct indices named that no
    // remaining link uses: "点{0}没有任何链接!".
    void CheckVaild();

    // The link joining s and e in either order; std::out_of_range when none does.
    const Link& GetLink(int32_t s, int32_t e);
    // The node map, built on first use with the links added last to first.
    const PositionNode::Map& currentLink();
    // The node of a point, or null.
    PositionNode* GetPositionNode(int32_t index);
    // A uniformly chosen neighbour's index; −1 (logged) when the point has none.
    int32_t RandomLinkIndex(int32_t index);
    // The first-found route from start to end, or null (logged once per pair).
    std::shared_ptr<PositionPath> FindPath(int32_t start, int32_t end);

private:
    void Drop();

    std::optional<std::unordered_map<int32_t, Link>> allLinks;
    std::unordered_map<int32_t, CachePath> cachePath;
    std::optional<PositionNode::Map> positionLinks;
};

}  // namespace BF
