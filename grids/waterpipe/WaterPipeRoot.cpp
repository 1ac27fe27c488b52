/*
 * Grows a random water-pipe puzzle on a hexagon layout and tells whether the turned pieces join
 * the start to the ends. GenRandom works on a grid of Points: it grows runs of pipe from the
 * start, closes them with ends and leaves a link mask in each used cell. BeginSetObject turns
 * those masks into pieces, notes their solved directions and scrambles them. After that the Data
 * entries, held in both currents_ and byKey_, carry the state: CheckEnd rebuilds the links from
 * the pieces' directions, Find floods them from the first cell and CheckLinkState shows the
 * result. One generator seeded by the caller runs through both generation steps, so adding,
 * dropping or reordering a draw changes the puzzle a seed gives.
 */
#include "grids/waterpipe/WaterPipeRoot.h"

#include <algorithm>
#include <stdexcept>

#include "app/host/App.h"
#include "core/containers/CombineKey.h"
#include "core/log/Log.h"
#include "core/util/UtilityRandom.h"
#include "engine/content/Template.h"
#include "engine/log/EngineLog.h"
#include "engine/math/Quaternion.h"
#include "engine/objects/Transform.h"
#include "engine/physics/Physics.h"
#include "grids/hexagon/HexmapHelper.h"
#include "grids/hexagon/HexmapInfo2.h"
#include "runtime/Format.h"

