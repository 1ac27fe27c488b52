/*
 * Edits an undirected graph of points and links and answers link, neighbour and route queries on
 * it. The editing methods change points and links and then call Drop; the queries rebuild what
 * they need, GetLink its table and currentLink the node map, on which RandomLinkIndex and FindPath
 * work. The two lists are public, but a direct write to them does not call Drop, so tables already
 * built stay as they were.
 */
#include "pathfinding/MovePoints.h"

#include <algorithm>
#include <stdexcept>
#include <unordered_set>

#include "core/containers/CombineKey.h"
#include "core/log/Log.h"
#include "engine/content/EngineTypes.h"
#include "runtime/Builder.h"
#include "runtime/Format.h"
#include "runtime/Registry.h"

namespace BF {

namespace {
bool Joins(const MovePoints::Link& l, int32_t a, int32_t b) {
    return (l.start == a && l.end == b) || (l.start == b && l.end == a);
}
}  // namespace

int32_t MovePoints::Link::key() const {
    // Ordering the ends gives 2-5 and 5-2 the same key, which is how CheckVaild recognises a
    // repeated pair.
    return CombineKey::CombineInt(std::max(start, end), std::min(start, end));
}

void MovePoints::OnBeforeStore() {
    storedPoints = rt::ArrayOf<engine::Vector3>::New(points.size());
    for (size_t i = 0; i < points.size(); ++i) storedPoints.Set(i, points[i]);
    storedLinks = rt::ListOf<Link>::New(links.size());
    for (const Link& l : links) storedLinks.Add(l);
}

void MovePoints::OnAfterRestore() {
    points.resize(storedPoints.Count());
    for (size_t i = 0; i < points.size(); ++i) points[i] = storedPoints[i];
    links.resize(storedLinks.Count());
    for (size_t i = 0; i < links.size(); ++i) links[i] = storedLinks[i];
    // Tables built from the previous lists would otherwise go on answering for the restored ones.
    Drop();
}

void MovePoints::Drop() {
    allLinks.reset();
    cachePath.clear();
    // Release works on the map's contents, so it has to run before the reset that destroys the
    // map.
    if (positionLinks) PositionNode::Release(*positionLinks);
    positionLinks.reset();
}

bool MovePoints::AddPath(int32_t start, int32_t end) {
    const int16_t s = static_cast<int16_t>(start), e = static_cast<int16_t>(end);
    // Tests the narrowed values, which are what a Link stores: 40000 becomes -25536 and is
    // refused.
    if (s < 0 || e < 0 || s == e) return false;
    for (const Link& l : links)
        if (Joins(l, s, e)) return false;
    links.emplace_back(s, e, false);
    Drop();
    return true;
}

bool MovePoints::ToggleMoveType(int32_t start, int32_t end) {
    if (start < 0 || end < 0 || start == end) return false;
    for (size_t i = 0; i < links.size(); ++i) {
        if (!Joins(links[i], start, end)) continue;
        // Together with AddPath this forms a cycle: no link, walk, jump, no link. A pair without a
        // link is left alone and yields false.
        if (links[i].isJump)
            links.erase(links.begin() + std::ptrdiff_t(i));
        else
            links[i].isJump = true;
        Drop();
        // Returning at the first match also means the loop never continues with an index made
        // stale by the erase.
        return true;
    }
    return false;
}

void MovePoints::RemovePath(int32_t start, int32_t end) {
    if (start < 0 || end < 0 || start == end) return;
    // Removes every link of the pair in either direction; the caches are dropped even when nothing
    // matched.
    std::erase_if(links, [&](const Link& l) { return Joins(l, start, end); });
    Drop();
}

void MovePoints::RemovePoint(int32_t index) {
    if (index < 0 || size_t(index) >= points.size()) {
        Log::Error("RemovePoint: point {0} does not exist ({1} points)", index, points.size());
        return;
    }
    points.erase(points.begin() + index);
    // Must come before the renumbering, or links moved down onto index would be mistaken for links
    // of the removed point. Removing point 2 deletes 0-2, turns 3-5 into 2-4 and leaves 0-1 as it
    // is.
    std::erase_if(links, [&](const Link& l) { return l.start == index || l.end == index; });
    for (Link& l : links) {
        if (l.start > index) --l.start;
        if (l.end > index) --l.end;
    }
    Drop();
}

void MovePoints::CheckVaild() {
    std::unordered_set<int32_t> named, used, keys;
    std::vector<Link> kept;
    for (const Link& l : links) {
        named.insert(l.start);
        named.insert(l.end);
        // A self link is skipped before its key is recorded, yet its index still counts as named.
        // Links 0-1, 1-0 and 2-2 keep only 0-1 and name three indices, so point 2 is reported.
        if (l.start == l.end || !keys.insert(l.key()).second) continue;
        used.insert(l.start);
        used.insert(l.end);
        kept.push_back(l);
    }
    links = std::move(kept);
    const int32_t n = int32_t(named.size());
    for (int32_t j = 0; j < n; ++j)
        if (!used.count(j)) Log::Error("点{0}没有任何链接!", j);
    Drop();
}

const MovePoints::Link& MovePoints::GetLink(int32_t s, int32_t e) {
    if (!allLinks) {
        allLinks.emplace();
        for (const Link& l : links) {
            // Each link is entered under both orders, so a lookup needs no sorting. emplace keeps
            // an existing entry, so of repeated links the first in the list wins.
            allLinks->emplace(CombineKey::CombineInt(l.start, l.end), l);
            allLinks->emplace(CombineKey::CombineInt(l.end, l.start), l);
        }
    }
    auto it = allLinks->find(CombineKey::CombineInt(s, e));
    if (it == allLinks->end()) throw std::out_of_range(rt::Format("no link joins points {0} and {1}", s, e));
    // The reference points into allLinks and ends with the next edit, which drops the table.
    return it->second;
}

const PositionNode::Map& MovePoints::currentLink() {
    if (!positionLinks) {
        positionLinks =
            PositionNode::RecalculatePointToPoints(points, [this](const PositionNode::LinkFn& link) {
                // Counting down with i-- > 0 stops correctly at zero for an unsigned index and
                // handles an empty list. Routes are first-found, so changing this order can change
                // which route FindPath returns.
                for (size_t i = links.size(); i-- > 0;) link(links[i].start, links[i].end);
            });
    }
    return *positionLinks;
}

PositionNode* MovePoints::GetPositionNode(int32_t index) {
    const PositionNode::Map& nodes = currentLink();
    auto it = nodes.find(index);
    // The map keeps ownership; the raw pointer must not be held across an edit.
    return it == nodes.end() ? nullptr : it->second.get();
}

int32_t MovePoints::RandomLinkIndex(int32_t index) {
    PositionNode* node = GetPositionNode(index);
    if (!node) {
        Log::Error("point {0} has no link to choose from", index);
        return -1;
    }
    PositionNode* next = node->RandomLink();
    return next ? next->index : -1;
}

std::shared_ptr<PositionPath> MovePoints::FindPath(int32_t start, int32_t end) {
    const int32_t key = CombineKey::CombineInt(start, end);
    // A cached null path is returned as well, so a pair known to have no route is neither searched
    // nor logged again.
    if (auto it = cachePath.find(key); it != cachePath.end()) return it->second.path;
    const PositionNode::Map& nodes = currentLink();
    CachePath& entry = cachePath[key];
    entry.startIndex = static_cast<int16_t>(start);
    entry.endIndex = static_cast<int16_t>(end);
    PositionNode::Route route;
    CachePath back;
    back.startIndex = static_cast<int16_t>(end);
    back.endIndex = static_cast<int16_t>(start);
    if (PositionNode::Find(nodes, start, end, route)) {
        std::vector<std::shared_ptr<PositionNode>> shared;
        shared.reserve(route.size());
        // The route holds raw pointers; fetching the shared ones from the map lets the path keep
        // its nodes alive after Drop releases the map.
        for (PositionNode* n : route) shared.push_back(nodes.at(n->index));
        entry.path = std::make_shared<PositionPath>(std::move(shared));
        entry.path->ResetLengthAndDir();
        // Reverses a clone, because entry.path itself is the forward answer and must keep its
        // direction.
        std::shared_ptr<PositionPath> reverse = entry.path->Clone();
        reverse->Reverse();
        back.path = std::move(reverse);
    } else {
        Log::Error("{0}->{1} not find!", start, end);
    }
    // Copied out before the reverse entry is stored: when start equals end both share one key, and
    // the assignment below replaces entry's path.
    std::shared_ptr<PositionPath> answer = entry.path;
    cachePath[CombineKey::CombineInt(end, start)] = std::move(back);  // may rehash: `entry` is not used after
    return answer;
}

DURU_REGISTER_TYPES(RegisterMovePoints) {
    rt::Class<MovePoints::Link>(m, "BF.MovePoints+Link")
        .Field("start", &MovePoints::Link::start)
        .Field("end", &MovePoints::Link::end)
        .Field("isJump", &MovePoints::Link::isJump)
        .Property("key", &MovePoints::Link::key);
    // The names points and links lead to the stored copies, which match the live lists only once
    // OnBeforeStore has run.
    engine::ComponentClass<MovePoints>(m, "BF.MovePoints")
        .Base<engine::Behaviour>()
        .Field("points", &MovePoints::storedPoints)
        .Field("links", &MovePoints::storedLinks)
        .Method("AddPath", &MovePoints::AddPath)
        .Method("ToggleMoveType", &MovePoints::ToggleMoveType)
        .Method("RemovePath", &MovePoints::RemovePath)
        .Method("RemovePoint", &MovePoints::RemovePoint)
        .Method("CheckVaild", &MovePoints::CheckVaild)
        .Method("RandomLinkIndex", &MovePoints::RandomLinkIndex);
}

}  // namespace BF
