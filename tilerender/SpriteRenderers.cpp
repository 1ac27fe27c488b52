/*
 * Keeps a map from cell to pooled sprite record and turns it into batched meshes. Build passes the
 * drawable records to SpriteSRHelper, which orders them and asks back through getSR for a batch
 * each time the texture changes. Batches are held by handles and found or made on demand, so one
 * destroyed elsewhere reads as null. The build-in fall changes only the position and visibility of
 * these same records, and each step asks for a rebuild through SetDirty. Since records return to a
 * pool, code that keeps a record across frames must check that the map still holds it under the
 * same key.
 */
#include "tilerender/SpriteRenderers.h"

#include <map>

#include "core/log/Log.h"
#include "core/timers/TimeReal.h"
#include "core/timers/TimerMgrObj.h"
#include "core/uitools/UITools.h"
#include "engine/content/EngineTypes.h"
#include "engine/loop/WaitForSeconds.h"
#include "engine/math/Quaternion.h"
#include "engine/objects/SceneObject.h"
#include "engine/objects/Transform.h"
#include "runtime/Format.h"
#include "runtime/Registry.h"
#include "runtime/Routine.h"
#include "tilerender/WRBase.h"
#include "tilerender/WayRegistration.h"

namespace BF {

// Batches ---------------------------------------------------------------------

int32_t SpriteRenderers::currentIndex() const {
    return defaultSR.get() ? int32_t(spriteSRs.size()) + 1 : 0;
}

// Takes over a SpriteSR already on the object before adding one. The filter and renderer go on
// first because SpriteSR::CheckInit looks them up on the object and connects its new mesh to the
// filter only once. They outlast Release, which destroys just the SpriteSR, hence the separate
// checks.
SpriteSR* SpriteRenderers::GetDefault() {
    if (SpriteSR* b = defaultSR.get()) return b;
    engine::SceneObject* go = sceneObject();
    SpriteSR* b = go->GetComponent<SpriteSR>();
    if (!b) {
        if (!go->GetComponent<engine::MeshFilter>()) go->AddComponent<engine::MeshFilter>();
        if (!go->GetComponent<engine::MeshRenderer>()) go->AddComponent<engine::MeshRenderer>();
        b = go->AddComponent<SpriteSR>();
    }
    defaultSR = b;
    return b;
}

// Index 1 is the first child. Erasing a dead handle moves the later children down by one, so an
// index names a given batch only until the next call here.
SpriteSR* SpriteRenderers::GetOrCreate(int32_t index) {
    if (index <= 0) return GetDefault();
    // Drop children destroyed from outside, then make what is missing.
    std::erase_if(spriteSRs, [](const engine::Handle<SpriteSR>& h) { return !h.get(); });
    while (int32_t(spriteSRs.size()) < index) {
        const int32_t n = int32_t(spriteSRs.size()) + 1;  // the batch index made now
        engine::SceneObject* child = engine::SceneObject::Create(rt::Format("depth:{0}", n - 1));
        child->layer(sceneObject()->layer());
        engine::Transform* t = child->transform();
        t->SetParent(transform(), false);
        t->localRotation(engine::Quaternion::identity());
        // Batch 1 gets z 0 and batch 3 gets (1 - 3) × 0.001 = -0.002.
        t->localPosition(engine::Vector3(0, 0, float(1 - n) * 0.001f));
        t->localScale(engine::Vector3(1, 1, 1));
        child->AddComponent<engine::MeshFilter>();
        child->AddComponent<engine::MeshRenderer>();
        spriteSRs.emplace_back(child->AddComponent<SpriteSR>());
    }
    return spriteSRs[size_t(index - 1)].get();
}

// The builder touches only the batches it fills, and none when there are no records. Batches left
// from a longer earlier build keep their old mesh, so they have to be switched off here;
// EndUpdateMesh switches the used ones on again.
void SpriteRenderers::RecoverySpriteSR() {
    auto off = [](SpriteSR* b) {
        if (!b) return;
        if (auto* r = b->meshRenderer.get()) r->enabled(false);
    };
    off(defaultSR.get());
    for (auto& h : spriteSRs) off(h.get());
}

void SpriteRenderers::Release() {
    if (sprites.empty()) return;
    // Only the component goes here, because the default batch shares its object with this
    // renderer. Child batches have objects of their own, which are destroyed whole.
    if (SpriteSR* b = defaultSR.get()) engine::Object::DestroyImmediate(b);
    defaultSR.reset();
    for (auto& h : spriteSRs)
        if (SpriteSR* b = h.get()) UITools::Destroy(b->sceneObject());
    spriteSRs.clear();
    sprites.ForEach([](int32_t, Record*& r) {
        if (r) r->Release();
    });
    sprites.Clear();
}

void SpriteRenderers::OnDestroy() {
    // The records are pooled process-wide: give them back.
    sprites.ForEach([](int32_t, Record*& r) {
        if (r) r->Release();
    });
    // Drops the raw pointers, so no later lookup can return a record the pool may have handed to
    // another owner.
    sprites.Clear();
}

void SpriteRenderers::Build(SpriteSR::Comparison comparison, const SpriteSRHelper::GetSR& getSR,
                            const SpriteSRHelper::GetSize& getSize) {
    SpriteSRHelper::Begin();
    sprites.ForEach([&](int32_t, Record*& r) {
        if (!r || r->state != 0 || !r->sprite_) return;
        // textureInstance was stored when the sprite was set, so the sprite or its texture may
        // have been destroyed since. IsAlive has to come before texture(), which would read
        // through a dead pointer.
        if (r->textureInstance == 0 || !engine::IsAlive(r->sprite_) || !r->sprite_->texture()) {
            if (reportedSprites_.insert(r->spriteInstance).second)
                Log::Error("{0}: sprite {1} has no texture; its cells are not drawn", name(),
                           engine::IsAlive(r->sprite_) ? r->sprite_->name() : std::string("null"));
            return;
        }
        SpriteSRHelper::Collect(r);
    });
    SpriteSRHelper::Build(comparison, getSR, getSize);
}

// Rebuild scheduling --------------------------------------------------------------

void WSRendererBase::ScheduleRefresh() {
    // Further requests are dropped while update_refresh is set. The rebuild therefore has to clear
    // it through CancelRefresh.
    if (update_refresh) return;
    const auto& mgr = TimerMgrObj::Instance();
    if (!mgr) {
        Log::Error("{0}.SetDirty: no TimerMgrObj; call RefreshNow", name());
        return;
    }
    // The callback holds a handle instead of this, so it does nothing if the component is
    // destroyed before it runs.
    engine::Handle<WSRendererBase> self(this);
    update_refresh = mgr->AddLateUpdate([self]() {
        if (WSRendererBase* r = self.get()) r->RefreshNow();
    });
}

void WSRendererBase::CancelRefresh() {
    update_refresh.Cannel();
    update_refresh = nullptr;
}

void WSRendererBase::OnDisable() {
    // Nothing remembers that a rebuild was due; after enabling, it has to be asked for again.
    CancelRefresh();
}

// Stays true for a cell hidden by SetEmpty, because its record remains in the map. An out-of-range
// cell gives false before a key is made from it.
bool WSRendererBase::Has(int32_t x, int32_t y) {
    return CellInRange(x, y) && sprites.contains(CellKey(x, y));
}

// Hides the record but keeps its sprite, colour and position, so Recover can show it again. A cell
// without a record causes no rebuild.
void WSRendererBase::SetEmpty(int32_t x, int32_t y) {
    if (!detail::CheckCell(x, y, name().c_str())) return;
    if (Record** r = sprites.find(CellKey(x, y))) {
        (*r)->enabled(false);
        SetDirty();
    }
}

void WSRendererBase::Recover(int32_t x, int32_t y) {
    if (!detail::CheckCell(x, y, name().c_str())) return;
    if (Record** r = sprites.find(CellKey(x, y))) {
        (*r)->enabled(true);
        SetDirty();
    }
}

// The build-in fall ---------------------------------------------------------------

namespace {

// One record's move, stepped by the update list. It ends when the record
// left its renderer (removed, cleared, or the renderer destroyed).
struct Fall {
    engine::Handle<WSRendererBase> owner;
    int32_t key = 0;
    SpriteSR::Renderer* show = nullptr;
    engine::Vector3 from, to;
    float time = 0;
    float elapsed = 0;
};

bool StepFall(Fall& f, const CellMap<SpriteSR::Renderer*>& records) {
    const SpriteSR::Renderer* const* cur = records.find(f.key);
    if (!cur || *cur != f.show) return false;
    f.elapsed += TimeReal::deltaTime();
    // With time 0.1 and frames of 0.04, k is 0.4, then 0.8, and the third step reaches 0.12 and
    // lands exactly on `to`. A time of 0 ends here on the first step, before the division.
    if (f.elapsed >= f.time) {
        f.show->localPosition = f.to;
        return false;
    }
    const float k = f.elapsed / f.time;
    f.show->localPosition = f.from + (f.to - f.from) * k;
    return true;
}

}  // namespace

// Groups the records by column (isX) or row. The map orders its keys upwards, so rows 0, 1, 2 fall
// as 2, 1, 0 when isReverse is set. Current positions become the end points, so start it with the
// records at rest.
void WSRendererBase::BeginAnim(std::function<void()> onEnd) {
    std::map<int32_t, std::vector<Cache>> byKey;
    sprites.ForEach([&](int32_t key, Record*& r) {
        if (!r) return;
        Cache c;
        SplitCellKey(key, c.x, c.y);
        c.key = key;
        c.show = r;
        c.worldPosition = r->localPosition;
        byKey[isX ? c.x : c.y].push_back(c);
    });
    std::vector<std::vector<Cache>> groups;
    groups.reserve(byKey.size());
    if (isReverse)
        for (auto it = byKey.rbegin(); it != byKey.rend(); ++it) groups.push_back(std::move(it->second));
    else
        for (auto& [k, g] : byKey) groups.push_back(std::move(g));

    engine::Handle<WSRendererBase> self(this);
    // The lambda captures nothing and takes everything by value: parameters live in the
    // coroutine's frame, while captures would be lost with the lambda object after the first
    // suspension.
    auto routine = [](engine::Handle<WSRendererBase> self, std::vector<std::vector<Cache>> groups,
                      float distance, float time, float waittime,
                      std::function<void()> onEnd) -> rt::Routine {
        auto alive = [&](const Cache& c) {
            WSRendererBase* o = self.get();
            if (!o) return false;
            Record* const* cur = o->sprites.find(c.key);
            return cur && *cur == c.show;
        };
        // Everything is hidden first, or later groups would stand in place before their turn.
        for (auto& g : groups)
            for (auto& c : g)
                if (alive(c)) c.show->enabled(false);
        bool first = true;
        for (auto& g : groups) {
            for (auto& c : g) {
                // Records can leave the map during the waits between groups.
                if (!alive(c)) continue;
                c.show->enabled(true);
                const engine::Vector3 to = c.worldPosition;
                const engine::Vector3 from(to.x, to.y + distance, to.z);
                c.show->localPosition = from;
                const auto& mgr = TimerMgrObj::Instance();
                if (!mgr) {
                    c.show->localPosition = to;
                    continue;
                }
                Fall f{self, c.key, c.show, from, to, time, 0};
                // The callback's own copy of f carries elapsed from frame to frame. SetDirty
                // follows the last step too, so the final position reaches the mesh.
                mgr->AddUpdate([f]() mutable {
                    WSRendererBase* o = f.owner.get();
                    if (!o) return false;
                    const bool more = StepFall(f, o->sprites);
                    o->SetDirty();
                    return more;
                });
            }
            if (first) {
                // The hidden records and the first group show in the same frame.
                if (WSRendererBase* o = self.get()) o->RefreshNow();
                first = false;
            }
            // The wait follows the last group as well: three groups at 0.1 call onEnd about 0.3
            // seconds after the start. A longer `time` leaves records still moving then.
            co_yield rt::MakeRef<engine::WaitForSeconds>(waittime);
        }
        if (onEnd) onEnd();
    };
    StartCoroutine(routine(self, std::move(groups), distance, time, waittime, std::move(onEnd)));
}

}  // namespace BF

