#pragma once
// The engine's object store and lifecycle machinery. Internal to the engine
// layer: the frame loop and the public object types call into it.
#include <cstdint>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

#include "engine/loop/Clock.h"
#include "engine/objects/Component.h"
#include "engine/objects/Object.h"
#include "engine/objects/SceneObject.h"
#include "runtime/Object.h"
#include "runtime/Routine.h"

namespace engine::detail {

struct TimeState {
    double deltaTime = 0, unscaledDeltaTime = 0, smoothDeltaTime = 0;
    double time = 0, unscaledTime = 0, realtime = 0;
    int32_t frameCount = 0;
    float timeScale = 1.0f;
    float maximumDeltaTime = 1.0f / 3.0f;
    const Clock* clock = nullptr;
    int64_t startTicks = 0;
    // Fixed steps: the step as the decimal it was set to (0.02, not the float
    // just below), the scaled time of the last step, and whether one runs now.
    double fixedDeltaTime = 0.02;
    double fixedTime = 0;
    bool inFixedStep = false;
};

// Instance id to live object, in pages of 4096 ids made on first use and
// freed when empty. Ids count up, so the live objects sit in few pages, and a
// handle's look-up is two loads rather than a hash probe.
class IdIndex {
public:
    Object* Find(int32_t id) const noexcept {
        const uint32_t u = static_cast<uint32_t>(id);
        const size_t p = u >> kShift;
        if (p >= pages_.size()) return nullptr;
        const Page* page = pages_[p].get();
        return page ? page->slots[u & kMask] : nullptr;
    }
    void Set(int32_t id, Object* o);
    void Clear(int32_t id) noexcept;
    void ClearAll() noexcept { pages_.clear(); }

private:
    static constexpr unsigned kShift = 12;
    static constexpr uint32_t kMask = (1u << kShift) - 1;
    struct Page {
        Object* slots[1u << kShift] = {};
        uint32_t used = 0;
    };
    std::vector<std::unique_ptr<Page>> pages_;
};

// The world owns every engine object; boxed references to them ask it
// whether they are still alive.
class World final : public rt::IExternalOwner {
public:
    static World& Get();
    bool IsAlive(const void* object, uint32_t id) const noexcept override;

    // ---- store
    bool IsAlive(int32_t id) const noexcept { return index_.Find(id) != nullptr; }
    Object* Find(int32_t id) const noexcept { return index_.Find(id); }
    SceneObject* NewSceneObject(std::string name, bool rect);
    // The same made directly under `parent` (null: a root), so building a
    // tree never walks the roots.
    SceneObject* NewSceneObject(std::string name, bool rect, Transform* parent);
    Component* AddComponent(SceneObject* go, std::unique_ptr<Component> c);
    // Takes an object that is neither a scene object nor a component (assets).
    Object* AdoptObject(std::unique_ptr<Object> o);
    RectTransform* ReplaceWithRect(SceneObject* go);
    Transform* ReplaceTransform(SceneObject* go, bool rect);
    const std::vector<Component*>& components() const noexcept { return components_; }
    const std::vector<Transform*>& roots() const noexcept {
        if (rootHoles_ != 0) CompactRoots();
        return roots_;
    }
    // Moves a root to another place in the root order; only the order changes.
    void MoveRoot(int from, int to);
    void LinkChild(Transform* parent, Transform* child, int index);  // parent null: a root
    void UnlinkChild(Transform* child);

    // ---- lifecycle
    void RefreshActive(SceneObject* go);
    void UpdateEnabledState(Behaviour* b);
    void Destroy(Object* o, float delay);
    void DestroyImmediate(Object* o);
    void DestroyAll();

    // ---- frame phases
    void RunStarts();
    void RunFixedUpdates();
    void RunGui();
    void RunUpdates();
    void RunLateUpdates();
    void RunRoutines();
    void RunEndOfFrame();
    void NotifyApplication(int kind, bool value);  // 0 quit, 1 focus, 2 pause

