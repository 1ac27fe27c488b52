#pragma once
// One request of the collect effect in flight: a group of pooled icons
// scaled, turned and moved along paths for the flight time, then the
// callback, the target's shake and the unit back to its pool. With a moving
// end point the paths are re-aimed every 0.2 s. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/containers/ObjectPools.h"
#include "core/events/EventAgentMono.h"
#include "core/timers/TimerFrame.h"
#include "engine/tween/Tween.h"
#include "ui/effects/CollectEffectData.h"

namespace engine {
class RectTransform;
}

namespace BF {

class CollectEffectItem;

class CollectEffectUnit : public EventAgentMono {
public:
    // Stored.
    engine::Handle<CollectEffectItem> collectItem;
    int32_t DefaultSize = 55;

    void OnSetData(std::shared_ptr<CollectEffectData> data, int32_t amount, std::function<void()> onend);
    engine::Vector3 GetFromPosition();
    engine::Vector3 GetEndPosition();
    void CalculatePath();
    void OnRefresh();
    bool PathTick();
    void OnCompleteCallBack();
    void OnHide();
    void ClearTimer();
    CollectEffectItem* GetEffectItem(int32_t index);

    float moveTime() const noexcept { return _moveTime; }
    int32_t amount() const noexcept { return _amount; }
    engine::Vector3 startPos() const noexcept { return _startPos; }
    const std::vector<PathPoints>& paths() const noexcept { return _paths; }
    const std::vector<PathSet>& pathSets() const noexcept { return _pathSets; }
    const std::vector<engine::Handle<CollectEffectItem>>& items() const noexcept { return _itemList; }
    const std::vector<engine::Tween>& pathTweens() const noexcept { return _pathTweenerList; }
    bool following() const noexcept { return bool(frame_); }
    bool timing() const noexcept { return _pathTimerId != 0; }
    int reAims = 0;  // path rebuilds while following
    std::shared_ptr<CollectEffectData> Data;

protected:
    void OnDisable() override;

private:
    engine::RectTransform* managerRect() const;
    const engine::Object* topCamera() const;
    engine::Tween PathTween(CollectEffectItem* item, const PathPoints& points);
    void KillItemTweens();

    std::unique_ptr<ObjectPools> objectPools;
    engine::Vector3 _startPos;
    float _moveTime = 0;
    int32_t _amount = 0;
    std::vector<PathSet> _pathSets;
    std::vector<PathPoints> _paths;
    int _pathTimerId = 0;
    float _pathNowTime = 0;
    float _pathTimeStep = 0.2f;
    float curStep = 0;
    std::vector<engine::Handle<CollectEffectItem>> _itemList;
    std::vector<engine::Tween> _pathTweenerList;
    std::vector<engine::Tween> otherTweens_;  // scale and rotation
    std::function<void()> onend;
    TimerFrame::Handle frame_;
};

}  // namespace BF
