/*
 * Holds a list of selected wall cells, shows them as numbered labels and coloured diamonds, and
 * plays a build-in that spreads outward from them. Add and Remove only change the list and set
 * isDirty; Refresh reads the grid on the parent object and rebuilds both displays. BeginAnim hides
 * the wall's blocks and starts one coroutine per selected cell, and each of these shows its block,
 * waits and starts more on the neighbouring cells. A shared Spread records which blocks are left
 * and how many routines still run, so that the end callback fires once, after the last one.
 */
#include "tilerender/WDChild.h"

#include <exception>
#include <memory>

#include "core/log/Log.h"
#include "engine/content/EngineTypes.h"
#include "engine/loop/WaitForSeconds.h"
#include "engine/math/Quaternion.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "engine/tween/Tween.h"
#include "runtime/Registry.h"
#include "runtime/Routine.h"
#include "tilerender/WallObjectZ.h"
#include "tilerender/WallRenderer.h"
#include "tilerender/WayRegistration.h"

namespace BF {

WallDiamondScene* WDChild::parent() const {
    engine::Transform* p = transform()->parent();
    return p ? p->sceneObject()->GetComponent<WallDiamondScene>() : nullptr;
}

bool WDChild::Has(int32_t x, int32_t y) const {
    for (const Vector2Short& s : selects)
        if (s.x == x && s.y == y) return true;
    return false;
}

// Cells are stored as 16-bit values, so the range test must come before the narrowing. Duplicates
// are not filtered: a cell added twice is listed and labelled twice.
void WDChild::Add(int32_t x, int32_t y) {
    if (!CellInRange(x, y)) {
        Log::Error("WDChild.Add: cell ({0}, {1}) lies outside -32768..32767 and is refused", x, y);
        return;
    }
    selects.push_back(Vector2Short(int16_t(x), int16_t(y)));
    isDirty = true;
}

// Removes the first match only and keeps the order of the rest, so later cells move down one
// number: removing cell 1 of 0, 1, 2 turns label 2 into 1.
bool WDChild::Remove(int32_t x, int32_t y) {
    for (auto it = selects.begin(); it != selects.end(); ++it)
        if (it->x == x && it->y == y) {
            selects.erase(it);
            isDirty = true;
            return true;
        }
    return false;
}

// Reuses a direct child of that name, so repeated calls do not pile up objects. The two callbacks
// supply the component type. If the named child lacks the component, the result is whatever find
// returns, and no second child is made.
engine::Component* WDChild::GetChild(const std::string& name, float offsetZ, FindComponent find,
                                     AddComponent add) {
    engine::Transform* self = transform();
    for (int i = 0; i < self->childCount(); ++i) {
        engine::Transform* c = self->GetChild(i);
        if (c->sceneObject()->name() != name) continue;
        c->localPosition({0, 0, offsetZ});
        return find(c->sceneObject());
    }
    engine::SceneObject* go = engine::SceneObject::Create(name);
    go->layer(sceneObject()->layer());
    engine::Transform* t = go->transform();
    t->SetParent(self, false);
    t->localPosition({0, 0, offsetZ});
    t->localRotation(engine::Quaternion::identity());
    t->localScale({1, 1, 1});
    return add(go);
}

void WDChild::Refresh() {
    WallDiamondScene* grid = parent();
    if (!grid || !grid->grid_data()) {
        if (!noGridReported_)
            Log::Error("WDChild {0}: the parent object holds no wall grid with cell data; nothing is shown",
                       sceneObject()->name());
        // Reported once until a grid is found again. isDirty stays as it was, so a pending change
        // is still drawn by a later Refresh.
        noGridReported_ = true;
        return;
    }
    noGridReported_ = false;
    RefreshLabels(grid);
    RefreshDiamonds(grid);
    // Cleared after both displays, because each of them tests the flag to decide whether to
    // rebuild.
    isDirty = false;
}

// A component obtained just now is filled even when nothing is dirty; one already held is rebuilt
// only after a change.
void WDChild::RefreshLabels(WallDiamondScene* grid) {
    Label3DShow* labels = label3DShow.get();
    if (!labels) {
        labels = GetChild<Label3DShow>("_索引显示_", -0.1f);
        label3DShow = labels;
        if (!labels) return;
    } else if (!isDirty) {
        return;
    }
    const rt::Ref<DiamondInfo> d = grid->Diamond();
    const engine::Vector3 centre = d ? d->GetPosition(1, 1, 2) : engine::Vector3();
    labels->BeginUpdate();
    // The label is the cell's place in the list, counted from 0, so the third selected cell shows
    // "2".
    for (size_t i = 0; i < selects.size(); ++i) {
        const engine::Vector3 p = grid->toLocalPos(selects[i].x, selects[i].y, 0);
        labels->Add({p.x + centre.x, p.y + centre.y}, std::to_string(i));
    }
    labels->EndUpdate();
}

void WDChild::RefreshDiamonds(WallDiamondScene* grid) {
    DiamondMeshSR* mesh = diamondMesh.get();
    if (!mesh) {
        mesh = GetChild<DiamondMeshSR>("_颜色_", -0.1f);
        diamondMesh = mesh;
        if (!mesh) return;
        // Set only when the component is first obtained, so a colour changed later survives
        // further refreshes.
        mesh->mainColor = engine::Color(1, 0.92156863f, 0.015686275f, 0.5f);
    } else if (!isDirty) {
        return;
    }
    mesh->Diamond = grid->Diamond();
    mesh->positions.clear();
    for (const Vector2Short& s : selects) mesh->positions.push_back(grid->toLocalPos(s.x, s.y, 0));
    // A failed rebuild is logged and goes no further, so Refresh still finishes and clears
    // isDirty.
    try {
        mesh->UpdateMeshData();
    } catch (const std::exception& e) {
        Log::Error("WDChild {0}: the selection diamonds were not rebuilt: {1}", sceneObject()->name(),
                   std::string(e.what()));
    }
}

// The spreading build-in ------------------------------------------------------------

namespace {

// What every routine of one build-in shares: the blocks not reached yet, and
// the count of routines still running (onEnd runs when it falls to 0).
struct Spread {
    // A block leaves this map when the wave reaches it, so no block is played twice and the
    // spreading comes to an end.
    CellMap<WallRenderer::AssetType::Ref> useds;
    int32_t running = 0;
    std::function<void()> onEnd;
    float distance = 0, time = 0, waitTime = 0;

