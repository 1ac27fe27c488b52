/*
 * Takes requests in order and hands each to a pooled unit. AddEffectData queues a request and
 * drains the queue in the same call; Init has to run first because it makes the pool, and without
 * it a request is logged and dropped. The unit receives a closure that returns its object to the
 * pool after landing, and disabling the manager takes all units back.
 */
#include "ui/effects/CollectEffectManager.h"

#include <algorithm>

#include "core/log/Log.h"
#include "engine/content/EngineTypes.h"
#include "engine/math/Random.h"
#include "engine/objects/SceneObject.h"
#include "runtime/Builder.h"
#include "runtime/Registry.h"
#include "ui/effects/CollectEffectItem.h"
#include "ui/effects/CollectEffectUnit.h"

namespace BF {

void CollectEffectManager::Init() {
    sceneObject()->SetActive(false);
    objectPools = std::make_unique<ObjectPools>(unitGo);
}

void CollectEffectManager::AddEffectData(std::shared_ptr<CollectEffectData> data) {
    if (!data) return;
    sceneObject()->SetActive(true);
    m_showEffectNotify.push_back(std::move(data));
    ShowEffect();
}

void CollectEffectManager::ShowEffect() {
    while (!m_showEffectNotify.empty()) {
        // The entry leaves the queue before it is handled: a unit without a timer lands at once
        // and runs the caller's callback, which may add another request and re-enter this loop.
        std::shared_ptr<CollectEffectData> data = std::move(m_showEffectNotify.front());
        m_showEffectNotify.pop_front();
        OnCollectEffectCallBack(std::move(data));
    }
}

CollectEffectManager::EffectData CollectEffectManager::GetEffectData(const CollectEffectData* data) {
    EffectData e;
    if (!data) return e;
    e.isCanCollect = true;
    if (data->target) e.target = data->target->transform();
    // Amounts below 4 keep the default of one icon. An amount of 6 draws 4 or 5, and 5000 is
    // capped to 20 and draws 4 to 19, so the cast cannot overflow.
    if (data->FlyAmount >= 4) {
        // The reward amount is a count of coins, not of icons: at most 19 fly.
        const int64_t top = std::min(data->FlyAmount, kMaxFlyAmount);
        e.flyAmount = engine::Random::Range(4, int32_t(top));
    }
    return e;
}

void CollectEffectManager::OnCollectEffectCallBack(std::shared_ptr<CollectEffectData> data) {
    EffectData e = GetEffectData(data.get());
    if (!e.isCanCollect) return;
    // HaveSetTarget alone is enough, so a request whose target transform has since been destroyed
    // still flies.
    if (!data->HaveSetTarget && !e.target.get()) {
        Log::Warning("CollectEffectManager: a request without a target is dropped");
        return;
    }
    if (!data->from) {
        Log::Warning("CollectEffectManager: a request without a start point is dropped");
        return;
    }
    if (!objectPools) {
        Log::Error("CollectEffectManager: not initialised; the request is dropped");
        return;
    }
    engine::SceneObject* go = objectPools->Get();
    CollectEffectUnit* unit = go ? go->GetComponent<CollectEffectUnit>() : nullptr;
    if (!unit) {
        Log::Error(
            "CollectEffectManager: the unit template has no CollectEffectUnit; the request is dropped");
        // No unit means no end closure, so the object has to go back here or it would stay taken.
        if (go) objectPools->Free(go);
        return;
    }
    // The closure runs at landing, when the manager or the unit object may be gone, hence handles
    // and not raw pointers.
    engine::Handle<CollectEffectManager> self(this);
    engine::Handle<engine::SceneObject> unitObject(go);
    unit->OnSetData(std::move(data), e.flyAmount, [self, unitObject] {
        CollectEffectManager* m = self.get();
        if (m && m->objectPools && unitObject.get()) m->objectPools->Free(unitObject);
    });
}

void CollectEffectManager::OnDisable() {
    if (objectPools) objectPools->FreeAll();
}

DURU_REGISTER_TYPES(RegisterCollectEffect) {
    engine::ComponentClass<CollectEffectUnit>(m, "BF.CollectEffectUnit")
        .Base<EventAgentMono>()
        .Field("collectItem", &CollectEffectUnit::collectItem)
        .Field("DefaultSize", &CollectEffectUnit::DefaultSize);
    engine::ComponentClass<CollectEffectManager>(m, "BF.CollectEffectManager")
        .Base<engine::Behaviour>()
        .Field("unitGo", &CollectEffectManager::unitGo)
        .Method("Init", &CollectEffectManager::Init)
        .Method("ShowEffect", &CollectEffectManager::ShowEffect);
}

}  // namespace BF