namespace BF {

// ---- Point

void WaterPipeRoot::Point::SetStart(uint8_t d) {
    typeFlag = 1;
    dir = d;
    // A mask has one bit per direction, so direction 2 gives 1 << 2 = 4. The remainder keeps the
    // shift within the six directions.
    linker = uint8_t(1u << (d % 6));
}

void WaterPipeRoot::Point::SetEnd(const rt::Ref<WaterPipeAsset::Type>& t) {
    endType = t;
    typeFlag = 2;
    // Only the first opening counts. A null type or one without openings falls back to direction
    // 0, which makes the mask 1.
    dir = t && t->enters.Count() ? t->enters[0] : 0;
    linker = uint8_t(1u << (dir % 6));
}

void WaterPipeRoot::Point::AddLinker(uint8_t m) {
    if (!isLinker()) return;
    // Saves the whole mask before the OR, so RemoveLinker undoes exactly one call even if the bit
    // was already set. From mask 1, adding 4 caches 1 and gives 5; removing brings back 1. Starts
    // and ends keep their single opening.
    cacheLinkers.push_back(linker);
    linker = uint8_t(linker | m);
}

void WaterPipeRoot::Point::RemoveLinker() {
    if (!isLinker() || cacheLinkers.empty()) return;
    linker = cacheLinkers.back();
    cacheLinkers.pop_back();
}

void WaterPipeRoot::Point::ClearAll() {
    isSee = false;
    if (isLinker() && !cacheLinkers.empty()) {
        // The oldest cached mask is the one from before the first AddLinker since the last clear,
        // so a whole run is undone at once. With an empty cache the mask stays as it is.
        linker = cacheLinkers.front();
        cacheLinkers.clear();
    }
}

// Makes the cell blank for another generation but keeps its position and neighbour links, which is
// what lets CreatePoint reuse the grid.
void WaterPipeRoot::Point::Release() {
    isSee = false;
    isVaild = true;
    obj.reset();
    endType = nullptr;
    typeFlag = 3;
    dir = 0;
    linker = 0;
    cacheLinkers.clear();
}

// Gives the cells a run may grow into, or null if there are none. The result points at a member
// list that the next call on this cell refills, so GenRandom copies it before shuffling. Pipe
// cells of finished runs are not filtered out: a later run may pass through them and branch off.
std::vector<WaterPipeRoot::Point*>* WaterPipeRoot::Point::NeighbourPoints() {
    Points.clear();
    for (Point* n : neighbourValues)
        if (!n->isEnd() && !n->isSee && n->isVaild) Points.push_back(n);
    return Points.empty() ? nullptr : &Points;
}

std::string WaterPipeRoot::Point::ToString() const {
    return rt::Format("({0},{1}) {2} cnt:{3} see:{4} isVaild:{5} typeFlag:{6}", position.x, position.y,
                      int32_t(linker), int32_t(cacheLinkers.size()), isSee, isVaild, int32_t(typeFlag));
}

// ---- Data

bool WaterPipeRoot::Data::isLinker(const Data* other) const {
    // The list can hold nulls for openings that face an empty cell, so a null argument is refused
    // first; otherwise it would match one of those.
    return other && std::find(linkers.begin(), linkers.end(), other) != linkers.end();
}

// ---- WaterPipeRoot

void WaterPipeRoot::Start() {
    // A test scene has no application to step the 2D physics by hand.
    if (!App::my()) engine::Physics2D::autoSimulation = true;
}

WaterPipeRoot::Point* WaterPipeRoot::PointAt(int32_t x, int32_t y) const {
    // The sign is tested before the cast, since -1 as size_t would be a huge number. A cell
    // outside the grid gives null, and callers rely on that at the borders.
    if (x < 0 || size_t(x) >= allPoints.size() || y < 0 || size_t(y) >= allPoints[size_t(x)].size())
        return nullptr;
    return allPoints[size_t(x)][size_t(y)].get();
}

WaterPipeRoot::Data* WaterPipeRoot::CurrentAt(int32_t x, int32_t y) const {
    const auto it = byKey_.find(CombineKey::CombineInt(x, y));
    return it == byKey_.end() ? nullptr : it->second.get();
}

void WaterPipeRoot::ClearCurrents() {
    // The ordered list and the lookup map describe the same entries and must be emptied together.
    currents_.clear();
    byKey_.clear();
}

void WaterPipeRoot::AddCurrent(int32_t x, int32_t y, const rt::Ref<Data>& d) {
    const int32_t key = CombineKey::CombineInt(x, y);
    if (Data* old = CurrentAt(x, y)) {
        // A second entry for a cell replaces the first in its slot, so currents_ keeps its order
        // and has one entry per cell. byKey_ is updated after the loop and keeps the old entry
        // alive while it is compared.
        for (auto& [k, v] : currents_)
            if (v.get() == old) v = d;
    } else {
        currents_.emplace_back(key, d);
    }
    byKey_[key] = d;
}

void WaterPipeRoot::CreatePoint(int32_t xCount, int32_t yCount) {
    // A grid of the same size is reused. Columns have equal height, so comparing the first one is
    // enough; negative counts are treated as 0.
    const bool same = allPoints.size() == size_t(std::max(xCount, 0)) &&
                      (allPoints.empty() || allPoints[0].size() == size_t(std::max(yCount, 0)));
    if (same && !allPoints.empty()) {
        for (auto& column : allPoints)
            for (auto& p : column) p->Release();
    } else {
        allPoints.assign(size_t(std::max(xCount, 0)), {});
        for (int32_t x = 0; x < xCount; ++x) {
            auto& column = allPoints[size_t(x)];
            column.reserve(size_t(std::max(yCount, 0)));
            for (int32_t y = 0; y < yCount; ++y) {
                auto p = rt::New<Point>();
                p->position = {x, y};
                column.push_back(p);
            }
        }
        // Neighbours are linked in a second pass because PointAt finds only cells that already
        // exist. Linked during creation, a cell would miss the neighbours made after it.
        const rt::Ref<IHexmapInfo> map = HexmapInfo2::Get(0);
        for (int32_t x = 0; x < xCount; ++x)
            for (int32_t y = 0; y < yCount; ++y) {
                Point* p = PointAt(x, y);
                HexmapHelper::ForEachNeighbour(*map, x, y, [&](uint8_t d, int32_t nx, int32_t ny) {
                    // neighbours keeps one slot per direction, null at the border, while
                    // neighbourValues lists just the cells that exist.
                    p->neighbours[d] = PointAt(nx, ny);
                    if (p->neighbours[d]) p->neighbourValues.push_back(p->neighbours[d]);
                });
            }
    }
    // Has to come after both branches, because Release makes the reused cells valid again.
    // Positions outside the grid are ignored.
    for (size_t i = 0; i < notSets.Count(); ++i)
        if (Point* p = PointAt(notSets[i].x, notSets[i].y)) p->isVaild = false;
}

bool WaterPipeRoot::Fail(int32_t targetIndex, int32_t linkerCountArg, int32_t randSend) {
    Log::Error("水管随机生成参数 targetIndex:{0} linkerCount:{1} randSend:{2} 生成失败!", targetIndex,
               linkerCountArg, randSend);
    // Returns false so that callers can log and leave in one statement.
    return false;
}

// Each pass grows a run of cells from the start and then tries to close it with an end, stepping
// back cell by cell where none fits. Returns true as soon as one end was placed, even if fewer
// than targetIndex were found; on false BeginSetObject has not run, so the pieces on show are
// untouched.
bool WaterPipeRoot::GenRandom(int32_t targetIndex, int32_t linkerCountArg, int32_t randSend) {
    Log::Warning("水管随机生成参数 targetIndex:{0} linkerCount:{1} randSend:{2}", targetIndex, linkerCountArg,
                 randSend);
    rt::Random generator(randSend);
    restartCount = 0;
    HexagonLayout* l = layout.get();
    const HexagonObject* tmpl = template_.get();
    const WaterPipeAsset* asset = tmpl ? tmpl->asset.get() : nullptr;
    if (!l || !l->grid_data() || !asset) {
        Log::Error(
            "WaterPipeRoot.GenRandom: {0} needs a layout with data and a piece template with a catalogue",
            name());
        return Fail(targetIndex, linkerCountArg, randSend);
    }
    const int32_t w = l->xCount(), h = l->yCount();
    // Multiplied in 64 bits: 65536 x 65536 is 2^32 and would overflow int32_t before the
    // comparison.
    if (int64_t(std::max(w, 0)) * std::max(h, 0) > kMaxCells) {
        Log::Error("WaterPipeRoot.GenRandom: a layout of {0} x {1} cells is more than {2}", w, h, kMaxCells);
        return Fail(targetIndex, linkerCountArg, randSend);
    }
    CreatePoint(w, h);
    const rt::Ref<IHexmapInfo> map = l->Hexmap();
    auto dirOf = [&](const Point* a, const Point* b) {
        return map->Dir(a->position.x, a->position.y, b->position.x, b->position.y);
    };
    auto bit = [&](const Point* a, const Point* b) { return uint8_t(1u << dirOf(a, b)); };

    Point* start = PointAt(startPosition.x, startPosition.y);
    // startDir is checked before it is used as an index, and the first pipe cell must lie inside
    // the grid too.
    Point* first = start && startDir < 6 ? start->neighbours[startDir] : nullptr;
    if (!first) {
        Log::Error(
            "WaterPipeRoot.GenRandom: the start ({0},{1}) or its neighbour in direction {2} is outside the "
            "{3} x {4} layout",
            startPosition.x, startPosition.y, int32_t(startDir), w, h);
        return Fail(targetIndex, linkerCountArg, randSend);
    }
    start->SetStart(startDir);
    // The first pipe cell begins with its opening towards the start, so whatever piece it gets
    // must keep that side open.
    first->SetLinker(bit(first, start));

    const rt::Ref<WaterPipeAsset::DirTypeInfo> index = asset->dirDatas();
    std::array<rt::Ref<WaterPipeAsset::Type>, 6> ends{};
    bool anyEnd = false;
    const int32_t types = asset->typeCount();
    if (asset->endStart >= 0 && asset->endStart < types) {
        for (int32_t i = asset->endStart; i < types; ++i) {
            const rt::Ref<WaterPipeAsset::Type> t = asset->types[size_t(i)];
            if (!t || t->enters.Count() == 0 || t->enters[0] >= 6) {
                Log::Error("WaterPipeRoot.GenRandom: end type {0} has no opening 0 to 5; it is not used", i);
                continue;
            }
            // Indexed by the direction of the type's first opening. If two end types open towards
            // 2, the later one replaces the earlier.
            ends[t->enters[0]] = t;
            anyEnd = true;
        }
    }
    if (!anyEnd) {
        Log::Error("WaterPipeRoot.GenRandom: the catalogue of {0} types has no end types from {1}", types,
                   asset->endStart);
        return Fail(targetIndex, linkerCountArg, randSend);
    }

    first->isSee = true;
    int32_t found = 0, attempt = 0, restarts = 0;
    // Each end takes a cell of its own: more ends than cells are never found,
    // and ten attempts for each would only spin (hours for a count near 2^31).
    const int64_t cells = int64_t(w) * h;
    if (targetIndex > cells)
        Log::Warning(
            "WaterPipeRoot.GenRandom: {0} ends asked of a layout of {1} cells; attempts are counted for {1}",
            targetIndex, cells);
    // For 3 ends on 50 cells the limit is 30, and since the loop runs while attempt <= limit,
    // attempts 0 to 30 are allowed. A count of 0 still gets one pass; a negative one gets none, so
    // the generation fails.
    const int64_t limit = std::min<int64_t>(targetIndex, cells) * 10;
    std::vector<Point*> run, candidates;
    bool stopped = false;
    while (attempt <= limit && !stopped) {
        // The clean-up at the end of a pass takes these marks away, so they are set again before
        // the run can grow back into its own beginning.
        start->isSee = true;
        first->isSee = true;
        int32_t next = attempt + 1;
        run.assign({start, first});
        // The length includes the start: with a linkerCount of 8 a run has the start and at most
        // seven pipe cells.
        while (int32_t(run.size()) < linkerCountArg) {
            Point* last = run.back();
            std::vector<Point*>* near = last->NeighbourPoints();
            candidates.clear();
            if (near) candidates = *near;
            if (candidates.size() >= 2) Utility::RandomSelf(candidates, generator);
            bool grown = false;
            for (Point* c : candidates) {
                last->AddLinker(bit(last, c));
                // A link is tried on both sides and kept only if the catalogue has a piece for
                // both masks; otherwise it is taken back before the next candidate. A fresh cell
                // has a single bit here, for example 8 for direction 3, so the index must know
                // one-opening masks or no run could grow.
                if (index->Has(last->linker)) {
                    c->AddLinker(bit(c, last));
                    if (index->Has(c->linker)) {
                        run.push_back(c);
                        c->isSee = true;
                        grown = true;
                        break;
                    }
                    c->RemoveLinker();
                }
                last->RemoveLinker();
            }
            if (grown) continue;
            // Once an end exists, a stuck run is used at the length it has. Before that it starts
            // over, since the puzzle needs at least one end.
            if (found > 0) break;
            restartCount = ++restarts;
            if (restarts >= kMaxRestarts) {
                Log::Error(
                    "WaterPipeRoot.GenRandom: {0} restarts from the first pipe cell without an end; the "
                    "generation stops",
                    kMaxRestarts);
                stopped = true;
                break;
            }
            // Takes back the masks this run added. It also drops the marks of start and first,
            // which is why they are set again below.
            for (Point* p : run) p->ClearAll();
            start->isSee = true;
            first->isSee = true;
            run.assign({start, first});
            // A restart gives an attempt back: three of them during attempt 0 take next from 1 to
            // -2. What bounds them is kMaxRestarts, counted over the whole call and not per pass.
            --next;
        }
        if (stopped) {
            for (Point* p : run) p->ClearAll();
            break;
        }
        // An end needs a run of at least five cells, start included, so a linkerCount below 5
        // cannot produce one.
        while (run.size() >= 5) {
            Point* last = run.back();
            const int32_t n = int32_t(last->neighbourValues.size());
            const std::vector<int32_t> order = Utility::RandomNoChongFu(generator, 0, n, n);
            bool placed = false;
            for (int32_t i : order) {
                Point* c = last->neighbourValues[size_t(i)];
                // An end needs a cell of its own: no pipe from earlier runs, not blocked and not
                // part of this run.
                if (c->linker != 0 || !c->isVaild || c->isSee) continue;
                last->AddLinker(bit(last, c));
                if (!index->Has(last->linker)) {
                    last->RemoveLinker();
                    continue;
                }
                // Looked up from the end's side: its opening must face back to the last pipe cell,
                // not away from it.
                const rt::Ref<WaterPipeAsset::Type>& endType = ends[dirOf(c, last)];
                if (!endType) {
                    last->RemoveLinker();
                    continue;
                }
                bool fits = true;
                endType->EndEmptyPoint(*map, c->position.x, c->position.y, [&](int32_t x, int32_t y) {
                    // The cells the end wants empty must be unblocked, unmarked and without pipe.
                    // Those outside the grid do not count against it.
                    if (const Point* p = PointAt(x, y))
                        if (!p->isVaild || p->isSee || !p->isLinker() || p->linker != 0) fits = false;
                });
                if (!fits) {
                    last->RemoveLinker();
                    continue;
                }
                c->SetEnd(endType);
                endType->EndEmptyPoint(*map, c->position.x, c->position.y, [&](int32_t x, int32_t y) {
                    // Reserves the empty cells: NeighbourPoints and the end search pass over
                    // invalid cells, and BeginSetObject gives them no piece.
                    if (Point* p = PointAt(x, y)) p->isVaild = false;
                });
                c->isSee = true;
                c->isVaild = false;
                placed = true;
                break;
            }
            if (placed) {
                for (Point* p : run) {
                    // ClearAll would return to the mask from before this run, so the finished mask
                    // is put back over it. A cell with mask 9 and cached 1 ends at 9 with an empty
                    // cache, and later undo steps cannot go below 9.
                    const uint8_t keep = p->linker;
                    p->ClearAll();
                    p->linker = keep;
                }
                ++found;
                break;
            }
            last->isSee = false;
            // Two links go: the dropped cell's opening towards its predecessor, then the
            // predecessor's opening towards it. A predecessor with mask 9, entered by 0 and left
            // by 3, is back at 1 and can try another exit.
            last->RemoveLinker();
            run.pop_back();
            run.back()->RemoveLinker();
        }
        // Undoes what is left of a run that found no end. After a placed end the caches are empty,
        // so here only the marks go and the masks stay.
        for (Point* p : run) p->ClearAll();
        attempt = next;
        if (found >= targetIndex) break;
    }
    if (found <= 0) return Fail(targetIndex, linkerCountArg, randSend);
    BeginSetObject(generator, *index);
    return true;
}

// Builds the scene from the masks GenRandom left in the grid, so it relies on allPoints being
// filled. It releases the set's former pieces and forgets their entries first.
void WaterPipeRoot::BeginSetObject(rt::Random& generator, WaterPipeAsset::DirTypeInfo& index) {
    HexagonLayout* l = layout.get();
    HexagonObject* tmpl = template_.get();
    const WaterPipeAsset* asset = tmpl ? tmpl->asset.get() : nullptr;
    if (!l || !tmpl || !asset) return;
    WaterPipeSet* set = l->Editor_set();
    set->asset = tmpl->sceneObject();
    set->layout = l;
    set->sceneObject()->SetActive(true);
    set->ReleaseHexagon();
    std::vector<Point*> free;
    ClearCurrents();
    endPoints.clear();
    startData = nullptr;
    const int32_t w = int32_t(allPoints.size()), h = w ? int32_t(allPoints[0].size()) : 0;
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            Point* p = PointAt(x, y);
            if (p->isStart()) continue;
            // Ends were marked invalid when they were placed, so the isEnd test is what keeps them
            // from being skipped with the blocked cells.
            if (!p->isEnd() && !p->isVaild) continue;
            if (!p->isEnd() && p->linker == 0) {
                free.push_back(p);
                continue;
            }
            // A mismatch between the mask and the end type is logged, and the piece is still made
            // from the mask.
            if (p->isEnd() && p->endType && p->endType->enters.Count() &&
                p->linker != uint8_t(1u << (p->endType->enters[0] % 6)))
                engine::EngineLog::LogError("ll != linker");
            HexagonObject* piece = set->Create(x, y, p->linker, index);
            if (!piece) continue;
            auto d = rt::New<Data>(piece, p->isEnd());
            // The direction Create chose for the mask is the solution. It must be read before the
            // random SetDirection below, or TrueNow would restore a scrambled one.
            d->tureDir = piece->GetDirection();
            piece->onClick = onClickHexagone;
            AddCurrent(x, y, d);
            piece->SetDirection(uint8_t(generator.Next(0, 6)));
            if (p->isEnd()) endPoints.push_back(d);
        }
    }
    // Decoys are drawn from the types before the ends; with none there are none.
    if (!free.empty() && asset->endStart > 0) {
        Utility::RandomSelf(free, generator);
        const int32_t a = generator.Next(0, int32_t(free.size()));
        for (int32_t i = 0; i < a; ++i) {
            Point* p = free[size_t(i)];
            const int32_t type = generator.Next(0, asset->endStart);
            const uint8_t dir = uint8_t(generator.Next(0, 6));
            HexagonObject* piece = set->Create(type, p->position.x, p->position.y, dir,
                                               l->toWorldPos(p->position.x, p->position.y));
            if (!piece) continue;
            piece->onClick = onClickHexagone;
            auto d = rt::New<Data>(piece, false);
            // 255 stands for no solved direction, so TrueNow leaves decoys as they are.
            d->tureDir = 255;
            AddCurrent(p->position.x, p->position.y, d);
        }
    }
    // A random turn may happen to solve the puzzle, so the pieces, decoys included, are turned
    // again until CheckEnd says no or kMaxScrambles is reached. The call also brings links and
    // highlights up to date.
    for (int32_t round = 0; CheckEnd(); ++round) {
        if (round >= kMaxScrambles) {
            Log::Warning("WaterPipeRoot.BeginSetObject: still solved after {0} scrambles; left solved",
                         kMaxScrambles);
            break;
        }
        for (auto& [key, d] : currents_)
            if (HexagonObject* o = d->obj.get()) o->SetDirection(uint8_t(generator.Next(0, 6)));
    }
}

