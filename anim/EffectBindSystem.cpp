/*
 * Moves bound effects along with their targets in the late update. Bind creates a binder under the
 * effect object's instance id, puts it in mMaps for lookup and in mList for the walk, and hooks
 * the TT component on the effect's object so that its disable or destroy leads to Remove. Remove
 * takes the binder out of the map but merely empties its list slot; CustomLateUpdate drops the
 * empty slots. The walk switches the component off once the map is empty, and Bind switches it on
 * again.
 */
#include "anim/EffectBindSystem.h"

#include "core/log/LOG.h"
#include "engine/content/EngineTypes.h"
#include "engine/log/EngineLog.h"
#include "engine/objects/SceneObject.h"
#include "runtime/Format.h"
#include "runtime/Registry.h"

namespace BF {

void EffectBindSystem::EffectBinder::TT::Run(const std::function<void()>& fn) {
    if (!fn) return;
    auto call = fn;  // the callback may replace itself
    call();
}

EffectBindSystem::EffectBinder::EffectBinder(int32_t id, engine::Transform* t, engine::Transform* e,
                                             engine::Vector3 o, UpdateType type) {
    Reset(id, t, e, o, type);
}

void EffectBindSystem::EffectBinder::Reset(int32_t id, engine::Transform* t, engine::Transform* e,
                                           engine::Vector3 o, UpdateType type) {
    instanceId = id;
    target = engine::Handle<engine::Transform>(t);
    effect = engine::Handle<engine::Transform>(e);
    offset = o;
    updateType = type;
}

bool EffectBindSystem::EffectBinder::isVisable() const {
    engine::Transform* t = target.get();
    return t && t->sceneObject()->activeInHierarchy();
}

// The offset is added after TransformPoint, so it is in world axes: the target's rotation and
// scale do not affect it. With the target gone, the bare offset is returned.
engine::Vector3 EffectBindSystem::EffectBinder::position() const {
    engine::Transform* t = target.get();
    return t ? t->TransformPoint({}) + offset : offset;
}

// A target that is gone ends the binding, while an inactive one only pauses it: the effect stays
// where it is and follows again once the target is active.
bool EffectBindSystem::EffectBinder::Update() {
    engine::Transform* t = target.get();
    if (!t) return false;
    if (!t->sceneObject()->activeInHierarchy()) return true;
    engine::Transform* e = effect.get();
    if (!e) return false;
    TempPos = t->TransformPoint({}) + offset;
    // The effect's own height replaces the computed one, so offset.y has no influence in this
    // mode: target (1, 5, 2), offset (0, 1, 0) and an effect at height 3 give (1, 3, 2).
    if (updateType == UpdateType::XZ) TempPos.y = e->position().y;
    e->position(TempPos);
    return true;
}

void EffectBindSystem::Awake() {
    trans = engine::Handle<engine::Transform>(transform());
    enabled(false);  // nothing to do before the first binding
}

int32_t EffectBindSystem::Bind(engine::Transform* target, engine::Transform* effect, engine::Vector3 offset,
                               UpdateType updateType) {
    if (!engine::IsAlive(target) || !engine::IsAlive(effect)) {
        LOG::Error("EffectBindSystem.Bind: no {0}", engine::IsAlive(target) ? "effect" : "target");
        return 0;
    }
    const int32_t id = effect->sceneObject()->GetInstanceID();
    // An effect has at most one binding. A second Bind keeps the first target, offset and mode and
    // returns the same id; to change them, call Remove first.
    if (mMaps.count(id)) {
        engine::EngineLog::LogError(rt::Format("id:{0} repate!", id));
        return id;
    }
    auto binder = std::make_shared<EffectBinder>(id, target, effect, offset, updateType);
    // Kept as a weak pointer: a shared one would make the binder own itself, and it would never be
    // freed.
    binder->self = binder;
    // The callback holds a handle instead of `this`, because the effect's object can outlive the
    // system.
    engine::Handle<EffectBindSystem> system(this);
    binder->onDisable = [system](int32_t bound) {
        if (EffectBindSystem* s = system.get()) s->Remove(bound);
    };
    // An effect bound before still carries its TT; it is reused, and its callbacks are replaced
    // below by those of the new binder.
    auto* tt = effect->sceneObject()->GetComponent<EffectBinder::TT>();
    if (!tt) tt = effect->sceneObject()->AddComponent<EffectBinder::TT>();
    // The TT does not keep the binder alive. After a removal the lock fails and the callback does
    // nothing, so a disable followed by a destroy ends the binding just once.
    std::weak_ptr<EffectBinder> weak = binder;
    auto end = [weak] {
        std::shared_ptr<EffectBinder> b = weak.lock();
        if (b && b->onDisable) b->onDisable(b->instanceId);
    };
    tt->onDisable = end;
    tt->onDestroy = end;
    mList.Add(binder);
    mMaps.emplace(id, std::move(binder));
    if (!enabled()) enabled(true);
    return id;
}

bool EffectBindSystem::Remove(int32_t id) {
    auto it = mMaps.find(id);
    if (it == mMaps.end()) return false;
    // Moved out before the erase because the search below compares the list entries with it.
    const std::shared_ptr<EffectBinder> binder = std::move(it->second);
    mMaps.erase(it);
    for (int32_t i = 0; i < mList.Count(); ++i)
        if (mList[i] == binder) {
            mList[i] = nullptr;  // taken out by the next late walk
            break;
        }
    return true;
}

bool EffectBindSystem::Remove(engine::Transform* effect) {
    return engine::IsAlive(effect) && Remove(effect->sceneObject()->GetInstanceID());
}

// The list shrinks at once here, unlike in Remove, which is why the late walk checks its index
// again. The TT components stay on the effects; their weak pointers no longer lock.
void EffectBindSystem::Release() {
    while (mList.Count() > 0) mList.RemoveAt(mList.Count() - 1);
    mMaps.clear();
}

void EffectBindSystem::OnDisable() {
    CustomMonoLateUpdate::OnDisable();
    Release();
}

void EffectBindSystem::CustomLateUpdate() {
    // Going from the end, taking out entry i leaves the entries still to be visited at their
    // indices.
    for (int32_t i = mList.Count() - 1; i >= 0; --i) {
        if (i >= mList.Count()) continue;  // a callback removed more than one
        // This copy keeps the binder alive after RemoveAt drops the list's reference; its id is
        // still needed for the map.
        std::shared_ptr<EffectBinder> binder = mList[i];
        if (!binder) {
            mList.RemoveAt(i);
            continue;
        }
        if (!binder->Update()) {
            mList.RemoveAt(i);
            auto it = mMaps.find(binder->instanceId);
            // The id may meanwhile belong to a newer binder for the same effect, so the entry is
            // erased only if it is this one.
            if (it != mMaps.end() && it->second == binder) mMaps.erase(it);
        }
    }
    if (mMaps.empty()) enabled(false);
}

}  // namespace BF

