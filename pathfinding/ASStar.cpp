/*
 * Runs a four- or eight-way A* over a sparse cell map and returns the cells to step through.
 * InitAstar must fill PointMap first; FindGridPath then looks up both cells, lets FindPath write
 * parents and costs into the points, and has ShowPath turn the parent links into a list. The
 * search state lives in those shared points and in openList and closeList, so ShowPath also clears
 * the parents it finds there before the next search.
 */
#include "pathfinding/ASStar.h"

#include <algorithm>
#include <cstdlib>

#include "runtime/Builder.h"

namespace BF {

using engine::Vector2Int;

namespace {

// Compares addresses, which is enough because PointMap holds one point per cell. The scan is
// linear, so a turn costs more as the lists grow.
bool Contains(const std::vector<ASStarPoint*>& list, const ASStarPoint* p) {
    return std::find(list.begin(), list.end(), p) != list.end();
}

}  // namespace

void ASStar::InitAstar(const MapData& mapData) {
    PointMap.clear();
    openList.clear();
    closeList.clear();
    for (const auto& [cell, value] : mapData) {
        auto point = std::make_unique<ASStarPoint>(cell.x, cell.y, nullptr);
        point->Walkable = value == 0;
        PointMap[cell] = std::move(point);
    }
}

// A cell absent from the map is ignored, not added.
void ASStar::SetWalkType(Vector2Int cell, int32_t type) {
    if (ASStarPoint* p = GetPoint(cell)) p->Walkable = type == 0;
}

bool ASStar::CanWalkble(Vector2Int cell) const {
    const ASStarPoint* p = GetPoint(cell);
    return p != nullptr && p->Walkable;
}

ASStarPoint* ASStar::GetPoint(Vector2Int cell) const {
    const auto it = PointMap.find(cell);
    return it == PointMap.end() ? nullptr : it->second.get();
}

// Drops the whole map, not just the links: until InitAstar runs again, FindGridPath returns an
// empty path.
void ASStar::ResetLinks() {
    // The lists point into the map's points: they go with them.
    openList.clear();
    closeList.clear();
    PointMap.clear();
}

std::vector<Vector2Int> ASStar::FindGridPath(Vector2Int start, Vector2Int end) {
    // A start outside the map needs no test here: FindPath returns at once and ShowPath finds no
    // parent on end. A blocked start is accepted, since walkability is tested on end and on
    // neighbours.
    if (!CanWalkble(end)) return {};
    ASStarPoint* from = GetPoint(start);
    ASStarPoint* to = GetPoint(end);
    FindPath(from, to);
    return ShowPath(from, to);
}

void ASStar::FindPath(ASStarPoint* start, ASStarPoint* end) {
    if (start == nullptr || end == nullptr) return;
    openList.clear();
    closeList.clear();
    // G counts from this search's start (a G left by an earlier search would
    // carry over and grow search after search).
    start->G = 0;
    // The F of start may be stale, but as the sole open entry it is picked whatever its value.
    openList.push_back(start);
    // Every turn closes one point for good, so this ends within the map's size.
    while (!openList.empty()) {
        ASStarPoint* p = FindMinFOfPoint(openList);
        openList.erase(std::find(openList.begin(), openList.end(), p));
        closeList.push_back(p);
        for (ASStarPoint* n : PointsFilter(GetSurroundPoints(p), closeList)) {
            if (Contains(openList, n)) {
                // A diagonal step costs 1 as well. With p->G at 3 and n->G at 6, g is 4, so n is
                // relinked to p.
                const int32_t g = p->G + 1;
                if (g < n->G) n->UpdateParent(p, g);
            } else {
                // The parent goes in first because CalcF derives G from it.
                n->Parent(p);
                CalcF(n, end);
                openList.push_back(n);
            }
        }
        // Stops once end is opened, as its parent is then set. When start is also end it is
        // already closed, gets no parent, and the path is empty.
        if (Contains(openList, end)) break;
    }
}

std::vector<Vector2Int> ASStar::ShowPath(ASStarPoint* start, ASStarPoint* end) {
    std::vector<Vector2Int> path;
    // Walks back through the parents; at most one step per point of the map.
    size_t steps = 0;
    for (ASStarPoint* p = end; p != nullptr && p->Parent() != nullptr && steps <= PointMap.size(); ++steps) {
        path.push_back({p->X, p->Y});
        p = p->Parent();
    }
    std::reverse(path.begin(), path.end());
    // A parent left behind would let a later search that fails return an old route.
    for (ASStarPoint* p : openList) p->Parent(nullptr);
    for (ASStarPoint* p : closeList) p->Parent(nullptr);
    return path;
}

std::vector<ASStarPoint*> ASStar::GetSurroundPoints(ASStarPoint* point) const {
    const int32_t x = point->X, y = point->Y;
    ASStarPoint* up = GetPoint({x, y + 1});
    ASStarPoint* down = GetPoint({x, y - 1});
    ASStarPoint* left = GetPoint({x - 1, y});
    ASStarPoint* right = GetPoint({x + 1, y});
    const auto walkable = [](const ASStarPoint* p) { return p != nullptr && p->Walkable; };
    std::vector<ASStarPoint*> list;
    for (ASStarPoint* p : {down, up, left, right})
        if (walkable(p)) list.push_back(p);
    if (DirOfWalk8) {
        // A diagonal only where both cells beside it are walkable: no corner is cut.
        const auto diagonal = [&](int32_t dx, int32_t dy, const ASStarPoint* a, const ASStarPoint* b) {
            ASStarPoint* p = GetPoint({x + dx, y + dy});
            if (walkable(p) && walkable(a) && walkable(b)) list.push_back(p);
        };
        diagonal(-1, +1, left, up);
        diagonal(-1, -1, left, down);
        diagonal(+1, +1, right, up);
        diagonal(+1, -1, right, down);
    }
    return list;
}

ASStarPoint* ASStar::FindMinFOfPoint(const std::vector<ASStarPoint*>& list) {
    ASStarPoint* best = nullptr;
    // On equal F the earliest entry wins, so the neighbour order in GetSurroundPoints settles
    // ties. An empty list gives null.
    for (ASStarPoint* p : list)
        if (best == nullptr || p->F < best->F) best = p;
    return best;
}

std::vector<ASStarPoint*> ASStar::PointsFilter(const std::vector<ASStarPoint*>& src,
                                               const std::vector<ASStarPoint*>& closed) {
    std::vector<ASStarPoint*> out;
    for (ASStarPoint* p : src)
        if (!Contains(closed, p)) out.push_back(p);
    return out;
}

int32_t ASStar::CalcG(ASStarPoint* now, ASStarPoint* parent) {
    return parent == nullptr ? 0 : parent->G + 1;
}

void ASStar::CalcF(ASStarPoint* now, ASStarPoint* end) {
    // For a cell (2, 3), end (5, 1) and a parent with G 4: H = 3 + 2 = 5, G = 5, F = 10.
    now->H = std::abs(end->X - now->X) + std::abs(end->Y - now->Y);
    now->G = CalcG(now, now->Parent());
    now->F = now->G + now->H;
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterASStar) {
    using BF::ASStar;
    rt::Class<ASStar>(m, "BF.ASStar")
        .Field("DirOfWalk8", &ASStar::DirOfWalk8)
        .Method("SetWalkType", &ASStar::SetWalkType)
        .Method("CanWalkble", &ASStar::CanWalkble)
        .Method("ResetLinks", &ASStar::ResetLinks);
}
