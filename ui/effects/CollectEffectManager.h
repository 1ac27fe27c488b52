#pragma once
// The collect effect of the UI root: requests queue here and each takes a
// pooled unit that flies its icons. Main thread only.
#include <cstdint>
#include <deque>
#include <memory>

#include "core/containers/ObjectPools.h"
#include "engine/objects/Component.h"
#include "ui/effects/CollectEffectData.h"
#include "ui/panels/PanelSeams.h"

namespace BF {

class CollectEffectManager : public engine::Behaviour, public IUIRootPart {
public:
    // The most icons one request flies.
    static constexpr int64_t kMaxFlyAmount = 20;

    struct EffectData {
        int32_t flyAmount = 1;
        bool isCanCollect = false;
        engine::Handle<engine::Transform> target;
    };

    // Stored.
    engine::Handle<engine::SceneObject> unitGo;

    void Init() override;
    void AddEffectData(std::shared_ptr<CollectEffectData> data);
    void ShowEffect();
    void OnCollectEffectCallBack(std::shared_ptr<CollectEffectData> data);
    // flyAmount: drawn in [4, min(FlyAmount, 20)) from 4 up, else 1.
    static EffectData GetEffectData(const CollectEffectData* data);
    static bool CheckResourceIsFull(const CollectEffectData* data) { return data != nullptr; }

    ObjectPools* pool() const noexcept { return objectPools.get(); }

protected:
    void OnDisable() override;

private:
    std::deque<std::shared_ptr<CollectEffectData>> m_showEffectNotify;
    std::unique_ptr<ObjectPools> objectPools;
};

}  // namespace BF