namespace {
using BF::EffectBindSystem;
// Script entry with the mode as a number: 0 is XZ, and every other value is XYZ.
int32_t BindHot(EffectBindSystem& s, engine::Handle<engine::Transform> t, engine::Handle<engine::Transform> e,
                engine::Vector3 offset, int32_t type) {
    return s.Bind(t.get(), e.get(), offset,
                  type == 0 ? EffectBindSystem::UpdateType::XZ : EffectBindSystem::UpdateType::XYZ);
}
}  // namespace

DURU_REGISTER_TYPES(RegisterEffectBindSystem) {
    engine::ComponentClass<EffectBindSystem>(m, "BF.EffectBindSystem")
        .Base<engine::Behaviour>()
        .Method("Bind", &BindHot)
        .Method(
            "Bind",
            +[](EffectBindSystem& s, engine::Handle<engine::Transform> t, engine::Handle<engine::Transform> e,
                engine::Vector3 offset) { return s.Bind(t.get(), e.get(), offset); })
        .Method(
            "Remove", +[](EffectBindSystem& s, int32_t id) { return s.Remove(id); })
        .Method(
            "Remove",
            +[](EffectBindSystem& s, engine::Handle<engine::Transform> e) { return s.Remove(e.get()); })
        .Method("Release", &EffectBindSystem::Release);
    engine::ComponentClass<EffectBindSystem::EffectBinder::TT>(m, "BF.EffectBindSystem.EffectBinder.TT")
        .Base<engine::Behaviour>();
}
