#pragma once
// The ready-made click component: each operation calls its callback when one
// is set. `Select` only reports through `onSelect`; setting `isSelect` is the
// owner's part (the click layer drops a selection whose flag stays clear).
// TextureAlphaRayClick lets presses on transparent pixels of a picture go
// through to what lies behind.
#include <functional>

#include "camera/IRayClick.h"
#include "engine/objects/Component.h"
#include "engine/objects/Object.h"

namespace BF {

class TextureAlphaAsset;

class RayClick : public engine::Behaviour, public IRayClick {
public:
    std::function<bool(HitRaycast&)> isValidHit;
    std::function<void(HitRaycast&)> onClick, onMouseDown, onMouse, onMouseUp;
    std::function<void(engine::Vector2)> onBeginDrag, onDrag;
    std::function<void()> onEndDrag;
    std::function<void(bool)> onSelect;

    bool isCanDrag_ = false;
    bool isCanSelect_ = false;
    bool isSelect_ = false;
    bool isSelectCanOther_ = true;
    rt::Object customData_;

    using engine::Behaviour::enabled;
    bool enabled() const override { return engine::Behaviour::enabled(); }

    bool isValid(HitRaycast& hit) override { return isValidHit ? isValidHit(hit) : true; }
    void OnClick(HitRaycast& hit) override { Call(onClick, hit); }
    bool isCanDrag() const override { return isCanDrag_; }
    void isCanDrag(bool v) { isCanDrag_ = v; }
    void OnMouseDown(HitRaycast& hit) override { Call(onMouseDown, hit); }
    void OnMouse(HitRaycast& hit) override { Call(onMouse, hit); }
    void OnMouseUp(HitRaycast& hit) override { Call(onMouseUp, hit); }
    void BeginDrag(engine::Vector2 p) override { Call(onBeginDrag, p); }
    void Drag(engine::Vector2 p) override { Call(onDrag, p); }
    void EndDrag() override {
        if (onEndDrag) onEndDrag();
    }
    void Select(bool value) override { Call(onSelect, value); }
    bool isCanSelect() const override { return isCanSelect_; }
    void isCanSelect(bool v) { isCanSelect_ = v; }
    bool isSelect() const override { return isSelect_; }
    void isSelect(bool v) { isSelect_ = v; }
    bool isSelectCanOther() const override { return isSelectCanOther_; }
    void isSelectCanOther(bool v) override { isSelectCanOther_ = v; }
    rt::Object customData() const override { return customData_; }
    void customData(rt::Object v) override { customData_ = std::move(v); }

    // Clears the component for reuse: data, every callback and flags.
    void Release();

protected:
    void OnDisable() override { isSelect_ = false; }

private:
    template <class F, class A>
    static void Call(const F& f, A&& a) {
        if (f) f(a);
    }
};

class TextureAlphaRayClick : public RayClick {
public:
    engine::Handle<TextureAlphaAsset> alphaAsset;
    // The picture's centre in the object's local space.
    float alphaOffsetX = 0;
    float alphaOffsetY = 0;

    TextureAlphaRayClick();
    // Whether the hit point lies on an opaque mask cell (true without a mask).
    bool isValidAlpha(HitRaycast& hit);
};

}  // namespace BF