// Recomputes the whole state from the pieces' present directions, so it has to run after a piece
// is turned. True when water reaches each entry in endPoints; decoys do not matter, and with no
// ends an open first cell is enough.
bool WaterPipeRoot::CheckEnd() {
    HexagonLayout* l = layout.get();
    if (!l || startDir >= 6) return false;
    const rt::Ref<IHexmapInfo> map = l->Hexmap();
    const HexNeighbours& n = map->GetNeighbours(startPosition.x, startPosition.y);
    const int32_t fx = startPosition.x + n[startDir][0], fy = startPosition.y + n[startDir][1];
    Data* first = CurrentAt(fx, fy);
    if (!first) return false;
    startData = byKey_[CombineKey::CombineInt(fx, fy)];
    auto openings = [](Data* d) -> const std::vector<uint8_t>* {
        HexagonObject* o = d->obj.get();
        if (!o) return nullptr;
        const rt::Ref<WaterPipeAsset::Type> t = o->currentType();
        return t ? &t->LinkDir(o->GetDirection()) : nullptr;
    };
    const uint8_t back = map->Dir(fx, fy, startPosition.x, startPosition.y);
    const std::vector<uint8_t>* firstOpen = openings(first);
    // If the first piece has no opening towards the start, no water enters: arrivals are cleared,
    // the display is updated and the flood is skipped.
    if (!firstOpen || std::find(firstOpen->begin(), firstOpen->end(), back) == firstOpen->end()) {
        isStartLinker = false;
        for (auto& [key, d] : currents_) d->isArrive = false;
        CheckLinkState();
        return false;
    }
    for (auto& [key, d] : currents_) {
        d->isArrive = false;
        d->isCheck = false;
        d->linkers.clear();
        const HexagonObject* o = d->obj.get();
        const std::vector<uint8_t>* open = openings(d.get());
        if (!o || !open) continue;
        const HexNeighbours& rows = map->GetNeighbours(o->x, o->y);
        // Notes the entry each opening faces, or null for an empty cell. The lists must be
        // complete before Find runs, because it asks both sides of a link.
        for (uint8_t e : *open) d->linkers.push_back(CurrentAt(o->x + rows[e][0], o->y + rows[e][1]));
    }
    isStartLinker = true;
    first->isArrive = true;
    Find(fx, fy);
    CheckLinkState();
    for (const rt::Ref<Data>& e : endPoints)
        if (!e->isArrive) return false;
    return true;
}