    // Called once for each count taken in running. The callback is moved out before it runs, so it
    // cannot fire a second time, and an exception from it is logged here instead of reaching the
    // routine that happened to finish last.
    void End() {
        if (--running > 0 || !onEnd) return;
        std::function<void()> f = std::move(onEnd);
        onEnd = nullptr;
        try {
            f();
        } catch (...) {
            Log::Exception(std::current_exception());
        }
    }
};

// Takes the piece's present position as the goal, lifts it by distance and tweens it back: at y =
// 2 with distance 5 it starts at 7 and falls to 2.
void Drop(WallObjectZ* piece, float distance, float time) {
    engine::SpriteRenderer* sr = piece->sr.get();
    if (!sr) return;
    sr->enabled(true);
    engine::Transform* t = piece->transform();
    const engine::Vector3 end = t->position();
    t->position({end.x, end.y + distance, end.z});
    // The piece may be destroyed while the tween runs, so both accessors go through a handle.
    engine::Handle<engine::Transform> th(t);
    engine::TweenDriver::To([th] { return th ? th->position() : engine::Vector3(); },
                            [th](engine::Vector3 v) {
                                if (engine::Transform* tt = th.get()) tt->position(v);
                            },
                            end, time)
        .SetTarget(piece->sceneObject());
}

rt::Routine SpreadFrom(engine::Handle<WDChild> self, std::shared_ptr<Spread> s, int32_t x, int32_t y);

void Launch(WDChild* self, const std::shared_ptr<Spread>& s, int32_t x, int32_t y) {
    // Counted before the start, so a routine that finishes at once cannot take the count to 0 too
    // early.
    ++s->running;
    self->StartCoroutine(SpreadFrom(engine::Handle<WDChild>(self), s, x, y));
}

// The parameters are taken by value because the coroutine outlives the call that starts it;
// references could dangle after the first wait.
rt::Routine SpreadFrom(engine::Handle<WDChild> self, std::shared_ptr<Spread> s, int32_t x, int32_t y) {
    WallRenderer::AssetType::Ref at;
    // Ends the branch at a cell out of range, without a block or already reached. The range is
    // tested first, so CellKey gets only valid cells.
    if (!CellInRange(x, y) || !s->useds.Remove(CellKey(x, y), at) || !at) {
        s->End();
        co_return;
    }
    at->Show();
    for (const engine::Handle<WallObjectZ>& p : at->srs)
        if (WallObjectZ* piece = p.get()) Drop(piece, s->distance, s->time);
    co_yield rt::MakeRef<engine::WaitForSeconds>(s->waitTime);
    // The owner may have gone during the wait; the wave then stops here, but this routine's count
    // is still given back below.
    if (WDChild* w = self.get())
        for (const Vector2Short& d : WDChild::sDirs) Launch(w, s, x + d.x, y + d.y);
    // Comes after the neighbours are launched, so their counts are in place before this one is
    // dropped and the total cannot touch 0 in between.
    s->End();
}

}  // namespace

// When there is nothing to play, onEnd runs at once, so a caller waiting for it is not left
// hanging.
void WDChild::BeginAnim(std::function<void()> onEnd) {
    if (!sceneObject()->activeInHierarchy()) {
        Log::Error("WDChild {0}.BeginAnim: the object is inactive; nothing to play", sceneObject()->name());
        if (onEnd) onEnd();
        return;
    }
    WallDiamondScene* grid = parent();
    WallRenderer* walls = grid ? grid->GetComponentInChildren<WallRenderer>(true) : nullptr;
    if (!walls) {
        Log::Error("WDChild {0}.BeginAnim: no wall renderer under the parent wall grid; nothing to play",
                   sceneObject()->name());
        if (onEnd) onEnd();
        return;
    }
    auto s = std::make_shared<Spread>();
    s->useds = walls->CloneAlls();
    // Everything is hidden first; SpreadFrom shows a block again when the wave reaches it.
    s->useds.ForEach([](int32_t, WallRenderer::AssetType::Ref& at) {
        if (at) at->Hide();
    });
    s->onEnd = std::move(onEnd);
    s->distance = distance;
    s->time = time;
    s->waitTime = waitTime;
    // Held while the first routines start, so onEnd waits for all of them.
    s->running = 1;
    // Walks a copy, so a change to selects while the routines start cannot upset the loop.
    for (const Vector2Short& c : std::vector<Vector2Short>(selects)) Launch(this, s, c.x, c.y);
    // Gives back the count held above. With no cells selected this takes it to 0, and onEnd runs
    // right here.
    s->End();
}

}  // namespace BF

DURU_REGISTER_TYPES(RegisterWDChild) {
    using BF::WDChild;
    // Hot code gets the parent as a handle instead of a raw pointer, and its delegate is wrapped
    // into a std::function for BeginAnim.
    engine::ComponentClass<WDChild>(m, "BF.WDChild")
        .Base<engine::Behaviour>()
        .Field("distance", &WDChild::distance)
        .Field("time", &WDChild::time)
        .Field("waitTime", &WDChild::waitTime)
        .Field("label3DShow", &WDChild::label3DShow)
        .Field("diamondMesh", &WDChild::diamondMesh)
        .Method(
            "get_parent", +[](WDChild& c) { return engine::Handle<BF::WallDiamondScene>(c.parent()); })
        .Method("Has", &WDChild::Has)
        .Method("Add", &WDChild::Add)
        .Method("Remove", &WDChild::Remove)
        .Method("Refresh", &WDChild::Refresh)
        .Method(
            "BeginAnim",
            +[](WDChild& c, const rt::Ref<rt::Delegate>& onEnd) { c.BeginAnim(BF::DelegateAction(onEnd)); });
}