// The batch getters return handles instead of raw pointers, so a caller that keeps one can tell
// when the batch has been destroyed.
DURU_REGISTER_TYPES(RegisterSpriteRenderers) {
    using BF::SpriteRenderers;
    using BF::WSRendererBase;
    engine::ComponentClass<SpriteRenderers>(m, "BF.SpriteRenderers")
        .Base<engine::Behaviour>()
        .Field("material", &SpriteRenderers::material)
        .Property("currentIndex", &SpriteRenderers::currentIndex)
        .Method(
            "GetDefault", +[](SpriteRenderers& s) { return engine::Handle<BF::SpriteSR>(s.GetDefault()); })
        .Method(
            "GetOrCreate", +[](SpriteRenderers& s,
                               int32_t index) { return engine::Handle<BF::SpriteSR>(s.GetOrCreate(index)); })
        .Method("RecoverySpriteSR", &SpriteRenderers::RecoverySpriteSR)
        .Method("Release", &SpriteRenderers::Release);
    engine::ComponentClass<WSRendererBase>(m, "BF.WSRendererBase")
        .Base<SpriteRenderers>()
        .Field("parent", &WSRendererBase::parent)
        .Field("isX", &WSRendererBase::isX)
        .NonPublic()
        .Attr<engine::SerializeField>()
        .Field("isReverse", &WSRendererBase::isReverse)
        .NonPublic()
        .Attr<engine::SerializeField>()
        .Field("distance", &WSRendererBase::distance)
        .NonPublic()
        .Attr<engine::SerializeField>()
        .Field("time", &WSRendererBase::time)
        .NonPublic()
        .Attr<engine::SerializeField>()
        .Field("waittime", &WSRendererBase::waittime)
        .NonPublic()
        .Attr<engine::SerializeField>()
        .Method(
            "BeginAnim", +[](WSRendererBase& r,
                             const rt::Ref<rt::Delegate>& onEnd) { r.BeginAnim(BF::DelegateAction(onEnd)); })
        .Method(
            "SetDirty", +[](WSRendererBase& r) { r.SetDirty(); })
        .Method(
            "RefreshNow", +[](WSRendererBase& r) { r.RefreshNow(); })
        .Method(
            "Has", +[](WSRendererBase& r, int32_t x, int32_t y) { return r.Has(x, y); })
        .Method(
            "SetEmpty", +[](WSRendererBase& r, int32_t x, int32_t y) { r.SetEmpty(x, y); })
        .Method(
            "Recover", +[](WSRendererBase& r, int32_t x, int32_t y) { r.Recover(x, y); })
        .Method(
            "Clear", +[](WSRendererBase& r) { r.Clear(); });
}