void WaterPipeRoot::Find(int32_t x, int32_t y) {
    Data* from = CurrentAt(x, y);
    if (!from) return;
    // Depth first with an explicit stack: a long network cannot overflow it.
    std::vector<Data*> stack{from};
    while (!stack.empty()) {
        Data* piece = stack.back();
        stack.pop_back();
        // A piece can be pushed by several neighbours before it is taken off; the mark makes it
        // expand once, so loops in the network come to an end.
        if (piece->isCheck) continue;
        piece->isCheck = true;
        for (Data* n : piece->linkers) {
            // Water passes only where both pieces open towards each other. If A faces B but B's
            // openings face elsewhere, B is not reached from A.
            if (!n || !n->isLinker(piece)) continue;
            n->isArrive = true;
            stack.push_back(n);
        }
    }
}

void WaterPipeRoot::CheckLinkState() {
    if (engine::SceneObject* go = firstHeight.get()) go->SetActive(isStartLinker);
    for (auto& [key, d] : currents_)
        if (HexagonObject* o = d->obj.get()) o->isHighlight(d->isArrive);
}

void WaterPipeRoot::TrueNow() {
    for (auto& [key, d] : currents_)
        if (d->tureDir != 255)
            if (HexagonObject* o = d->obj.get()) o->SetDirection(d->tureDir);
    // The turns change the links, so arrivals and highlights are worked out again.
    CheckEnd();
}

// Makes a single piece under this object from the template. It is not added to currents_, so
// CheckEnd and TrueNow do not see it, and the caller has to keep track of it.
HexagonObject* WaterPipeRoot::Create(int32_t index, engine::Vector2Int cell) {
    const HexagonObject* tmpl = template_.get();
    HexagonLayout* l = layout.get();
    if (!tmpl || !l) {
        Log::Error("WaterPipeRoot.Create: {0} needs a piece template and a layout", name());
        return nullptr;
    }
    HexagonObject* piece = engine::Instantiate(tmpl, transform(), false);
    if (!piece) return nullptr;
    engine::Transform* t = piece->transform();
    t->localPosition(engine::Vector3());
    t->localRotation(engine::Quaternion::identity());
    t->localScale(engine::Vector3::one());
    piece->typeIndex(index);
    piece->SetPosition(cell.x, cell.y, l->toWorldPos(cell));
    // Switched on last, once its type and place are set.
    piece->sceneObject()->SetActive(true);
    return piece;
}

std::string WaterPipeRoot::ToDebugInfo(const std::vector<Point*>& points) {
    std::string text = "ToDebugInfo:";
    for (const Point* p : points) text += p->ToString() + ",";
    return text;
}

}  // namespace BF