    // ---- messages
    // Delivers a message to the components of go, and of its active
    // descendants with `subtree`; true when any of them has a handler.
    bool Dispatch(SceneObject* go, MessageName message, std::span<const rt::Object> args, bool subtree);
    // Raises a hierarchy message (no receiver needed) when go is alive.
    void Raise(SceneObject* go, MessageName message, bool subtree);

    // ---- routines
    RoutineHandle StartRoutine(Behaviour* owner, rt::Routine routine);
    void StopRoutine(Behaviour* owner, RoutineHandle h);
    void StopRoutines(Behaviour* owner);

    TimeState time;
    // The scene that new root objects join (0: none); kept by the scene manager.
    int32_t activeScene = 0;
    // Counts DestroyAll calls: state kept beside the world (loaded scenes,
    // running operations) belongs to one epoch.
    uint32_t epoch = 0;

    // Clock readings are whole ticks, so a time is known to half a tick: a
    // length of 7/30 s has passed at a reading of 2333333 ticks.
    static bool Elapsed(double now, double since, float seconds) noexcept {
        return static_cast<float>(now - since + 0.5 / TicksPerSecond) >= seconds;
    }

private:
    // Waits and delays are given in float seconds: they are measured in float
    // too, so a delay of exactly n frames' time ends on the n-th frame.
    struct Pending {
        int32_t id;
        double since;
        float delay;
    };
    struct RoutineRecord {
        uint32_t id = 0;
        int32_t owner = 0;
        Behaviour* ownerPtr = nullptr;
        std::vector<rt::Routine> stack;  // nested routines, innermost last
        enum class Wait { Frame, Scaled, Real, Custom } wait = Wait::Frame;
        double since = 0;
        float seconds = 0;
        int32_t afterFrame = 0;
        rt::Ref<rt::RefCounted> waitObject;
        bool stopped = false;
    };

    void Adopt(std::unique_ptr<Object> o);
    void Retire(Object* o);  // unregister; memory is kept until a safe point
    void Collect(SceneObject* go, std::vector<SceneObject*>& out);
    void Call(Behaviour* b, void (Behaviour::*fn)());
    void RunStarted(void (Behaviour::*fn)());  // every started, enabled behaviour
    void Awaken(Behaviour* b);
    void RefreshPending(SceneObject* go);
    void StepRoutine(RoutineRecord& r);
    bool RoutineDue(const RoutineRecord& r) const;
    // Calls fn on the started, enabled behaviours of list that still want it;
    // drops the ones that never will (destroyed, or the class has no such call).
    void RunOptional(std::vector<Behaviour*>& list, void (Behaviour::*fn)(), bool Behaviour::*skip);
    void Compact();
    // Roots leave a hole when they are unlinked (found by their slot), so
    // removing many roots is one pass; the holes go when the list is read.
    void CompactRoots() const;

    std::unordered_map<int32_t, std::unique_ptr<Object>> objects_;  // owns them
    IdIndex index_;                                                 // finds them
    mutable std::vector<Transform*> roots_;
    mutable size_t rootHoles_ = 0;
    std::vector<Component*> components_;
    std::vector<Behaviour*> behaviours_;
    std::vector<Component*> dispatch_;  // receivers of the messages being delivered, nested ones last
    std::vector<Behaviour*> fixedUpdates_;  // behaviours that may have FixedUpdate
    std::vector<Behaviour*> guis_;          // behaviours that may have OnGUI
    size_t holes_ = 0;
    std::vector<std::unique_ptr<Object>> graveyard_;
    std::vector<Pending> pending_;
    std::vector<std::unique_ptr<RoutineRecord>> routines_;
    uint32_t nextRoutineId_ = 1;
    int routineDepth_ = 0;
    int walkDepth_ = 0;
};

}  // namespace engine::detail

namespace engine::testing {
// Makes the rect transforms of new objects (null: the engine's own), so a
// test can watch what the engine calls on a transform.
void SetRectTransformMaker(std::unique_ptr<RectTransform> (*make)()) noexcept;
}  // namespace engine::testing
