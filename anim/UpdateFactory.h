#pragma once
// The per-frame driver of items that implement IUpdate (the animator sets):
// a slot list per item type. Registrations fill empty slots first (last
// emptied, first filled) or append; removals empty their slot; once 50 slots
// are empty, the next step drops them all in one pass, keeping the order.
//
// Automatic mode (the start): the first registration makes the object
// "IUpdateFactory.LateUpdate" (surviving scene loads), whose component steps
// the items in every late frame with the engine's frame time. Manual mode
// (SetManualUpdate, once, at application start): the application calls
// UpdateNow itself. An item added twice is stepped twice. What an item throws
// is logged and the walk goes on; an engine object that was destroyed without
// being removed is dropped from its slot instead of stepped. Items are looked
// up by id only after some engine object was destroyed since the last walk
// that found every item live (the engine's destroyed-object count). Main
// thread only.
#include <cstdint>
#include <exception>
#include <type_traits>
#include <vector>

#include "anim/Update.h"
#include "core/log/Log.h"
#include "engine/loop/Time.h"
#include "engine/objects/Lifetime.h"
#include "engine/objects/SceneObject.h"

namespace zel::Animator {

class IUpdate {
public:
    virtual ~IUpdate() = default;
    virtual void UpdateNow(float deltaTime) = 0;
};

template <class T>
class IUpdateFactory {
public:
    static inline bool isAutoUpdate = true;
    static inline int32_t currentCount = 0;
    static inline engine::Handle<engine::SceneObject> Updates;
    static inline std::vector<T*> IUpdates;  // null: an empty slot
    static inline std::vector<int32_t> Emptys;

    // Empty slots that make the next step compact the list.
    static constexpr size_t CompactAt = 50;

    static void AddUpdate(T* item) {
        if (!item) return;  // a null slot reads as empty and would never leave the count
        if (isAutoUpdate) CreateUpdate();
        Life life = LifeOf(item);
        // An object that is already gone makes the next walk look every item up.
        if (life.object && engine::Object::FindByInstanceID(life.id) != life.object) {
            liveAt_ = kUnchecked;
            ++uncheckedAdds_;
        }
        if (!Emptys.empty()) {
            const int32_t slot = Emptys.back();
            Emptys.pop_back();
            IUpdates[static_cast<size_t>(slot)] = item;
            lives_[static_cast<size_t>(slot)] = life;
        } else {
            IUpdates.push_back(item);
            lives_.push_back(life);
        }
        ++currentCount;
    }

    static int32_t Remove(T* item) {
        for (size_t i = 0; i < IUpdates.size(); ++i)
            if (IUpdates[i] == item && item) {
                Empty(i);
                break;
            }
        return currentCount;
    }

    static void UpdateNow(float time) {
        const size_t n = IUpdates.size();
        ++walking_;
        const uint64_t start = engine::DestroyedObjectCount();
        const uint64_t adds = uncheckedAdds_;
        // An item may empty the lists (DestroyAll) while the walk runs.
        for (size_t i = 0; i < n && i < IUpdates.size(); ++i) {
            T* item = IUpdates[i];
            if (!item) continue;
            const Life& life = lives_[i];
            if (life.object && engine::DestroyedObjectCount() != liveAt_ &&
                engine::Object::FindByInstanceID(life.id) != life.object) {
                Empty(i);  // destroyed without being removed
                continue;
            }
            try {
                item->UpdateNow(time);
            } catch (...) {
                ::Log::Exception(std::current_exception());
            }
        }
        // Nothing was destroyed during the walk: every item it passed was
        // found live at this count, and items added meanwhile were live when
        // added (unless counted in uncheckedAdds_).
        if (engine::DestroyedObjectCount() == start && uncheckedAdds_ == adds) liveAt_ = start;
        // A walk started by an item leaves compaction to the outer walk, whose
        // indices must stay put.
        if (--walking_ == 0 && Emptys.size() >= CompactAt) Compact();
    }

    static void CreateUpdate() {
        if (Updates) return;
        engine::SceneObject* go = engine::SceneObject::Create("IUpdateFactory.LateUpdate");
        auto* c = go->AddComponent<UpdateComponent>();
        c->lateUpdate = [] { UpdateNow(engine::Time::deltaTime()); };
        engine::Object::DontDestroyOnLoad(go);
        Updates = engine::Handle<engine::SceneObject>(go);
    }

    static void SetManualUpdate() {
        isAutoUpdate = false;
        DropDriverObject();
    }

    static void DestroyAll() {
        currentCount = 0;
        IUpdates.clear();
        lives_.clear();
        Emptys.clear();
        DropDriverObject();
    }

private:
    // Engine objects are checked by id before each step.
    struct Life {
        int32_t id = 0;
        const engine::Object* object = nullptr;
    };
    static inline std::vector<Life> lives_;
    static inline int walking_ = 0;  // UpdateNow calls running
    // A destroyed-object count at which every item in the slots was live
    // (0: none destroyed yet, so every item is; kUnchecked: none).
    static constexpr uint64_t kUnchecked = ~uint64_t(0);
    static inline uint64_t liveAt_ = 0;
    static inline uint64_t uncheckedAdds_ = 0;  // items added after their object was gone

    static Life LifeOf(T* item) {
        if constexpr (std::is_polymorphic_v<T>) {
            if (const auto* o = dynamic_cast<const engine::Object*>(item)) return {o->GetInstanceID(), o};
        }
        return {};
    }
    static void Empty(size_t slot) {
        IUpdates[slot] = nullptr;
        lives_[slot] = {};
        --currentCount;
        Emptys.push_back(static_cast<int32_t>(slot));
    }
    static void Compact() {
        size_t w = 0;
        for (size_t r = 0; r < IUpdates.size(); ++r)
            if (IUpdates[r]) {
                IUpdates[w] = IUpdates[r];
                lives_[w] = lives_[r];
                ++w;
            }
        IUpdates.resize(w);
        lives_.resize(w);
        Emptys.clear();
    }
    static void DropDriverObject() {
        if (engine::SceneObject* go = Updates.get()) engine::Object::Destroy(go);
        Updates.reset();
    }
};

// The animator sets' driver (the application steps it by hand).
class UpdateFactory final : public IUpdateFactory<IUpdate> {};

}  // namespace zel::Animator
