/*
 * Draws a pipe layout from grid bytes. In WaterPipeEditor a dirty flag leads LateUpdate to
 * UpdateData, which returns the pieces to the pool, builds one Info per used cell and searches the
 * ways from the start to each end (CalculateInfos), then picks one way per end so that a piece
 * exists for the openings of the cells on them (PathFind). Each end with a way owns a level: its
 * index in findPaths is also the index of its mask in linkss, and __links__ joins the levels in
 * force. WaterPipeSetValue shares the pool helpers but shows each byte directly as a piece number.
 */
#include "grids/waterpipe/WaterPipeEditor.h"

#include <algorithm>

#include "core/containers/CombineKey.h"
#include "core/log/Log.h"
#include "engine/content/Template.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Random.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "runtime/Format.h"

namespace BF {

namespace {

// An idle piece that still exists, activated, or a clone of the template
// under the owner; typed and placed. Null (logged) without a template.
HexagonObject* TakePiece(std::deque<engine::Handle<HexagonObject>>& pools, const HexagonObject* tmpl,
                         engine::Behaviour& owner, int32_t index, int32_t x, int32_t y,
                         engine::Vector3 worldPos, const char* who) {
    HexagonObject* piece = nullptr;
    while (!piece && !pools.empty()) {
        piece = pools.front().get();
        pools.pop_front();
    }
    if (piece) {
        piece->sceneObject()->SetActive(true);
    } else {
        if (!tmpl) {
            Log::Error("{0}.Create: {1} has no piece template", std::string(who), owner.name());
            return nullptr;
        }
        piece = engine::Instantiate(tmpl, owner.transform(), false);
        if (!piece) return nullptr;
        piece->sceneObject()->layer(owner.sceneObject()->layer());
        engine::Transform* t = piece->transform();
        t->localPosition(engine::Vector3());
        t->localRotation(engine::Quaternion::identity());
        t->localScale(engine::Vector3::one());
    }
    // The caller learns of the piece through the return value alone, so on an exception it is
    // pooled here before the exception goes on.
    try {
        piece->typeIndex(index);
    } catch (...) {
        pools.emplace_back(piece);
        piece->sceneObject()->SetActive(false);
        throw;
    }
    piece->SetPosition(x, y, worldPos);
    return piece;
}

// Makes no check for a piece that is already pooled: callers must clear their own handle or list
// afterwards, or the next release would pool it again.
void PoolPiece(std::deque<engine::Handle<HexagonObject>>& pools, HexagonObject* piece) {
    if (!piece) return;
    pools.emplace_back(piece);
    piece->sceneObject()->SetActive(false);
}

std::array<uint8_t, 256> MakeBitCounts() {
    std::array<uint8_t, 256> c{};
    for (int i = 0; i < 256; ++i) c[size_t(i)] = uint8_t(__builtin_popcount(unsigned(i)));
    return c;
}

std::array<std::string, 256> MakeBitEnterInfos() {
    std::array<std::string, 256> t;
    for (int i = 0; i < 256; ++i) {
        std::string s = "[";
        bool firstBit = true;
        for (int b = 0; b < 8; ++b) {
            if (!(i & (1 << b))) continue;
            if (!firstBit) s += ",";
            s += std::to_string(b);
            firstBit = false;
        }
        t[size_t(i)] = s + "]";
    }
    return t;
}

int32_t KeyOf(const WaterPipeEditor::Info* i) {
    return CombineKey::CombineInt(i->cell.x, i->cell.y);
}

}  // namespace

// ---- Info

const std::array<std::string, 4> WaterPipeEditor::Info::bytesDesc{"无效", "起始", "结束", "链接"};
const std::array<uint8_t, 256> WaterPipeEditor::Info::BitCounts = MakeBitCounts();
const std::array<std::string, 256> WaterPipeEditor::Info::BitEnterInfos = MakeBitEnterInfos();

// The OR of the levels before level, which itself is left out: with linkss 1, 8, 4 and level 2 the
// result is 9.
uint8_t WaterPipeEditor::Info::Below(int32_t level) const {
    uint8_t v = 0;
    for (int32_t i = 0; i < level && size_t(i) < linkss.size(); ++i) v = uint8_t(v | linkss[size_t(i)]);
    return v;
}

// Two ways through a cell add up in __links__ while linkss keeps them apart, so one can be taken
// back without the other.
void WaterPipeEditor::Info::AddLink(int32_t level, uint8_t dir) {
    if (level < 0 || size_t(level) >= linkss.size()) return;
    uint8_t& l = linkss[size_t(level)];
    l = uint8_t(l | (1u << (dir % 8)));
    __links__ = uint8_t(__links__ | l);
}

void WaterPipeEditor::Info::Clear(int32_t level) {
    for (size_t i = size_t(std::max(level, 0)); i < linkss.size(); ++i) linkss[i] = 0;
    __links__ = Below(level);
}

// Leaves the bytes of later levels in place but drops them from __links__. The combination search
// calls it from the highest laid level downwards, so those bytes are 0 by then.
void WaterPipeEditor::Info::ClearOnly(int32_t level) {
    if (level >= 0 && size_t(level) < linkss.size()) linkss[size_t(level)] = 0;
    __links__ = Below(level);
}

std::string WaterPipeEditor::Info::ToString() const {
    return rt::Format("{0}({1},{2}){3}", bytesDesc[typeFlag & 3], cell.x, cell.y, BitEnterInfos[__links__]);
}

// ---- ForEachInfo, FindPath

bool WaterPipeEditor::ForEachInfo::Add(Info* info) {
    if (!currents.insert(KeyOf(info)).second) return false;
    nodes.push_back(info);
    return true;
}

void WaterPipeEditor::ForEachInfo::RemoveLast() {
    if (nodes.empty()) return;
    currents.erase(KeyOf(nodes.back()));
    nodes.pop_back();
}

void WaterPipeEditor::ForEachInfo::SaveNow() {
    if (nodes.empty() || !nodes.back()->isEnd()) return;
    std::vector<Way>& list = endNodes[KeyOf(nodes.back())];
    // Stores a copy of the way, since nodes goes on changing. The two limits below set flags that
    // ForEach reads on its next turn, so the way that reaches a limit is kept.
    list.push_back(nodes);
    if (int32_t(list.size()) >= kMaxWaysPerEnd) full = true;
    // Long ways to several ends would otherwise hold gigabytes.
    heldCells += int64_t(nodes.size());
    if (heldCells >= kMaxWayCells) heldFull = true;
}

std::string WaterPipeEditor::FindPath::ToString() const {
    if (nodes.empty()) return "[]";
    std::string s = rt::Format("{0}", int32_t(nodes.size()));
    for (size_t i = 0; i < nodes.size(); ++i) {
        const Way& w = nodes[i];
        s += rt::Format("[{0}]({1},{2})", int32_t(i), w.empty() ? std::string() : w.front()->ToString(),
                        w.empty() ? std::string() : w.back()->ToString());
    }
    return s;
}

// ---- rebuild

void WaterPipeEditor::LateUpdate() {
    if (!isDirty) return;
    // Cleared before the rebuild, so a request made while it runs is kept for the next LateUpdate.
    isDirty = false;
    UpdateData();
}

// Compares with a copy taken at the last rebuild, because the data can be changed in place.
// Without data there is no copy, and the answer is true each time.
bool WaterPipeEditor::IsNeedUpdate() {
    if (current_data && current_data->Equals(hexmapData.get())) return false;
    current_data = hexmapData ? hexmapData->Clone() : nullptr;
    return true;
}

// The order matters: releasing first lets CalculateInfos draw on the pooled pieces, and PathFind
// needs the infos, findPaths and dirDatas it leaves.
void WaterPipeEditor::UpdateData() {
    if (!IsNeedUpdate()) return;
    ReleaseHexagon();
    CalculateInfos();
    PathFind();
}

// The direction at a that points to b. hexmap is not tested: startInfo is set only after
// CalculateInfos has found one, and PathFind stops without startInfo.
uint8_t WaterPipeEditor::Dir(const Info* a, const Info* b) const {
    return hexmap->Dir(a->cell.x, a->cell.y, b->cell.x, b->cell.y);
}

void WaterPipeEditor::CalculateInfos() {
    // Emptied before the checks, so that after an early return startInfo is null and PathFind does
    // nothing.
    infos.clear();
    findPaths.clear();
    startInfo = nullptr;
    const HexagonObject* tmpl = asset.get();
    const WaterPipeAsset* catalogue = tmpl ? tmpl->asset.get() : nullptr;
    const IHexagonData* data = hexmapData.get();
    if (!catalogue || !data || !hexmap || catalogue->typeCount() == 0) {
        Log::Error(
            "WaterPipeEditor.CalculateInfos: {0} needs a geometry, data and a piece template with a "
            "catalogue",
            name());
        return;
    }
    if (int64_t(std::max(data->GetXCount(), 0)) * std::max(data->GetYCount(), 0) > kMaxCells) {
        Log::Error("WaterPipeEditor.CalculateInfos: {0} x {1} cells are more than {2}; nothing is shown",
                   data->GetXCount(), data->GetYCount(), kMaxCells);
        return;
    }
    dirDatas = catalogue->dirDatas();
    const HexagonLayout* l = layout.get();
    std::unordered_map<int32_t, Info*> byCell;
    int32_t skipped = 0;
    const int32_t types = catalogue->typeCount();
    for (int32_t y = 0; y < data->GetYCount(); ++y) {
        for (int32_t x = 0; x < data->GetXCount(); ++x) {
            const uint8_t kind = data->GetByte(x, y);
            if (kind == 0) continue;
            if (kind > 3) {
                ++skipped;
                continue;
            }
            // A link cell gets a random type other than 0 for now, if there is one; PathFind
            // replaces it once a combination is found. Start and end take type 0.
            const int32_t type = kind == 3 && types > 1 ? engine::Random::Range(1, types) : 0;
            HexagonObject* piece =
                Create(type, x, y,
                       l ? l->toWorldPos(x, y)
                         : engine::Vector3(hexmap->GetStart(x, y).x, hexmap->GetStart(x, y).y, 0));
            if (piece) {
                if (kind == 3)
                    objs.emplace_back(piece);
                else if (kind == 2)
                    ends.emplace_back(piece);
                else
                    start = piece;
            }
            auto info = rt::New<Info>(piece, kind, engine::Vector2Int(x, y));
            infos.push_back(info);
            byCell[CombineKey::CombineInt(x, y)] = info.get();
            if (kind == 1) startInfo = info;
        }
    }
    if (skipped)
        Log::Warning(
            "WaterPipeEditor.CalculateInfos: {0} cells hold bytes other than 0 to 3; they are skipped",
            skipped);
    // Linked in a second pass, since a cell's neighbours further on in the grid do not exist yet
    // while the first one runs. Directions without a used cell stay null.
    for (const rt::Ref<Info>& info : infos) {
        const HexNeighbours& rows = hexmap->GetNeighbours(info->cell.x, info->cell.y);
        for (size_t d = 0; d < 6; ++d) {
            const auto it =
                byCell.find(CombineKey::CombineInt(info->cell.x + rows[d][0], info->cell.y + rows[d][1]));
            info->neighbours[d] = it == byCell.end() ? nullptr : it->second;
        }
    }
    if (!startInfo) return;

    ForEachInfo state;
    ForEach(startInfo.get(), state);
    // Going through infos puts the ends in row order, whatever order endNodes has. Ends without a
    // way get no entry and hence no level.
    for (const rt::Ref<Info>& info : infos) {
        if (!info->isEnd()) continue;
        const auto it = state.endNodes.find(KeyOf(info.get()));
        if (it == state.endNodes.end()) continue;
        FindPath fp;
        fp.nodes = std::move(it->second);
        // Short ways come first, so the combination search tries them first; equal lengths keep
        // the order of discovery.
        std::stable_sort(fp.nodes.begin(), fp.nodes.end(),
                         [](const Way& a, const Way& b) { return a.size() < b.size(); });
        findPaths.push_back(std::move(fp));
    }
    for (const rt::Ref<Info>& info : infos) info->linkss.assign(findPaths.size(), 0);
}

void WaterPipeEditor::ForEach(Info* from, ForEachInfo& state) {
    // Depth first with an explicit stack (a long snake of pipe cells cannot
    // overflow the call stack): each frame is a cell on the way and the next
    // direction to try.
    struct Frame {
        Info* info;
        int32_t d;
    };
    std::vector<Frame> stack;
    if (!state.Add(from)) return;
    stack.push_back({from, 0});
    int64_t steps = 0;
    bool warned = false;
    while (!stack.empty()) {
        if (state.full || state.heldFull || ++steps > kMaxWaySteps) {
            if (!warned)
                Log::Warning(state.full ? "WaterPipeEditor: an end has {0} ways; the way search stops there"
                             : state.heldFull
                                 ? "WaterPipeEditor: the ways found hold {2} cells; the way search "
                                   "stops there"
                                 : "WaterPipeEditor: the way search stops after {1} steps",
                             kMaxWaysPerEnd, kMaxWaySteps, kMaxWayCells);
            warned = true;
            break;
        }
        // A reference into the vector: the push_back below may move the frames, so f must not be
        // used after it.
        Frame& f = stack.back();
        // All six directions are tried. The frame and the way shrink together, and the cell is
        // free again for other ways.
        if (f.d >= 6) {
            stack.pop_back();
            state.RemoveLast();
            continue;
        }
        Info* n = f.info->neighbours[size_t(f.d++)];
        if (!n || state.currents.count(KeyOf(n))) continue;
        // An end closes a way and gets no frame, so no way runs through one end to another.
        if (n->isEnd()) {
            state.Add(n);
            state.SaveNow();
            state.RemoveLast();
        } else if (n->isLinker()) {
            state.Add(n);
            stack.push_back({n, 0});
        }
    }
    // A stopped search leaves cells on the way: take them off.
    while (!state.nodes.empty()) state.RemoveLast();
}

// Lays one way into the cells at the given level, with an opening on both sides of each step. On
// false the links made so far stay; in the search, advance clears them.
bool WaterPipeEditor::SetLinker(const Way& way, int32_t level) {
    if (way.size() <= 2) return true;
    auto bad = [&](const Info* c) { return (!c->isLinker() && c->Cnt() > 1) || !dirDatas->Has(c->links()); };
    for (size_t i = 0; i + 1 < way.size(); ++i) {
        Info* a = way[i];
        Info* b = way[i + 1];
        a->AddLink(level, Dir(a, b));
        // Testing after each single opening rejects nothing too early: a piece that covers the
        // finished mask also covers a part of it.
        if (bad(a)) return false;
        b->AddLink(level, Dir(b, a));
        if (bad(b)) return false;
    }
    return true;
}

void WaterPipeEditor::PathFind() {
    if (!startInfo || !dirDatas) return;
    for (const rt::Ref<Info>& info : infos) info->Clear(0);
    ForEachAll(
        findPaths, infos, [this](const Way& way, int32_t level) { return SetLinker(way, level); },
        [this]() {
            // Runs once a way for each remaining end fits. Cells off the ways have no opening, so
            // Find gives them a piece of mask 0 or else the first entry of alls.
            for (const rt::Ref<Info>& info : infos) {
                HexagonObject* o = info->obj.get();
                const rt::Ref<WaterPipeAsset::Data> d = dirDatas->Find(info->links());
                if (!o || !d) continue;
                o->typeIndex(d->index);
                o->SetDirection(d->dir);
            }
            return true;
        });
}

bool WaterPipeEditor::ForEach(const std::vector<FindPath>& ways, const std::vector<rt::Ref<Info>>& cells,
                              const On& on, const OnEnd& onEnd) {
    int64_t budget = kMaxCombinationTries;
    return ForEach(ways, cells, on, onEnd, budget);
}

// Chooses one way per end, counting like an odometer whose last digit turns fastest. True when
// onEnd accepts, or at once without ends; false when the choices or the budget run out.
bool WaterPipeEditor::ForEach(const std::vector<FindPath>& ways, const std::vector<rt::Ref<Info>>& cells,
                              const On& on, const OnEnd& onEnd, int64_t& budget) {
    const int32_t n = int32_t(ways.size());
    if (n == 0) return true;
    // cc holds the way chosen for each end, sets whether it is laid. The laid ends form a run from
    // index 0, so everything after a rejected end is still unlaid.
    std::vector<int32_t> maxs(static_cast<size_t>(n)), cc(static_cast<size_t>(n), 0);
    std::vector<bool> sets(size_t(n), false);
    for (int32_t i = 0; i < n; ++i) maxs[size_t(i)] = int32_t(ways[size_t(i)].nodes.size());
    auto clearOnly = [&](int32_t level) {
        for (const rt::Ref<Info>& c : cells) c->ClearOnly(level);
    };
    // Moves to the next choice after end i was rejected. With 2 and 3 ways and cc {0, 2},
    // advance(1) resets cc[1] to 0, takes back both levels and goes on with {1, 0}.
    auto advance = [&](int32_t i) {
        if (i == 0) {
            ++cc[0];
            sets[0] = false;
            for (const rt::Ref<Info>& c : cells) c->Clear(0);
            return;
        }
        for (int32_t j = i + 1; j < n; ++j) cc[size_t(j)] = 0;
        for (int32_t k = i; k >= 0; --k) {
            if (cc[size_t(k)] + 1 < maxs[size_t(k)]) {
                ++cc[size_t(k)];
                sets[size_t(k)] = false;
                clearOnly(k);
                return;
            }
            // The first end has no further way: cc[0] reaches maxs[0], which ends the outer loop.
            if (k == 0) {
                ++cc[0];
                return;
            }
            cc[size_t(k)] = 0;
            sets[size_t(k)] = false;
            clearOnly(k);
        }
    };
    while (cc[0] < maxs[0]) {
        bool rejected = false;
        for (int32_t i = 0; i < n; ++i) {
            // Ends before the changed one keep their links, so only the later ones are laid anew.
            if (sets[size_t(i)]) continue;
            // The choices multiply across the ends: without a bound a few
            // ends with many ways each would keep the search going for hours.
            if (budget <= 0) return false;
            --budget;
            if (!on(ways[size_t(i)].nodes[size_t(cc[size_t(i)])], i)) {
                advance(i);
                rejected = true;
                break;
            }
            sets[size_t(i)] = true;
        }
        if (rejected) continue;
        if (onEnd()) return true;
        // Every end is served but the caller refuses: try the next choice.
        advance(n - 1);
    }
    return false;
}

void WaterPipeEditor::ForEachAll(const std::vector<FindPath>& ways, const std::vector<rt::Ref<Info>>& cells,
                                 const On& on, const OnEnd& onEnd) {
    // A copy, as ends are dropped from it while findPaths stays whole. Three ends are tried
    // together, then the first two, then the first; an empty list makes ForEach return true, so
    // the loop ends.
    std::vector<FindPath> copy = ways;
    // One budget for all rounds, so dropping an end does not restart the count.
    int64_t budget = kMaxCombinationTries;
    while (true) {
        if (ForEach(copy, cells, on, onEnd, budget)) return;
        for (const rt::Ref<Info>& c : cells) c->Clear(0);
        if (budget <= 0) {
            Log::Warning(
                "WaterPipeEditor: the search for one way per end stops after {0} tries with {1} ends; no "
                "way is shown",
                kMaxCombinationTries, int32_t(copy.size()));
            return;
        }
        copy.pop_back();
    }
}

// The test of SetLinker applied to finished cells, except that the masks of start and end are not
// looked up in the index.
bool WaterPipeEditor::CurrentIsVaild(WaterPipeAsset::DirTypeInfo& index,
                                     const std::vector<rt::Ref<Info>>& cells, std::vector<NotMatch>*) const {
    for (const rt::Ref<Info>& c : cells) {
        if (c->isLinker() ? !index.Has(c->links()) : c->Cnt() > 1) return false;
    }
    return true;
}

// ---- pieces

HexagonObject* WaterPipeEditor::Create(int32_t index, int32_t x, int32_t y, engine::Vector3 worldPos) {
    return TakePiece(Pools, asset.get(), *this, index, x, y, worldPos, "WaterPipeEditor");
}

void WaterPipeEditor::DestroyHexagon(HexagonObject* piece) {
    PoolPiece(Pools, piece);
}

void WaterPipeEditor::DestroyHexagonList(std::vector<engine::Handle<HexagonObject>>& list) {
    for (const auto& h : list) DestroyHexagon(h.get());
    list.clear();
}

void WaterPipeEditor::ReleaseHexagon() {
    DestroyHexagonList(objs);
    DestroyHexagonList(ends);
    DestroyHexagon(start.get());
    // Reset so that the next release does not pool the same piece twice.
    start.reset();
}

// ---- WaterPipeSetValue

IHexagonData* WaterPipeSetValue::hexmapData() const {
    const HexagonLayout* l = layout.get();
    return l ? l->grid_data() : nullptr;
}

void WaterPipeSetValue::LateUpdate() {
    if (!isDirty) return;
    isDirty = false;
    UpdateData();
}

bool WaterPipeSetValue::IsNeedUpdate() {
    const IHexagonData* d = hexmapData();
    if (current_data && current_data->Equals(d)) return false;
    current_data = d ? d->Clone() : nullptr;
    return true;
}

void WaterPipeSetValue::UpdateData() {
    if (!IsNeedUpdate()) return;
    // Done before the test for data, so that a missing layout also clears the pieces shown.
    ReleaseHexagon();
    const IHexagonData* d = hexmapData();
    const HexagonObject* tmpl = asset.get();
    const WaterPipeAsset* catalogue = tmpl ? tmpl->asset.get() : nullptr;
    if (!d) return;
    const int32_t types = catalogue ? catalogue->typeCount() : 0;
    int32_t skipped = 0;
    for (int32_t y = 0; y < d->GetYCount(); ++y) {
        for (int32_t x = 0; x < d->GetXCount(); ++x) {
            const uint8_t b = d->GetByte(x, y);
            if (b == 0) continue;
            // Byte b names type b - 1, as 0 means an empty cell: with 5 types, bytes 1 to 5 are
            // shown and 6 is skipped. Without a catalogue types is 0 and every used cell is
            // skipped.
            if (b - 1 >= types) {
                ++skipped;
                continue;
            }
            // layout needs no test here, because d was read through it.
            if (HexagonObject* p = Create(b - 1, x, y, layout->toWorldPos(x, y))) objs.emplace_back(p);
        }
    }
    if (skipped)
        Log::Warning(
            "WaterPipeSetValue.UpdateData: {0} cells name pieces past the catalogue of {1}; they are "
            "skipped",
            skipped, types);
}

HexagonObject* WaterPipeSetValue::Create(int32_t index, int32_t x, int32_t y, engine::Vector3 worldPos) {
    return TakePiece(Pools, asset.get(), *this, index, x, y, worldPos, "WaterPipeSetValue");
}

void WaterPipeSetValue::DestroyHexagon(HexagonObject* piece) {
    PoolPiece(Pools, piece);
}

// Also clears the caller's handle, so a second call finds null and does nothing.
void WaterPipeSetValue::DestroyHexagon(engine::Handle<HexagonObject>& piece) {
    DestroyHexagon(piece.get());
    piece.reset();
}

void WaterPipeSetValue::DestroyHexagonList(std::vector<engine::Handle<HexagonObject>>& list) {
    for (const auto& h : list) DestroyHexagon(h.get());
    list.clear();
}

}  // namespace BF
