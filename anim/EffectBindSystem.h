#pragma once
// Keeps effect objects on their targets: once per late frame (group 2) each
// bound effect moves to its target's world position plus an offset, in all
// axes or only in x and z (keeping its own height). A binding ends when the
// effect is disabled or destroyed, or its target is destroyed. The system
// switches itself off while it has no bindings, and switching it off drops
// them all. Main thread only.
//
//   int id = system->Bind(target, effect, {0, 1, 0});          // follows in x, y and z
//   system->Bind(target, other, {}, EffectBindSystem::UpdateType::XZ);
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>

#include "core/containers/BestList.h"
#include "core/timers/CustomMonoUpdate.h"
#include "engine/math/Vector.h"
#include "engine/objects/Component.h"
#include "engine/objects/Transform.h"

namespace BF {

class EffectBindSystem final : public CustomMonoLateUpdate {
public:
    enum class UpdateType : int32_t { XZ = 0, XYZ = 1 };

    class EffectBinder {
    public:
        // On the effect's object: tells its binder when the object is
        // disabled or destroyed.
        class TT final : public engine::Behaviour {
        public:
            std::function<void()> onDisable;
            std::function<void()> onDestroy;

        protected:
            void OnDisable() override { Run(onDisable); }
            void OnDestroy() override { Run(onDestroy); }

        private:
            static void Run(const std::function<void()>& fn);
        };

        EffectBinder(int32_t id, engine::Transform* target, engine::Transform* effect, engine::Vector3 offset,
                     UpdateType updateType = UpdateType::XYZ);
        void Reset(int32_t id, engine::Transform* target, engine::Transform* effect, engine::Vector3 offset,
                   UpdateType updateType);
        // Moves the effect; false once the binding is over (the target or the effect is gone).
        bool Update();
        bool isVisable() const;
        bool isDestroy() const { return target.get() == nullptr; }
        engine::Vector3 position() const;
        int32_t GetInstanceID() const { return instanceId; }

        int32_t instanceId = 0;
        engine::Handle<engine::Transform> target;
        engine::Handle<engine::Transform> effect;
        engine::Vector3 offset;
        UpdateType updateType = UpdateType::XYZ;
        std::function<void(int32_t id)> onDisable;
        static inline engine::Vector3 TempPos;

        std::weak_ptr<EffectBinder> self;  // what the effect's TT reaches
    };

    // The binding id (the effect object's instance id); 0 without a target or an effect (logged).
    int32_t Bind(engine::Transform* target, engine::Transform* effect, engine::Vector3 offset,
                 UpdateType updateType = UpdateType::XYZ);
    bool Remove(int32_t id);
    bool Remove(engine::Transform* effect);
    void Release();
    int32_t Count() const { return int32_t(mMaps.size()); }

protected:
    void Awake() override;
    void OnDisable() override;
    void CustomLateUpdate() override;

private:
    engine::Handle<engine::Transform> trans;
    std::unordered_map<int32_t, std::shared_ptr<EffectBinder>> mMaps;
    BestList<std::shared_ptr<EffectBinder>> mList;
};

}  // namespace BF
