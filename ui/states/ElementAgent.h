#pragma once
// Element agents: one shared, stateless agent per element kind applies a
// data entry to an element's target. Smooth-capable agents move the target
// from its current value to the stored one over the entry's smoothTime, one
// step per frame, when both the entry and the switcher ask for it.
//
// A running move is a pooled SmoothData. It holds its switcher and target by
// weak handle and its data entry by reference, so it stops (and goes back to
// the pool) when either object is gone, when a new move for the same entry
// replaces it, or when it ends.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/containers/IFree.h"
#include "core/timers/TimerFrame.h"
#include "engine/math/Color.h"
#include "engine/math/Vector.h"
#include "engine/objects/Object.h"
#include "runtime/Delegate.h"
#include "ui/states/StateRoot.h"

namespace BF::SR {

class ElementAgent {
public:
    virtual ~ElementAgent() = default;
    // Reads the target's current value into `sd` (authoring).
    virtual void Init(StateRoot* self, Element& element, ElementStateData& sd) = 0;
    // Applies element.stateData[index] to the target.
    virtual void Set(StateRoot* self, Element& element, int32_t index) = 0;
    virtual bool isSmooth() const { return false; }
};

// Agents whose target is a T. A missing target or one of another type is
// skipped without a message.
template <class T>
class TTTEA : public ElementAgent {};

// The record of one running smooth move: the start values, the time so far,
// and what the move needs to go on.
class SmoothData final : public IFree {
public:
    int32_t intValue = 0;
    float floatValue = 0.0f;
    engine::Vector3 vector3;
    engine::Vector3 vectorA3;
    engine::Vector4 vector4;
    engine::Color32 color32;
    float esc_timer = 0.0f;

    void Set(float v) noexcept { floatValue = v; }
    void Set(int32_t v) noexcept { intValue = v; }
    void Set(engine::Vector3 v) noexcept { vector3 = v; }
    void SetV4(engine::Vector4 v) noexcept { vector4 = v; }
    void Set(engine::Color32 v) noexcept { color32 = v; }
    void SetAngle(engine::Vector3 euler) noexcept { vectorA3 = euler; }

    // The value between the stored start and `dst` at `progress` (clamped to 0..1).
    float Get(float dst, float progress) const noexcept;
    int32_t Get(int32_t dst, float progress) const noexcept;  // cut toward zero
    engine::Vector3 Get(engine::Vector3 dst, float progress) const noexcept;
    engine::Vector4 Get(engine::Vector4 dst, float progress) const noexcept;
    engine::Color32 Get(engine::Color32 dst, float progress) const noexcept;  // per byte channel
    // The rotations of the two Euler sets blended linearly and normalised.
    engine::Vector3 GetAngle(engine::Vector3 dst, float progress) const;

    void Free() override;

    // What a move calls each frame: the agent's interpolating set.
    class IStep {
    public:
        virtual ~IStep() = default;
        virtual void Step(engine::Object* target, SmoothData* sd, const ElementStateData& esd, float progress) = 0;
    };

    // A record from the pool.
    static SmoothData* Take();
    // Starts the move of `esd` (replacing the one it runs): from the next
    // frame on, esc_timer grows by the frame time and `step` is called with
    // the progress until smoothTime has passed. False (and `sd` back in the
    // pool) without a frame-callback manager.
    static bool Run(SmoothData* sd, StateRoot* root, engine::Object* target, ElementStateData& esd, IStep* step);
    // Ends a running move now: its callback is cancelled and the record goes
    // back to the pool.
    static void Stop(SmoothData* sd);
    // Moves running now (all switchers).
    static int32_t RunningCount() noexcept;
    // Ends every running move (teardown).
    static void StopAll();

private:
    static bool Tick(SmoothData* sd);
    static void Sweep();

    engine::Handle<StateRoot> root_;
    engine::Handle<engine::Object> target_;
    rt::Ref<ElementStateData> esd_;
    IStep* step_ = nullptr;
    TimerFrame::Handle frame_;
    SmoothData* prev_ = nullptr;  // the list of running moves
    SmoothData* next_ = nullptr;
    bool running_ = false;
};

// Agents whose target is a T and which can move smoothly.
template <class T>
class TTTEASmooth : public TTTEA<T>, public SmoothData::IStep {
public:
    bool isSmooth() const override { return true; }
    void Set(StateRoot* self, Element& element, int32_t index) final;

    // Stores the target's current value in `sd` (the move's start).
    virtual void InitBySmooth(T* target, SmoothData& sd) = 0;
    // Without `sd`: sets the value of `esd` at once (progress -1); with `sd`:
    // the value between the start in `sd` and `esd` at `progress`.
    virtual void SetBySmooth(T* target, SmoothData* sd, const ElementStateData& esd, float progress) = 0;

private:
    void Step(engine::Object* target, SmoothData* sd, const ElementStateData& esd, float progress) final {
        SetBySmooth(static_cast<T*>(target), sd, esd, progress);
    }
};

// Logs "element:{0} index:{1} target = null!" for a target of the wrong type.
void LogWrongTarget(const Element& element, int32_t index);

template <class T>
void TTTEASmooth<T>::Set(StateRoot* self, Element& element, int32_t index) {
    engine::Object* o = element.target.get();
    if (!o) return;
    T* t = dynamic_cast<T*>(o);
    if (!t) {
        LogWrongTarget(element, index);
        return;
    }
    ElementStateData* esd = element.Data(index);
    if (!esd) return;
    if (!esd->isSmooth || !self || !self->isSmooth()) {
        SetBySmooth(t, nullptr, *esd, -1.0f);
        return;
    }
    SmoothData* sd = SmoothData::Take();
    InitBySmooth(t, *sd);
    if (!SmoothData::Run(sd, self, t, *esd, this)) SetBySmooth(t, nullptr, *esd, -1.0f);
}

// The agents, one per kind, made once.
class Factory {
public:
    static constexpr int32_t kCount = kTypeCount;
    // The agent of a kind (the no-op agent for kinds without one).
    static ElementAgent* Get(Type type);
    static ElementAgent* GetAgent(const Element& element) { return Get(element.type()); }

    // Makes an agent; `label` names the kind in authoring tools and is not kept.
    template <class T>
    static std::unique_ptr<T> Create(const char* label) {
        (void)label;
        return std::make_unique<T>();
    }
};

// The sound hook of SoundByName elements, set by the hot-update code: called
// with the entry's strValue.
class PlaySound final : public TTTEA<engine::Object> {
public:
    static inline rt::Ref<rt::Delegate> PlaySoundAction;
    void Init(StateRoot*, Element&, ElementStateData& sd) override { sd.strValue.clear(); }
    void Set(StateRoot* self, Element& element, int32_t index) override;
};

// Where SAT elements reach a streaming-asset texture: read and write its
// asset path. Until that texture type exists the slots are empty and SAT
// elements do nothing.
struct StreamingAssetTextureSeam {
    // False when `target` is not a streaming-asset texture.
    static inline std::function<bool(engine::Object& target, const std::string& path)> setAssetPath;
    static inline std::function<bool(engine::Object& target, std::string& path)> getAssetPath;
};

}  // namespace BF::SR
