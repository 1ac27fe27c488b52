#pragma once
// Animated draw objects: a draw whose effects run every frame (blink, jitter)
// and which may build its own mesh in the canvas's pre-render stage.
#include <array>
#include <cstdint>
#include <memory>

#include "engine/math/Rect.h"
#include "engine/math/Vector.h"
#include "engine/ui/canvas/CanvasUpdate.h"
#include "uiinput/richtext/Draw.h"
#include "uiinput/richtext/Tweener.h"

namespace ZEL {

class EffectDrawObjec;

class IEffect {
public:
    virtual ~IEffect() = default;
    virtual void UpdateEffect(EffectDrawObjec& draw) = 0;
    virtual void Release() = 0;
};

// Blink on the real-time clock: alpha fades out in 1 s, in again in 1 s and
// holds at full for 0.5 s, one step of 0.05 at most per call.
class AlphaEffect final : public IEffect {
public:
    static constexpr int kSlot = 0;
    double last_update_time = -1;
    bool isFoward = false;
    float space_timer = 0.05f;
    float alpha = 1.0f;
    void UpdateEffect(EffectDrawObjec& draw) override;
    void Release() override;
};

// Jitter: the draw's rectangle moves between two corners of a range, eased
// in and out, there and back every 2 s, stepped by the draw's frame time.
class OffsetEffect final : public IEffect {
public:
    static constexpr int kSlot = 1;
    engine::Vector2 offset;
    float xMin = -5, yMin = -5, xMax = 5, yMax = 5;
    float speed = 2;
    std::unique_ptr<Tweener> tweener;  // made on first use
    EffectDrawObjec* current = nullptr;
    void UpdateEffect(EffectDrawObjec& draw) override;
    void Release() override;
    void UpdateOffset(float factor);
    // The range from a rectangle's corners (a range that is not finite is refused).
    void Set(const engine::Rect& rect);
};

class EffectDrawObjec : public DrawObject, public engine::ICanvasElement {
public:
    EffectDrawObjec() = default;
    ~EffectDrawObjec() override;
    EffectDrawObjec(const EffectDrawObjec&) = delete;
    EffectDrawObjec& operator=(const EffectDrawObjec&) = delete;

    // Runs each effect that is on, with `deltaTime` as the frame time.
    void UpdateSelf(float deltaTime) override;
    // Back to the start state; the effects that are on stay on, reset.
    void Release() override;
    // Drops the runs the last mesh build added, keeping the animation where
    // it is: the label meshes again with its draws kept and adds them anew.
    virtual void ClearRuns() {}

    template <class T>
    void SetOpen(bool on) {
        auto& store = Store<T>();
        if (on) {
            if (!store) store = std::make_unique<T>();
            m_Effects[T::kSlot] = store.get();
        } else if (m_Effects[T::kSlot]) {
            m_Effects[T::kSlot]->Release();
            m_Effects[T::kSlot] = nullptr;
        }
    }
    template <class T>
    bool GetOpen() const {
        return m_Effects[T::kSlot] != nullptr;
    }
    template <class T>
    T* Get() const {
        return static_cast<T*>(m_Effects[T::kSlot]);
    }

    // The effects, by slot (blink, jitter); null when off.
    std::array<IEffect*, 2> m_Effects{};

    // The frame time of the step running now (0 for a time below 0 or not finite).
    float frameTime() const noexcept { return frameTime_; }
    // What the canvas renderer draws with: its alpha, and the rectangle's
    // offset from its parent.
    float rendererAlpha() const noexcept { return rendererAlpha_; }
    void SetRendererAlpha(float alpha);
    engine::Vector2 rectOffset() const noexcept { return rectOffset_; }
    // Fits the rectangle to its parent moved by `offset`.
    void UpdateRect(engine::Vector2 offset);
    // The draw's texture, also on its canvas renderer.
    void SetRendererTexture(engine::Texture2D* texture);

    // Asks for a mesh build in the next pre-render stage; asked during the
    // canvas's graphic rebuild (the label's build), where none can be
    // queued, it builds when the label's build ends (OnRenderEnd).
    void SetVerticesDirty();
    void OnRenderEnd() override;
    bool rebuildQueued() const noexcept { return queued_; }
    // Builds the mesh; the pre-render stage calls it.
    virtual void Rebuild() {}
    int rebuildCount = 0;  // meshes built (tests)

    // Canvas element.
    void Rebuild(engine::CanvasUpdate executing) override;
    engine::Transform* elementTransform() const override { return nullptr; }
    void GraphicUpdateComplete() override { queued_ = false; }
    bool IsDestroyed() const override { return destroyed; }

protected:
    template <class T>
    std::unique_ptr<T>& Store();
    std::unique_ptr<AlphaEffect> alphaStore_;
    std::unique_ptr<OffsetEffect> offsetStore_;
    float frameTime_ = 0;
    float rendererAlpha_ = 1;
    engine::Vector2 rectOffset_;
    bool queued_ = false;
    bool late_ = false;  // asked during the canvas's graphic rebuild
};

template <>
inline std::unique_ptr<AlphaEffect>& EffectDrawObjec::Store<AlphaEffect>() {
    return alphaStore_;
}
template <>
inline std::unique_ptr<OffsetEffect>& EffectDrawObjec::Store<OffsetEffect>() {
    return offsetStore_;
}

class AlphaDraw final : public EffectDrawObjec {
public:
    AlphaDraw() { SetOpen<AlphaEffect>(true); }
    DrawType type() const override { return DrawType::Alpha; }
};

class OffsetDraw final : public EffectDrawObjec {
public:
    OffsetDraw() { SetOpen<OffsetEffect>(true); }
    DrawType type() const override { return DrawType::Offset; }
    // The jitter range from the rectangle's corners.
    void Set(const engine::Rect& rect);
};

class AlphaOffsetDraw final : public EffectDrawObjec {
public:
    AlphaOffsetDraw() {
        SetOpen<OffsetEffect>(true);
        SetOpen<AlphaEffect>(true);
    }
    DrawType type() const override { return DrawType::OffsetAndAlpha; }
    void Set(const engine::Rect& rect);
};

// Sets the jitter range of a draw that jitters (from the rectangle's corners).
void SetOffsetRange(Draw& draw, const engine::Rect& rect);
// The part of a draw key that tells one emoticon or sprite handle from another.
int64_t HandleKey(const void* handle);

// The shared vertex helper that draws build their meshes in.
engine::VertexHelper& DrawVertexHelper();
namespace entry {
struct SpriteData;
}
// Adds one entry's quad (two triangles) with the sprite's outer UV (x, y, z, w).
void AddSpriteQuad(engine::VertexHelper& vh, const entry::SpriteData& e, const engine::Vector4& uv);

// Registers the animated kinds with DrawFactory (done when the library loads).
void RegisterDrawKinds();

}  // namespace ZEL
